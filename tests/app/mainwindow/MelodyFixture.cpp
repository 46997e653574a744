/*
 * Builds and takes down the surroundings of a melody test. SetUp fixes the environment and the
 * song globals; Make, called by the test itself, creates the main window, binds the engine module,
 * opens the starter composer and puts the panels into the window. MakeSong and RecordFor then work
 * through the form, arrange and canvas pointers Make leaves behind. Much of this state is global
 * to the process, so TearDown stops the take first, frees the objects and sets the globals back
 * for the next test.
 */
#include "MelodyFixture.h"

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
  // The MM_ functions are called through pointers, so the module must be bound before the first of
  // them runs on the next line.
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
    // A phrase ends on every fourth bar and on the last one: 6 bars give phrases 3 and 5, while 8
    // bars give 3 and 7, the last bar being pushed once although both conditions hold.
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

// The target counts from the bar playing now: called at bar 1 with 2, it waits for bar 3. The wait
// also ends when recording stops by itself or after 30 seconds, and its result is dropped, so a
// test has to check what was recorded.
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
  // Unbound before the module is unloaded, while the code behind the pointers is still mapped.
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
