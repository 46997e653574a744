// The start-up with stand-in libraries: each failure code and each failure of the main window's
// creation shows its message and ends with 0, after stopping what the libraries had started;
// the optional parts may be missing; the font sizes follow the screen.
#include <unistd.h>

#include <fstream>

#include "Backend.h"
#include "CoreFixture.h"
#include "MainFormUnit.h"
#include "SplashFormUnit.h"
#include "Startup.h"

namespace {

namespace fs = std::filesystem;

// HARMORA_BIN names the folder of the built files, and without it the current directory is used.
// The result is absolute because links are made from it: a relative link target would be looked up
// from the link's own folder, not from the directory the tests run in.
std::string Bin() {
  const char* b = getenv("HARMORA_BIN");
  return fs::absolute(b ? b : ".").lexically_normal().string();
}
std::string StandIn(const char* variant, const char* file) { return Bin() + "/../tests/standins/" + variant + "/" + file; }

class StartupTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    program = home.path + "/program/";
    fs::create_directories(program + "Fonts");
    setenv("HM_STANDIN_LOG", (home.path + "/calls.log").c_str(), 1);
    // A failure case sets one of these in the process environment and TearDown leaves it there, so
    // each test has to clear them before it starts.
    for (const char* v : {"MM_VERSION", "MM_INIT", "CM_VERSION", "CM_INIT", "CS_VERSION", "CS_INIT"})
      unsetenv((std::string("HM_STANDIN_") + v).c_str());
    UseProgramFile(program + "HM_Pro");
    // As the program does: the main window through the one factory.
    MainFormFactory = [](TComponent* owner) -> TCustomForm* { return new TMainForm(owner); };
  }
  void TearDown() override {
    UseProgramFile("");
    FreeSoundFonts();
    unsetenv("HM_STANDIN_LOG");
    LayerTest::TearDown();
  }
  // The program's folder with these libraries (a variant folder each, or null for none).
  void Libraries(const char* engine, const char* composer, const char* service, bool qr = false) {
    // A null variant makes no link, so that library is absent from the program's folder.
    // create_symlink throws if the name already exists, so a test that swaps a library must remove
    // the old link first.
    auto link = [&](const char* variant, const char* file) {
      if (variant) fs::create_symlink(StandIn(variant, file), program + file);
    };
    link(engine, "Audiomotor.so");
    link(composer, "Arrangix.so");
    link(service, "Wirelo.so");
    if (qr) fs::create_symlink(Bin() + "/QRcode.so", program + "QRcode.so");
  }
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the start-up looks for it.
  void Font(const char* file, const char* name) { std::ofstream(program + "Fonts/" + file) << name << "\n"; }
  // Runs the whole start-up with its message boxes answered and returns what they showed;
  // WinMain's own return value goes out through result.
  std::vector<std::string> Run(int* result) {
    char arg0[] = "HM_Pro";
    char* argv[] = {arg0, nullptr};
    return coretest::AnswerBoxes([&] { *result = WinMain(1, argv); });
  }
  // Joins the first word of every log line with commas, in call order. A line without a space is
  // taken whole, and a log that was never written gives "", which is what the cases expect where
  // no library was started.
  std::string Calls() {
    std::ifstream f(home.path + "/calls.log");
    std::string line, out;
    while (std::getline(f, line)) out += (out.empty() ? "" : ",") + line.substr(0, line.find(' '));
    return out;
  }
  coretest::Home home;
  std::string program;
};

// One way for the start to fail. A null library is left out of the program's folder, and font
// tells whether a sound font is put there.
struct FailureCase {
  const char* name;
  const char *engine, *composer, *service;
  const char* setting;  // HM_STANDIN_ variable=value, or null
  bool font;
  const char* message;
  const char* calls;  // what started and what was stopped, in order
};

// StartupTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class StartupFailure : public StartupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, ShowsItsMessageStopsWhatStartedAndEndsWithZero) {
  const FailureCase& c = GetParam();
  Libraries(c.engine, c.composer, c.service);
  if (c.font) Font("Piano.sf2", "Grand");
  if (c.setting) {
    std::string s = c.setting;
    // Split at the first '=': "CM_VERSION=0x10002" sets HM_STANDIN_CM_VERSION to 0x10002.
    setenv(("HM_STANDIN_" + s.substr(0, s.find('='))).c_str(), s.substr(s.find('=') + 1).c_str(), 1);
  }
  // Starts at -1 so that the 0 checked below can only come from WinMain.
  int result = -1;
  std::vector<std::string> boxes = Run(&result);
  EXPECT_EQ(result, 0);
  // An assertion that ends the test, because boxes[0] is read next.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string("提示|") + c.message + "|确定|");  // the default caption, the text, OK
  EXPECT_EQ(Calls(), c.calls);
  // Everything is freed and gone: the splash, the main window, the libraries.
  EXPECT_EQ(SplashForm, nullptr);
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_EQ(EngineModule, nullptr);
  EXPECT_EQ(ComposerModule, nullptr);
  EXPECT_EQ(ServiceModule, nullptr);
  EXPECT_TRUE(SoundFontList.empty());
  EXPECT_FALSE(StartupExceptionShown);
}

// The expected calls fix the order of the start: the composer is initialized before the service is
// loaded, and the engine's objects come after both. A library whose own initialization fails is
// not stopped, as in EngineObjectsFail, which has no MM_DestroyObjects; what did start is stopped
// in reverse order.
INSTANTIATE_TEST_SUITE_P(
    Codes, StartupFailure,
    ::testing::Values(
        FailureCase{"NoEngine", nullptr, "full", "full", nullptr, true, "加载媒体模块失败！", ""},
        FailureCase{"EngineLacksAFunction", "nostop", "full", "full", nullptr, true, "获取媒体模块函数失败！", ""},
        FailureCase{"NoComposer", "full", nullptr, "full", nullptr, true, "加载编曲模块失败！", ""},
        FailureCase{"ComposerOfAnotherVersion", "full", "full", "full", "CM_VERSION=0x10002", true,
                    "获取编曲模块函数失败！", ""},
        FailureCase{"ComposerFailsToInitialize", "full", "full", "full", "CM_INIT=-1", true, "获取编曲模块函数失败！",
                    "CM_Initialize"},
        FailureCase{"NoService", "full", "full", nullptr, nullptr, true, "加载网络服务模块失败！",
                    "CM_Initialize,CM_Release"},
        FailureCase{"ServiceWithoutLogoff", "full", "full", "nologoff", nullptr, true, "获取网络服务函数失败！",
                    "CM_Initialize,CM_Release"},
        FailureCase{"ServiceOfAnotherVersion", "full", "full", "full", "CS_VERSION=0x40002", true,
                    "初始化网络服务组件失败!", "CM_Initialize,CM_Release"},
        FailureCase{"EngineOfAnotherVersion", "full", "full", "full", "MM_VERSION=0x20001", true,
                    "初始化媒体控制组件失败！", "CM_Initialize,CM_Release"},
        FailureCase{"EngineObjectsFail", "full", "full", "full", "MM_INIT=1", true, "初始化媒体控制组件失败！",
                    "CM_Initialize,MM_InitialObjects,CM_Release"},
        FailureCase{"NoSoundFont", "full", "full", "full", nullptr, false, "初始化音色库失败！",
                    "CM_Initialize,MM_InitialObjects,MM_DestroyObjects,CM_Release"}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST_F(StartupTest, TheQrLibraryAndTheMelodyFunctionsMayBeMissing) {
  Libraries("nomelody", "full", "full");
  UseProgramFile(program + "HM_Pro");
  // LoadModules is called directly here, without WinMain, so the test sets the folder itself.
  ProgramFolder = AnsiToWide(program);
  EXPECT_EQ(LoadModules(), MODULES_OK);
  EXPECT_EQ(QrModule, nullptr);
  EXPECT_EQ(QR_Encode, nullptr);
  EXPECT_EQ(MM_GetMelodyBars, nullptr);
  EXPECT_EQ(MM_GetMelodyNotes, nullptr);
  EXPECT_NE(MM_Stop, nullptr);
  EXPECT_NE(CM_MakeStyle, nullptr);
  EXPECT_NE(CS_UploadStyle, nullptr);
  // Stopping comes before freeing, since CM_Release is code inside the library about to be
  // unloaded.
  StopStartedLibraries();
  FreeModules();
  fs::create_symlink(Bin() + "/QRcode.so", program + "QRcode.so");
  fs::remove(program + "Audiomotor.so");
  fs::create_symlink(StandIn("full", "Audiomotor.so"), program + "Audiomotor.so");
  EXPECT_EQ(LoadModules(), MODULES_OK);
  EXPECT_NE(QR_Encode, nullptr);
  EXPECT_NE(MM_GetMelodyBars, nullptr);
  StopStartedLibraries();
  FreeModules();
  // No MM_ call appears: loading alone initializes the composer but not the engine's objects.
  EXPECT_EQ(Calls(), "CM_Initialize,CM_Release,CM_Initialize,CM_Release");
}

// The expected sizes are size * 96 / dpi, rounded to the nearest: at 120 dpi 12 becomes 9.6, so
// 10, and at 144 dpi 16 becomes 10.67, so 11.
TEST_F(StartupTest, FontSizesFollowTheScreensVerticalResolution) {
  struct Case {
    int dpi;
    int sizes[7];
  } cases[] = {{96, {7, 8, 9, 10, 11, 12, 16}}, {120, {6, 6, 7, 8, 9, 10, 13}}, {144, {5, 5, 6, 7, 7, 8, 11}}};
  for (const Case& c : cases) {
    vcl::SetHeadlessDpi(c.dpi);
    Application->SetBackend(vcl::CreateHeadlessBackend());
    int result = -1;
    Run(&result);  // no libraries: the start ends at the first code, after the sizes are set
    int got[7] = {FontSize7,  FontSize8,  FontSize9, FontSize10,
                  FontSize11, FontSize12, FontSize16};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], c.sizes[i]) << c.dpi << " dpi, size " << i;
    EXPECT_EQ(ScreenDpiY, c.dpi);
  }
  // The backend and the font sizes are global and outlive this test, so both go back to 96 dpi.
  vcl::SetHeadlessDpi(96);
  Application->SetBackend(vcl::CreateHeadlessBackend());
  ScaleFontSizes(96);
}

}  // namespace

namespace {

// A main window that notes the hand-over messages.
class Receiver : public TForm {
 public:
  Receiver() : TForm(nullptr) {}
  // LParam carries the path's length in wide characters, not bytes: "/songs/工程.hpj" counts 13. The
  // path itself is fetched with TakeHandedOverPath while the message is handled.
  void Dispatch(TMessage& m) override {
    if (m.Msg == UM_ACTIVATE_INSTANCE) seen.push_back("activate");
    if (m.Msg == UM_OPEN_PROJECT_FILE)
      seen.push_back("open " + std::to_string(m.LParam) + " " + WideToAnsi(TakeHandedOverPath()));
    TForm::Dispatch(m);
  }
  std::vector<std::string> seen;
};

TEST(HandOver, LaterStartsActivateTheMainWindowOnceItExistsAndOpenTheirPaths) {
  coretest::Home home;
  HWND listener = CreateMessageWindow();
  ASSERT_EQ(SingleInstanceAcquire("HM_Pro", listener, 0x7002), 1);
  ASSERT_EQ(SingleInstanceHandOver("HM_Pro", "/songs/工程.hpj"), 1);
  ASSERT_EQ(SingleInstanceHandOver("HM_Pro", ""), 1);
  // Nothing may be lost here: the first two hand-overs must arrive, in order, at the next
  // delivery. Each start gives "activate", and one with a path gives "open" after it, so three
  // starts make five entries.
  DeliverHandOvers();  // no main window yet: they wait
  Receiver r;
  MainForm = &r;
  ASSERT_EQ(SingleInstanceHandOver("HM_Pro", "/b.hpj"), 1);
  DeliverHandOvers();
  // Cleared before r goes out of scope, or the global would point to a destroyed form.
  MainForm = nullptr;
  EXPECT_EQ(r.seen, (std::vector<std::string>{"activate", "open 13 /songs/工程.hpj", "activate", "activate",
                                              "open 6 /b.hpj"}));
  EXPECT_EQ(TakeHandedOverPath(), u"");
  SingleInstanceRelease();
  DestroyMessageWindow(listener);
}

}  // namespace
