/*
 * Checks the byte layout of the MIDI and audio track sections of a project in both directions.
 * Tracks are built in the global song objects, written out and compared with bytes put together by
 * hand, then read back through an input with a fixed end. Further tests feed cut, inconsistent and
 * older data and check both the result code and what is left in the model. Because the song
 * objects and the plug-in list are shared globals, a read-back is preceded by a clear or reset
 * wherever leftover tracks could hide a failure.
 */
#include "ModelFixture.h"

namespace {

// The major version is in the high 16 bits and the minor in the low 16, so versions compare as
// plain numbers: 0x00050005 lies below 5.6 and selects the old audio layout, 0x00050007 the
// current one.
constexpr uint32_t kV57 = 0x00050007;
constexpr uint32_t kV55 = 0x00050005;

// The bytes of a section, field by field, as the project file lays them out.
struct Bytes {
  hm::ByteWriter w;
  // The comma operator does the write and then yields *this, so a record can be chained in file
  // order.
  Bytes& u8(uint8_t v) { return w.U8(v), *this; }
  Bytes& i16(int16_t v) { return w.I16(v), *this; }
  Bytes& u32(uint32_t v) { return w.U32(v), *this; }
  Bytes& i32(int32_t v) { return w.I32(v), *this; }
  Bytes& f32(float v) { return w.F32(v), *this; }
  const std::vector<uint8_t>& data() const { return w.data(); }
};

class SectionTest : public ModelTest {
 protected:
  // Reads the section back from the first `size` bytes: the result, and where the input ended.
  template <typename Read>
  uint32_t ReadBack(const std::vector<uint8_t>& bytes, size_t size, Read read, uint64_t* end = nullptr) {
    // The file gets all the bytes while `size` only sets the end. A reader that overran a cut
    // would therefore find real data, and only the two position checks below would show it.
    FileInput file(bytes, size);
    uint32_t r = read(file.in());
    EXPECT_LE(file.in().pos(), size);
    EXPECT_LE(file.FilePosition(), long(size));
    if (end) *end = file.in().pos();
    return r;
  }
  static void AddMidi(uint8_t flags, uint8_t volume, int8_t pan, int8_t gain, uint8_t port, uint8_t channel,
                      uint8_t program, uint8_t group) {
    TMidiTrack* t = AddMidiTrack(group, channel, port, program, volume);
    t->flags = flags;
    t->pan = pan;
    t->gain = gain;
  }
};

TEST_F(SectionTest, MidiSectionBytes) {
  AddMidi(TRACK_FLAG_MUTE, 90, -40, 12, 0xFF, 3, 25, 0);
  AddMidi(TRACK_FLAG_HIDDEN, 100, 0, -100, 0x81, 9, 0, 2);
  hm::ByteWriter out;
  SongMidi->Write(out);
  Bytes want;
  // A count, then eight bytes per track: flags, volume, pan, gain, port, channel, program, group.
  // Pan and gain are signed and stored as two's complement, so -40 becomes 216. Two tracks make 4
  // + 2 * 8 = 20 bytes.
  want.u32(2).u8(1).u8(90).u8(uint8_t(-40)).u8(12).u8(0xFF).u8(3).u8(25).u8(0);
  want.u8(4).u8(100).u8(0).u8(uint8_t(-100)).u8(0x81).u8(9).u8(0).u8(2);
  EXPECT_EQ(out.data(), want.data());

  SongMidi->Clear();
  uint64_t end = 0;
  EXPECT_EQ(ReadBack(out.data(), out.size(), [](ProjectInput& in) { return SongMidi->Read(in, kV57); }, &end), 0u);
  EXPECT_EQ(end, out.size());
  ASSERT_EQ(SongMidi->tracks.size(), 2u);
  const TMidiTrack* t = SongMidi->tracks[1];
  EXPECT_EQ(t->flags, TRACK_FLAG_HIDDEN);
  EXPECT_EQ(t->gain, -100);
  EXPECT_EQ(t->port, 0x81);
  // The low pitch and the stages are not in the record, so a track that was read has their
  // starting values.
  EXPECT_EQ(t->lowPitch, 0xFF);
  EXPECT_TRUE(t->stages.empty());
  // One above the highest group read: the groups are 0 and 2, so the next is 3.
  EXPECT_EQ(SongMidi->nextGroup, 3);
  ASSERT_EQ(SongMidi->groups.size(), 2u);
  // Port 0x81 sorts before 0xFF, although its track was read second. Each mask has the bit of the
  // channel in use.
  EXPECT_EQ(SongMidi->groups[0]->port, 0x81);  // by port
  EXPECT_EQ(SongMidi->groups[0]->mask, 1 << 9);
  EXPECT_EQ(SongMidi->groups[1]->mask, 1 << 3);
}

TEST_F(SectionTest, MidiSectionDamage) {
  AddMidiTrack(0, 1);
  AddMidiTrack(0, 2);
  hm::ByteWriter out;
  SongMidi->Write(out);
  // Cuts between records count too: 12 bytes hold the count and one whole track, but the count
  // promises two. No track may remain after a failure, neither those already read nor those from
  // before.
  for (size_t cut = 0; cut < out.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(ReadBack(out.data(), cut, [](ProjectInput& in) { return SongMidi->Read(in, kV57); }), ProjOpenDamaged);
    EXPECT_TRUE(SongMidi->tracks.empty());
  }
  Bytes many;
  // A count of 1000 would need 8000 bytes of records, and only one record's worth follows.
  many.u32(1000).u32(0).u32(0);
  EXPECT_EQ(ReadBack(many.data(), many.data().size(), [](ProjectInput& in) { return SongMidi->Read(in, kV57); }),
            ProjOpenDamaged);
  // Channel 16 and group 0xFF name no track: they are not taken.
  Bytes odd;
  odd.u32(3);
  odd.u8(0).u8(100).u8(0).u8(0).u8(0).u8(16).u8(0).u8(0);
  odd.u8(0).u8(100).u8(0).u8(0).u8(0).u8(4).u8(0).u8(0xFF);
  odd.u8(0).u8(100).u8(0).u8(0).u8(0).u8(5).u8(7).u8(1);
  // Skipping a track is not reported: the result is still 0, and the valid third record is read
  // from its proper place.
  EXPECT_EQ(ReadBack(odd.data(), odd.data().size(), [](ProjectInput& in) { return SongMidi->Read(in, kV57); }), 0u);
  ASSERT_EQ(SongMidi->tracks.size(), 1u);
  EXPECT_EQ(SongMidi->tracks[0]->channel, 5);
}

class AudioSectionTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    // A plug-in effect's kind is 0x10000 plus its index in the plug-in list, so these two become
    // 0x10000 and 0x10001. The order of the two calls matters to the effects below.
    AddVstEffect(0x11111111, {});
    AddVstEffect(0x22222222, {5, 9, 12});
    TAudioTrack* t0 = SongAudio->tracks[0];
    t0->bars.push_back(new tagWaveBar);
    t0->flags = TRACK_FLAG_HIDDEN;
    TAudioTrack* t1 = NewAudioTrack(2, false);
    t1->volume = 70;
    t1->pan = -5;
    t1->gain = 9;
    float reverb[4] = {0, -21, 1573, 0.001f};
    float vst[2] = {0.25f, 0.5f};
    // The arguments are kind, preset, off, value count and values, the same order as in the file.
    // The last effect has preset -1, meaning no program, and no values.
    t1->effects.push_back(NewAudioFx(3, 1, 0, 4, reverb));
    t1->effects.push_back(NewAudioFx(0x10001, 2, 1, 2, vst));
    t1->effects.push_back(NewAudioFx(0x10000, -1, 0, 0, nullptr));
  }
  // The section of SetUp's tracks, from the layout table.
  static Bytes Expected() {
    Bytes b;
    b.u32(2);
    b.u32(1).u8(4).u8(100).u8(0).u8(0).u32(0);
    b.u32(2).u8(0).u8(70).u8(uint8_t(-5)).u8(9).u32(3);
    b.i32(3).i32(1).i16(0).i16(4).f32(0).f32(-21).f32(1573).f32(0.001f);
    // A plug-in effect ends with the plug-in's id and, if it has a preset, the program's number
    // rather than its index: preset 2 of {5, 9, 12} is stored as 12. The next record has preset -1
    // and so ends after the id.
    b.i32(0x10001).i32(2).i16(1).i16(2).f32(0.25f).f32(0.5f).u32(0x22222222).u32(12);
    b.i32(0x10000).i32(-1).i16(0).i16(0).u32(0x11111111);
    return b;
  }
  uint32_t Read(const std::vector<uint8_t>& bytes, size_t size, uint32_t version) {
    return ReadBack(bytes, size, [version](ProjectInput& in) { return SongAudio->Read(in, version); });
  }
};

TEST_F(AudioSectionTest, BytesAndReadBack) {
  hm::ByteWriter out;
  SongAudio->Write(out);
  ASSERT_EQ(out.data(), Expected().data());
  ResetAudio();
  EXPECT_EQ(Read(out.data(), out.size(), kV57), 0u);
  ASSERT_EQ(SongAudio->Count(), 2);
  EXPECT_EQ(SongAudio->tracks[0]->BarCount(), 1);
  EXPECT_TRUE(SongAudio->tracks[0]->Hidden());
  const TAudioTrack* t1 = SongAudio->tracks[1];
  EXPECT_EQ(t1->BarCount(), 2);
  EXPECT_EQ(t1->pan, -5);
  ASSERT_EQ(t1->effects.size(), 3u);
  EXPECT_EQ(t1->effects[1]->kind, 0x10001);
  EXPECT_EQ(t1->effects[1]->preset, 2);
  EXPECT_EQ(t1->effects[1]->off, 1);
  EXPECT_FLOAT_EQ(t1->effects[1]->params[1], 0.5f);
  // Writing once more covers the fields that are not compared one by one above.
  hm::ByteWriter again;
  SongAudio->Write(again);
  EXPECT_EQ(again.data(), out.data());
}

TEST_F(AudioSectionTest, InstalledElsewhereOrMissingPlugins) {
  hm::ByteWriter out;
  SongAudio->Write(out);
  // The plug-ins are found by id wherever they stand now; the programs by number.
  std::swap(::VstEffectList[0], ::VstEffectList[1]);
  ::VstEffectList[0]->programs.erase(::VstEffectList[0]->programs.begin());
  ResetAudio();
  EXPECT_EQ(Read(out.data(), out.size(), kV57), 0u);
  const TAudioTrack* t1 = SongAudio->tracks[1];
  // The id 0x22222222 now stands at index 0, which gives kind 0x10000. Its programs are now {9,
  // 12}, so the stored number 12 gives preset 1 instead of 2.
  EXPECT_EQ(t1->effects[1]->kind, 0x10000);
  EXPECT_EQ(t1->effects[1]->preset, 1);
  EXPECT_EQ(t1->effects[2]->kind, 0x10001);
  // A plug-in no longer installed: its effect is dropped, the others load.
  ::VstEffectList.pop_back();
  ResetAudio();
  // The result reports the loss, but the rest of the section is loaded, unlike with damage.
  EXPECT_EQ(Read(out.data(), out.size(), kV57), AUDIO_READ_EFFECT_LOST);
  EXPECT_EQ(SongAudio->tracks[1]->effects.size(), 2u);
  // The program is gone.
  ::VstEffectList[0]->programs.pop_back();
  ResetAudio();
  // Only program 9 is left, so the stored 12 matches nothing and the whole effect goes, not just
  // its preset. The reverb does not depend on the plug-in list and stays.
  EXPECT_EQ(Read(out.data(), out.size(), kV57), AUDIO_READ_EFFECT_LOST);
  EXPECT_EQ(SongAudio->tracks[1]->effects.size(), 1u);
  EXPECT_EQ(SongAudio->tracks[1]->effects[0]->kind, 3);
}

TEST_F(AudioSectionTest, EffectsWithWrongCountsAreDropped) {
  Bytes b;
  b.u32(1).u32(0).u8(0).u8(100).u8(0).u8(0).u32(4);
  // Kind 3 takes four values. The two given must still be stepped over, or the next record would
  // be read from the wrong place.
  b.i32(3).i32(0).i16(0).i16(2).f32(1).f32(2);  // reverb with two values
  b.i32(2).i32(0).i16(5).i16(1).f32(3);          // kept, off normalised to 1
  // No values follow a negative count, so the next record starts right here.
  b.i32(2).i32(0).i16(0).i16(-3);                // a negative count
  b.i32(0).i32(0).i16(0).i16(4).f32(1).f32(2).f32(3).f32(4);
  ResetAudio();
  EXPECT_EQ(Read(b.data(), b.data().size(), kV57), AUDIO_READ_EFFECT_LOST);
  const auto& fx = SongAudio->tracks[0]->effects;
  ASSERT_EQ(fx.size(), 2u);
  EXPECT_EQ(fx[0]->kind, 2);
  EXPECT_EQ(fx[0]->off, 1);
  EXPECT_EQ(fx[1]->kind, 0);
}

TEST_F(AudioSectionTest, EveryCutIsDamage) {
  hm::ByteWriter out;
  SongAudio->Write(out);
  for (size_t cut = 0; cut < out.size(); ++cut) {
    SCOPED_TRACE(cut);
    ResetAudio();
    EXPECT_EQ(Read(out.data(), cut, kV57), ProjOpenDamaged);
    // Even when the cut falls in the second track, the half-read tracks are gone and a single
    // track without bars remains.
    EXPECT_EQ(SongAudio->Count(), 1);
    EXPECT_TRUE(SongAudio->tracks[0]->bars.empty());
  }
  Bytes tooMany;
  // Three tracks are announced and only one is there.
  tooMany.u32(3).u32(0).u8(0).u8(0).u8(0).u8(0).u32(0);
  EXPECT_EQ(Read(tooMany.data(), tooMany.data().size(), kV57), ProjOpenDamaged);
  Bytes tooLong;
  // 256 bars is one more than the 255 a song can have.
  tooLong.u32(1).u32(256).u8(0).u8(100).u8(0).u8(0).u32(0);
  EXPECT_EQ(Read(tooLong.data(), tooLong.data().size(), kV57), ProjOpenDamaged);
  Bytes effects;
  // A huge effect count with no bytes behind it must end as damage.
  effects.u32(1).u32(1).u8(0).u8(100).u8(0).u8(0).u32(0x7FFFFFFF);
  EXPECT_EQ(Read(effects.data(), effects.data().size(), kV57), ProjOpenDamaged);
}

// The layout before 5.6: hidden, muted, volume, a spare byte, then ten groups of effect
// records by catalogue index.
struct OldTrack {
  Bytes& b;
  void Head(uint32_t bars, uint8_t hidden, uint8_t muted, uint8_t volume) { b.u32(bars).u8(hidden).u8(muted).u8(volume).u8(0); }
  // Null values mean the effect is off and nothing follows the flag, which makes 21 bytes.
  // Otherwise six floats follow, however many the effect uses, which makes 45.
  void Record(int32_t first, int32_t last, int32_t preset, const float* values) {
    b.i32(first).i32(0).i32(last).i32(0).i32(preset).u8(values ? 1 : 0);
    if (values)
      for (int i = 0; i < 6; ++i) b.f32(values[i]);
  }
};

TEST_F(AudioSectionTest, OldLayoutEffectRules) {
  const float echo[6] = {30, 7, 100, 200, 9, 9};
  Bytes b;
  OldTrack t{b};
  b.u32(2);
  t.Head(3, 1, 1, 70);
  // All ten groups must be written, empty ones as a count of 0, because a record does not name its
  // effect: the group's position gives the kind.
  for (int g = 0; g < 10; ++g) {
    if (g == 0) {
      b.u32(1);
      t.Record(0, 2, 1, echo);  // on: its values
    } else if (g == 3) {
      b.u32(2);
      t.Record(0, 5, 5, nullptr);  // off, preset out of range: preset 0's values
      t.Record(2, 5, 0, nullptr);  // starts at bar 2: dropped
    } else if (g == 9) {
      b.u32(1);
      t.Record(0, 2, 1, nullptr);  // pitch shift: dropped without a word
    } else {
      b.u32(0);
    }
  }
  t.Head(0, 0, 0, 100);
  for (int g = 0; g < 10; ++g) {
    if (g == 2) {
      b.u32(2);
      t.Record(0, -1, 1, nullptr);  // a track without bars keeps only records up to -1
      t.Record(0, 0, 1, nullptr);
    } else {
      b.u32(0);
    }
  }
  for (uint32_t version : {kV55, 0x00040004u, 0x00020008u}) {
    SCOPED_TRACE(version);
    ResetAudio();
    EXPECT_EQ(Read(b.data(), b.data().size(), version), AUDIO_READ_EFFECT_LOST);
    ASSERT_EQ(SongAudio->Count(), 2);
    const TAudioTrack* t0 = SongAudio->tracks[0];
    // The separate hidden and muted bytes become bits of one flags field.
    EXPECT_EQ(t0->flags, TRACK_FLAG_HIDDEN | TRACK_FLAG_MUTE);
    EXPECT_EQ(t0->volume, 70);
    EXPECT_EQ(t0->pan, 0);
    ASSERT_EQ(t0->effects.size(), 2u);
    EXPECT_EQ(t0->effects[0]->kind, 0);
    // Echo uses four values, so the two trailing nines of the record are left out.
    EXPECT_EQ(t0->effects[0]->paramCount, 4);
    EXPECT_EQ(t0->effects[0]->off, 0);
    EXPECT_FLOAT_EQ(t0->effects[0]->params[3], 200);
    EXPECT_EQ(t0->effects[1]->kind, 3);
    EXPECT_EQ(t0->effects[1]->preset, 0);
    EXPECT_EQ(t0->effects[1]->off, 1);
    // The record had no values, so these come from preset 0 of the reverb.
    EXPECT_FLOAT_EQ(t0->effects[1]->params[1], -44);
    ASSERT_EQ(SongAudio->tracks[1]->effects.size(), 1u);
    EXPECT_EQ(SongAudio->tracks[1]->effects[0]->kind, 2);
  }
  // The data is 250 bytes long, so steps of 7 give 36 cuts, from 0 to 245, all short of the end.
  for (size_t cut = 0; cut < b.data().size(); cut += 7) {
    ResetAudio();
    EXPECT_EQ(Read(b.data(), cut, kV55), ProjOpenDamaged) << cut;
  }
}

TEST_F(SectionTest, TheInputStopsAtItsEnd) {
  Bytes b;
  b.u32(0x04030201).u8(9).i16(-2).f32(1.5f);
  FileInput file(b.data(), 6);
  ProjectInput& in = file.in();
  EXPECT_EQ(in.U32(), 0x04030201u);
  EXPECT_EQ(in.left(), 2u);
  // Three items of one byte do not fit in the two bytes left. The refusal itself marks the input
  // as failed.
  EXPECT_FALSE(in.Holds(3, 1));
  EXPECT_TRUE(in.failed());
  // Byte 4 is within the end and holds 9, but after a failure reads give 0 and the position stays
  // put.
  EXPECT_EQ(in.U8(), 0);
  EXPECT_EQ(in.pos(), 4u);
  FileInput whole(b.data(), b.data().size());
  EXPECT_TRUE(whole.in().Skip(5));
  EXPECT_EQ(whole.in().I16(), -2);
  EXPECT_EQ(whole.in().F32(), 1.5f);
  EXPECT_FALSE(whole.in().failed());
  EXPECT_EQ(whole.in().I32(), 0);
  EXPECT_TRUE(whole.in().failed());
  // A file shorter than the end it was given fails when the bytes run out.
  FileInput shortFile(b.data(), 100);
  // Twenty bytes are within the stated end of 100, so only the file itself, with its 11 bytes, can
  // make this read fail.
  uint8_t buf[20];
  EXPECT_FALSE(shortFile.in().Bytes(buf, sizeof buf));
  EXPECT_TRUE(shortFile.in().failed());
}

}  // namespace
