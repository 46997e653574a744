// The composition module through its exports, with styles stored in the real style store.
#include <dlfcn.h>

#include <algorithm>
#include <set>

#include "ModuleFixture.h"

using namespace tst;

namespace {

// Chord tones (pitch classes over the root) by chord type.
const std::vector<int> kChordTones[8] = {{0, 4, 7}, {0, 3, 7}, {0, 4, 7, 10}, {0, 3, 7, 10},
                                         {0, 2, 7}, {0, 5, 7}, {0, 4, 7, 9}, {0, 4, 7, 11}};

// The remainder of a negative number is negative in C++, so 12 is added before the second modulo:
// pitch 5 over root 11 gives -6 and then 6. The type must be 0 to 7, as it indexes the table
// unchecked.
bool InChord(int pitch, int root, int type) {
  int pc = ((pitch - root) % 12 + 12) % 12;
  const auto& t = kChordTones[type];
  return std::find(t.begin(), t.end(), pc) != t.end();
}

// The style most tests share, written in C so that transpositions are easy to read. Tempo is in
// microseconds per quarter note: 500000 is 120 beats per minute, and 0 stands for a style without
// a tempo.
Style PopStyle(int tempo = 500000) {
  Style s;
  s.tempo = tempo;
  Segment a;
  a.number = 0;
  a.variants[0].push_back(ChordTrack(0, 0, 2, {60, 64, 67}));
  a.variants[0].push_back(ChordTrack(1, 33, 2, {36}));
  a.hasDrum = true;
  a.drum = ChordTrack(9, -1, 2, {36, 42});
  Segment b;
  b.number = 1;
  Track strings;
  strings.channel = 2;
  strings.program = 48;
  strings.length = 4 * 768;
  // The strings hold for nearly a whole bar, 760 of 768 ticks. A chord change in mid-bar therefore
  // falls inside a sounding note, which the beat-by-beat tracks cannot test.
  for (int bar = 0; bar < 4; ++bar)
    for (int p : {60, 64, 67}) strings.notes.push_back({bar * 768, bar * 768 + 760, p, 70});
  b.variants[0].push_back(strings);
  Segment fill;
  fill.number = 0;
  Track ft = ChordTrack(0, 0, 1, {72, 76});
  fill.variants[0].push_back(ft);
  fill.hasDrum = true;
  fill.drum = ChordTrack(9, -1, 1, {38});
  Segment intro;
  intro.number = 0;
  intro.variants[0].push_back(ChordTrack(0, 0, 2, {60, 64, 67}));
  // The second variant is the minor form: the third drops from 64 to 63.
  intro.variants[1].push_back(ChordTrack(0, 0, 2, {60, 63, 67}));
  Segment outro;
  // Number 1 sits at index 0 of its kind, so finding this outro takes a lookup by segment number
  // and not by list position.
  outro.number = 1;
  outro.variants[0].push_back(ChordTrack(0, 0, 1, {60, 64, 67}));
  outro.variants[1].push_back(ChordTrack(0, 0, 1, {60, 63, 67}));
  // The index is the segment kind and matches the kind of a stage: 0 and 1 are the sections with
  // chord rows, 2 the intro, 3 the outro.
  s.kinds[0] = {a, b};
  s.kinds[1] = {fill};
  s.kinds[2] = {intro};
  s.kinds[3] = {outro};
  return s;
}

// Skips track 0, the conductor track. The counter drops only on a matching name because && stops
// early, so nth = 1 finds the second match. The result points into f, and is null when there are
// too few matches.
const MidiTrack* Named(const MidiFile& f, const std::string& name, size_t nth = 0) {
  for (size_t i = 1; i < f.tracks.size(); ++i)
    if (f.tracks[i].name == name && nth-- == 0) return &f.tracks[i];
  return nullptr;
}

// The length 19 is the sum of three events: 7 bytes of tempo, 8 of time signature and 4 of end of
// track. 0x07A120 is 500,000 microseconds, and the 2 after the 4 is the denominator as a power of
// two.
const std::vector<uint8_t> kConductor120In44 = {'M', 'T', 'r', 'k', 0, 0, 0, 19, 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,
                                                0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xFF, 0x2F, 0};

TEST_F(ModuleTest, VersionAndStyleInfo) {
  EXPECT_EQ(api.CM_GetVersion(), 0x10003);
  AddStoreStyle(5, PopStyle());
  // Sixteen spare bytes filled with 0xAB stand behind the record, so that a copy running too long
  // shows up.
  std::vector<uint8_t> info(CM_ORIGIN_INFO_SIZE + 16, 0xAB);
  tagProStyle pro{0, 0, info.data()};
  EXPECT_EQ(api.CM_GetStyleInfo(0, 0, &pro), -1);
  ASSERT_EQ(api.CM_GetStyleInfo(0, 5, &pro), 0);
  EXPECT_EQ(pro.id, 5);
  // The store's record begins 12 bytes into the answer, and the name lies at byte 60 of that
  // record.
  EXPECT_EQ(std::string((char*)info.data() + 12 + 60), "Test style");
  EXPECT_EQ(info[CM_ORIGIN_INFO_SIZE], 0xAB);  // exactly 1,792 bytes copied
  EXPECT_EQ(api.CM_GetStyleInfo(0, 6, &pro), -1);
  int count = 0;
  // Kind 4 is refused. For an accepted kind a null array asks for the count alone.
  EXPECT_EQ(api.CM_GetStyleInfos(4, 0, nullptr, &count), -1);
  EXPECT_EQ(api.CM_GetStyleInfos(1, 0, nullptr, &count), 0);
  EXPECT_EQ(count, 1);
}

TEST_F(ModuleTest, InformationIsCachedForThirtyTwoStyles) {
  for (uint32_t id = 1; id <= 33; ++id) AddStoreStyle(id, PopStyle());
  std::vector<uint8_t> info(CM_ORIGIN_INFO_SIZE);
  tagProStyle pro{0, 0, info.data()};
  ASSERT_EQ(api.CM_GetStyleInfo(0, 1, &pro), 0);
  // The store's record changes; the cached one is answered until it leaves the cache.
  std::vector<uint8_t> rec(1780, 0);
  // Only the name needs to differ; it tells which of the two records was answered.
  std::strcpy((char*)rec.data() + 60, "Renamed");
  ASSERT_EQ(api.SF_UpdateDetail(1, rec.data()), 0);
  ASSERT_EQ(api.CM_GetStyleInfo(0, 1, &pro), 0);
  EXPECT_EQ(std::string((char*)info.data() + 12 + 60), "Test style");
  // With style 1 held, styles 2 to 32 fill the other 31 places and style 33 needs one more. Style
  // 1 is then both the first loaded and the longest unused, so the test holds for either rule of
  // eviction.
  for (int id = 2; id <= 33; ++id) ASSERT_EQ(api.CM_GetStyleInfo(0, id, &pro), 0);
  ASSERT_EQ(api.CM_GetStyleInfo(0, 1, &pro), 0);
  EXPECT_EQ(std::string((char*)info.data() + 12 + 60), "Renamed");
}

TEST_F(ModuleTest, OneStageOfDrumsCopiesThePatternTwice) {
  AddStoreStyle(1, PopStyle());
  StageBuilder sb;
  sb.Add(0, 0, 4, {{0, 0}}, {Part(1, 0, 9, 9, 0)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok) << r.file.error;
  EXPECT_EQ(r.file.format, 1);
  EXPECT_EQ(r.file.trackCount, 2);
  EXPECT_EQ(r.file.division, 192);
  // 41 bytes are the 14 of the file header plus the 27 of the conductor track, compared byte for
  // byte below.
  ASSERT_GE(r.data.size(), 41u);
  EXPECT_EQ(std::vector<uint8_t>(r.data.begin(), r.data.begin() + 14),
            (std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 192}));
  EXPECT_EQ(std::vector<uint8_t>(r.data.begin() + 14, r.data.begin() + 41), kConductor120In44);
  const MidiTrack& drum = r.file.tracks[1];
  EXPECT_EQ(drum.name, "Drum");
  // A row is tick, channel, pitch and velocity, where velocity 0 ends the note. Beats are 192
  // ticks apart and a note sounds for 180 of them.
  const std::vector<MidiNote> head = {{0, 9, 36, 90},   {0, 9, 42, 90},   {180, 9, 36, 0}, {180, 9, 42, 0},
                                      {192, 9, 36, 90}, {192, 9, 42, 90}, {372, 9, 36, 0}, {372, 9, 42, 0}};
  ASSERT_GE(drum.notes.size(), head.size());
  EXPECT_EQ(std::vector<MidiNote>(drum.notes.begin(), drum.notes.begin() + 8), head);
  // Four bars of four beats with two pitches, each pitch having a start and an end: 64 messages.
  EXPECT_EQ(drum.notes.size(), 4u * 16);
  EXPECT_EQ(drum.endTick, 4 * 768);
  auto notes = SoundingNotes(drum);
  std::set<int> kickStarts;
  for (const auto& n : notes) {
    EXPECT_EQ(n.channel, 9);
    EXPECT_GT(n.end, n.start);
    if (n.pitch == 36) kickStarts.insert(n.start);
  }
  EXPECT_EQ(kickStarts.size(), 16u);
  // The pattern is two bars long, so 1536 is the first beat of its second copy. 2880 is the last
  // beat of the stage, 15 times 192.
  EXPECT_TRUE(kickStarts.count(0) && kickStarts.count(1536) && kickStarts.count(2880));
}

TEST_F(ModuleTest, FailuresReportTheirCodeAndZeroLengths) {
  AddStoreStyle(1, PopStyle());
  std::vector<uint8_t> buf(1000);
  uint32_t len = 1000, slen = 1000;
  // No stages at all is a parameter error, with its own code apart from the -1 of a style that
  // cannot be loaded.
  EXPECT_EQ(api.CM_Compose(&len, buf.data(), 0, 120, 0, nullptr, 0, &slen, buf.data()), -2);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(slen, 0u);
  EXPECT_TRUE(Traced("Invalid params.\n"));

  StageBuilder sb;
  // Style 77 was not stored. The trace line names it as kind and id, followed by the stage and
  // track where it was met.
  sb.Add(0, 0, 4, {{0, 0}}, {Part(77, 0, 0, 0, 0)});
  auto r = Compose(sb.Build());
  EXPECT_EQ(r.code, -1);
  EXPECT_TRUE(r.data.empty());
  EXPECT_TRUE(r.summary.empty());
  EXPECT_TRUE(Traced("Invalid style ID 0-77 in stage 0 track 0\n"));

  StageBuilder missing;
  // The style exists but holds no segment number 6, so this gets past the style check and fails on
  // the segment.
  missing.Add(0, 0, 4, {{0, 0}}, {Part(1, 6, 0, 0, 0)});
  r = Compose(missing.Build());
  EXPECT_EQ(r.code, CM_ERR_NO_SEGMENT);
  EXPECT_TRUE(r.data.empty());

  StageBuilder big;
  // Eight bars of three-note chords on each beat make 192 starts and ends. At three bytes or more
  // for each, they need at least 576 bytes, and the buffer has 200.
  big.Add(0, 0, 8, {{0, 0}}, {Part(1, 0, 0, 0, 0)});
  r = Compose(big.Build(), 0, 120, false, true, 200);
  EXPECT_EQ(r.code, CM_ERR_NO_ROOM);
  EXPECT_TRUE(r.data.empty());
}

TEST_F(ModuleTest, StageWithoutPartsGivesOneEmptyTrack) {
  StageBuilder sb;
  // No style is stored or needed: the length of the file comes from the stage's bar count.
  sb.Add(0, 0, 3, {{0, 0}}, {});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok) << r.file.error;
  ASSERT_EQ(r.file.tracks.size(), 2u);
  EXPECT_EQ(r.file.tracks[1].name, "Unknown");
  EXPECT_EQ(r.file.tracks[1].endTick, 3 * 768);
  // The placeholder track is in the file but not in the summary, which is a single zero for its
  // track count.
  EXPECT_EQ(r.summary, (std::vector<uint8_t>{0}));
}

// Chord parts sound tones of each span's chord; the bass plays the roots.
void CheckChords(const MidiFile& f, const std::vector<std::pair<int, int>>& spanStarts,
                 const std::vector<std::pair<int, int>>& spanChords, const std::string& chordTrack, int bassChannel) {
  // Finds the last span starting at or before the tick. Starts must be in ascending order; the
  // second number of each start pair is not read. A single span covers every tick.
  auto chordAt = [&](int tick) {
    size_t i = 0;
    while (i + 1 < spanStarts.size() && spanStarts[i + 1].first <= tick) ++i;
    return spanChords[i];
  };
  const MidiTrack* piano = Named(f, chordTrack);
  ASSERT_TRUE(piano);
  int checked = 0;
  for (const auto& n : SoundingNotes(*piano)) {
    // A note is judged by the chord at its start, so one ringing on into the next chord is not
    // caught here.
    auto c = chordAt(n.start);
    EXPECT_TRUE(InChord(n.pitch, c.first, c.second)) << "pitch " << n.pitch << " at " << n.start;
    EXPECT_GE(n.end, n.start);
    ++checked;
  }
  // Without this a track that has no notes would pass.
  EXPECT_GT(checked, 0);
  // A negative channel leaves out the bass check, for songs without a bass part.
  if (bassChannel < 0) return;
  // The bass is looked for by channel in every track, so the caller need not know the track's
  // name.
  for (size_t i = 1; i < f.tracks.size(); ++i)
    for (const auto& n : SoundingNotes(f.tracks[i]))
      if (n.channel == bassChannel) {
        EXPECT_EQ(n.pitch % 12, chordAt(n.start).first) << "bass at " << n.start;
      }
}

TEST_F(ModuleTest, ChordsEveryTwoBeatsMapPianoAndBass) {
  AddStoreStyle(1, PopStyle());
  StageBuilder sb;
  sb.Add(0, 0, 4, {{0, 0}, {0, 0}, {7, 0}, {7, 0}},
         {Part(1, 0, 0, 0, 0), Part(1, 0, 1, 1, 33), Part(1, 0, 9, 9, 0)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok) << r.file.error;
  // The conductor track counts too: one plus three parts.
  EXPECT_EQ(r.file.trackCount, 4);
  std::vector<std::pair<int, int>> starts, chords;
  // Two beats are 384 ticks, so four bars make eight spans that alternate between C and G.
  for (int i = 0; i < 8; ++i) {
    starts.push_back({i * 384, 0});
    chords.push_back(i % 2 ? std::make_pair(7, 0) : std::make_pair(0, 0));
  }
  CheckChords(r.file, starts, chords, "Acoustic Grand Piano", 1);
  const MidiTrack* bass = Named(r.file, "Electric Bass(finger)");
  ASSERT_TRUE(bass);
  auto bn = SoundingNotes(*bass);
  // One bass note a beat; bn[2] is therefore the third beat, the first one under G.
  ASSERT_EQ(bn.size(), 16u);
  EXPECT_EQ(bn[0].pitch, 36);
  EXPECT_EQ(bn[2].pitch, 31);  // G: 36 + 7 - 12
}

TEST_F(ModuleTest, EveryChordTypeInMajorAndMinorKeys) {
  AddStoreStyle(1, PopStyle());
  // The style's main segment holds a major pattern only, so the minor thirds and the sevenths have
  // to come from mapping its notes. The roots reach up to 11 to cover the far end of the octave.
  for (int type = 0; type < 4; ++type) {
    for (int root : {0, 2, 5, 9, 11}) {
      StageBuilder sb;
      sb.Add(0, uint8_t(root), 2, {{root, type}}, {Part(1, 0, 0, 0, 0), Part(1, 0, 1, 1, 33)});
      auto r = Compose(sb.Build());
      ASSERT_EQ(r.code, 0);
      ASSERT_TRUE(r.file.ok) << r.file.error;
      // One chord lasts the whole stage, so a single span starting at 0 is enough.
      CheckChords(r.file, {{0, 0}}, {{root, type}}, "Acoustic Grand Piano", 1);
    }
  }
}

TEST_F(ModuleTest, SongOfEverySectionKindFromTwoStyles) {
  AddStoreStyle(1, PopStyle());
  Style other = PopStyle();
  // The other style differs in its programs, so its part gets a track with a name of its own and
  // can be told from the piano.
  for (auto& t : other.kinds[0][0].variants[0]) t.program = t.channel == 1 ? 34 : 24 + 1;  // guitar
  other.kinds[0][0].variants[0][0].notes.clear();
  // The guitar also gets another voicing and half-beat notes, 96 of 192 ticks, over the same two
  // bars as before.
  for (int b = 0; b < 8; ++b)
    for (int p : {64, 67, 72}) other.kinds[0][0].variants[0][0].notes.push_back({b * 192, b * 192 + 96, p, 80});
  AddStoreStyle(2, other);
  StageBuilder sb;
  sb.Add(2, 7, 2, {}, {Part(1, 0x10, 0, 0, 0)});                                          // intro in G
  sb.Add(0, 7, 4, {{7, 0}, {7, 0}, {4, 1}, {4, 1}}, {Part(1, 0, 0, 0, 0), Part(2, 0, 0, 3, 25)});
  sb.Add(1, 7, 1, {{2, 2}}, {Part(1, 0, 0, 0, 0), Part(1, 0, 9, 9, 0)});                   // fill over D7
  // Parts of one stage may come from different segments: the strings from segment 1, the drums
  // from segment 0.
  sb.Add(0, 7, 4, {{0, 0}, {0, 0}, {2, 3}, {2, 3}}, {Part(1, 1, 2, 2, 48), Part(1, 0, 9, 9, 0)});
  sb.Add(3, 2, 1, {}, {Part(1, 0x21, 0, 0, 0)});                                          // outro in D, minor
  auto r = Compose(sb.Build(), 0, 100);
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok) << r.file.error;
  // The sections end at ticks 1536, 4608, 5376 and 8448; the outro fills the bar after that.
  const int introEnd = 2 * 768, verseEnd = introEnd + 4 * 768, fillEnd = verseEnd + 768, chorusEnd = fillEnd + 4 * 768;
  // The list ends up with 19 spans: one for the intro, eight for the verse, one for the fill,
  // eight for the chorus and one for the outro.
  std::vector<std::pair<int, int>> starts = {{0, 0}};
  std::vector<std::pair<int, int>> chords = {{7, 0}};
  for (int i = 0; i < 8; ++i) {
    starts.push_back({introEnd + i * 384, 0});
    chords.push_back(i % 2 ? std::make_pair(4, 1) : std::make_pair(7, 0));
  }
  starts.push_back({verseEnd, 0});
  chords.push_back({2, 2});
  for (int i = 0; i < 8; ++i) {
    starts.push_back({fillEnd + i * 384, 0});
    chords.push_back(i % 2 ? std::make_pair(2, 3) : std::make_pair(0, 0));
  }
  starts.push_back({chorusEnd, 0});
  chords.push_back({11, 1});  // D major's relative minor
  CheckChords(r.file, starts, chords, "Acoustic Grand Piano", -1);
  const MidiTrack* guitar = Named(r.file, "Acoustic Guitar (steel)");
  ASSERT_TRUE(guitar);
  // The guitar plays in the verse alone, and on its output channel 3 although its source channel
  // is 0.
  for (const auto& n : SoundingNotes(*guitar)) {
    EXPECT_GE(n.start, introEnd);
    EXPECT_LT(n.start, verseEnd);
    EXPECT_EQ(n.channel, 3);
  }
  const MidiTrack* strings = Named(r.file, "String Ensemble 1");
  ASSERT_TRUE(strings);
  std::set<int> struck;
  for (const auto& n : SoundingNotes(*strings)) struck.insert(n.start);
  // The source strikes once a bar, so the starts at odd spans, such as fillEnd + 384, have to come
  // from the chord change itself.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(struck.count(fillEnd + i * 384)) << "strings re-struck at span " << i;
  // Cut at every change, or held when it is a tone of both chords.
  for (const auto& n : SoundingNotes(*strings)) {
    EXPECT_GE(n.start, fillEnd);
    // Steps through the spans a note reaches into, not just the one it starts in. C major and D
    // minor seventh share the tone C, so a C may ring across the change while an E may not.
    for (int t = n.start; t < n.end; t += 384) {
      auto c = (t - fillEnd) / 384 % 2 ? std::make_pair(2, 3) : std::make_pair(0, 0);
      EXPECT_TRUE(InChord(n.pitch, c.first, c.second)) << n.pitch << " at " << t;
    }
  }
  // The tempo event carries 100 beats per minute.
  EXPECT_EQ(r.data[14 + 8 + 4], 0x09);
  EXPECT_EQ(r.data[14 + 8 + 5], 0x27);
  EXPECT_EQ(r.data[14 + 8 + 6], 0xC0);
}

TEST_F(ModuleTest, OutroInMinorMovesOntoTheRelativeMinor) {
  AddStoreStyle(1, PopStyle());
  StageBuilder sb;
  // The key is D, whose relative minor lies nine semitones up: (2 + 9) % 12 = 11. The stored C
  // minor pattern 60, 63, 67 therefore has to arrive as B, D and F sharp.
  sb.Add(3, 2, 1, {}, {Part(1, 0x21, 0, 0, 0)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok) << r.file.error;
  std::set<int> pcs;
  for (const auto& n : SoundingNotes(r.file.tracks[1])) pcs.insert(n.pitch % 12);
  EXPECT_EQ(pcs, (std::set<int>{11, 2, 6}));  // B minor
}

TEST_F(ModuleTest, GroupKeysSplitTracksAndAutomaticChannels) {
  AddStoreStyle(1, PopStyle());
  StageBuilder sb;
  // The two parts agree in everything but the group key, and that alone keeps them on separate
  // tracks while they share channel 5.
  sb.Add(0, 0, 2, {{0, 0}}, {Part(1, 0, 0, 5, 0, 100, 1), Part(1, 0, 0, 5, 0, 100, 2)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok);
  ASSERT_EQ(r.file.tracks.size(), 3u);
  for (size_t i = 1; i < 3; ++i)
    for (const auto& n : r.file.tracks[i].notes) EXPECT_EQ(n.channel, 5);

  StageBuilder au;
  // The requested channels 3, 4 and 255 must not appear in the result: automatic assignment
  // replaces them.
  au.Add(0, 0, 2, {{0, 0}}, {Part(1, 0, 1, 3, 33), Part(1, 0, 9, 4, 0), Part(1, 0, 0, 255, 0)});
  r = Compose(au.Build(), 0, 120, true);
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok);
  ASSERT_EQ(r.file.tracks.size(), 4u);
  EXPECT_EQ(r.file.tracks[1].name, "Drum");  // drums first among tracks starting together
  std::set<int> channels;
  // A track without notes makes at() throw, which fails the test instead of reading past the end.
  for (size_t i = 1; i < r.file.tracks.size(); ++i) channels.insert(r.file.tracks[i].notes.at(0).channel);
  EXPECT_EQ(channels, (std::set<int>{0, 1, 9}));  // the bass keeps its source channel 1
}

TEST_F(ModuleTest, SummaryMatchesTheTracks) {
  AddStoreStyle(1, PopStyle());
  StageBuilder sb;
  sb.Add(0, 0, 2, {{0, 0}, {0, 0}, {5, 0}, {5, 0}}, {Part(1, 0, 0, 0, 0), Part(1, 0, 9, 9, 0)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok);
  const auto& s = r.summary;
  ASSERT_FALSE(s.empty());
  ASSERT_EQ(s[0], r.file.tracks.size() - 1);
  // Walks the summary by its layout: a track count, then for each track a channel byte and a
  // 16-bit slot count. Each slot has a 32-bit tick, a 16-bit note count and pairs of pitch and
  // velocity. Numbers are stored low byte first.
  size_t p = 1;
  for (size_t t = 1; t < r.file.tracks.size(); ++t) {
    ASSERT_LE(p + 3, s.size());
    int channel = s[p];
    int slots = s[p + 1] | (s[p + 2] << 8);
    p += 3;
    std::vector<MidiNote> notes;
    for (int i = 0; i < slots; ++i) {
      ASSERT_LE(p + 6, s.size());
      // The top byte is widened to unsigned first, because shifting 128 or more by 24 does not fit
      // a signed int.
      int tick = int(s[p] | (s[p + 1] << 8) | (s[p + 2] << 16) | (uint32_t(s[p + 3]) << 24));
      int n = s[p + 4] | (s[p + 5] << 8);
      p += 6;
      for (int k = 0; k < n; ++k, p += 2) notes.push_back({tick, channel, s[p], s[p + 1]});
    }
    // Ends of notes are in the summary as well, as pairs with velocity 0, so it can be compared
    // with the raw events.
    EXPECT_EQ(notes, r.file.tracks[t].notes) << "track " << t;
  }
  // The walk has to finish exactly at the end, with no bytes left over.
  EXPECT_EQ(p, s.size());

  // No room for the summary: length 0, the track data still complete.
  size_t tracks = r.file.tracks.size() - 1;
  // With two tracks this is 19 bytes: the count byte plus, for each track, a 3-byte header and one
  // 6-byte slot header. Nothing is left for the notes.
  auto small = Compose(sb.Build(), 0, 120, false, true, 2000000, uint32_t(tracks * 9 + 1));
  EXPECT_EQ(small.code, 0);
  EXPECT_TRUE(small.summary.empty());
  EXPECT_EQ(small.data, r.data);
  // Sixty bytes hold a few slots but not the whole, and the result must be the same: no partial
  // summary.
  auto cut = Compose(sb.Build(), 0, 120, false, true, 2000000, 60);
  EXPECT_EQ(cut.code, 0);
  EXPECT_TRUE(cut.summary.empty());
  EXPECT_EQ(cut.data, r.data);
}

TEST_F(ModuleTest, MelodyDefaultsDecideMeterAndTempo) {
  Style waltz = PopStyle();
  waltz.meter = 1;
  AddStoreStyle(1, waltz);
  int8_t pitches[3] = {60, 62, 64};
  // A bar of 3/4 is 3 * 192 = 576 ticks, so each note fills one bar.
  int16_t lengths[3] = {576, 576, 576};
  // Tempo 90 differs from the style's 120, so the file shows which of the two was used once
  // Compose is given -1 for both settings.
  ASSERT_EQ(api.CM_SetMelodyNotes(3, pitches, lengths, 192, 1, 90), 0);
  StageBuilder sb;
  sb.Add(0, 0, 2, {{0, 0}}, {Part(1, 0, 9, 9, 0)});
  auto r = Compose(sb.Build(), -1, -1);
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok);
  const auto& ev = r.file.tracks[0].events;
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0].bytes, (std::vector<uint8_t>{0xFF, 0x51, 0x0A, 0x2C, 0x2B}));  // 666,667 µs
  EXPECT_EQ(ev[1].bytes, (std::vector<uint8_t>{0xFF, 0x58, 3, 2, 24, 8}));
  EXPECT_EQ(r.file.tracks[1].endTick, 2 * 576);

  int bars = 8, phrases = 2;
  EXPECT_EQ(api.CM_AutoChords(0, &bars, nullptr, &phrases, nullptr), 0);  // already analysed
  std::vector<uint8_t> rows(8 * 8, 0xFF);
  std::vector<int32_t> ends(8);
  bars = 0;
  phrases = 0;
  // 12 and -1 are the nearest values outside the keys 0 to 11, one on each side.
  EXPECT_EQ(api.CM_AutoChords(12, &bars, rows.data(), &phrases, ends.data()), -1);
  EXPECT_EQ(api.CM_AutoChords(-1, &bars, rows.data(), &phrases, ends.data()), -1);
  EXPECT_EQ(api.CM_AutoChords(0, &bars, rows.data(), &phrases, ends.data()), 0);
  // The count went in as 0, so the 3 was written by the call.
  EXPECT_EQ(bars, 3);  // three bars of 3/4
  EXPECT_GE(phrases, 1);
}

TEST_F(ModuleTest, WithoutMeterOrTempoTheStyleDecides) {
  int8_t pitch = 60;
  int16_t length = 192;
  api.CM_SetMelodyNotes(1, &pitch, &length, 192, -1, -1);  // forgets earlier defaults
  Style s = PopStyle(0);
  // Meter 3 is 6/8, written below as 6 and 3 because 8 is two to the third power. Its bar of six
  // eighths at 96 ticks is 576 long, the same as in 3/4.
  s.meter = 3;
  AddStoreStyle(1, s);
  StageBuilder sb;
  sb.Add(0, 0, 3, {{0, 0}}, {Part(1, 0, 9, 9, 0)});
  auto r = Compose(sb.Build(), -1, -1);
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok);
  EXPECT_EQ(r.file.tracks[0].events[0].bytes, (std::vector<uint8_t>{0xFF, 0x51, 0x07, 0xA1, 0x20}));
  EXPECT_EQ(r.file.tracks[0].events[1].bytes, (std::vector<uint8_t>{0xFF, 0x58, 6, 3, 24, 8}));
  EXPECT_EQ(r.file.tracks[1].endTick, 3 * 576);
}

TEST_F(ModuleTest, PeriodIsRoundedUpToWholeBars) {
  Style s = PopStyle();
  s.kinds[0][0].drum = ChordTrack(9, -1, 2, {36});
  // Six beats are 1152 ticks, which is not a whole number of 768-tick bars.
  s.kinds[0][0].drum.notes.resize(6);  // a bar and a half
  s.kinds[0][0].drum.length = 1152;
  // The other tracks are cut to the same six beats, three quarters of eight, so that none of them
  // stretches the period back to two bars.
  for (auto& t : s.kinds[0][0].variants[0]) t.length = 1152, t.notes.resize(t.notes.size() * 3 / 4);
  AddStoreStyle(1, s);
  StageBuilder sb;
  sb.Add(0, 0, 4, {{0, 0}}, {Part(1, 0, 9, 9, 0)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok);
  std::set<int> starts;
  for (const auto& n : SoundingNotes(r.file.tracks[1])) starts.insert(n.start);
  std::set<int> expect;
  // The second copy begins at 1536, after two silent beats. If the period were not rounded it
  // would begin at 1152, off the bar line.
  for (int rep : {0, 1536})
    for (int b = 0; b < 6; ++b) expect.insert(rep + b * 192);
  EXPECT_EQ(starts, expect);
}

TEST_F(ModuleTest, SpanWithoutSourceTrackStillAdvances) {
  Style s = PopStyle();
  s.variantCount = 2;
  // Minor chords use this variant, and it has no track on channel 0, the one the part asks for.
  // Only the middle bar, in A minor, is affected.
  s.kinds[0][0].variants[1].push_back(ChordTrack(5, 40, 2, {60}));  // minor pattern, another channel
  AddStoreStyle(1, s);
  StageBuilder sb;
  sb.Add(0, 0, 3, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {9, 1}, {9, 1}, {9, 1}, {9, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
         {Part(1, 0, 0, 0, 0)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok);
  EXPECT_TRUE(Traced("Get source sType: 0 sNo: 0 chNo: 0 err.\n"));
  std::set<int> starts;
  for (const auto& n : SoundingNotes(r.file.tracks[1])) starts.insert(n.start);
  EXPECT_TRUE(starts.count(0) && starts.count(576));
  // The second bar stays silent and the third still begins at 1536. Had the position not moved on,
  // the third bar's notes would turn up here at 768.
  EXPECT_FALSE(starts.count(768) || starts.count(1344));
  EXPECT_TRUE(starts.count(1536) && starts.count(2112));
}

// ---- The mended faults -------------------------------------------------------------------

TEST_F(ModuleTest, MoreThanThirtyTwoStylesStayAliveUntilWritten) {
  // Four more than the 32 decoded styles that are kept at once, all used by a single composition.
  const int n = 36;
  for (int id = 1; id <= n; ++id) {
    Style s = PopStyle();
    for (auto& t : s.kinds[0][0].variants[0]) t.program = id % 8;  // pianos: chord tones mapped
    AddStoreStyle(uint32_t(id), s);
  }
  StageBuilder sb;
  // Each style plays one bar of its own. The drum parts share channel and group key, so they all
  // end up on one track.
  for (int id = 1; id <= n; ++id) sb.Add(0, 0, 1, {{2, 0}}, {Part(id, 0, 9, 9, 0), Part(id, 0, 0, 0, id % 8)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok) << r.file.error;
  const MidiTrack* drum = Named(r.file, "Drum");
  ASSERT_TRUE(drum);
  auto notes = SoundingNotes(*drum);
  int kicks = 0;
  for (const auto& d : notes) {
    EXPECT_TRUE(d.pitch == 36 || d.pitch == 42) << d.pitch;
    kicks += d.pitch == 36;
  }
  // Four kicks a bar over 36 bars: 144. A style dropped before its bar was written would show as
  // missing kicks or as other pitches.
  EXPECT_EQ(kicks, 4 * n);
}

TEST_F(ModuleTest, StyleThatDoesNotDecodeIsNotLoadable) {
  std::vector<uint8_t> text = KsdText(PopStyle());
  text[11] = 6;  // six segment kinds
  AddStoreStyle(3, Compress(text));
  std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
  AddStoreStyle(4, junk);
  AddStoreStyle(5, PopStyle());
  // CM_CheckStyle answers 1 for a style that can be loaded and 0 otherwise. Style 3 unpacks but
  // has a bad header, style 4 is not packed data, and style 9 was never stored.
  EXPECT_EQ(api.CM_CheckStyle(0, 3), 0);
  EXPECT_EQ(api.CM_CheckStyle(0, 3), 0);  // not kept half-read in the decoded list
  EXPECT_EQ(api.CM_CheckStyle(0, 4), 0);
  EXPECT_EQ(api.CM_CheckStyle(0, 5), 1);
  EXPECT_EQ(api.CM_CheckStyle(0, 9), 0);
  EXPECT_TRUE(Traced("SF_GetData ret error.\n"));
  StageBuilder sb;
  // Composing with a stored style that cannot be decoded gives the same -1 as one the store does
  // not have.
  sb.Add(0, 0, 2, {{0, 0}}, {Part(3, 0, 9, 9, 0)});
  auto r = Compose(sb.Build());
  EXPECT_EQ(r.code, -1);
  EXPECT_TRUE(r.data.empty());
}

TEST_F(ModuleTest, UnknownChordTypePlaysTheMajorPattern) {
  AddStoreStyle(1, PopStyle());
  StageBuilder sb;
  // Type 9 lies outside the table InChord reads, so the pitch classes are compared directly below.
  sb.Add(0, 0, 2, {{2, 9}}, {Part(1, 0, 0, 0, 0)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok);
  EXPECT_TRUE(Traced("Wrong chord!\n"));
  auto notes = SoundingNotes(r.file.tracks[1]);
  ASSERT_FALSE(notes.empty());
  std::set<int> pcs;
  for (const auto& n : notes) pcs.insert(n.pitch % 12);
  EXPECT_EQ(pcs, (std::set<int>{2, 6, 9}));  // shifted to D, no chord-tone leading
}

TEST_F(ModuleTest, FileNeverCarries255AndTempoIsNeverZero) {
  Style s = PopStyle(0);  // no tempo in the style
  AddStoreStyle(1, s);
  StageBuilder sb;
  std::vector<tagComposeTrack> parts;
  // Eighteen parts that want channels of their own: more than there are.
  for (int i = 0; i < 18; ++i) parts.push_back(Part(1, 0, i % 2, 255, i % 2 ? 32 + i : i, 100, uint8_t(i)));
  parts.push_back(Part(1, 0, 0, 255, 255));  // program not set
  sb.Add(0, 0, 2, {{0, 0}}, parts);
  auto r = Compose(sb.Build(), 0, -1);
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok) << r.file.error;
  EXPECT_EQ(r.file.tracks[0].events[0].bytes, (std::vector<uint8_t>{0xFF, 0x51, 0x07, 0xA1, 0x20}));
  for (const auto& t : r.file.tracks)
    for (const auto& e : t.events) {
      // Meta events are skipped: they have no channel, and their data may use all eight bits.
      if (e.bytes[0] == 0xFF) continue;
      EXPECT_LT(e.bytes[0] & 0x0F, 16);
      for (size_t i = 1; i < e.bytes.size(); ++i) EXPECT_LT(e.bytes[i], 0x80);
      if ((e.bytes[0] & 0xF0) == 0xC0) {
        // 255 cut to seven bits would be 127, a valid program number, so the range check above
        // could not tell that an unset program had been written.
        EXPECT_NE(e.bytes[1], 127);
      }
    }
  EXPECT_NE(Named(r.file, "Unknown"), nullptr);
}

// Copies modules of the build into a fresh folder; the loaded platform library is shared.
std::string ModuleFolder(std::initializer_list<std::string> files) {
  // An empty result stands for a failed folder or copy. Files keep their names, so a module from
  // another folder can take the place of the usual one.
  char tmpl[] = "/tmp/arrangix-mods-XXXXXX";
  if (!mkdtemp(tmpl)) return "";
  std::string dir = tmpl;
  for (const std::string& f : files) {
    std::error_code e;
    std::filesystem::copy_file(f, dir + "/" + std::filesystem::path(f).filename().string(), e);
    if (e) return "";
  }
  return dir;
}

bool Loaded(const std::string& path) {
  // RTLD_NOLOAD gives a handle only when the library is already in the process. That handle adds a
  // reference, which must be closed again or the check itself would keep the library loaded.
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST_F(ModuleTest, InitializeFailsCleanlyWithoutZpack) {
  std::string bin = getenv("HARMORA_BIN");
  // Everything but Zpack.so is copied, so that is the one load that can fail for want of a file.
  std::string dir = ModuleFolder({bin + "/Arrangix.so", bin + "/Stylvault.so", bin + "/Keyscope.so"});
  ASSERT_FALSE(dir.empty());
  hm::ModuleHandle m = hm::LoadModule((dir + "/Arrangix.so").c_str());
  ASSERT_TRUE(m);
  PFN_CM_Initialize init = nullptr;
  PFN_CM_GetVersion version = nullptr;
  ASSERT_TRUE(hm::Bind(m, "CM_Initialize", init));
  ASSERT_TRUE(hm::Bind(m, "CM_GetVersion", version));
  EXPECT_EQ(version(), 0x10003);
  // The fixture has already initialised its own copy of the module; its lines must not count here.
  hmtest::TraceCapture::Clear();
  EXPECT_EQ(init(), -1);
  // Searched by the start of the text, since an error detail follows it. The count also shows that
  // loading was not tried twice.
  int loadErrors = 0;
  for (const auto& l : Lines()) loadErrors += l.find("Load Zpack.dll error=") != std::string::npos;
  EXPECT_EQ(loadErrors, 1);
  EXPECT_FALSE(Traced("Compose module releasing...\n"));  // nothing else was touched
  EXPECT_FALSE(Loaded(dir + "/Stylvault.so"));
  EXPECT_FALSE(Loaded(dir + "/Keyscope.so"));
  hm::FreeModule(m);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

TEST_F(ModuleTest, InitializeFreesEverythingWhenTheStoreLacksAFunction) {
  std::string bin = getenv("HARMORA_BIN");
  // The store comes from another folder but keeps the name Stylvault.so. It loads normally, and
  // the failure comes later, when its functions are bound.
  std::string dir = ModuleFolder({bin + "/Arrangix.so", bin + "/Zpack.so", bin + "/Keyscope.so",
                                  std::string(PARTIAL_STORE_DIR) + "/Stylvault.so"});
  ASSERT_FALSE(dir.empty());
  hm::ModuleHandle m = hm::LoadModule((dir + "/Arrangix.so").c_str());
  ASSERT_TRUE(m);
  PFN_CM_Initialize init = nullptr;
  ASSERT_TRUE(hm::Bind(m, "CM_Initialize", init));
  hmtest::TraceCapture::Clear();
  EXPECT_EQ(init(), -1);
  // Unlike the case without Zpack, libraries are already loaded at this point, so the module's
  // release has to run and let go of both.
  EXPECT_TRUE(Traced("Compose module releasing...\n"));
  EXPECT_TRUE(Traced("Compose module released\n"));
  EXPECT_FALSE(Loaded(dir + "/Stylvault.so"));
  EXPECT_FALSE(Loaded(dir + "/Zpack.so"));
  EXPECT_FALSE(Loaded(dir + "/Keyscope.so"));  // never loaded
  hm::FreeModule(m);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

TEST_F(ModuleTest, ThirtyThirdStylePushesOutTheFirst) {
  for (uint32_t id = 1; id <= 33; ++id) AddStoreStyle(id, PopStyle());
  auto decodes = [] {
    int n = 0;
    // The full stop after the id matters: without it the text would also match styles 10 to 19.
    for (const auto& l : Lines()) n += l.find("Decode style 0-1.") != std::string::npos;
    return n;
  };
  EXPECT_EQ(api.CM_CheckStyle(0, 1), 1);
  EXPECT_EQ(api.CM_CheckStyle(0, 1), 1);
  // The second check is answered from the decoded list, so one decode line stands for two calls.
  EXPECT_EQ(decodes(), 1);
  // These 32 styles fill the list by themselves, which leaves no place for style 1 and forces the
  // second decode below.
  for (int id = 2; id <= 33; ++id) EXPECT_EQ(api.CM_CheckStyle(0, id), 1);
  EXPECT_EQ(api.CM_CheckStyle(0, 1), 1);
  EXPECT_EQ(decodes(), 2);
}

}  // namespace
