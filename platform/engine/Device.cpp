/*
 * Runs SDL2 audio for the engine: it lists the devices and keeps at most one playback and one
 * capture device open. Opening starts the driver if needed, closes the previous device of that
 * direction, and only then stores the caller's function and context, which SDL's audio thread
 * reads through the two callbacks. Audio passes as interleaved stereo floats. When the driver or
 * the default playback device fails, the dummy driver takes over.
 */
#include "Device.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "Sequence.h"
#include "Trace.h"

namespace audiomotor {

bool Devices::Start() {
  if (started_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (!SwitchToDummy()) return false;
  }
  started_ = true;
  driver_ = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
  return true;
}

bool Devices::SwitchToDummy() {
  SDL_AudioQuit();
  if (SDL_AudioInit("dummy") != 0) {
    DebugTrace("No audio driver: %s\n", SDL_GetError());
    return false;
  }
  driver_ = "dummy";
  return true;
}

void Devices::Shutdown() {
  ClosePlayback();
  CloseCapture();
  if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  started_ = false;
}

// Entry 0 is there even without a driver, so a position in this list equals the device id. SDL's
// device i gets id i + 1.
std::vector<DeviceEntry> Devices::List(bool capture) {
  std::vector<DeviceEntry> out;
  out.push_back({0, "Default", true});
  if (!started_) return out;
  int n = SDL_GetNumAudioDevices(capture ? 1 : 0);
  for (int i = 0; i < n && i < 254; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0);
    out.push_back({uint32_t(i + 1), name ? name : "", false});
  }
  return out;
}

// One frame is two floats, 8 bytes, so len 8192 gives 1024 frames. Without a mix function the
// buffer must still be filled, here with silence.
void Devices::PlayCallback(void* self, uint8_t* stream, int len) {
  auto* d = static_cast<Devices*>(self);
  int frames = len / int(2 * sizeof(float));
  if (d->mix_) d->mix_(d->mixContext_, reinterpret_cast<float*>(stream), frames);
  else std::memset(stream, 0, size_t(len));
}

void Devices::CaptureCallback(void* self, uint8_t* stream, int len) {
  auto* d = static_cast<Devices*>(self);
  if (d->cap_) d->cap_(d->capContext_, reinterpret_cast<const float*>(stream), len / int(2 * sizeof(float)));
}

static SDL_AudioSpec Wanted(bool capture, void* self) {
  SDL_AudioSpec w{};
  w.freq = kSampleRate;
  w.format = AUDIO_F32SYS;
  w.channels = 2;
  w.samples = 1024;
  w.userdata = self;
  return w;
}

int Devices::OpenPlayback(uint32_t id, Mix mix, void* context) {
  if (!started_ && !Start()) return 3;
  // Closing comes before mix_ and mixContext_ change, so no callback runs with a new function and
  // an old context.
  ClosePlayback();
  auto list = List(false);
  if (id >= list.size()) return 23;
  mix_ = mix;
  mixContext_ = context;
  SDL_AudioSpec w = Wanted(false, this), have{};
  w.callback = PlayCallback;
  const char* name = id == 0 ? nullptr : SDL_GetAudioDeviceName(int(id - 1), 0);
  playback_ = SDL_OpenAudioDevice(name, 0, &w, &have, 0);
  if (!playback_ && id == 0 && driver_ != "dummy") {
    DebugTrace("Playback device does not open (%s); no sound card, playing silently.\n", SDL_GetError());
    // SwitchToDummy quits SDL audio, which would leave capture_ holding a dead device id; capture
    // is therefore closed first and stays closed.
    CloseCapture();
    if (SwitchToDummy()) playback_ = SDL_OpenAudioDevice(nullptr, 0, &w, &have, 0);
  }
  if (!playback_) {
    DebugTrace("Playback device %u does not open: %s\n", id, SDL_GetError());
    return 3;
  }
  playbackSamples_ = have.samples;
  // SDL opens devices paused; no callback comes until this call.
  SDL_PauseAudioDevice(playback_, 0);
  return 0;
}

void Devices::ClosePlayback() {
  if (playback_) SDL_CloseAudioDevice(playback_);
  playback_ = 0;
}

int Devices::OpenCapture(uint32_t id, Capture cap, void* context) {
  if (!started_ && !Start()) return 3;
  CloseCapture();
  auto list = List(true);
  if (id >= list.size()) return 23;
  cap_ = cap;
  capContext_ = context;
  SDL_AudioSpec w = Wanted(true, this), have{};
  w.callback = CaptureCallback;
  const char* name = id == 0 ? nullptr : SDL_GetAudioDeviceName(int(id - 1), 1);
  capture_ = SDL_OpenAudioDevice(name, 1, &w, &have, 0);
  if (!capture_) {
    DebugTrace("Record device %u does not open: %s\n", id, SDL_GetError());
    return 3;
  }
  captureSamples_ = have.samples;
  SDL_PauseAudioDevice(capture_, 0);
  return 0;
}

void Devices::CloseCapture() {
  if (capture_) SDL_CloseAudioDevice(capture_);
  capture_ = 0;
}

// The length of one device buffer: 1024 frames at 44,100 Hz give about 23.2 ms.
double Devices::PlaybackLatencyMs() const { return playbackSamples_ * 1000.0 / kSampleRate; }
double Devices::CaptureLatencyMs() const { return captureSamples_ * 1000.0 / kSampleRate; }

}  // namespace audiomotor
