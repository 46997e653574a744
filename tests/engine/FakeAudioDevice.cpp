/*
 * Defines SDL's open, pause and close calls itself and drives the audio callbacks from its own
 * thread, so tests need no sound hardware. Opening stores a callback, unpausing starts the thread,
 * and pausing or closing joins it. Each round delivers queued capture input, asks for a playback
 * block, hands it to the tap and sleeps to keep the pace. Capture has no thread of its own, so its
 * input moves only while playback runs. Tests steer the loop through atomics that it rereads every
 * block.
 */
#include "FakeAudioDevice.h"

#include <SDL2/SDL_audio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "RealTimeWatch.h"

namespace fakedevice {
namespace {

constexpr SDL_AudioDeviceID kPlayback = 2, kCapture = 3;

// Loop reads callback and user without the lock. That works because open and close join the thread
// before changing them, and because the thread never takes this lock, the join can happen while it
// is held.
struct Playback {
  std::mutex lock;  // open, start and close
  SDL_AudioCallback callback = nullptr;
  void* user = nullptr;
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<int> frames{1024};
  std::atomic<double> speed{1.0};
  std::atomic<bool> watch{false};
  std::atomic<const Tap*> tap{nullptr};
  std::atomic<uint64_t> blocks{0};
  ~Playback() {  // a program that never closed the device ends its thread on the way out
    running = false;
    if (thread.joinable()) thread.join();
  }
} g_play;

struct Capture {
  std::mutex lock;
  SDL_AudioCallback callback = nullptr;
  void* user = nullptr;
  std::vector<float> queued;  // stereo input not yet delivered, from `read` on
  size_t read = 0;
} g_capture;

// The capture callback with the next queued input, at most a playback block of it.
void DeliverCapture(int frames) {
  // Held during the callback too, so closing capture waits for a delivery in progress. The
  // callback must not call QueueCapture or open or close capture, as the mutex is not recursive.
  std::lock_guard<std::mutex> g(g_capture.lock);
  // Counts frames, while read counts floats. With 3000 frames queued and blocks of 1024, the
  // deliveries are 1024, 1024 and 952.
  size_t left = (g_capture.queued.size() - g_capture.read) / 2;
  if (!g_capture.callback || left == 0) return;
  size_t n = std::min(left, size_t(frames));
  g_capture.callback(g_capture.user, reinterpret_cast<Uint8*>(g_capture.queued.data() + g_capture.read),
                     int(n * 2 * sizeof(float)));
  g_capture.read += n * 2;
  if (g_capture.read == g_capture.queued.size()) {
    g_capture.queued.clear();
    g_capture.read = 0;
  }
}

void Loop() {
  using Clock = std::chrono::steady_clock;
  std::vector<float> out(65536 * 2);
  auto next = Clock::now();
  while (g_play.running) {
    int n = std::min(g_play.frames.load(), 65536);
    DeliverCapture(n);
    auto t0 = Clock::now();
    // Only the playback callback is watched; capture delivery and the tap stay outside.
    if (g_play.watch) rtwatch::Watch(true);
    g_play.callback(g_play.user, reinterpret_cast<Uint8*>(out.data()), n * int(2 * sizeof(float)));
    rtwatch::Watch(false);
    double micros = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    // The pointer is loaded once, so the check and the call use the same tap. The block number is
    // passed before it is raised, so the first block is 0.
    if (const Tap* tap = g_play.tap.load()) tap->block(out.data(), n, g_play.blocks.load(), micros, tap->user);
    g_play.blocks.fetch_add(1);
    double speed = g_play.speed;
    // A speed of 0 or less runs without sleeping. Resetting next lets a later paced speed start
    // from the present.
    if (speed <= 0) {
      next = Clock::now();
      continue;
    }
    // Adding to the previous deadline keeps late wake-ups from piling up: 1024 frames last about
    // 23.2 ms at speed 1 and 11.6 ms at speed 2.
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n / 44100.0 / speed));
    auto now = Clock::now();
    if (now - next > std::chrono::milliseconds(200)) next = now;  // fell far behind: no racing
    std::this_thread::sleep_until(next);
  }
}

void StopPlayback() {
  // The join waits out the current block and its sleep, so this must not be called from the
  // playback thread.
  g_play.running = false;
  if (g_play.thread.joinable()) g_play.thread.join();
}

}  // namespace

bool PlaybackOpen() { return g_play.running; }
void SetBlock(int frames) { g_play.frames = frames; }
void SetSpeed(double speed) { g_play.speed = speed; }
void Watch(bool on) { g_play.watch = on; }
void SetTap(const Tap* tap) { g_play.tap = tap; }
uint64_t Blocks() { return g_play.blocks; }

void WaitBlocks(uint64_t count) {
  // A block already under way counts, so waiting for 1 may see only its end; 2 guarantees one that
  // began after the call.
  uint64_t until = g_play.blocks + count;
  while (g_play.running && g_play.blocks < until) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

bool QueueCapture(const float* stereo, int frames) {
  std::lock_guard<std::mutex> g(g_capture.lock);
  if (!g_capture.callback) return false;
  g_capture.queued.insert(g_capture.queued.end(), stereo, stereo + size_t(frames) * 2);
  return true;
}

}  // namespace fakedevice

using namespace fakedevice;

extern "C" {

SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int) {
  if (!desired || desired->format != AUDIO_F32SYS || desired->channels != 2 || desired->freq != 44100) return 0;
  if (obtained) *obtained = *desired;
  if (iscapture) {
    std::lock_guard<std::mutex> g(g_capture.lock);
    g_capture.callback = desired->callback;
    g_capture.user = desired->userdata;
    return kCapture;
  }
  std::lock_guard<std::mutex> g(g_play.lock);
  StopPlayback();
  g_play.callback = desired->callback;
  g_play.user = desired->userdata;
  return kPlayback;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pauseOn) {
  // Pausing capture has no effect: input is delivered from the open on.
  if (dev != kPlayback) return;
  std::lock_guard<std::mutex> g(g_play.lock);
  if (pauseOn) {
    StopPlayback();
  } else if (!g_play.running && g_play.callback) {
    // Set before the thread starts, or Loop could find it false and end at once.
    g_play.running = true;
    g_play.thread = std::thread(Loop);
  }
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
  if (dev == kCapture) {
    std::lock_guard<std::mutex> g(g_capture.lock);
    g_capture.callback = nullptr;
    g_capture.queued.clear();
    g_capture.read = 0;
    return;
  }
  if (dev != kPlayback) return;
  std::lock_guard<std::mutex> g(g_play.lock);
  StopPlayback();  // as SDL does: no callback runs after the close
  g_play.callback = nullptr;
}

}  // extern "C"
