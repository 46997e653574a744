// The built-in effects of an audio track's chain. Kinds and parameter order:
//   0 echo: wet/dry %, feedback %, left delay ms, right delay ms
//   1 distortion: gain dB (-60..0), edge % (drive), post-EQ centre Hz, post-EQ bandwidth Hz,
//     pre-lowpass cutoff Hz
//   2 rotation: rate Hz (a rotary panner)
//   3 reverb: input gain dB, reverb mix dB, reverb time ms, high-frequency time ratio
//   4 compressor: gain dB, threshold dB, ratio, attack ms, release ms
//   5 auto-wah: dry mix, wet mix, feedback, rate (follower speed, 1/s), range (octaves),
//     base frequency Hz
//   6 chorus: wet/dry %, depth %, feedback %, rate Hz, delay ms
//   7 equaliser (peaking): centre Hz, bandwidth semitones, gain dB
//   8 phaser: dry mix, wet mix, feedback, rate Hz, range (octaves), base frequency Hz
//   256 pitch shift: semitones
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace am {

struct FxSpec {
  int kind = 0;
  std::vector<float> params;
  bool on = true;
  std::string vstPath;  // kinds 0x10000 + n: the plug-in
  int program = 0;
};

// The parameter count of a built-in kind; -1 for a kind that is not built in.
int FxParamCount(int kind);
// A kind's first preset, used until the caller sends values.
std::vector<float> FxDefaults(int kind);

class Effect {
 public:
  virtual ~Effect() = default;
  // Processes interleaved stereo in place.
  virtual void Process(float* io, int frames) = 0;
  virtual void SetParams(const std::vector<float>& p) = 0;
  virtual void Reset() = 0;
};

std::unique_ptr<Effect> MakeEffect(const FxSpec& spec);

// A track's chain, in order; switched-off members pass the sound unchanged.
class FxChain {
 public:
  explicit FxChain(const std::vector<FxSpec>& specs, const FxSpec* temporary = nullptr);
  void Process(float* io, int frames);
  bool empty() const { return effects_.empty(); }

 private:
  std::vector<std::unique_ptr<Effect>> effects_;
  std::vector<bool> on_;
};

}  // namespace am
