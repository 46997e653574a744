// The main window's doors to the service's web pages and the help centre: the notice badge,
// the help centre window and where it follows the main window, the download page, the two
// links of the bottom row, and the notice window when the user asks for it.
#include "HelpFormUnit.h"
#include "MainFormUnit.h"
#include "MessageFormUnit.h"
#include "NotificationFormUnit.h"
#include "OnlineKit.h"

namespace {

constexpr int WEB_PAGE_NOTICE = 4, WEB_PAGE_EXT_FONT = 12;
constexpr int kBadgeSize = 21;
// The help centre's size modes.
constexpr int HELP_MAXIMISED = 0, HELP_RESTORED = 1, HELP_MINIMISED = 2;

void OpenPage(HWND owner, int page) {
  const std::string url = WebPageAddress(page);
  if (!url.empty()) OpenWebAddressOf(owner, url);
}

UnicodeString Decimal(int n) { return AnsiToWide(std::to_string(n)); }

}  // namespace

void TMainForm::SetNoticeBadge(int shared, int personal) {
  if (shared <= 0 && personal <= 0) {
    m_pbUserNoticeNum->Hide();
    return;
  }
  m_pbUserNoticeNum->Tag = shared + personal;
  UnicodeString hint = u"有 ";
  if (shared > 0) hint += Decimal(shared) + u" 条网站最新公告";
  if (shared > 0 && personal > 0) hint += u"\n和 ";
  if (personal > 0) hint += Decimal(personal) + u" 条未读个人消息\n请点击查看";
  m_pbUserNoticeNum->SetHint(hint);
  // Where the frame's layout puts it; the layout's own place lies over the label's end.
  m_pbUserNoticeNum->SetLeft(m_lblLogon->Left() + m_lblLogon->Width());
  if (!m_pbUserNoticeNum->Visible()) m_pbUserNoticeNum->Show();
  else m_pbUserNoticeNum->Invalidate();
}

void TMainForm::DoShowNoticeNumPaint(TObject*) {
  TCanvas* c = m_pbUserNoticeNum->Canvas();
  TPngImage back;
  back.LoadFromResourceName(0, u"NoticeBk");
  c->Draw(0, 0, &back);
  c->Font()->Assign(*m_pbUserNoticeNum->Font());  // the layer's paint box leaves the canvas font as it was
  c->Brush()->Style = bsClear;
  const UnicodeString text = Decimal(int(m_pbUserNoticeNum->Tag));
  const TSize size = c->TextExtent(text);
  // Halved toward zero: a text wider than the badge starts left of it.
  c->TextOut((kBadgeSize - size.cx) / 2, (kBadgeSize - size.cy) / 2, text);
  c->Brush()->Style = bsSolid;
}

void TMainForm::UserNoticeNumClick(TObject*) { OpenPage(Handle(), WEB_PAGE_NOTICE); }

void TMainForm::ShowHelpCentre() {
  if (!m_helpForm) {
    m_helpForm = new THelpForm(this);
    m_helpForm->RefreshNotices(LoggedIn ? CS_GetNewNoticeNum(int(UserAccount.userId)) : 0, 1);
    m_helpForm->Show();
    PlaceHelpWindow();
    return;
  }
  if (m_helpForm->SizeMode() == HELP_MINIMISED) m_helpForm->SetSizeMode(HELP_RESTORED);
}

void TMainForm::UMHelpClosed(TMessage& m) {
  if ((uint32_t(m.WParam) >> 16) != 0 || !m_helpForm) return;
  THelpForm* help = m_helpForm;
  m_helpForm = nullptr;
  delete help;
}

void TMainForm::PlaceHelpWindow() {
  if (!m_helpForm) return;
  const TRect r = BoundsRect();
  if (m_helpForm->SizeMode() == HELP_MINIMISED)
    m_helpForm->SetBounds(r.Right - 160, r.Bottom - 34, m_helpForm->Width(), m_helpForm->Height());
  else if (m_helpForm->SizeMode() == HELP_MAXIMISED)
    m_helpForm->SetBounds(r.Left, r.Top + 40, r.Width(), r.Height() - 40);
}

void TMainForm::OpenDownloadPage() { OpenPage(Handle(), WEB_PAGE_DOWNLOAD); }

void TMainForm::UMOpenDownloadPage(TMessage&) { OpenDownloadPage(); }

void TMainForm::URLClick(TObject* Sender) {
  if (Sender == m_lblExtFont) OpenPage(Handle(), WEB_PAGE_EXT_FONT);
  else if (Sender == m_lblWebsite) OpenWebAddressOf(Handle(), ServiceWebAddress());
}

void TMainForm::URLMouseEnter(TObject* Sender) {
  if (Sender == m_lblExtFont) m_lblExtFont->Font()->SetColor(TColor(16760976));
  else if (Sender == m_lblWebsite) m_lblWebsite->Font()->SetColor(TColor(53503));
}

void TMainForm::URLMouseLeave(TObject* Sender) {
  if (Sender == m_lblExtFont) m_lblExtFont->Font()->SetColor(clHighlight);
  else if (Sender == m_lblWebsite) m_lblWebsite->Font()->SetColor(TColor(1934582));
}

// The notices come only when asked for (wParam 2): no timer is made, its handler runs as a
// plain function then.
void TMainForm::NoticeTimerTimer(TObject*) {
  if (m_timerNotice) m_timerNotice->SetEnabled(false);
  if (!m_notificationForm) m_notificationForm = new TNotificationForm(nullptr);
}

void TMainForm::UMNotices(TMessage& m) {
  switch (m.WParam) {
    case 0:  // the user closed the notices
      m_noticesClosedByUser = true;
      m_noticesAsked = false;
      if (m_timerNotice) m_timerNotice->SetEnabled(false);
      delete m_notificationForm;
      m_notificationForm = nullptr;
      return;
    case 1: {  // the fetch ended with nothing to show; the window may be gone already
      delete m_notificationForm;
      m_notificationForm = nullptr;
      if (m_timerNotice && !m_noticesClosedByUser) m_timerNotice->SetEnabled(true);
      if (m_noticesAsked) {
        m_noticesAsked = false;
        MessageForm->ShowMessageBox(u"暂不能获取Norvale动态，请稍后再试！", MB_ICONERROR, UnicodeString());
      }
      return;
    }
    case 2:  // the user asks for them now
      if (m_timerNotice) m_timerNotice->SetEnabled(false);
      if (!m_notificationForm) {
        NoticeTimerTimer(nullptr);
        m_noticesAsked = true;
      }
      return;
    case 3:
      if (!m_notificationForm) return;
      m_noticesAsked = false;
      m_notificationForm->Perform(m.Msg, m.WParam, m.LParam);
      m_notificationForm->ShowNotices();
      m_notificationForm->Show();
      return;
    default: return;
  }
}

void TMainForm::FreeOnlineWindows() {
  StopCodeCountdown();
  delete m_timerNotice;
  m_timerNotice = nullptr;
  delete m_notificationForm;
  m_notificationForm = nullptr;
  delete m_helpForm;
  m_helpForm = nullptr;
}
