// The arrangement panel over a 250-bar song of 40 stages with 8 parts each and two audio tracks
// beside the sung one, the canvas in the horizontal layout (so every edit recomposes, with the
// composition library and the engine's loads as stand-ins): a style applied, a part added over
// the whole song, 32 bars moved across 6 stages with the canvas's refresh and repaint, the undo
// and redo of each, and one repaint of every row with all stages unfolded.
#include <benchmark/benchmark.h>

#include "AudioTrack.h"
#include "BenchKit.h"
#include "Compose.h"
#include "EditorStandIns.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MidiTrack.h"
#include "Startup.h"
#include "StyleLists.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "UseStylePanel.h"

namespace {

using namespace model;

tagTrack Part(int style, uint8_t channel, uint8_t program, uint8_t variant) {
  tagTrack t;
  t.styleKind = STYLE_KIND_STORE;
  t.styleId = style;
  t.variant = variant;
  t.srcChannel = t.channel = channel;
  t.program = t.srcProgram = program;
  t.volume = 100;
  t.srcVolume = 100;
  t.port = 0;
  return t;
}

struct Arrangement {
  Arrangement() {
    QuietEngine();
    ::StagePreset = 3;
    for (int id = 1; id <= 3; ++id)
      StoreStyles.push_back(NewProStyle(STYLE_KIND_STORE, id, InfoSizeOfKind(STYLE_KIND_STORE)));
    for (int s = 0; s < 40; ++s) {
      auto* stage = new tagOpusStage;
      stage->kind = s == 0 ? SEGMENT_KIND_INTRO : s == 39 ? SEGMENT_KIND_OUTRO : SEGMENT_KIND_ACCOMPANIMENT;
      stage->variant = uint8_t(s % 3);  // neighbours differ, so nothing merges
      stage->key = 0;
      const int bars = s < 10 ? 7 : 6;  // 250 in all
      for (int b = 0; b < bars; ++b) {
        auto* bar = new tagBar;
        for (int k = 0; k < 4; ++k) bar->root[k] = uint8_t(b % 12);
        bar->key = 0;
        stage->bars.push_back(bar);
      }
      stage->parts.push_back(new tagTrack(Part(1, 9, 0, stage->variant)));
      for (uint8_t c = 1; c < 8; ++c) stage->parts.push_back(new tagTrack(Part(1, c, uint8_t(c * 8), stage->variant)));
      SongOpus.InsertStage(-1, stage);
    }
    SongOpus.styleKind = STYLE_KIND_STORE;
    SongOpus.styleId = 1;
    SongMidi->SyncWithOpus();
    for (int i = 0; i < 2; ++i) {
      TAudioTrack* t = NewAudioTrack(GetBarCount(), false);
      for (tagWaveBar* b : t->bars) b->slots[0] = 1000 + i;
    }
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 1600, 900);
    form->Show();
    ::MainForm = form;
    canvas = new TContentPanel(form);
    canvas->SetParent(form);
    canvas->Show();
    canvas->HandleNeeded();
    canvas->SetBounds(0, 0, 1340, 900);
    panel = new TUseStylePanel(form);
    panel->SetParent(form);
    panel->SetBounds(1340, 0, 260, 900);
    panel->Show();
    panel->Content = canvas;
    canvas->ArrangePanelRef = panel;
    CheckStyleFiles(SongOpus);
    panel->AddStyleItem(::SongStyleItem);
    canvas->SetViewMode(VIEW_STYLE);
    canvas->SetVerticalLayout(false);
    // The style to apply: two accompaniments, a fill, an intro and an outro of 8 parts.
    style = new TStyleItem(FindStyle(STYLE_KIND_STORE, 2), 0);
    const int kinds[] = {0, 0, 1, 2, 3};
    int number[4] = {};
    for (int k : kinds) {
      TSegmentItem* seg = style->AddSegment(int8_t(k), int8_t(number[k]), false, 100, number[k], k >= 2 ? 4 : 0, 0);
      for (uint8_t c = 0; c < 8; ++c)
        seg->AddTrack(FindStyle(STYLE_KIND_STORE, 2), new tagTrack(Part(2, c == 0 ? 9 : c, uint8_t(c * 5), uint8_t(number[k]))),
                      -1, true, 0);
      ++number[k];
    }
    UndoHistory.Clear();
    Application->ProcessMessages();
    Application->PaintAll();
  }
  ~Arrangement() {
    delete style;
    delete form;
    ::MainForm = nullptr;
    ::SongStyleItem = nullptr;
    SongOpus.Clear();
    SongMidi->Clear();
    UndoHistory.Clear();
    ClearStyleCatalog();
    for (TAudioTrack* t : SongAudio->tracks) delete t;
    SongAudio->tracks.assign(1, new TAudioTrack);
  }
  TForm* form;
  TContentPanel* canvas;
  TUseStylePanel* panel;
  TStyleItem* style;
};

// Times the edit; its undo (untimed) brings the song back for the next round.
template <class Edit>
void TimeEdit(benchmark::State& st, Edit edit) {
  Arrangement a;
  for (auto _ : st) {
    edit(a);
    Application->PaintAll();
    st.PauseTiming();
    a.panel->UndoRedo(true);
    UndoHistory.Truncate(UndoHistory.cursor);
    st.ResumeTiming();
  }
  st.counters["stages"] = double(SongOpus.StageCount());
}

// Times one undo and one redo of the edit, made once.
template <class Edit>
void TimeUndoRedo(benchmark::State& st, Edit edit) {
  Arrangement a;
  edit(a);
  for (auto _ : st) {
    a.panel->UndoRedo(true);
    a.panel->UndoRedo(false);
    Application->PaintAll();
  }
}

void ApplyStyle(Arrangement& a) { a.panel->ApplyStyle(a.style); }
void AddPart(Arrangement& a) {
  const tagTrack p = Part(3, 10, 50, 0);
  a.panel->EditParts(-1, -1, 0, &p, -1, SEGMENT_KIND_ACCOMPANIMENT);
}
// Bars 20..51 (six stages) behind bar 200.
void MoveBars(Arrangement& a) { a.panel->EditBarRange(20, 51, BAR_EDIT_MOVE, 200); }

void BM_ApplyStyle(benchmark::State& st) { TimeEdit(st, ApplyStyle); }
void BM_ApplyStyleUndoRedo(benchmark::State& st) { TimeUndoRedo(st, ApplyStyle); }
void BM_EditPartsWholeSong(benchmark::State& st) { TimeEdit(st, AddPart); }
void BM_EditPartsUndoRedo(benchmark::State& st) { TimeUndoRedo(st, AddPart); }
void BM_MoveBars(benchmark::State& st) { TimeEdit(st, MoveBars); }
void BM_MoveBarsUndoRedo(benchmark::State& st) { TimeUndoRedo(st, MoveBars); }
BENCHMARK(BM_ApplyStyle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyStyleUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditPartsWholeSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditPartsUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveBars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveBarsUndoRedo)->Unit(benchmark::kMillisecond);

void BM_RepaintRows(benchmark::State& st) {
  Arrangement a;
  for (TCommonItem* s : a.panel->RootItems.front()->Children)
    if (!s->IsUnfold()) a.panel->ToggleFold(s, 0);
  for (auto _ : st) {
    a.panel->Invalidate();
    Application->PaintAll();
  }
  st.counters["rows"] = double(a.panel->TotalRows);
}
BENCHMARK(BM_RepaintRows)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN();
