/*
 * Loads the window's layout, starts the worker thread that fills the inherited lists, and builds
 * its visible parts later, when ShowNotices is called. One handler serves both timers, the
 * headline change and the automatic close, and tells them apart by sender. The panels point into
 * the lists, so these must stay unchanged once shown. Destruction cancels the fetch and waits for
 * the thread before the files and lists are cleared.
 */
#include "NotificationFormUnit.h"

#include <stdexcept>

#include "FormFields.h"

namespace {

constexpr TColor kWindow = RGB(39, 42, 47);
constexpr TColor kCorner = RGB(60, 62, 70);
constexpr TColor kBorder = RGB(98, 106, 114);
constexpr TColor kSeparatorOuter = RGB(71, 73, 78);
constexpr TColor kSeparatorInner = RGB(22, 24, 26);
constexpr TColor kCaption = RGB(171, 186, 207);
constexpr int kTitleRows = 23, kHeadlineRows = 24;
constexpr unsigned kCloseMs = 60000, kTickerMs = 3000;

}  // namespace

TNotificationForm::TNotificationForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_PNGButtonClose", &m_PNGButtonClose});
  // Links the layout's event names to methods. Each match assigns the handler and, through the
  // comma, returns true; an unknown pair returns false.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnShow" && handler == "FormShow")
      return OnShow = [this](TObject* s) { FormShow(s); }, true;
    if (target == this && event == "OnClose" && handler == "FormClose")
      return OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); }, true;
    if (target == m_PNGButtonClose && event == "OnClick" && handler == "m_PNGButtonCloseClick")
      return m_PNGButtonClose->OnClick = [this](TObject* s) { m_PNGButtonCloseClick(s); }, true;
    return false;
  };
  std::string err;
  // Throws before the timers and the thread exist; the destructor does not run for a half-built
  // form.
  if (!controls::LoadFormLayout(this, "TNotificationForm", b, err)) throw std::runtime_error("TNotificationForm: " + err);
  SetColor(kWindow);
  PlaceBottomRight();
  m_closeTimer = new TTimer(this);
  // Both timers stay off until ShowNotices has something for them to act on.
  m_closeTimer->SetEnabled(false);
  m_closeTimer->SetInterval(kCloseMs);
  m_closeTimer->SetOnTimer([this](TObject* s) { NoticeTimerTick(s); });
  m_tickerTimer = new TTimer(this);
  m_tickerTimer->SetEnabled(false);
  m_tickerTimer->SetInterval(kTickerMs);
  m_tickerTimer->SetOnTimer([this](TObject* s) { NoticeTimerTick(s); });
  // Must be set before the thread starts, because the thread posts its result to this handle.
  if (TCustomForm* main = Application->MainForm()) m_mainHandle = main->Handle();
  m_thread = new TNotificationThread(this);
  m_thread->Start();
  MakeLabelsTransparent(this);
}

TNotificationForm::~TNotificationForm() {
  // Freed while m_slides still exists, since the panel keeps a pointer to that list.
  delete m_slidePanel;
  m_slidePanel = nullptr;
  delete m_tickerTimer;
  m_tickerTimer = nullptr;
  delete m_closeTimer;
  m_closeTimer = nullptr;
  // Set before the abort, so the worker, once its running download is broken off, sees the mark
  // and starts no other.
  m_cancelled = true;
  delete m_headlineLabel;
  m_headlineLabel = nullptr;
  delete m_noticePanel;
  m_noticePanel = nullptr;
  if (m_thread) {
    CancelDownload(DOWNLOAD_ID_NOTICES);
    // The worker writes to this object's lists and to the notice folder, so both are cleared after
    // it has ended.
    m_thread->WaitFor();
    delete m_thread;
    m_thread = nullptr;
  }
  ClearNoticeFolder();
  m_slides.clear();
  m_headlines.clear();
  m_notices.clear();
}

void TNotificationForm::CreateParams(TCreateParams& p) {
  TForm::CreateParams(p);
  // Owned by the desktop and a tool window: no taskbar button of its own.
  p.WndParent = 0;
  p.ExStyle |= WS_EX_TOOLWINDOW;
}

void TNotificationForm::PlaceBottomRight() {
  // On a screen 1920 wide with a work area 1040 high, a 300 by 400 window goes to 1606, 640.
  SetBounds(Screen->Width() - Width() - 14, Screen->WorkAreaRect().Height() - Height(), Width(), Height());
}

void TNotificationForm::FormShow(TObject*) { PlaceBottomRight(); }

void TNotificationForm::ShowNotices() {
  int w = ClientWidth(), h = ClientHeight();
  if (!m_slides.empty()) {
    m_slidePanel = new TNotiADPanel(this, &m_slides);
    m_slidePanel->SetParent(this);
    // Covers 26 to 101, where the list then begins. With or without slides the list ends at h -
    // 24, leaving the last 24 rows to the headline.
    m_slidePanel->SetBounds(8, 26, w - 16, 75);
  }
  if (!m_notices.empty()) {
    m_noticePanel = new TNotiContenPanel(this, &m_notices);
    m_noticePanel->SetParent(this);
    if (m_slidePanel) m_noticePanel->SetBounds(8, 101, w - 16, h - 125);
    else m_noticePanel->SetBounds(0, 26, w, h - 50);
  }
  if (!m_headlines.empty()) {
    m_headlineLabel = new TUrlLabel(this);
    m_headlineLabel->SetParent(this);
    m_headlineLabel->ShowAccelChar = false;
    m_headlineLabel->SetCaption(m_headlines[0].name);
    UnicodeString url = m_headlines[0].url;
    if (url.empty()) url = vcl::FromUtf8(WebPageAddress(WEB_PAGE_SITE));
    m_headlineLabel->SetStrUrl(url);
    m_headlineLabel->SetBounds((w - m_headlineLabel->Width()) / 2,
                               h - kHeadlineRows + (kHeadlineRows - m_headlineLabel->Height()) / 2,
                               m_headlineLabel->Width(), m_headlineLabel->Height());
    // A single headline has nothing to change to, so it gets neither the ticker nor the hover
    // handlers.
    if (m_headlines.size() >= 2) {
      m_headlineLabel->OnMouseEnter = [this](TObject* s) { HeadlineMouseEnter(s); };
      m_headlineLabel->OnMouseLeave = [this](TObject* s) { HeadlineMouseLeave(s); };
      m_tickerTimer->SetEnabled(true);
    }
  }
  // The 60-second close runs just when there is a list; a window with slides alone stays until it
  // is closed.
  if (m_noticePanel) m_closeTimer->SetEnabled(true);
}

void TNotificationForm::NoticeTimerTick(TObject* Sender) {
  if (Sender == m_tickerTimer) {
    int n = int(m_headlines.size());
    if (n < 2) {
      m_tickerTimer->SetEnabled(false);
      return;
    }
    // Wraps round: three headlines go 0, 1, 2, 0.
    int next = m_headlineIndex + 1 < n ? m_headlineIndex + 1 : 0;
    if (next == m_headlineIndex) return;
    m_headlineIndex = next;
    const tagJson& h = m_headlines[size_t(next)];
    m_headlineLabel->SetStrUrl(h.url.empty() ? vcl::FromUtf8(HomePageAddressSetting()) : h.url);
    m_headlineLabel->SetCaption(h.name);
    // The label's width follows its caption, so it is centred again after the new text is set.
    m_headlineLabel->SetLeft((ClientWidth() - m_headlineLabel->Width()) / 2);
  } else if (Sender == m_closeTimer) {
    // Stopped before closing, so that the timer cannot ask for a second close.
    m_closeTimer->SetEnabled(false);
    Close();
  }
}

// Holds the headline still under the mouse, so a click opens the address being read; leaving
// starts a new 3-second wait.
void TNotificationForm::HeadlineMouseEnter(TObject*) { m_tickerTimer->SetEnabled(false); }

void TNotificationForm::HeadlineMouseLeave(TObject*) { m_tickerTimer->SetEnabled(true); }

void TNotificationForm::m_PNGButtonCloseClick(TObject*) {
  m_closeTimer->SetEnabled(false);
  Close();
}

// Posted, not sent, so this handler can return before the main window frees the form.
void TNotificationForm::FormClose(TObject*, TCloseAction&) { PostMessage(m_mainHandle, UM_NOTICES, 0, 0); }

void TNotificationForm::EraseBackground(HDC dc) {
  controls::TDCCanvas c(dc);
  int w = ClientWidth(), h = ClientHeight();
  c.Brush()->Color = kWindow;
  // Leaves the outermost pixel on each side to the frame drawn next.
  c.FillRect(TRect(1, 1, w - 1, h - 1));
  controls::DrawCornerFrame(&c, w, h, kBorder, kCorner);
  // Rows 23 to 25 form the separator, the middle one darker; the panels begin at 26.
  for (int row = kTitleRows; row <= kTitleRows + 2; ++row) {
    c.Pen()->Color = row == kTitleRows + 1 ? kSeparatorInner : kSeparatorOuter;
    c.MoveTo(1, row);
    c.LineTo(w - 1, row);
  }
  c.Font()->Assign(*Font());
  c.Font()->SetColor(kCaption);
  c.Brush()->Style = bsClear;
  TSize ext = c.TextExtent(Caption());
  c.TextOut((w - ext.cx) / 2, (kTitleRows - ext.cy) / 2, Caption());
}

void TNotificationForm::Dispatch(TMessage& m) {
  if (m.Msg == WM_ERASEBKGND) {
    EraseBackground(reinterpret_cast<HDC>(m.WParam));
    m.Result = 1;
    return;
  }
  // The base class goes first, because its hit-test result decides whether the point is in the
  // client area. The mouse position is in screen coordinates, hence the comparison with Top and
  // Left.
  TForm::Dispatch(m);
  if (m.Msg == WM_NCHITTEST && m.Result == HTCLIENT) {
    // The title strip left of the close button drags the window.
    if (m.YPos() < Top() + kTitleRows && m.XPos() < Left() + m_PNGButtonClose->Left()) m.Result = HTCAPTION;
  }
}
