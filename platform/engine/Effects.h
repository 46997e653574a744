// The effects of an audio track's chain: the built-in kinds of the shared effects library
// (platform/effects, whose header lists their parameters) and VST effects through the plug-in
// host.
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
