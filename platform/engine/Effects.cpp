/*
 * Turns effect settings into running effects and runs them in order over one stereo buffer. The
 * setting's kind picks the path: built-in kinds wrap an effect of the shared library, kinds from
 * 0x10000 up load a plug-in through a host. A plug-in gets its program first, then its kept chunk,
 * then its single values, so the later steps win. An effect that cannot be made is a null pointer,
 * which the chain keeps and skips. The set of known plug-in paths stands apart, under its own
 * lock.
 */
#include "Effects.h"

#include <mutex>
#include <set>

#include <algorithm>
#include <cmath>

#include "BuiltinFx.h"
#include "Sequence.h"
#include "VstHost.h"

namespace audiomotor {

namespace {

std::mutex g_knownLock;
std::set<std::string> g_knownFiles;

// A built-in effect of the shared effects library on the chain.
class Builtin : public Effect {
 public:
  // Creation can yield null, and the other methods use fx_ unchecked, so ok() must be asked first.
  explicit Builtin(int kind) : fx_(builtinfx::CreateEffect(kind, 2, kSampleRate)) {}
  bool ok() const { return fx_ != nullptr; }
  void Process(float* io, int frames) override { fx_->Process(io, frames); }
  void SetParams(const std::vector<float>& p) override { fx_->SetParams(p.data(), int(p.size())); }
  void Reset() override { fx_->Reset(); }
  void SetOn(bool on) override { fx_->SetOn(on); }
  bool TakesValuesWhilePlaying() const override { return true; }

 private:
  std::unique_ptr<builtinfx::Effect> fx_;
};

class VstFx : public Effect {
 public:
  // The id is compared before the library is loaded; an id of 0 skips the check. A chunk that does
  // not apply fails the whole open.
  bool Open(const FxSetting& setting) {
    if (setting.untrusted) return false;
    // Another plug-in at the file now does not get this one's state.
    if (setting.uniqueId != 0 && FileUniqueId(setting.vstPath) != setting.uniqueId) return false;
    if (!host_.Open(setting.vstPath, setting.program)) return false;
    // A kept chunk first, then the values the program set since.
    return setting.chunk.empty() || ApplyState(host_.handle(), FxState(setting, true));
  }
  void Process(float* io, int frames) override { host_.Process(io, frames); }
  void SetParams(const std::vector<float>& p) override { host_.SetParams(p); }
  void Reset() override {}
  uint32_t handle() const { return host_.handle(); }

 private:
  VstEffectHost host_;
};

// Shared ownership keeps the instance alive until both the chain and the editor have let it go.
class SharedVstFx : public Effect {
 public:
  explicit SharedVstFx(std::shared_ptr<VstEffectHost> h) : host_(std::move(h)) {}
  void Process(float* io, int frames) override { host_->Process(io, frames); }
  void SetParams(const std::vector<float>& p) override { host_->SetParams(p); }
  void Reset() override {}

 private:
  std::shared_ptr<VstEffectHost> host_;
};

}  // namespace

std::unique_ptr<Effect> SharedEffect(std::shared_ptr<VstEffectHost> host) {
  if (!host) return nullptr;
  return std::make_unique<SharedVstFx>(std::move(host));
}

// With chunkOnly the result counts as a chunk even if empty, and params stay empty. A setting with
// a chunk and three values gives just the chunk then, but both without chunkOnly.
PluginState FxState(const FxSetting& setting, bool chunkOnly) {
  PluginState s;
  s.uniqueId = setting.uniqueId;
  s.path = setting.vstPath;
  s.program = setting.program;
  s.isChunk = chunkOnly || !setting.chunk.empty();
  if (s.isChunk) s.chunk = setting.chunk;
  if (!chunkOnly) s.params = setting.params;
  return s;
}

int FxParamCount(int kind) { return builtinfx::IsBuiltinKind(kind) ? builtinfx::ParamCount(kind) : -1; }

// A kind that is not built in leaves n at 0 and so gives an empty vector.
std::vector<float> FxDefaults(int kind) {
  float v[builtinfx::kMaxParams] = {};
  int n = builtinfx::IsBuiltinKind(kind) ? builtinfx::DefaultParams(kind, v) : 0;
  return std::vector<float>(v, v + n);
}

std::unique_ptr<Effect> MakeEffect(const FxSetting& setting) {
  if (builtinfx::IsBuiltinKind(setting.kind)) {
    auto e = std::make_unique<Builtin>(setting.kind);
    if (!e->ok()) return nullptr;
    e->SetParams(setting.params.empty() ? FxDefaults(setting.kind) : setting.params);
    return e;
  }
  if (setting.kind < 0x10000 || setting.vstPath.empty()) return nullptr;
  auto v = std::make_unique<VstFx>();
  if (!v->Open(setting)) return nullptr;
  if (!setting.params.empty()) v->SetParams(setting.params);
  return v;
}

// Unlike VstFx::Open, this still returns the host when the chunk does not apply.
std::unique_ptr<VstEffectHost> OpenFxForEditing(const FxSetting& setting) {
  if (setting.kind < 0x10000 || setting.vstPath.empty() || setting.untrusted) return nullptr;
  if (setting.uniqueId != 0 && FileUniqueId(setting.vstPath) != setting.uniqueId) return nullptr;
  auto host = std::make_unique<VstEffectHost>();
  if (!host->Open(setting.vstPath, setting.program)) return nullptr;
  if (!setting.chunk.empty()) ApplyState(host->handle(), FxState(setting, true));
  if (!setting.params.empty()) host->SetParams(setting.params);
  return host;
}

// Works on a temporary instance, gone on return. A failed open leaves the setting untouched.
bool CaptureFxState(FxSetting& setting) {
  if (setting.kind < 0x10000 || setting.vstPath.empty()) return false;
  VstFx v;
  if (!v.Open(setting)) return false;
  if (!setting.params.empty()) v.SetParams(setting.params);
  PluginState s = CaptureState(v.handle());
  setting.program = s.program;
  setting.params = s.params;
  // Without a chunk in the captured state, the setting's earlier one stays.
  if (s.isChunk) setting.chunk = s.chunk;
  return true;
}

FxChain::FxChain(const std::vector<FxSetting>& settings, const FxSetting* temporary) {
  // Null effects are kept so that member i still belongs to setting i; after two settings, the
  // temporary one is member 2.
  for (const FxSetting& s : settings) members_.push_back({MakeEffect(s), s.on});
  if (temporary) members_.push_back({MakeEffect(*temporary), temporary->on});
}

// Mixing thread: the members in order.
void FxChain::Process(float* io, int frames) {
  for (const Member& m : members_)
    if (m.effect && m.on) m.effect->Process(io, frames);
}

void KnowPluginFile(const std::string& path) {
  if (path.empty()) return;
  std::lock_guard<std::mutex> g(g_knownLock);
  g_knownFiles.insert(path);
}

// Compares the exact text: another spelling of the same path does not match.
bool IsKnownPluginFile(const std::string& path) {
  std::lock_guard<std::mutex> g(g_knownLock);
  return g_knownFiles.count(path) != 0;
}

}  // namespace audiomotor
