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
  uint64_t id = 0;             // the playing effect that stands for it; 0 until it plays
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
  // Mixing thread: processes interleaved stereo in place.
  virtual void Process(float* io, int frames) = 0;
  virtual void SetParams(const std::vector<float>& p) = 0;
  virtual void Reset() = 0;
  // The built-in kinds take new values and on/off from the calling side while they play
  // (passing the sound through while off, starting from silence when switched on); a plug-in
  // is made anew for new values and switched in its chain.
  virtual bool TakesValuesWhilePlaying() const { return false; }
  virtual void SetOn(bool on) {}
};

std::unique_ptr<Effect> MakeEffect(const FxSetting& setting);
class VstEffectHost;
// An instance of a VST effect's plug-in in the setting's state, for its editor.
std::unique_ptr<VstEffectHost> OpenFxForEditing(const FxSetting& setting);
// An effect that runs an instance shared with its editor.
std::unique_ptr<Effect> SharedEffect(std::shared_ptr<VstEffectHost> host);
// Fills a VST effect's setting with the whole state its plug-in holds once the setting is applied.
bool CaptureFxState(FxSetting& setting);

// A track's chain, in order; switched-off members pass the sound unchanged. A playing chain
// is never changed: an edit makes a new chain, which may share members with the old one (the
// mixing thread runs one of them at a time).
class FxChain {
 public:
  struct Member {
    std::shared_ptr<Effect> effect;  // null: a setting that does not open
    bool on = true;
  };
  explicit FxChain(const std::vector<FxSetting>& settings, const FxSetting* temporary = nullptr);
  explicit FxChain(std::vector<Member> members) : members_(std::move(members)) {}
  // Mixing thread (or the export's own thread).
  void Process(float* io, int frames);
  bool empty() const { return members_.empty(); }

 private:
  std::vector<Member> members_;
};

}  // namespace audiomotor
