/*
 * Finds the program's folder and the user's own, then carries newer shipped data into the user's
 * one. SetupUserFolders works out both paths first, since the later steps join names to them by
 * plain concatenation and so rely on their closing slash. The store copy runs in two passes: the
 * first creates missing folders and compares key files, the second copies, so that one decision
 * covers the key files of all three folders.
 */
#include "UserFolders.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Globalunit.h"
#include "SplashFormUnit.h"

namespace core {

UnicodeString ProgramFolder;
UnicodeString UserDataFolder;

namespace {

namespace fs = std::filesystem;

struct KeyFolder {
  const char* name;
  const char* keys[2];
};
// The style store's folders and the two key files of each that decide a full refresh.
const KeyFolder kStoreFolders[3] = {
    {"vu_rora", {"uflid.jst", "lidshr.lux"}},
    {"ml_bursa", {"frm0000.lmd", "shr0000.lmd"}},
    {"sf_lyres", {"Qvhx00000.dhy", "Qvhx00001.dhy"}},
};

bool IsFolder(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool MakeFolder(const std::string& p) {
  // The error code overload reports a failure without throwing. The result comes from looking at
  // the disk again, so a folder that was there already counts as success.
  std::error_code e;
  fs::create_directories(p, e);
  return IsFolder(p);
}

// What the comparison of two files needs: whether it opens for reading, its size and its
// last-write time.
struct FileFacts {
  bool opens = false;
  uint32_t size = 0;
  struct timespec written {};
};
FileFacts Facts(const std::string& p) {
  FileFacts f;
  std::ifstream in(p, std::ios::binary);
  struct stat st {};
  // The regular-file test is needed because a folder can also open as a stream on some systems.
  // The facts returned here still say it does not open.
  if (!in || stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return f;
  f.opens = true;
  f.size = uint32_t(st.st_size);
  f.written = st.st_mtim;
  return f;
}
bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

void Copy(const std::string& from, const std::string& to) { CopyFileA(from.c_str(), to.c_str(), 0); }

bool IsKeyFile(const KeyFolder& k, const std::string& name) { return name == k.keys[0] || name == k.keys[1]; }

}  // namespace

void CopyStyleStoreData(const std::string& source, const std::string& target) {
  if (!IsFolder(source)) return;
  bool refresh = false;
  if (!IsFolder(target)) {
    MakeFolder(target);
    refresh = true;
  }
  for (const KeyFolder& k : kStoreFolders) {
    std::string s = source + k.name, t = target + k.name;
    if (!IsFolder(s)) return;
    if (!IsFolder(t)) {
      MakeFolder(t);
      refresh = true;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      FileFacts shipped = Facts(s + "/" + k.keys[i]);
      if (!shipped.opens) {
        if (i == 0) return;  // an installation without its first key file copies nothing
        continue;
      }
      FileFacts user = Facts(t + "/" + k.keys[i]);
      // Size and time count separately: a shipped file of 5000 bytes replaces one of 4000 even if
      // the user's is later. One such file refreshes the key files of all three folders.
      if (!user.opens || shipped.size > user.size || Later(shipped.written, user.written)) refresh = true;
    }
  }
  for (const KeyFolder& k : kStoreFolders) {
    std::string s = source + k.name, t = target + k.name;
    for (const std::string& name : ListFiles(s, nullptr)) {
      std::string from = s + "/" + name, to = t + "/" + name;
      if (IsKeyFile(k, name)) {
        if (refresh) Copy(from, to);
        continue;
      }
      struct stat st {};
      // lstat also finds a link that leads nowhere. Such a name goes on to the comparison below,
      // where it does not open and is copied over.
      if (lstat(to.c_str(), &st) != 0) {
        Copy(from, to);
        continue;
      }
      FileFacts shipped = Facts(from), user = Facts(to);
      if (!shipped.opens) continue;
      if (!user.opens || Later(shipped.written, user.written)) Copy(from, to);
    }
  }
}

namespace {
std::string g_programFile;
}

void UseProgramFile(const std::string& path) { g_programFile = path; }

void SetupUserFolders() {
  if (SplashForm) SplashForm->SetStatusText(u"配置用户路径...");
  char self[4096] = {};
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string program = g_programFile.empty() ? std::string(self, n) : g_programFile;
  // Without a slash, rfind gives npos, and npos + 1 is 0, so the folder becomes empty;
  // "/opt/app/run" gives "/opt/app/".
  ProgramFolder = AnsiToWide(program.substr(0, program.rfind('/') + 1));
  char local[MAX_PATH] = {};
  if (SHGetFolderPathA(0, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, local) != S_OK) return;
  std::string folder = std::string(local) + "/Vellora";
  MakeFolder(folder);
  folder += "/Hm_Pro/";
  UserDataFolder = AnsiToWide(folder);
  MakeFolder(folder);
  std::string programFolder = WideToAnsi(ProgramFolder);
  if (!IsFolder(folder + "Help")) MakeFolder(folder + "Help");
  if (!IsFolder(folder + "header")) {
    MakeFolder(folder + "header");
    std::string avatar = programFolder + "Header/default.jpg";
    // This runs only when the folder is new, so a picture the user removed later does not return
    // at the next start.
    if (Facts(avatar).opens) Copy(avatar, folder + "header/default.jpg");
  }
  CopyStyleStoreData(programFolder + "Profile/", folder + "profile/");
}

}  // namespace core
