// How long a list of 100,000 rows of 18 pixels in an 800 x 600 view takes to be rebuilt, to
// scroll a line and to jump to its middle, each with the repaint that shows it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkinControls.h"

namespace {

const int kRows = 100000;

struct BigList {
  BigList() {
    texts.reserve(kRows);
    for (int i = 0; i < kRows; ++i) strings.push_back("音色 Texture " + std::to_string(i));
    for (const std::string& s : strings) texts.push_back(s.c_str());
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 800, 600);
    form->Show();
    list = new TListViewText(form);
    list->SetParent(form);
    list->SetBounds(0, 0, 800, 600);
    list->FItems = &texts;
    list->RefreshRows(-1, 10, 0);
    Application->ProcessMessages();
  }
  ~BigList() { delete form; }
  std::vector<std::string> strings;
  std::vector<const char*> texts;
  TForm* form;
  TListViewText* list;
};

void BM_RefreshRows(benchmark::State& st) {
  BigList b;
  for (auto _ : st) b.list->RefreshRows(-1, 10, 0);
  st.counters["rows"] = kRows;
}
BENCHMARK(BM_RefreshRows)->Unit(benchmark::kMillisecond);

// A line down each time (back to the top at the end), then the window painted and shown.
void BM_ScrollOneLineAndRepaint(benchmark::State& st) {
  BigList b;
  for (auto _ : st) {
    if (b.list->GetTopRow() >= kRows - 100) b.list->ScrollTo(12, 0);
    b.list->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    Application->PaintAll();
  }
}
BENCHMARK(BM_ScrollOneLineAndRepaint)->Unit(benchmark::kMillisecond);

// Between the top and the middle: every row object filled again.
void BM_JumpToTheMiddleAndRepaint(benchmark::State& st) {
  BigList b;
  bool middle = false;
  for (auto _ : st) {
    middle = !middle;
    b.list->ScrollTo(11, middle ? kRows / 2 : 0);
    Application->PaintAll();
  }
}
BENCHMARK(BM_JumpToTheMiddleAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
