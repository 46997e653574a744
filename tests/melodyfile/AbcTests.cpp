// Melodies written by another program: abc2midi turns short tunes in ABC notation into MIDI
// files, and their melodies must come out as the tune is written.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "Files.h"
#include "TestSupport.h"

// Turns short ABC tunes into MIDI files with the external program abc2midi, loads them into the
// melody library and compares meter, tempo and notes with values worked out by hand. Each tune
// passes through a temporary folder and comes back as bytes in memory. Loading leaves the melody
// inside the library, where the calls for notes and file bytes find it, so a load has to come
// first. The second test sends one tune through the library's own writer and reads it again. The
// environment declared here is handed on to the child process.
extern char** environ;

namespace {

// Runs abc2midi on the text; the MIDI file's bytes, or empty when it does not run.
std::vector<uint8_t> Abc2Midi(const std::string& abc, std::string& error) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/midiforge-abc-XXXXXX";
  if (!mkdtemp(dir)) {
    error = "no temporary folder";
    return {};
  }
  const std::string in = std::string(dir) + "/tune.abc";
  const std::string out = std::string(dir) + "/tune.mid";
  // The stream is a temporary, so the text is flushed and the file closed at the end of this
  // statement, before the child starts.
  std::ofstream(in) << abc;
  std::vector<std::string> args = {"abc2midi", in, "-o", out, "-silent"};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until the spawn is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  std::vector<uint8_t> bytes;
  if (posix_spawnp(&pid, "abc2midi", &actions, nullptr, argv.data(), environ) != 0) {
    error = "abc2midi does not run; install the Debian package abcmidi (scripts/deps)";
  } else {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!hm::ReadFile(out, bytes)) error = "abc2midi wrote no file";
  }
  posix_spawn_file_actions_destroy(&actions);
  // Runs whether or not the program started. The files go first, since rmdir removes only an empty
  // folder.
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return bytes;
}

struct Tune {
  const char* name;
  const char* abc;
  int meter;
  int tempo;
  Entries entries;
};

// Lengths are at 192 ticks to the quarter. The jig's 60 dotted quarters a minute are 90 quarters.
// In the last tune the triplet gives 3 * 64 = 192, G>A gives 144 and 48, the chord keeps its top
// note, the tie joins 192 + 192, and the closing rest has no entry.
const Tune kTunes[] = {
    {"scale in 4/4",
     "X:1\nT:Scale\nM:4/4\nL:1/4\nQ:1/4=120\nK:C\nV:1\nC D E F | G2 G2 |]\n", 0, 120,
     {{60, 192}, {62, 192}, {64, 192}, {65, 192}, {67, 384}, {67, 384}}},
    {"waltz with a pickup after a rest",
     "X:2\nT:Waltz\nM:3/4\nL:1/8\nQ:1/4=100\nK:G\nV:1\nz4 D2 | G2 A2 B2 | d4 c2 | B6 |]\n", 1, 100,
     {{-1, 384}, {62, 192}, {67, 192}, {69, 192}, {71, 192}, {74, 384}, {72, 192}, {71, 576}}},
    {"jig in 6/8 with a rest",
     "X:3\nT:Jig\nM:6/8\nL:1/8\nQ:3/8=60\nK:D\nV:1\nd2e fed | A3 z3 | A3 d3 |]\n", 3, 90,
     {{74, 192}, {76, 96}, {78, 96}, {76, 96}, {74, 96}, {69, 288}, {-1, 288}, {69, 288}, {74, 288}}},
    {"triplets, dotted rhythm, a chord and a tie in 2/4",
     // abc2midi spreads the notes of a chord a few ticks apart unless told not to.
     "X:4\nT:Mixed\nM:2/4\nL:1/8\nQ:1/4=80\nK:C\n%%MIDI chordattack 0\nV:1\n(3CDE F2 | G>A B<c | [CEG]2 e2- | e2 z2 |]\n", 2, 80,
     {{60, 64}, {62, 64}, {64, 64}, {65, 192}, {67, 144}, {69, 48}, {71, 48}, {72, 144}, {67, 192}, {76, 384}}},
};

class OtherWriter : public MidiforgeTest {};

TEST_F(OtherWriter, Abc2MidiTunes) {
  for (const Tune& t : kTunes) {
    SCOPED_TRACE(t.name);
    std::string error;
    std::vector<uint8_t> file = Abc2Midi(t.abc, error);
    ASSERT_TRUE(error.empty()) << error;
    int meter = -1, tempo = -1;
    ASSERT_EQ(api().LoadBytes(file, &meter, &tempo), 0) << ToHex(file);
    EXPECT_EQ(meter, t.meter);
    EXPECT_EQ(tempo, t.tempo);
    Entries got;
    ASSERT_EQ(api().Notes(got), 0);
    EXPECT_EQ(got, t.entries) << ToHex(file);
  }
}

// FileBytes writes the melody that the first load left in the library, and the second load
// replaces it, so the notes compared come from the rewritten file.
TEST_F(OtherWriter, Abc2MidiTuneWrittenAgainReadsTheSame) {
  std::string error;
  std::vector<uint8_t> file = Abc2Midi(kTunes[3].abc, error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(api().LoadBytes(file), 0);
  int rc = -1;
  std::vector<uint8_t> again = api().FileBytes(&rc);
  ASSERT_EQ(rc, 0);
  int meter = -1, tempo = -1;
  ASSERT_EQ(api().LoadBytes(again, &meter, &tempo), 0);
  EXPECT_EQ(meter, 2);
  EXPECT_EQ(tempo, 80);
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  EXPECT_EQ(got, kTunes[3].entries);
}

}  // namespace
