// Parameter counts, ranges and starting values of the built-in kinds, in the program's order.
#include <cmath>

#include "BuiltinFx.h"

namespace builtinfx {
namespace {

struct KindInfo {
  int kind;
  int count;
  ParamRange range[kMaxParams];
  float start[kMaxParams];
};

// Starting values are the first preset of each kind; the echo's delays are half a beat at
// 120 beats a minute (the program replaces them from the song's tempo).
const KindInfo kKinds[] = {
    {FX_ECHO, 4, {{0, 100}, {0, 100}, {1, 2000}, {1, 2000}}, {20, 6, 250, 250}},
    {FX_DISTORTION, 5, {{-60, 0}, {0, 100}, {100, 8000}, {100, 8000}, {100, 8000}},
     {-60, 60, 6466, 1327, 7080}},
    {FX_ROTATION, 1, {{0, 5}}, {0.2f}},
    {FX_REVERB, 4, {{-96, 0}, {-96, 0}, {0.001f, 3000}, {0.001f, 0.999f}}, {0, -44, 1428, 0.001f}},
    {FX_COMPRESSOR, 5, {{-60, 60}, {-60, 0}, {1, 20}, {0.01f, 1000}, {0.01f, 5000}},
     {0, -12, 6, 10, 200}},
    {FX_AUTOWAH, 6, {{-2, 2}, {-2, 2}, {-1, 1}, {0.001f, 9.999f}, {0.001f, 9.999f}, {1, 999}},
     {0.5f, 1.5f, 0.5f, 2, 4.3f, 50}},
    {FX_CHORUS, 5, {{0, 100}, {0, 100}, {-99, 99}, {0, 10}, {0, 20}}, {25, 10, 10, 1.1f, 10}},
    {FX_EQUALISER, 3, {{80, 16000}, {1, 36}, {-15, 15}}, {2220, 14, 10}},
    {FX_PHASER, 6, {{-2, 2}, {-2, 2}, {-1, 1}, {0.001f, 9.999f}, {0.001f, 9.999f}, {1, 999}},
     {0.999f, 0.999f, 0, 1, 4, 100}},
    {FX_PITCHSHIFT, 1, {{-36, 36}}, {0}},
};

const KindInfo* Find(int kind) {
  for (const KindInfo& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace

bool IsBuiltinKind(int kind) { return Find(kind) != nullptr; }

int ParamCount(int kind) {
  const KindInfo* k = Find(kind);
  return k ? k->count : 0;
}

ParamRange GetParamRange(int kind, int param) {
  const KindInfo* k = Find(kind);
  if (!k || param < 0 || param >= k->count) return {0, 0};
  return k->range[param];
}

int DefaultParams(int kind, float* out) {
  const KindInfo* k = Find(kind);
  if (!k || !out) return 0;
  for (int i = 0; i < k->count; ++i) out[i] = k->start[i];
  return k->count;
}

float ClampParam(int kind, int param, float value) {
  ParamRange r = GetParamRange(kind, param);
  if (std::isnan(value)) return r.min;
  if (value < r.min) return r.min;
  if (value > r.max) return r.max;
  return value;
}

}  // namespace builtinfx
