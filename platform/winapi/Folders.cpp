/*
 * Answers where the user's folders, the temporary folder and the running program are, from
 * environment variables and /proc. Folder variables count when they hold an absolute path;
 * otherwise a default is used.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "WinServices.h"

namespace {

std::string Home() {
  const char* h = std::getenv("HOME");
  return h && *h ? h : "/tmp";
}

std::string Xdg(const char* var, const char* fallback) {
  const char* x = std::getenv(var);
  if (x && *x == '/') return x;  // relative values are to be ignored
  return Home() + fallback;
}

// Results of mkdir are ignored because existing parents make it fail; the final stat decides. For
// "/a/b" it makes "/a" and then "/a/b".
bool MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

extern "C" HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, char* path) {
  if (!path) return E_INVALIDARG;
  std::string p;
  // The low byte selects the folder; the create flag is tested separately.
  switch (csidl & 0xFF) {
    case CSIDL_LOCAL_APPDATA: p = Xdg("XDG_DATA_HOME", "/.local/share"); break;
    case CSIDL_APPDATA: p = Xdg("XDG_CONFIG_HOME", "/.config"); break;
    case CSIDL_PERSONAL: {
      p = Xdg("XDG_DOCUMENTS_DIR", "/Documents");
      struct stat st {};
      // Without the create flag, a missing documents folder is answered with the home folder.
      if (!(csidl & CSIDL_FLAG_CREATE) && stat(p.c_str(), &st) != 0) p = Home();
      break;
    }
    case CSIDL_PROFILE: p = Home(); break;
    default: return E_INVALIDARG;
  }
  if ((csidl & CSIDL_FLAG_CREATE) && !MakeFolders(p)) return E_FAIL;
  // The terminator must fit into MAX_PATH as well.
  if (p.size() >= MAX_PATH) return E_FAIL;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return S_OK;
}

// Returns the length without terminator on success, but the size needed with it when the buffer is
// too small: for "/tmp/" that is 5 or 6.
extern "C" DWORD GetTempPathA(DWORD size, char* buffer) {
  const char* t = std::getenv("TMPDIR");
  std::string p = (t && *t == '/') ? t : "/tmp";
  if (p.back() != '/') p += '/';
  if (!buffer || size <= p.size()) return DWORD(p.size() + 1);
  std::memcpy(buffer, p.c_str(), p.size() + 1);
  return DWORD(p.size());
}

extern "C" DWORD GetModuleFileNameA(void*, char* buffer, DWORD size) {
  if (!buffer || !size) return 0;
  char tmp[4096];
  ssize_t n = readlink("/proc/self/exe", tmp, sizeof tmp - 1);
  if (n <= 0) return 0;
  // readlink adds no terminator, and a path too long for the buffer is cut to size - 1 characters.
  size_t k = std::min<size_t>(size_t(n), size - 1);
  std::memcpy(buffer, tmp, k);
  buffer[k] = 0;
  return DWORD(k);
}
