/*
 * Hosts VST instruments and effects through the BASS and Plugvane libraries, which are loaded on
 * first use and shared by the whole process. Nearly every call goes through H(), which loads them
 * once and hands out a table of their functions. An instrument is a decoding channel pulled for
 * audio; an effect sits on a stream whose callback feeds it the caller's block. State is saved as
 * the plug-in's own chunk or, without one, as a marked list of parameters. Editors are kept in a
 * separate locked list, so that size changes reach their owners.
 */
#include "VstHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "Bass.h"
#include "Bytes.h"
#include "Module.h"
#include "Plugvane.h"
#include "Text.h"
#include "Trace.h"
#include "XDisplay.h"

namespace audiomotor {

std::vector<std::string> VstProgramNames(uint32_t handle);

namespace {

struct Host {
  // One attempt is made to load: after a failure, tried keeps later calls from repeating it until
  // VstShutdown resets the table.
  bool tried = false, ok = false;
  hm::ModuleHandle bass = nullptr, vm = nullptr;
  PFN_BASS_Init init = nullptr;
  PFN_BASS_Free bassFree = nullptr;
  PFN_BASS_ChannelGetData getData = nullptr;
  PFN_VM_CheckVSTFile check = nullptr;
  PFN_VM_ChannelCreate create = nullptr;
  PFN_VM_ChannelFree free = nullptr;
  PFN_VM_ProcessEventRaw raw = nullptr;
  PFN_VM_GetChunk getChunk = nullptr;
  PFN_VM_SetChunk setChunk = nullptr;
  PFN_VM_GetMidiPrograms midiPrograms = nullptr;
  PFN_BASS_StreamCreate streamCreate = nullptr;
  PFN_BASS_StreamFree streamFree = nullptr;
  PFN_VM_ChannelSetDSP setDsp = nullptr;
  PFN_VM_ChannelRemoveDSP removeDsp = nullptr;
  PFN_VM_GetParamCount paramCount = nullptr;
  PFN_VM_GetParam getParam = nullptr;
  PFN_VM_SetParam setParam = nullptr;
  PFN_VM_SetProgram setProgram = nullptr;
  PFN_VM_GetProgramCount programCount = nullptr;
  PFN_VM_GetProgramName programName = nullptr;
  PFN_VM_GetProgram getProgram = nullptr;
  PFN_VM_GetInfo getInfo = nullptr;
  PFN_VM_EmbedEditor embed = nullptr;
  PFN_VM_SetCallback setCallback = nullptr;
  bool Start() {
    if (tried) return ok;
    tried = true;
    bass = hm::LoadModule("comp.bas");
    if (!bass) { DebugTrace("comp.bas does not load.\n"); return false; }
    vm = hm::LoadModule("Plugvane.dll");
    if (!vm) { DebugTrace("Plugvane does not load.\n"); return false; }
    // The chain stops at the first function not found and leaves the later pointers null, so a
    // call needs ok or a handle that was opened after checking it.
    ok = hm::Bind(bass, "BASS_Init", init) && hm::Bind(bass, "BASS_Free", bassFree) && hm::Bind(bass, "BASS_ChannelGetData", getData) &&
         hm::Bind(vm, "VM_CheckVSTFile", check) && hm::Bind(vm, "VM_ChannelCreate", create) &&
         hm::Bind(vm, "VM_ChannelFree", free) && hm::Bind(vm, "VM_ProcessEventRaw", raw) &&
         hm::Bind(vm, "VM_GetChunk", getChunk) && hm::Bind(vm, "VM_SetChunk", setChunk) &&
         hm::Bind(vm, "VM_GetMidiPrograms", midiPrograms) && hm::Bind(bass, "BASS_StreamCreate", streamCreate) &&
         hm::Bind(bass, "BASS_StreamFree", streamFree) && hm::Bind(vm, "VM_ChannelSetDSP", setDsp) &&
         hm::Bind(vm, "VM_ChannelRemoveDSP", removeDsp) && hm::Bind(vm, "VM_GetParamCount", paramCount) &&
         hm::Bind(vm, "VM_GetParam", getParam) && hm::Bind(vm, "VM_SetParam", setParam) &&
         hm::Bind(vm, "VM_SetProgram", setProgram) && hm::Bind(vm, "VM_GetProgramCount", programCount) &&
         hm::Bind(vm, "VM_GetProgramName", programName) && hm::Bind(vm, "VM_GetProgram", getProgram) &&
         hm::Bind(vm, "VM_GetInfo", getInfo) && hm::Bind(vm, "VM_EmbedEditor", embed) &&
         hm::Bind(vm, "VM_SetCallback", setCallback);
    if (ok) init(0, 44100, 0, nullptr, nullptr);  // no device: the engine pulls the streams
    return ok;
  }
};

Host g_host;
std::mutex g_hostLock;

// The lock covers the loading, not the use of the table returned. VstShutdown must therefore not
// run while another thread still works with the host.
Host& H() {
  std::lock_guard<std::mutex> lk(g_hostLock);
  g_host.Start();
  return g_host;
}

// BASS stream flags: 32-bit float samples, and a decoding channel whose data is fetched with
// getData instead of being played.
constexpr uint32_t kFloat = 0x100, kDecode = 0x200000;

}  // namespace

bool VstAvailable() { return H().ok; }

void VstShutdown() {
  std::lock_guard<std::mutex> lk(g_hostLock);
  // The host first, then the library's mixing thread, then the library itself.
  if (g_host.vm) hm::FreeModule(g_host.vm);
  // BASS_Init runs just when the functions were all bound, so its counterpart depends on the same
  // flag.
  if (g_host.ok && g_host.bassFree) g_host.bassFree();
  if (g_host.bass) hm::FreeModule(g_host.bass);
  // A fresh table clears tried too, so the next H() loads the libraries again.
  g_host = Host();
}

// Kinds 1 and 2 are accepted, and VstListPrograms opens 2 as an instrument and anything else as an
// effect. On false, out is unchanged.
bool VstCheckFile(const std::string& path, VstFileInfo& out) {
  Host& h = H();
  if (!h.ok) return false;
  char name[64] = {};
  int id = 0, count = 0;
  int kind = h.check(path.c_str(), name, &id, &count, nullptr, nullptr);
  if (kind != 1 && kind != 2) return false;
  out.kind = kind;
  out.name = hm::FieldText(name, sizeof name);
  out.uniqueId = id;
  return true;
}

// Parameter states travel as bytes too (instrument presets, player instances): a mark, the
// program and the values, little-endian.
constexpr char kParamMark[4] = {'A', 'M', 'P', 'S'};
// Capturing and parsing share this limit, so a list made by CaptureState is not refused for its
// length.
constexpr size_t kMaxStateParams = 4096;

// The layout is 4 bytes of mark, 4 of program, 4 of count and 4 per value: three parameters make
// 24 bytes.
std::vector<uint8_t> ParamBytes(const PluginState& s) {
  hm::ByteWriter w;
  w.Bytes(kParamMark, 4);
  w.I32(s.program);
  w.U32(uint32_t(s.params.size()));
  for (float v : s.params) w.F32(v);
  return w.data();
}

bool ParseParamBytes(const std::vector<uint8_t>& b, PluginState& s) {
  if (b.size() < 12 || std::memcmp(b.data(), kParamMark, 4) != 0) return false;
  hm::ByteReader r(b.data(), b.size());
  r.Skip(4);
  s.program = r.I32();
  uint32_t n = r.U32();
  // The count is checked before it is trusted for a size, and the length must match exactly;
  // trailing bytes are refused too. s.program has already been overwritten by then, so a caller
  // must not use s after false.
  if (n > kMaxStateParams || b.size() != 12 + size_t(n) * 4) return false;
  s.params.clear();
  for (uint32_t i = 0; i < n; ++i) s.params.push_back(r.F32());
  s.isChunk = false;
  return true;
}

// Asking an open plug-in for its record would have some ask their editors for a size, so
// the id comes from the file, once per file.
int FileUniqueId(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, int> ids;
  {
    std::lock_guard<std::mutex> lk(lock);
    auto it = ids.find(path);
    if (it != ids.end()) return it->second;
  }
  // The file is checked outside the lock, so a slow plug-in does not block lookups of others. Two
  // threads may check the same file at once and store the same id. A failed check is remembered as
  // 0.
  VstFileInfo info;
  int id = VstCheckFile(path, info) ? info.uniqueId : 0;
  std::lock_guard<std::mutex> lk(lock);
  ids[path] = id;
  return id;
}

// Takes the chunk, when there is one, and the parameter values as well, but ApplyState uses the
// chunk alone if isChunk is set. The chunk is copied at once, as its memory belongs to the
// plug-in's side. A zero handle gives an empty state.
PluginState CaptureState(uint32_t handle) {
  PluginState s;
  if (!handle) return s;
  Host& h = H();
  s.program = std::max(0, h.getProgram(handle));
  int len = 0;
  auto* p = static_cast<const uint8_t*>(h.getChunk(handle, 0, &len));
  if (p && len > 0) {
    s.isChunk = true;
    s.chunk.assign(p, p + len);
  }
  int n = std::clamp(h.paramCount(handle), 0, int(kMaxStateParams));
  for (int i = 0; i < n; ++i) s.params.push_back(h.getParam(handle, i));
  return s;
}

bool ApplyState(uint32_t handle, const PluginState& s) {
  if (!handle) return false;
  Host& h = H();
  if (s.isChunk) return !s.chunk.empty() && h.setChunk(handle, 0, s.chunk.data(), int(s.chunk.size())) != 0;
  // The program comes first, because choosing one brings its own parameter values and would
  // overwrite those set below.
  if (h.programCount(handle) > 0) h.setProgram(handle, s.program);
  // Lists of different length are matched from the front: of 10 stored values, a plug-in with 8
  // parameters takes the first 8. Values that are not finite are skipped, the others held to 0 to
  // 1.
  int n = std::min<int>(std::max(0, h.paramCount(handle)), int(s.params.size()));
  for (int i = 0; i < n; ++i)
    if (std::isfinite(s.params[size_t(i)])) h.setParam(handle, i, std::clamp(s.params[size_t(i)], 0.0f, 1.0f));
  return true;
}

namespace {

struct EditorWatch {
  ResizeProc proc;
  void* user;
};
std::mutex g_editorLock;
std::vector<std::pair<uint32_t, EditorWatch>> g_editors;

// Passes a new width and height to the owner of the editor. The owner's function runs with
// g_editorLock held, so it must not call OpenEditor or CloseEditor, which take the same lock and
// would hang.
intptr_t EditorProc(uint32_t handle, uint32_t action, uintptr_t p1, uintptr_t p2, void*) {
  if (action != VM_ACTION_EDITOR_RESIZED) return 0;
  std::lock_guard<std::mutex> lk(g_editorLock);
  for (auto& [h, w] : g_editors)
    if (h == handle && w.proc) w.proc(int(p1), int(p2), w.user);
  return 1;
}

}  // namespace

bool OpenEditor(uint32_t handle, uintptr_t parent, int& width, int& height, ResizeProc onResize, void* user) {
  // Without an X server that answers the plug-in has no editor: it is asked nothing of it.
  if (!hm::XServerAnswers()) return false;
  Host& h = H();
  PluginInfo info{};
  if (!handle || !parent || !h.getInfo(handle, &info) || !info.hasEditor) return false;
  {
    std::lock_guard<std::mutex> lk(g_editorLock);
    // Registered before the editor is embedded, so that a size change reported during embedding
    // already reaches the owner. If embedding fails, CloseEditor takes the entry out again.
    g_editors.push_back({handle, {onResize, user}});
  }
  h.setCallback(handle, &EditorProc, nullptr, VM_ACTION_EDITOR_RESIZED);
  if (!h.embed(handle, parent)) {
    CloseEditor(handle);
    return false;
  }
  width = int(info.editorWidth);
  height = int(info.editorHeight);
  // If either side is unknown both are reported as 0; the editor is open all the same.
  if (width <= 0 || height <= 0) width = height = 0;
  return true;
}

// The editor and its callback are taken down before the lock is taken, since a resize reported
// meanwhile needs that lock in EditorProc.
void CloseEditor(uint32_t handle) {
  Host& h = H();
  if (handle) {
    h.embed(handle, 0);
    h.setCallback(handle, nullptr, nullptr, 0);
  }
  std::lock_guard<std::mutex> lk(g_editorLock);
  g_editors.erase(std::remove_if(g_editors.begin(), g_editors.end(), [&](auto& x) { return x.first == handle; }),
                  g_editors.end());
}

std::vector<std::string> VstProgramNames(uint32_t handle) {
  std::vector<std::string> names;
  Host& h = H();
  int n = std::clamp(h.programCount(handle), 0, 1024);
  for (int i = 0; i < n; ++i) {
    const char* p = h.programName(handle, i);
    // A missing name becomes an empty string, so positions in the list remain program numbers.
    names.push_back(p ? hm::FieldText(p, 64) : std::string());
  }
  return names;
}

// Opens the plug-in just to read the names; the local object closes it on return. A plug-in that
// does not open gives an empty list.
std::vector<std::string> VstListPrograms(const std::string& path, int kind) {
  if (kind == 2) {
    VstInstrument inst;
    if (!inst.Open(path, {})) return {};
    return inst.ProgramNames();
  }
  VstEffectHost fx;
  if (!fx.Open(path, 0)) return {};
  return fx.ProgramNames();
}

VstInstrument::~VstInstrument() {
  if (handle_) H().free(handle_);
}

bool VstInstrument::Open(const std::string& path, const std::vector<uint8_t>& state) {
  Host& h = H();
  if (!h.ok) return false;
  handle_ = h.create(44100, 2, path.c_str(), kFloat | kDecode);
  if (!handle_) {
    DebugTrace("VST instrument %s does not open.\n", path.c_str());
    return false;
  }
  // The result of SetState is not passed on: an instrument that refuses its state still opens,
  // with its own defaults.
  if (!state.empty()) SetState(state);
  return true;
}

void VstInstrument::Send(uint8_t status, uint8_t d1, uint8_t d2) {
  if (!handle_) return;
  // The three bytes travel in the pointer itself, marked by a length of 0: 0x90, 0x3C, 0x64 become
  // 0x903C64.
  uintptr_t packed = (uintptr_t(status) << 16) | (uintptr_t(d1) << 8) | d2;
  H().raw(handle_, reinterpret_cast<const void*>(packed), 0);
}

// Adds to what is in out, as interleaved stereo: 512 frames are 1024 floats or 4096 bytes.
void VstInstrument::RenderAdd(float* out, int frames) {
  if (!handle_ || frames <= 0) return;
  buf_.resize(size_t(frames) * 2);
  uint32_t got = H().getData(handle_, buf_.data(), uint32_t(buf_.size() * 4));
  // This value is the BASS error result. The mask below drops the top flag bit from the byte
  // count, and after a short read the rest of out stays as it was.
  if (got == 0xFFFFFFFFu) return;
  size_t n = std::min<size_t>(buf_.size(), (got & 0x7FFFFFFF) / 4);
  for (size_t i = 0; i < n; ++i) out[i] += buf_[i];
}

std::vector<uint8_t> VstInstrument::State() const {
  if (!handle_) return {};
  PluginState s = CaptureState(handle_);
  return s.isChunk ? s.chunk : ParamBytes(s);
}

bool VstInstrument::SetState(const std::vector<uint8_t>& state) {
  if (!handle_ || state.empty()) return false;
  int len = 0;
  // Whether the plug-in offers a chunk now decides how the bytes are read, matching the choice in
  // State().
  if (H().getChunk(handle_, 0, &len)) return H().setChunk(handle_, 0, state.data(), int(state.size())) != 0;
  PluginState s;
  return ParseParamBytes(state, s) && ApplyState(handle_, s);
}

// Either array may be null; one that is given needs room for 16 entries.
int VstInstrument::Programs(uint8_t* channels, char (*names)[64]) const {
  if (!handle_) return 0;
  signed char ch[16] = {};
  char text[16 * 64];
  std::memset(text, 0, sizeof text);
  int n = H().midiPrograms(handle_, ch, text);
  n = std::clamp(n, 0, 16);
  for (int i = 0; i < n; ++i) {
    if (channels) channels[i] = uint8_t(ch[i]);
    if (names) hm::CopyToField(names[i], 64, hm::FieldText(text + i * 64, 64));
  }
  return n;
}

// The effect is removed from the stream before the stream is freed. This also clears up after an
// Open that got a stream but no effect.
VstEffectHost::~VstEffectHost() {
  if (handle_) H().removeDsp(stream_, handle_);
  if (stream_) H().streamFree(stream_);
}

bool VstEffectHost::Open(const std::string& path, int program) {
  Host& h = H();
  if (!h.ok) return false;
  // The stream keeps this as the callback's user pointer, so the object must not move while it is
  // open.
  stream_ = h.streamCreate(44100, 2, kFloat | kDecode, &VstEffectHost::Feed, this);
  if (!stream_) return false;
  handle_ = h.setDsp(stream_, path.c_str(), 0, 0);
  if (!handle_) {
    DebugTrace("VST effect %s does not open.\n", path.c_str());
    return false;
  }
  if (program > 0) h.setProgram(handle_, program);
  return true;
}

// Copies what is left of the input and fills up with silence. With 4096 bytes wanted and 600
// floats left, 2400 bytes are copied and 1696 zeroed. Returning the full length keeps the stream
// from ending.
uint32_t VstEffectHost::Feed(uint32_t, void* buffer, uint32_t length, void* user) {
  auto* self = static_cast<VstEffectHost*>(user);
  size_t n = std::min<size_t>(length / 4, self->inLeft_);
  std::memcpy(buffer, self->in_, n * 4);
  std::memset(static_cast<float*>(buffer) + n, 0, length - n * 4);
  self->in_ += n;
  self->inLeft_ -= n;
  return length;
}

void VstEffectHost::Process(float* io, int frames) {
  if (!handle_ || frames <= 0) return;
  // The input must be set before getData, which calls Feed to fetch it. The result goes to out_,
  // because Feed is still reading io; on an error io keeps the unprocessed sound.
  in_ = io;
  inLeft_ = size_t(frames) * 2;
  out_.resize(size_t(frames) * 2);
  uint32_t got = H().getData(stream_, out_.data(), uint32_t(out_.size() * 4));
  if (got == 0xFFFFFFFFu) return;
  size_t n = std::min<size_t>(out_.size(), (got & 0x7FFFFFFF) / 4);
  std::memcpy(io, out_.data(), n * 4);
}

std::vector<std::string> VstInstrument::ProgramNames() const { return handle_ ? VstProgramNames(handle_) : std::vector<std::string>(); }
std::vector<std::string> VstEffectHost::ProgramNames() const { return handle_ ? VstProgramNames(handle_) : std::vector<std::string>(); }

int VstEffectHost::ParamCount() const { return handle_ ? std::max(0, H().paramCount(handle_)) : 0; }

std::vector<float> VstEffectHost::Params() const {
  std::vector<float> v;
  for (int i = 0, n = ParamCount(); i < n; ++i) v.push_back(H().getParam(handle_, i));
  return v;
}

void VstEffectHost::SetParams(const std::vector<float>& values) {
  // The shorter of the two lists sets the number of values written. Without an open effect
  // ParamCount is 0 and nothing is called.
  int n = std::min<int>(ParamCount(), int(values.size()));
  for (int i = 0; i < n; ++i) H().setParam(handle_, i, values[size_t(i)]);
}

}  // namespace audiomotor
