// The main window on the headless screen with the start-up's stand-ins: one song-timer step
// that changes nothing visible, one that moves the position display (and paints it), and one
// layout of the window after a resize.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "BenchKit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MessageFormUnit.h"
#include "StandIns.h"

namespace {

struct Window {
  Window() {
    char tmpl[] = "/tmp/hm-bench-main-XXXXXX";
    home = mkdtemp(tmpl) ? tmpl : "/tmp";
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    Application->UseVirtualClock(true);
    MessageForm = new TMessageForm(Application);
    mainwindowtest::InstallStandIns(home);
    form = new TMainForm(nullptr);
    form->SetBounds(0, 0, 1024, 680);
    form->Show();
    Application->ProcessMessages();
    MSG m;
    while (PeekMessageA(&m, form->Handle(), 0, 0xFFFF, PM_REMOVE)) {
    }
  }
  ~Window() {
    TCloseAction a = caFree;
    form->FormClose(form, a);
    delete form;
    delete MessageForm;
    MessageForm = nullptr;
    std::error_code e;
    std::filesystem::remove_all(home, e);
  }
  std::string home;
  TMainForm* form;
};

// 4/4 at 75: a tick moves 0.9375 of a 1/120 bar, so one step in sixteen changes nothing.
void BM_SongTimerStepUnchanged(benchmark::State& st) {
  Window w;
  w.form->IsPlaying = true;
  for (auto _ : st) {
    w.form->m_playTick = 10.01;
    w.form->Perform(UM_MEDIA_TIMER, 1, 0);
  }
  w.form->IsPlaying = false;
}
BENCHMARK(BM_SongTimerStepUnchanged);

void BM_SongTimerStepWithDisplay(benchmark::State& st) {
  Window w;
  w.form->IsPlaying = true;
  w.form->m_playTick = 0.0;
  for (auto _ : st) {
    if (w.form->m_playTick > 110.0) w.form->m_playTick = 0.0;
    w.form->m_playBar = 0;
    w.form->Perform(UM_MEDIA_TIMER, 1, 0);
    Application->PaintAll();
  }
  w.form->IsPlaying = false;
}
BENCHMARK(BM_SongTimerStepWithDisplay)->Unit(benchmark::kMicrosecond);

void BM_FormResize(benchmark::State& st) {
  Window w;
  int width = 1024;
  for (auto _ : st) {
    width = width == 1024 ? 1280 : 1024;
    w.form->SetBounds(0, 0, width, 680);
    Application->PaintAll();
  }
}
BENCHMARK(BM_FormResize)->Unit(benchmark::kMicrosecond);

}  // namespace

HM_BENCH_MAIN();
