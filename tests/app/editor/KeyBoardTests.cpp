// The on-screen keyboard through the layer's input path: where a press lands (black keys in the
// top 83 pixels), the notes of a press, a drag and a release as the real-time stream receives
// them, the pressed key drawn while held, the stream opened and freed with the panel, and the
// close button asking the main window.
#include "KeyBoard.h"

#include "EditorFixture.h"

namespace {

// Both the create and the free stub answer with this, so one variable makes either call succeed
// with 0 or fail with -1. It sits at namespace scope because the stubs capture nothing.
int g_streamResult = 0;

// The four real-time stream calls are replaced by stubs that append text to Calls(), so a test
// compares a whole gesture, in order, as one string.
class KeyBoardTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The stream test ends with -1 here. The reset has to come before SetActive(true) below, which
    // opens the stream and would leave the panel hidden on a failure.
    g_streamResult = 0;
    ::MM_CreateRealTimeMIDIStream = [](int kind) {
      Calls().push_back(Format("Create(%d)", kind));
      return g_streamResult;
    };
    ::MM_FreeRealTimeMIDIStream = [] {
      Calls().push_back("Free");
      return g_streamResult;
    };
    ::MM_RealTimeMIDINoteOn = [](int note) {
      Calls().push_back(Format("On(%d)", note));
      return 0;
    };
    ::MM_RealTimeMIDINoteOff = [](int note) {
      Calls().push_back(Format("Off(%d)", note));
      return 0;
    };
    Keys = new TKeyBoard(Main);
    Keys->SetParent(Main);
    Keys->SetActive(true);
    Application->ProcessMessages();
    // Showing the panel has already logged its Create, so the log is emptied to hold only what the
    // test itself causes.
    Calls().clear();
  }
  void TearDown() override {
    // The stream test's sink writes to a vector local to that test, so it is dropped before the
    // base teardown can print anything.
    DebugPrintSink = nullptr;
    EditorTest::TearDown();
  }
  // The mouse at (x, y) of the key area.
  TPoint At(int x, int y) const { return Keys->m_pbKeys->ClientToScreen(TPoint(x, y)); }
  void KeyMove(int x, int y) {
    TPoint p = At(x, y);
    Application->InjectMouseMove(p.X, p.Y);
    Application->ProcessMessages();
  }
  void KeyPress(int x, int y, TMouseButton b = mbLeft) {
    KeyMove(x, y);
    TPoint p = At(x, y);
    Application->InjectMouseDown(b, p.X, p.Y);
    Application->ProcessMessages();
  }
  void KeyRelease(int x, int y, TMouseButton b = mbLeft) {
    TPoint p = At(x, y);
    Application->InjectMouseUp(b, p.X, p.Y);
    Application->ProcessMessages();
    Pause();
  }
  uint32_t KeyPixel(int x, int y) {
    Paint();
    // The pixels are those of the main window, so the key area's offset is added. The mask leaves
    // only the colour bytes to compare.
    TPoint o = Keys->m_pbKeys->WindowOffset();
    return Application->WindowPixels(Main)->Pixel(o.X + x, o.Y + y) & 0xFFFFFF;
  }
  TKeyBoard* Keys = nullptr;
};

// White keys are 20 pixels wide and an octave is 140, starting at note 48: x = 60 is the fourth
// white key, 53, and x = 280 starts the third octave, 48 + 24 = 72. C# covers x 12 to 27 down to y
// = 82; one pixel lower, 12 belongs to C and 27 to D.
TEST_F(KeyBoardTest, APressPlaysTheNoteOfTheKeyUnderIt) {
  struct Case {
    int x, y, note;
  } cases[] = {
      {12, 0, 49},   {27, 82, 49},  {12, 83, 48},  {27, 83, 50},  {11, 10, 48},  {28, 10, 50},
      {0, 120, 48},  {19, 120, 48}, {20, 120, 50}, {39, 100, 50}, {40, 100, 52}, {60, 100, 53},
      {72, 50, 54},  {92, 50, 56},  {112, 50, 58}, {127, 50, 58}, {128, 50, 59}, {139, 120, 59},
      {140, 120, 60}, {152, 40, 61}, {280, 0, 72}, {419, 120, 83}, {419, 10, 83},
  };
  for (const Case& c : cases) {
    Calls().clear();
    KeyPress(c.x, c.y);
    KeyRelease(c.x, c.y);
    EXPECT_EQ(CallsJoined(), Format("On(%d) Off(%d)", c.note, c.note)) << c.x << "," << c.y;
    EXPECT_EQ(Keys->HeldKey().octave, -1);
  }
}

TEST_F(KeyBoardTest, TheRightButtonPlaysNothing) {
  KeyPress(50, 100, mbRight);
  // A move with the right button held must not start a glide either.
  KeyMove(90, 100);
  KeyRelease(90, 100, mbRight);
  EXPECT_EQ(CallsJoined(), "");
}

TEST_F(KeyBoardTest, ADragGlidesFromKeyToKeyAndKeepsTheNoteOutsideTheKeys) {
  KeyPress(5, 100);    // C
  KeyMove(15, 100);    // still C
  KeyMove(25, 100);    // D
  KeyMove(25, 300);    // below the keys: D keeps sounding
  KeyMove(-20, 50);
  KeyMove(35, 40);     // D#
  KeyRelease(35, 40);
  // Each Off comes before the next On, and leaving the keys logs nothing: Off(50) appears only
  // once the pointer reaches D#.
  EXPECT_EQ(CallsJoined(), "On(48) Off(48) On(50) Off(50) On(51) Off(51)");
}

TEST_F(KeyBoardTest, TheHeldKeyShowsPressedUntilTheRelease) {
  const uint32_t up = KeyPixel(30, 110);  // D, below the black keys
  KeyPress(30, 110);
  const uint32_t down = KeyPixel(30, 110);
  EXPECT_NE(down, up);
  // x = 190 is the E one octave up, which nobody touches, so equal colours mean the lower E is not
  // drawn pressed.
  EXPECT_EQ(KeyPixel(50, 110), KeyPixel(50 + 140, 110)) << "E stays up";
  KeyRelease(30, 110);
  EXPECT_EQ(KeyPixel(30, 110), up);
  const TRect strip = Keys->KeyStrip(1, 1);  // C# of the middle octave
  EXPECT_EQ(strip.Left, 140 + 12 + 6);
  EXPECT_EQ(strip.Top, 19);
  EXPECT_EQ(strip.Bottom, 19 + 121);
}

TEST_F(KeyBoardTest, TheStreamLivesWhileTheKeyboardShows) {
  std::vector<std::string> trace;
  // The sink lambda captures nothing and reaches the local trace through this static pointer.
  static std::vector<std::string>* sink;
  sink = &trace;
  DebugPrintSink = [](const char* line) { sink->push_back(line); };
  EXPECT_TRUE(Keys->Visible());
  Keys->SetActive(false);
  EXPECT_FALSE(Keys->Visible());
  EXPECT_EQ(CallsJoined(), "Free");
  Calls().clear();
  g_streamResult = -1;
  Keys->SetActive(true);
  EXPECT_FALSE(Keys->Visible()) << "a failed stream keeps it hidden";
  EXPECT_EQ(CallsJoined(), "Create(0)");
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], "Create realtime midi stream error.");
  g_streamResult = 0;
  Keys->SetActive(true);
  EXPECT_TRUE(Keys->Visible());
  // A failed free is the mirror of a failed create: the panel keeps the state it had, here
  // visible.
  g_streamResult = -1;
  Keys->SetActive(false);
  EXPECT_TRUE(Keys->Visible());
  EXPECT_EQ(trace.back(), "Free realtime midi stream error.");
}

TEST_F(KeyBoardTest, TheCloseButtonAsksTheMainWindow) {
  EXPECT_EQ(Keys->m_btnClose->Left(), 430 - 23);
  EXPECT_EQ(Keys->m_btnClose->Width(), 23);
  EXPECT_EQ(Keys->m_btnClose->Height(), 18);
  Main->Messages.clear();
  ClickControl(Keys->m_btnClose);
  EXPECT_EQ(Main->MessagesJoined(), "0x1515(0,0)");
  // The button only sends the message; the stream is not freed by the click itself.
  EXPECT_EQ(CallsJoined(), "");
}

}  // namespace
