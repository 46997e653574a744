// MIDI input devices: the ports of the ALSA sequencer that play into others (a keyboard, another
// program's output), and the raw bytes of the one chosen, read on a thread of their own.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct _snd_seq;

namespace audiomotor {

struct SequencerPort {
  int client = 0, port = 0;
  std::string name;
};

// The ports one can subscribe to for reading, without the sequencer's own and the engine's.
// Empty where the machine has no sequencer.
std::vector<SequencerPort> ListSequencerPorts();

// The bytes of one port, each message whole with its status byte, handed to the sink on the
// reader thread as they arrive.
class SequencerInput {
 public:
  using Sink = std::function<void(const uint8_t* bytes, size_t count)>;
  ~SequencerInput() { Close(); }
  // False when the port is not there or does not let itself be read.
  bool Open(const SequencerPort& port, Sink sink);
  void Close();
  bool open() const { return seq_ != nullptr; }
  const SequencerPort& port() const { return port_; }

 private:
  void Read();
  _snd_seq* seq_ = nullptr;
  SequencerPort port_;
  int myPort_ = -1;
  int wake_[2] = {-1, -1};  // Close writes here, so the reader need not wait for input
  std::thread reader_;
  std::atomic<bool> run_{false};
  Sink sink_;
};

}  // namespace audiomotor
