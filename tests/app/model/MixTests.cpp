#include "ModelFixture.h"

namespace {

class MixTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    NewAudioTrack(1, false)->volume = 80;
    NewAudioTrack(1, false)->volume = 60;
    AddMidiTrack(0, 1, 0, 0, 100);
    AddMidiTrack(0, 9, 0, 0, 50);
    Engine().Clear();
  }
  // The flags of audio tracks 1, 2 and MIDI tracks 0, 1.
  static std::string Flags() {
    return std::to_string(SongAudio->tracks[1]->flags) + std::to_string(SongAudio->tracks[2]->flags) +
           std::to_string(SongMidi->tracks[0]->flags) + std::to_string(SongMidi->tracks[1]->flags);
  }
};

struct Step {
  int kind, index, bit;
  const char* sent;
  bool turnedOn, otherChanged;
  const char* flags;  // audio 1, audio 2, MIDI 0, MIDI 1
};

TEST_F(MixTest, SoloAndMuteTable) {
  const Step steps[] = {
      {1, 1, 1, "Audio(1,0,0)", true, false, "1000"},
      // Solo on a muted track while none is soloed: the others fall silent, it plays again.
      {1, 1, 2, "Audio(2,0,0) Midi(0,1,0,0) Midi(0,9,0,0) Audio(1,0,0.8)", true, true, "2000"},
      // A second solo: its volume alone.
      {0, 0, 2, "Midi(0,1,0,100)", true, false, "2020"},
      // Muting a track that solo silences anyway sends nothing.
      {1, 2, 1, "", true, false, "2120"},
      // Un-soloing one of two: it falls silent.
      {0, 0, 2, "Midi(0,1,0,0)", false, false, "2100"},
      // Muting the only soloed track: it stays muted, every unmuted track plays again.
      {1, 1, 1, "Audio(1,0,0) Midi(0,1,0,100) Midi(0,9,0,50)", true, true, "1100"},
      {1, 2, 1, "Audio(2,0,0.6)", false, false, "1000"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "kind " << s.kind << " track " << s.index << " bit " << s.bit);
    Engine().Clear();
    bool turnedOn = false, otherChanged = false;
    SetTrackMuteSolo(s.kind, s.index, s.bit, turnedOn, otherChanged);
    EXPECT_EQ(Engine().Join(), s.sent);
    EXPECT_EQ(turnedOn, s.turnedOn);
    EXPECT_EQ(otherChanged, s.otherChanged);
    EXPECT_EQ(Flags(), s.flags);
  }
}

TEST_F(MixTest, ApplyTrackParams) {
  SongAudio->tracks[1]->pan = -100;
  SongAudio->tracks[1]->gain = 50;
  SongAudio->tracks[2]->volume = 100;
  SongMidi->tracks[0]->flags = TRACK_FLAG_SOLO;
  SongAudio->tracks[1]->flags = TRACK_FLAG_MUTE;
  ApplyTrackParams(true);
  EXPECT_EQ(Engine().Join(),
            "Audio(1,0,0) Audio(1,1,-1) Audio(1,2,0.5) Audio(2,0,0) Audio(2,1,0) Audio(2,2,0) Midi(0,1,0,100) "
            "Midi(0,9,0,0)");
  Engine().Clear();
  ApplyTrackParams(false);
  EXPECT_EQ(Engine().Join(),
            "Audio(1,0,0) Audio(1,1,-1) Audio(1,2,0.5) Audio(2,0,1) Audio(2,1,0) Audio(2,2,0) Midi(0,1,0,100) "
            "Midi(0,9,0,50)");
}

TEST_F(MixTest, TheMixingRangeFollowsTheStagePreset) {
  SongAudio->tracks[0]->flags = TRACK_FLAG_SOLO;
  EXPECT_FALSE(IsTrackSilent(TRACK_KIND_AUDIO, 1));  // track 0's solo is not counted
  EXPECT_FALSE(IsTrackSilent(TRACK_KIND_MIDI, 0));
  ApplyTrackParams(true);
  EXPECT_EQ(Engine().calls.size(), 8u);
  EXPECT_EQ(Engine().calls[0], "Audio(1,0,0.8)");
  ::StagePreset = 0;
  SongAudio->tracks[0]->flags = 0;
  SongAudio->tracks[1]->flags = TRACK_FLAG_SOLO;
  EXPECT_FALSE(IsTrackSilent(TRACK_KIND_AUDIO, 0));  // track 1 is not in the mix
  Engine().Clear();
  ApplyTrackParams(true);
  EXPECT_EQ(Engine().Join(), "Audio(0,0,1) Audio(0,1,0) Audio(0,2,0) Midi(0,1,0,100) Midi(0,9,0,50)");
  SongMidi->tracks[1]->flags = TRACK_FLAG_SOLO;
  EXPECT_TRUE(IsTrackSilent(TRACK_KIND_AUDIO, 0));
  EXPECT_FALSE(IsTrackSilent(TRACK_KIND_MIDI, 1));
  SongMidi->tracks[1]->flags = TRACK_FLAG_MUTE;
  EXPECT_TRUE(IsTrackSilent(TRACK_KIND_MIDI, 1));
}

}  // namespace
