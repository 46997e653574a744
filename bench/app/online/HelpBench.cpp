// The help centre's page at its restored width of 697 pixels: the rows rebuilt (every
// activation of the window does it) from 200 entries whose question and answer fill their
// fields with Chinese text and line feeds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "BenchKit.h"
#include "Globalunit.h"
#include "HelpPanelUnit.h"
#include "Text.h"

namespace {

std::string Filled(size_t bytes, const char* word) {
  std::string s;
  for (int i = 0; s.size() + 12 < bytes; ++i) s += i % 9 == 8 ? "\n" : word;
  return s;
}

int32_t FullEntries(int32_t* count, QnAEntry* entries, bool, int32_t) {
  static const std::string q = Filled(sizeof(QnAEntry::question), "如何导入旋律"),
                           a = Filled(sizeof(QnAEntry::answer), "在文件菜单中选择");
  if (entries)
    for (int32_t i = 0; i < 200 && i < *count; ++i) {
      hm::CopyToField(entries[i].question, sizeof entries[i].question, q);
      hm::CopyToField(entries[i].answer, sizeof entries[i].answer, a);
    }
  *count = 200;
  return 0;
}

void BM_HelpRowsOf200FullEntries(benchmark::State& state) {
  CS_GetQnA = FullEntries;
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 777, 440);
  auto* panel = new THelpPanel(form);
  panel->SetParent(form);
  panel->SetFontSize(11);
  panel->SetBounds(40, 67, 697, 320);
  form->Show();
  Application->ProcessMessages();
  for (auto _ : state) {
    panel->Refresh();
    benchmark::DoNotOptimize(panel->Rows().size());
  }
  state.counters["rows"] = double(panel->Rows().size());
  delete form;
  CS_GetQnA = nullptr;
}
BENCHMARK(BM_HelpRowsOf200FullEntries)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN();
