/*
 * Runs the help window: a row of five tab buttons over a panel that shows either the common
 * questions or the user's own, with a memo and a button for sending a new question. The
 * constructor loads the layout and binds its handler names to methods; FormCreate then builds the
 * tabs and the panel and moves the memo and button into it. Two tabs switch the panel's page
 * through SelectTab, while the other three, like closing, only post a message to the main form.
 * FSizeMode holds the window's size state and steers both the layout and whether the frame reacts
 * to the mouse.
 */
#include "HelpFormUnit.h"

#include <stdexcept>

#include "FormFields.h"
#include "ProgressFormUnit.h"

namespace {

constexpr TColor kTabText = 0x00BDBCB8;      // #B8BCBD
// SelectTab also reads this colour back to recognise the placeholder, so typed text must not use
// it.
constexpr TColor kPlaceholderText = 0x00808080;
constexpr TColor kTypedText = 0x00000000;
constexpr char16_t kPlaceholder[] = u"请在此处输入您的问题";
// The order must match the Tag values that TabClick switches on.
constexpr const char16_t* kTabCaptions[THelpForm::kTabCount] = {u"常见问题", u"我要提问", u"更多软件", u"用户手册",
                                                                 u"关于"};

}  // namespace

TTabButton::TTabButton(TComponent* AOwner) : TPNGButton(AOwner) {}

void TTabButton::SetCaption(const UnicodeString& s) {
  FCaption = s;
  Invalidate();
}

void TTabButton::SetFontSize(int size) {
  FFontSize = size;
  Invalidate();
}

void TTabButton::Paint() {
  TPNGButton::Paint();
  TCanvas* c = Canvas();
  // A clear brush lets the button image painted by the base class show behind the text; the solid
  // style is put back at the end.
  c->Brush()->Style = bsClear;
  c->Font()->SetName(u"Tahoma");
  c->Font()->SetColor(kTabText);
  c->Font()->Quality = fqClearTypeNatural;
  c->Font()->SetSize(FFontSize);
  int tw = c->TextWidth(FCaption), th = c->TextHeight(FCaption);
  // Centred, then moved 5 pixels left: a text 48 wide on a button 80 wide starts at 40 - 24 - 5 =
  // 11.
  c->TextOut(Width() / 2 - tw / 2 - 5, Height() / 2 - th / 2, FCaption);
  c->Brush()->Style = bsSolid;
}

THelpForm::THelpForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_GenerPanel", &m_GenerPanel}, std::pair{"m_lblGroupLabel", &m_lblGroupLabel},
                      std::pair{"m_lblGroup", &m_lblGroup}, std::pair{"m_lblVideoLabel", &m_lblVideoLabel},
                      std::pair{"m_lblVideo", &m_lblVideo}, std::pair{"m_btnMin", &m_btnMin},
                      std::pair{"m_btnMax", &m_btnMax}, std::pair{"m_btnRest", &m_btnRest},
                      std::pair{"m_memMsg", &m_memMsg}, std::pair{"m_btnSubmit", &m_btnSubmit});
  // Returns true once a handler is attached and false for a name, event or target it does not
  // know. A new handler in the layout therefore needs an entry here too.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    auto notify = [this](const std::string& name) -> TNotifyEvent {
      if (name == "FormCreate") return [this](TObject* s) { FormCreate(s); };
      if (name == "FormResize") return [this](TObject* s) { FormResize(s); };
      if (name == "FormActivate") return [this](TObject* s) { FormActivate(s); };
      if (name == "FormDeactivate") return [this](TObject* s) { FormDeactivate(s); };
      if (name == "GenerPanelMouseEnter") return [this](TObject* s) { GenerPanelMouseEnter(s); };
      if (name == "UrlClick") return [this](TObject* s) { UrlClick(s); };
      if (name == "MinClick") return [this](TObject* s) { MinClick(s); };
      if (name == "MaxClick") return [this](TObject* s) { MaxClick(s); };
      if (name == "RestClick") return [this](TObject* s) { RestClick(s); };
      if (name == "MemoMsgChange") return [this](TObject* s) { MemoMsgChange(s); };
      if (name == "MemoMsgClick") return [this](TObject* s) { MemoMsgClick(s); };
      if (name == "SubmitClick") return [this](TObject* s) { SubmitClick(s); };
      return nullptr;
    };
    // Key and close events carry extra arguments, so they cannot go through the TNotifyEvent
    // table. The comma expression assigns the handler and then returns true.
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    if (target == this && event == "OnClose" && handler == "FormClose")
      return OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); }, true;
    TNotifyEvent e = notify(handler);
    if (!e) return false;
    if (target == this) {
      if (event == "OnCreate") return OnCreate = e, true;
      if (event == "OnResize") return OnResize = e, true;
      if (event == "OnActivate") return OnActivate = e, true;
      if (event == "OnDeactivate") return OnDeactivate = e, true;
      // Stops here so that other events of the form do not fall through to the general control
      // bindings below.
      return false;
    }
    if (target == m_memMsg && event == "OnChange") return m_memMsg->OnChange = e, true;
    auto* ctl = dynamic_cast<TControl*>(target);
    if (!ctl) return false;
    if (event == "OnClick") return ctl->OnClick = e, true;
    if (event == "OnMouseEnter") return ctl->OnMouseEnter = e, true;
    return false;
  };
  controls::LoadArt(FTabStrip, "HelpPNG");
  std::string err;
  if (!controls::LoadFormLayout(this, "THelpForm", b, err)) throw std::runtime_error("THelpForm: " + err);
  // The caption band's close button closes the help window as Esc does.
  m_GenerPanel->OnCanceled = [this](TObject*) { Close(); };
}

THelpForm::~THelpForm() = default;

void THelpForm::FormCreate(TObject*) {
  m_GenerPanel->Font()->SetSize(FontSize9);
  for (int i = 0; i < kTabCount; ++i) {
    auto* tab = new TTabButton(this);
    tab->SetParent(m_GenerPanel);
    tab->SetStateCount(4);
    tab->SetPngImg(&FTabStrip);
    tab->SetTop(40);
    // Left edges run 78, 148, 218, 288, 358. Sending each new tab to the back leaves the earlier
    // ones in front of it.
    tab->SetLeft(78 + 70 * i);
    tab->SetFontSize(FontSize10);
    tab->OnClick = [this](TObject* s) { TabClick(s); };
    tab->Tag = i;
    tab->SendToBack();
    FTabs[i] = tab;
  }
  for (int i = 0; i < kTabCount; ++i) FTabs[i]->SetCaption(kTabCaptions[i]);
  FTabs[0]->SetDown(true);
  FPanel = new THelpPanel(this);
  FPanel->SetParent(this);
  FPanel->SetBounds(40, 67, 697, 320);
  FPanel->OnClick = [this](TObject* s) { PanelClick(s); };
  FPanel->Show();
  FPanel->SetFontSize(m_memMsg->Font()->Size());
  // From here the memo and the button are placed relative to the panel. The memo is 697 - 45 = 652
  // wide, so its right edge is at 667, and the button is aligned to that edge at top 15 + 130 + 5
  // = 150.
  m_memMsg->SetParent(FPanel);
  m_memMsg->SetBounds(15, 15, FPanel->Width() - 45, 130);
  m_memMsg->SetEnabled(!OfflineMode);
  m_btnSubmit->SetParent(FPanel);
  m_btnSubmit->SetBounds(m_memMsg->Left() + m_memMsg->Width() - m_btnSubmit->Width(),
                         m_memMsg->Top() + m_memMsg->Height() + 5, m_btnSubmit->Width(), m_btnSubmit->Height());
  m_btnSubmit->SetFontSize(m_memMsg->Font()->Size());
  m_lblGroup->SetCaption(HelpChatGroupSetting());
  FPanel->SetMode(HELP_PAGE_FAQ);
  MakeLabelsTransparent(this);
}

// The page value doubles as the index into FTabs, so the two page constants must stay equal to
// their tabs' positions.
void THelpForm::SelectTab(int page) {
  if (page != HELP_PAGE_FAQ && page != HELP_PAGE_MY_QUESTIONS) return;
  FTabs[page]->SetDown(true);
  FTabs[page]->BringToFront();
  // Each unselected tab lies in front of the tabs to its right, the selected one before all.
  for (int i = 0; i < kTabCount; ++i) {
    if (i == page) continue;
    if (FTabs[i]->Down()) FTabs[i]->SetDown(false);
    FTabs[i]->SendToBack();
  }
  if (page == HELP_PAGE_MY_QUESTIONS && (m_memMsg->Text().empty() || m_memMsg->Font()->Color() == kPlaceholderText)) {
    // The flag is set before the text, because a change of text can run MemoMsgChange, which reads
    // it to keep the submit button disabled. A question already typed is neither empty nor grey,
    // so it survives a change of tabs.
    FPlaceholder = true;
    m_memMsg->SetText(kPlaceholder);
    m_memMsg->Font()->SetColor(kPlaceholderText);
  }
  bool questions = page == HELP_PAGE_MY_QUESTIONS;
  m_memMsg->SetVisible(questions);
  m_btnSubmit->SetVisible(questions);
  FPanel->SetMode(page);
}

void THelpForm::TabClick(TObject* Sender) {
  auto* tab = dynamic_cast<TTabButton*>(Sender);
  if (!tab) return;
  switch (tab->Tag) {
    case 0: SelectTab(HELP_PAGE_FAQ); break;
    case 1: SelectTab(HELP_PAGE_MY_QUESTIONS); break;
    case 2: PostToMain(UM_OPEN_DOWNLOAD_PAGE); break;
    case 3: PostToMain(UM_SHOW_MANUAL); break;
    case 4: PostToMain(UM_SHOW_ABOUT); break;
    default: break;
  }
}

// The message is queued, not sent, so the handler that posts it finishes first. Without a main
// form it is dropped.
void THelpForm::PostToMain(uint32_t msg) {
  if (TCustomForm* main = Application->MainForm()) PostMessage(main->Handle(), msg, 0, 0);
}

void THelpForm::SetSizeMode(int mode) {
  // Stored before SetBounds, since the resize runs FormResize, which lays out by this mode.
  FSizeMode = mode;
  TRect m = Application->MainForm() ? Application->MainForm()->BoundsRect() : Screen->WorkAreaRect();
  int L = m.Left, T = m.Top, W = m.Width(), H = m.Height();
  // For a main window at 0,0 of 1280 by 800, maximised gives 0,44 with 1280 by 756, leaving its
  // top 44 pixels free. Restored gives 251,180 with 778 by 440, centred. Minimised gives 1120,766
  // with 150 by 24, which leaves 10 pixels at the right and bottom.
  switch (mode) {
    case HELP_SIZE_MAXIMISED: SetBounds(L, T + 44, W, H - 44); break;
    case HELP_SIZE_RESTORED: SetBounds(L + W / 2 - 389, T + H / 2 - 220, 778, 440); break;
    case HELP_SIZE_MINIMISED: SetBounds(L + W - 160, T + H - 34, 150, 24); break;
    default: break;
  }
  m_btnMax->SetVisible(mode == HELP_SIZE_RESTORED);
  m_btnMin->SetVisible(mode != HELP_SIZE_MINIMISED);
  m_btnRest->SetVisible(mode != HELP_SIZE_RESTORED);
}

void THelpForm::FormResize(TObject*) {
  // A resize can arrive before FormCreate has made the panel.
  if (!FPanel) return;
  int W = Width(), H = Height();
  TLabel* row[] = {m_lblGroupLabel, m_lblGroup, m_lblVideoLabel, m_lblVideo};
  if (FSizeMode == HELP_SIZE_MINIMISED) {
    for (TLabel* l : row) l->SetTop(50);  // below the strip
    // At 150 by 24 the sums below would give the panel a height of 24 - 120 = -96. It keeps its
    // old bounds instead, starting at 67 and so out of view.
    return;
  }
  FPanel->SetBounds(40, 67, W - 80, H - 120);
  m_memMsg->SetBounds(15, 15, FPanel->Width() - 45, 130);
  m_btnSubmit->SetTop(m_memMsg->Top() + m_memMsg->Height() + 5);
  m_btnSubmit->SetLeft(m_memMsg->Left() + m_memMsg->Width() - m_btnSubmit->Width());
  for (TLabel* l : row) l->SetTop(H - 35);
}

void THelpForm::MinClick(TObject*) { SetSizeMode(HELP_SIZE_MINIMISED); }
void THelpForm::MaxClick(TObject*) { SetSizeMode(HELP_SIZE_MAXIMISED); }
void THelpForm::RestClick(TObject*) { SetSizeMode(HELP_SIZE_RESTORED); }

// The help centre has no place for notices (the main window's badge shows their count): the
// count is taken and nothing changes.
void THelpForm::RefreshNotices(int, int) {}

void THelpForm::MemoMsgClick(TObject*) {
  // Only the first click clears the memo; without this test, a later click would erase the typed
  // question.
  if (!FPlaceholder) return;
  FPlaceholder = false;
  m_memMsg->SetText(u"");
  m_memMsg->Font()->SetColor(kTypedText);
}

void THelpForm::MemoMsgChange(TObject*) {
  // Text made only of blanks counts as empty.
  m_btnSubmit->SetEnabled(!FPlaceholder && !TrimText(m_memMsg->Text()).empty());
}

void THelpForm::SubmitClick(TObject*) {
  // Kept in a local that outlives the job, which is given only a pointer to its characters.
  std::string question = RecordUtf8(TrimText(m_memMsg->Text()));
  int result;
  int32_t status;
  {
    TProgressForm job(nullptr);
    result = job.StartSubmitQnA(question.c_str());
    // The status is read before the block ends and destroys the progress form, so that form is
    // gone before any error is shown.
    status = job.JobResult();
  }
  if (result == mrOk && status == 0) {
    FPanel->QuestionSubmitted();
    m_memMsg->SetText(u"");
    return;
  }
  // The typed question stays in the memo after a failure, ready to be sent again. Status 0x8009,
  // or a status of 0 with a result other than mrOk, ends without a message.
  if (status != 0 && status != 0x8009) ShowOnlineError(u"由于网络故障，信息提交失败。\n\n请稍后重试!");
}

void THelpForm::FormActivate(TObject*) {
  FPanel->Refresh();
  // SetFocus raises an exception on a hidden or disabled control, hence the test.
  if (FPanel->CanFocus()) FPanel->SetFocus();
}

void THelpForm::FormDeactivate(TObject*) {}

void THelpForm::PanelClick(TObject*) {
  if (FPanel->CanFocus()) FPanel->SetFocus();
}

void THelpForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_ESCAPE) PostToMain(UM_HELP_CLOSED);
}

void THelpForm::FormClose(TObject*, TCloseAction&) { PostToMain(UM_HELP_CLOSED); }

void THelpForm::GenerPanelMouseEnter(TObject*) {
  if (CanFocus()) SetFocus();
  Screen->SetCursor(crDefault);
}

void THelpForm::UrlClick(TObject*) { OpenWebAddressOf(Handle(), HelpVideoAddressSetting()); }

void THelpForm::Dispatch(TMessage& m) {
  // Swallowing the press on the frame or caption keeps Windows from starting a move or resize
  // while the window is maximised or minimised; only the restored window can be dragged.
  if (m.Msg == WM_NCLBUTTONDOWN && FSizeMode != HELP_SIZE_RESTORED) return;
  TForm::Dispatch(m);
}
