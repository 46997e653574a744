// The registry as a settings store: one file per hive under the user's configuration folder,
// read once, rewritten whole (through a temporary file and a rename) after every change.
//
// File layout, little-endian: "HREG", u32 version 1, u32 key count; per key: u16 path length,
// the path (UTF-8, parts separated by '\'), u32 value count; per value: u16 name length, the
// name, u32 type, u32 data length, the data.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "WinServices.h"
#include "WideText.h"

namespace {

// Folding works byte by byte, and the cast keeps bytes above 0x7F from reaching tolower as
// negative numbers, which is undefined. In the default C locale only A to Z change, so names
// differing in the case of an accented letter stay distinct.
std::string Lower(const std::string& s) {
  std::string o = s;
  for (char& c : o) c = char(std::tolower(uint8_t(c)));
  return o;
}

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

// The map index holds the folded path, while this keeps the spelling for the file. Find folds both
// sides, so "Volume" and "VOLUME" name one value; the empty name is the default value. The pointer
// it returns lasts only until values grows or shrinks.
struct Key {
  std::string path;  // as first written
  std::vector<Value> values;
  Value* Find(const std::string& name) {
    std::string l = Lower(name);
    for (Value& v : values)
      if (Lower(v.name) == l) return &v;
    return nullptr;
  }
};

// Load and Save take no lock themselves; the Reg functions that reach them hold g_lock throughout.
struct Hive {
  std::string file;
  std::map<std::string, Key> keys;  // by lower-case path
  bool Load();
  bool Save() const;
};

std::mutex g_lock;
std::map<std::string, std::unique_ptr<Hive>> g_hives;

// What an HKEY other than the two roots points to. It stores a path, not a Key pointer, because a
// deletion or a rollback in Commit would leave such a pointer dangling; each call looks the path
// up again, so a handle to a deleted key gets ERROR_FILE_NOT_FOUND from value calls. The hive is
// borrowed from g_hives, whose entries are never removed.
struct OpenKey {
  uint32_t magic = 0x4B455921;
  Hive* hive;
  std::string path;  // lower case
};

std::string ConfigFolder() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, since it would move the store with the current folder.
  if (x && *x == '/') return x;
  const char* h = std::getenv("HOME");
  return std::string(h && *h ? h : "/tmp") + "/.config";
}

void MakeFolders(const std::string& path) {
  // Creates each parent in turn: "/home/u/.config" tries "/home", "/home/u", then the whole path.
  // Starting at 1 skips the empty name before the leading slash. Results are ignored because
  // existing folders fail too; a folder that is really missing shows up when Save opens its
  // temporary file.
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
}

Hive* HiveFor(HKEY root) {
  const char* name = root == HKEY_LOCAL_MACHINE ? "machine.reg" : "user.reg";
  std::string file = ConfigFolder() + "/harmora/" + name;
  // A reference into the map, so the assignment below fills the slot. The file is loaded on first
  // use only, and later edits to it from outside are not seen by this process.
  auto& h = g_hives[file];
  if (!h) {
    h = std::make_unique<Hive>();
    h->file = file;
    h->Load();
  }
  return h.get();
}

bool Hive::Load() {
  keys.clear();
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<uint8_t> d;
  uint8_t buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) d.insert(d.end(), buf, buf + n);
  close(fd);
  size_t p = 0;
  bool ok = true;
  // Failure is sticky: once ok is false, every later read yields 0 or an empty string and p stays
  // put. As p never passes d.size(), the subtraction cannot wrap.
  auto need = [&](size_t k) {
    if (d.size() - p < k) ok = false;
    return ok;
  };
  auto u16 = [&]() -> uint32_t {
    if (!need(2)) return 0;
    uint32_t v = uint32_t(d[p]) | uint32_t(d[p + 1]) << 8;
    p += 2;
    return v;
  };
  auto u32 = [&]() -> uint32_t {
    if (!need(4)) return 0;
    uint32_t v = uint32_t(d[p]) | uint32_t(d[p + 1]) << 8 | uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 3]) << 24;
    p += 4;
    return v;
  };
  auto bytes = [&](size_t k) -> std::string {
    if (!need(k)) return {};
    std::string s(reinterpret_cast<const char*>(d.data() + p), k);
    p += k;
    return s;
  };
  std::map<std::string, Key> loaded;
  if (bytes(4) != "HREG" || u32() != 1) ok = false;
  uint32_t count = ok ? u32() : 0;
  for (uint32_t i = 0; ok && i < count; ++i) {
    Key k;
    k.path = bytes(u16());
    uint32_t nv = u32();
    // Testing ok on each turn ends the loop at the first short read, so a damaged count of four
    // billion does not keep it running.
    for (uint32_t j = 0; ok && j < nv; ++j) {
      Value v;
      v.name = bytes(u16());
      v.type = u32();
      uint32_t len = u32();
      // The length is checked against the bytes left before the string is allocated.
      std::string data = bytes(len);
      v.data.assign(data.begin(), data.end());
      if (ok) k.values.push_back(std::move(v));
    }
    if (ok) loaded[Lower(k.path)] = std::move(k);
  }
  if (!ok) {
    // A damaged file is kept aside, never overwritten in place.
    rename(file.c_str(), (file + ".damaged").c_str());
    return false;
  }
  // The map is replaced only after the whole file has parsed, so a half-read hive is never
  // visible.
  keys = std::move(loaded);
  return true;
}

bool Hive::Save() const {
  std::vector<uint8_t> d;
  auto put16 = [&](uint32_t v) {
    d.push_back(uint8_t(v));
    d.push_back(uint8_t(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i)));
  };
  auto put = [&](const void* b, size_t n) { d.insert(d.end(), static_cast<const uint8_t*>(b), static_cast<const uint8_t*>(b) + n); };
  put("HREG", 4);
  put32(1);
  put32(uint32_t(keys.size()));
  for (const auto& [lower, k] : keys) {
    put16(uint32_t(k.path.size()));
    put(k.path.data(), k.path.size());
    put32(uint32_t(k.values.size()));
    for (const Value& v : k.values) {
      put16(uint32_t(v.name.size()));
      put(v.name.data(), v.name.size());
      put32(v.type);
      put32(uint32_t(v.data.size()));
      put(v.data.data(), v.data.size());
    }
  }
  std::string folder = file.substr(0, file.rfind('/'));
  MakeFolders(folder);
  // The temporary file sits in the same folder because rename replaces a file in one step only
  // within one file system.
  std::string tmp = file + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t off = 0;
  while (off < d.size()) {
    // write may take fewer bytes than asked, so the loop goes on from off.
    ssize_t n = write(fd, d.data() + off, d.size() - off);
    if (n <= 0) {
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    off += size_t(n);
  }
  // The data is flushed before the rename; otherwise a crash could leave the final name on
  // incomplete contents.
  bool ok = fsync(fd) == 0;
  // close stands first so that it runs even when fsync failed.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

// A sub-key path made canonical: no leading, trailing or doubled separators.
bool Canonical(const char* sub, std::string& out) {
  out.clear();
  if (!sub) return true;
  std::string s(sub);
  std::string part;
  // The extra turn at s.size() ends the last part as a separator would. "\Software//App\" becomes
  // "Software\App"; null, "" and "\" all give the empty path, which means the root itself.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\\' || s[i] == '/') {
      if (!part.empty()) {
        if (part == "." || part == "..") return false;
        if (!out.empty()) out += '\\';
        out += part;
      }
      part.clear();
    } else {
      part += s[i];
    }
  }
  return out.size() < 512;
}

// Turns a handle and sub-key into a hive and a path within it; call it with g_lock held, as it may
// load a hive. The handle's part is already lower case but the sub-key keeps its spelling:
// "software" plus "App" gives "software\App". Callers passing a sub-key must therefore fold the
// result before a lookup, while those passing null can use it directly.
bool Resolve(HKEY key, const char* sub, Hive*& hive, std::string& path) {
  std::string rel;
  if (!Canonical(sub, rel)) return false;
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    hive = HiveFor(key);
    path = rel;
    return true;
  }
  auto* o = reinterpret_cast<OpenKey*>(key);
  if (!o || o->magic != 0x4B455921) return false;
  hive = o->hive;
  path = o->path.empty() ? rel : rel.empty() ? o->path : o->path + "\\" + rel;
  return true;
}

// Writes the changed hive, or takes the change back when the file could not be written, so
// that what the program reads (and "key just created") stays what is stored.
LONG Commit(Hive* h, std::map<std::string, Key>& before) {
  // On failure the old map is moved back in, so before is spent and iterators or references the
  // caller took into the changed map must not be used afterwards.
  if (h->Save()) return ERROR_SUCCESS;
  h->keys = std::move(before);
  return ERROR_CANTWRITE;
}

HKEY MakeHandle(Hive* h, const std::string& path) {
  auto* o = new OpenKey;
  o->hive = h;
  o->path = path;
  return reinterpret_cast<HKEY>(o);
}

}  // namespace

extern "C" LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, DWORD, void*, HKEY* result,
                                DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(g_lock);
  Hive* h;
  std::string path;
  if (!Resolve(key, subKey, h, path)) return ERROR_INVALID_HANDLE;
  std::string lower = Lower(path);
  bool created = false;
  std::vector<std::string> made;
  // Every missing key along the path comes into being, as the registry's keys do.
  std::string walk;
  std::string orig;
  size_t i = 0;
  // For "Software\App" the first turn handles "Software" and the second the full path; then i
  // passes path.size() and the loop ends. An empty path creates nothing, so opening a root reports
  // an existing key.
  while (i <= path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    orig = path.substr(0, j);
    walk = Lower(orig);
    if (!walk.empty() && !h->keys.count(walk)) {
      h->keys[walk].path = orig;
      made.push_back(walk);
      created = true;
    }
    i = j + 1;
  }
  // Only newly made keys need undoing, so no copy of the hive is taken here, and opening an
  // existing key writes nothing.
  if (created && !h->Save()) {
    for (const std::string& p : made) h->keys.erase(p);  // not stored, so not there
    return ERROR_CANTWRITE;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = MakeHandle(h, lower);
  return ERROR_SUCCESS;
}

extern "C" LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, DWORD, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(g_lock);
  Hive* h;
  std::string path;
  if (!Resolve(key, subKey, h, path)) return ERROR_INVALID_HANDLE;
  std::string lower = Lower(path);
  // A root always opens, even when its hive has no entry for the empty path yet.
  if (!lower.empty() && !h->keys.count(lower)) return ERROR_FILE_NOT_FOUND;
  *result = MakeHandle(h, lower);
  return ERROR_SUCCESS;
}

extern "C" LONG RegCloseKey(HKEY key) {
  // The roots are constants, not allocated objects, so there is nothing to free.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  auto* o = reinterpret_cast<OpenKey*>(key);
  if (!o || o->magic != 0x4B455921) return ERROR_INVALID_HANDLE;
  o->magic = 0;
  delete o;
  return ERROR_SUCCESS;
}

extern "C" LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, uint8_t* data, DWORD* size) {
  std::lock_guard<std::mutex> g(g_lock);
  Hive* h;
  std::string path;
  if (!Resolve(key, nullptr, h, path)) return ERROR_INVALID_HANDLE;
  auto it = h->keys.find(path);
  if (it == h->keys.end()) return ERROR_FILE_NOT_FOUND;
  Value* v = it->second.Find(name ? name : "");
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  DWORD n = DWORD(v->data.size());
  // Without a buffer this is a size query. A caller can ask for the size, allocate, and call
  // again.
  if (!data) {
    if (size) *size = n;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  // Nothing is copied when the buffer is too small: for a 4-byte value and *size 2, the caller
  // gets ERROR_MORE_DATA and *size 4. The type has been filled in by then.
  if (*size < n) {
    *size = n;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, v->data.data(), n);
  *size = n;
  return ERROR_SUCCESS;
}

extern "C" LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const uint8_t* data, DWORD size) {
  if (size && !data) return ERROR_INVALID_PARAMETER;
  if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && size != 4) return ERROR_INVALID_PARAMETER;
  if (type == REG_QWORD && size != 8) return ERROR_INVALID_PARAMETER;
  if (size > (1u << 20)) return ERROR_INVALID_PARAMETER;
  // The registry's own bound on a value name; the file keeps the name's length in 16 bits.
  if (name && std::strlen(name) > 16383) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(g_lock);
  Hive* h;
  std::string path;
  if (!Resolve(key, nullptr, h, path)) return ERROR_INVALID_HANDLE;
  auto it = h->keys.find(path);
  if (it == h->keys.end() && !path.empty()) return ERROR_FILE_NOT_FOUND;
  // The copy must precede the emplace and the edits below, since it is what Commit restores. It
  // covers the whole hive, so each set costs time in proportion to the hive's size.
  auto before = h->keys;
  // Only a root gets here without an entry; other keys must have been created first.
  if (it == h->keys.end()) it = h->keys.emplace(path, Key{}).first;
  Key& k = it->second;
  Value* v = k.Find(name ? name : "");
  if (!v) {
    k.values.push_back(Value{name ? name : "", REG_NONE, {}});
    // Taken after push_back, which may move the values elsewhere in memory.
    v = &k.values.back();
  }
  // An existing value keeps the spelling of its name; only type and data are replaced.
  v->type = type;
  v->data.assign(data, data + size);
  return Commit(h, before);
}

extern "C" LONG RegDeleteValueA(HKEY key, const char* name) {
  std::lock_guard<std::mutex> g(g_lock);
  Hive* h;
  std::string path;
  if (!Resolve(key, nullptr, h, path)) return ERROR_INVALID_HANDLE;
  auto it = h->keys.find(path);
  if (it == h->keys.end()) return ERROR_FILE_NOT_FOUND;
  std::string l = Lower(name ? name : "");
  auto& vals = it->second.values;
  auto v = std::find_if(vals.begin(), vals.end(), [&](const Value& x) { return Lower(x.name) == l; });
  if (v == vals.end()) return ERROR_FILE_NOT_FOUND;
  auto before = h->keys;
  vals.erase(v);
  return Commit(h, before);
}

extern "C" LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  std::lock_guard<std::mutex> g(g_lock);
  Hive* h;
  std::string path;
  if (!Resolve(key, subKey, h, path)) return ERROR_INVALID_HANDLE;
  std::string l = Lower(path);
  // The root cannot be deleted, even when it holds values.
  if (l.empty() || !h->keys.count(l)) return ERROR_FILE_NOT_FOUND;
  // A key with sub-keys is refused, so no child is left without its parent. The separator test
  // keeps siblings apart: "software\apple" does not block deleting "software\app", because the
  // character after the prefix is "l".
  for (const auto& [p, k] : h->keys)
    if (p.size() > l.size() && p.compare(0, l.size(), l) == 0 && p[l.size()] == '\\') return ERROR_ACCESS_DENIED;
  auto before = h->keys;
  h->keys.erase(l);
  return Commit(h, before);
}

extern "C" LONG RegFlushKey(HKEY key) {
  std::lock_guard<std::mutex> g(g_lock);
  Hive* h;
  std::string path;
  if (!Resolve(key, nullptr, h, path)) return ERROR_INVALID_HANDLE;
  // Changes are already saved as they happen, so this rewrites the same contents and reports
  // whether that worked.
  return h->Save() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// ---- The wide names: the same store, the names in UTF-8 ----

namespace {

// The result points into buf, so the caller's string must outlive the call it is passed to. The
// wide functions take no lock, since the narrow ones lock g_lock and a std::mutex must not be
// locked twice by one thread.
const char* NameOrNull(const WCHAR* w, std::string& buf) { return winapi::Narrow(w, buf) ? buf.c_str() : nullptr; }

}  // namespace

extern "C" LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR*, DWORD options, DWORD access,
                                void* security, HKEY* result, DWORD* disposition) {
  std::string sub;
  return RegCreateKeyExA(key, NameOrNull(subKey, sub), reserved, nullptr, options, access, security, result,
                         disposition);
}

extern "C" LONG RegQueryValueExW(HKEY key, const WCHAR* name, DWORD* reserved, DWORD* type, uint8_t* data,
                                 DWORD* size) {
  std::string n;
  return RegQueryValueExA(key, NameOrNull(name, n), reserved, type, data, size);
}

extern "C" LONG RegSetValueExW(HKEY key, const WCHAR* name, DWORD reserved, DWORD type, const uint8_t* data,
                               DWORD size) {
  std::string n;
  return RegSetValueExA(key, NameOrNull(name, n), reserved, type, data, size);
}

extern "C" LONG RegDeleteValueW(HKEY key, const WCHAR* name) {
  std::string n;
  return RegDeleteValueA(key, NameOrNull(name, n));
}
