/*
 * Gives each test a freshly loaded engine behind the global engine pointers, and helpers that
 * reach the dialogs through injected mouse, text and key input. SetUp loads the module, binds it
 * and creates its objects around a message window; TearDown destroys them and unbinds the pointers
 * before the module goes. Recorded calls collect in one process-wide list, which SetUp empties
 * because it outlives a test.
 */
#include "EngineDialogFixture.h"

#include <cmath>
#include <cstdint>
#include <fstream>

#include <unistd.h>

#include "Compose.h"
#include "MessageFormUnit.h"

namespace dialogtest {

std::vector<std::string>& EngineCalls() {
  static std::vector<std::string> calls;
  return calls;
}

std::vector<std::string> CallsOf(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : EngineCalls())
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

void EngineDialogTest::SetUp() {
  LayerTest::SetUp();
  // Set before the engine starts, because SDL picks its driver when audio is initialised.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("HARMORA_RECORD_WAVE");
  const char* bin = getenv("HARMORA_BIN");
  engine = hm::LoadModule((std::string(bin ? bin : ".") + "/Audiomotor.so").c_str());
  ASSERT_TRUE(engine);
  ASSERT_EQ(BindEngineApi(engine), 0);
  window = CreateMessageWindow();
  ASSERT_EQ(::MM_InitialObjects(window, (home.path + "/data").c_str()), 0);
  MessageForm = new TMessageForm(Application);
  EngineCalls().clear();
  SongTempo = 75;
  SongMeter = MeterIndex(0);
}

void EngineDialogTest::TearDown() {
  model::SongTheme.Clear();
  delete MessageForm;
  MessageForm = nullptr;
  // TearDown also runs after a failed assertion in SetUp, when this pointer may still be unbound.
  if (::MM_DestroyObjects) ::MM_DestroyObjects();
  BindEngineApi(nullptr);
  hm::FreeModule(engine);
  DestroyMessageWindow(window);
  unsetenv("HARMORA_RECORD_WAVE");
  LayerTest::TearDown();
}

void EngineDialogTest::UseRecordFile() {
  // 16-bit stereo PCM at 44.1 kHz: a 440 Hz tone at a third of full scale for 4 s.
  const uint32_t rate = 44100, frames = rate * 4;
  std::string path = home.path + "/input.wav";
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.put(char(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { f.put(char(v)), f.put(char(v >> 8)); };
  // Sizes follow from 4 bytes per stereo frame: 176400 frames make 705600 data bytes, and the RIFF
  // size adds the 36 header bytes after its own field.
  f.write("RIFF", 4), u32(36 + frames * 4), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(2), u32(rate),
      u32(rate * 4), u16(4), u16(16), f.write("data", 4), u32(frames * 4);
  for (uint32_t i = 0; i < frames; ++i) {
    auto s = int16_t(std::lround(10000 * std::sin(2 * M_PI * 440 * i / rate)));
    u16(uint16_t(s)), u16(uint16_t(s));
  }
  f.close();
  setenv("HARMORA_RECORD_WAVE", path.c_str(), 1);
}

void EngineDialogTest::EngineAsSettings() {
  ::MM_SetStreamVolume(1, RecordVolume);
  ::MM_SetRecordAutoAdjust(RecordAutoAdjust ? 1 : 0);
  EngineCalls().clear();
}

void ClickOn(TControl* c, int x, int y) {
  // A negative x or y selects the middle of that axis alone.
  TPoint p = c->ClientToScreen(TPoint(x < 0 ? c->Width() / 2 : x, y < 0 ? c->Height() / 2 : y));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  Application->InjectClick(p.X, p.Y);
  Application->ProcessMessages();
}

void Type(const std::string& utf8) {
  Application->InjectText(utf8);
  Application->ProcessMessages();
}

void Key(WORD key) {
  Application->InjectKeyDown(key);
  Application->InjectKeyUp(key);
  Application->ProcessMessages();
}

void SettleEngine() {
  for (int i = 0; i < 10; ++i) {
    Application->ProcessMessages();
    usleep(10000);
  }
  // Handles what arrived during the last sleep.
  Application->ProcessMessages();
}

void ChooseItem(TComboBoxComponent* cb, int index) {
  ClickOn(cb, 40, cb->Height() / 2);
  TDropListView* list = cb->DropList();
  ASSERT_TRUE(list->Visible());
  // The list is not scrolled: with First() at 3, index 5 is row 2, and an index outside the
  // visible rows fails the test.
  int row = index - list->First();
  ASSERT_TRUE(row >= 0 && row < list->VisibleCount()) << index << " is not shown";
  ClickOn(list, 30, row * list->ItemHeight + list->ItemHeight / 2);
}

}  // namespace dialogtest
