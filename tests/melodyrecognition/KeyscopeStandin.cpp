// Answers a fixed key for the melody recogniser's tests and remembers what it was asked.
#include <cstddef>
#include <cstdint>
#include <vector>

// Stands in for the key library by exporting MA_KeyAnalysis, which notes its arguments in
// file-level variables and returns a key set beforehand. A test finds the functions by name in the
// loaded library, hence the C linkage and default visibility, and calls Standin_SetKey before the
// recogniser asks for a key.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_key = 7;
int g_calls = 0;
int g_lastCount = -1;
int g_lastTicks = -1;
int g_lastMeter = -1;
std::vector<int8_t> g_lastPitches;
}  // namespace

STANDIN_EXPORT int MA_KeyAnalysis(int count, const int8_t* pitches, const uint16_t* lengths,
                                  int ticksPerBeat, int meter) {
  ++g_calls;
  g_lastCount = count;
  g_lastTicks = ticksPerBeat;
  g_lastMeter = meter;
  g_lastPitches.assign(pitches, pitches + (count > 0 ? count : 0));
  // A count below one has already been recorded by now, but it is answered with -1 instead of the
  // key.
  if (count < 1 || !pitches || !lengths) return -1;
  return g_key;
}

STANDIN_EXPORT void Standin_SetKey(int key) { g_key = key; }
STANDIN_EXPORT int Standin_Calls() { return g_calls; }
STANDIN_EXPORT int Standin_LastCount() { return g_lastCount; }
STANDIN_EXPORT int Standin_LastTicks() { return g_lastTicks; }
STANDIN_EXPORT int Standin_LastMeter() { return g_lastMeter; }
STANDIN_EXPORT int Standin_LastPitch(int i) {
  // No int8_t can hold -999, so it cannot be mistaken for a pitch or for the -128 of a rest.
  return i >= 0 && size_t(i) < g_lastPitches.size() ? g_lastPitches[size_t(i)] : -999;
}
