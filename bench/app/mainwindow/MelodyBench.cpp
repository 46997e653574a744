// The melody analysis of a 64-bar melody, from the engine's notes to the composed song: the
// main window on the start-up's stand-ins, the real engine holding the notes of a MIDI melody
// (so no recognition is timed), the real composition library and style store with a starter
// style as the custom style, and the arrangement panel that rebuilds the song.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AudioTrack.h"
#include "BenchKit.h"
#include "Bindings.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MelodyPanels.h"
#include "MessageFormUnit.h"
#include "MidiTrack.h"
#include "Module.h"
#include "PreStylePanel.h"
#include "Project.h"
#include "SkinControls.h"
#include "StandIns.h"
#include "StarterSong.h"
#include "StyleLists.h"
#include "Styleitem.h"
#include "Undo.h"
#include "UseStylePanel.h"

namespace {

// A format 1 file: the conductor (4/4 at 100) and bars bars of quarter notes up and down a scale.
void WriteMelody(const std::string& path, int bars) {
  auto chunk = [](std::vector<uint8_t> e) {
    e.insert(e.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> t = {'M', 'T', 'r', 'k', uint8_t(e.size() >> 24), uint8_t(e.size() >> 16),
                              uint8_t(e.size() >> 8), uint8_t(e.size())};
    t.insert(t.end(), e.begin(), e.end());
    return t;
  };
  const uint32_t us = 600000;
  auto conductor = chunk({0x00, 0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us), 0x00, 0xFF, 0x58,
                          0x04, 4, 2, 0x18, 0x08});
  static const int kSteps[8] = {60, 62, 64, 65, 67, 69, 67, 64};
  std::vector<uint8_t> notes;
  for (int i = 0; i < bars * 4; ++i) {
    const auto p = uint8_t(kSteps[i % 8]);
    notes.insert(notes.end(), {0x00, 0x90, p, 0x64, 0x81, 0x40, 0x80, p, 0x00});
  }
  auto melody = chunk(notes);
  std::ofstream f(path, std::ios::binary);
  const uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 192};
  f.write(reinterpret_cast<const char*>(head), sizeof head);
  f.write(reinterpret_cast<const char*>(conductor.data()), std::streamsize(conductor.size()));
  f.write(reinterpret_cast<const char*>(melody.data()), std::streamsize(melody.size()));
}

struct Program {
  Program() {
    char tmpl[] = "/tmp/hm-bench-melody-XXXXXX";
    home = mkdtemp(tmpl) ? tmpl : "/tmp";
    for (const char* d : {"/config", "/data"}) std::filesystem::create_directories(home + d);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Application->UseVirtualClock(true);
    RegisterSkinControls();
    MessageForm = new TMessageForm(Application);
    mainwindowtest::InstallStandIns(home);
    form = new TMainForm(nullptr);
    form->SetBounds(0, 0, 1280, 720);
    form->Show();
    Application->ProcessMessages();
    MSG m;
    while (PeekMessageA(&m, form->Handle(), 0, 0xFFFF, PM_REMOVE)) {
    }
    const char* bin = getenv("HARMORA_BIN");
    engine = hm::LoadModule((std::string(bin ? bin : ".") + "/Audiomotor.so").c_str());
    if (!engine || BindEngineApi(engine) != 0 || MM_InitialObjects(form->Handle(), (home + "/data").c_str()) != 0)
      std::abort();
    std::string why;
    if (!starter.Open(why) || !hm::Bind(starter.Composer(), "CM_AutoChords", ::CM_AutoChords) ||
        !hm::Bind(starter.Composer(), "CM_SetMelodyNotes", ::CM_SetMelodyNotes))
      std::abort();
    panels.Make(form, starter.Style()->id);
    const std::string path = home + "/melody.mid";
    WriteMelody(path, 64);
    SetTempo(100, true);
    if (!CurrentStyleItem || MM_LoadMidiMelody(0, path.c_str()) != 0) std::abort();
    MelodyImported = true;
  }
  ~Program() {
    panels.Free(form);
    starter.Close();
    TCloseAction a = caFree;
    form->FormClose(form, a);
    delete form;
    delete MessageForm;
    MessageForm = nullptr;
    BindEngineApi(nullptr);
    hm::FreeModule(engine);
    std::error_code e;
    std::filesystem::remove_all(home, e);
  }
  // The song emptied as a new import finds it.
  void Empty() {
    model::SongOpus.Clear();
    model::SongTheme.Clear();
    model::SongMidi->Clear();
    model::UndoHistory.Clear();
    model::TAudioTrack* t = model::SongAudio->Track(0);
    for (model::tagWaveBar* b : t->bars) delete b;
    t->bars.clear();
    SongKey = -1;
    model::ViewMode = VIEW_NONE;
  }
  std::string home;
  TMainForm* form = nullptr;
  melodytest::MelodyPanels panels;
  hm::ModuleHandle engine = nullptr;
  editortest::StarterSong starter;
};

// Argument: the section preset. 0 keeps the melody as one take; 2 repeats the song with an
// intro, which moves the melody's audio into a second track and inserts silence around it.
// One program for every run: the engine and the libraries are made once in a process.
Program& Shared() {
  static Program* p = new Program;
  return *p;
}

void BM_AnalyseRecording64Bars(benchmark::State& st) {
  Program& p = Shared();
  StagePreset = int(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    p.Empty();
    st.ResumeTiming();
    p.form->AnalyseRecording(ANALYSE_AFTER_IMPORT);
  }
  if (model::GetBarCount() < 64 || model::ViewMode != VIEW_STYLE) st.SkipWithError("no song was made");
  st.counters["bars"] = model::SongTheme.barCount;
}
BENCHMARK(BM_AnalyseRecording64Bars)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace


HM_BENCH_MAIN();
