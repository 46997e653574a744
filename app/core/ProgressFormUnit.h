// The job runner: one long operation (a job) at a time on a worker thread, behind a small modal
// progress dialog. The caller, on the user-interface thread, makes a TProgressForm without an
// owner, calls one starter, and gets control back once the dialog has closed: mrOk (1) when the
// job reported its end, mrCancel (2) when it failed or the user cancelled it (the caption's close
// button or Esc). It then reads JobResult (0 success; else the engine's, the service's or the
// project file's code; JOB_CANCELED when the user cancelled) and deletes the dialog.
//
// The worker, the engine and the service client report only by posting to the dialog's window:
// UM_JOB_RANGE and UM_JOB_PROGRESS move the strip, UM_JOB_DONE (wParam the status) and
// UM_JOB_RESULT end the job well, UM_JOB_FAILED (wParam the code) ends it as a cancel does.
// Every handler that ends the job waits for the worker first, so the worker has left the job
// before the caller reads the result; what is posted after the end is dropped. The jobs' bodies
// run on the worker (ProgressThreadUnit) and read the song only while the dialog's modal loop
// keeps the windows from changing it.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "SkinControls.h"

class TProgressThread;

// Job codes; any other code has no body and fails with -1.
enum : int32_t {
  JOB_NONE = 0,
  JOB_LOAD_MELODY = 2,   // a melody from an audio or MIDI file into the engine
  JOB_OPEN_PROJECT = 3,  // the project reader posts the end
  JOB_SAVE_PROJECT = 4,  // the project writer posts the end
  JOB_LOGIN = 5,
  JOB_SUBMIT_QNA = 8,
  JOB_REGISTER = 9,
  JOB_UPLOAD_SONG = 10,   // the upload permission, or the song's information
  JOB_STYLE_SCORE = 11,   // the user's rating of a style, fetched or submitted
  JOB_UPLOAD_STYLE = 12,  // the service client also posts progress
  JOB_FX_PROCESS = 13,    // the current audio track's effects rendered into it over a range
  JOB_EXPORT_SONG = 14,   // the engine, or the job for MIDI files the program builds, posts the end
};

// A job ended well without a status of its own: JobResult stays as it was.
constexpr uint32_t UM_JOB_RESULT = 0x509;
// The status of a job the user cancelled (the service client's own code for it).
constexpr int32_t JOB_CANCELED = 0x8009;

// File kinds of StartLoadMelody, as the main window picks them by extension.
enum : int32_t { MELODY_FILE_MP3 = 1, MELODY_FILE_WAV = 2, MELODY_FILE_MIDI = 3 };
// The export's selection: 0 (the whole song) is stored as this.
constexpr int32_t EXPORT_WHOLE_SONG = 0x600;

class TProgressForm : public TForm {
 public:
  // Every caller passes null.
  explicit TProgressForm(TComponent* AOwner);
  // Ends and waits for a worker still running.
  ~TProgressForm() override;
  UnicodeString ClassName() const override { return u"TProgressForm"; }

  // ---- Starters: each stores its arguments, starts the worker and shows the dialog until the
  // job ends; each answers the modal result. One job per dialog: a second start answers mrCancel
  // at once. ----
  // "正在处理". kind: MELODY_FILE_*.
  int StartLoadMelody(const UnicodeString& path, int kind);
  // "正在打开" / "正在保存".
  int StartOpenProject(const UnicodeString& path);
  int StartSaveProject(const UnicodeString& path);
  // "正在登录": UserAccount, waiting for the answer.
  int StartLogin();
  // "正在提交": the question as UTF-8 text, kept whole (the service client bounds it).
  int StartSubmitQnA(const char* question);
  // "正在注册": UserAccount with the registration's extra value; registered, the main window
  // gets the account as a login reply (UM_SERVICE_RESULT, type 34, status 0) before the end.
  int StartRegister(int extra);
  // With a reply buffer (516 bytes, zeroed by the caller) "正在上传": the song's information
  // with the exported audio file at path; without one "正在验证上传许可": the permission only.
  int StartUploadSong(const UnicodeString& path, void* reply);
  // The user's rating of a style of a list (1 published, 3 shared): *ownScore below 0 fetches
  // it ("正在获取评分"), else submits it ("正在提交评分"); *styleScore goes in as the style's
  // 16-bit score. Both come back through the pointers.
  int StartStyleScore(int styleId, int listKind, int32_t* styleScore, int32_t* ownScore);
  // "正在上传": kind 3 a shared style's record, 2 style data to publish; the data stays the
  // caller's.
  int StartUploadStyle(int kind, int size, void* record);
  // "正在处理": the current audio track's effects over bars from..to.
  int StartFxProcess(double from, double to);
  // selection 0 (stored as EXPORT_WHOLE_SONG, "正在生成歌曲") or a track ("正在保存"); kind 3 a
  // MIDI file, else the engine's kind. A cancel deletes the file at path.
  int StartExportSong(int selection, int kind, const UnicodeString& path);

  // What the caller reads after the dialog has closed.
  int32_t JobResult() const { return m_nResult; }

  // The worker's part (ProgressThreadUnit): the body of m_nJob; it reports by posting.
  void RunJob();

  // ---- Handlers ----
  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void OnCanceled(TObject* Sender);
  void ProgressPaint(TObject* Sender);
  void AnimTimerTick(TObject* Sender);
  void UMJobFailed(TMessage& m);
  void UMJobProgress(TMessage& m);
  void UMJobDone(TMessage& m);
  void UMJobResult(TMessage& m);
  void UMJobRange(TMessage& m);
  void Dispatch(TMessage& m) override;

  // ---- Layout ----
  TGeneralDialogPanel* m_DialogPanel = nullptr;
  TPanel* m_panelProgress = nullptr;
  TPaintBox* m_pbProgress = nullptr;

  // ---- The job, as the starter stored it (the worker reads these) ----
  int32_t m_nJob = JOB_NONE;
  int32_t m_nResult = 0;
  UnicodeString m_szPath;  // jobs 2, 3, 4, 10, 14, whole
  std::string m_szText;    // job 8, whole
  int32_t m_nParam1 = 0, m_nParam2 = 0;
  void* m_pParam = nullptr;  // job 10's reply buffer, job 12's record
  int32_t* m_pScore = nullptr;
  int32_t* m_pExtra = nullptr;
  double m_dFrom = 0, m_dTo = 0;
  std::atomic<bool> m_bExporting{false};  // job 14: the engine's export runs (set by the worker)

  // ---- The strip: position and range in pixels, the two tiles ----
  int32_t m_nPos = 0;
  int32_t m_nRangeStart = 0, m_nRangeEnd = 0;
  int32_t m_nBarWidth = 0;
  TBitmap* m_bmpLeft = nullptr;   // done
  TBitmap* m_bmpRight = nullptr;  // remaining
  int32_t m_nTileWidth = 0, m_nTileHeight = 0;

  TProgressThread* m_pThread = nullptr;
  TTimer* m_pTimer = nullptr;  // the animation, 200 ms

 protected:
  // What every starter does once its arguments are stored: the caption, the animation, the
  // worker, the modal loop.
  int Run(int32_t job, const char16_t* caption, bool animate);

 private:
  // The cancel steps (the engine or the service asked to stop, a partial export deleted), the
  // wait for the worker, and the end with mrCancel.
  void CancelJob();
  void EndJob(TModalResult result);
  // The worker's bodies that need more than a call.
  void UploadSongJob();
  HWND FWindow = 0;      // the dialog's window, made on the user-interface thread
  HWND FMainWindow = 0;  // where a registration's reply goes
  bool FRunning = false;  // from the start to the first end; later messages are dropped
};
