/*
 * Keeps a modal dialog open around one job on a worker thread and draws its progress strip. A
 * starter stores its arguments in members the worker reads and calls Run, which starts the thread
 * and stays in ShowModal. What the job posts comes back through Dispatch: range and progress
 * messages move the strip, the others end the job. An ending handler waits for the thread and
 * reaches EndJob, directly or through CancelJob. FRunning is true only between Run and EndJob, and
 * the message handlers drop what arrives outside that time.
 */
#include "ProgressFormUnit.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "FormFields.h"
#include "Globalunit.h"
#include "ProgressThreadUnit.h"
#include "SkinKit.h"

namespace {

// The strip's edges: a light outer and a dark inner line at either end.
const TColor kEdgeOuter = 0x0083807D, kEdgeInner = 0x001B1816;
// 20 pixels every 200 ms move the animated strip by about 100 pixels a second.
constexpr unsigned kAnimationInterval = 200;
constexpr int kAnimationStep = 20;

// Jobs that wait for the service, which CS_CancelOperation interrupts.
bool WaitsForTheService(int32_t job) {
  return job == JOB_LOGIN || job == JOB_SUBMIT_QNA || job == JOB_REGISTER || job == JOB_UPLOAD_SONG;
}

}  // namespace

TProgressForm::TProgressForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_DialogPanel", &m_DialogPanel}, std::pair{"m_panelProgress", &m_panelProgress},
                      std::pair{"m_pbProgress", &m_pbProgress});
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    // This test and the next compare the target with a bound field, so they match only once the
    // binder has filled that field.
    if (target == m_DialogPanel && event == "OnCanceled" && handler == "OnCanceled")
      return m_DialogPanel->OnCanceled = [this](TObject* s) { OnCanceled(s); }, true;
    if (target == m_pbProgress && event == "OnPaint" && handler == "ProgressPaint")
      return m_pbProgress->OnPaint = [this](TObject* s) { ProgressPaint(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TProgressForm", b, err)) throw std::runtime_error("TProgressForm: " + err);
  MakeLabelsTransparent(this);
  // Read after the layout is loaded, since the paint box does not exist before. The positions and
  // ranges of the strip are pixels within this width.
  m_nBarWidth = m_pbProgress->Width();
  m_bmpLeft = new TBitmap;
  m_bmpRight = new TBitmap;
  controls::LoadArt(*m_bmpLeft, "imgProgressLeft");
  controls::LoadArt(*m_bmpRight, "imgProgressRight");
  m_nTileWidth = m_bmpLeft->Width();
  m_nTileHeight = m_bmpLeft->Height();
  // The range starts as the whole bar, so a job that posts progress without a range still fills
  // the strip from end to end.
  m_nRangeStart = 0;
  m_nRangeEnd = m_nBarWidth;
  m_nResult = 0;
  m_nJob = JOB_NONE;
  m_pTimer = new TTimer(this);
  m_pTimer->SetEnabled(false);
  m_pTimer->SetInterval(kAnimationInterval);
  m_pTimer->SetOnTimer([this](TObject* s) { AnimTimerTick(s); });
  m_pThread = new TProgressThread(this);
}

TProgressForm::~TProgressForm() {
  // The thread goes first, because it works on this form and its members.
  delete m_pThread;
  delete m_bmpLeft;
  delete m_bmpRight;
  delete m_pTimer;
}

void TProgressForm::FormCreate(TObject*) {
  m_DialogPanel->Font()->SetSize(FontSize9);
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (main && main != this) {
    TPoint p = main->ClientToScreen(TPoint(0, 0));
    // Centres the dialog on the main window: with the client origin at y 100, a main height of 800
    // and a dialog height of 200, the top is 100 + 300 = 400.
    SetTop(p.Y + (main->Height() - Height()) / 2);
    SetLeft(p.X + (main->Width() - Width()) / 2);
  }
  // The strip's rounded corners; asking for the panel's window makes the dialog's window here,
  // on this thread, before a worker can post to it.
  HRGN region = CreateRoundRectRgn(0, 0, m_panelProgress->Width() + 1, m_panelProgress->Height() + 1, 3, 3);
  // The system owns the region after this call, so it is not deleted here.
  SetWindowRgn(m_panelProgress->Handle(), region, false);
  FWindow = Handle();
}

// ---- Starters ----

int TProgressForm::Run(int32_t job, const char16_t* caption, bool animate) {
  // A thread that was started once is not started again, so a further job needs a new dialog.
  if (m_pThread->Started()) return mrCancel;
  m_nJob = job;
  m_DialogPanel->SetCaption(caption);
  if (animate) m_pTimer->SetEnabled(true);
  FWindow = Handle();
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  FMainWindow = main && main != this ? main->Handle() : 0;
  // Set before the thread starts, because a quick job may post its end at once and the handlers
  // drop messages while this is false.
  FRunning = true;
  // The failure is posted, so it is handled once ShowModal runs its loop: the dialog closes with
  // mrCancel and JobResult is -1.
  if (!m_pThread->Start()) PostMessage(FWindow, UM_JOB_FAILED, WPARAM(-1), 0);
  return ShowModal();
}

int TProgressForm::StartLoadMelody(const UnicodeString& path, int kind) {
  m_szPath = path;
  m_nParam1 = kind;
  return Run(JOB_LOAD_MELODY, u"正在处理", false);
}

int TProgressForm::StartOpenProject(const UnicodeString& path) {
  m_szPath = path;
  return Run(JOB_OPEN_PROJECT, u"正在打开", false);
}

int TProgressForm::StartSaveProject(const UnicodeString& path) {
  m_szPath = path;
  return Run(JOB_SAVE_PROJECT, u"正在保存", false);
}

int TProgressForm::StartLogin() { return Run(JOB_LOGIN, u"正在登录", true); }

int TProgressForm::StartSubmitQnA(const char* question) {
  m_szText = question ? question : "";
  return Run(JOB_SUBMIT_QNA, u"正在提交", true);
}

int TProgressForm::StartRegister(int extra) {
  m_nParam1 = extra;
  return Run(JOB_REGISTER, u"正在注册", true);
}

int TProgressForm::StartUploadSong(const UnicodeString& path, void* reply) {
  // The permission request leaves m_pParam null and m_szPath empty.
  if (!reply) return Run(JOB_UPLOAD_SONG, u"正在验证上传许可", true);
  m_szPath = path;
  m_pParam = reply;
  return Run(JOB_UPLOAD_SONG, u"正在上传", false);
}

int TProgressForm::StartStyleScore(int styleId, int listKind, int32_t* styleScore, int32_t* ownScore) {
  m_nParam1 = styleId;
  m_nParam2 = listKind;
  // The two pointers are stored in the opposite order to the parameters: m_pScore is the user's
  // own score, m_pExtra the style's.
  m_pScore = ownScore;
  m_pExtra = styleScore;
  // Chooses only the caption: an own score of -1 shows the fetching text, while 4 or a null
  // pointer shows the submitting one.
  bool fetch = ownScore && *ownScore < 0;
  return Run(JOB_STYLE_SCORE, fetch ? u"正在获取评分" : u"正在提交评分", true);
}

int TProgressForm::StartUploadStyle(int kind, int size, void* record) {
  m_nParam2 = kind;
  m_nParam1 = size;
  m_pParam = record;
  return Run(JOB_UPLOAD_STYLE, u"正在上传", false);
}

int TProgressForm::StartFxProcess(double from, double to) {
  m_dFrom = from;
  m_dTo = to;
  return Run(JOB_FX_PROCESS, u"正在处理", false);
}

int TProgressForm::StartExportSong(int selection, int kind, const UnicodeString& path) {
  // m_nParam2 holds the selection and m_nParam1 the kind, as in StartUploadStyle, where m_nParam1
  // is the size. Selection 0 becomes 0x600, and other values are stored as given.
  m_nParam2 = selection == 0 ? EXPORT_WHOLE_SONG : selection;
  m_nParam1 = kind;
  m_szPath = path;
  return Run(JOB_EXPORT_SONG, selection == 0 ? u"正在生成歌曲" : u"正在保存", false);
}

// ---- The end of a job ----

void TProgressForm::EndJob(TModalResult result) {
  // Cleared first, so messages still in the queue no longer change the result; the modal result
  // then lets ShowModal return to the starter's caller.
  FRunning = false;
  m_pTimer->SetEnabled(false);
  SetModalResult(result);
}

// Serves the user's cancel and a failed job alike, and leaves m_nResult as the calling handler set
// it.
void TProgressForm::CancelJob() {
  if (m_nJob == JOB_EXPORT_SONG) {
    // The engine is told to stop only while its export runs; before or after that, the wait below
    // is enough.
    if (m_bExporting && MM_UserCanceled) MM_UserCanceled();
    // Always waited for: an export about to start would otherwise write after the delete.
    m_pThread->WaitFor();
    m_bExporting = false;
    // No partial output stays behind.
    std::error_code e;
    std::filesystem::path file(WideToAnsi(m_szPath));
    if (!m_szPath.empty() && std::filesystem::is_regular_file(file, e)) std::filesystem::remove(file, e);
  } else {
    if (m_nJob == JOB_LOAD_MELODY) {
      if (MM_UserCanceled) MM_UserCanceled();
    } else if (WaitsForTheService(m_nJob)) {
      m_pTimer->SetEnabled(false);
      if (CS_CancelOperation) CS_CancelOperation();
    }
    // A job that neither branch above asked to stop is simply waited for, so the dialog stays
    // until its body has returned.
    m_pThread->WaitFor();
  }
  m_nJob = JOB_NONE;
  EndJob(mrCancel);
}

void TProgressForm::OnCanceled(TObject*) {
  if (m_nJob <= JOB_NONE || !FRunning) return;
  m_nResult = JOB_CANCELED;
  CancelJob();
}

void TProgressForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key != VK_ESCAPE) return;
  // The user's own cancel, as the close button reports it: no caller takes it for a failure.
  if (FRunning) m_nResult = JOB_CANCELED;
  CancelJob();
}

// The code is stored before CancelJob runs, so the caller gets mrCancel together with the reason.
// A failed export also loses its partial file this way.
void TProgressForm::UMJobFailed(TMessage& m) {
  if (!FRunning) return;
  m_pThread->WaitFor();
  m_nResult = int32_t(m.WParam);
  // The worker has left the export by now, so CancelJob must not ask the engine to stop it.
  if (m_nJob == JOB_EXPORT_SONG) m_bExporting = false;
  CancelJob();
}

// The dialog ends with mrOk whatever the status is, so a caller has to read JobResult as well to
// know that the job succeeded.
void TProgressForm::UMJobDone(TMessage& m) {
  if (!FRunning) return;
  m_pThread->WaitFor();
  m_nResult = int32_t(m.WParam);
  if (m_nJob == JOB_EXPORT_SONG) m_bExporting = false;
  EndJob(mrOk);
}

void TProgressForm::UMJobResult(TMessage&) {
  if (!FRunning) return;
  m_pThread->WaitFor();
  EndJob(mrOk);
}

// ---- The strip ----

void TProgressForm::UMJobRange(TMessage& m) {
  if (!FRunning) return;
  // Turns percentages into pixels: on a bar 300 wide, 20 and 60 give the range 60 to 180. An end
  // of 0 means the bar's full width.
  m_nRangeStart = int32_t(m.WParam) * m_nBarWidth / 100;
  m_nRangeEnd = m.LParam == 0 ? m_nBarWidth : int32_t(m.LParam) * m_nBarWidth / 100;
}

void TProgressForm::UMJobProgress(TMessage& m) {
  if (!FRunning) return;
  int32_t old = m_nPos;
  // The percentage counts within the current range: 50 in the range 60 to 180 gives 60 + 50 * 120
  // / 100 = 120. The clamp below keeps values beyond 100 on the bar.
  m_nPos = m_nRangeStart + int32_t(m.WParam) * (m_nRangeEnd - m_nRangeStart) / 100;
  m_nPos = std::max(0, std::min(m_nPos, m_nBarWidth));
  // Only the strip between the two positions is drawn again, without erasing.
  TRect r(std::min(old, m_nPos), 0, std::max(old, m_nPos), m_nTileHeight);
  ::InvalidateRect(m_panelProgress->Handle(), &r, false);
}

void TProgressForm::AnimTimerTick(TObject*) {
  m_nPos += kAnimationStep;
  // Wraps round at the end: on a bar 300 wide, 290 goes on to 310 and becomes 10. The strip then
  // changes at both ends, so the whole box is drawn again.
  if (m_nPos >= m_nBarWidth) m_nPos -= m_nBarWidth;
  m_pbProgress->Invalidate();
}

void TProgressForm::ProgressPaint(TObject*) {
  TCanvas* c = m_pbProgress->Canvas();
  // Without a tile width the tiles are skipped, which also avoids a division by zero.
  if (m_nTileWidth > 0) {
    // The loop draws one tile more than fit whole: at position 50 with tiles 20 wide, three tiles
    // reach 60, and the remaining part then starts at 50.
    if (m_nPos > 0)
      for (int i = 0; i <= m_nPos / m_nTileWidth; ++i) c->Draw(i * m_nTileWidth, 0, m_bmpLeft);
    // The remaining part covers the done tile that runs past the position.
    if (m_nPos < m_nBarWidth)
      for (int i = 0; i <= (m_nBarWidth - m_nPos) / m_nTileWidth; ++i) c->Draw(m_nPos + i * m_nTileWidth, 0, m_bmpRight);
  }
  int w = m_pbProgress->Width();
  // LineTo leaves out its end point, so each line covers y 1 to 18. The edges are drawn last, or
  // the tiles would cover them.
  auto edge = [c](int x, TColor color) {
    c->Pen()->Color = color;
    c->MoveTo(x, 1);
    c->LineTo(x, 19);
  };
  edge(0, kEdgeOuter);
  edge(1, kEdgeInner);
  edge(w - 2, kEdgeInner);
  edge(w - 1, kEdgeOuter);
}

void TProgressForm::Dispatch(TMessage& m) {
  // The job's messages end here; all others go on to the inherited handling.
  switch (m.Msg) {
    case UM_JOB_FAILED: return UMJobFailed(m);
    case UM_JOB_PROGRESS: return UMJobProgress(m);
    case UM_JOB_DONE: return UMJobDone(m);
    case UM_JOB_RESULT: return UMJobResult(m);
    case UM_JOB_RANGE: return UMJobRange(m);
    default: break;
  }
  TForm::Dispatch(m);
}
