/*
 * Builds a form from a text layout, fills it with further controls made in code, and then shows it
 * with its popups open beside a message box. Load must succeed before ShowEverything runs, because
 * the latter uses the menu, the hint and the selector without checking them. ShowEverything queues
 * a script of steps and then blocks in the message box. The steps run inside that modal loop,
 * opening each popup, handing the windows to the caller and closing everything again.
 */
#include "MenusGallery.h"

#include "ControlsFixture.h"
#include "Globalunit.h"
#include "Layout.h"

namespace {

// LoadLayout reads this text in Load. Objects bound to members are found by name, so renaming one
// here means renaming its entry in the binder too. Colours are $00BBGGRR: $002F2A27 is red 27,
// green 2A, blue 2F.
const char* kMenusGallery = R"(# The selectors on the dialog frame; the side panel, its texture list, the menu, the hint and
# the message box are made in code.
object MenusGalleryForm: TForm
  Left = 20
  Top = 20
  ClientWidth = 600
  ClientHeight = 430
  BorderStyle = bsNone
  Color = $002F2A27
  ShowHint = True
  Font.Name = 'Tahoma'
  Font.Height = -11
  Font.Color = $00BDAA9C
  object m_panDialog: TGeneralDialogPanel
    Align = alClient
    Caption = '菜单、列表与面板'
    Color = $004D4641
    Font.Name = 'Tahoma'
    Font.Size = 9
    Font.Color = $00CFB9AB
    object m_lblStyle: TLabel
      Left = 16
      Top = 44
      Caption = '风格'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_cbStyle: TComboBoxComponent
      Left = 60
      Top = 40
      Width = 180
      Height = 24
      ItemHeight = 20
      ShowItemCount = 5
      ShowMode = cbShowDown
    end
    object m_lblKey: TLabel
      Left = 16
      Top = 234
      Caption = '调性'
      Transparent = True
      Font.Color = $00BDAA9C
    end
    object m_cbKey: TComboBoxComponent
      Left = 60
      Top = 230
      Width = 100
      Height = 24
      ItemHeight = 20
      ShowItemCount = 12
    end
  end
end
)";

// Takes client coordinates of the control but injects screen coordinates. Messages are pumped
// before returning, so the hover effects of the move, such as an opened sub-menu, can be read by
// the next statement.
void MoveTo(TControl* c, int x, int y) {
  TPoint p = c->ClientToScreen(TPoint(x, y));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
}

}  // namespace

TGalleryPanel::TGalleryPanel(TComponent* owner) : TToolpalPanel(owner) {
  m_caption = u"乐器织体";
  AddTitleButton(3, u"imgAlphaChord", nullptr, u"显示英文和弦", -1);
  AddTitleButton(3, u"imgNewStyle", nullptr, u"新建风格", -1);
}

// The menu is constructed with nullptr where the other controls get the form, so it is deleted
// here. If Load failed early the pointer is still null, and deleting null does nothing.
TMenusGalleryForm::~TMenusGalleryForm() { delete m_mnuPopup; }

bool TMenusGalleryForm::Load(std::string& error) {
  RegisterSkinControls();
  vcl::TLayoutBinder b;
  b.fields = {
      {"m_panDialog", reinterpret_cast<TComponent**>(&m_panDialog)},
      {"m_cbStyle", reinterpret_cast<TComponent**>(&m_cbStyle)},
      {"m_cbKey", reinterpret_cast<TComponent**>(&m_cbKey)},
      {"m_lblStyle", reinterpret_cast<TComponent**>(&m_lblStyle)},
  };
  // On failure the panel, list, menu and hint pointers all stay null.
  if (!vcl::LoadLayout(this, kMenusGallery, b, error)) return false;
  for (const char16_t* s : {u"流行 8 Beat", u"民谣吉他", u"抒情钢琴", u"摇滚", u"爵士摇摆", u"电子舞曲", u"拉丁",
                            u"乡村", u"布鲁斯", u"放克", u"中国风", u"进行曲"})
    m_cbStyle->AddItem(s);
  m_cbStyle->SetDefaultItem(2);
  for (const char16_t* s : {u"C 大调", u"G 大调", u"D 大调", u"A 小调"}) m_cbKey->AddItem(s);
  m_cbKey->SetDefaultItem(0);

  m_panTextures = new TGalleryPanel(this);
  m_panTextures->SetParent(m_panDialog);
  m_panTextures->SetBounds(330, 34, 252, 384);
  m_panTextures->Show();
  struct T {
    int32_t kind, id;
    int s, v, p, program;
    bool collected;
  } textures[] = {
      {STYLE_KIND_STORE, 1001, 0, 0, 1, 0, true},  {STYLE_KIND_STORE, 1001, 0, 1, 2, 33, false},
      {STYLE_KIND_SHARED, 7, 1, 0, 1, 25, false},  {0x5F000000, 0x00050003, 2, 1, 1, 48, true},
      {STYLE_KIND_TEMP, 2, 3, 0, 2, 73, false},    {STYLE_KIND_STORE, 1004, 0, 2, 3, 4, false},
      {STYLE_KIND_STORE, 1004, 1, 1, 1, 56, false}, {STYLE_KIND_SHARED, 12, 0, 3, 4, 65, true},
  };
  for (const T& t : textures) {
    // Each record has its own allocation, so the raw pointers in FItems stay valid when FTextures
    // grows and moves its elements.
    FTextures.push_back(std::make_unique<tagTextureInfo>(tagTextureInfo{
        t.kind, t.id, int8_t(t.s), int8_t(t.v), int8_t(t.p), uint8_t(t.program), 100, t.collected}));
    FItems.push_back(FTextures.back().get());
  }
  m_lvTextures = new TListViewPattern(this, false, nullptr, 0);
  m_lvTextures->SetParent(m_panTextures);
  m_lvTextures->SetBounds(1, 25, 247, 358);
  // The rows' colour beneath the rows, as the texture dialog gives it.
  m_lvTextures->OnDrawBKG = [](TPanelDB*, TCanvas* c, TRect r) {
    c->Brush()->Color = 0x002F2A27;
    c->FillRect(r);
  };
  m_lvTextures->FItems = &FItems;
  // The current record and the selected index name the same row and have to be changed together.
  m_lvTextures->FCurrent = FItems[2];
  m_lvTextures->IndSel = 2;
  m_lvTextures->RefreshRows(-1, 10, 0);

  // Two 16 by 16 frames side by side in one 32 by 16 image; x / 16 chooses the frame's colour.
  const TColor frames[2] = {0x0048B8F0, 0x00606060};
  FIcon.SetSize(32, 16);
  TSurface* s = FIcon.Surface().get();
  s->Flush();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      TColor c = frames[x / 16];
      bool on = (x % 16) >= 3 && (x % 16) < 13 && y >= 3 && y < 13;
      // TColor keeps red in the low byte while the surface wants alpha, red, green, blue from the
      // top, so the channels are swapped: 0x0048B8F0 becomes 0xFFF0B848. Pixels outside the 10 by
      // 10 square are 0, fully transparent.
      s->Row(y)[x] = on ? 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c) : 0;
    }
  s->MarkDirty();
  m_mnuPopup = new TMenuPanel(nullptr, 0);
  m_mnuPopup->SetParent(this);
  m_mnuPopup->AddItem(u"复制", u"Ctrl+C", nullptr, 1, &FIcon);
  m_mnuPopup->AddItem(u"粘贴", u"Ctrl+V", nullptr, 2, nullptr);
  m_mnuPopup->AddItem(u"-", u"", nullptr, 0, nullptr);
  CMenuItem* insert = m_mnuPopup->AddItem(u"插入段落", u"", nullptr, 3, nullptr);
  insert->AddSubItem(u"前奏", u"", nullptr, 31, nullptr);
  insert->AddSubItem(u"间奏", u"", nullptr, 32, nullptr);
  insert->AddSubItem(u"尾声", u"", nullptr, 33, nullptr);
  m_mnuPopup->AddItem(u"删除小节", u"Del", nullptr, 4, nullptr)->m_enabled = false;
  m_mnuPopup->AddItem(u"/home/user/工程/我的第一首歌.hpj", u"", nullptr, 5, nullptr);
  m_hint = new TSkinHintWindow(this);
  return true;
}

void TMenusGalleryForm::ShowEverything(const std::function<void(const std::vector<TWinControl*>&)>& look) {
  Show();
  Application->ProcessMessages();
  if (!MessageForm) MessageForm = new TMessageForm(Application);
  MessageForm->Position = poDesigned;
  // The form spans 20 to 620 across, so a box at 640 stands clear of its right edge.
  MessageForm->SetBounds(640, 40, MessageForm->Width(), MessageForm->Height());
  TDropListView* list = m_cbStyle->DropList();
  // The script has to exist before ShowMessageBox is called, since that call does not return until
  // the last step ends it.
  TimerSteps steps({
      [this, list] {
        // A press on the face opens the list; the pointer lights an entry.
        m_cbStyle->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 12));
        m_cbStyle->Perform(WM_LBUTTONUP, 0, MAKELPARAM(30, 12));
        // Rows are 20 high, so y = 50 is the middle of the third visible row. The list opens with
        // entry 2, the default, at its top, which makes the lit entry number 4.
        MoveTo(list, 40, 2 * 20 + 10);
      },
      [this] {
        // The popup menu, the pointer on its item with sub-items, then on the sub-menu's second.
        TPoint at = ScreenToClient(TPoint(630, 215));
        m_mnuPopup->Popup(at.X, at.Y);
        const int h = m_mnuPopup->ItemHeight();
        // Skips a 5 pixel margin, two full rows and 5 pixels of separator, then goes half a row
        // down. With h = 20 that is y = 60. Items added above this one would shift the sum.
        MoveTo(m_mnuPopup, 40, 5 + 2 * h + 5 + h / 2);
        if (TMenuPanel* sub = m_mnuPopup->SubMenu()) MoveTo(sub, 40, 5 + h + h / 2);
      },
      [this] { m_hint->ActivateHint(TRect(640, 400, 820, 416), u"双击试听这个织体，点击星标收藏它"); },
      [this, list, look] {
        Application->PaintAll();
        std::vector<TWinControl*> windows = {m_hint};
        if (TMenuPanel* sub = m_mnuPopup->SubMenu()) windows.push_back(sub);
        windows.insert(windows.end(), {m_mnuPopup, list, MessageForm, this});
        look(windows);
      },
      [this, list] {
        m_hint->Hide();
        if (TMenuPanel* sub = m_mnuPopup->SubMenu()) sub->Hide();
        m_mnuPopup->Hide();
        ReleaseCapture();
        list->CloseList();
        // This comes last because it ends the modal loop; nothing else in the script answers the
        // box.
        MessageForm->SetModalResult(mrCancel);
      },
  });
  MessageForm->ShowMessageBox(u"工程已修改，是否保存？", 0x23, u"保存工程");
}
