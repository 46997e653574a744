// The song clock (tempo, time signature, their derived values, the position display), the song
// timer, the melody notes handed to the composition library, and the song reset, with the
// engine and the composition library replaced by recorders of their calls.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AudioTrack.h"
#include "Compose.h"
#include "Globalunit.h"
#include "MidiTrack.h"
#include "Printf.h"
#include "Undo.h"

namespace {

using namespace model;

// The tests call the song's clock, timer, melody and reset functions, then compare the global song
// state and this log of outgoing calls. The fixture points the engine's and the composition
// library's function pointers at lambdas that append one text per call, so a single string
// comparison checks which calls were made, with what arguments and in what order. The song is
// global too, so SetUp brings it to a known state, 4/4 at tempo 75 with one audio track, and
// clears the log last. A test that prepares more state through the setters clears the log again
// before the call it examines.
std::vector<std::string> g_calls;

// An empty log gives an empty string, which is how the tests state that nothing was called.
std::string Joined() {
  std::string s;
  for (const auto& c : g_calls) s += (s.empty() ? "" : " ") + c;
  return s;
}

// The engine's melody: what MM_GetMelodyNotes answers, and the key it writes.
std::vector<uint8_t> g_pitches;
// Keep this as long as g_pitches: the recorder reports the number of pitches but copies all the
// lengths.
std::vector<uint16_t> g_lengths;
// It differs from the -1 that SetUp puts in SongKey, so a key written by the engine is visible.
int g_key = 5;

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_pitches.clear();
    g_lengths.clear();
    // The comma operator logs the call first and then yields 0 as the return value.
    MM_SetTempo = [](int t) { return g_calls.push_back(hmtest::Printf("SetTempo(%d)", t)), 0; };
    MM_SetTimeSignature = [](int m) { return g_calls.push_back(hmtest::Printf("SetTimeSignature(%d)", m)), 0; };
    MM_AudioDeleteTrack = [](int t) { return g_calls.push_back(hmtest::Printf("AudioDeleteTrack(%d)", t)), 0; };
    // This answers both steps of the query: without arrays it only reports the count, with arrays
    // it fills them. The key is written in either step when a place for it is given.
    MM_GetMelodyNotes = [](uint8_t* p, uint16_t* l, int* key) {
      g_calls.push_back(hmtest::Printf("GetMelodyNotes(%s)", p ? "arrays" : "count"));
      if (key) *key = g_key;
      if (p) std::copy(g_pitches.begin(), g_pitches.end(), p);
      if (l) std::copy(g_lengths.begin(), g_lengths.end(), l);
      return int(g_pitches.size());
    };
    // The pitches arrive as signed bytes, so 0x80 is logged as -128.
    CM_SetMelodyNotes = [](int n, int8_t* p, int16_t* l, int ticks, int meter, int tempo) {
      std::string s = hmtest::Printf("SetMelodyNotes(%d,%d,%d,%d", n, ticks, meter, tempo);
      for (int i = 0; i < n; ++i) s += hmtest::Printf(",%d/%d", p[i], l[i]);
      return g_calls.push_back(s + ")"), 0;
    };
    SongOpus.Clear();
    SongTheme.Clear();
    SongMidi->Clear();
    UndoHistory.Clear();
    SetAudioTracks(1);
    ShowPositionAsBars = true;
    TempoGiven = MelodyStartsWithRest = false;
    SongKey = -1;
    // Both setters are forced, so they run in full even when the previous test left the same
    // values behind.
    SetTimeSignature(0, true);
    SetTempo(75, true);
    // The two setters above have just logged their own calls, and the tests expect to start from
    // an empty log.
    g_calls.clear();
  }
  void TearDown() override {
    MM_SetTempo = nullptr;
    MM_SetTimeSignature = nullptr;
    MM_AudioDeleteTrack = nullptr;
    MM_GetMelodyNotes = nullptr;
    CM_SetMelodyNotes = nullptr;
    SongOpus.Clear();
    SongTheme.Clear();
    SongMidi->Clear();
    UndoHistory.Clear();
    SetAudioTracks(1);
  }
  // n audio tracks; track i has i + 1 bars and an effect, volume 50 and the mute flag.
  static void SetAudioTracks(int n) {
    // The tracks are replaced directly in the model, without telling the engine, so this
    // preparation adds nothing to the log.
    for (TAudioTrack* t : SongAudio->tracks) delete t;
    SongAudio->tracks.clear();
    for (int i = 0; i < n; ++i) {
      auto* t = new TAudioTrack;
      // Track 0 gets one bar and track 3 gets four, so a bar count tells which track survived.
      for (int b = 0; b <= i; ++b) t->bars.push_back(new tagWaveBar);
      t->effects.push_back(NewAudioFx(1, 0, 0, 0, nullptr));
      // Volume and flags differ from those of an empty track, so IsEmptyTrack fails until the
      // track has really been reset.
      t->volume = 50;
      t->flags = TRACK_FLAG_MUTE;
      SongAudio->tracks.push_back(t);
    }
  }
  static tagOpusStage* Stage(int bars) {
    auto* s = new tagOpusStage;
    s->kind = SEGMENT_KIND_ACCOMPANIMENT;
    for (int i = 0; i < bars; ++i) s->bars.push_back(new tagBar);
    return s;
  }
  // Three undo records with the cursor after the second.
  static void ThreeUndoSteps() {
    for (int i = 0; i < 3; ++i) UndoHistory.Add(UNDO_SET_VOLUME, i, 0, 0, nullptr, nullptr);
    // The cursor is neither 0 nor at the end, so a test can tell a kept cursor from a reset one.
    UndoHistory.cursor = 2;
  }
  static bool IsEmptyTrack(const TAudioTrack* t) {
    return t->flags == 0 && t->volume == 100 && t->pan == 0 && t->gain == 0 && t->bars.empty() && t->effects.empty();
  }
};

TEST_F(Clock, EachTimeSignatureAndTempoGiveTheirDerivedValues) {
  // A bar lasts barBeats * 60000 / tempo: 4 * 800 = 3200 ms in the first case, 3 * 800 = 2400 in
  // the last. It is 120 units long, so a 25 ms tick advances 120 * 25 / 3200 = 0.9375. In the last
  // case barBeats counts three quarters, while ticksPerBeat is 20, a sixth of the bar.
  struct Case {
    int meter, tempo;
    int barBeats, ticksPerBeat, meterBeats;
    double msPerBar, unitsPerTick;
  } cases[] = {
      {0, 75, 4, 30, 4, 3200, 0.9375},
      {1, 120, 3, 40, 3, 1500, 2.0},
      {2, 60, 2, 60, 2, 2000, 1.5},
      {3, 75, 3, 20, 2, 2400, 1.25},
  };
  for (const Case& c : cases) {
    SetTimeSignature(c.meter, false);
    SetTempo(c.tempo, false);
    SCOPED_TRACE(hmtest::Printf("meter %d tempo %d", c.meter, c.tempo));
    EXPECT_EQ(SongMeter, c.meter);
    EXPECT_EQ(SongTempo, c.tempo);
    EXPECT_EQ(BarBeats, c.barBeats);
    EXPECT_EQ(TicksPerBeat, c.ticksPerBeat);
    EXPECT_EQ(MeterBeats, c.meterBeats);
    EXPECT_DOUBLE_EQ(MsPerBar, c.msPerBar);
    EXPECT_DOUBLE_EQ(UnitsPerTimerTick, c.unitsPerTick);
    // The song's publishing information follows.
    EXPECT_EQ(g_infoSong.iMeter, c.meter);
    EXPECT_EQ(g_infoSong.iTempo, uint32_t(c.tempo));
  }
  // Each value reached the engine once, when it changed.
  EXPECT_EQ(Joined(), "SetTimeSignature(1) SetTempo(120) SetTimeSignature(2) SetTempo(60) SetTimeSignature(3) SetTempo(75)");
}

TEST_F(Clock, ThePositionReadsAsBarsAndBeatsOrAsTime) {
  // As bars, a and b count from 1 and c is the part of the beat in 120ths: 45 units at 30 a beat
  // are 1.5 beats, so beat 2 and 60. As time, they are minutes, seconds and milliseconds. The
  // fraction is cut off, not rounded: 119.9 units give 119.7, shown as 119, so c stays below 120.
  struct Case {
    int meter, tempo;
    bool bars;
    int bar;
    double units;
    int a, b, c;
  } cases[] = {
      {0, 75, true, 4, 45.0, 5, 2, 60},    // 4/4: beat 2, half of it
      {3, 75, true, 0, 50.0, 1, 3, 60},    // 6/8: beats of 20 units
      {0, 75, true, 0, 0.0, 1, 1, 0},
      {1, 90, true, 2, 119.9, 3, 3, 119},  // the last tick of a 3/4 bar
      {0, 75, false, 1, 60.0, 0, 4, 800},  // 4800 ms
      {1, 120, false, 40, 0.0, 1, 0, 0},   // 40 bars of 1500 ms: a minute
      {0, 75, false, 2, 30.0, 0, 7, 200},  // 2.25 bars of 3200 ms
  };
  for (const Case& c : cases) {
    SetTimeSignature(c.meter, false);
    SetTempo(c.tempo, false);
    ShowPositionAsBars = c.bars;
    // No expected value is negative, so an element that FormatPosition leaves unwritten fails the
    // comparison.
    int out[3] = {-1, -1, -1};
    FormatPosition(c.bar, c.units, out);
    EXPECT_EQ(out[0], c.a) << c.bar << " " << c.units;
    EXPECT_EQ(out[1], c.b) << c.bar << " " << c.units;
    EXPECT_EQ(out[2], c.c) << c.bar << " " << c.units;
  }
}

TEST_F(Clock, TheSameTempoUnforcedDoesNothingForcedItResetsTheUndoHistory) {
  ThreeUndoSteps();
  SetTempo(75, false);
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(UndoHistory.records.size(), 3u);
  EXPECT_EQ(UndoHistory.cursor, 2);
  // Forcing an equal tempo still goes to the engine and empties the undo history.
  SetTempo(75, true);
  EXPECT_EQ(Joined(), "SetTempo(75)");
  EXPECT_TRUE(UndoHistory.records.empty());
  EXPECT_EQ(UndoHistory.cursor, 0);
  // One track and no template: the audio stays.
  ASSERT_EQ(SongAudio->Count(), 1);
  EXPECT_EQ(SongAudio->tracks[0]->BarCount(), 1);
  EXPECT_FALSE(TempoGiven);
}

TEST_F(Clock, ATempoChangeDropsTheRecordedAudioOnceTheSongHasATemplate) {
  SetAudioTracks(3);
  SongTheme.stages.push_back(Stage(4));
  // With a template the first track is emptied as well and TempoGiven is set. Deleting from the
  // highest index down keeps the remaining indices valid.
  SetTempo(90, false);
  // Engine first, highest track first, then the first track emptied.
  EXPECT_EQ(Joined(), "SetTempo(90) AudioDeleteTrack(2) AudioDeleteTrack(1) AudioDeleteTrack(0)");
  // The engine is told to delete track 0, but the model keeps a track in its place, so the count
  // does not fall to zero.
  ASSERT_EQ(SongAudio->Count(), 1);
  EXPECT_TRUE(IsEmptyTrack(SongAudio->tracks[0]));
  EXPECT_TRUE(TempoGiven);
  EXPECT_EQ(SongTheme.StageCount(), 1);  // the template itself stays
  // Without a template the first track keeps its audio.
  SongTheme.Clear();
  SetAudioTracks(2);
  TempoGiven = false;
  g_calls.clear();
  // The value must differ from the 90 set above, since an unforced call with an equal tempo would
  // do nothing.
  SetTempo(100, false);
  EXPECT_EQ(Joined(), "SetTempo(100) AudioDeleteTrack(1)");
  ASSERT_EQ(SongAudio->Count(), 1);
  EXPECT_EQ(SongAudio->tracks[0]->BarCount(), 1);
  EXPECT_FALSE(TempoGiven);
}

TEST_F(Clock, ATimeSignatureChangeLeavesTheSongAlone) {
  SetAudioTracks(3);
  SongTheme.stages.push_back(Stage(2));
  ThreeUndoSteps();
  SetTimeSignature(0, false);  // unchanged
  EXPECT_EQ(Joined(), "");
  // Unlike a tempo change, a new time signature drops no audio, even with a template present, and
  // keeps the undo records and their cursor.
  SetTimeSignature(1, false);
  EXPECT_EQ(Joined(), "SetTimeSignature(1)");
  EXPECT_EQ(SongAudio->Count(), 3);
  EXPECT_EQ(UndoHistory.records.size(), 3u);
  EXPECT_EQ(UndoHistory.cursor, 2);
  SetTimeSignature(1, true);
  EXPECT_EQ(Joined(), "SetTimeSignature(1) SetTimeSignature(1)");
}

TEST_F(Clock, ATempoBelowOneOrAnUnknownTimeSignatureChangesNothing) {
  SetTimeSignature(1, true);
  SetTempo(120, true);
  ThreeUndoSteps();
  g_calls.clear();
  // Forcing does not get round the range check. A tempo of 0 would otherwise become the divisor of
  // the bar length.
  for (int tempo : {0, -20}) {
    SetTempo(tempo, false);
    SetTempo(tempo, true);
  }
  // The known time signatures are 0 to 3, so 4 is the first value past the range.
  for (int meter : {4, -1, 255}) {
    SetTimeSignature(meter, false);
    SetTimeSignature(meter, true);
  }
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(SongTempo, 120);
  EXPECT_EQ(SongMeter, 1);
  EXPECT_DOUBLE_EQ(MsPerBar, 1500);
  EXPECT_DOUBLE_EQ(UnitsPerTimerTick, 2.0);
  EXPECT_EQ(BarBeats, 3);
  EXPECT_EQ(TicksPerBeat, 40);
  EXPECT_EQ(UndoHistory.records.size(), 3u);
}

// ---- The song timer ----

TEST_F(Clock, SongTimersPostTheirOwnTicksUntilStopped) {
  HWND window = CreateMessageWindow();
  unsigned song = 0, songRes = 0, preview = 0, previewRes = 0;
  // Taken before the first timer starts, so the measured time is never shorter than either timer's
  // run and the upper limits below hold.
  auto start = std::chrono::steady_clock::now();
  SetMediaTimer(true, &song, &songRes, window, SONG_TIMER_PERIOD);
  SetMediaTimer(true, &preview, &previewRes, window, PREVIEW_TIMER_PERIOD);
  ASSERT_NE(song, 0u);
  ASSERT_NE(preview, 0u);
  EXPECT_NE(song, preview);
  EXPECT_EQ(songRes, 1u);  // the smallest period the timer has
  std::this_thread::sleep_for(std::chrono::milliseconds(260));
  // Stopping a timer sets its id to 0, but the messages already queued still carry the old id, so
  // it is copied first.
  unsigned songId = song, previewId = preview;
  SetMediaTimer(false, &song, &songRes, window, 0);
  SetMediaTimer(false, &preview, &previewRes, window, 0);
  EXPECT_EQ(song, 0u);
  EXPECT_EQ(preview, 0u);
  auto ran = std::chrono::steady_clock::now() - start;
  int songTicks = 0, previewTicks = 0, others = 0;
  MSG m;
  while (PeekMessageA(&m, window, 0, 0, PM_REMOVE)) {
    // The message carries its timer's id in wParam, which is how two timers can share one window.
    if (m.message != UM_MEDIA_TIMER || m.lParam != 0) ++others;
    else if (m.wParam == songId) ++songTicks;
    else if (m.wParam == previewId) ++previewTicks;
    else ++others;
  }
  EXPECT_EQ(others, 0);
  // About ten and five ticks; a loaded machine may be late, never early.
  double ms = std::chrono::duration<double, std::milli>(ran).count();
  // The lower limits are about half the expected count, to allow for late ticks. The upper ones
  // follow the measured time: 265 ms would allow 265 / 25 = 10, plus one, song ticks.
  EXPECT_GE(songTicks, 5);
  EXPECT_LE(songTicks, int(ms / 25) + 1);
  EXPECT_GE(previewTicks, 2);
  EXPECT_LE(previewTicks, int(ms / 50) + 1);
  // None after the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_FALSE(PeekMessageA(&m, window, 0, 0, PM_REMOVE));
  DestroyMessageWindow(window);
}

// ---- The melody notes ----

TEST_F(Clock, AnEngineWithoutNotesPassesNothing) {
  // A count of zero ends the work after the first query: the arrays are not fetched and the
  // composer is not called.
  PassMelodyNotes(4);
  EXPECT_EQ(Joined(), "GetMelodyNotes(count)");
  EXPECT_EQ(SongKey, g_key);  // the engine may write the key
  EXPECT_FALSE(MelodyStartsWithRest);
  // Without the engine's export nothing at all happens.
  MM_GetMelodyNotes = nullptr;
  SongKey = -1;
  g_calls.clear();
  PassMelodyNotes(4);
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(SongKey, -1);
}

TEST_F(Clock, TheNotesReachTheComposerWithTheSongsClock) {
  SetTimeSignature(1, true);
  SetTempo(96, true);
  g_calls.clear();
  g_pitches = {60, 0x80, 67};
  g_lengths = {192, 96, 576};
  PassMelodyNotes(2);
  // After the note count come 192 ticks to a quarter, the time signature 1 and the tempo 96, then
  // each pitch with its length. The rest is passed on like a note.
  EXPECT_EQ(Joined(), "GetMelodyNotes(count) GetMelodyNotes(arrays) SetMelodyNotes(3,192,1,96,60/192,-128/96,67/576)");
  EXPECT_FALSE(MelodyStartsWithRest);
}

TEST_F(Clock, AMelodyStartsWithARestOnlyWhenItIsLongerThanHalfABar) {
  // Three conditions must hold together: more than one bar, a first pitch of 0x80, and a length
  // above half a bar. Half a bar is 4 * 192 / 2 = 384 in 4/4 and 3 * 192 / 2 = 288 in 3/4.
  struct Case {
    int meter, bars;
    uint8_t first;
    uint16_t length;
    bool rest;
  } cases[] = {
      {0, 4, 0x80, 385, true},   // 4/4: more than two quarters
      {0, 4, 0x80, 384, false},  // exactly half a bar
      {0, 1, 0x80, 768, false},  // a melody of one bar never
      {0, 4, 62, 768, false},    // a note, not a rest
      {1, 3, 0x80, 289, true},   // 3/4: half a bar is 288
  };
  for (const Case& c : cases) {
    SetTimeSignature(c.meter, true);
    g_pitches = {c.first, 64};
    g_lengths = {c.length, 192};
    // Starting from the opposite value makes each case prove that the flag is written, whether to
    // true or to false.
    MelodyStartsWithRest = !c.rest;
    PassMelodyNotes(c.bars);
    EXPECT_EQ(MelodyStartsWithRest, c.rest) << c.meter << " " << c.bars << " " << c.length;
  }
}

// ---- The song reset ----

class Reset : public Clock {
 protected:
  // Two stages with MIDI tracks, a template, four audio tracks and three undo steps.
  void FullSong() {
    SongOpus.InsertStage(-1, Stage(2));
    SongOpus.InsertStage(-1, Stage(3));
    SongOpus.styleKind = 0;
    SongOpus.styleId = 7;
    // Taken once both stages are in, so the snapshot describes the arrangement that a reset has to
    // forget.
    SongOpus.TakeSnapshot();
    auto* t = new TMidiTrack;
    t->group = 0;
    t->channel = 1;
    SongMidi->AddTrackRecord(t, -1);
    SongTheme.stages.push_back(Stage(4));
    SetAudioTracks(4);
    ThreeUndoSteps();
    g_calls.clear();
  }
};

TEST_F(Reset, MasksWithoutMeaningChangeNothing) {
  for (int mask : {0, 4, 8, 128, 4 | 8 | 128}) {
    FullSong();
    ResetSong(mask);
    EXPECT_EQ(Joined(), "") << mask;
    EXPECT_EQ(SongOpus.StageCount(), 2);
    EXPECT_EQ(SongMidi->tracks.size(), 1u);
    EXPECT_EQ(SongTheme.StageCount(), 1);
    EXPECT_EQ(SongAudio->Count(), 4);
    EXPECT_EQ(UndoHistory.records.size(), 3u);
    // FullSong adds stages, a template and a MIDI track to what is there, so without clearing, the
    // next mask would find four stages instead of two. The audio needs no clearing because
    // SetAudioTracks replaces it.
    SongOpus.Clear();
    SongTheme.Clear();
    SongMidi->Clear();
    UndoHistory.Clear();
  }
}

TEST_F(Reset, TheOtherAudioTracksGoHighestFirstEngineFirst) {
  ResetSong(RESET_OTHER_AUDIO_TRACKS);  // one track: nothing
  EXPECT_EQ(Joined(), "");
  ASSERT_EQ(SongAudio->Count(), 1);
  FullSong();
  TAudioTrack* first = SongAudio->tracks[0];
  ResetSong(RESET_OTHER_AUDIO_TRACKS);
  EXPECT_EQ(Joined(), "AudioDeleteTrack(3) AudioDeleteTrack(2) AudioDeleteTrack(1)");
  ASSERT_EQ(SongAudio->Count(), 1);
  // The same object must remain, with its bar and effect, not a fresh track in its place.
  EXPECT_EQ(SongAudio->tracks[0], first);  // as it was
  EXPECT_EQ(first->BarCount(), 1);
  EXPECT_EQ(first->effects.size(), 1u);
  EXPECT_EQ(SongOpus.StageCount(), 2);
  EXPECT_EQ(UndoHistory.records.size(), 3u);
}

TEST_F(Reset, TheFirstAudioTrackBecomesAnEmptyOne) {
  SetAudioTracks(1);
  ResetSong(RESET_FIRST_AUDIO_TRACK);
  EXPECT_EQ(Joined(), "AudioDeleteTrack(0)");
  ASSERT_EQ(SongAudio->Count(), 1);
  EXPECT_TRUE(IsEmptyTrack(SongAudio->tracks[0]));
  FullSong();
  ResetSong(RESET_FIRST_AUDIO_TRACK);
  EXPECT_EQ(Joined(), "AudioDeleteTrack(0)");
  ASSERT_EQ(SongAudio->Count(), 4);
  EXPECT_TRUE(IsEmptyTrack(SongAudio->tracks[0]));
  // The tracks above the first keep their places and contents: index 3 still has its four bars.
  EXPECT_EQ(SongAudio->tracks[3]->BarCount(), 4);
}

TEST_F(Reset, TheArrangementLosesItsStagesAndMidiTracksOnly) {
  FullSong();
  // Set after FullSong took its snapshot, so the 9 found later can only come from the reset.
  SongKey = 9;
  ResetSong(RESET_ARRANGEMENT);
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(SongOpus.StageCount(), 0);
  EXPECT_TRUE(SongMidi->tracks.empty());
  EXPECT_TRUE(SongMidi->groups.empty());
  // The snapshot is empty and holds the current key; the style reference stays.
  EXPECT_TRUE(SongOpus.snapshot.empty());
  EXPECT_EQ(SongOpus.snapshotKey, 9);
  EXPECT_EQ(SongOpus.styleId, 7);
  // Its bar ranges went with the stages: no bar names a stage that is gone.
  EXPECT_TRUE(SongOpus.ranges.empty());
  EXPECT_EQ(SongOpus.barCount, 0);
  EXPECT_EQ(SongOpus.FindStageOfBar(0, nullptr), -1);
  SongOpus.InsertStage(-1, Stage(2));
  // The new stage covers bars 0 and 1, packed with the last bar in the upper 16 bits and the first
  // in the lower. Ranges left over from the old stages would have moved its start.
  EXPECT_EQ(SongOpus.GetStageRange(0), 1 << 16);
  // The rest of the song stays.
  EXPECT_EQ(SongTheme.StageCount(), 1);
  EXPECT_EQ(SongAudio->Count(), 4);
  EXPECT_EQ(UndoHistory.records.size(), 3u);
}

TEST_F(Reset, TheUndoHistoryEmptiesWithItsCursor) {
  FullSong();
  ASSERT_EQ(UndoHistory.cursor, 2);
  ResetSong(RESET_UNDO);
  EXPECT_TRUE(UndoHistory.records.empty());
  EXPECT_EQ(UndoHistory.cursor, 0);
  // An empty history reports 0 as its top serial.
  EXPECT_EQ(UndoHistory.TopSerial(), 0u);
  EXPECT_EQ(SongOpus.StageCount(), 2);
  EXPECT_EQ(Joined(), "");
}

TEST_F(Reset, AllLeavesOneEmptyTrackAndTheClockAlone) {
  // The clock is set before the song is filled, because a forced tempo would empty the undo
  // history and, with a template present, drop the audio.
  SetTimeSignature(3, true);
  SetTempo(110, true);
  FullSong();
  SongKey = 4;
  ResetSong(RESET_ALL);
  // The higher tracks go first and track 0 last, and no tempo or time signature call appears.
  EXPECT_EQ(Joined(), "AudioDeleteTrack(3) AudioDeleteTrack(2) AudioDeleteTrack(1) AudioDeleteTrack(0)");
  EXPECT_EQ(SongOpus.StageCount(), 0);
  EXPECT_TRUE(SongMidi->tracks.empty());
  EXPECT_EQ(SongTheme.StageCount(), 0);
  ASSERT_EQ(SongAudio->Count(), 1);
  EXPECT_TRUE(IsEmptyTrack(SongAudio->tracks[0]));
  EXPECT_TRUE(UndoHistory.records.empty());
  EXPECT_EQ(UndoHistory.cursor, 0);
  EXPECT_EQ(SongMeter, 3);
  EXPECT_EQ(SongTempo, 110);
  EXPECT_EQ(SongKey, 4);
}

}  // namespace
