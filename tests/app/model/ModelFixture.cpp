/*
 * Lets the model run without its engine and gives each test a known song to start from. The
 * engine's function pointers are aimed at stubs that write each call as a line of text into one
 * shared log and return a fixed or queued answer. Builder functions fill the global song with
 * stages, parts and tracks. SetUp installs the stubs and resets the globals before a test, and
 * TearDown empties the lists before it frees the objects they pointed to.
 */
#include "ModelFixture.h"

#include "Printf.h"
#include "StyleLists.h"
#include "Vcl.h"

namespace modeltest {

using namespace model;

// One log serves the whole program and is created on first use. It outlives the single test, so
// SetUp has to clear it.
EngineLog& Engine() {
  static EngineLog log;
  return log;
}

namespace {

using hmtest::Printf;

void Record(const std::string& call) { Engine().calls.push_back(call); }

int AudioNewTrack() {
  Record("AudioNewTrack()");
  return 0;
}
int AudioDeleteTrack(int track) {
  Record(Printf("AudioDeleteTrack(%d)", track));
  return 0;
}
int AudioMove(int target, double targetPos, int source, double sourceStart, double sourceEnd, int mode) {
  Record(Printf("AudioMove(%d,%g,%d,%g,%g,%d)", target, targetPos, source, sourceStart, sourceEnd, mode));
  return 0;
}
int SetStreamVolume(int stream, float volume) {
  Record(Printf("SetStreamVolume(%d,%g)", stream, volume));
  return 0;
}
// A null pointer is kept apart from a real list: "2:null" against "2:4,7". A count of 0 with a
// valid pointer gives "0:".
std::string List(int count, const int* tracks) {
  if (!tracks) return Printf("%d:null", count);
  std::string s = Printf("%d:", count);
  for (int i = 0; i < count; ++i) s += Printf(i ? ",%d" : "%d", tracks[i]);
  return s;
}
int AddUndoBefore(int count, const int* tracks) {
  Record("AddUndoBefore(" + List(count, tracks) + ")");
  return 0;
}
int AddUndoAfter(int count, const int* tracks) {
  Record("AddUndoAfter(" + List(count, tracks) + ")");
  return 0;
}
int AudioAddFx(int track, int kind, const void* vst, int program, int temporary) {
  Record(Printf("AudioAddFx(%d,%d,%s,%d,%d)", track, kind, vst ? "vst" : "null", program, temporary));
  // The callback runs after the call is logged and before an answer is taken, so it can still
  // queue the answer for this very call.
  if (Engine().onAddFx) Engine().onAddFx();
  // Answers are used up in order; with none left the stub returns 0.
  if (Engine().addFxAnswers.empty()) return 0;
  int a = Engine().addFxAnswers.front();
  Engine().addFxAnswers.pop_front();
  return a;
}
int AudioSetFxParam(int track, int index, const float* values, int count) {
  // A null array is logged as "off", so a test can tell it from an empty list of values, which
  // reads "[]".
  if (!values) {
    Record(Printf("AudioSetFxParam(%d,%d,off)", track, index));
  } else {
    std::string v;
    for (int i = 0; i < count; ++i) v += Printf(i ? ",%g" : "%g", values[i]);
    Record(Printf("AudioSetFxParam(%d,%d,[%s])", track, index, v.c_str()));
  }
  return 0;
}
int AudioMoveFx(int track, int index, int newIndex) {
  Record(Printf("AudioMoveFx(%d,%d,%d)", track, index, newIndex));
  return 0;
}
int SetMidiTrackParam(int group, int channel, int param, int value) {
  Record(Printf("Midi(%d,%d,%d,%d)", group, channel, param, value));
  return 0;
}
int SetAudioTrackParam(int track, int param, float value) {
  // %g writes at most six significant digits, so the float 0.8f reads as 0.8 and the expected
  // strings stay short.
  Record(Printf("Audio(%d,%d,%g)", track, param, value));
  return 0;
}

// These two lists own what AddStyle and AddVstEffect create. The model's lists hold the same
// pointers and are merely emptied at the end of a test.
std::vector<tagProStyle*> g_styles;
std::vector<::VstPluginRecord*> g_plugins;

}  // namespace

// TearDown does not restore the former pointers; SetUp installs the stubs again. A test that sets
// an engine pointer not named here has to reset it itself.
void InstallRecorder() {
  ::MM_AudioNewTrack = AudioNewTrack;
  ::MM_AudioDeleteTrack = AudioDeleteTrack;
  ::MM_AudioMove = AudioMove;
  ::MM_SetStreamVolume = SetStreamVolume;
  ::MM_AddUndoBefore = AddUndoBefore;
  ::MM_AddUndoAfter = AddUndoAfter;
  ::MM_AudioAddFx = AudioAddFx;
  ::MM_AudioSetFxParam = AudioSetFxParam;
  ::MM_AudioMoveFx = AudioMoveFx;
  ::MM_SetMidiTrackParam = SetMidiTrackParam;
  ::MM_SetAudioTrackParam = SetAudioTrackParam;
}

tagOpusStage* MakeStage(int kind, int bars, int firstRoot, uint8_t key) {
  auto* s = new tagOpusStage;
  s->kind = int8_t(kind);
  s->variant = 0;
  // The stage carries the key only from kind 2 upwards, otherwise 0xFF, while the bars below get
  // the key for every kind.
  s->key = kind >= 2 ? key : 0xFF;
  for (int i = 0; i < bars; ++i) {
    auto* b = new tagBar;
    // Each bar starts one root higher than the bar before, wrapping at 12: with firstRoot 0, bar
    // 10 gets 10, 11, 0, 1. firstRoot must not be negative, since the remainder would be negative
    // too and turn into a large byte.
    for (int k = 0; k < 4; ++k) b->root[k] = uint8_t((firstRoot + i + k) % 12);
    b->key = key;
    s->bars.push_back(b);
  }
  return s;
}

tagTrack* MakePart(int32_t styleKind, int32_t styleId, uint8_t srcChannel, uint8_t channel, uint8_t program,
                   uint8_t port, uint8_t group) {
  auto* p = new tagTrack;
  p->styleKind = styleKind;
  p->styleId = styleId;
  p->srcChannel = srcChannel;
  p->channel = channel;
  // Program and volume equal their source values, so a new part starts without any difference
  // between them.
  p->program = p->srcProgram = program;
  p->volume = 100;
  p->srcVolume = 100;
  p->port = port;
  p->group = group;
  return p;
}

TMidiTrack* AddMidiTrack(uint8_t group, uint8_t channel, uint8_t port, uint8_t program, uint8_t volume) {
  auto* t = new TMidiTrack;
  t->group = group;
  t->channel = channel;
  t->port = port;
  t->program = program;
  t->volume = volume;
  // The index -1 appends. The record goes in without SyncWithOpus, so no part of the song has to
  // exist for it.
  SongMidi->AddTrackRecord(t, -1);
  return t;
}

void MakeSong(const std::vector<int>& bars) {
  // Stages are added behind those already there; the song is not cleared first.
  for (int n : bars) SongOpus.InsertStage(-1, MakeStage(0, n));
}

std::string Ranges(const TOpus& opus) {
  std::string s;
  for (int i = 0; i < opus.StageCount(); ++i)
    s += (s.empty() ? "" : " ") + std::to_string(opus.GetStageFirstBar(i)) + "-" + std::to_string(opus.GetStageLastBar(i));
  return s;
}

void ResetAudio() {
  auto& tracks = SongAudio->tracks;
  // The pointers must be freed before assign overwrites them. Any track pointer a test still holds
  // is invalid afterwards.
  for (TAudioTrack* t : tracks) delete t;
  tracks.assign(1, new TAudioTrack);
}

void FillSlots(TAudioTrack* t, int base) {
  // With base 5, slot 3 of bar 2 gets 5 + 2000 + 3 = 2008, so a value found after an edit shows
  // which bar and slot it came from.
  for (int b = 0; b < t->BarCount(); ++b)
    for (int s = 0; s < kSlotsPerBar; ++s) t->bars[size_t(b)]->slots[s] = base + b * 1000 + s;
}

FileInput::FileInput(const std::vector<uint8_t>& bytes, size_t size) {
  file_ = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file_);
  // A stream needs repositioning between writing and reading, and the reader has to begin at byte
  // 0. The size passed on may be smaller than the file, to test the bound.
  std::rewind(file_);
  in_ = new ProjectInput(file_, size);
}

FileInput::~FileInput() {
  // The reader goes first because it was built on this file; closing a temporary file also removes
  // it.
  delete in_;
  std::fclose(file_);
}

// The tempo values below belong together: 4 beats at 120 a minute last 4 * 60000 / 120 = 2000 ms a
// bar. Change one and the others must follow.
void ModelTest::SetUp() {
  InstallRecorder();
  Engine().Clear();
  SongOpus.Clear();
  SongTheme.Clear();
  SongMidi->Clear();
  UndoHistory.Clear();
  ResetAudio();
  ::StagePreset = 2;
  ::SelectedAudioTrack = 0;
  ::SongKey = -1;
  ::SongMeter = METER_4_4;
  ::BarBeats = ::MeterBeats = 4;
  ::SongTempo = 120;
  ::MsPerBar = 2000;
  ::CurrentStyleItem = nullptr;
  ::SongStyleItem = nullptr;
  ::MainForm = nullptr;
  SetUndoFreeHook(nullptr);
}

void ModelTest::TearDown() {
  SongOpus.Clear();
  SongTheme.Clear();
  SongMidi->Clear();
  UndoHistory.Clear();
  ResetAudio();
  delete ::CurrentStyleItem;
  // Both pointers may name the same item, which must be deleted just once.
  if (::SongStyleItem != ::CurrentStyleItem) delete ::SongStyleItem;
  ::CurrentStyleItem = ::SongStyleItem = nullptr;
  ::StoreStyles.clear();
  ::SharedStyles.clear();
  ::LocalStyles.clear();
  ::TempStyles.clear();
  ::StyleCache.clear();
  // The lists were emptied above, so none of them is left holding a freed style.
  for (tagProStyle* s : g_styles) ::DeleteProStyle(s);
  g_styles.clear();
  ::VstEffectList.clear();
  for (auto* p : g_plugins) delete p;
  g_plugins.clear();
  if (mainForm_) {
    ::MainForm = nullptr;
    delete mainForm_;
    mainForm_ = nullptr;
  }
  SetUndoFreeHook(nullptr);
}

tagProStyle* ModelTest::AddStyle(int32_t kind, int32_t id) {
  tagProStyle* s = ::NewProStyle(kind, id, ::InfoSizeOfKind(kind));
  g_styles.push_back(s);
  // A kind that is not store, shared or temp goes to the local list.
  if (kind == STYLE_KIND_STORE)
    ::StoreStyles.push_back(s);
  else if (kind == STYLE_KIND_SHARED)
    ::SharedStyles.push_back(s);
  else if (kind == STYLE_KIND_TEMP)
    ::TempStyles.push_back(s);
  else
    ::LocalStyles.push_back(s);
  return s;
}

::VstPluginRecord* ModelTest::AddVstEffect(int32_t uniqueId, std::vector<int32_t> programs) {
  auto* p = new ::VstPluginRecord{};
  p->uniqueId = uniqueId;
  for (int32_t n : programs) {
    ::VstProgramEntry e{};
    e.number = n;
    p->programs.push_back(e);
  }
  g_plugins.push_back(p);
  ::VstEffectList.push_back(p);
  return p;
}

void ModelTest::UseMainWindow() {
  // Call this at most once in a test, as TearDown deletes the one form remembered here.
  mainForm_ = new TForm(nullptr);
  ::MainForm = mainForm_;
}

std::string ModelTest::PostedMessages() {
  std::string s;
  MSG m;
  // Reading removes the messages, so a second call returns just those posted since. Without a main
  // window the result is empty, and the check comes first because Handle() needs the form.
  while (mainForm_ && PeekMessageA(&m, mainForm_->Handle(), UM_UPDATE_BUTTONS, UM_ANALYSE_TRACK, PM_REMOVE))
    s += (s.empty() ? "" : " ") + Printf("0x%X(%d)", m.message, int(m.wParam));
  return s;
}

}  // namespace modeltest
