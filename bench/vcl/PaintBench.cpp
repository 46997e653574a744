// How long the layer takes to repaint a busy window, to measure text, and to route input.
#include <benchmark/benchmark.h>

#include "BenchKit.h"
#include "Vcl.h"

namespace {

class Cell : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  void Paint() override {
    TCanvas* c = Canvas();
    c->Brush()->Color = 0x00504943;
    c->Pen()->Color = 0x00756F6A;
    c->Rectangle(ClientRect());
    c->Font()->SetColor(12429980);
    // The clear brush lets the rectangle's fill show behind the letters; the solid style is put
    // back because the next Rectangle needs it to fill.
    c->Brush()->Style = bsClear;
    c->TextOut(4, 3, u"Am7 和弦");
    c->Brush()->Style = bsSolid;
  }
};

// The form owns every panel and cell built here, so the caller's delete of the form frees them
// all.
TForm* BusyForm() {
  auto* f = new TForm(nullptr);
  f->SetBounds(0, 0, 800, 600);
  f->SetColor(0x002F2A27);
  for (int p = 0; p < 4; ++p) {
    auto* panel = new TPanel(f);
    panel->SetParent(f);
    panel->SetParentBackground(false);
    panel->SetColor(0x0039322F);
    panel->SetBounds(10 + p * 195, 10, 190, 580);
    for (int i = 0; i < 60; ++i) {
      auto* c = new Cell(f);
      c->SetParent(panel);
      // Two columns of thirty rows: the last cell, i = 59, lands at 97, 556 and ends at 187, 574,
      // inside the 190 by 580 panel.
      c->SetBounds(5 + (i % 2) * 92, 5 + (i / 2) * 19, 90, 18);
    }
  }
  f->Show();
  Application->ProcessMessages();
  return f;
}

void BM_RepaintWholeWindow(benchmark::State& st) {
  TForm* f = BusyForm();
  for (auto _ : st) {
    f->Invalidate();
    Application->PaintAll();
  }
  // Four panels plus 4 * 60 cells, the form left out; a fixed number, so it must follow any change
  // to BusyForm's loops.
  st.counters["controls"] = 244;
  delete f;
}
BENCHMARK(BM_RepaintWholeWindow)->Unit(benchmark::kMillisecond);

void BM_RepaintOneCell(benchmark::State& st) {
  TForm* f = BusyForm();
  TControl* cell = static_cast<TWinControl*>(f->Controls(0))->Controls(7);
  for (auto _ : st) {
    cell->Invalidate();
    Application->PaintAll();
  }
  delete f;
}
BENCHMARK(BM_RepaintOneCell)->Unit(benchmark::kMicrosecond);

void BM_TextWidth(benchmark::State& st) {
  TBitmap b;
  b.SetSize(1, 1);
  TCanvas* c = b.Canvas();
  for (auto _ : st) benchmark::DoNotOptimize(c->TextWidth(u"显示英文和弦 Cmaj7"));
}
BENCHMARK(BM_TextWidth)->Unit(benchmark::kMicrosecond);

void BM_MouseMoveAcrossCells(benchmark::State& st) {
  Application->UseVirtualClock(true);
  TForm* f = BusyForm();
  int i = 0;
  for (auto _ : st) {
    // x runs from 20 to 199 and y from 20 to 579, and the pair repeats after 5040 moves.
    Application->InjectMouseMove(20 + (i % 180), 20 + (i % 560));
    Application->ProcessMessages();
    ++i;
  }
  delete f;
}
BENCHMARK(BM_MouseMoveAcrossCells)->Unit(benchmark::kMicrosecond);

}  // namespace

HM_BENCH_MAIN()
