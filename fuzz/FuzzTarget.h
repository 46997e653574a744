// The frame every fuzz target shares. A target defines Start (its set-up, once a process), Seeds
// (inputs made by code from the format, most by the library's own writer) and
// LLVMFuzzerTestOneInput. Run with HARMORA_FUZZ_SEEDS=<folder>, a target writes its seeds there
// and ends; scripts/fuzz does that before it fuzzes into the same folder.
//
// Most inputs are a choice byte followed by the bytes of the file or blob read: the byte picks
// a layout version or a reader, so that one target covers every way its bytes come in.
#pragma once
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

class SeedSink {
 public:
  explicit SeedSink(std::string folder) : folder_(std::move(folder)) {}
  // One seed: the choice byte, then the bytes.
  void Add(uint8_t choice, const Bytes& bytes);
  void Add(const Bytes& bytes);
  int count() const { return count_; }

 private:
  std::string folder_;
  int count_ = 0;
};

// Defined by the target.
void Start();
void Seeds(SeedSink& out);

// A folder of this process's own under $TMPDIR (or /tmp), removed when the process ends.
inline const std::string& Scratch() {
  static const std::string* folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/harmora-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    auto* made = new std::string(pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*folder, ec);
    });
    return made;
  }();
  return *folder;
}

inline std::string ScratchPath(const std::string& name) { return Scratch() + "/" + name; }

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}
inline void WriteFile(const std::string& path, const Bytes& b) { WriteFile(path, b.data(), b.size()); }

inline Bytes ReadFile(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// Keeps modules of bin/ (beside the target) loaded for the whole run: libFuzzer counts
// coverage in memory of theirs that an unload would take away, and the libraries load and free
// their siblings as they go.
inline void KeepModules(std::initializer_list<const char*> names) {
  std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  for (const char* name : names)
    if (!dlopen((folder + "/" + name).c_str(), RTLD_NOW | RTLD_NODELETE)) std::abort();
}

// An empty folder at path, whatever was there.
inline void FreshFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  std::filesystem::create_directories(path, ec);
}

inline void SeedSink::Add(uint8_t choice, const Bytes& bytes) {
  Bytes b{choice};
  b.insert(b.end(), bytes.begin(), bytes.end());
  Add(b);
}

inline void SeedSink::Add(const Bytes& bytes) {
  char name[32];
  std::snprintf(name, sizeof name, "/seed-%04d", count_++);
  WriteFile(folder_ + name, bytes);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Start();
  if (const char* folder = std::getenv("HARMORA_FUZZ_SEEDS")) {
    std::filesystem::create_directories(folder);
    fuzz::SeedSink sink(folder);
    fuzz::Seeds(sink);
    std::printf("%d seeds written to %s\n", sink.count(), folder);
    std::exit(0);
  }
  return 0;
}
