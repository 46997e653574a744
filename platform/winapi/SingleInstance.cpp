// One running program per user: the first start listens on a socket in a folder only the
// user can open; a later start hands its path over and ends.
//
// Hand-over: u32 length (LE, at most 4096), the path in UTF-8; the first start answers one
// byte 1 once it has queued the path. Only a peer of the same user is heard.
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "WinServices.h"

namespace {

std::mutex g_lock;
std::deque<std::string> g_paths;
int g_listen = -1;
std::thread g_thread;
std::atomic<bool> g_stop{false};
HWND g_target = 0;
uint32_t g_msg = 0;
std::string g_socketPath;
int g_wake[2] = {-1, -1};

// The user's private run folder; refused when someone else owns it or may enter it.
bool RunFolder(std::string& out) {
  const char* x = std::getenv("XDG_RUNTIME_DIR");
  std::string base = x && *x == '/' ? std::string(x) : "/tmp";
  std::string dir = base + "/harmora-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) return false;
  out = dir;
  return true;
}

bool SocketPath(const char* name, std::string& out) {
  if (!name || !*name || std::strlen(name) > 40) return false;
  for (const char* p = name; *p; ++p)
    if (!std::isalnum(uint8_t(*p)) && *p != '_' && *p != '-' && *p != '.') return false;
  std::string dir;
  if (!RunFolder(dir)) return false;
  out = dir + "/" + name + ".sock";
  return out.size() < sizeof(sockaddr_un::sun_path);
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return a;
}

bool SameUser(int fd) {
  ucred c{};
  socklen_t n = sizeof c;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &n) == 0 && c.uid == getuid();
}

bool ReadFull(int fd, void* buf, size_t n, int timeoutMs) {
  auto* p = static_cast<uint8_t*>(buf);
  while (n) {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, timeoutMs) <= 0) return false;
    ssize_t k = recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

void Serve() {
  while (!g_stop) {
    pollfd pf[2] = {{g_listen, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    if (poll(pf, 2, -1) <= 0) continue;
    if (pf[1].revents) break;
    int c = accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    uint8_t len[4];
    if (SameUser(c) && ReadFull(c, len, 4, 2000)) {
      uint32_t n = uint32_t(len[0]) | uint32_t(len[1]) << 8 | uint32_t(len[2]) << 16 | uint32_t(len[3]) << 24;
      std::string path(n <= 4096 ? n : 0, '\0');  // the length is checked before memory is taken for it
      if (n <= 4096 && (n == 0 || ReadFull(c, path.data(), n, 2000)) && path.find('\0') == std::string::npos) {
        HWND target;
        uint32_t msg;
        {
          std::lock_guard<std::mutex> g(g_lock);
          g_paths.push_back(path);
          target = g_target;
          msg = g_msg;
        }
        uint8_t ok = 1;
        (void)!send(c, &ok, 1, MSG_NOSIGNAL);
        if (target) PostMessageA(target, msg, 0, 0);
      }
    }
    close(c);
  }
}

}  // namespace

namespace {
// Held while a start checks for a running one and sets up its socket, so that starts at the
// same moment cannot each find no one and both become the first.
struct CheckLock {
  int fd = -1;
  explicit CheckLock(const std::string& socketPath) {
    fd = open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~CheckLock() {
    if (fd >= 0) close(fd);
  }
};
}  // namespace

extern "C" int SingleInstanceAcquire(const char* name, HWND target, uint32_t msg) {
  std::string path;
  if (!SocketPath(name, path)) return -1;
  CheckLock check(path);
  if (check.fd < 0) return -1;
  sockaddr_un a = Address(path);
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return -1;
  if (connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    close(probe);
    return 0;  // somebody listens: another instance runs
  }
  close(probe);
  std::lock_guard<std::mutex> g(g_lock);
  if (g_listen >= 0) return -1;
  unlink(path.c_str());  // a socket left by a start that died
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 8) != 0) {
    close(s);
    return errno == EADDRINUSE ? 0 : -1;
  }
  chmod(path.c_str(), 0600);
  if (pipe2(g_wake, O_CLOEXEC) != 0) {
    close(s);
    unlink(path.c_str());
    return -1;
  }
  g_listen = s;
  g_target = target;
  g_msg = msg;
  g_socketPath = path;
  g_stop = false;
  g_thread = std::thread(Serve);
  return 1;
}

extern "C" int SingleInstanceHandOver(const char* name, const char* path) {
  std::string sock;
  if (!SocketPath(name, sock)) return 0;
  std::string p = path ? path : "";
  if (p.size() > 4096) return 0;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  sockaddr_un a = Address(sock);
  int ok = 0;
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && SameUser(s)) {
    std::string msg(4, '\0');
    for (int i = 0; i < 4; ++i) msg[size_t(i)] = char(uint8_t(p.size() >> (8 * i)));
    msg += p;
    uint8_t answer = 0;
    if (send(s, msg.data(), msg.size(), MSG_NOSIGNAL) == ssize_t(msg.size()) && ReadFull(s, &answer, 1, 5000))
      ok = answer == 1;
  }
  close(s);
  return ok;
}

extern "C" int SingleInstanceTakePath(char* buffer, uint32_t capacity) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_paths.empty()) return -1;
  std::string p = g_paths.front();
  g_paths.pop_front();
  if (buffer && capacity) {
    size_t k = std::min<size_t>(p.size(), capacity - 1);
    std::memcpy(buffer, p.data(), k);
    buffer[k] = 0;
  }
  return int(p.size());
}

extern "C" void SingleInstanceRelease(void) {
  std::thread t;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_listen < 0) return;
    g_stop = true;
    (void)!write(g_wake[1], "x", 1);
    t = std::move(g_thread);
  }
  if (t.joinable()) t.join();
  std::lock_guard<std::mutex> g(g_lock);
  close(g_listen);
  g_listen = -1;
  close(g_wake[0]);
  close(g_wake[1]);
  unlink(g_socketPath.c_str());
  g_paths.clear();
}
