// Opening files and web addresses through the desktop (xdg-open), one argument, checked first.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "WinServices.h"

extern char** environ;

namespace {

std::mutex g_lock;
ShellLauncher g_launcher = nullptr;
void* g_context = nullptr;

bool SafeUrl(const std::string& s) {
  std::string lower;
  for (char c : s) lower += char(std::tolower(uint8_t(c)));
  size_t scheme = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  if (!scheme || s.size() <= scheme || s.size() > 2048) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '`' || c == '\\' || c == '<' || c == '>') return false;
  // A host must follow: letters, digits, dots, dashes, or a bracketed address, then an optional port.
  size_t end = s.find_first_of("/?#", scheme);
  std::string host = s.substr(scheme, end == std::string::npos ? std::string::npos : end - scheme);
  size_t at = host.rfind('@');
  if (at != std::string::npos) return false;  // no user names in addresses we open
  if (host.empty() || host[0] == '-' || host[0] == '.') return false;
  for (char c : host)
    if (!std::isalnum(uint8_t(c)) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') return false;
  return true;
}

int XdgOpen(const char* target) {
  // Detached: a thread waits for the opener so that no zombie stays behind.
  std::string t = target;
  pid_t pid;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(t.c_str()), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", 0, 0);
  int rc = posix_spawnp(&pid, "xdg-open", &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return 0;
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return 1;
}

// Hands a checked target to the launcher of the tests or to xdg-open.
intptr_t Launch(const char* target) {
  ShellLauncher l;
  void* c;
  {
    std::lock_guard<std::mutex> g(g_lock);
    l = g_launcher;
    c = g_context;
  }
  int ok = l ? l(target, c) : XdgOpen(target);
  return ok ? intptr_t(42) : intptr_t(SE_ERR_NOASSOC);
}

}  // namespace

extern "C" int IsOpenableTarget(const char* target) {
  if (!target || !*target) return 0;
  std::string s(target);
  if (s.find("://") != std::string::npos) return SafeUrl(s) ? 1 : 0;
  if (s[0] == '-') return 0;  // never an option to the opener
  struct stat st {};
  if (stat(target, &st) != 0) return 0;
  return (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) ? 1 : 0;
}

extern "C" void SetShellLauncher(ShellLauncher launcher, void* context) {
  std::lock_guard<std::mutex> g(g_lock);
  g_launcher = launcher;
  g_context = context;
}

extern "C" intptr_t OpenWebAddress(HWND, const char* url) {
  if (!url || !SafeUrl(url)) return SE_ERR_ACCESSDENIED;
  return Launch(url);
}

extern "C" intptr_t ShellExecuteA(HWND, const char* verb, const char* file, const char* params, const char*, int) {
  if (verb && *verb && std::strcmp(verb, "open") != 0 && std::strcmp(verb, "Open") != 0) return SE_ERR_NOASSOC;
  if (params && *params) return SE_ERR_ACCESSDENIED;
  if (!file || !*file) return SE_ERR_FNF;
  std::string target(file);
  // A relative file is taken from the current folder, made absolute so it cannot pass for an option.
  if (target.find("://") == std::string::npos && target[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return SE_ERR_PNF;
    target = std::string(cwd) + "/" + target;
  }
  if (!IsOpenableTarget(target.c_str())) {
    if (target.find("://") == std::string::npos) return SE_ERR_FNF;
    return SE_ERR_ACCESSDENIED;
  }
  return Launch(target.c_str());
}
