// The job runner's dialog on the headless screen, its jobs answered by stand-ins of the engine
// and the service client that the test holds on the worker: the starters' captions and what
// they store, the strip's pixels, range and animation, the placement, every way a job ends,
// and the jobs' calls (the upload copy byte by byte).
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Globalunit.h"
#include "JobFixture.h"
#include "Printf.h"
#include "ProgressThreadUnit.h"
#include "Text.h"

namespace {

using namespace jobtest;
namespace fs = std::filesystem;

Gate g_gate;
Calls g_calls;
int g_answer = 0;                     // what a held stand-in answers
std::vector<uint32_t> g_posts;        // what the engine's stand-in posts first (message, wParam pairs)
std::atomic<bool> g_cancelled{false}; // the service's cancel came
std::atomic<bool> g_entered{false};   // a held call is under way

void PostScript(HWND w) {
  for (size_t i = 0; i + 2 < g_posts.size() + 1; i += 3) PostMessage(w, g_posts[i], g_posts[i + 1], LPARAM(g_posts[i + 2]));
}

// A held call: the gate, then the answer (a cancelled service call answers 0x8009). With a
// script of posts the call posts it and returns at once, as a library ends a job.
int Held(HWND w) {
  if (!g_posts.empty()) {
    PostScript(w);
    return g_answer;
  }
  g_entered = true;
  g_gate.Wait();
  return g_cancelled ? JOB_CANCELED : g_answer;
}

class Progress : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    g_gate.Reset();
    g_calls.Clear();
    g_answer = 0;
    g_posts.clear();
    g_cancelled = false;
    g_entered = false;
    UserAccount = AccountInfo{};
    UserAccount.userId = 4711;
    SongMeter = METER_3_4;
    SongTempo = 96;
    SelectedAudioTrack = 2;
    MM_LoadMidiMelody = [](HWND w, const char* path) {
      g_calls.Add(hmtest::Printf("LoadMidiMelody(%s)", path));
      return Held(w);
    };
    MM_LoadAudio = [](HWND w, const char* path, int kind, int meter, int tempo) {
      g_calls.Add(hmtest::Printf("LoadAudio(%s,%d,%d,%d)", path, kind, meter, tempo));
      return Held(w);
    };
    MM_AudioFxProcess = [](int track, double from, double to, HWND w) {
      g_calls.Add(hmtest::Printf("AudioFxProcess(%d,%g,%g)", track, from, to));
      return Held(w);
    };
    MM_UserCanceled = [] {
      g_calls.Add("UserCanceled");
      g_gate.Open();
      return 0;
    };
    CS_CancelOperation = [] {
      g_calls.Add("CancelOperation");
      g_cancelled = true;
      g_gate.Open();
      return int32_t(0);
    };
    CS_Login = [](AccountInfo* a, bool wait) {
      g_calls.Add(hmtest::Printf("Login(%s,%d)", a == &UserAccount ? "account" : "other", int(wait)));
      return int32_t(Held(0));
    };
    CS_Register = [](AccountInfo* a, int32_t extra) {
      g_calls.Add(hmtest::Printf("Register(%s,%d)", a == &UserAccount ? "account" : "other", extra));
      return int32_t(Held(0));
    };
    CS_SubmitQnA = [](int32_t user, const char* q) {
      g_calls.Add(hmtest::Printf("SubmitQnA(%d,%zu:%.12s)", user, std::strlen(q), q));
      return int32_t(Held(0));
    };
    CS_StyleScore = [](uint32_t user, uint32_t style, uint16_t list, int32_t* own, int32_t* score) {
      g_calls.Add(hmtest::Printf("StyleScore(%u,%u,%u,%d,%d)", user, style, list, *own, *score));
      int r = Held(0);
      *own = 4;
      *score = 87;
      return int32_t(r);
    };
    CS_UploadStyle = [](int32_t kind, int32_t user, int32_t size, const void* data, HWND w) {
      g_calls.Add(hmtest::Printf("UploadStyle(%d,%d,%d,%s)", kind, user, size, static_cast<const char*>(data)));
      return int32_t(Held(w));
    };
    CS_UploadSong = [](void* user, void* info, void* w, void* reply) {
      g_calls.Add(hmtest::Printf("UploadSong(%d,%s,%s)", int(uintptr_t(user)), info ? "info" : "null", reply ? "reply" : "null"));
      return int32_t(Held(HWND(w)));
    };
  }
  void TearDown() override {
    g_gate.Open();
    MM_LoadMidiMelody = nullptr;
    MM_LoadAudio = nullptr;
    MM_AudioFxProcess = nullptr;
    MM_UserCanceled = nullptr;
    CS_CancelOperation = nullptr;
    CS_Login = nullptr;
    CS_Register = nullptr;
    CS_SubmitQnA = nullptr;
    CS_StyleScore = nullptr;
    CS_UploadStyle = nullptr;
    CS_UploadSong = nullptr;
    UserAccount = AccountInfo{};
    SongMeter = METER_4_4;
    SongTempo = 75;
    SelectedAudioTrack = 0;
    JobTest::TearDown();
  }
  // Runs start with the stand-in held until step has seen the dialog once.
  int RunOnce(TProgressForm& f, const std::function<int()>& start, const std::function<void()>& look = {}) {
    return Drive(f, start, [&] {
      if (look) look();
      g_gate.Open();
      return true;
    });
  }
  // The strip's pixel (x, y) as the window shows it.
  static uint32_t StripPixel(TProgressForm& f, int x, int y) {
    Application->PaintAll();
    return Argb(Application->WindowPixels(&f), 40 + x, 50 + y);
  }
  static uint32_t TilePixel(const TBitmap* b, int x, int y) {
    return const_cast<TBitmap*>(b)->ScanLine(y)[x % 20] & 0xFFFFFF;
  }
  // Whether columns [from, to) of row y show the tile (done: the left one).
  static bool Shows(TProgressForm& f, bool done, int from, int to, int y = 10) {
    const TBitmap* tile = done ? f.m_bmpLeft : f.m_bmpRight;
    for (int x = from; x < to; ++x)
      if (StripPixel(f, x, y) != TilePixel(tile, x - (done ? 0 : f.m_nPos), y)) return false;
    return true;
  }
};

// A dialog whose job code has no body.
class UnknownJobForm : public TProgressForm {
 public:
  UnknownJobForm() : TProgressForm(nullptr) {}
  int StartUnknown() { return Run(99, u"正在处理", false); }
};

TEST_F(Progress, EachStarterHasItsCaptionAndAnimation) {
  int32_t fetch = -1, submit = 3, styleScore = 80;
  char data[] = "share";
  uint8_t reply[516] = {};
  struct Case {
    const char16_t* caption;
    bool animated;
    std::function<int(TProgressForm&)> start;
  } cases[] = {
      {u"正在处理", false, [](TProgressForm& f) { return f.StartLoadMelody(u"/m/a.mid", MELODY_FILE_MIDI); }},
      {u"正在登录", true, [](TProgressForm& f) { return f.StartLogin(); }},
      {u"正在提交", true, [](TProgressForm& f) { return f.StartSubmitQnA("why?"); }},
      {u"正在注册", true, [](TProgressForm& f) { return f.StartRegister(2); }},
      {u"正在验证上传许可", true, [](TProgressForm& f) { return f.StartUploadSong(u"", nullptr); }},
      {u"正在上传", false, [&](TProgressForm& f) { return f.StartUploadSong(u"/m/a.mp3", reply); }},
      {u"正在获取评分", true, [&](TProgressForm& f) { return f.StartStyleScore(12, 1, &styleScore, &fetch); }},
      {u"正在提交评分", true, [&](TProgressForm& f) { return f.StartStyleScore(12, 1, &styleScore, &submit); }},
      {u"正在上传", false, [&](TProgressForm& f) { return f.StartUploadStyle(3, 6, data); }},
      {u"正在处理", false, [](TProgressForm& f) { return f.StartFxProcess(1.0, 2.5); }},
  };
  for (const Case& c : cases) {
    TProgressForm f(nullptr);
    g_gate.Reset();
    bool animated = false;
    UnicodeString caption;
    int r = RunOnce(f, [&] { return c.start(f); }, [&] {
      animated = f.m_pTimer->Enabled();
      caption = f.m_DialogPanel->Caption();
    });
    EXPECT_EQ(r, mrOk) << vcl::ToUtf8(c.caption);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(animated, c.animated) << vcl::ToUtf8(c.caption);
    EXPECT_FALSE(f.m_pTimer->Enabled());  // not after the end
  }
  // Open, save and export of a file that cannot be had: the reader's and the writer's code, and
  // an export without the engine's, as a code without a body, each with its caption.
  MM_AudioDeleteTrack = [](int) { return 0; };
  struct Bare {
    const char16_t* caption;
    int32_t job;
    int32_t result;
    std::function<int(TProgressForm&)> start;
  } bare[] = {
      {u"正在打开", JOB_OPEN_PROJECT, 0x103, [](TProgressForm& f) { return f.StartOpenProject(u"/p/a.hpj"); }},
      {u"正在保存", JOB_SAVE_PROJECT, 0x103, [](TProgressForm& f) { return f.StartSaveProject(u"/p/a.hpj"); }},
      {u"正在生成歌曲", JOB_EXPORT_SONG, -1, [](TProgressForm& f) { return f.StartExportSong(0, 1, u"/p/a.mp3"); }},
      {u"正在保存", JOB_EXPORT_SONG, -1, [](TProgressForm& f) { return f.StartExportSong(2, 3, u"/p/a.mid"); }},
  };
  for (const Bare& c : bare) {
    TProgressForm f(nullptr);
    EXPECT_EQ(c.start(f), mrCancel);
    EXPECT_EQ(f.m_DialogPanel->Caption(), c.caption);
    EXPECT_EQ(f.JobResult(), c.result);
    EXPECT_EQ(f.m_nJob, JOB_NONE);
  }
  MM_AudioDeleteTrack = nullptr;
  EXPECT_EQ(g_calls.Joined().find("UserCanceled"), std::string::npos);  // no export was running
}

TEST_F(Progress, TheStartersKeepTheirArgumentsWhole) {
  // A path and a question longer than the 256 units the dialog once took.
  UnicodeString path = u"/歌曲/" + UnicodeString(300, u'长') + u".mp3";
  std::string question(400, 'q');
  {
    TProgressForm f(nullptr);
    RunOnce(f, [&] { return f.StartExportSong(0, 1, path); });
    EXPECT_EQ(f.m_szPath, path);
    EXPECT_EQ(f.m_nParam2, EXPORT_WHOLE_SONG);
    EXPECT_EQ(f.m_nParam1, 1);
  }
  {
    TProgressForm f(nullptr);
    RunOnce(f, [&] { return f.StartExportSong(0x203, 3, path); });
    EXPECT_EQ(f.m_nParam2, 0x203);
    EXPECT_EQ(f.m_nParam1, 3);
  }
  {
    TProgressForm f(nullptr);
    RunOnce(f, [&] { return f.StartSubmitQnA(question.c_str()); });
    EXPECT_EQ(f.m_szText, question);
  }
  EXPECT_EQ(g_calls.Joined(), "SubmitQnA(4711,400:qqqqqqqqqqqq)");
  {
    TProgressForm f(nullptr);
    g_calls.Clear();
    g_gate.Reset();
    RunOnce(f, [&] { return f.StartLoadMelody(path, MELODY_FILE_MP3); });
    EXPECT_EQ(g_calls.Joined(), "LoadAudio(" + WideToAnsi(path) + ",0,1,96)");
  }
}

TEST_F(Progress, TheStripShowsTheDoneAndTheRemainingTiles) {
  TProgressForm f(nullptr);
  int phase = 0;
  bool ok[5] = {};
  int r = Drive(f, [&] { return f.StartLoadMelody(u"/m/a.mid", MELODY_FILE_MIDI); }, [&] {
    HWND w = f.Handle();
    switch (phase++) {
      case 0:  // nothing done: only the remaining tile, and the edges
        ok[0] = f.m_nPos == 0 && Shows(f, false, 2, 318) && StripPixel(f, 0, 5) == 0x7D8083 &&
                StripPixel(f, 1, 5) == 0x16181B && StripPixel(f, 318, 5) == 0x16181B && StripPixel(f, 319, 5) == 0x7D8083;
        PostMessage(w, UM_JOB_PROGRESS, 100, 0);
        return false;
      case 1:  // all done: only the done tile
        ok[1] = f.m_nPos == 320 && Shows(f, true, 2, 318);
        PostMessage(w, UM_JOB_RANGE, 50, 0);
        return false;
      case 2:  // a range moves nothing
        ok[2] = f.m_nPos == 320 && f.m_nRangeStart == 160 && f.m_nRangeEnd == 320;
        PostMessage(w, UM_JOB_PROGRESS, 50, 0);
        return false;
      case 3:  // half of the second half: three quarters
        ok[3] = f.m_nPos == 240 && Shows(f, true, 2, 240) && Shows(f, false, 240, 318);
        PostMessage(w, UM_JOB_RANGE, 10, 60);
        PostMessage(w, UM_JOB_PROGRESS, 0, 0);
        return false;
      default:  // back to the start of a range: only the strip between is drawn again
        ok[4] = f.m_nPos == 32 && f.m_nRangeEnd == 192 && Shows(f, true, 2, 32) && Shows(f, false, 32, 318);
        g_gate.Open();
        return true;
    }
  });
  EXPECT_EQ(r, mrOk);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ok[i]) << "phase " << i;
}

TEST_F(Progress, TheAnimationSweepsAndWrapsOnTheVirtualClock) {
  TProgressForm f(nullptr);
  std::vector<int> seen;
  Drive(f, [&] { return f.StartLogin(); }, [&] {
    // One tick between two idle passes: 300 -> 0, then 310 -> 10.
    seen.push_back(f.m_nPos);
    if (seen.size() == 1) f.m_nPos = 300;
    if (seen.size() == 2) f.m_nPos = 310;
    if (seen.size() < 3) return false;
    g_gate.Open();
    return true;
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], 0);
  EXPECT_EQ(seen[2], 10);
}

TEST_F(Progress, TheDialogIsCentredOnTheMainWindow) {
  TProgressForm f(nullptr);
  EXPECT_EQ(f.Width(), 400);
  EXPECT_EQ(f.Height(), 100);
  EXPECT_EQ(f.m_nBarWidth, 320);
  EXPECT_EQ(f.m_nTileWidth, 20);
  EXPECT_EQ(f.m_nTileHeight, 20);
  EXPECT_EQ(f.m_panelProgress->Left(), 40);
  EXPECT_EQ(f.m_panelProgress->Top(), 50);
  TPoint at;
  RunOnce(f, [&] { return f.StartFxProcess(0, 1); }, [&] { at = TPoint(f.Left(), f.Top()); });
  EXPECT_EQ(at.X, 120 + (900 - 400) / 2);
  EXPECT_EQ(at.Y, 90 + (600 - 100) / 2);
}

// ---- Ends ----

TEST_F(Progress, DoneAndResultEndWellFailedEndsAsACancel) {
  struct Case {
    std::vector<uint32_t> posts;
    int modal;
    int32_t result;
    bool cancelSteps;
  } cases[] = {
      {{UM_JOB_DONE, 5, 0}, mrOk, 5, false},
      {{UM_JOB_RESULT, 0, 0}, mrOk, 77, false},  // the result stays
      {{UM_JOB_FAILED, 0x81000002u, 0}, mrCancel, int32_t(0x81000002u), true},
      {{UM_JOB_FAILED, uint32_t(-1), 0}, mrCancel, -1, true},
  };
  for (const Case& c : cases) {
    TProgressForm f(nullptr);
    f.m_nResult = 77;
    g_posts = c.posts;
    g_calls.Clear();
    g_gate.Reset();
    // The engine's stand-in posts, then the job returns 0 (its own DONE comes too late).
    int r = RunOnce(f, [&] { return f.StartLoadMelody(u"/m/a.mid", MELODY_FILE_MIDI); });
    EXPECT_EQ(r, c.modal);
    EXPECT_EQ(f.JobResult(), c.result);
    EXPECT_TRUE(f.m_pThread->Finished());  // the worker was waited for
    EXPECT_EQ(g_calls.Joined().find("UserCanceled") != std::string::npos, c.cancelSteps) << c.result;
  }
  // A job's own nonzero answer is its failure.
  TProgressForm f(nullptr);
  g_posts.clear();
  g_answer = 0x81000007;
  EXPECT_EQ(RunOnce(f, [&] { return f.StartFxProcess(2, 4); }), mrCancel);
  EXPECT_EQ(f.JobResult(), 0x81000007);
}

TEST_F(Progress, TheCloseButtonAndEscapeCancelAsTheUsersOwnCancel) {
  for (bool escape : {false, true}) {
    for (bool service : {false, true}) {
      TProgressForm f(nullptr);
      g_calls.Clear();
      g_gate.Reset();
      g_cancelled = false;
      g_entered = false;
      bool pressed = false;
      int r = Drive(f, [&] { return service ? f.StartLogin() : f.StartLoadMelody(u"/m/a.wav", MELODY_FILE_WAV); }, [&] {
        if (!g_entered) return false;  // while the call waits
        if (!pressed) escape ? PressEscape() : Press(CloseButtonPoint(f));
        pressed = true;
        return false;  // the cancel ends the loop
      });
      SCOPED_TRACE(std::string(escape ? "Esc " : "close ") + (service ? "login" : "melody"));
      EXPECT_EQ(r, mrCancel);
      EXPECT_EQ(f.JobResult(), JOB_CANCELED);
      EXPECT_EQ(f.m_nJob, JOB_NONE);
      EXPECT_TRUE(f.m_pThread->Finished());
      EXPECT_FALSE(f.m_pTimer->Enabled());
      // The engine or the service was asked to stop; the login's own 0x8009 came too late.
      EXPECT_EQ(g_calls.Joined(), service ? "Login(account,1) CancelOperation" : "LoadAudio(/m/a.wav,1,1,96) UserCanceled");
    }
  }
}

TEST_F(Progress, WhatComesAfterTheEndIsDropped) {
  TProgressForm f(nullptr);
  EXPECT_EQ(RunOnce(f, [&] { return f.StartLoadMelody(u"/m/a.mid", MELODY_FILE_MIDI); }), mrOk);
  EXPECT_EQ(f.JobResult(), 0);
  int pos = f.m_nPos;
  for (uint32_t m : std::initializer_list<uint32_t>{UM_JOB_DONE, UM_JOB_FAILED, UM_JOB_PROGRESS, UM_JOB_RANGE, UM_JOB_RESULT})
    PostMessage(f.Handle(), m, 9, 9);
  g_calls.Clear();
  Application->ProcessMessages();
  EXPECT_EQ(f.JobResult(), 0);
  EXPECT_EQ(f.m_nPos, pos);
  EXPECT_EQ(f.m_nRangeStart, 0);
  EXPECT_EQ(g_calls.Joined(), "");  // no cancel steps either
  // One dialog runs one job.
  EXPECT_EQ(f.StartLogin(), mrCancel);
  EXPECT_EQ(g_calls.Joined(), "");
}

TEST_F(Progress, ACodeWithoutABodyFails) {
  UnknownJobForm f;
  EXPECT_EQ(f.StartUnknown(), mrCancel);
  EXPECT_EQ(f.JobResult(), -1);
}

TEST_F(Progress, OnlyAnExportsCancelDeletesItsFile) {
  coretest::Home home;
  std::string file = home.path + "/歌.mp3";
  for (int32_t job : {JOB_EXPORT_SONG, JOB_LOAD_MELODY}) {
    std::ofstream(file) << "partial";
    TProgressForm f(nullptr);
    g_gate.Reset();
    if (job == JOB_EXPORT_SONG) {
      EXPECT_EQ(f.StartExportSong(0, 1, AnsiToWide(file)), mrCancel);  // fails at once
    } else {
      bool pressed = false;
      Drive(f, [&] { return f.StartLoadMelody(AnsiToWide(file), MELODY_FILE_MP3); }, [&] {
        if (!pressed) Press(CloseButtonPoint(f));
        pressed = true;
        return false;
      });
    }
    EXPECT_EQ(fs::exists(file), job != JOB_EXPORT_SONG) << job;
  }
}

// ---- The jobs' calls ----

TEST_F(Progress, TheEngineJobsPassThePathTheKindAndTheClock) {
  struct Case {
    int kind;
    const char* call;
  } cases[] = {
      {MELODY_FILE_MIDI, "LoadMidiMelody(/曲/a.MID)"},
      {MELODY_FILE_WAV, "LoadAudio(/曲/a.MID,1,1,96)"},
      {MELODY_FILE_MP3, "LoadAudio(/曲/a.MID,0,1,96)"},
  };
  for (const Case& c : cases) {
    TProgressForm f(nullptr);
    g_calls.Clear();
    g_gate.Reset();
    EXPECT_EQ(RunOnce(f, [&] { return f.StartLoadMelody(u"/曲/a.MID", c.kind); }), mrOk);
    EXPECT_EQ(g_calls.Joined(), c.call);
  }
  TProgressForm f(nullptr);
  g_calls.Clear();
  g_gate.Reset();
  EXPECT_EQ(RunOnce(f, [&] { return f.StartFxProcess(1.5, 3.25); }), mrOk);
  EXPECT_EQ(g_calls.Joined(), "AudioFxProcess(2,1.5,3.25)");  // the selected audio track
}

TEST_F(Progress, TheServiceJobsPassTheUserAndReportTheirStatusAsDone) {
  int32_t own = -1, style = 80;
  char data[] = "record";
  struct Case {
    std::function<int(TProgressForm&)> start;
    const char* call;
  } cases[] = {
      {[](TProgressForm& f) { return f.StartLogin(); }, "Login(account,1)"},
      {[](TProgressForm& f) { return f.StartSubmitQnA("问题"); }, "SubmitQnA(4711,6:问题)"},
      {[&](TProgressForm& f) { return f.StartStyleScore(31, 3, &style, &own); }, "StyleScore(4711,31,3,-1,80)"},
      {[&](TProgressForm& f) { return f.StartUploadStyle(2, 7, data); }, "UploadStyle(2,4711,7,record)"},
      {[](TProgressForm& f) { return f.StartUploadSong(u"", nullptr); }, "UploadSong(4711,null,null)"},
  };
  for (const Case& c : cases) {
    TProgressForm f(nullptr);
    g_calls.Clear();
    g_gate.Reset();
    g_answer = 0x800A;  // a failure status still ends as DONE
    EXPECT_EQ(RunOnce(f, [&] { return c.start(f); }), mrOk) << c.call;
    EXPECT_EQ(f.JobResult(), 0x800A);
    EXPECT_EQ(g_calls.Joined(), c.call);
  }
  // The rating came back through the pointers.
  EXPECT_EQ(own, 4);
  EXPECT_EQ(style, 87);
}

TEST_F(Progress, ARegistrationReachesTheMainWindowBeforeTheDialogEnds) {
  for (int answer : {0, 0x8004}) {
    TProgressForm f(nullptr);
    g_calls.Clear();
    g_gate.Reset();
    g_answer = answer;
    std::vector<std::string> order;
    // The main window's messages as they come, before and after the end.
    auto saved = main->WindowProc;
    main->WindowProc = [&](TMessage& m) {
      if (m.Msg == UM_SERVICE_RESULT)
        order.push_back(hmtest::Printf("result(%x,%s)", unsigned(m.WParam), m.LParam == LPARAM(&UserAccount) ? "account" : "?"));
      else saved(m);
    };
    int r = Drive(f, [&] { return f.StartRegister(5); }, [&] {
      g_gate.Open();
      return true;
    });
    order.push_back(hmtest::Printf("end(%d)", f.JobResult()));
    main->WindowProc = saved;
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(g_calls.Joined(), "Register(account,5)");
    std::string seen;
    for (auto& s : order) seen += s + " ";
    EXPECT_EQ(seen, answer == 0 ? "result(220000,account) end(0) " : "end(32772) ");
  }
}

// The upload copy as the service client's stand-in sees it during the call.
tagInfoSong g_copy;
std::string g_copyTexts;

TEST_F(Progress, TheUploadCopyCarriesTheTextsInUtf8CutOnABoundary) {
  tagInfoSong& g = g_infoSong;
  tagInfoSong saved = g;
  std::memset(&g, 0, sizeof g);
  g.iSize = sizeof g;
  hm::CopyToField(g.szSongName, sizeof g.szSongName, "我的歌");
  hm::CopyToField(g.szSinger, sizeof g.szSinger, "歌手歌手歌手歌手歌手a");  // 31 bytes: fits
  // Fields filled to their last byte, without a terminator: cut to 31 bytes, on a boundary.
  std::string composer, lyricist;
  for (int i = 0; i < 10; ++i) composer += "曲";
  lyricist = "ab" + composer;
  composer += "ab";
  std::memcpy(g.szComposer, composer.data(), 32);
  std::memcpy(g.szLyricist, lyricist.data(), 32);
  hm::CopyToField(g.szArranger, sizeof g.szArranger, "编曲");
  hm::CopyToField(g.szDescription, sizeof g.szDescription, "灵感");
  g.iTempo = 96;
  g.iMeter = 1;
  g.iCreateType = 3;
  g.bPublish = 1;
  g.iSingerSex = 2;
  const int8_t genres[4] = {4, -1, 7, 127};
  std::memcpy(g.iMusicStyle, genres, 4);
  for (int i = 0; i < 32; ++i) g.iStyleId[i] = i * 3;
  g.iProjectVersion = 0x50007;
  g.iReserved = 0x1234;
  g.pszLyrics = NewSongInfoText("第一句\n第二句");
  g.pszCoverFile = NewSongInfoText("/封面.jpg");
  g.pszProjectFile = nullptr;
  CS_UploadSong = [](void* user, void* info, void* w, void* reply) {
    auto* c = static_cast<tagInfoSong*>(info);
    g_copy = *c;
    g_copyTexts = std::string(c->pszLyrics) + "|" + c->pszAudioFile + "|" + c->pszCoverFile + "|" +
                  (c->pszProjectFile ? "project" : "null");
    g_calls.Add(hmtest::Printf("UploadSong(%d,%s,%s)", int(uintptr_t(user)), info ? "info" : "null", reply ? "reply" : "null"));
    return int32_t(Held(HWND(w)));
  };
  uint8_t reply[516] = {};
  TProgressForm f(nullptr);
  EXPECT_EQ(RunOnce(f, [&] { return f.StartUploadSong(u"/导出/歌.mp3", reply); }), mrOk);
  EXPECT_EQ(g_calls.Joined(), "UploadSong(4711,info,reply)");
  // Byte by byte up to the pointers: the global's record, but for the two cut fields.
  tagInfoSong want = g;
  hm::CopyToField(want.szComposer, 32, composer.substr(0, 31));       // 10 characters and "a"
  hm::CopyToField(want.szLyricist, 32, lyricist.substr(0, 2 + 27));   // the 10th character would pass 31
  const auto* a = reinterpret_cast<const uint8_t*>(&g_copy);
  const auto* b = reinterpret_cast<const uint8_t*>(&want);
  for (size_t i = 0; i < offsetof(tagInfoSong, pszLyrics); ++i) ASSERT_EQ(a[i], b[i]) << "byte " << i;
  EXPECT_EQ(g_copy.iSize, sizeof(tagInfoSong));
  EXPECT_EQ(g_copy.iProjectVersion, 0x50007u);
  EXPECT_EQ(g_copy.iReserved, 0x1234u);
  EXPECT_EQ(g_copyTexts, "第一句\n第二句|/导出/歌.mp3|/封面.jpg|null");
  // New heap copies, not the global's.
  EXPECT_NE(g_copy.pszLyrics, g.pszLyrics);
  EXPECT_NE(g_copy.pszCoverFile, g.pszCoverFile);
  FreeSongInfoText(g.pszLyrics);
  FreeSongInfoText(g.pszCoverFile);
  g = saved;
}

}  // namespace
