// The song windows' pictures: a QR panel of 100 x 100 modules (the largest the encoder gives)
// painted in full, and one repaint of the crop view while a 4000 x 3000 picture is dragged, at
// zoom 1 and at zoom 4.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchKit.h"
#include "ImgCopperFormUnit.h"
#include "QRcodePanel.h"

namespace {

void BM_QrPanelOf100Modules(benchmark::State& state) {
  std::vector<uint8_t> modules(100 * 100);
  for (size_t i = 0; i < modules.size(); ++i) modules[i] = uint8_t((i * 7 + i / 100) % 3 == 0);
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 300, 300);
  auto* panel = new TQRcodePanel(form, u"歌曲二维码");
  panel->SetParent(form);
  panel->SetBounds(10, 10, 216, 216);  // 2 pixels a module
  panel->ModuleCount = 100;
  panel->Modules = modules.data();
  form->Show();
  Application->ProcessMessages();
  for (auto _ : state) panel->Repaint();
  delete form;
}
BENCHMARK(BM_QrPanelOf100Modules)->Unit(benchmark::kMicrosecond);

void BM_CropViewDragOf4000x3000(benchmark::State& state) {
  TBitmap picture;
  picture.SetSize(4000, 3000);
  for (int y = 0; y < 3000; ++y)
    for (int x = 0; x < 4000; ++x) picture.ScanLine(y)[x] = uint32_t(x * 255 / 4000) << 16 | uint32_t(y * 255 / 3000);
  picture.Surface()->MarkDirty();
  auto* form = new TImgCopperForm(nullptr, &picture, TRect(0, 0, 260, 260));
  form->SetBounds(0, 0, 340, 420);
  form->Show();
  Application->ProcessMessages();
  const int zoom = int(state.range(0));
  form->m_pZoomBar->SetThumbTop(zoom - 1, false, nullptr);
  int step = 0;
  for (auto _ : state) {
    // One mouse move of a drag: the picture moves, the view repaints.
    form->m_pPaintBoxSrcMouseDown(nullptr, mbLeft, TShiftState(), 100, 100);
    form->m_pPaintBoxSrcMouseMove(nullptr, TShiftState(), 100 + (step % 7) - 3, 100 + (step % 5) - 2);
    form->m_pPaintBoxSrc->Repaint();
    form->m_pPaintBoxSrcMouseUp(nullptr, mbLeft, TShiftState(), 100, 100);
    ++step;
  }
  state.counters["zoom"] = form->m_iZoom;
  delete form;
}
BENCHMARK(BM_CropViewDragOf4000x3000)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN();
