// The compose driver and the project file on a long song, with the real composition library,
// style store and engine: a 255-bar song of four sections (intro, accompaniment, fill, outro)
// with every part of a starter style's segments on two instrument ports, composed from
// scratch, after one chord edit and with nothing changed, then written and read without audio
// and with one audio track recorded over the whole song.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>

#include "AudioTrack.h"
#include "BenchKit.h"
#include "ComposeDriver.h"
#include "Globalunit.h"
#include "MidiTrack.h"
#include "Module.h"
#include "Project.h"
#include "StarterStore.h"

namespace {

using namespace model;

// Shared by all the benchmarks and filled by Start. The engine's font list holds pointers into
// fonts, so this object must not move or die while the libraries are in use.
struct Setup {
  std::string folder, path;
  bool ok = false;
  SoundFontRecord fonts[2]{};
  HWND window = 0;
};

// A local static keeps those font addresses valid until the process ends.
Setup& S() {
  static Setup s;
  return s;
}

// A file that cannot be opened gives an empty vector, so the "bytes" counter then shows 0.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  return b;
}

// A song of the style's first intro, accompaniment, fill and outro segments over 4, 246, 1
// and 4 bars, the parts taking turns on the two ports.
void BuildSong(tagProStyle* style) {
  ::CurrentStyleItem = new TStyleItem(style, 0);
  // These two bars only serve to make the theme load the segments. The theme is cleared straight
  // after, and the four real stages are built below.
  std::vector<tagBar*> bars{new tagBar, new tagBar};
  SongTheme.BuildPartsFromStyle(bars, {1});  // fills the style item's segments
  SongTheme.Clear();
  const int lengths[4] = {4, 246, 1, 4};
  const int kinds[4] = {SEGMENT_KIND_INTRO, SEGMENT_KIND_ACCOMPANIMENT, SEGMENT_KIND_FILL, SEGMENT_KIND_OUTRO};
  int port = 0;
  for (int i = 0; i < 4; ++i) {
    auto* stage = new tagOpusStage;
    stage->kind = int8_t(kinds[i]);
    stage->variant = 0;
    // A melody stage gets 0xFF as its key, every other stage 0.
    stage->key = stage->IsMelodyStage() ? 0xFF : 0;
    for (int b = 0; b < lengths[i]; ++b) {
      auto* bar = new tagBar;
      // The root moves by 5 modulo 12 every second bar: bars 0 and 1 have 0, bars 2 and 3 have 5,
      // then 10, then 3. The type alternates on each bar, so neighbouring bars always differ in
      // chord.
      for (int k = 0; k < 4; ++k) bar->root[k] = uint8_t((b / 2 * 5) % 12);
      bar->type[2] = uint8_t(b % 2);
      bar->key = 0;
      stage->bars.push_back(bar);
    }
    for (size_t s = 0; s < ::CurrentStyleItem->SegmentTotal(); ++s) {
      TSegmentItem* segment = ::CurrentStyleItem->Segment(s);
      // Only the first segment of the wanted kind is used. A style without one leaves the stage
      // with no parts from this loop.
      if (segment->SegmentKind != kinds[i]) continue;
      AddStyleTracksToStage(stage, segment);
      break;
    }
    // The port counter runs on across the stages: after a stage of three parts (0, 1, 0) the next
    // begins on port 1.
    for (tagTrack* p : stage->parts) p->port = uint8_t(port++ % 2);
    // The theme gets a copy and the opus the stage itself, so the two lists do not share one
    // object. The copy is taken after the ports are set.
    SongTheme.stages.push_back(CopyStage(stage));
    SongOpus.InsertStage(-1, stage);
  }
  // Called once, when all four stages are in the opus.
  SongMidi->SyncWithOpus();
}

// Prepares everything in order and returns false at the first step that fails, without undoing the
// earlier ones. The style catalogue must be filled before it is loaded, and the composer and
// engine bound before the song is built.
bool Start() {
  Setup& s = S();
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/model-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  s.folder = tmpl;
  s.path = s.folder + "/song.hpj";
  // Set before the libraries are loaded, so that they find the temporary profile from their first
  // read. The audio driver is passed with 0, which keeps a value already set by the caller.
  setenv("XDG_CONFIG_HOME", s.folder.c_str(), 1);
  setenv("XDG_DATA_HOME", s.folder.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::string bin = hm::bench::BinDir();
  hm::ModuleHandle sf = hm::LoadModule((bin + "/Stylvault.so").c_str());
  hm::ModuleHandle cm = hm::LoadModule((bin + "/Arrangix.so").c_str());
  hm::ModuleHandle am = hm::LoadModule((bin + "/Audiomotor.so").c_str());
  PFN_SF_Initialize init = nullptr;
  PFN_SF_UpdateIDlist list = nullptr;
  PFN_SF_UpdateDetail detail = nullptr;
  PFN_SF_UpdateData data = nullptr;
  if (!sf || !cm || !am || !hm::Bind(sf, "SF_Initialize", init) || !hm::Bind(sf, "SF_UpdateIDlist", list) ||
      !hm::Bind(sf, "SF_UpdateDetail", detail) || !hm::Bind(sf, "SF_UpdateData", data))
    return false;
  init(0, (s.folder + "/profile").c_str());
  const starterstyles::StarterStyle* starter =
      hmtest::StoreFirstStarter<CatalogueUpdate>(starterstyles::kMeter44, list, detail, data);
  if (!starter) return false;
  if (BindComposerApi(cm) != 0 || BindEngineApi(am) != 0) return false;
  s.window = CreateMessageWindow();
  if (::MM_InitialObjects(s.window, s.folder.c_str()) != 0) return false;
  char paths[1][256] = {};
  std::snprintf(paths[0], 256, "/usr/share/sounds/sf2/TimGM6mb.sf2");
  ::MM_SetDefaultFont(1, paths);
  // Both ports use the same font file, under the names "GM A" and "GM B".
  for (int i = 0; i < 2; ++i) {
    std::snprintf(s.fonts[i].path, sizeof s.fonts[i].path, "%s", paths[0]);
    std::snprintf(s.fonts[i].name, sizeof s.fonts[i].name, "GM %c", 'A' + i);
    ::SoundFontList.push_back(&s.fonts[i]);
  }
  ::SetTimeSignature(0, true);
  ::SetTempo(120, true);
  ::LoadStyleCatalog();
  // The starter was stored through the library's own calls, so it is looked up by its id in the
  // catalogue just loaded.
  tagProStyle* style = ::FindStyle(STYLE_KIND_STORE, int32_t(starter->id));
  if (!style) return false;
  BuildSong(style);
  return true;
}

bool Ready(benchmark::State& state) {
  // Start runs once, at the first benchmark that asks. A failure is remembered, so every later
  // benchmark is skipped too and nothing is tried again.
  static bool ok = Start();
  if (!ok) state.SkipWithError("the libraries or the style did not start");
  return ok;
}

size_t NoteCount() {
  size_t n = 0;
  for (const TMidiTrack* t : SongMidi->tracks) n += t->notes.size();
  return n;
}

void BM_ComposeSongFromScratch(benchmark::State& state) {
  if (!Ready(state)) return;
  bool ok = true;
  for (auto _ : state) {
    // The snapshot is dropped on each pass, or only the first would compose everything. Freeing it
    // counts in the measured time.
    FreeStageList(SongOpus.snapshot);  // as after an open: nothing composed yet
    // ComposeSong stands first, so it still runs after an earlier pass has failed.
    ok = ComposeSong() && ok;
  }
  if (!ok) state.SkipWithError("a group failed");
  state.counters["groups"] = double(SongMidi->groups.size());
  state.counters["notes"] = double(NoteCount());
}
BENCHMARK(BM_ComposeSongFromScratch)->Unit(benchmark::kMillisecond);

void BM_ComposeSongAfterAChordEdit(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    // Bar 100 lies inside the 246-bar accompaniment and starts with root (100 / 2 * 5) % 12 = 10.
    // The first pass makes it 5, the next 7, then 5 again, so each pass is a real change.
    uint8_t& root = SongOpus.stages[1]->bars[100]->root[0];
    root = root == 5 ? 7 : 5;
    ComposeSong();
  }
}
BENCHMARK(BM_ComposeSongAfterAChordEdit)->Unit(benchmark::kMillisecond);

void BM_ComposeSongUnchanged(benchmark::State& state) {
  if (!Ready(state)) return;
  // One pass outside the timing settles any pending change, so the result does not depend on which
  // benchmarks ran before.
  ComposeSong();
  for (auto _ : state) ComposeSong();
}
BENCHMARK(BM_ComposeSongUnchanged);

void Write(benchmark::State& state) {
  for (auto _ : state)
    if (!WriteProjectFile(S().path.c_str(), SAVE_KIND_USER, 0)) state.SkipWithError("not written");
  // Read after the loop, so loading the file back is not timed.
  state.counters["bytes"] = double(ReadAll(S().path).size());
}

void Read(benchmark::State& state) {
  // The file is written anew, untimed, so it matches the current song even when this benchmark
  // runs alone.
  WriteProjectFile(S().path.c_str(), SAVE_KIND_USER, 0);
  for (auto _ : state)
    if (!ReadProjectFile(S().path.c_str(), 0)) state.SkipWithError("not opened");
  state.counters["bars"] = double(SongOpus.barCount);
}

void BM_WriteProjectFile(benchmark::State& state) {
  if (Ready(state)) Write(state);
}
BENCHMARK(BM_WriteProjectFile)->Unit(benchmark::kMillisecond);

void BM_ReadProjectFile(benchmark::State& state) {
  if (Ready(state)) Read(state);
}
BENCHMARK(BM_ReadProjectFile)->Unit(benchmark::kMillisecond);

// One audio track over the whole song: 510 s of a mono tone at 22,050 Hz, loaded once.
bool AddAudio() {
  // At 120 beats a minute a 4/4 bar lasts 2 s, so 255 bars take 510 s. That is 11,245,500 samples,
  // or 44,982,000 bytes of audio data.
  const std::string wave = S().folder + "/take.wav";
  const int rate = 22050;
  std::vector<float> samples(size_t(rate) * 510);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * float(std::sin(2 * M_PI * 220.0 * double(i) / rate));
  if (!hm::bench::WriteFloatWave(wave, samples, 1, rate)) return false;
  // The track is made in the model and then in the engine; both must exist before the wave is
  // loaded.
  TAudioTrack* track = NewAudioTrack(255, false);
  if (!track || ::MM_AudioNewTrack() < 0) return false;
  return ::MM_AudioLoad(1, 0.0, 255.0, wave.c_str()) > 0;
}

bool ReadyWithAudio(benchmark::State& state) {
  // Ready comes first because AddAudio needs the folder and the engine calls that Start sets up.
  if (!Ready(state)) return false;
  static bool audio = AddAudio();
  if (!audio) state.SkipWithError("the take did not load");
  return audio;
}

// The track added here stays in the shared song, so the benchmarks without audio must stay
// registered above this one.
void BM_WriteProjectFileWithAudio(benchmark::State& state) {
  if (ReadyWithAudio(state)) Write(state);
}
BENCHMARK(BM_WriteProjectFileWithAudio)->Unit(benchmark::kMillisecond);

void BM_ReadProjectFileWithAudio(benchmark::State& state) {
  if (ReadyWithAudio(state)) Read(state);
}
BENCHMARK(BM_ReadProjectFileWithAudio)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN();
