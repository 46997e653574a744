// The test plug-ins: one source, built once per kind with KIT_<KIND> defined. Each logs the calls
// it receives; the tests read the log through kit_log (the test loads the same library file,
// which is the same module). Kit opcodes from 1000 on let the tests make a plug-in call its
// host or change its behaviour.
#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// The kinds whose editor opens a window of its own inside the host's.
#if defined(KIT_EDITOR) || defined(KIT_SYNTHEDIT)
#define KIT_HAS_EDITOR
#include <X11/Xlib.h>
#endif

#include "Vst2.h"

// C linkage keeps the plain symbol name, so a lookup by name finds the function, and default
// visibility keeps it exported even in a build that hides symbols.
#define KIT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Kit opcodes.
enum : int32_t {
  kitCallHost = 1000,     // index = host opcode, opt = host index, value and ptr passed on
  kitSetBehaviour = 1001, // value = behaviour bits
  kitSetChunkSize = 1002, // value = bytes of the chunk answered
  kitSetParamCount = 1003,
  kitTurnKnob = 1004,     // index = parameter, opt = value, as the editor's user would
  kitGetSampleRate = 1005,
  kitGetBlockSize = 1006,
  kitSetProgramCount = 1007,
  kitSleep = 1008,        // value = milliseconds, spent inside the plug-in's lock
};

// Behaviour bits, which can be combined. kitSetBehaviour stores its value as the whole set, so 9
// turns on kTimeInProcess and kLogProcess and turns off the rest, and 0 clears them all.
enum : int32_t {
  kTimeInProcess = 1,
  kNeedIdleInProcess = 2,
  kCrashNextProcess = 4,
  kLogProcess = 8,
  kIdleAnswersZero = 16,
};

// Guards g_log, which every instance made from this loaded module shares. Log, kit_log and
// kit_clear all take it.
std::mutex g_logLock;
std::vector<std::string> g_log;
// The host's answer to amVersion, overwritten by each Create call.
intptr_t g_entryVersion = 0;
// Run by effClose, so that a test can look at what the host holds while it closes a plug-in.
void (*g_closeHook)() = nullptr;

// Declared apart from the definition because GCC does not accept the attribute in this place on a
// definition. It makes the compiler check the arguments against the format.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line is formatted on the stack before the lock is taken, so the lock covers only the list.
// Text beyond 511 characters is cut off.
void Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> g(g_logLock);
  // Bounds the memory of a long run by dropping the oldest half: at 20001 lines the first 10000
  // go, and 10002 remain once the new one is added.
  if (g_log.size() > 20000) g_log.erase(g_log.begin(), g_log.begin() + 10000);
  g_log.emplace_back(line);
}

#if defined(KIT_GAIN) || defined(KIT_MONO) || defined(KIT_MONOSTEREO) || defined(KIT_DOUBLE) || \
    defined(KIT_CHUNK) || defined(KIT_EDITOR) || defined(KIT_SHELL) || defined(KIT_OFFLINE) || \
    defined(KIT_BADMAGIC) || defined(KIT_NOINPUTS) || defined(KIT_NOENTRY)
// The kinds listed above are effects. Any other build, such as KIT_SYNTH or KIT_SYNTHEDIT, takes
// the branch below and becomes an instrument.
constexpr bool kSynth = false;
#else
constexpr bool kSynth = true;
#endif

#if defined(KIT_MONO)
constexpr int kIns = 1, kOuts = 1;
#elif defined(KIT_MONOSTEREO)
constexpr int kIns = 1, kOuts = 2;
#elif defined(KIT_SYNTH) || defined(KIT_NOINPUTS) || defined(KIT_SYNTHEDIT)
constexpr int kIns = 0, kOuts = 2;
#else
constexpr int kIns = 2, kOuts = 2;
#endif

// Sizes the parameter rows and the program names. kitSetProgramCount caps the advertised count
// here, so raising the limit means raising this constant.
constexpr int kPrograms = 4;
constexpr int kMaxParams = 16;
// Includes a long name and one with a line break and quotes, which a host has to cope with when it
// stores or shows them. Indexes from 5 on are answered with "Extra".
const char* const kParamNames[] = {"Gain", "Pan", "A name longer than twenty-three", "Mix",
                                   "Two\nlines \"quoted\""};

// One plug-in instance. Create allocates it and hands out the address of the embedded effect,
// whose object field points back here. The host's effect pointer is therefore valid only until
// effClose deletes the Kit.
struct Kit {
  vst2::Effect effect;
  vst2::HostCallback host;
  int32_t behaviour = 0;
  // Mirrored in effect.numParams. kitSetParamCount changes both together, since SetParameter and
  // GetParameter check against this one while the host reads the other.
  int32_t numParams = 3;
  int32_t program = 0;
  float params[kPrograms][kMaxParams] = {};
  char programNames[kPrograms][64] = {"Init", "Loud", "Quiet", "Wide"};
  // Backs the pointer that effGetChunk hands out, so that pointer holds only until the next
  // resize, effSetChunk or effClose.
  std::vector<unsigned char> chunk;
  // Number of bytes effGetChunk reports, separate from chunk.size(), which may be larger. Starts
  // at 0, except that Create sets 1000 for KIT_CHUNK.
  size_t chunkAnswer = 0;
  float sampleRate = 0;
  intptr_t blockSize = 0;
  // Instrument state: the held notes' level and the last key.
  float level = 0;
  int lastKey = 0;
  struct Pending {
    int32_t delta;
    unsigned char status, d1, d2;
  };
  // Events queued by effProcessEvents. In an instrument, the next Render applies them at their
  // frames and empties the list.
  std::vector<Pending> pending;
  // Describes the same 400 by 300 area as the window made in effEditOpen, so the two sizes must
  // change together.
  vst2::Rect rect{0, 0, 300, 400};
  uintptr_t window = 0;
  int shellNext = 0;
#ifdef KIT_HAS_EDITOR
  // Non-null only while the editor is open. effEditClose resets it so that effClose does not close
  // the same connection twice.
  Display* display = nullptr;
#endif
};

Kit* K(vst2::Effect* e) { return static_cast<Kit*>(e->object); }

// Maps the 0 to 1 parameter onto a gain of 0 to 2, so the initial 0.5 passes audio through
// unchanged.
float Gain(Kit* k) { return k->params[k->program][0] * 2.0f; }

void Apply(Kit* k, const Kit::Pending& p) {
  // Drops the channel from the low four bits, so 0x93 is treated as 0x90.
  unsigned kind = p.status & 0xF0;
  // A note-on with velocity 0 counts as a note-off, as MIDI defines it. Velocities add up: 127
  // contributes 1.0, so two such notes give a level of 2.0.
  if (kind == 0x90 && p.d2) {
    k->level += float(p.d2) / 127.0f;
    k->lastKey = p.d1;
  } else if (kind == 0x80 || (kind == 0x90 && !p.d2)) {
    k->level = 0;
  }
}

// Runs the requested behaviours ahead of the audio, on the thread that called process. The crash
// comes last, so the log lines and host calls of the other bits have already happened.
void BeforeProcess(Kit* k, int32_t frames) {
  if (k->behaviour & kLogProcess) Log("process %d", frames);
  if (k->behaviour & kTimeInProcess) {
    auto* t = reinterpret_cast<vst2::TimeInfo*>(
        k->host(&k->effect, vst2::amGetTime, 0, vst2::kTimeTempoValid | vst2::kTimePpqPosValid, nullptr, 0));
    if (t) Log("time flags=%x tempo=%.1f pos=%.0f", t->flags, t->tempo, t->samplePos);
  }
  if (k->behaviour & kNeedIdleInProcess) k->host(&k->effect, vst2::amNeedIdle, 0, 0, nullptr, 0);
  if (k->behaviour & kCrashNextProcess) {
    // Cleared before the fault, so a host that survives it gets a normal block next time. The
    // volatile pointer keeps the compiler from dropping the store.
    k->behaviour &= ~kCrashNextProcess;
    Log("crash");
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
}

template <typename T>
void Render(Kit* k, T** in, T** out, int32_t frames) {
  // An instrument writes its state as audio for the tests to read back: output 0 carries the level
  // and output 1 the last key over 127, so key 127 reads as 1.0.
  if (kSynth) {
    // Walks the events in arrival order and applies each from its own frame on: with a delta of
    // 10, frames 0 to 9 still show the old state. An event waits behind any earlier one in the
    // list. Those with a delta past the block are applied after its last frame rather than carried
    // over.
    size_t next = 0;
    for (int32_t f = 0; f < frames; ++f) {
      while (next < k->pending.size() && k->pending[next].delta <= f) Apply(k, k->pending[next++]);
      out[0][f] = T(k->level);
      out[1][f] = T(k->lastKey / 127.0);
    }
    while (next < k->pending.size()) Apply(k, k->pending[next++]);
    k->pending.clear();
    return;
  }
  float g = Gain(k);
  for (int32_t f = 0; f < frames; ++f) {
    // An output without a matching input takes input 0, so the one-in, two-out kind sends the same
    // signal to both sides.
    for (int o = 0; o < kOuts; ++o) out[o][f] = T(in[o < kIns ? o : 0][f] * g);
  }
}

// Create installs either this or ProcessDouble, depending on the kind, so one of them goes unused
// in each build.
[[maybe_unused]] void ProcessReplacing(vst2::Effect* e, float** in, float** out, int32_t frames) {
  Kit* k = K(e);
  BeforeProcess(k, frames);
  Render(k, in, out, frames);
}

[[maybe_unused]] void ProcessDouble(vst2::Effect* e, double** in, double** out, int32_t frames) {
  Kit* k = K(e);
  BeforeProcess(k, frames);
  Log("double %d", frames);
  Render(k, in, out, frames);
}

// Writes to the current program only. An index outside the current count is ignored and leaves no
// log line, so a line in the log means the value was stored.
void SetParameter(vst2::Effect* e, int32_t index, float value) {
  Kit* k = K(e);
  if (index < 0 || index >= k->numParams) return;
  k->params[k->program][index] = value;
  Log("setParameter %d %.3f", index, value);
}

float GetParameter(vst2::Effect* e, int32_t index) {
  Kit* k = K(e);
  if (index < 0 || index >= k->numParams) return 0.0f;
  return k->params[k->program][index];
}

void CopyText(void* ptr, const char* text) { std::strcpy(static_cast<char*>(ptr), text); }

// Answers both the standard opcodes and the kit's own. The meaning of the result depends on the
// opcode, and unknown ones return 0. The effect must not be used again after effClose.
intptr_t Dispatcher(vst2::Effect* e, int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
  Kit* k = K(e);
  switch (op) {
    case vst2::effOpen: Log("open"); return 0;
    case vst2::effClose:
      Log("close");
      // Called while the Kit still exists, so the hook can look at a host that has not yet
      // finished closing it.
      if (g_closeHook) g_closeHook();
#ifdef KIT_HAS_EDITOR
      if (k->display) XCloseDisplay(k->display);
#endif
      // Frees the effect as well, since it is a member of the Kit.
      delete k;
      return 1;
    case vst2::effSetProgram:
      Log("setProgram %ld", long(value));
      // An out-of-range program is logged but leaves the current one selected.
      if (value >= 0 && value < kPrograms) k->program = int32_t(value);
      return 0;
    case vst2::effGetProgram: return k->program;
    case vst2::effSetProgramName:
      Log("setProgramName %s", static_cast<const char*>(ptr));
      // Renames the current program and cuts the name to 63 characters.
      std::snprintf(k->programNames[k->program], 64, "%s", static_cast<const char*>(ptr));
      return 0;
    case vst2::effGetProgramName: CopyText(ptr, k->programNames[k->program]); return 0;
    case vst2::effGetProgramNameIndexed:
#ifdef KIT_GAIN
      // The gain kit names only through the current program, so hosts must switch.
      return 0;
#else
      if (index < 0 || index >= kPrograms) return 0;
      CopyText(ptr, k->programNames[index]);
      return 1;
#endif
    case vst2::effGetParamLabel: CopyText(ptr, index == 0 ? "dB" : ""); return 0;
    case vst2::effGetParamDisplay: std::sprintf(static_cast<char*>(ptr), "%.2f", GetParameter(e, index)); return 0;
    case vst2::effGetParamName:
      CopyText(ptr, index < 5 ? kParamNames[index] : "Extra");
      return 0;
    case vst2::effSetSampleRate: k->sampleRate = opt; Log("setSampleRate %.0f", opt); return 0;
    case vst2::effSetBlockSize: k->blockSize = value; Log("setBlockSize %ld", long(value)); return 0;
    case vst2::effMainsChanged:
      // The answer is discarded; what matters is that the host gets called back while it is still
      // inside its own mainsChanged call.
      k->host(e, vst2::amGetSampleRate, 0, 0, nullptr, 0);
      Log("mainsChanged %ld", long(value));
      return 0;
    case vst2::effEditGetRect:
      Log("editGetRect");
      *static_cast<vst2::Rect**>(ptr) = &k->rect;
      return 1;
    case vst2::effEditOpen: {
      Log("editOpen");
      k->window = reinterpret_cast<uintptr_t>(ptr);
#ifdef KIT_HAS_EDITOR
      // The editor uses an X connection of its own, separate from the host's. Closing it also
      // destroys the child window created through it, which is why effEditClose has no explicit
      // destroy.
      k->display = XOpenDisplay(nullptr);
      if (k->display) {
        Window child = XCreateSimpleWindow(k->display, Window(k->window), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(k->display, child);
        // Waits until the server has handled the requests, so the window exists by the time its id
        // appears in the log.
        XSync(k->display, False);
        Log("editor window %lu", child);
      }
#endif
      return 1;
    }
    case vst2::effEditClose:
      Log("editClose");
#ifdef KIT_HAS_EDITOR
      if (k->display) {
        XCloseDisplay(k->display);
        k->display = nullptr;
      }
#endif
      return 0;
    case vst2::effEditIdle: Log("editIdle"); return 0;
    case vst2::effIdle: Log("idle"); return (k->behaviour & kIdleAnswersZero) ? 0 : 1;
    case vst2::effGetChunk:
      Log("getChunk %d", index);
      // The buffer only grows here. The bytes depend on the first parameter of program 0: at 0.5
      // they start 50, 57, 64.
      if (k->chunk.size() < k->chunkAnswer) k->chunk.resize(k->chunkAnswer);
      // Whole numbers wrap into bytes; a float beyond 255 would not convert at all.
      for (size_t i = 0; i < k->chunkAnswer; ++i) k->chunk[i] = (unsigned char)(i * 7 + size_t(int(k->params[0][0] * 100)));
      *static_cast<void**>(ptr) = k->chunk.data();
      return intptr_t(k->chunkAnswer);
    case vst2::effSetChunk: {
      Log("setChunk %d %ld", index, long(value));
      const auto* p = static_cast<const unsigned char*>(ptr);
      k->chunk.assign(p, p + value);
      // Reverses the first byte of effGetChunk: 50 becomes 0.5 again. An empty chunk leaves the
      // parameter alone.
      if (value > 0) k->params[0][0] = p[0] / 100.0f;
      return 1;
    }
    case vst2::effProcessEvents: {
      auto* events = static_cast<vst2::Events*>(ptr);
      for (int i = 0; i < events->numEvents; ++i) {
        vst2::Event* ev = events->events[i];
        // Events of types other than MIDI and sysex are skipped without a log line.
        if (ev->type == vst2::kEventMidi) {
          auto* m = reinterpret_cast<vst2::MidiEvent*>(ev);
          unsigned char s = m->midiData[0], a = m->midiData[1], b = m->midiData[2];
          Log("midi %d %02x %02x %02x size=%d flags=%d", m->deltaFrames, s, a, b, m->byteSize, m->flags);
          // Copied by value, so the queue does not depend on the host's event memory after this
          // call returns.
          k->pending.push_back({m->deltaFrames, s, a, b});
        } else if (ev->type == vst2::kEventSysex) {
          auto* x = reinterpret_cast<vst2::MidiSysexEvent*>(ev);
          std::string hex;
          for (int j = 0; j < x->dumpBytes; ++j) {
            char b[4];
            std::snprintf(b, sizeof b, "%02x", (unsigned char)x->sysexDump[j]);
            hex += b;
          }
          // Two digits per byte, so Log's line limit cuts a long dump: with delta 0, 251 bytes
          // fit.
          Log("sysex %d %s", x->deltaFrames, hex.c_str());
        }
      }
      return 1;
    }
    case vst2::effConnectInput: Log("connectInput %d %ld", index, long(value)); return 1;
    case vst2::effConnectOutput: Log("connectOutput %d %ld", index, long(value)); return 1;
    case vst2::effGetPlugCategory:
#if defined(KIT_SHELL)
      // Only the shell itself reports the shell category. An instance created for a sub-plug-in
      // has had its uniqueID replaced in Create and reports as an effect.
      return k->effect.uniqueID == 0x4B697453 ? vst2::kCategoryShell : vst2::kCategoryEffect;
#elif defined(KIT_OFFLINE)
      return vst2::kCategoryOfflineProcess;
#else
      return kSynth ? vst2::kCategorySynth : vst2::kCategoryEffect;
#endif
    case vst2::effGetEffectName:
#ifdef KIT_CHUNK
      // Longer than any field a host keeps names in.
      CopyText(ptr, "Chunk kit 0123456789 0123456789 0123456789 0123456789 0123456789 0123456789 0123456789 end");
#else
      CopyText(ptr, "Kit effect with a rather long name");
#endif
      return 1;
    case vst2::effGetVendorString: CopyText(ptr, "Harmora tests"); return 1;
    case vst2::effGetProductString: CopyText(ptr, "Kit"); return 1;
    case vst2::effGetVendorVersion: return 7;
    case vst2::effCanDo:
      return std::strcmp(static_cast<const char*>(ptr), "midiProgramNames") == 0 ? 1 : 0;
    case vst2::effGetVstVersion: return 2400;
    case vst2::effSetEditKnobMode: Log("knobMode %ld", long(value)); return 1;
    case vst2::effGetCurrentMidiProgram: {
      auto* r = static_cast<vst2::MidiProgramName*>(ptr);
      // Index 3 stands for a failed query: the answer is -1 and the record stays untouched.
      if (index == 3) return -1;
      r->thisProgramIndex = index;
      return index;
    }
    case vst2::effGetMidiProgramName: {
      auto* r = static_cast<vst2::MidiProgramName*>(ptr);
      // Index 5 gives a placeholder-like name and index 6 an empty one. Others are named after the
      // thisProgramIndex found in the record, so 2 gives "Patch 2".
      if (index == 5) std::strcpy(r->name, "SELECT PATCH...");
      else if (index == 6) r->name[0] = 0;
      else std::snprintf(r->name, sizeof r->name, "Patch %d", r->thisProgramIndex);
      return 1;
    }
    case vst2::effBeginSetProgram: Log("beginSetProgram"); return 0;
    case vst2::effEndSetProgram: Log("endSetProgram"); return 0;
    case vst2::effBeginLoadBank: {
      auto* info = static_cast<vst2::PatchChunkInfo*>(ptr);
      Log("beginLoadBank %d %08x %d %d", info->version, info->pluginUniqueID, info->pluginVersion, info->numElements);
      return 0;
    }
    case vst2::effShellGetNextPlugin: {
#ifdef KIT_SHELL
      const char* names[] = {"Alpha", "Beta", "Gamma"};
      // Successive calls return 0x53420001, 0x53420002 and 0x53420003 with their names. The fourth
      // returns 0 to end the list and rewinds it, so the next scan starts at "Alpha" again.
      if (k->shellNext >= 3) {
        k->shellNext = 0;
        return 0;
      }
      CopyText(ptr, names[k->shellNext]);
      return 0x53420000 + (++k->shellNext);
#else
      return 0;
#endif
    }
    // These ask the host back: a host that called them under one of its own module locks
    // would wait for itself here.
    case vst2::effStartProcess:
      Log("startProcess %ld", long(k->host(e, vst2::amVersion, 0, 0, nullptr, 0)));
      return 0;
    case vst2::effStopProcess:
      Log("stopProcess %ld", long(k->host(e, vst2::amVersion, 0, 0, nullptr, 0)));
      return 0;

    // The host index travels in the float argument because index already holds the opcode. Floats
    // represent whole numbers exactly up to 16777216.
    case kitCallHost: return k->host(e, index, int32_t(opt), value, ptr, 0.0f);
    case kitSetBehaviour: k->behaviour = int32_t(value); return 0;
    case kitSetChunkSize: k->chunkAnswer = size_t(value); return 0;
    case kitSetParamCount:
      k->numParams = int32_t(std::min<intptr_t>(value, kMaxParams));
      e->numParams = k->numParams;
      return 0;
    // Bypasses SetParameter, so the log shows no setParameter line and the host is not notified.
    // The new value shows up when the host next asks for it.
    case kitTurnKnob: k->params[k->program][index] = opt; return 0;
    case kitGetSampleRate: return intptr_t(k->sampleRate);
    case kitGetBlockSize: return k->blockSize;
    case kitSleep: std::this_thread::sleep_for(std::chrono::milliseconds(value)); return 0;
    // Changes only the advertised count; the stored programs and the range effSetProgram accepts
    // stay as they are.
    case kitSetProgramCount: e->numPrograms = int32_t(std::min<intptr_t>(value, kPrograms)); return 0;
    default:
      // The other editor calls, which only the host's dispatcher passes on.
      if (vst2::IsEditorOpcode(op)) Log("edit %d", int(op));
      return 0;
  }
}

// Asks the host for its version before any effect exists, so the callback must accept a null
// effect. The result points into the new Kit, which lives until effClose.
vst2::Effect* Create(vst2::HostCallback host) {
  g_entryVersion = host(nullptr, vst2::amVersion, 0, 0, nullptr, 0);
  Log("entry version %ld", long(g_entryVersion));
  Kit* k = new Kit;
  // Leaves every entry not set below null or zero, such as processDoubleReplacing in the kinds
  // without double support.
  std::memset(&k->effect, 0, sizeof k->effect);
  k->host = host;
  vst2::Effect& e = k->effect;
  e.magic = vst2::kEffectMagic;
#ifdef KIT_BADMAGIC
  e.magic = 0x12345678;
#endif
  e.dispatcher = &Dispatcher;
  e.setParameter = &SetParameter;
  e.getParameter = &GetParameter;
  e.numPrograms = kPrograms;
  e.numParams = k->numParams;
  e.numInputs = kIns;
  e.numOutputs = kOuts;
  e.flags = vst2::kFlagCanReplacing;
  if (kSynth) e.flags |= vst2::kFlagIsSynth;
#ifdef KIT_CHUNK
  e.flags |= vst2::kFlagProgramChunks;
  k->chunkAnswer = 1000;
#endif
#ifdef KIT_HAS_EDITOR
  e.flags |= vst2::kFlagHasEditor;
#endif
#ifdef KIT_DOUBLE
  // Assigned rather than added, which drops kFlagCanReplacing. This kind offers double processing
  // only, and its processReplacing stays null.
  e.flags = vst2::kFlagCanDoubleReplacing;
  e.processDoubleReplacing = &ProcessDouble;
#else
  e.processReplacing = &ProcessReplacing;
#endif
  // Must be set before the effect is returned, because the callbacks reach their Kit through it.
  e.object = k;
  e.uniqueID = 0x4B697447;  // 'KitG'
  e.version = 3;
  for (auto& program : k->params) program[0] = 0.5f;
#ifdef KIT_SHELL
  // A shell host names the sub-plug-in it wants through this call; 0 means it is opening the shell
  // to list its contents.
  intptr_t sub = host(nullptr, vst2::amCurrentId, 0, 0, nullptr, 0);
  Log("entry current id %ld", long(sub));
  e.uniqueID = sub ? int32_t(sub) : 0x4B697453;  // 'KitS' is the shell itself
#endif
  return &e;
}

}  // namespace

#ifndef KIT_NOENTRY
#ifdef KIT_MONO
// Older plug-ins export only "main".
KIT_EXPORT vst2::Effect* KitOldMain(vst2::HostCallback host) __asm__("main");
// C++ reserves the name main for the program's own entry, so the function has another name in the
// source and the asm label sets the exported symbol.
KIT_EXPORT vst2::Effect* KitOldMain(vst2::HostCallback host) { return Create(host); }
#else
KIT_EXPORT vst2::Effect* VSTPluginMain(vst2::HostCallback host) { return Create(host); }
#endif
#endif

// Returns the full length without the terminator, even when the copy was cut short or buffer is
// null. A caller can ask for the size first and then pass a buffer one byte larger, though lines
// logged in between may not fit.
KIT_EXPORT int kit_log(char* buffer, int size) {
  std::lock_guard<std::mutex> g(g_logLock);
  std::string all;
  for (const std::string& line : g_log) all += line + "\n";
  if (buffer && size > 0) std::snprintf(buffer, size_t(size), "%s", all.c_str());
  return int(all.size());
}

KIT_EXPORT void kit_clear() {
  std::lock_guard<std::mutex> g(g_logLock);
  g_log.clear();
}

KIT_EXPORT long kit_entry_version() { return long(g_entryVersion); }

// Applies to every instance in this module and stays in force until replaced; null removes it.
KIT_EXPORT void kit_set_close_hook(void (*hook)()) { g_closeHook = hook; }

#ifdef KIT_NOENTRY
// Keeps Create referenced so the file builds alike.
KIT_EXPORT void* kit_unused() { return reinterpret_cast<void*>(&Create); }
#endif
