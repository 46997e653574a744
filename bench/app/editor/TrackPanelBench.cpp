// One change event of a MIDI track's volume slider, as a drag fires one per pixel: the engine
// call, the amend of the drag's undo record and the repaint of the track's visible bars, over a
// 250-bar song of 16 dense MIDI tracks in the horizontal layout.
#include <benchmark/benchmark.h>

#include "BenchKit.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "EditorStandIns.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MidiTrack.h"
#include "TrackPanel.h"
#include "Undo.h"

namespace {

using namespace model;

struct DenseSong {
  DenseSong() {
    QuietEngine();
    ::StagePreset = 2;
    for (int s = 0; s < 25; ++s) {
      auto* stage = new tagOpusStage;
      stage->kind = SEGMENT_KIND_ACCOMPANIMENT;
      stage->key = 0;
      for (int b = 0; b < 10; ++b) {
        auto* bar = new tagBar;
        bar->key = 0;
        stage->bars.push_back(bar);
      }
      SongOpus.InsertStage(-1, stage);
    }
    const int bars = GetBarCount();  // 250
    for (int i = 0; i < 16; ++i) {
      auto* t = new TMidiTrack;
      t->group = 0;
      t->channel = uint8_t(i);
      t->program = uint8_t(i * 8);
      for (int s = 0; s < SongOpus.StageCount(); ++s) t->stages.push_back(s);
      for (int n = 0; n < bars * 16; ++n) {
        auto* note = new tagMidiNote;
        note->pitch = uint8_t(40 + (n * 7 + i) % 30);
        note->velocity = 90;
        note->start = n * 7;
        note->end = n * 7 + 6;
        t->notes.push_back(note);
        t->lowPitch = std::min(t->lowPitch, note->pitch);
        t->highPitch = std::max(t->highPitch, note->pitch);
      }
      SongMidi->AddTrackRecord(t, -1);
    }
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 1600, 900);
    form->Show();
    canvas = new TContentPanel(form);
    canvas->SetParent(form);
    canvas->Show();
    canvas->HandleNeeded();
    canvas->SetBounds(0, 0, 1320, 900);
    canvas->SetViewMode(VIEW_TRACK);
    canvas->SetVerticalLayout(false);
    panel = new TTrackPanel(form);
    panel->SetParent(form);
    panel->SetBounds(1320, 0, 280, 340);
    panel->Show();
    panel->HandleNeeded();
    panel->Editor = canvas;
    panel->ShowTrack(TRACK_KIND_MIDI, 3);
    Application->ProcessMessages();
    Application->PaintAll();
  }
  ~DenseSong() {
    delete panel;
    delete form;
    UndoHistory.Clear();
    SongOpus.Clear();
    SongMidi->Clear();
  }
  TForm* form;
  TContentPanel* canvas;
  TTrackPanel* panel;
};

void BM_VolumeSliderEvent(benchmark::State& st) {
  DenseSong song;
  TSkinTrackBar* slider = song.panel->ParamSliders[TRACK_PARAM_VOLUME];
  int v = 50;
  for (auto _ : st) {
    v = v >= 90 ? 51 : v + 1;  // never back at the record's start, so the record is amended
    slider->SetPosition(v);
    Application->PaintAll();
  }
  st.counters["records"] = double(UndoHistory.records.size());
}
BENCHMARK(BM_VolumeSliderEvent)->Unit(benchmark::kMicrosecond);

}  // namespace

HM_BENCH_MAIN();
