// MIDI input devices on a sequencer of the test's own (FakeSequencer.h) and a sound card of the
// test's own (FakeAudioDevice.h): the sequencer's readable ports listed as devices of the MIDI
// kind, the chosen one's bytes in the raw MIDI input, its notes sounding with the program
// chosen as its recording input, the programs offered, and what a device that is gone answers.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "EngineApi.h"
#include "FakeAudioDevice.h"
#include "FakeSequencer.h"

namespace {

constexpr int kBlock = 1024;

const auto* const kShutdown = ::testing::AddGlobalTestEnvironment(new EngineShutdown);

class MidiInput : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fakeseq::Reset();
    fakeseq::AddPort(20, "USB Keyboard", 0, "USB Keyboard MIDI 1");
    fakeseq::AddPort(20, "USB Keyboard", 1, "USB Keyboard MIDI 2");
    fakeseq::AddPort(24, "Synth", 0, "Synth In", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    fakeseq::AddPort(28, "Quiet", 0, "Private",
                     SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_NO_EXPORT);
    Drain();
  }
  void TearDown() override {
    fakedevice::SetTap(nullptr);
    fakedevice::SetSpeed(1.0);
    Choose(-1, -1);  // the system's capture device again
    Drain();
    EngineTest::TearDown();
  }
  // The recording device's entries of the MIDI kind, "id name".
  std::vector<std::string> MidiDevices() {
    tagDeviceInfo d[20] = {};
    int n = a->MM_GetRecordDeviceInfo(20, d);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      if ((d[i].id & MM_DEVICE_KIND_MASK) != MM_DEVICE_KIND_MIDI_IN) continue;
      char id[16];
      std::snprintf(id, sizeof id, "%x", d[i].id);
      out.push_back(std::string(id) + " " + d[i].name + (d[i].flags == MM_DEVICE_ENABLED ? "" : " (flags)"));
    }
    return out;
  }
  // The recording device and input as the device dialog passes them; the playback side kept.
  int Choose(int device, int input) {
    chosen = device;
    input_ = input;
    return a->MM_SetIODevice(nullptr, nullptr, &chosen, &input_);
  }
  // What arrives in the raw MIDI input within a second, once count bytes are there.
  std::vector<uint8_t> Arrived(size_t count) {
    for (int i = 0; i < 200 && size_t(a->MM_GetMidiInBuffer(nullptr, 0)) < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<uint8_t> b(64);
    b.resize(size_t(std::max(0, a->MM_GetMidiInBuffer(b.data(), int(b.size())))));
    return b;
  }
  void Drain() {
    uint8_t b[256];
    while (a->MM_GetMidiInBuffer(b, sizeof b) > 0) {
    }
  }
  std::vector<std::string> Inputs() {
    std::vector<AudioChannelInfo> c(200);
    c.resize(size_t(a->MM_GetRecordInputInfo(int(c.size()), c.data())));
    std::vector<std::string> names;
    for (const AudioChannelInfo& i : c) names.push_back(i.name);
    return names;
  }

  int chosen = -1, input_ = -1;
};

TEST_F(MidiInput, TheSequencersReadablePortsAreListedAfterTheCaptureDevices) {
  EXPECT_EQ(MidiDevices(), (std::vector<std::string>{"40001 USB Keyboard MIDI 1", "40002 USB Keyboard MIDI 2"}));
  // The capture devices come first, as before; the playback side lists none of the kind.
  tagDeviceInfo d[20] = {};
  const int all = a->MM_GetRecordDeviceInfo(20, d);
  ASSERT_GT(all, 2);
  EXPECT_EQ(std::string(d[0].name), "Default");
  int n = a->MM_GetPlaybackDeviceInfo(20, d);
  for (int i = 0; i < n; ++i) EXPECT_EQ(d[i].id & MM_DEVICE_KIND_MASK, 0u) << d[i].name;
  // Listing leaves no client of the engine open.
  EXPECT_EQ(fakeseq::OpenClients(), 0);
  // Without a sequencer there are none, and the capture devices stay.
  fakeseq::SetPresent(false);
  EXPECT_TRUE(MidiDevices().empty());
  EXPECT_EQ(a->MM_GetRecordDeviceInfo(20, d), all - 2);
  EXPECT_EQ(std::string(d[0].name), "Default");
}

TEST_F(MidiInput, TheChosenDevicesBytesArriveWholeInTheRawInput) {
  MidiDevices();
  ASSERT_EQ(Choose(0x40002, 5), 0);
  EXPECT_EQ(chosen, 0x40002);
  EXPECT_EQ(input_, 5);
  EXPECT_TRUE(fakeseq::Subscribed(20, 1));
  EXPECT_FALSE(fakeseq::Subscribed(20, 0));
  fakeseq::NoteOn(20, 1, 3, 60, 100);
  fakeseq::NoteOff(20, 1, 3, 60);
  fakeseq::ProgramChange(20, 1, 3, 7);
  // Each message with its status byte, as it came; a note off as the sequencer sends it.
  EXPECT_EQ(Arrived(8), (std::vector<uint8_t>{0x93, 60, 100, 0x83, 60, 0, 0xC3, 7}));
  // Another port of the same sequencer is not read.
  fakeseq::AddPort(20, "USB Keyboard", 0, "USB Keyboard MIDI 1");
  fakeseq::NoteOn(20, 0, 0, 62, 90);
  EXPECT_TRUE(Arrived(1).empty());
  // Its record test has no level to adjust.
  EXPECT_EQ(a->MM_RecordTest(win), 0);
  a->MM_Stop();
  // Back to the capture device: the port is let go.
  ASSERT_EQ(Choose(-1, -1), 0);
  EXPECT_FALSE(fakeseq::Subscribed(20, 1));
  EXPECT_EQ(fakeseq::OpenClients(), 0);
}

TEST_F(MidiInput, AnEmptyInputGivesNothingAndLeavesTheBufferAlone) {
  uint8_t b[4] = {7, 7, 7, 7};
  EXPECT_EQ(a->MM_GetMidiInBuffer(nullptr, 0), 0);
  EXPECT_EQ(a->MM_GetMidiInBuffer(b, sizeof b), 0);
  EXPECT_EQ(b[0], 7);
}

TEST_F(MidiInput, ItsInputsAreTheProgramsItSoundsWith) {
  EXPECT_EQ(Inputs(), std::vector<std::string>{"1 + 2"});
  MidiDevices();
  ASSERT_EQ(Choose(0x40001, 0), 0);
  std::vector<std::string> programs = Inputs();
  ASSERT_EQ(programs.size(), 112u);
  EXPECT_EQ(programs[0], "Acoustic Grand Piano");
  EXPECT_EQ(programs[16], "Hammond Organ");
  EXPECT_EQ(programs[111], "Shanai");
  ASSERT_EQ(Choose(-1, -1), 0);
  EXPECT_EQ(Inputs(), std::vector<std::string>{"1 + 2"});
}

TEST_F(MidiInput, ADeviceOrProgramThatIsNotThereIsAnswered) {
  MidiDevices();
  struct Case {
    const char* name;
    std::function<void()> before;
    int device, input;
    int code, deviceBack, inputBack;
  } cases[] = {
      {"no such device", [] {}, 0x40009, 0, MM_ERR_DEVICE, -1, 0},
      {"the bare kind", [] {}, 0x40000, 0, MM_ERR_DEVICE, -1, 0},
      {"no input is the first program", [] {}, 0x40001, -1, 0, 0x40001, 0},
      {"no such program", [] {}, 0x40001, 112, MM_ERR_NOTAVAIL, 0x40001, 0},
      {"the port went away after the listing", [] { fakeseq::Reset(); }, 0x40002, 3, MM_ERR_NOTAVAIL, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    EXPECT_EQ(Choose(c.device, c.input), c.code);
    EXPECT_EQ(chosen, c.deviceBack);
    EXPECT_EQ(input_, c.inputBack);
    ASSERT_EQ(Choose(-1, -1), 0);
  }
  EXPECT_EQ(fakeseq::OpenClients(), 0);
}

TEST_F(MidiInput, ASavedDeviceIsFoundByItsName) {
  int play = 0, rec = 0;
  EXPECT_EQ(a->MM_CheckIODevice(&play, "Default", &rec, "USB Keyboard MIDI 2") & 0x100, 0x100);
  EXPECT_EQ(rec, 0x40002);
  EXPECT_EQ(a->MM_CheckIODevice(&play, "Default", &rec, "Synth In") & 0x100, 0);
}

// The output after a note of the device: its loudness soon after the start and two seconds on.
struct Loudness {
  std::vector<float> out = std::vector<float>(size_t(44100) * 4 * 2);
  std::atomic<size_t> frames{0};
  static void Block(const float* o, int n, uint64_t, double, void* user) {
    auto* r = static_cast<Loudness*>(user);
    size_t at = r->frames;
    size_t take = std::min(size_t(n), r->out.size() / 2 - at);
    std::copy(o, o + take * 2, r->out.begin() + long(at * 2));
    r->frames = at + take;
  }
  fakedevice::Tap tap{&Loudness::Block, this};
  double Rms(size_t from, size_t to) const {
    double s = 0;
    for (size_t i = from * 2; i < to * 2 && i < frames * 2; ++i) s += double(out[i]) * out[i];
    return std::sqrt(s / double(std::max<size_t>(1, (to - from) * 2)));
  }
  // Where the sound starts; frames when it does not.
  size_t Onset() const {
    for (size_t i = 0; i < frames; ++i)
      if (std::fabs(out[2 * i]) > 1e-4f) return i;
    return frames;
  }
};

TEST_F(MidiInput, ItsNotesSoundWithTheChosenProgramNotTheDevicesOwn) {
  ASSERT_TRUE(fakedevice::PlaybackOpen()) << "the engine did not open the test's sound card";
  a->MM_SetStreamVolume(MM_STREAM_PLAYBACK, 1.0f);
  fakedevice::SetBlock(kBlock);
  MidiDevices();
  // A piano dies away over two seconds where an organ holds its note.
  struct Case {
    const char* name;
    int program;
    int deviceProgram;  // the device's own choice, -1 none
    bool holds;
  } cases[] = {
      {"piano", 0, -1, false},
      {"organ", 16, -1, true},
      {"piano, the device asking for an organ", 0, 16, false},
      {"organ on the drum channel", 16, -1, true},
  };
  int caseIndex = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int channel = caseIndex++ == 3 ? 9 : 0;
    ASSERT_EQ(Choose(0x40001, c.program), 0);
    if (c.deviceProgram >= 0) fakeseq::ProgramChange(20, 0, channel, c.deviceProgram);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Loudness rec;
    fakedevice::SetSpeed(4.0);
    fakedevice::SetTap(&rec.tap);
    fakedevice::WaitBlocks(2);
    fakeseq::NoteOn(20, 0, channel, 60, 110);
    fakedevice::WaitBlocks(120);  // near three seconds
    fakedevice::SetTap(nullptr);
    fakeseq::NoteOff(20, 0, channel, 60);
    const size_t on = rec.Onset();
    ASSERT_LT(on + 44100 * 23 / 10, size_t(rec.frames)) << "the note was not heard";
    const double early = rec.Rms(on + 2205, on + 11025), late = rec.Rms(on + 88200, on + 99225);
    ASSERT_GT(early, 0.005);
    EXPECT_EQ(late / early > 0.5, c.holds) << late / early;
    ASSERT_EQ(Choose(-1, -1), 0);  // the next case on a player of its own
    fakedevice::SetSpeed(1.0);
  }
}

}  // namespace
