// A sound card of the test's own: the test program defines SDL's calls that open, start and
// close an audio device, so the engine's callbacks run on a thread the test owns, in blocks of
// the size it chooses, at the speed it chooses (a clock scaled from real time, or as fast as the
// mixing goes), with every block's output and time in view. The program must export its
// symbols (ENABLE_EXPORTS) for the engine to find these before SDL's own.
#pragma once
#include <cstdint>

namespace fakedevice {

// What every block of the playback device calls after the engine mixed it, on the device's
// thread: the output, its frames, its number (from 0) and the microseconds the mixing took.
struct Tap {
  void (*block)(const float* out, int frames, uint64_t index, double micros, void* user);
  void* user;
};

// Whether the engine has a playback device open (and started).
bool PlaybackOpen();
// The device's blocks from now on; the first block is 1024 frames at real time.
void SetBlock(int frames);
// Speed against real time; 0 runs block after block as fast as the mixing goes.
void SetSpeed(double speed);
// Counts the callback's allocations and waits with the real-time watch (RealTimeWatch.h).
void Watch(bool on);
// The tap stays the caller's; null: none.
void SetTap(const Tap* tap);
// Blocks the playback device mixed so far.
uint64_t Blocks();
// Waits until the playback device mixed `count` more blocks.
void WaitBlocks(uint64_t count);
// Queues input for the capture device: its callback gets it on the device's thread, a block
// of it before each playback block, as a duplex card on one clock delivers it. False when no
// capture device is open.
bool QueueCapture(const float* stereo, int frames);

}  // namespace fakedevice
