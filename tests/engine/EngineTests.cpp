// The engine through its exports: sound fonts, the composed song, export, transport,
// auditions, live notes, devices and melody import.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "EngineApi.h"

namespace {

// The engine is shut down as the program does at its end, so the plug-in host ends first.
class Shutdown : public ::testing::Environment {
 public:
  // googletest calls this once after the last test. The check on the module matters because every
  // entry of the function table stays null when the library did not load, and calling through it
  // would crash the test program instead of reporting the failure.
  void TearDown() override {
    if (Api().module) Api().MM_DestroyObjects();
  }
};
// The constant exists for its initialiser, which registers the environment before main runs the
// tests. googletest owns the object from then on, so nothing here may delete it.
const auto* const kShutdown = ::testing::AddGlobalTestEnvironment(new Shutdown);

// Every test shares the single engine that Api() creates, so nothing a test sets goes away by
// itself. SetUp brings back the project, tempo, meter and accompaniment volume; a test that alters
// other settings, such as the default font, has to put them back itself.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Api().module, nullptr) << "Audiomotor.so does not load (is HARMORA_BIN set?)";
    // An export that was not found leaves a null pointer, so this check comes before the first
    // call through the table, and its message names the first missing one.
    ASSERT_TRUE(Api().missing.empty()) << Api().missing.front();
    a = &Api();
    a->MM_Stop();
    a->MM_ResetProject();
    a->MM_SetTempo(120);
    a->MM_SetTimeSignature(0);
    // AccompanimentVolumeScalesTheExport leaves this volume at 0.5. Without setting it again, the
    // level comparisons of later tests would depend on the order in which they run.
    a->MM_SetStreamVolume(MM_STREAM_ACCOMPANIMENT, 1.0f);
    dir = TempDir();
    win = CreateMessageWindow();
  }
  void TearDown() override {
    // Playback and record tests hand the window to the engine for its messages, so the engine is
    // stopped before the window goes.
    a->MM_Stop();
    DestroyMessageWindow(win);
    // With an error code remove_all reports a failure instead of throwing, so a file that cannot
    // be removed does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A record of the caller's kind: the font's path in its first 256 bytes.
  static std::vector<char> FontRecord(const std::string& path) {
    std::vector<char> r(512, 0);
    // The bound of 256 cuts a longer path and still ends it with a zero inside its field; the
    // other 256 bytes stay zero.
    std::snprintf(r.data(), 256, "%s", path.c_str());
    return r;
  }
  // Two channel groups of `bars` bars: a melody on group 0, bass and drums on group 1.
  void LoadSong(int bars, uint8_t melodyProgram = 0) {
    auto melody = TrackChunk("Melody", Tune(bars), {{0, melodyProgram}});
    auto bass = TrackChunk("Bass", Tune(bars, 1, 36), {{1, 33}});
    std::vector<Note> drums;
    // One hit a beat, 36 on even beats and 38 on odd ones, each half a beat long. Two bars give
    // eight hits, the last at tick 7 * 192 = 1344, ending at 1440 and so before the song's end at
    // 1536.
    for (int i = 0; i < bars * 4; ++i) drums.push_back({uint32_t(i * 192), 96, 9, uint8_t(i % 2 ? 38 : 36), 110});
    auto drumTrack = TrackChunk("Drums", drums);
    ASSERT_EQ(a->MM_LoadCompose(0, melody.data(), int(melody.size()), 0xFF, nullptr), 0);
    // Both MTrk chunks go in as one block, so one group can hold several tracks.
    // MidiExportEqualsTheComposedNotes relies on this when it counts four tracks.
    auto group1 = Concat({bass, drumTrack});
    ASSERT_EQ(a->MM_LoadCompose(1, group1.data(), int(group1.size()), 0xFF, nullptr), 0);
  }
  Sound ExportWave(const std::string& name) {
    std::string path = dir + "/" + name;
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value. If
    // the export fails, the caller gets a Sound with no frames whose Rms is 0, and its own checks
    // then fail too.
    EXPECT_EQ(a->MM_Save(win, 0x600, path.c_str(), MM_FILE_WAVE), 0);
    Sound s;
    EXPECT_TRUE(ReadWave(path, s));
    return s;
  }
  EngineApi* a = nullptr;
  std::string dir;
  HWND win = 0;
};

TEST_F(Engine, VersionAndEveryExportBound) {
  // SetUp has already refused to go on with any export missing, so only the version is left to
  // compare.
  EXPECT_EQ(a->MM_GetVersion(), 0x20002);
}

TEST_F(Engine, DebianSoundFontPresetsListed) {
  char name[80 + 8];
  // Guard bytes: the engine may fill 80 bytes of name and 128 entries of each list, and the bytes
  // behind them keep 0x5A unless it writes too far. Only the first 80 bytes of name are cleared.
  std::memset(name, 0x5A, sizeof name);
  std::memset(name, 0, 80);
  SoundFontPreset mel[128 + 1], drums[128 + 1];
  std::memset(mel, 0x5A, sizeof mel);
  std::memset(drums, 0x5A, sizeof drums);
  int nm = 0, nd = 0;
  ASSERT_EQ(a->MM_GetFontInfo(kSoundFont, name, &nm, mel, &nd, drums), 0);
  EXPECT_EQ(nm, 128);
  EXPECT_GE(nd, 1);
  EXPECT_LE(nd, 128);
  EXPECT_EQ(mel[0].program, 0);
  EXPECT_EQ(mel[127].program, 127);
  EXPECT_GT(std::strlen(mel[0].name), 0u);
  EXPECT_LT(std::strlen(mel[0].name), 40u);
  EXPECT_EQ(drums[0].program, 0);
  // Nothing past the stated sizes is written.
  EXPECT_EQ(uint8_t(name[80]), 0x5A);
  EXPECT_EQ(uint8_t(reinterpret_cast<uint8_t*>(&mel[128])[0]), 0x5A);
}

TEST_F(Engine, FilesThatAreNotSoundFontsRefused) {
  // The .txt file and the one without an extension are the same good font, so the refusal of the
  // first comes from its name alone. The cut file has the right name and the wrong contents.
  std::string txt = dir + "/font.txt", damaged = dir + "/cut.sf2", bare = dir + "/bare";
  std::filesystem::copy_file(kSoundFont, txt);
  std::filesystem::copy_file(kSoundFont, bare);
  auto head = Slurp(kSoundFont);
  head.resize(4000);  // the preset table is gone
  FILE* f = std::fopen(damaged.c_str(), "wb");
  std::fwrite(head.data(), 1, head.size(), f);
  std::fclose(f);
  char name[80] = {};
  SoundFontPreset mel[128], drums[128];
  int nm = 0, nd = 0;
  EXPECT_NE(a->MM_GetFontInfo(txt.c_str(), name, &nm, mel, &nd, drums), 0);
  EXPECT_NE(a->MM_GetFontInfo(damaged.c_str(), name, &nm, mel, &nd, drums), 0);
  EXPECT_NE(a->MM_GetFontInfo((dir + "/missing.sf2").c_str(), name, &nm, mel, &nd, drums), 0);
  EXPECT_NE(a->MM_GetFontInfo(nullptr, name, &nm, mel, &nd, drums), 0);
  EXPECT_EQ(a->MM_GetFontInfo(bare.c_str(), name, &nm, mel, &nd, drums), 0);  // no extension is fine
}

TEST_F(Engine, DefaultFontSingleOrExtendedSet) {
  char one[1][256] = {};
  std::snprintf(one[0], 256, "%s", kSoundFont);
  EXPECT_EQ(a->MM_SetDefaultFont(1, one), 0);
  char set[17][256] = {};
  for (auto& p : set) std::snprintf(p, 256, "%s", kSoundFont);
  EXPECT_EQ(a->MM_SetDefaultFont(17, set), 0);
  LoadSong(1);
  Sound s = ExportWave("ext.wav");
  EXPECT_GT(s.Rms(), 0.01);
  // One missing file out of seventeen is enough for the whole set to be refused.
  std::snprintf(set[5], 256, "%s/none.sf2", dir.c_str());
  EXPECT_NE(a->MM_SetDefaultFont(17, set), 0);
  // The first two entries still name a good font, so it is the count of 2 that is refused.
  EXPECT_NE(a->MM_SetDefaultFont(2, set), 0);
  // The default font outlives the test in the shared engine, so the single font is put back for
  // the tests that follow.
  EXPECT_EQ(a->MM_SetDefaultFont(1, one), 0);
}

TEST_F(Engine, WaveExportHasTheSongsLengthAndSound) {
  struct Case { int bpm, meter, bars; };
  for (Case c : {Case{120, 0, 2}, Case{90, 1, 3}, Case{150, 3, 2}}) {
    a->MM_SetTempo(c.bpm);
    a->MM_SetTimeSignature(c.meter);
    a->MM_FreeComposes();
    // Meter 0 has four quarters a bar, and the other two used here last three. The second case is
    // 3 bars * 3 quarters = 9 quarters, at 90 a minute 6 seconds or 264,600 frames.
    int quarters = c.meter == 0 ? 4 : 3;
    std::vector<Note> notes;
    // Each note stops 42 ticks before the next beat, so the last one ends before the song does.
    // The expected length therefore counts whole bars, not the end of the last note.
    for (int i = 0; i < c.bars * quarters; ++i) notes.push_back({uint32_t(i * 192), 150, 0, uint8_t(60 + i % 5), 100});
    auto chunk = TrackChunk("Piano", notes);
    ASSERT_EQ(a->MM_LoadCompose(0, chunk.data(), int(chunk.size()), 0xFF, nullptr), 0);
    Sound s = ExportWave("len.wav");
    ASSERT_EQ(s.rate, 44100);
    ASSERT_EQ(s.channels, 2);
    double seconds = c.bars * quarters * 60.0 / c.bpm;
    EXPECT_NEAR(double(s.frames()), seconds * 44100, 1.0) << c.bpm << " bpm, meter " << c.meter;
    EXPECT_GT(s.Rms(), 0.01);
    // Draining takes this export's messages off the queue, so the next case again finds its own
    // range message first. The order is part of the contract: range at the start, done with 0 at
    // the end, and 100 percent somewhere between.
    auto msgs = Drain(win);
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.front().message, unsigned(UM_JOB_RANGE));
    EXPECT_EQ(msgs.back().message, unsigned(UM_JOB_DONE));
    EXPECT_EQ(msgs.back().wParam, 0u);
    EXPECT_TRUE(std::any_of(msgs.begin(), msgs.end(), [](const MSG& m) { return m.message == UM_JOB_PROGRESS && m.wParam == 100; }));
  }
}

// Eight channel groups take turns, a bar each, with one short note at a different beat of
// every bar: the export keeps every note where the song has it, however the synthesis is
// spread over threads.
TEST_F(Engine, WaveExportKeepsEveryOnsetOfManyGroups) {
  const int bars = 16;
  // A bar is 768 ticks, and the beat moves on by one with each bar. Bar 5 starts at 3840 and its
  // note falls on beat 1, at 4032. The closest neighbours are bars 3 and 4, at 2880 and 3072,
  // still half a second apart, so one note can fade before the next is looked for.
  auto onset = [](int b) { return uint32_t(b * 768 + (b % 4) * 192); };
  for (int g = 0; g < 8; ++g) {
    std::vector<Note> notes;
    // Group g has bars g and g + 8 and uses channel g, so consecutive bars come from different
    // groups.
    for (int b = g; b < bars; b += 8) notes.push_back({onset(b), 96, uint8_t(g), uint8_t(60 + b % 12), 110});
    auto chunk = TrackChunk("Part", notes, {{uint8_t(g), 0}});
    ASSERT_EQ(a->MM_LoadCompose(g, chunk.data(), int(chunk.size()), 0xFF, nullptr), 0);
  }
  Sound s = ExportWave("turns.wav");
  ASSERT_EQ(s.channels, 2);
  const size_t bar = 2 * 44100;  // 120 beats a minute, 192 ticks a beat
  ASSERT_NEAR(double(s.frames()), double(bars * bar), 1.0);
  for (int b = 0; b < bars; ++b) {
    // At 120 beats a minute and 192 ticks a beat a second has 384 ticks. The note of bar 5, at
    // tick 4032, is expected at 10.5 seconds, frame 463,050.
    size_t expected = size_t(std::lround(onset(b) * 44100.0 / 384));
    EXPECT_GT(s.Rms(b * bar, (b + 1) * bar), 0.005) << "bar " << b;
    float peak = 0;
    for (size_t i = expected; i < expected + 4410; ++i) peak = std::max(peak, std::fabs(s.samples[i * 2]));
    // The search begins up to 100 ms before the expected onset, so a note that comes too early is
    // found as well. The minimum keeps bar 0, expected at frame 0, from wrapping the unsigned
    // subtraction.
    size_t first = expected - std::min<size_t>(expected, 4410);
    while (first < expected + 4410 && std::fabs(s.samples[first * 2]) < peak * 0.1f) ++first;
    // The onset is the first frame to reach a tenth of the note's own peak, which makes the test
    // independent of how loud each pitch is.
    EXPECT_GE(first, expected) << "bar " << b;
    EXPECT_LT(first, expected + 662) << "bar " << b;  // within 15 ms, the attack of the sound
  }
}

TEST_F(Engine, InstrumentChangeChangesTheSound) {
  auto render = [&](uint8_t program, const char* name) {
    // The old groups are dropped first, so each render holds only the new chunk with its program
    // change.
    a->MM_FreeComposes();
    auto chunk = TrackChunk("Lead", Tune(1), {{0, program}});
    EXPECT_EQ(a->MM_LoadCompose(0, chunk.data(), int(chunk.size()), 0xFF, nullptr), 0);
    return ExportWave(name);
  };
  // The second piano is rendered after the organ, so the comparison also shows that nothing of the
  // organ's program is left behind.
  Sound piano = render(0, "piano.wav"), organ = render(19, "organ.wav"), again = render(0, "again.wav");
  ASSERT_EQ(piano.frames(), organ.frames());
  double diff = 0, sameDiff = 0, level = 0;
  for (size_t i = 0; i < piano.samples.size(); ++i) {
    diff += std::fabs(piano.samples[i] - organ.samples[i]);
    sameDiff += std::fabs(piano.samples[i] - again.samples[i]);
    level += std::fabs(piano.samples[i]);
  }
  EXPECT_GT(diff / level, 0.5);
  EXPECT_LT(sameDiff / level, 1e-3);  // rendering is repeatable
}

TEST_F(Engine, Mp3ExportDecodesToTheSong) {
  LoadSong(2);
  std::string path = dir + "/song.mp3";
  ASSERT_EQ(a->MM_Save(win, 0x600, path.c_str(), MM_FILE_MP3), 0);
  Sound s;
  ASSERT_TRUE(ReadMp3(path, s));
  EXPECT_EQ(s.rate, 44100);
  EXPECT_EQ(s.channels, 2);
  // MP3 is coded in whole frames with some padding at the ends, so the length is held to a tenth
  // of a second and not to one frame as for WAVE.
  EXPECT_NEAR(double(s.frames()) / 44100, 4.0, 0.1);  // two bars at 120
  EXPECT_GT(s.Rms(), 0.01);
  Sound w = ExportWave("song.wav");
  EXPECT_NEAR(s.Rms(), w.Rms(), w.Rms() * 0.2);
}

TEST_F(Engine, TrackVolumeAndChannelVolumeOverBars) {
  LoadSong(2);
  Sound full = ExportWave("full.wav");
  // The three channels are those of LoadSong: 0 for the melody, 1 for the bass and 9 for the
  // drums. Each is silenced in both groups, so the loop need not know which group carries which.
  for (int ch : {0, 1, 9}) {
    a->MM_SetMidiTrackParam(0, ch, 0, 0);
    a->MM_SetMidiTrackParam(1, ch, 0, 0);
  }
  Sound muted = ExportWave("muted.wav");
  EXPECT_LT(muted.Rms(), full.Rms() * 0.01);
  // The reset clears the zero track volumes; without it the second half would compare against a
  // song that is still muted.
  a->MM_ResetProject();
  LoadSong(2);
  for (int ch : {0, 1, 9}) {
    // The zero applies to the first bar only: the checks below want it nearly silent and the
    // second bar sounding again. The same call with 11 in place of 12 is refused.
    ASSERT_EQ(a->MM_SetTrackEvent(12, 0, 1, ch, 0, 0), 0);
    ASSERT_EQ(a->MM_SetTrackEvent(12, 0, 1, ch, 0, 1), 0);
  }
  EXPECT_NE(a->MM_SetTrackEvent(11, 0, 1, 0, 0, 0), 0);
  Sound held = ExportWave("held.wav");
  size_t bar = 2 * 44100;
  EXPECT_LT(held.Rms(0, bar), full.Rms(0, bar) * 0.05);
  // The first 100 ms of the second bar are left out, so the change of volume at the bar line does
  // not count.
  EXPECT_GT(held.Rms(bar + 4410, 2 * bar), full.Rms(bar + 4410, 2 * bar) * 0.5);
}

TEST_F(Engine, AccompanimentVolumeScalesTheExport) {
  LoadSong(1);
  Sound full = ExportWave("a.wav");
  a->MM_SetStreamVolume(MM_STREAM_ACCOMPANIMENT, 0.5f);
  Sound half = ExportWave("b.wav");
  // The volume is a linear factor on the samples: half the volume gives half the RMS, not half the
  // loudness in decibels.
  EXPECT_NEAR(half.Rms() / full.Rms(), 0.5, 0.02);
}

TEST_F(Engine, MidiExportEqualsTheComposedNotes) {
  LoadSong(2);
  std::string path = dir + "/song.mid";
  // As the program calls it for a MIDI file it did not build: the song key in the kind.
  ASSERT_EQ(a->MM_Save(win, 0x600, path.c_str(), 2 << 8), 0);
  EXPECT_EQ(WaitFor(win, UM_JOB_DONE, 100).message, unsigned(UM_JOB_DONE));
  ReadFile f;
  ASSERT_TRUE(ReadSmf(Slurp(path), f));
  EXPECT_EQ(f.format, 1);
  EXPECT_EQ(f.division, 192);
  ASSERT_EQ(f.tracks, 4);  // conductor, melody, bass, drums
  ASSERT_EQ(f.events.size(), 4u);
  bool tempo = false, key = false;
  for (auto& m : f.metas[0]) {
    // A meta event is kept as its type followed by its data, so the tempo starts at index 1. It is
    // in microseconds a quarter: 60,000,000 / 120 = 500,000, the bytes 07 A1 20.
    if (m[0] == 0x51) tempo = (m[1] << 16 | m[2] << 8 | m[3]) == 500000;
    if (m[0] == 0x59) key = m[1] == 2 && m[2] == 0;  // D major: two sharps
  }
  EXPECT_TRUE(tempo);
  EXPECT_TRUE(key);
  // The same notes as the composed chunks, read the same way.
  auto expect = [](const std::vector<uint8_t>& chunk) {
    // ReadSmf wants a whole file, so the lone chunk gets a header for one track. Both sides then
    // pass through the same reader, and only channel messages are compared; names and ports are
    // kept apart in metas.
    std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 192};
    file.insert(file.end(), chunk.begin(), chunk.end());
    ReadFile r;
    ReadSmf(file, r);
    return r.events[0];
  };
  EXPECT_EQ(f.events[1], expect(TrackChunk("Melody", Tune(2), {{0, 0}})));
  EXPECT_EQ(f.events[2], expect(TrackChunk("Bass", Tune(2, 1, 36), {{1, 33}})));
  // Each group has its own port.
  EXPECT_EQ(f.metas[1][0], (std::vector<uint8_t>{0x21, 0}));
  // Index 0 asks for the port as the track's very first meta event, before its name. Type 0x21
  // carries the port number: 0 for the melody's group, 1 for the bass's.
  EXPECT_EQ(f.metas[2][0], (std::vector<uint8_t>{0x21, 1}));
}

TEST_F(Engine, MidiExportOfNothingReportsFailure) {
  std::string path = dir + "/empty.mid";
  // The reset in SetUp left no song. The failure has to show in three places: the return value, a
  // message with a nonzero code, and no file on the disk.
  EXPECT_NE(a->MM_Save(win, 0x600, path.c_str(), 0), 0);
  MSG m = WaitFor(win, UM_JOB_FAILED, 100);
  EXPECT_EQ(m.message, unsigned(UM_JOB_FAILED));
  EXPECT_NE(m.wParam, 0u);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Engine, SaveMidiWritesTheProgramsChunks) {
  auto chunk = TrackChunk("Piano", Tune(1));
  std::string path = dir + "/track.mid";
  ASSERT_EQ(a->MM_SaveMidi(0, chunk.data(), int(chunk.size()), -1, path.c_str(), MM_FILE_MIDI), 0);
  auto bytes = Slurp(path);
  // A bare track chunk gets a header of format 1 with two tracks at 192 ticks a quarter. The given
  // chunk is the last in the file, byte for byte, so it is compared from the end.
  const uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 192, 'M', 'T', 'r', 'k'};
  ASSERT_GE(bytes.size(), sizeof head);
  EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), bytes.end() - long(chunk.size())));
  EXPECT_TRUE(Drain(win).empty());
  // A whole file is written as it is.
  std::vector<uint8_t> whole{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 192};
  whole.insert(whole.end(), chunk.begin(), chunk.end());
  ASSERT_EQ(a->MM_SaveMidi(0, whole.data(), int(whole.size()), -1, path.c_str(), MM_FILE_MIDI), 0);
  EXPECT_EQ(Slurp(path), whole);
  // Damaged data is refused and nothing is written.
  std::string bad = dir + "/bad.mid";
  auto cut = chunk;
  // Five bytes take away the four of the end-of-track event and the last note-off's velocity, so
  // the chunk's stated length runs past its data.
  cut.resize(cut.size() - 5);
  EXPECT_NE(a->MM_SaveMidi(0, cut.data(), int(cut.size()), -1, bad.c_str(), MM_FILE_MIDI), 0);
  EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(Engine, SaveMidiRendersOneTrackToAudio) {
  auto chunk = TrackChunk("Piano", Tune(1));
  std::string path = dir + "/track.wav";
  ASSERT_EQ(a->MM_SaveMidi(win, chunk.data(), int(chunk.size()), 0xFF, path.c_str(), MM_FILE_WAVE), 0);
  Sound s;
  ASSERT_TRUE(ReadWave(path, s));
  EXPECT_NEAR(double(s.frames()), 2.0 * 44100, 1.0);
  EXPECT_GT(s.Rms(), 0.01);
  EXPECT_EQ(WaitFor(win, UM_JOB_DONE, 100).message, unsigned(UM_JOB_DONE));
}

TEST_F(Engine, CancelledExportFailsAndLeavesNoFile) {
  a->MM_SetTempo(60);
  // 64 bars at 60 beats a minute are 256 seconds of sound, which leaves time for a cancel to
  // arrive while the export still runs.
  LoadSong(64);
  std::string path = dir + "/long.wav";
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    // The request is repeated every 2 ms, since a single one could come before the export has
    // begun. The flag is atomic because both threads use it, and the thread must be joined before
    // the locals it refers to go away.
    while (!done) {
      a->MM_UserCanceled();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  int r = a->MM_Save(win, 0x600, path.c_str(), MM_FILE_WAVE);
  done = true;
  canceller.join();
  EXPECT_EQ(r, MM_ERR_CANCELED);
  MSG m = WaitFor(win, UM_JOB_FAILED, 100);
  EXPECT_EQ(m.message, unsigned(UM_JOB_FAILED));
  EXPECT_EQ(m.wParam, WPARAM(MM_ERR_CANCELED));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Engine, BadComposeDataRefused) {
  auto chunk = TrackChunk("Piano", Tune(1));
  std::vector<std::vector<uint8_t>> bad = {
      std::vector<uint8_t>(chunk.begin(), chunk.begin() + 20),                  // cut off
      std::vector<uint8_t>{'M', 'T', 'r', 'k', 0, 0, 0, 3, 0x00, 0x45, 0x10},  // data without status
      std::vector<uint8_t>{'X', 'Y', 'Z', 'W', 0, 0, 0, 0},                    // no track
  };
  // The first entry ends inside the first note-on: 8 bytes of chunk head, 9 for the name event,
  // then the delta, status and pitch without a velocity. The second has a data byte where no
  // running status exists yet.
  for (auto& b : bad) EXPECT_NE(a->MM_LoadCompose(0, b.data(), int(b.size()), 0xFF, nullptr), 0);
  EXPECT_NE(a->MM_LoadCompose(0, nullptr, 10, 0xFF, nullptr), 0);
  EXPECT_NE(a->MM_LoadCompose(0, chunk.data(), int(chunk.size()), 0x80, nullptr), 0);  // no such VSTi
  auto rec = FontRecord(kSoundFont);
  EXPECT_EQ(a->MM_LoadCompose(0, chunk.data(), int(chunk.size()), 3, rec.data()), 0);
}

TEST_F(Engine, PlaybackEndsWithItsMessage) {
  a->MM_SetTempo(240);
  LoadSong(1);  // one second
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(a->MM_Play(win, 0.0, 2), 0);
  MSG m = WaitFor(win, UM_PLAYBACK_ENDED, 4000);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(m.message, unsigned(UM_PLAYBACK_ENDED));
  EXPECT_GT(took, 0.8);
  EXPECT_LT(took, 3.0);
  // Seeking while playing restarts from the new place: near the end it ends soon.
  ASSERT_EQ(a->MM_Play(win, 0.0, 2), 0);
  // The song lasts one second, so a start at 0.9 leaves about a tenth of it. The limit of 0.6
  // seconds would be missed if the first play simply ran on, and the empty queue at the end shows
  // that the replaced play posts no end of its own.
  ASSERT_EQ(a->MM_Play(win, 0.9, 2), 0);
  t0 = std::chrono::steady_clock::now();
  m = WaitFor(win, UM_PLAYBACK_ENDED, 4000);
  took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(m.message, unsigned(UM_PLAYBACK_ENDED));
  EXPECT_LT(took, 0.6);
  EXPECT_TRUE(Drain(win).empty());  // one end per play
}

TEST_F(Engine, StoppedPlaybackPostsNoEnd) {
  a->MM_SetTempo(240);
  // Eight bars at 240 beats a minute last 8 seconds. Playback is stopped after about 0.3, so an
  // end message within the next 1.2 seconds could only come from the stop itself.
  LoadSong(8);  // long enough that a loaded machine still stops it before its end
  ASSERT_EQ(a->MM_Play(win, 0.0, 2), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(a->MM_GetStreamVolume(MM_STREAM_LEVEL), 0);  // the song is heard
  a->MM_Stop();
  // WaitFor gives back an empty message when its time runs out, so 0 means that nothing came.
  EXPECT_EQ(WaitFor(win, UM_PLAYBACK_ENDED, 1200).message, 0u);
}

TEST_F(Engine, AuditionPlaysAndEnds) {
  a->MM_SetTempo(240);
  auto chunk = TrackChunk("Part", Tune(1));
  EXPECT_NE(a->MM_PlayDemo(win, -1.0, -1, -1, 0xFF, nullptr), 0);  // nothing loaded
  ASSERT_EQ(a->MM_LoadDemo(chunk.data(), uint32_t(chunk.size())), 0);
  auto rec = FontRecord(kSoundFont);
  ASSERT_EQ(a->MM_PlayDemo(win, -1.0, -1, 40, 0, rec.data()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(a->MM_GetStreamVolume(MM_STREAM_LEVEL), 0);
  EXPECT_EQ(a->MM_ChangeDemoParam(3, -1), 0);
  EXPECT_EQ(WaitFor(win, UM_PLAYBACK_ENDED, 4000).message, unsigned(UM_PLAYBACK_ENDED));
  // Loading nothing is a valid call that clears the audition; the play after it is refused just as
  // it was before the first load.
  EXPECT_EQ(a->MM_LoadDemo(nullptr, 0), 0);
  EXPECT_NE(a->MM_PlayDemo(win, -1.0, -1, -1, 0xFF, nullptr), 0);
}

TEST_F(Engine, LiveNoteIsHeard) {
  ASSERT_EQ(a->MM_CreateRealTimeMIDIStream(0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // An open stream is silent until a note comes, so the level measured after the note-on belongs
  // to that note.
  EXPECT_EQ(a->MM_GetStreamVolume(MM_STREAM_LEVEL), 0);
  EXPECT_EQ(a->MM_RealTimeMIDINoteOn(60), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_GT(a->MM_GetStreamVolume(MM_STREAM_LEVEL), 0);
  EXPECT_EQ(a->MM_RealTimeMIDINoteOff(60), 0);
  // MIDI pitches end at 127.
  EXPECT_NE(a->MM_RealTimeMIDINoteOn(200), 0);
  // Raw MIDI handed in is played and kept for the reader.
  const uint8_t raw[] = {0x90, 64, 90, 0x80, 64, 0};
  EXPECT_EQ(a->MM_SetMidiInBuffer(raw, sizeof raw), 0);
  uint8_t back[4] = {};
  // Reading takes bytes out of the buffer, at most as many as asked for: of the six handed in, the
  // first call returns four and the second the remaining two.
  EXPECT_EQ(a->MM_GetMidiInBuffer(back, 4), 4);
  EXPECT_EQ(back[0], 0x90);
  EXPECT_EQ(a->MM_GetMidiInBuffer(back, 4), 2);
  EXPECT_EQ(a->MM_FreeRealTimeMIDIStream(), 0);
  EXPECT_NE(a->MM_RealTimeMIDINoteOn(60), 0);
  ASSERT_EQ(a->MM_CreateRealTimeMIDIStream(1), 0);  // the tap sound
  EXPECT_EQ(a->MM_RealTimeMIDINoteOn(42), 0);
  EXPECT_EQ(a->MM_FreeRealTimeMIDIStream(), 0);
}

TEST_F(Engine, MetronomePreviewRunsUntilStopped) {
  ASSERT_EQ(a->MM_Play(win, 0.0, MM_PLAY_METRONOME), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_GT(a->MM_GetStreamVolume(MM_STREAM_LEVEL), 0);
  a->MM_Stop();
  EXPECT_EQ(WaitFor(win, UM_PLAYBACK_ENDED, 300).message, 0u);
}

TEST_F(Engine, StreamVolumesAndLevels) {
  EXPECT_EQ(a->MM_SetStreamVolume(MM_STREAM_PLAYBACK, 0.5f), 0);
  // Volumes are set as a fraction and read back as a percentage. Values above 1 are held at 100,
  // and a stream that does not exist reads as -1.
  EXPECT_EQ(a->MM_GetStreamVolume(MM_STREAM_PLAYBACK), 50);
  EXPECT_EQ(a->MM_SetStreamVolume(MM_STREAM_RECORD, 0.25f), 0);
  EXPECT_EQ(a->MM_GetStreamVolume(MM_STREAM_RECORD), 25);
  EXPECT_EQ(a->MM_SetStreamVolume(MM_STREAM_PLAYBACK, 2.0f), 0);
  EXPECT_EQ(a->MM_GetStreamVolume(MM_STREAM_PLAYBACK), 100);
  EXPECT_EQ(a->MM_GetStreamVolume(0x99), -1);
  EXPECT_NE(a->MM_SetStreamVolume(0x99, 0.5f), 0);
  EXPECT_GE(a->MM_GetStreamVolume(MM_STREAM_LEVEL), 0);
  EXPECT_GT(a->MM_GetLatency(0), 0.0);
}

TEST_F(Engine, DeviceListsWithoutASoundCard) {
  tagDeviceInfo devs[21];
  std::memset(devs, 0x5A, sizeof devs);
  // The array has one entry more than the 20 offered, so devs[n] is a valid guard even when the
  // list is full.
  int n = a->MM_GetPlaybackDeviceInfo(20, devs);
  ASSERT_GE(n, 1);
  EXPECT_STREQ(devs[0].name, "Default");
  EXPECT_EQ(devs[0].flags & MM_DEVICE_DEFAULT, unsigned(MM_DEVICE_DEFAULT));
  EXPECT_EQ(uint8_t(reinterpret_cast<uint8_t*>(&devs[n])[0]), 0x5A);
  std::memset(devs, 0x5A, sizeof devs);
  EXPECT_EQ(a->MM_GetPlaybackDeviceInfo(1, devs), 1);
  EXPECT_EQ(uint8_t(reinterpret_cast<uint8_t*>(&devs[1])[0]), 0x5A);
  EXPECT_EQ(a->MM_GetPlaybackDeviceInfo(0, devs), 0);
  EXPECT_GE(a->MM_GetRecordDeviceInfo(20, devs), 1);
  AudioChannelInfo ch[2];
  std::memset(ch, 0x5A, sizeof ch);
  EXPECT_EQ(a->MM_GetPlaybackOutputInfo(1, ch), 1);
  EXPECT_GT(std::strlen(ch[0].name), 0u);
  EXPECT_EQ(uint8_t(ch[1].name[0]), 0x5A);
  EXPECT_EQ(a->MM_GetRecordInputInfo(20, ch), 1);
  int play = -1, out = -1, rec = -1, in = -1;
  EXPECT_EQ(a->MM_SetIODevice(&play, &out, &rec, &in), 0);
  // The defaults asked for as none come back as the devices opened: the lists' "Default".
  EXPECT_EQ(play, 0);
  EXPECT_EQ(rec, 0);
  EXPECT_EQ(out, -1);
  EXPECT_EQ(in, -1);
  play = 99;
  rec = 99;
  int r = a->MM_SetIODevice(&play, &out, &rec, &in);
  // The result packs two error codes, one in each 16-bit half, so playback and recording can fail
  // separately. A failed device also sets its index back to -1.
  EXPECT_EQ(r >> 16, MM_ERR_DEVICE);
  EXPECT_EQ(r & 0xFFFF, MM_ERR_DEVICE);
  EXPECT_EQ(play, -1);
  EXPECT_EQ(rec, -1);
  EXPECT_EQ(a->MM_CheckIODevice(&play, "Default", &rec, ""), 0x101);
  EXPECT_EQ(a->MM_CheckIODevice(&play, "No such card", &rec, "No such microphone"), 0);
  EXPECT_NE(a->MM_RestartAsioDevice(), 0);
}

TEST_F(Engine, RecordTestReportsTheLevel) {
  ASSERT_EQ(a->MM_RecordTest(win), 0);
  MSG m = WaitFor(win, UM_RECORD_VOLUME, 1000);
  EXPECT_EQ(m.message, unsigned(UM_RECORD_VOLUME));
  EXPECT_LE(m.wParam, 100u);
  a->MM_Stop();
  // Levels posted before the stop may still be queued. They are removed first, so any that arrives
  // in the following 300 ms must have been posted after it.
  Drain(win);
  EXPECT_EQ(WaitFor(win, UM_RECORD_VOLUME, 300).message, 0u);
}

TEST_F(Engine, MelodyImportedFromAMidiFile) {
  std::vector<uint8_t> conductor{'M', 'T', 'r', 'k', 0, 0, 0, 19, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                                 0x00, 0xFF, 0x58, 0x04, 3, 2, 24, 8, 0x00, 0xFF, 0x2F, 0x00};
  // At three quarters a bar is 576 ticks. The notes leave ticks 384 to 576 empty, which comes back
  // as a rest, pitch 0x80 with length 192, so three notes make four entries. The last note ends at
  // 960, inside the second bar.
  std::vector<Note> notes{{0, 192, 0, 60, 100}, {192, 192, 0, 62, 100}, {576, 384, 0, 64, 100}};
  auto file = Concat({{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 192}, conductor, TrackChunk("Melody", notes)});
  std::string path = dir + "/melody.mid";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  ASSERT_EQ(a->MM_LoadMidiMelody(win, path.c_str()), 0);
  int meter = -1, tempo = -1;
  EXPECT_EQ(a->MM_GetMelodyInfo(&meter, &tempo), 0);
  EXPECT_EQ(meter, 1);
  EXPECT_EQ(tempo, 120);
  int key = 7;
  // Null arrays ask for the count alone, which then sizes the buffers for the second call.
  int n = a->MM_GetMelodyNotes(nullptr, nullptr, &key);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(key, 0) << "C, D and E name C major";
  std::vector<uint8_t> p(static_cast<size_t>(n));
  std::vector<uint16_t> l(static_cast<size_t>(n));
  EXPECT_EQ(a->MM_GetMelodyNotes(p.data(), l.data(), nullptr), n);
  EXPECT_EQ(p, (std::vector<uint8_t>{60, 62, 0x80, 64}));
  EXPECT_EQ(l, (std::vector<uint16_t>{192, 192, 192, 384}));
  int first = -1, bars = -1;
  EXPECT_EQ(a->MM_GetMelodyBars(&first, &bars), 2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(bars, 2);
  EXPECT_NE(a->MM_LoadMidiMelody(win, (dir + "/missing.mid").c_str()), 0);
}

TEST_F(Engine, VstInstrumentFromDebianIsLoadedAndHeard) {
  const char* kars = "/usr/lib/vst/Kars-vst.so";
  const char* mverb = "/usr/lib/vst/MVerb-vst.so";
  char name[32 + 4];
  std::memset(name, 0x5A, sizeof name);
  std::memset(name, 0, 32);
  int id = 0, count = 1024;
  static char names[1024][64];
  static int32_t numbers[1024];
  int r = a->MM_GetVSTInfo(kars, name, &id, &count, names, numbers);
  ASSERT_GT(r, 0) << "dpf-plugins-vst is missing: run scripts/deps";
  // A positive result means a usable plug-in, and its lowest bit tells the two sorts apart: 0 for
  // an instrument, 1 for an effect.
  EXPECT_EQ(r & 1, 0);  // an instrument
  EXPECT_GT(std::strlen(name), 0u);
  EXPECT_EQ(uint8_t(name[32]), 0x5A);
  EXPECT_GE(count, 0);
  EXPECT_LE(count, 1024);
  // The count goes in as the room in the lists and comes out as the number of programs, so it has
  // to be set again before the next call.
  count = 1024;
  EXPECT_EQ(a->MM_GetVSTInfo(mverb, name, &id, &count, names, numbers) & 1, 1);  // an effect
  ASSERT_GE(count, 1);  // its programs, as many as the room allows
  EXPECT_LT(std::strlen(names[0]), 64u);
  EXPECT_EQ(numbers[0], 0);
  int one = 1;
  std::memset(names[1], 0x5A, 64);
  a->MM_GetVSTInfo(mverb, name, &id, &one, names, numbers);
  EXPECT_LE(one, 1);
  EXPECT_EQ(uint8_t(names[1][0]), 0x5A);
  EXPECT_LE(a->MM_GetVSTInfo(kSoundFont, name, &id, &count, names, numbers), 0);
  std::vector<char> rec(512, 0);
  std::snprintf(rec.data(), 256, "%s", kars);
  ASSERT_EQ(a->MM_LoadVSTi(0x80, rec.data()), 0);
  auto chunk = TrackChunk("Synth", Tune(1));
  // The compose data names the slot 0x80 that was just filled. BadComposeDataRefused shows the
  // same number refused while no instrument is loaded there.
  ASSERT_EQ(a->MM_LoadCompose(0, chunk.data(), int(chunk.size()), 0x80, rec.data()), 0);
  Sound s = ExportWave("vsti.wav");
  EXPECT_NEAR(double(s.frames()), 2.0 * 44100, 1.0);
  EXPECT_GT(s.Rms(), 0.005);
  // Its state, bounded by the room given.
  std::vector<uint8_t> state(100000);
  int size = int(state.size());
  // The size works the same way, room in and bytes used out. The last argument chooses the
  // direction: 0 fetches the state, 1 hands it back. An instrument without a state to give must
  // report a size of 0.
  int got = a->MM_HandleVSTiPreset(0x80, &size, state.data(), 0);
  if (got == 0) {
    EXPECT_GT(size, 0);
    EXPECT_LE(size, 100000);
    int small = 1;
    uint8_t one = 0;
    // Only a state longer than one byte can be too big for a room of one.
    if (size > 1) {
      EXPECT_NE(a->MM_HandleVSTiPreset(0x80, &small, &one, 0), 0);
    }
    EXPECT_EQ(a->MM_HandleVSTiPreset(0x80, &size, state.data(), 1), 0);
  } else {
    EXPECT_EQ(size, 0);
  }
  int w = 0, h = 0;
  EXPECT_NE(a->MM_ShowVSTEditor(win, win, &w, &h, -1, 0x80, nullptr), 0);
  EXPECT_LT(w, 0);
  EXPECT_LT(h, 0);
  EXPECT_EQ(a->MM_ShowVSTEditor(0, 0, nullptr, nullptr, 0, 0, nullptr), 0);
  EXPECT_NE(a->MM_LoadVSTi(0x81, nullptr), 0);
  std::snprintf(rec.data(), 256, "%s", mverb);
  EXPECT_NE(a->MM_LoadVSTi(0x81, rec.data()), 0);  // an effect is no instrument
  EXPECT_LT(a->MM_AudioGetLength(0), 0.0);  // an empty first track
}

}  // namespace
