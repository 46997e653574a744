// The editor's commands over large inputs: the texture dialog filling its list from 2,000
// published styles with 100 shared and 100 local ones (the instrument alone, and with similar
// instruments), and a local effect over a 250-bar recorded track from the effect dialog's OK to
// the repaint, the render (the job behind the progress dialog, the engine's part standing in)
// timed apart from the slot refresh and the undo step.
#include <benchmark/benchmark.h>

#include "AudioTrack.h"
#include "BenchKit.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "EditorStandIns.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "Startup.h"
#include "PNGButton.h"
#include "StyleLists.h"
#include "SwitchTextureForm.h"
#include "Undo.h"

namespace {

using namespace model;

void Put32(uint8_t* r, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) r[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// Published styles of 2 kinds x 4 variants x 8 parts, programs spread over the bass family and
// its neighbours; shared and local styles naming them.
struct Catalogue {
  Catalogue() {
    QuietEngine();
    for (int id = 1; id <= 2000; ++id) {
      tagProStyle* s = NewProStyle(STYLE_KIND_STORE, id, InfoSizeOfKind(STYLE_KIND_STORE));
      std::fill(s->info + 0x100, s->info + 0x100 + 4 * 8 * 48, uint8_t(0xFF));
      Put32(s->info, 8, 4);
      for (int kind = 0; kind < 2; ++kind) {
        s->info[0x1C + kind] = 4;
        for (int v = 0; v < 4; ++v)
          for (int p = 0; p < 8; ++p) {
            uint8_t* at = s->info + 0x100 + kind * 0x180 + v * 0x30 + p * 3;
            at[0] = uint8_t(p == 0 ? 9 : p);
            at[1] = uint8_t(24 + (id + v * 3 + p * 5) % 24);
            at[2] = 90;
          }
      }
      StoreStyles.push_back(s);
    }
    for (int id = 1; id <= 100; ++id) {
      tagProStyle* s = NewProStyle(STYLE_KIND_SHARED, id, InfoSizeOfKind(STYLE_KIND_SHARED));
      tagProStyle* l = NewProStyle(1700000000 + id, id << 16 | 1, InfoSizeOfKind(1700000000));
      for (int kind = 0; kind < 2; ++kind) {
        s->info[0x0C + kind] = l->info[0x2C + kind] = 4;
        for (int v = 0; v < 4; ++v)
          for (int p = 0; p < 8; ++p) {
            uint8_t* at = s->info + 0x108 + kind * 0x400 + v * 0x80 + p * 8;
            Put32(at, 0, id * 7);
            at[4] = uint8_t(v);
            at[5] = uint8_t(p + 1);
            at[6] = uint8_t(32 + (id + p) % 8);
            at[7] = 90;
            uint8_t* lp = l->info + 0x60 + kind * 0x600 + v * 0xC0 + p * 0xC;
            Put32(lp, 0, STYLE_KIND_STORE);
            Put32(lp, 4, id * 11);
            lp[8] = uint8_t(v);
            lp[9] = uint8_t(p + 1);
            lp[10] = uint8_t(32 + (id + v) % 8);
            lp[11] = 80;
          }
      }
      SharedStyles.push_back(s);
      LocalStyles.push_back(l);
    }
  }
  ~Catalogue() {
    for (auto* list : {&StoreStyles, &SharedStyles, &LocalStyles}) {
      for (tagProStyle* s : *list) DeleteProStyle(s);
      list->clear();
    }
    StyleCache.clear();
  }
};

void TextureFill(benchmark::State& st, bool similar) {
  Catalogue c;
  auto* form = new TSwitchTextureForm(nullptr, 0, nullptr, 0, 1, nullptr, 33, 0xFF, 33, 0x03);
  if (similar) form->FilterToggleClick(form->m_btnSimilar);
  for (auto _ : st) form->DoPartternInit(form);  // "重置": the three lists filled again
  st.counters["textures"] = double(form->Textures().size());
  delete form;
}
void BM_TextureListSameInstrument(benchmark::State& st) { TextureFill(st, false); }
void BM_TextureListSimilarInstruments(benchmark::State& st) { TextureFill(st, true); }
BENCHMARK(BM_TextureListSameInstrument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureListSimilarInstruments)->Unit(benchmark::kMillisecond);

// ---- The local effect ----

struct Recorded {
  Recorded() {
    QuietEngine();
    ::StagePreset = 3;
    auto* stage = new tagOpusStage;
    stage->kind = SEGMENT_KIND_ACCOMPANIMENT;
    for (int b = 0; b < 250; ++b) stage->bars.push_back(new tagBar);
    SongOpus.InsertStage(-1, stage);
    TAudioTrack* t = NewAudioTrack(GetBarCount(), false);
    for (tagWaveBar* b : t->bars)
      for (int s = 0; s < kSlotsPerBar; ++s) b->slots[s] = 3000 + s;
    ::MM_AudioAddFx = [](int, int, const void*, int, int) { return 0; };
    ::MM_AudioMoveFx = [](int, int, int) { return 0; };
    ::MM_CancelAddUndo = [] { return 0; };
    ::MM_AudioSetFxParam = [](int, int, const float*, int) { return 0; };
    ::MM_GetAudioVolume = [](int, double at) { return int(at * 1000) & 0x7FFF; };
    ::MM_AudioFxProcess = [](int, double, double, HWND) { return 0; };
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 1600, 900);
    form->Show();
    ::MainForm = form;
    canvas = new TContentPanel(form);
    canvas->SetParent(form);
    canvas->Show();
    canvas->HandleNeeded();
    canvas->SetBounds(0, 0, 1600, 900);
    canvas->SetViewMode(VIEW_TRACK);
    canvas->SetVerticalLayout(false);
    canvas->SelectTrack(canvas->FindShowTrack(1, 1) - 1, -1, -1, true);
    ShowEditorDialog = [](TForm*) { return TModalResult(mrOk); };
    Application->ProcessMessages();
    Application->PaintAll();
  }
  ~Recorded() {
    delete form;
    ::MainForm = nullptr;
    SongOpus.Clear();
    UndoHistory.Clear();
    for (TAudioTrack* t : SongAudio->tracks) delete t;
    SongAudio->tracks.assign(1, new TAudioTrack);
  }
  TForm* form;
  TContentPanel* canvas;
};

// Everything but the render: the slots before, the engine's levels into the track and the
// record, the undo step and the repaint.
void BM_LocalEffectWholeSongSlotRefresh(benchmark::State& st) {
  Recorded r;
  auto* const render = RenderRangeEffects;
  RenderRangeEffects = [](double, double, int32_t* job) { return *job = 0, int(mrOk); };
  for (auto _ : st) {
    r.canvas->ProcessAudioRangeFx(1);
    Application->PaintAll();
    st.PauseTiming();
    UndoHistory.Clear();
    st.ResumeTiming();
  }
  st.counters["slots"] = 250.0 * kSlotsPerBar;
  RenderRangeEffects = render;
}
BENCHMARK(BM_LocalEffectWholeSongSlotRefresh)->Unit(benchmark::kMillisecond);

// The render as the program runs it: the job on the worker behind the progress dialog, the
// engine's part answering at once.
void BM_LocalEffectWholeSongRenderJob(benchmark::State& st) {
  Recorded r;
  ::SelectedAudioTrack = 1;
  for (auto _ : st) {
    int32_t job = -1;
    RenderRangeEffects(0.0, 250.0, &job);
    if (job != 0) st.SkipWithError("the job failed");
  }
}
BENCHMARK(BM_LocalEffectWholeSongRenderJob)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN();
