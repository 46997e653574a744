// The style library with 2,000 published styles (two accompaniments and a fill of four parts
// each): the tree filled from the list for each sort key, and one full paint of a panel 600
// pixels high with the first styles unfolded.
#include <benchmark/benchmark.h>

#include "BenchKit.h"

#include <random>
#include <string>

#include "AudStylePanel.h"
#include "Bytes.h"
#include "MainFormUnit.h"
#include "SkinControls.h"

namespace {

constexpr int kStyles = 2000;

struct Library {
  Library() {
    RegisterSkinControls();
    LoadStylePanelImages();
    std::mt19937 random(7);
    for (int i = 0; i < kStyles; ++i) {
      tagProStyle* p = NewProStyle(STYLE_KIND_STORE, i + 1, InfoSizeOfKind(STYLE_KIND_STORE));
      uint8_t* info = p->info;
      hm::PutLe16(info + 2, uint16_t(random() % 500));        // score
      hm::PutLe32(info + 8, i % 5 ? 4u : 2u);                  // every fifth not downloaded
      hm::PutLe16(info + 20, uint16_t(60 + random() % 120));  // tempo
      std::memset(info + 24, 0xFF, 4);
      info[24] = uint8_t(random() % 12);
      std::snprintf(reinterpret_cast<char*>(info + 72), 40, "风格 %d", i + 1);
      info[28] = 2;  // accompaniments
      info[29] = 1;  // fills
      std::memset(info + 256, 0xFF, 1536);
      const uint8_t channels[4] = {9, 1, 2, 3}, programs[4] = {0, 33, 0, 48};
      for (int kind = 0; kind < 2; ++kind)
        for (int v = 0; v < 2 - kind; ++v)
          for (int slot = 0; slot < 4; ++slot) {
            uint8_t* e = info + 256 + ((size_t(kind) * 8 + size_t(v)) * 16 + size_t(slot)) * 3;
            e[0] = channels[slot];
            e[1] = programs[slot];
            e[2] = 100;
          }
      StoreStyles.push_back(p);
    }
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 262, 600);
    form->Show();
    panel = new TAudStylePanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 262, 600);
    panel->Show();
    Application->ProcessMessages();
    panel->ListKind = LIST_PUBLISHED;
  }
  ~Library() {
    delete form;
    FreeStylePanelImages();
    ClearStyleCatalog();
  }
  void Fill() { panel->Perform(UM_STYLE_LIST_CHANGED, 0, 0); }
  TForm* form;
  TAudStylePanel* panel;
};

// Arg: the sort key (0 number, 1 score, 2 tempo), in descending order.
void BM_FillFromTwoThousandStyles(benchmark::State& st) {
  Library lib;
  lib.panel->FilterBar->SortKey = int(st.range(0));
  lib.panel->FilterBar->SortOrder = SORT_DESCENDING;
  for (auto _ : st) lib.Fill();
  st.counters["styles"] = double(lib.panel->RootItems.size());
  st.SetLabel(st.range(0) == 0 ? "number" : st.range(0) == 1 ? "score" : "tempo");
}
BENCHMARK(BM_FillFromTwoThousandStyles)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PaintSixHundredPixels(benchmark::State& st) {
  Library lib;
  lib.Fill();
  for (int i = 0; i < 3; ++i) lib.panel->ToggleFold(lib.panel->RootItems[size_t(i)], 0);
  lib.panel->ToggleFold(lib.panel->RootItems[0]->Children[0], 1);
  lib.panel->SelectItem(lib.panel->RootItems[0]->Children[0]->Children[1], 3);
  for (auto _ : st) {
    lib.panel->Invalidate();
    Application->PaintAll();
  }
  st.counters["rows"] = lib.panel->VisibleRows;
}
BENCHMARK(BM_PaintSixHundredPixels)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN()
