// The program's start-up with the real libraries and the local service's starter catalogue, on
// the headless screen: from the start until the message loop first waits with the main window
// up and nothing modal over it, when a person can first act. Each start runs in a child of its
// own (the layer's application object ends once), on one profile, so every start after the
// first finds its settings and catalogue as a user's second start does; the window is closed
// normally after each, so none looks like an unclean end.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "Backend.h"
#include "BenchKit.h"
#include "Globalunit.h"
#include "LocalService.h"
#include "MainFormUnit.h"
#include "Startup.h"
#include "UserFolders.h"

namespace {

using Clock = std::chrono::steady_clock;

// One start in a child; the seconds to its first idle, negative when it did not get there, and
// the published styles the window had then.
double StartToFirstIdle(const std::string& bin, int& styles) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int out = fds[1];
    UseProgramFile(bin + "/HM_Pro");
    Application->SetBackend(vcl::CreateHeadlessBackend());
    MainFormFactory = [](TComponent* owner) -> TCustomForm* { return new TMainForm(owner); };
    Application->OnIdle = [out](TObject*) {
      if (!MainForm || !MainForm->Visible() || Application->ModalLevel() > 0) return;
      Application->OnIdle = nullptr;
      const int32_t n = int32_t(StoreStyles.size());
      if (write(out, &n, sizeof n) != sizeof n) _exit(3);
      MainForm->Close();
    };
    char arg0[] = "HM_Pro";
    char* argv[] = {arg0, nullptr};
    WinMain(1, argv);
    _exit(0);  // the libraries' threads are not waited for
  }
  close(fds[1]);
  if (pid < 0) return close(fds[0]), -1;
  pollfd p{fds[0], POLLIN, 0};
  int32_t n = 0;
  const bool idle = poll(&p, 1, 60000) == 1 && read(fds[0], &n, sizeof n) == sizeof n;
  styles = n;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fds[0]);
  int status = 0;
  for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return idle ? seconds : -1;
}

void BM_StartupToFirstIdle(benchmark::State& st) {
  const std::string home = TempFolder("bench_start");
  for (const char* d : {"/config", "/data", "/run"}) std::filesystem::create_directories(home + d);
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  setenv("HARMORA_SECRET_STORE", "file", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  {
    // The plug-in folder question of a first start is a dialog of its own, not the start-up.
    HKEY k;
    DWORD disp;
    const uint8_t off[4] = {0, 0, 0, 0};
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        &disp) == ERROR_SUCCESS) {
      RegSetValueExA(k, "ShowVSTPathHint", 0, REG_DWORD, off, 4);
      RegCloseKey(k);
    }
  }
  LocalService service;
  if (service.port <= 0) {
    st.SkipWithError("the local service did not start");
    return;
  }
  SetClientEnv(service.port);
  const std::string bin = hm::bench::BinDir();
  int first = 1;
  for (auto _ : st) {
    int styles = 0;
    const double s = StartToFirstIdle(bin, styles);
    if (s < 0) {
      st.SkipWithError("the start-up did not reach its first idle");
      break;
    }
    if (first-- > 0) st.counters["first_start_s"] = s;
    else st.counters["styles"] = styles;  // the catalogue a later start finds
    st.SetIterationTime(s);
  }
  std::error_code e;
  std::filesystem::remove_all(home, e);
}
BENCHMARK(BM_StartupToFirstIdle)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN()
