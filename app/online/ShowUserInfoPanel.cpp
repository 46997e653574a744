/*
 * A popup with the user's avatar, name and a log-out button, run by a message loop of its own.
 * ShowPopup fills it and then handles messages until FResult is no longer 0. A click on an item, a
 * press outside, the loss of focus or the program's end sets that result. FWaiting is true only
 * during the loop, so the focus and activation changes of opening do not dismiss the popup.
 */
#include "ShowUserInfoPanel.h"

#include <filesystem>

#include "NotificationExUnit.h"
#include "Text.h"

namespace {

constexpr TColor kBack = 0x2F2A27;
constexpr TColor kOutline = 0x776C64;
constexpr TColor kName = 0x9C9A98;
constexpr TColor kNameHover = 0xFFFFFF;
constexpr int kWidth = 250, kHeight = 190;

bool IsPress(uint32_t msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_NCLBUTTONDOWN || msg == WM_NCRBUTTONDOWN;
}

}  // namespace

// One set of points serves both the window region and the drawn outline, so the two keep the same
// shape. The pointer's tip is at (230, 0) on the top edge.
const std::array<TPoint, 7>& TShowUserInfo::Corners() {
  static const std::array<TPoint, 7> corners = {TPoint(0, 5),     TPoint(225, 5),   TPoint(230, 0), TPoint(235, 5),
                                                TPoint(250, 5),   TPoint(250, 190), TPoint(0, 190)};
  return corners;
}

TShowUserInfo::TShowUserInfo(TComponent* AOwner) : TCustomControl(AOwner) {
  if (TCustomForm* main = Application->MainForm()) SetParent(main);
  SetBounds(0, 0, kWidth, kHeight);
  SetVisible(false);
  FName = new TLabel(this);
  FName->SetParent(this);
  FName->SetTransparent(true);
  FName->SetAutoSize(false);
  FName->SetBounds(50, 102, 100, 18);
  FName->Alignment = taCenter;
  FName->WordWrap = false;
  // An "&" in a user's name is shown as it is instead of underlining the next character.
  FName->ShowAccelChar = false;
  FName->EllipsisPosition = epEndEllipsis;
  FName->Font()->SetColor(kName);
  FName->Font()->SetSize(FontSize10);
  FName->SetCursor(crHandPoint);
  FName->SetShowHint(true);
  FName->OnMouseEnter = [this](TObject* s) { NameMouseEnter(s); };
  FName->OnMouseLeave = [this](TObject* s) { NameMouseLeave(s); };
  FName->OnClick = [this](TObject* s) { ItemClick(s); };
  FAvatar = new TImage(this);
  FAvatar->SetParent(this);
  FAvatar->SetBounds(68, 30, 64, 64);
  FAvatar->Stretch = true;
  FAvatar->SetCursor(crHandPoint);
  FAvatar->SetShowHint(true);
  TPngImage icon;
  controls::LoadArt(icon, "UserInfo_Icon");
  FAvatar->Picture()->Assign(&icon);
  FAvatar->OnClick = [this](TObject* s) { ItemClick(s); };
  FLogOut = new TTextButton(this);
  FLogOut->SetParent(this);
  FLogOut->SetBounds(95, 149, 60, 24);
  FLogOut->SetCaption(u"注销");
  FLogOut->SetHint(u"退出登录");
  FLogOut->SetShowHint(true);
  FLogOut->SetFontSize(FontSize9);
  FLogOut->OnClick = [this](TObject* s) { ItemClick(s); };
  FEvents = new TApplicationEvents(this);
  FEvents->OnMessage = [this](MSG& m, bool& handled) { AppMessage(m, handled); };
}

TShowUserInfo::~TShowUserInfo() {
  // The message hook calls into this object, so it goes first, before the members and base parts
  // it relies on are destroyed.
  delete FEvents;
  FEvents = nullptr;
}

void TShowUserInfo::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style = WS_POPUP;  // exactly: no caption, border or child style
}

void TShowUserInfo::CreateWnd() {
  TCustomControl::CreateWnd();
  SetBounds(Left(), Top(), kWidth, kHeight);
  // A region belongs to the window handle, so it is set again whenever the handle is created.
  // Windows owns it afterwards.
  SetWindowRgn(Handle(), CreatePolygonRgn(Corners().data(), int(Corners().size()), ALTERNATE), 1);
}

void TShowUserInfo::SetUserName(const UnicodeString& name) {
  // The hint is rebuilt only when the shown name changes; the same name again leaves both hints as
  // they were.
  if (name == FUserName) return;
  FUserName = name;
  FName->SetCaption(name);
  std::string user = hm::FieldText(UserAccount.userName, sizeof UserAccount.userName);
  std::string nick = hm::FieldText(UserAccount.nickName, sizeof UserAccount.nickName);
  UnicodeString hint = u"用户名：" + AnsiToWide(user) + u"\n昵   称：" + AnsiToWide(nick) + u"\n\n点击查看详情";
  FAvatar->SetHint(hint);
  FName->SetHint(hint);
}

int TShowUserInfo::ShowPopup() {
  Application->ModalStarted();
  // Taken before Show, which can change the active window; it gets the activation back at the end.
  FBefore = Application->ActiveWindow();
  Show();
  std::string nick = hm::FieldText(UserAccount.nickName, sizeof UserAccount.nickName);
  SetUserName(AnsiToWide(nick.empty() ? hm::FieldText(UserAccount.userName, sizeof UserAccount.userName) : nick));
  std::string avatar = hm::FieldText(UserAccount.avatarFile, sizeof UserAccount.avatarFile);
  UnicodeString path = UserDataFolder + u"header/" + AnsiToWide(avatar);
  std::error_code ec;
  // The error code form keeps a failing file check from throwing. Without a usable file the
  // picture already shown remains.
  if (!avatar.empty() && std::filesystem::is_regular_file(vcl::ToUtf8(path), ec)) {
    // A copy stays under the record's name, so the next opening finds the avatar again.
    if (LoadPictureFile(path, true)) {
      try {
        FAvatar->Picture()->LoadFromFile(vcl::ToUtf8(path));
      } catch (const std::exception&) {
        // the default picture stays
      }
    }
  }
  // The result is cleared on each opening, as the control can be shown again with an old answer
  // still in it. FWaiting goes up only after the activation and focus calls below.
  FResult = 0;
  FWaiting = false;
  Application->SetActiveWindow(this);
  Perform(WM_ACTIVATE, 1, 0);  // WA_ACTIVE
  SetFocus();
  FWaiting = true;
  while (FResult == 0) {
    Application->HandleMessage();
    // Without this the loop would go on waiting for an answer after the program was told to end.
    if (Application->Terminated()) FResult = POPUP_DISMISSED;
  }
  FWaiting = false;
  Hide();
  if (FBefore) Application->SetActiveWindow(FBefore);
  Application->ModalFinished();
  return FResult;
}

void TShowUserInfo::ItemClick(TObject* Sender) {
  // The name and the avatar both lead to the personal page. The result is set before Hide, because
  // hiding can take the focus away and WM_KILLFOCUS fills in only a result that is still 0.
  FResult = Sender == FLogOut ? POPUP_LOG_OUT : POPUP_PERSONAL_PAGE;
  Hide();
}

// Sees the application's messages before they are dispatched. The handled flag is left alone, so a
// press elsewhere closes the popup and still reaches its target.
void TShowUserInfo::AppMessage(MSG& Msg, bool&) {
  if (!FWaiting || !IsPress(Msg.message)) return;
  if (Msg.message == WM_NCLBUTTONDOWN || Msg.message == WM_NCRBUTTONDOWN) {
    FResult = POPUP_DISMISSED;
    Hide();
    return;
  }
  TWinControl* target = FindControl(Msg.hwnd);
  // A press on the popup itself or on a control inside it keeps it open, so that the item's own
  // click can follow.
  if (target != this && !ContainsControl(target)) FResult = POPUP_DISMISSED;
}

void TShowUserInfo::NameMouseEnter(TObject*) {
  FName->Font()->SetColor(kNameHover);
  FName->Font()->SetStyle(fsUnderline);
}

void TShowUserInfo::NameMouseLeave(TObject*) {
  FName->Font()->SetColor(kName);
  FName->Font()->SetStyle(0);
}

void TShowUserInfo::EraseBackground(HDC dc) {
  controls::TDCCanvas c(dc);
  c.Brush()->Color = kBack;
  c.FillRect(ClientRect());
  c.Pen()->Color = kOutline;
  // The right-hand and the bottom corners one pixel inside, so the outline stays in the region.
  auto inside = [](TPoint p) { return TPoint(p.X == kWidth ? kWidth - 1 : p.X, p.Y == kHeight ? kHeight - 1 : p.Y); };
  const auto& k = Corners();
  c.MoveTo(inside(k[0]).X, inside(k[0]).Y);
  // Runs one step past the last corner, where the remainder leads back to corner 0: seven corners
  // give seven lines and a closed outline.
  for (size_t i = 1; i <= k.size(); ++i) {
    TPoint p = inside(k[i % k.size()]);
    c.LineTo(p.X, p.Y);
  }
  c.Pen()->Color = kName;
  // The separator runs between the name, which ends at 120, and the button, which starts at 149.
  c.MoveTo(10, 132);
  c.LineTo(240, 132);
}

void TShowUserInfo::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND:
      EraseBackground(reinterpret_cast<HDC>(m.WParam));
      m.Result = 1;
      return;
    case WM_KILLFOCUS:
      // An answer already given by a click is kept. The message still goes on to the base class.
      if (FWaiting && FResult == 0) FResult = POPUP_DISMISSED;
      break;
    default: break;
  }
  TCustomControl::Dispatch(m);
}
