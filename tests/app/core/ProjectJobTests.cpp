// The project jobs behind the progress dialog: open and save through the project file's
// reader and writer, and the export with the program's own MIDI data or the engine's render,
// its outcome and its cancel.
#include <filesystem>
#include <fstream>

#include "AudioTrack.h"
#include "Compose.h"
#include "JobFixture.h"
#include "MidiTrack.h"
#include "Project.h"

namespace {

using namespace jobtest;
namespace fs = std::filesystem;

// The engine stubs capture nothing, so they and the test bodies share state through these globals.
// Stubs append each call's text to g_calls, and g_gate can hold a stub in the middle of a job. A
// test sets the switches below before it starts a form, then checks the dialog's return value,
// JobResult and the joined call text.
Gate g_gate;
Calls g_calls;
// Returned by the MM_SaveMidi stub. When no window is passed, this return value is the only
// outcome the job gets from that call.
int g_saveMidiAnswer = 0;
bool g_holdSave = false;

class ProjectJob : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // The globals outlive each fixture object, so calls, an open gate or a held save from one test
    // would otherwise leak into the next.
    g_gate.Reset();
    g_calls.Clear();
    g_saveMidiAnswer = 0;
    g_holdSave = false;
    MM_AudioDeleteTrack = [](int) { return 0; };
    MM_SetStreamVolume = [](int, float) { return 0; };
    MM_SetTempo = [](int) { return 0; };
    MM_SetTimeSignature = [](int) { return 0; };
    MM_AudioGetLength = [](int) { return 1.0; };
    // The comma operator records the call and still yields the 0 that means success. The logged
    // kind lets one string comparison check both order and argument.
    MM_SaveProject = [](int kind, HWND, const char*) { return g_calls.Add("SaveProject(" + std::to_string(kind) + ")"), 0; };
    MM_LoadProject = [](int kind, HWND, const char*, int, uint32_t) {
      return g_calls.Add("LoadProject(" + std::to_string(kind) + ")"), 0;
    };
    CM_Compose = [](uint32_t* length, uint8_t* data, int, int, int count, tagStage*, uint8_t flag, uint32_t*,
                    uint8_t*) {
      g_calls.Add("Compose(" + std::to_string(count) + "," + std::to_string(flag) + ")");
      // Only these four bytes are produced and reported as the length, which is where the 4 in the
      // expected SaveMidi calls comes from.
      std::memcpy(data, "MTrk", 4);
      *length = 4;
      return 0;
    };
    MM_SaveMidi = [](HWND w, const uint8_t*, int length, int port, const char*, int kind) {
      g_calls.Add("SaveMidi(" + std::string(w ? "dialog" : "0") + "," + std::to_string(length) + "," +
                  std::to_string(port) + "," + std::to_string(kind) + ")");
      // With a window the end of the work arrives as a posted message. Without this post a job
      // that waits for it would not finish.
      if (w) PostMessage(w, UM_JOB_DONE, 0, 0);
      return g_saveMidiAnswer;
    };
    MM_Save = [](HWND w, int selection, const char*, int kind) {
      g_calls.Add("Save(" + std::to_string(selection) + "," + std::to_string(kind) + ")");
      // The wait has to come before the post; otherwise the job would be reported as done before
      // the test could cancel it.
      if (g_holdSave) g_gate.Wait();
      PostMessage(w, UM_JOB_DONE, 0, 0);
      return 0;
    };
    MM_SetAudioTrackParam = [](int track, int param, float value) {
      char b[64];
      std::snprintf(b, sizeof b, "AudioParam(%d,%d,%g)", track, param, value);
      return g_calls.Add(b), 0;
    };
    MM_SetMidiTrackParam = [](int, int, int, int) { return 0; };
    MM_UserCanceled = [] {
      g_calls.Add("UserCanceled");
      // Opening the gate lets the held MM_Save return, so the cancel can run to its end.
      g_gate.Open();
      return 0;
    };
    model::SongMidi->Clear();
    model::SongOpus.Clear();
  }
  void TearDown() override {
    // Opened before the stubs are removed, so that an MM_Save still waiting after a failed test is
    // released.
    g_gate.Open();
    for (auto* p : {&MM_SetTempo, &MM_SetTimeSignature}) *p = nullptr;
    MM_AudioDeleteTrack = nullptr;
    MM_SetStreamVolume = nullptr;
    MM_AudioGetLength = nullptr;
    MM_SaveProject = nullptr;
    MM_LoadProject = nullptr;
    CM_Compose = nullptr;
    MM_SaveMidi = nullptr;
    MM_Save = nullptr;
    MM_SetAudioTrackParam = nullptr;
    MM_SetMidiTrackParam = nullptr;
    MM_UserCanceled = nullptr;
    model::SongOpus.Clear();
    model::SongMidi->Clear();
    auto& tracks = model::SongAudio->tracks;
    // Entry 0 stays in the list for the next test. The others were allocated by a test and must be
    // deleted before resize drops their pointers.
    for (size_t i = 1; i < tracks.size(); ++i) delete tracks[i];
    tracks.resize(1);
    JobTest::TearDown();
  }
};

TEST_F(ProjectJob, SavedAndOpenedBehindTheDialog) {
  coretest::Home home;
  // The non-ASCII name takes the path through the wide and 8-bit conversions on both the save and
  // the open.
  const UnicodeString path = AnsiToWide(home.path + "/歌.hpj");
  {
    TProgressForm f(nullptr);
    EXPECT_EQ(f.StartSaveProject(path), mrOk);
    EXPECT_EQ(f.JobResult(), 0);
  }
  EXPECT_TRUE(fs::exists(WideToAnsi(path)));
  EXPECT_EQ(CurrentProjectPath, path);
  {
    TProgressForm f(nullptr);
    EXPECT_EQ(f.StartOpenProject(path), mrOk);
    EXPECT_EQ(f.JobResult(), 0);
  }
  EXPECT_EQ(g_calls.Joined(), "SaveProject(1) LoadProject(1)");
  // A file that is not there: the reader's code ends the job.
  TProgressForm f(nullptr);
  EXPECT_EQ(f.StartOpenProject(AnsiToWide(home.path + "/none.hpj")), mrCancel);
  // The reader's own code reaches JobResult unchanged, while the dialog itself answers only
  // mrCancel.
  EXPECT_EQ(f.JobResult(), 0x103);
}

TEST_F(ProjectJob, AMidiFileOfTheProgramsNotesIsReportedByWhatTheEngineAnswered) {
  // One stage gives Compose its count of 1.
  model::SongOpus.InsertStage(-1, new model::tagOpusStage);
  {
    TProgressForm f(nullptr);
    EXPECT_EQ(f.StartExportSong(0x200, MM_FILE_MIDI, u"/tmp/x.mid"), mrOk);
    EXPECT_EQ(f.JobResult(), 0);
  }
  EXPECT_EQ(g_calls.Joined(), "Compose(1,1) SaveMidi(0,4,-1,3)");
  // Not written: a failure, not a saved file.
  g_saveMidiAnswer = 2;
  // The arguments are the same as before, so the different outcome can come only from the engine's
  // answer of 2.
  TProgressForm f(nullptr);
  EXPECT_EQ(f.StartExportSong(0x200, MM_FILE_MIDI, u"/tmp/x.mid"), mrCancel);
  EXPECT_EQ(f.JobResult(), 2);
}

TEST_F(ProjectJob, OneMidiTrackRenderedWithItsInstrument) {
  auto* stage = new model::tagOpusStage;
  stage->kind = 0;
  stage->bars.push_back(new model::tagBar);
  model::SongOpus.InsertStage(-1, stage);
  auto* t = new model::TMidiTrack;
  t->group = 0;
  t->channel = 0;
  // A port other than the -1 of a whole-song export, so the expected call shows that it was taken
  // from this track.
  t->port = 5;
  model::SongMidi->AddTrackRecord(t, -1);
  {
    TProgressForm f(nullptr);
    // 0x201 selects the first MIDI track, where 0x200 stood for the whole song. This time the
    // dialog's window is handed to the engine.
    EXPECT_EQ(f.StartExportSong(0x201, MM_FILE_WAVE, u"/tmp/x.wav"), mrOk);
  }
  EXPECT_EQ(g_calls.Joined(), "Compose(1,0) SaveMidi(dialog,4,5,2)");
  // No such track: no data, the job fails.
  TProgressForm f(nullptr);
  EXPECT_EQ(f.StartExportSong(0x202, MM_FILE_WAVE, u"/tmp/x.wav"), mrCancel);
  EXPECT_EQ(f.JobResult(), -1);
}

TEST_F(ProjectJob, ASilencedAudioTrackIsHeardInItsOwnExportOnly) {
  StagePreset = 2;
  auto& tracks = model::SongAudio->tracks;
  // The list already holds entry 0, so two more make tracks[2] the last one. Export selection 3
  // refers to that entry, one above its index.
  for (int i = 0; i < 2; ++i) tracks.push_back(new model::TAudioTrack);
  tracks[2]->volume = 80;
  tracks[2]->flags = model::TRACK_FLAG_MUTE;
  TProgressForm f(nullptr);
  EXPECT_EQ(f.StartExportSong(3, MM_FILE_MP3, u"/tmp/x.mp3"), mrOk);
  // The volume of 80 is sent as 80 / 100 = 0.8 before the render, and 0 is sent afterwards so that
  // the track is silent again.
  EXPECT_EQ(g_calls.Joined(), "AudioParam(2,0,0.8) Save(3,1) AudioParam(2,0,0)");
}

TEST_F(ProjectJob, ACancelledExportStopsTheEngineAndLeavesNoFile) {
  coretest::Home home;
  const std::string file = home.path + "/歌.mp3";
  // The stub writes no file, so a partial one is put there first; its absence at the end shows
  // that the job removed it.
  std::ofstream(file) << "partial";
  g_holdSave = true;
  TProgressForm f(nullptr);
  bool pressed = false;
  int r = Drive(f, [&] { return f.StartExportSong(0, MM_FILE_MP3, AnsiToWide(file)); }, [&] {
    // Escape is sent once, and only after Save has been logged. An earlier key could cancel the
    // job before the engine was at work.
    if (!pressed && g_calls.Joined().find("Save(") != std::string::npos) {
      Application->InjectKeyDown(VK_ESCAPE);
      Application->InjectKeyUp(VK_ESCAPE);
      pressed = true;
    }
    return false;
  });
  EXPECT_EQ(r, mrCancel);
  EXPECT_EQ(f.JobResult(), JOB_CANCELED);
  EXPECT_NE(g_calls.Joined().find("UserCanceled"), std::string::npos);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
