// Shared pieces of the service client tests: the local service as a child process, the
// client bound by name from a folder, and waiting for posted messages.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include "Module.h"
#include "WinSockets.h"
#include "WinMessages.h"
#include "Wirelo.h"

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

// The client's exports, listed once for the declarations and the binding.
#define CLIENT_EXPORTS(X) \
  X(CS_GetVersion) \
  X(CS_InitialService) \
  X(CS_DestroyService) \
  X(CS_CancelOperation) \
  X(CS_Login) \
  X(CS_Logoff) \
  X(CS_Register) \
  X(CS_UploadStyle) \
  X(CS_DownloadStyle) \
  X(CS_AutoDownloadStyle) \
  X(CS_GetStyleNums) \
  X(CS_GetStyleNumsEx) \
  X(CS_StyleScore) \
  X(CS_GetQnA) \
  X(CS_SubmitQnA) \
  X(CS_GetNotice) \
  X(CS_GetNewNoticeNum) \
  X(CS_GetWebPageURL) \
  X(CS_UploadSong)

// The client, bound by name from the folder it was loaded from.
struct ClientApi {
  hm::ModuleHandle module = nullptr;
#define API(name) PFN_##name name = nullptr;
  CLIENT_EXPORTS(API)
#undef API
  int32_t (*Stub_TakeCalls)(char*, int32_t) = nullptr;
  void (*Stub_Reset)(int32_t, int32_t) = nullptr;

  bool Load(const std::string& path) {
    module = hm::LoadModule(path.c_str());
    if (!module) return false;
    bool ok = true;
#define BIND(name) ok = hm::Bind(module, #name, name) && ok;
    CLIENT_EXPORTS(BIND)
#undef BIND
    return ok;
  }
};

// An account record with the name and password in their fields.
inline AccountInfo MakeAccount(const char* name, const char* password) {
  AccountInfo a;
  std::memset(&a, 0, sizeof a);
  std::strncpy(a.userName, name, sizeof a.userName - 1);
  std::strncpy(a.password, password, sizeof a.password - 1);
  return a;
}

// Waits for a message to the window; with a reply type, only UM_SERVICE_RESULT/ERROR of that
// type count. Messages passed over are kept in seen.
struct Mailbox {
  HWND hwnd = 0;
  std::vector<MSG> seen;
  bool Wait(uint32_t message, int replyType, MSG* out, int ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      MSG m;
      while (PeekMessageA(&m, hwnd, 0, 0, PM_REMOVE)) {
        seen.push_back(m);
        if (m.message == message && (replyType < 0 || int(m.wParam >> 16) == replyType)) {
          if (out) *out = m;
          return true;
        }
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      WaitForMessage(hwnd, uint32_t(left));
    }
  }
  int CountSeen(uint32_t message, int replyType) {
    MSG m;
    while (PeekMessageA(&m, hwnd, 0, 0, PM_REMOVE)) seen.push_back(m);
    int n = 0;
    for (auto& s : seen)
      if (s.message == message && (replyType < 0 || int(s.wParam >> 16) == replyType)) ++n;
    return n;
  }
};

inline void SetClientEnv(int port, const char* scale = "0.02") {
  setenv("HARMORA_SERVICE_HOST", "127.0.0.1", 1);
  setenv("HARMORA_SERVICE_PORT", std::to_string(port).c_str(), 1);
  setenv("HARMORA_SERVICE_TIMESCALE", scale, 1);
}

inline int FreePort() {
  // A port nothing listens on: bind, read, close.
  int fd = SockOpenUdp();
  int p = SockBind(fd, 0x7F000001, 0);
  SockClose(fd);
  return p;
}
