#include "MelodyFixture.h"

#include <cmath>
#include <fstream>

#include "AudioTrack.h"
#include "Bindings.h"
#include "Compose.h"
#include "ComposeDriver.h"
#include "Globalunit.h"
#include "MainWindowFixture.h"
#include "MessageFormUnit.h"
#include "MidiTrack.h"
#include "Project.h"
#include "Settings.h"
#include "Styleitem.h"
#include "Undo.h"

namespace melodytest {

using namespace mainwindowtest;
using namespace model;

namespace {

constexpr uint32_t kRate = 44100;

void WriteWave(const std::string& path, const std::vector<int16_t>& mono) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.put(char(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) { f.put(char(v)), f.put(char(v >> 8)); };
  const auto frames = uint32_t(mono.size());
  f.write("RIFF", 4), u32(36 + frames * 4), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(2), u32(kRate),
      u32(kRate * 4), u16(4), u16(16), f.write("data", 4), u32(frames * 4);
  for (int16_t s : mono) u16(uint16_t(s)), u16(uint16_t(s));
}

}  // namespace

void WriteHummedWave(const std::string& path, int tempo, double leadSeconds, const std::vector<HummedNote>& notes) {
  std::vector<int16_t> out(size_t(leadSeconds * kRate), 0);
  const double beat = 60.0 / tempo;
  for (const HummedNote& n : notes) {
    const auto frames = size_t(n.beats * beat * kRate);
    const double f0 = n.pitch ? 440.0 * std::pow(2.0, (n.pitch - 69) / 12.0) : 0.0;
    for (size_t i = 0; i < frames; ++i) {
      double v = 0.0;
      if (f0 > 0) {
        const double t = double(i) / kRate;
        // A soft attack and release, as a voice starts and ends a note.
        const double env = std::min({1.0, t / 0.02, (double(frames - i) / kRate) / 0.03});
        v = env * (0.6 * std::sin(2 * M_PI * f0 * t) + 0.25 * std::sin(4 * M_PI * f0 * t) +
                   0.1 * std::sin(6 * M_PI * f0 * t));
      }
      out.push_back(int16_t(std::lround(12000 * v)));
    }
  }
  WriteWave(path, out);
}

void WriteSilentWave(const std::string& path, double seconds) {
  WriteWave(path, std::vector<int16_t>(size_t(seconds * kRate), 0));
}

std::vector<HummedNote> ScaleTune(int bars, int beatsPerBar) {
  static const int kSteps[8] = {60, 62, 64, 65, 67, 65, 64, 62};
  std::vector<HummedNote> notes;
  for (int b = 0; b < bars; ++b)
    for (int k = 0; k < beatsPerBar; ++k) notes.push_back({b == bars - 1 && k == beatsPerBar - 1 ? 60 : kSteps[(b * beatsPerBar + k) % 8], 1.0});
  return notes;
}

void MelodyTest::SetUp() {
  LayerTest::SetUp();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("HARMORA_RECORD_WAVE");
  MessageForm = new TMessageForm(Application);
  InstallStandIns(home.path);
  SongTempo = Tempo = 75;
  SongMeter = MeterIndex(0);
  TimeSignature = 0;
  Prebeat = false;
  RecordDevice = RecordInput = 0;
  LastImportFile.clear();
}

void MelodyTest::Make() {
  std::vector<std::string> boxes;
  form = MakeMainForm(boxes);
  ASSERT_TRUE(form);
  TakePosted(form);
  Application->SetMainForm(form);
  form->SetBounds(0, 0, 1280, 720);
  form->Show();
  Application->ProcessMessages();
  const char* bin = getenv("HARMORA_BIN");
  engine = hm::LoadModule((std::string(bin ? bin : ".") + "/Audiomotor.so").c_str());
  ASSERT_TRUE(engine);
  ASSERT_EQ(BindEngineApi(engine), 0);
  ASSERT_EQ(::MM_InitialObjects(form->Handle(), (home.path + "/data").c_str()), 0);
  std::string why;
  ASSERT_TRUE(starter.Open(why)) << why;
  ASSERT_TRUE(hm::Bind(starter.Composer(), "CM_AutoChords", ::CM_AutoChords));
  ASSERT_TRUE(hm::Bind(starter.Composer(), "CM_SetMelodyNotes", ::CM_SetMelodyNotes));
  panels.Make(form, starter.Style()->id);
  canvas = panels.canvas;
  arrange = panels.arrange;
  custom = panels.custom;
  ASSERT_TRUE(CurrentStyleItem);
  ASSERT_GT(CurrentStyleItem->SegmentCount[0], 0);
  canvas->UpdateLayout(false);
  Application->ProcessMessages();
}

void MelodyTest::MakeSong(int bars) {
  std::vector<tagBar*> melody;
  std::vector<int32_t> phrases;
  for (int b = 0; b < bars; ++b) {
    auto* bar = new tagBar{};
    bar->key = 0;
    melody.push_back(bar);
    if (b % 4 == 3 || b == bars - 1) phrases.push_back(b);
  }
  SongKey = 0;
  SongTheme.BuildPartsFromStyle(melody, phrases);
  arrange->RebuildSong(CurrentStyleItem, StagePreset);
  TAudioTrack* t = SongAudio->Track(0);
  for (int b = 0; b < bars; ++b) {
    t->bars.push_back(new tagWaveBar);
    t->bars.back()->slots[0] = 1000 + b;
  }
  t->SetFlag(TRACK_FLAG_HIDDEN, false);
  ViewMode = VIEW_STYLE;
  form->RefreshSongView();
  canvas->UpdateLayout(false);
  UndoHistory.Clear();
}

std::vector<std::string> MelodyTest::Boxes(const std::function<void()>& run) {
  return AnswerEach(run, {}, form);
}

void MelodyTest::RecordFor(int bars) {
  const int until = form->m_playBar + bars;
  Await([&] { return form->m_playBar >= until || !form->Recording(); }, 30000);
  form->StopClick(form);
}

void MelodyTest::TearDown() {
  if (form) form->StopClick(form);
  panels.Free(form);
  custom = nullptr;
  arrange = nullptr;
  canvas = nullptr;
  Application->ProcessMessages();
  // The starter style is the test's own record: out of the style lists before they are freed.
  starter.Close();
  Application->SetMainForm(nullptr);
  if (form) CloseMainForm(form);
  form = nullptr;
  SongOpus.Clear();
  SongTheme.Clear();
  SongMidi->Clear();
  UndoHistory.Clear();
  ResetSong(0xFF);
  SongStyleItem = nullptr;
  ::CM_AutoChords = nullptr;
  ::CM_SetMelodyNotes = nullptr;
  FreeSoundFonts();
  DeviceRecords.clear();
  ComposerInitialized = EngineObjectsCreated = ServiceStarted = false;
  delete MessageForm;
  MessageForm = nullptr;
  BindEngineApi(nullptr);
  if (engine) hm::FreeModule(engine);
  engine = nullptr;
  unsetenv("HARMORA_RECORD_WAVE");
  SelectedAudioTrack = -1;
  SongKey = -1;
  ViewMode = 0;
  MelodyImported = false;
  PredefinedSong = false;
  LayerTest::TearDown();
}

}  // namespace melodytest
