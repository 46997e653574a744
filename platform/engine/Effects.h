// The effects of an audio track's chain: the built-in kinds of the shared effects library
// (platform/effects, whose header lists their parameters) and VST effects through the plug-in
// host.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audiomotor {

struct FxSetting {
  int kind = 0;
  std::vector<float> params;
  bool on = true;
  std::string vstPath;  // kinds 0x10000 + n: the plug-in
  int program = 0;
  int uniqueId = 0;            // the plug-in's own id, checked when it is opened again
  std::vector<uint8_t> chunk;  // the state of a plug-in with program chunks, once it was kept
  bool untrusted = false;      // named only by a project file: its code is never loaded
};

// Plug-in files the program itself handed to the engine (its scan, its instrument and effect
// records). A project file names plug-in files too, but only these are ever opened from one,
// so a project from elsewhere cannot make the program run a library of its choosing.
void KnowPluginFile(const std::string& path);
bool IsKnownPluginFile(const std::string& path);

// A plug-in's identity and state: a chunk when it has program chunks, else its parameter
// values and current program.
struct PluginState {
  int uniqueId = 0;
  std::string path;
  bool isChunk = false;
  int program = 0;
  std::vector<float> params;
  std::vector<uint8_t> chunk;
};

// The state a VST effect's setting holds (only its chunk, when chunkOnly).
PluginState FxState(const FxSetting& setting, bool chunkOnly = false);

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

std::unique_ptr<Effect> MakeEffect(const FxSetting& setting);
class VstEffectHost;
// An instance of a VST effect's plug-in in the setting's state, for its editor.
std::unique_ptr<VstEffectHost> OpenFxForEditing(const FxSetting& setting);
// An effect that runs an instance shared with its editor.
std::unique_ptr<Effect> SharedEffect(std::shared_ptr<VstEffectHost> host);
// Fills a VST effect's setting with the whole state its plug-in holds once the setting is applied.
bool CaptureFxState(FxSetting& setting);

// A track's chain, in order; switched-off members pass the sound unchanged.
class FxChain {
 public:
  explicit FxChain(const std::vector<FxSetting>& specs, const FxSetting* temporary = nullptr);
  void Process(float* io, int frames);
  bool empty() const { return effects_.empty(); }
  // Runs another effect at position i (a plug-in being edited).
  void Replace(size_t i, std::unique_ptr<Effect> effect) {
    if (i < effects_.size()) effects_[i] = std::move(effect);
  }

 private:
  std::vector<std::unique_ptr<Effect>> effects_;
  std::vector<bool> on_;
};

}  // namespace audiomotor
