/*
 * Gives the benchmark programs their common entry point, timing of external commands and a writer
 * for test audio. Main settles the program folder before any benchmark runs and leaves it in
 * HARMORA_BIN, where child processes inherit it. For commands, FindTool yields a full path,
 * RunTimed starts it once, and MedianRunTime repeats that; a negative time means failure
 * throughout.
 */
#include "BenchKit.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace hm::bench {

std::string BinDir() {
  static const std::string dir = [] {
    // A value set by the caller wins, unless it is empty. Otherwise the folder lies beside the
    // program's own: /build/bench/x gives /build/bin. If the link cannot be read, it is the
    // relative "bin".
    if (const char* set = std::getenv("HARMORA_BIN"); set && *set) return std::string(set);
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string found = ec ? std::string("bin") : (self.parent_path().parent_path() / "bin").string();
    setenv("HARMORA_BIN", found.c_str(), 1);
    return found;
  }();
  return dir;
}

int Main(int argc, char** argv) {
  BinDir();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

std::string FindTool(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  // Empty entries in PATH are skipped. With "/usr/bin:/bin" the starts are 0 and 9, and the next,
  // 14, is past the length of 13 and ends the search.
  for (size_t at = 0; at <= all.size();) {
    size_t end = all.find(':', at);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(at, end - at) + "/" + name;
    if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return std::string();
}

// The first argument must be a path, since execv does not search PATH. A failed fork, a non-zero
// exit and death by a signal all give -1.
double RunTimed(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  // The pointers borrow the caller's strings, which outlive the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    execv(args[0], args.data());
    // Reached only if execv fails. _exit avoids running the parent's exit handlers in the child,
    // and 127 makes the parent report failure.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// One failed run fails the whole measurement. runs must be at least 1; for an even number the
// upper middle counts, so four runs give the third shortest.
double MedianRunTime(const std::vector<std::string>& argv, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    double s = RunTimed(argv);
    if (s < 0) return -1;
    t.push_back(s);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

bool WriteFloatWave(const std::string& path, const std::vector<float>& samples, int channels,
                    int rate) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // Writes the low byte first whatever the machine's own order, as the format requires.
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(int(v >> (8 * i)) & 0xFF, f);
  };
  const uint32_t data = uint32_t(samples.size() * 4);
  std::fwrite("RIFF", 1, 4, f);
  // The size leaves out the first 8 of the 44 header bytes, hence 36 plus the data.
  le(36 + data, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  le(16, 4);
  le(3, 2);  // IEEE float
  le(uint32_t(channels), 2);
  le(uint32_t(rate), 4);
  // Bytes a second: 22,050 Hz in mono gives 88,200.
  le(uint32_t(rate * channels * 4), 4);
  le(uint32_t(channels * 4), 2);
  le(32, 2);
  std::fwrite("data", 1, 4, f);
  le(data, 4);
  for (float s : samples) {
    uint32_t bits;
    std::memcpy(&bits, &s, 4);
    le(bits, 4);
  }
  return std::fclose(f) == 0;
}

}  // namespace hm::bench
