// What every benchmark program shares: where the modules are, the main that runs the
// benchmarks, and the peer programs some of them are measured against.
//
// The modules are found as a new user's build has them: in HARMORA_BIN when it is set, else
// in bin/ beside the benchmark's own folder (build/bench/x_bench loads build/bin/X.so). The
// folder is also put into HARMORA_BIN, for the test kits the benchmarks share with the tests.
#pragma once
#include <string>
#include <vector>

namespace hm::bench {

// The modules' folder, without a trailing '/'.
std::string BinDir();

// Finds the modules' folder, then runs the benchmarks the command line selects.
int Main(int argc, char** argv);

// The path of a program on PATH, or empty when it is not installed.
std::string FindTool(const char* name);

// Runs a program (argv[0] a path, no shell) with its output thrown away and answers the wall
// seconds it took, or a negative number when it did not start or did not end with status 0.
double RunTimed(const std::vector<std::string>& argv);

// The median wall time of `runs` runs (negative when any run failed).
double MedianRunTime(const std::vector<std::string>& argv, int runs);

// Writes interleaved 32-bit float samples as a WAVE file; false when it cannot.
bool WriteFloatWave(const std::string& path, const std::vector<float>& samples, int channels,
                    int rate);

}  // namespace hm::bench

#define HM_BENCH_MAIN() \
  int main(int argc, char** argv) { return hm::bench::Main(argc, argv); }
