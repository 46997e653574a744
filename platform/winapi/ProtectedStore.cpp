// Secrets of the user (the remembered login): the desktop's secret service through libsecret
// when a session bus is there, else one file per secret under the user's data folder, sealed
// with ChaCha20-Poly1305 (IETF, libsodium) under a key of its own that only the user can read.
//
// Sealed file: "HPS1", 12-byte nonce, u32 length (LE), the sealed bytes, 16-byte tag; the
// secret's name is bound in as associated data.
#include <dlfcn.h>
#include <sodium.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "WinServices.h"

namespace {

// Held by each exported call for its whole work, so the helpers below take no lock themselves. It
// also keeps two threads from both creating the store's key.
std::mutex g_lock;

std::string DataFolder() {
  const char* x = std::getenv("XDG_DATA_HOME");
  if (x && *x == '/') return x;
  const char* h = std::getenv("HOME");
  return std::string(h && *h ? h : "/tmp") + "/.local/share";
}

// Creates each level of the path and ignores mkdir errors, since parents usually exist. The last
// component must then be a real folder, not a link, and belong to the user.
bool PrivateFolder(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  // Takes away access for group and others if the folder already existed with wider permissions.
  if (st.st_mode & 077) chmod(path.c_str(), 0700);
  return true;
}

// True when reading reached the end of the file (n is 0); after a read error out may hold part of
// the data. A symbolic link as the last component is refused.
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

// Writes a temporary file, flushes it and renames it over path, so readers find either the old or
// the new contents. The mode is 0600 from creation on, leaving no moment when others could open
// it.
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
  // A write that stopped early leaves off short of the size and is caught here. fsync comes before
  // the rename so the new name does not point at data that has not reached the disk.
  bool ok = off == d.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::string Folder() { return DataFolder() + "/harmora/secrets"; }

constexpr size_t kKeyBytes = crypto_aead_chacha20poly1305_IETF_KEYBYTES;
constexpr size_t kNonceBytes = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_chacha20poly1305_IETF_ABYTES;
// The reading and writing code uses fixed offsets that follow from these sizes: length at 4 + 12 =
// 16, sealed bytes at 20, and 36 bytes of overhead with the tag.
static_assert(kKeyBytes == 32 && kNonceBytes == 12 && kTagBytes == 16, "the sealed file's layout");

// sodium_init answers 1 when it had already run, so 0 and 1 both count as success.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The store's key, made on first use. The caller wipes it.
bool Key(uint8_t key[kKeyBytes]) {
  std::string folder = Folder();
  if (!PrivateFolder(folder)) return false;
  std::string path = folder + "/key";
  std::vector<uint8_t> k;
  bool ok = ReadAll(path, k) && k.size() == kKeyBytes;
  if (!ok) {
    k.resize(kKeyBytes);
    randombytes_buf(k.data(), kKeyBytes);
    ok = WritePrivate(path, k);
  }
  if (ok) std::memcpy(key, k.data(), kKeyBytes);
  // Wiped on success and failure alike, because freeing the vector would leave the key bytes in
  // memory.
  sodium_memzero(k.data(), k.size());
  return ok;
}

// Hex digits keep any name usable as a file name, so a slash or dots in it cannot lead out of the
// folder: "ab" becomes "6162.sec".
std::string FileOf(const std::string& name) {
  // The extra character is for the terminator that sodium_bin2hex writes; pop_back removes it
  // again.
  std::string hex(name.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(name.data()), name.size());
  hex.pop_back();
  return Folder() + "/" + hex + ".sec";
}

// At 100 bytes the hex form has 200 characters, which with ".sec" and ".tmp" still fits the usual
// 255-byte limit for file names.
bool ValidName(const char* name) { return name && *name && std::strlen(name) <= 100; }

// ---- The secret service, reached through libsecret loaded at run time ----

struct SecretSchemaAttr {
  const char* name;
  int type;
};
// Handed to libsecret by pointer, so the order, types and array sizes of the fields must match
// that library's own schema structure.
struct SecretSchemaRec {
  const char* name;
  int flags;
  SecretSchemaAttr attributes[32];
  int reserved;
  void* reserved1[7];
};

// Holds the functions looked up in libsecret and the schema passed to them. They may be called
// after Ready has returned true, which means that every pointer was found and the service
// answered.
struct Secret {
  void* lib = nullptr;
  int (*store)(const SecretSchemaRec*, const char*, const char*, const char*, void*, void**, ...) = nullptr;
  char* (*lookup)(const SecretSchemaRec*, void*, void**, ...) = nullptr;
  int (*clear)(const SecretSchemaRec*, void*, void**, ...) = nullptr;
  void (*freePw)(char*) = nullptr;
  void (*freeErr)(void*) = nullptr;
  SecretSchemaRec schema{};
  bool Ready() {
    // The attempt is made once per process and its outcome kept, so the choice between service and
    // files does not change while the program runs. The flag is shared by all instances, which
    // suits the single one that Service hands out.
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
    // g_error_free belongs to GLib rather than libsecret, so the symbols already loaded in the
    // process are searched as well.
    if (!freeErr) freeErr = reinterpret_cast<decltype(freeErr)>(dlsym(RTLD_DEFAULT, "g_error_free"));
    // All or nothing: with one function absent the library is closed, and lib going back to null
    // makes later calls answer false.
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
    // A null result without an error just means that no such secret exists, which is still an
    // answer. The attribute list is name and value pairs ended by a null pointer.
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

// The secret service keeps text: secrets travel to it in padded standard Base64.
std::string Base64(const uint8_t* d, size_t n) {
  // The length macro counts the terminator, which pop_back removes: 3 bytes need 5 characters here
  // and leave 4.
  std::string o(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(o.data(), o.size(), d, n, sodium_base64_VARIANT_ORIGINAL);
  o.pop_back();
  return o;
}

bool Unbase64(const std::string& s, std::vector<uint8_t>& out) {
  // Reserves an upper bound and shrinks to the decoded size afterwards: 8 characters reserve 9
  // bytes and decode to 6 at most.
  out.resize(s.size() / 4 * 3 + 3);
  size_t n = 0;
  if (sodium_base642bin(out.data(), out.size(), s.data(), s.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  out.resize(n);
  return true;
}

}  // namespace

extern "C" const char* ProtectedStoreKind(void) {
  std::lock_guard<std::mutex> g(g_lock);
  return Service().Ready() ? "secret-service" : "file";
}

// Returns 1 when stored and 0 otherwise. An empty secret may come with a null pointer; the largest
// accepted size is 65536 bytes.
extern "C" int ProtectedStoreWrite(const char* name, const void* data, uint32_t size) {
  if (!ValidName(name) || (size && !data) || size > 65536) return 0;
  std::lock_guard<std::mutex> g(g_lock);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // When the service is in use, its failure is the result; there is no second try with a file.
  // Reading and deleting choose in the same way, so a secret is sought where it was written.
  if (Service().Ready()) {
    Secret& s = Service();
    void* err = nullptr;
    std::string label = std::string("Harmora: ") + name;
    std::string text = Base64(bytes, size);
    int ok = s.store(&s.schema, "default", label.c_str(), text.c_str(), nullptr, &err, "name", name, nullptr);
    // The Base64 text is the secret in readable form, so it is wiped before its memory is
    // released.
    sodium_memzero(text.data(), text.size());
    if (err) s.freeErr(err);
    return ok ? 1 : 0;
  }
  uint8_t key[kKeyBytes];
  if (!SodiumReady() || !Key(key)) return 0;
  // Overhead is 4 + 12 + 4 + 16 = 36 bytes, so a 5-byte secret gives a 41-byte file.
  std::vector<uint8_t> f(4 + kNonceBytes + 4 + size + kTagBytes);
  std::memcpy(f.data(), "HPS1", 4);
  // The store's key serves for many writes, so each one needs a fresh nonce.
  randombytes_buf(f.data() + 4, kNonceBytes);
  for (int i = 0; i < 4; ++i) f[16 + size_t(i)] = uint8_t(size >> (8 * i));
  // Sealed bytes start at 20 and the tag follows them. With the name as associated data, a file
  // moved to another secret's name fails to open.
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(f.data() + 20, f.data() + 20 + size, nullptr, bytes, size,
                                                     reinterpret_cast<const uint8_t*>(name), std::strlen(name),
                                                     nullptr, f.data() + 4, key);
  sodium_memzero(key, sizeof key);
  return WritePrivate(FileOf(name), f) ? 1 : 0;
}

// Returns the secret's full size, or -1 on failure, even if less was copied: a 32-byte secret with
// capacity 16 copies 16 bytes and returns 32. A null data pointer therefore just asks for the
// size.
extern "C" int ProtectedStoreRead(const char* name, void* data, uint32_t capacity) {
  if (!ValidName(name)) return -1;
  std::lock_guard<std::mutex> g(g_lock);
  std::vector<uint8_t> plain;
  if (Service().Ready()) {
    Secret& s = Service();
    void* err = nullptr;
    char* pw = s.lookup(&s.schema, nullptr, &err, "name", name, nullptr);
    if (err) s.freeErr(err);
    // No password means either an error or no such secret; the caller sees -1 for both.
    if (!pw) return -1;
    bool ok = Unbase64(pw, plain);
    s.freePw(pw);
    if (!ok) return -1;
  } else {
    std::vector<uint8_t> f;
    if (!ReadAll(FileOf(name), f) || f.size() < 36 || std::memcmp(f.data(), "HPS1", 4) != 0) return -1;
    uint32_t n = uint32_t(f[16]) | uint32_t(f[17]) << 8 | uint32_t(f[18]) << 16 | uint32_t(f[19]) << 24;
    // The stored length must account for the whole file exactly. This check comes before n is used
    // to size the buffer and to find the tag.
    if (f.size() != size_t(36) + n) return -1;
    uint8_t key[kKeyBytes];
    if (!SodiumReady() || !Key(key)) return -1;
    plain.resize(n);
    bool ok = crypto_aead_chacha20poly1305_ietf_decrypt_detached(
                  plain.data(), nullptr, f.data() + 20, n, f.data() + 20 + n, reinterpret_cast<const uint8_t*>(name),
                  std::strlen(name), f.data() + 4, key) == 0;
    // Wiped before the result is looked at, so the failure path leaves no key behind either.
    sodium_memzero(key, sizeof key);
    if (!ok) return -1;  // tampered with, or sealed under another key
  }
  if (data) std::memcpy(data, plain.data(), std::min<size_t>(capacity, plain.size()));
  sodium_memzero(plain.data(), plain.size());
  return int(plain.size());
}

// Returns 1 when something was removed and 0 for an invalid name, an error or a secret that was
// not there. In the file case the store's key stays, as other secrets are sealed under it.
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
