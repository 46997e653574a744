// Makers of the built-in effects, one per kind; CreateEffect picks among them.
#pragma once
#include <memory>

#include "BuiltinFx.h"

namespace builtinfx {

// CreateEffect checks channels, rate and block size before it calls a maker, and runs Start on the
// result, which configures the effect from its default parameters and clears its state.
std::unique_ptr<Effect> MakeEcho(int channels, int sampleRate, int maxBlock);
std::unique_ptr<Effect> MakeDistortion(int channels, int sampleRate, int maxBlock);
std::unique_ptr<Effect> MakeRotation(int channels, int sampleRate, int maxBlock);
std::unique_ptr<Effect> MakeReverb(int channels, int sampleRate, int maxBlock);
std::unique_ptr<Effect> MakeCompressor(int channels, int sampleRate, int maxBlock);
std::unique_ptr<Effect> MakeAutoWah(int channels, int sampleRate, int maxBlock);
std::unique_ptr<Effect> MakeChorus(int channels, int sampleRate, int maxBlock);
std::unique_ptr<Effect> MakeEqualiser(int channels, int sampleRate, int maxBlock);
// maxBlock sizes the coefficient table, one entry per 8 frames plus one (512 gives 65), so Run
// must not get longer blocks; Process splits them.
std::unique_ptr<Effect> MakePhaser(int channels, int sampleRate, int maxBlock);
// Throws std::bad_alloc when FFTW yields no buffer or plan; CreateEffect turns that into a null
// result.
std::unique_ptr<Effect> MakePitchShift(int channels, int sampleRate, int maxBlock);

}  // namespace builtinfx
