// A MIDI input device on the machine's own ALSA sequencer: a virtual port the test makes is
// listed by the engine, and what the test plays into it arrives in the raw MIDI input. Skipped
// where the kernel has no sequencer (/dev/snd/seq); the engine's side is tested on a sequencer
// of the tests' own as well (MidiInputTests.cpp).
#include <alsa/asoundlib.h>

#include <filesystem>

#include "EngineApi.h"

namespace {

const auto* const kShutdown = ::testing::AddGlobalTestEnvironment(new EngineShutdown);

// A keyboard of the test's: one port others may read.
struct VirtualKeyboard {
  snd_seq_t* seq = nullptr;
  int port = -1;
  bool Open() {
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) return false;
    snd_seq_set_client_name(seq, "Harmora test keyboard");
    port = snd_seq_create_simple_port(seq, "Harmora test keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    return port >= 0;
  }
  ~VirtualKeyboard() {
    if (seq) snd_seq_close(seq);
  }
  void NoteOn(int note, int velocity) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_source(&ev, port);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    snd_seq_ev_set_noteon(&ev, 0, note, velocity);
    snd_seq_event_output_direct(seq, &ev);
  }
};

class MidiPort : public EngineTest {};

TEST_F(MidiPort, AVirtualPortIsListedAndItsNotesArrive) {
  if (!std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq)";
  VirtualKeyboard keys;
  ASSERT_TRUE(keys.Open());
  tagDeviceInfo d[20] = {};
  int n = a->MM_GetRecordDeviceInfo(20, d), id = -1;
  for (int i = 0; i < n; ++i)
    if (std::string(d[i].name) == "Harmora test keys") id = int(d[i].id);
  ASSERT_NE(id, -1) << "the port is not listed";
  EXPECT_EQ(id & MM_DEVICE_KIND_MASK, MM_DEVICE_KIND_MIDI_IN);
  int input = 0;
  ASSERT_EQ(a->MM_SetIODevice(nullptr, nullptr, &id, &input), 0);
  uint8_t drain[256];
  while (a->MM_GetMidiInBuffer(drain, sizeof drain) > 0) {
  }
  keys.NoteOn(64, 90);
  for (int i = 0; i < 200 && a->MM_GetMidiInBuffer(nullptr, 0) < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  uint8_t got[8] = {};
  ASSERT_EQ(a->MM_GetMidiInBuffer(got, sizeof got), 3);
  EXPECT_EQ(got[0], 0x90);
  EXPECT_EQ(got[1], 64);
  EXPECT_EQ(got[2], 90);
  int none = -1;
  EXPECT_EQ(a->MM_SetIODevice(nullptr, nullptr, &none, nullptr), 0);
}

}  // namespace
