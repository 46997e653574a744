// The local stand-in of the online service (HM_Service) as a child process of a test, on free
// ports with a state folder of its own, the small file helpers its tests use, and the environment
// that points a client at it.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

inline std::string BinDir() {
  const char* b = std::getenv("HARMORA_BIN");
  return b ? b : ".";
}

inline std::string TempFolder(const std::string& tag) {
  std::string t = (fs::temp_directory_path() / ("hm_" + tag + "_XXXXXX")).string();
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back(0);
  return mkdtemp(buf.data()) ? std::string(buf.data()) : t;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  std::ofstream(tmp, std::ios::binary) << text;
  fs::rename(tmp, path);
}

// The local service on a free port with its own state folder; killed at the end.
class LocalService {
 public:
  explicit LocalService(std::vector<std::string> args = {}, const std::string& presetFaults = "") {
    state = TempFolder("svc");
    if (!presetFaults.empty()) WriteText(state + "/faults", presetFaults);
    std::string exe = BinDir() + "/HM_Service";
    std::vector<std::string> all = {exe, "--state", state, "--port", "0", "--port-file", state + "/port",
                                    "--http-port", "0", "--http-port-file", state + "/http"};
    all.insert(all.end(), args.begin(), args.end());
    pid = fork();
    if (pid == 0) {
      // A test that dies (a sanitizer's report) takes its service along, rather than leaving
      // it holding the test's output open.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, 1);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    for (int i = 0; i < 500 && port == 0; ++i) {
      std::string p = ReadText(state + "/port");
      if (!p.empty()) port = std::atoi(p.c_str());
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    httpPort = std::atoi(ReadText(state + "/http").c_str());  // written before the service port
  }
  ~LocalService() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(state, ec);
  }
  void Faults(const std::string& text) { WriteText(state + "/faults", text); }
  std::string Log() { return ReadText(state + "/requests.log"); }
  int Count(const std::string& needle) {
    std::string log = Log();
    int n = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
    return n;
  }
  std::string state;
  int port = 0, httpPort = 0;
  pid_t pid = -1;
};

// Points a client started after this at the service on port (time-outs scaled by scale).
inline void SetClientEnv(int port, const char* scale = "0.02") {
  setenv("HARMORA_SERVICE_HOST", "127.0.0.1", 1);
  setenv("HARMORA_SERVICE_PORT", std::to_string(port).c_str(), 1);
  setenv("HARMORA_SERVICE_TIMESCALE", scale, 1);
}
