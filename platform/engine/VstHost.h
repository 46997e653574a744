// VST 2 plug-ins through the plug-in host Plugvane, which runs on our audio library comp.bas:
// comp.bas is loaded first so that the host finds it. An instrument is an instance of its own
// per player (a decoding stream pulled as the player renders).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Effects.h"

namespace audiomotor {

struct VstFileInfo {
  int kind = 0;  // 1 effect, 2 instrument
  std::string name;
  int uniqueId = 0;
  std::vector<std::string> programs;
};

bool VstAvailable();
// Lets the plug-in host and the audio library go, after every instrument was freed: the host
// must end before the process does.
void VstShutdown();
bool VstCheckFile(const std::string& path, VstFileInfo& out);
// The program names of a plug-in (kind 1 effect, 2 instrument), loading it for the question.
std::vector<std::string> VstListPrograms(const std::string& path, int kind);

// The state of an open plug-in (without its identity), and a state given back to it.
PluginState CaptureState(uint32_t handle);
bool ApplyState(uint32_t handle, const PluginState& state);
// The unique id of the plug-in in a file (0 when it is none).
int FileUniqueId(const std::string& path);

// A plug-in's editor in an X11 window. Open answers the editor's size (0 x 0 for one that does
// not tell it, so the host sizes it) or false without an editor or without an X server that
// answers; resizes by the plug-in reach onResize from the plug-in's thread.
using ResizeProc = void (*)(int width, int height, void* user);
bool OpenEditor(uint32_t handle, uintptr_t parent, int& width, int& height, ResizeProc onResize, void* user);
void CloseEditor(uint32_t handle);

class VstInstrument {
 public:
  ~VstInstrument();
  bool Open(const std::string& path, const std::vector<uint8_t>& state);
  void Send(uint8_t status, uint8_t d1, uint8_t d2);
  // Adds frames of interleaved stereo output into out.
  void RenderAdd(float* out, int frames);
  // The state as bytes: the chunk, or (without chunks) the program and parameter values.
  std::vector<uint8_t> State() const;
  bool SetState(const std::vector<uint8_t>& state);
  uint32_t handle() const { return handle_; }
  // Program names by channel (16): the program number on each channel and its name.
  int Programs(uint8_t* channels, char (*names)[64]) const;
  std::vector<std::string> ProgramNames() const;

 private:
  uint32_t handle_ = 0;
  std::vector<float> buf_;
};

// A VST effect run on a decoding stream of comp.bas that the engine feeds block by block.
class VstEffectHost {
 public:
  ~VstEffectHost();
  bool Open(const std::string& path, int program);
  void Process(float* io, int frames);
  int ParamCount() const;
  std::vector<float> Params() const;
  void SetParams(const std::vector<float>& values);
  std::vector<std::string> ProgramNames() const;
  uint32_t handle() const { return handle_; }

 private:
  static uint32_t Feed(uint32_t, void* buffer, uint32_t length, void* user);
  uint32_t stream_ = 0, handle_ = 0;
  const float* in_ = nullptr;
  size_t inLeft_ = 0;
  std::vector<float> out_;
};

}  // namespace audiomotor
