// Shared pieces of the service client tests: the local service as a child process
// (LocalService.h), the client bound by name from a folder, and waiting for posted messages.
#pragma once
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "LocalService.h"
#include "Module.h"
#include "WinMessages.h"
#include "WinSockets.h"
#include "Wirelo.h"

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


inline int FreePort() {
  // A port nothing listens on: bind, read, close.
  int fd = SockOpenUdp();
  int p = SockBind(fd, 0x7F000001, 0);
  SockClose(fd);
  return p;
}
