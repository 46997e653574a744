// The jobs against the real libraries, bound by name as the program binds them: the service
// client with the local service (login, registration, a question, a style's rating fetched
// and submitted, a style upload with its progress, Esc during a login the service holds), and
// the engine (a melody from a MIDI file written here and from a damaged one, the effects of an
// audio track rendered into it).
#include <cmath>
#include <cstring>
#include <fstream>

#include "Globalunit.h"
#include "JobFixture.h"
#include "LocalService.h"
#include "SmfBuilder.h"

namespace {

using namespace jobtest;

// The libraries, loaded once for the whole program as the start-up loads them.
bool LoadOnce(const char* file, int (*bind)(hm::ModuleHandle)) {
  hm::ModuleHandle m = hm::LoadModule((BinDir() + "/" + file).c_str());
  return m && bind(m) == 0;
}
bool ServiceBound() {
  static bool bound = LoadOnce("Wirelo.so", BindServiceApi);
  return bound;
}
bool EngineBound() {
  static bool bound = [] {
    if (!LoadOnce("Audiomotor.so", BindEngineApi)) return false;
    static std::string folder = TempFolder("jobengine");
    return MM_InitialObjects(CreateMessageWindow(), folder.c_str()) == 0;
  }();
  return bound;
}

class ServiceJobs : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    ASSERT_TRUE(ServiceBound()) << "Wirelo.so does not load or bind (is HARMORA_BIN set?)";
  }
  void TearDown() override {
    if (started_) CS_DestroyService();
    UserAccount = AccountInfo{};
    std::error_code e;
    if (!base_.empty()) fs::remove_all(base_, e);
    JobTest::TearDown();
  }
  // The local service with alice's account, and the client started against it. Registration
  // is open: the jobs register directly, without the web side's contact check.
  void Start(const std::string& faults = "", const char* timeScale = "0.02") {
    service = std::make_unique<LocalService>(
        std::vector<std::string>{"--user", "alice:secret:Alice", "--open-registration"}, faults);
    ASSERT_GT(service->port, 0);
    SetClientEnv(service->port, timeScale);
    base_ = TempFolder("jobs");
    VersionInfo version{};
    version.size = sizeof version;
    version.major = 1;
    char address[256] = "";
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(CS_InitialService(main->Handle(), 6, &version, address, base_.c_str(), mac), 0);
    started_ = true;
    // The version exchange comes first, as the program's start-up waits for it.
    MSG m;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!PeekMessageA(&m, main->Handle(), UM_SERVICE_RESULT, UM_SERVICE_RESULT, PM_REMOVE) || (m.wParam >> 16) != 2) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "no version exchange";
      WaitForMessage(main->Handle(), 50);
    }
  }
  static void Account(const char* name, const char* password) {
    UserAccount = AccountInfo{};
    std::strncpy(UserAccount.userName, name, sizeof UserAccount.userName - 1);
    std::strncpy(UserAccount.password, password, sizeof UserAccount.password - 1);
  }
  // A job run to its end without the test's hand.
  int Run(TProgressForm& f, const std::function<int()>& start) {
    return Drive(f, start, [] { return false; });
  }
  void LogIn() {
    Account("alice", "secret");
    TProgressForm f(nullptr);
    ASSERT_EQ(Run(f, [&] { return f.StartLogin(); }), mrOk);
    ASSERT_EQ(f.JobResult(), 0);
  }

  std::unique_ptr<LocalService> service;

 private:
  std::string base_;
  bool started_ = false;
};

TEST_F(ServiceJobs, ALoginFillsTheAccount) {
  Start();
  Account("alice", "wrong");
  {
    TProgressForm f(nullptr);
    EXPECT_EQ(Run(f, [&] { return f.StartLogin(); }), mrOk);  // a refusal ends the job as well
    EXPECT_EQ(f.JobResult(), 0x8005);
  }
  LogIn();
  EXPECT_STREQ(UserAccount.nickName, "Alice");
  EXPECT_NE(UserAccount.userId, 0u);
}

TEST_F(ServiceJobs, ARegistrationIsALoginReplyBeforeTheDialogEnds) {
  Start();
  std::vector<std::string> order;
  auto keep = main->WindowProc;
  main->WindowProc = [&](TMessage& m) {
    if (m.Msg == UM_SERVICE_RESULT && (m.WParam >> 16) == 34)
      order.push_back((m.WParam & 0xFFFF) == 0 && m.LParam == LPARAM(&UserAccount) ? "reply" : "other reply");
    keep(m);
  };
  for (const char* name : {"alice", "bob"}) {  // alice's name is taken
    Account(name, "secret99");
    TProgressForm f(nullptr);
    int r = Run(f, [&] { return f.StartRegister(3); });
    order.push_back("end " + std::to_string(f.JobResult()));
    EXPECT_EQ(r, mrOk);
    Application->ProcessMessages();
  }
  main->WindowProc = keep;
  EXPECT_EQ(order, (std::vector<std::string>{"end " + std::to_string(0x8012), "reply", "end 0"}));
  EXPECT_STREQ(UserAccount.userName, "bob");
  EXPECT_NE(service->Log().find("register ok: bob"), std::string::npos);
}

TEST_F(ServiceJobs, AQuestionAndAStylesRatingGoToTheService) {
  Start();
  LogIn();
  {
    TProgressForm f(nullptr);
    EXPECT_EQ(Run(f, [&] { return f.StartSubmitQnA("怎样导入旋律？"); }), mrOk);
    EXPECT_EQ(f.JobResult(), 0);
  }
  EXPECT_NE(ReadText(service->state + "/questions").find("怎样导入旋律？"), std::string::npos);
  int32_t styleScore = 0, own = -1;
  {
    TProgressForm f(nullptr);
    EXPECT_EQ(Run(f, [&] { return f.StartStyleScore(1001, 1, &styleScore, &own); }), mrOk);
    EXPECT_EQ(f.m_DialogPanel->Caption(), u"正在获取评分");
    EXPECT_EQ(f.JobResult(), 0);
    EXPECT_EQ(own, -1);  // no rating yet
  }
  own = 400;  // four stars, in hundredths of a star
  {
    TProgressForm f(nullptr);
    EXPECT_EQ(Run(f, [&] { return f.StartStyleScore(1001, 1, &styleScore, &own); }), mrOk);
    EXPECT_EQ(f.m_DialogPanel->Caption(), u"正在提交评分");
    EXPECT_EQ(f.JobResult(), 0);
  }
  EXPECT_EQ(own, 400);
  EXPECT_EQ(styleScore, 400);  // the user's the only rating
}

TEST_F(ServiceJobs, AStyleUploadMovesTheStrip) {
  Start();
  LogIn();
  // Style data as the composition library makes it, big enough for several chunks.
  std::vector<uint8_t> made(1784 + 5000, 7);
  std::memset(made.data() + 4, 0, 1780);
  std::memset(made.data() + 4 + 236, 0xFF, 1780 - 236);
  std::memcpy(made.data() + 4 + 60, "Upload", 6);
  TProgressForm f(nullptr);
  std::vector<int> positions;
  int r = Drive(f, [&] { return f.StartUploadStyle(2, int(made.size()), made.data()); }, [&] {
    if (positions.empty() || positions.back() != f.m_nPos) positions.push_back(f.m_nPos);
    return false;
  });
  EXPECT_EQ(r, mrOk);
  EXPECT_EQ(f.JobResult(), 0);
  EXPECT_FALSE(f.m_pTimer->Enabled());
  // The strip moved on with the chunks, and the style is with the service (named by the user).
  EXPECT_GT(f.m_nPos, 0);
  std::string up = ReadText(service->state + "/uploads/style_2_" + std::to_string(UserAccount.userId) + ".bin");
  EXPECT_GT(up.size(), 5000u);
}

TEST_F(ServiceJobs, EscapeEndsALoginTheServiceHolds) {
  Start("delay 33 4000\n", "1");
  Account("alice", "secret");
  TProgressForm f(nullptr);
  auto pressAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  bool pressed = false;
  auto started = std::chrono::steady_clock::now();
  int r = Drive(f, [&] { return f.StartLogin(); }, [&] {
    if (!pressed && std::chrono::steady_clock::now() > pressAt) {
      PressEscape();
      pressed = true;
    }
    return false;
  });
  EXPECT_EQ(r, mrCancel);
  EXPECT_EQ(f.JobResult(), JOB_CANCELED);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000));  // not the service's 4 s
}

// ---- The engine ----

class EngineJobs : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    ASSERT_TRUE(EngineBound()) << "Audiomotor.so does not load or bind (is HARMORA_BIN set?)";
    MM_ResetProject();
    dir = TempFolder("jobmelody");
  }
  void TearDown() override {
    std::error_code e;
    fs::remove_all(dir, e);
    SelectedAudioTrack = 0;
    JobTest::TearDown();
  }
  void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::string dir;
};

TEST_F(EngineJobs, AMelodyFromAMidiFileAndFromADamagedOne) {
  // Three notes and a rest in 3/4 at 120.
  smf::Track melody = smf::Melody({{0, 192, 60}, {192, 192, 62}, {576, 384, 64}});
  smf::Bytes file = smf::File(1, 192, {smf::Conductor(500000, 3, 2), melody});
  std::string path = dir + "/旋律.mid";
  Write(path, file);
  {
    TProgressForm f(nullptr);
    EXPECT_EQ(Drive(f, [&] { return f.StartLoadMelody(AnsiToWide(path), MELODY_FILE_MIDI); }, [] { return false; }),
              mrOk);
    EXPECT_EQ(f.JobResult(), 0);
  }
  int key = -1;
  EXPECT_EQ(MM_GetMelodyNotes(nullptr, nullptr, &key), 4);
  int meter = -1, tempo = -1;
  EXPECT_EQ(MM_GetMelodyInfo(&meter, &tempo), 0);
  EXPECT_EQ(meter, 1);
  EXPECT_EQ(tempo, 120);
  // Cut short in its track: the engine's code comes back as the failure.
  smf::Bytes damaged(file.begin(), file.end() - 6);
  Write(dir + "/damaged.mid", damaged);
  TProgressForm f(nullptr);
  EXPECT_EQ(Drive(f, [&] { return f.StartLoadMelody(AnsiToWide(dir + "/damaged.mid"), MELODY_FILE_MIDI); },
                  [] { return false; }),
            mrCancel);
  EXPECT_NE(f.JobResult(), 0);
  EXPECT_NE(f.JobResult(), -1);
  EXPECT_EQ(uint32_t(f.JobResult()) & 0xFF000000u, 0x81000000u) << std::hex << f.JobResult();
}

// A WAVE file of a sine tone, 16-bit stereo at 44.1 kHz.
std::vector<uint8_t> SineWave(double hz, double seconds) {
  const uint32_t rate = 44100, frames = uint32_t(seconds * rate), bytes = frames * 4;
  hm::ByteWriter w(hm::Endian::Little);
  w.Bytes("RIFF", 4);
  w.U32(36 + bytes);
  w.Bytes("WAVEfmt ", 8);
  w.U32(16);
  w.U16(1);
  w.U16(2);
  w.U32(rate);
  w.U32(rate * 4);
  w.U16(4);
  w.U16(16);
  w.Bytes("data", 4);
  w.U32(bytes);
  for (uint32_t i = 0; i < frames; ++i) {
    auto v = int16_t(std::lround(9000 * std::sin(2 * 3.14159265358979 * hz * i / rate)));
    w.U16(uint16_t(v));
    w.U16(uint16_t(v));
  }
  return w.data();
}

TEST_F(EngineJobs, TheTracksEffectsAreRenderedIntoItsAudio) {
  std::string path = dir + "/take.wav";
  Write(path, SineWave(440, 2.0));
  MM_SetTempo(120);
  MM_SetTimeSignature(0);
  ASSERT_GT(MM_AudioLoad(0, 0.0, 0.0, path.c_str()), 0.0);
  ASSERT_EQ(MM_AudioAddFx(0, 256, nullptr, 0, 1), 0);  // the range's own effect
  float up[] = {12};
  ASSERT_EQ(MM_AudioSetFxParam(0, -1, up, 1), 0);
  SelectedAudioTrack = 0;
  {
    TProgressForm f(nullptr);
    EXPECT_EQ(Drive(f, [&] { return f.StartFxProcess(0.0, 1.0); }, [] { return false; }), mrOk);
    EXPECT_EQ(f.JobResult(), 0);
    EXPECT_EQ(f.m_nPos, f.m_nBarWidth);  // the engine's progress reached the end
  }
  // A track that is not there fails with the engine's code.
  SelectedAudioTrack = 9;
  TProgressForm f(nullptr);
  EXPECT_EQ(Drive(f, [&] { return f.StartFxProcess(0.0, 1.0); }, [] { return false; }), mrCancel);
  EXPECT_NE(f.JobResult(), 0);
}

}  // namespace
