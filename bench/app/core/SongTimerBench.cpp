// The song timer as the main window has it: a 25-ms multimedia timer posting its ticks to a
// window of the user-interface thread, received through the layer's message loop. Over 2,000
// ticks (50 s), how late each tick arrives against its place in the timer's schedule: median,
// 99th percentile and worst, in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Globalunit.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTicks = 2000;

void BM_SongTimerLateness(benchmark::State& state) {
  if (!Application->Backend()) Application->SetBackend(vcl::CreateHeadlessBackend());
  std::vector<Clock::time_point> received;
  received.reserve(kTicks);
  HWND window = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == UM_MEDIA_TIMER) received.push_back(Clock::now());
  });
  std::vector<double> late;
  for (auto _ : state) {
    received.clear();
    unsigned id = 0, resolution = 0;
    Clock::time_point start = Clock::now();
    SetMediaTimer(true, &id, &resolution, window, SONG_TIMER_PERIOD);
    while (received.size() < size_t(kTicks)) Application->HandleMessage();
    SetMediaTimer(false, &id, &resolution, window, 0);
    for (size_t k = 0; k < received.size(); ++k) {
      Clock::time_point due = start + std::chrono::milliseconds(SONG_TIMER_PERIOD * (k + 1));
      late.push_back(std::chrono::duration<double, std::micro>(received[k] - due).count());
    }
  }
  DeallocateHWnd(window);
  std::sort(late.begin(), late.end());
  auto at = [&](double q) { return late.empty() ? 0.0 : late[std::min(late.size() - 1, size_t(q * double(late.size())))]; };
  state.counters["ticks"] = double(late.size());
  state.counters["median_late_us"] = at(0.5);
  state.counters["p99_late_us"] = at(0.99);
  state.counters["worst_late_us"] = late.empty() ? 0.0 : late.back();
}
BENCHMARK(BM_SongTimerLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
