// Secrets of the user (the remembered login): the desktop's secret service through libsecret
// when a session bus is there, else one file per secret under the user's data folder, sealed
// with ChaCha20-Poly1305 under a key of its own that only the user can read.
//
// Sealed file: "HPS1", 12-byte nonce, u32 length (LE), the sealed bytes, 16-byte tag; the
// secret's name is bound in as associated data.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Crypto.h"
#include "WinServices.h"

namespace {

std::mutex g_lock;

std::string DataFolder() {
  const char* x = std::getenv("XDG_DATA_HOME");
  if (x && *x == '/') return x;
  const char* h = std::getenv("HOME");
  return std::string(h && *h ? h : "/tmp") + "/.local/share";
}

bool PrivateFolder(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if (st.st_mode & 077) chmod(path.c_str(), 0700);
  return true;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  out.clear();
  uint8_t buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  close(fd);
  return n == 0;
}

bool WritePrivate(const std::string& path, const std::vector<uint8_t>& d) {
  std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t off = 0;
  while (off < d.size()) {
    ssize_t n = write(fd, d.data() + off, d.size() - off);
    if (n <= 0) break;
    off += size_t(n);
  }
  bool ok = off == d.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::string Folder() { return DataFolder() + "/harmora/secrets"; }

bool Key(uint8_t key[32]) {
  std::string folder = Folder();
  if (!PrivateFolder(folder)) return false;
  std::string path = folder + "/key";
  std::vector<uint8_t> k;
  if (ReadAll(path, k) && k.size() == 32) {
    std::memcpy(key, k.data(), 32);
    return true;
  }
  k.resize(32);
  if (getrandom(k.data(), 32, 0) != 32) return false;
  if (!WritePrivate(path, k)) return false;
  std::memcpy(key, k.data(), 32);
  return true;
}

std::string FileOf(const std::string& name) {
  static const char* hex = "0123456789abcdef";
  std::string f;
  for (unsigned char c : name) {
    f += hex[c >> 4];
    f += hex[c & 15];
  }
  return Folder() + "/" + f + ".sec";
}

bool ValidName(const char* name) { return name && *name && std::strlen(name) <= 100; }

// ---- The secret service, reached through libsecret loaded at run time ----

struct SecretSchemaAttr {
  const char* name;
  int type;
};
struct SecretSchemaRec {
  const char* name;
  int flags;
  SecretSchemaAttr attributes[32];
  int reserved;
  void* reserved1[7];
};

struct Secret {
  void* lib = nullptr;
  int (*store)(const SecretSchemaRec*, const char*, const char*, const char*, void*, void**, ...) = nullptr;
  char* (*lookup)(const SecretSchemaRec*, void*, void**, ...) = nullptr;
  int (*clear)(const SecretSchemaRec*, void*, void**, ...) = nullptr;
  void (*freePw)(char*) = nullptr;
  void (*freeErr)(void*) = nullptr;
  SecretSchemaRec schema{};
  bool Ready() {
    static bool tried = false;
    if (tried) return lib != nullptr;
    tried = true;
    const char* force = std::getenv("HARMORA_SECRET_STORE");
    if (force && std::strcmp(force, "file") == 0) return false;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
    lib = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    store = reinterpret_cast<decltype(store)>(dlsym(lib, "secret_password_store_sync"));
    lookup = reinterpret_cast<decltype(lookup)>(dlsym(lib, "secret_password_lookup_sync"));
    clear = reinterpret_cast<decltype(clear)>(dlsym(lib, "secret_password_clear_sync"));
    freePw = reinterpret_cast<decltype(freePw)>(dlsym(lib, "secret_password_free"));
    freeErr = reinterpret_cast<decltype(freeErr)>(dlsym(lib, "g_error_free"));
    if (!freeErr) freeErr = reinterpret_cast<decltype(freeErr)>(dlsym(RTLD_DEFAULT, "g_error_free"));
    if (!store || !lookup || !clear || !freePw || !freeErr) {
      dlclose(lib);
      lib = nullptr;
      return false;
    }
    schema.name = "org.harmora.Secret";
    schema.flags = 0;
    schema.attributes[0] = {"name", 0};  // a string attribute
    // A probe tells whether the service answers at all.
    void* err = nullptr;
    char* pw = lookup(&schema, nullptr, &err, "name", "-probe-", nullptr);
    if (pw) freePw(pw);
    if (err) {
      freeErr(err);
      dlclose(lib);
      lib = nullptr;
      return false;
    }
    return true;
  }
};

Secret& Service() {
  static Secret s;
  return s;
}

std::string Base64(const uint8_t* d, size_t n) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string o;
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = uint32_t(d[i]) << 16 | (i + 1 < n ? uint32_t(d[i + 1]) << 8 : 0) | (i + 2 < n ? d[i + 2] : 0);
    o += t[v >> 18];
    o += t[(v >> 12) & 63];
    o += i + 1 < n ? t[(v >> 6) & 63] : '=';
    o += i + 2 < n ? t[v & 63] : '=';
  }
  return o;
}

bool Unbase64(const std::string& s, std::vector<uint8_t>& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') break;
    else return false;
    acc = acc << 6 | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
    }
  }
  return true;
}

}  // namespace

extern "C" const char* ProtectedStoreKind(void) {
  std::lock_guard<std::mutex> g(g_lock);
  return Service().Ready() ? "secret-service" : "file";
}

extern "C" int ProtectedStoreWrite(const char* name, const void* data, uint32_t size) {
  if (!ValidName(name) || (size && !data) || size > 65536) return 0;
  std::lock_guard<std::mutex> g(g_lock);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (Service().Ready()) {
    Secret& s = Service();
    void* err = nullptr;
    std::string label = std::string("Harmora: ") + name;
    int ok = s.store(&s.schema, "default", label.c_str(), Base64(bytes, size).c_str(), nullptr, &err, "name", name,
                     nullptr);
    if (err) s.freeErr(err);
    return ok ? 1 : 0;
  }
  uint8_t key[32];
  if (!Key(key)) return 0;
  std::vector<uint8_t> f(4 + 12 + 4 + size + 16);
  std::memcpy(f.data(), "HPS1", 4);
  if (getrandom(f.data() + 4, 12, 0) != 12) return 0;
  for (int i = 0; i < 4; ++i) f[16 + size_t(i)] = uint8_t(size >> (8 * i));
  winapi::AeadSeal(key, f.data() + 4, reinterpret_cast<const uint8_t*>(name), std::strlen(name), bytes, size,
                   f.data() + 20, f.data() + 20 + size);
  std::memset(key, 0, sizeof key);
  return WritePrivate(FileOf(name), f) ? 1 : 0;
}

extern "C" int ProtectedStoreRead(const char* name, void* data, uint32_t capacity) {
  if (!ValidName(name)) return -1;
  std::lock_guard<std::mutex> g(g_lock);
  std::vector<uint8_t> plain;
  if (Service().Ready()) {
    Secret& s = Service();
    void* err = nullptr;
    char* pw = s.lookup(&s.schema, nullptr, &err, "name", name, nullptr);
    if (err) s.freeErr(err);
    if (!pw) return -1;
    bool ok = Unbase64(pw, plain);
    s.freePw(pw);
    if (!ok) return -1;
  } else {
    std::vector<uint8_t> f;
    if (!ReadAll(FileOf(name), f) || f.size() < 36 || std::memcmp(f.data(), "HPS1", 4) != 0) return -1;
    uint32_t n = uint32_t(f[16]) | uint32_t(f[17]) << 8 | uint32_t(f[18]) << 16 | uint32_t(f[19]) << 24;
    if (f.size() != size_t(36) + n) return -1;
    uint8_t key[32];
    if (!Key(key)) return -1;
    plain.resize(n);
    bool ok = winapi::AeadOpen(key, f.data() + 4, reinterpret_cast<const uint8_t*>(name), std::strlen(name),
                               f.data() + 20, n, f.data() + 20 + n, plain.data());
    std::memset(key, 0, sizeof key);
    if (!ok) return -1;  // tampered with, or sealed under another key
  }
  if (data) std::memcpy(data, plain.data(), std::min<size_t>(capacity, plain.size()));
  std::fill(plain.begin(), plain.end(), 0);
  return int(plain.size());
}

extern "C" int ProtectedStoreDelete(const char* name) {
  if (!ValidName(name)) return 0;
  std::lock_guard<std::mutex> g(g_lock);
  if (Service().Ready()) {
    Secret& s = Service();
    void* err = nullptr;
    int ok = s.clear(&s.schema, nullptr, &err, "name", name, nullptr);
    if (err) s.freeErr(err);
    return ok ? 1 : 0;
  }
  return unlink(FileOf(name).c_str()) == 0 ? 1 : 0;
}
