#include "Effects.h"

#include <algorithm>
#include <cmath>

#include "BuiltinFx.h"
#include "Sequence.h"
#include "VstHost.h"

namespace am {

namespace {

// A built-in effect of the shared effects library on the chain.
class Builtin : public Effect {
 public:
  explicit Builtin(int kind) : fx_(hm::fx::CreateEffect(kind, 2, kSampleRate)) {}
  bool ok() const { return fx_ != nullptr; }
  void Process(float* io, int frames) override { fx_->Process(io, frames); }
  void SetParams(const std::vector<float>& p) override { fx_->SetParams(p.data(), int(p.size())); }
  void Reset() override { fx_->Reset(); }

 private:
  std::unique_ptr<hm::fx::Effect> fx_;
};

class VstFx : public Effect {
 public:
  bool Open(const FxSpec& spec) {
    // Another plug-in at the file now does not get this one's state.
    if (spec.uniqueId != 0 && FileUniqueId(spec.vstPath) != spec.uniqueId) return false;
    if (!host_.Open(spec.vstPath, spec.program)) return false;
    // A kept chunk first, then the values the program set since.
    return spec.chunk.empty() || ApplyState(host_.handle(), FxState(spec, true));
  }
  void Process(float* io, int frames) override { host_.Process(io, frames); }
  void SetParams(const std::vector<float>& p) override { host_.SetParams(p); }
  void Reset() override {}
  uint32_t handle() const { return host_.handle(); }

 private:
  VstEffectHost host_;
};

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

PluginState FxState(const FxSpec& spec, bool chunkOnly) {
  PluginState s;
  s.uniqueId = spec.uniqueId;
  s.path = spec.vstPath;
  s.program = spec.program;
  s.isChunk = chunkOnly || !spec.chunk.empty();
  if (s.isChunk) s.chunk = spec.chunk;
  if (!chunkOnly) s.params = spec.params;
  return s;
}

int FxParamCount(int kind) { return hm::fx::IsBuiltinKind(kind) ? hm::fx::ParamCount(kind) : -1; }

std::vector<float> FxDefaults(int kind) {
  float v[hm::fx::kMaxParams] = {};
  int n = hm::fx::IsBuiltinKind(kind) ? hm::fx::DefaultParams(kind, v) : 0;
  return std::vector<float>(v, v + n);
}

std::unique_ptr<Effect> MakeEffect(const FxSpec& spec) {
  if (hm::fx::IsBuiltinKind(spec.kind)) {
    auto e = std::make_unique<Builtin>(spec.kind);
    if (!e->ok()) return nullptr;
    e->SetParams(spec.params.empty() ? FxDefaults(spec.kind) : spec.params);
    return e;
  }
  if (spec.kind < 0x10000 || spec.vstPath.empty()) return nullptr;
  auto v = std::make_unique<VstFx>();
  if (!v->Open(spec)) return nullptr;
  if (!spec.params.empty()) v->SetParams(spec.params);
  return v;
}

std::unique_ptr<VstEffectHost> OpenFxForEditing(const FxSpec& spec) {
  if (spec.kind < 0x10000 || spec.vstPath.empty()) return nullptr;
  if (spec.uniqueId != 0 && FileUniqueId(spec.vstPath) != spec.uniqueId) return nullptr;
  auto host = std::make_unique<VstEffectHost>();
  if (!host->Open(spec.vstPath, spec.program)) return nullptr;
  if (!spec.chunk.empty()) ApplyState(host->handle(), FxState(spec, true));
  if (!spec.params.empty()) host->SetParams(spec.params);
  return host;
}

bool CaptureFxState(FxSpec& spec) {
  if (spec.kind < 0x10000 || spec.vstPath.empty()) return false;
  VstFx v;
  if (!v.Open(spec)) return false;
  if (!spec.params.empty()) v.SetParams(spec.params);
  PluginState s = CaptureState(v.handle());
  spec.program = s.program;
  spec.params = s.params;
  if (s.isChunk) spec.chunk = s.chunk;
  return true;
}

FxChain::FxChain(const std::vector<FxSpec>& specs, const FxSpec* temporary) {
  for (const FxSpec& s : specs) {
    effects_.push_back(MakeEffect(s));
    on_.push_back(s.on);
  }
  if (temporary) {
    effects_.push_back(MakeEffect(*temporary));
    on_.push_back(temporary->on);
  }
}

void FxChain::Process(float* io, int frames) {
  for (size_t i = 0; i < effects_.size(); ++i)
    if (effects_[i] && on_[i]) effects_[i]->Process(io, frames);
}

}  // namespace am
