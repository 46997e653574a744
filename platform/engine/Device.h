// The sound devices through SDL2 audio. A machine without a sound card gets SDL's dummy
// driver, which keeps the clock of a real device, so playback still runs and ends.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audiomotor {

struct DeviceEntry {
  uint32_t id;       // 0 the system default, n the driver's device n - 1
  std::string name;
  bool isDefault;
};

class Devices {
 public:
  using Mix = void (*)(void* context, float* out, int frames);
  using Capture = void (*)(void* context, const float* in, int frames);

  // Starts the driver (falling back to the dummy driver). False when no audio at all.
  bool Start();
  void Shutdown();
  std::vector<DeviceEntry> List(bool capture);
  // Opens playback device id (0 default); 0 or an error code of the audio library's kind.
  int OpenPlayback(uint32_t id, Mix mix, void* context);
  void ClosePlayback();
  int OpenCapture(uint32_t id, Capture cap, void* context);
  void CloseCapture();
  bool captureOpen() const { return capture_ != 0; }
  bool playbackOpen() const { return playback_ != 0; }
  double PlaybackLatencyMs() const;
  double CaptureLatencyMs() const;
  std::string driver() const { return driver_; }

 private:
  bool started_ = false;
  std::string driver_;
  uint32_t playback_ = 0, capture_ = 0;
  int playbackSamples_ = 0, captureSamples_ = 0;
  Mix mix_ = nullptr;
  Capture cap_ = nullptr;
  void* mixContext_ = nullptr;
  void* capContext_ = nullptr;
  static void PlayCallback(void* self, uint8_t* stream, int len);
  static void CaptureCallback(void* self, uint8_t* stream, int len);
  bool SwitchToDummy();
};

}  // namespace audiomotor
