/*
 * Lists the readable ports of the ALSA sequencer and reads one of them on its own thread. Open
 * connects the port, fills the members and only then starts the reader, which sleeps in poll,
 * decodes sequencer events into MIDI bytes and passes them to the sink. Close raises the stop
 * signal, wakes the reader through a pipe and joins it before releasing anything the reader uses.
 */
#include "MidiInput.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "Trace.h"

namespace audiomotor {

namespace {

constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
// A longer system-exclusive message than this is dropped: nothing here reads one.
constexpr long kLongestMessage = 1024;

// Opened non-blocking, so that snd_seq_event_input returns an error once the queue is empty and
// Read can go back to poll instead of hanging inside ALSA, where the wake pipe would not reach it.
snd_seq_t* OpenSequencer() {
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) return nullptr;
  snd_seq_set_client_name(seq, "Harmora");
  return seq;
}

// The free function is a template argument, so the deleter has no state and the unique_ptr stays
// as small as a bare pointer.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using ClientInfo = std::unique_ptr<snd_seq_client_info_t, Freer<snd_seq_client_info_t, snd_seq_client_info_free>>;
using PortInfo = std::unique_ptr<snd_seq_port_info_t, Freer<snd_seq_port_info_t, snd_seq_port_info_free>>;

}  // namespace

std::vector<SequencerPort> ListSequencerPorts() {
  std::vector<SequencerPort> out;
  snd_seq_t* seq = OpenSequencer();
  if (!seq) return out;
  const int self = snd_seq_client_id(seq);
  snd_seq_client_info_t* ci = nullptr;
  snd_seq_port_info_t* pi = nullptr;
  // If only the second allocation fails, ci is already set and has to be freed by hand, because
  // the owning pointers are made after this check.
  if (snd_seq_client_info_malloc(&ci) < 0 || snd_seq_port_info_malloc(&pi) < 0) {
    if (ci) snd_seq_client_info_free(ci);
    snd_seq_close(seq);
    return out;
  }
  ClientInfo client(ci);
  PortInfo port(pi);
  // The query moves on from the number set here, so -1 makes it begin with the first client; the
  // port number is reset likewise for each client.
  snd_seq_client_info_set_client(ci, -1);
  while (snd_seq_query_next_client(seq, ci) >= 0) {
    const int c = snd_seq_client_info_get_client(ci);
    if (c == SND_SEQ_CLIENT_SYSTEM || c == self) continue;
    snd_seq_port_info_set_client(pi, c);
    snd_seq_port_info_set_port(pi, -1);
    while (snd_seq_query_next_port(seq, pi) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(pi);
      // Both bits are required: a port with READ but without SUBS_READ leaves a mask unequal to
      // kReadable and is skipped.
      if ((caps & kReadable) != kReadable || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      const char* name = snd_seq_port_info_get_name(pi);
      out.push_back({c, snd_seq_port_info_get_port(pi), name ? name : ""});
    }
  }
  snd_seq_close(seq);
  return out;
}

bool SequencerInput::Open(const SequencerPort& port, Sink sink) {
  Close();
  snd_seq_t* seq = OpenSequencer();
  if (!seq) return false;
  const int mine = snd_seq_create_simple_port(seq, "Harmora MIDI in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  // The pipe comes last in this chain, so a failure at any step leaves no pipe ends to close.
  // Closing the sequencer also removes the port just made.
  if (mine < 0 || snd_seq_connect_from(seq, mine, port.client, port.port) < 0 || pipe(wake_) != 0) {
    DebugTrace("MIDI input %d:%d (%s) does not open.\n", port.client, port.port, port.name.c_str());
    snd_seq_close(seq);
    wake_[0] = wake_[1] = -1;
    return false;
  }
  seq_ = seq;
  port_ = port;
  myPort_ = mine;
  sink_ = std::move(sink);
  // Must be set before the thread starts, or Read could find it false and end at once.
  run_ = true;
  reader_ = std::thread([this] { Read(); });
  return true;
}

// Does nothing when no port is open, so Open and the destructor can call it freely. It must not be
// called from the sink, since that runs on the reader thread, which cannot join itself.
void SequencerInput::Close() {
  if (!seq_) return;
  // Cleared before the byte is written, so the woken reader is sure to see it.
  run_ = false;
  const char stop = 0;
  if (write(wake_[1], &stop, 1) < 0) DebugTrace("MIDI input: the reader is not woken.\n");
  if (reader_.joinable()) reader_.join();
  snd_seq_disconnect_from(seq_, myPort_, port_.client, port_.port);
  snd_seq_close(seq_);
  seq_ = nullptr;
  close(wake_[0]);
  close(wake_[1]);
  wake_[0] = wake_[1] = -1;
  sink_ = nullptr;
}

void SequencerInput::Read() {
  snd_midi_event_t* decoder = nullptr;
  if (snd_midi_event_new(kLongestMessage, &decoder) < 0) return;
  snd_midi_event_no_status(decoder, 1);  // every message with its status byte
  const int n = snd_seq_poll_descriptors_count(seq_, POLLIN);
  std::vector<pollfd> fds(size_t(n > 0 ? n : 0) + 1);
  // Slot 0 is the wake pipe and the sequencer's descriptors follow, so two of them make three
  // entries.
  fds[0] = {wake_[0], POLLIN, 0};
  snd_seq_poll_descriptors(seq_, fds.data() + 1, unsigned(fds.size() - 1), POLLIN);
  uint8_t bytes[kLongestMessage];
  while (run_) {
    // Waits without a timeout; a signal's interruption is no reason to stop.
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    if (!run_) break;
    snd_seq_event_t* ev = nullptr;
    int r;
    // Empties the queue before polling again. A lost-input report (-ENOSPC) keeps the loop going,
    // while other errors, such as -EAGAIN on an empty queue, end it.
    while ((r = snd_seq_event_input(seq_, &ev)) >= 0 || r == -ENOSPC) {
      if (r == -ENOSPC || !ev) continue;  // the sequencer dropped input it had no room for
      const long count = snd_midi_event_decode(decoder, bytes, kLongestMessage, ev);
      if (count > 0) sink_(bytes, size_t(count));
      else snd_midi_event_reset_decode(decoder);  // not a MIDI message (a port's announcement)
    }
  }
  snd_midi_event_free(decoder);
}

}  // namespace audiomotor
