#include "ModelFixture.h"

#include "StyleLists.h"

namespace {

// Style information records written byte by byte at the offsets of their kind.
struct InfoWriter {
  tagProStyle* style;
  size_t size() const { return ::InfoSizeOfKind(style->kind); }
  void Byte(size_t at, uint8_t v) {
    // A failed ASSERT returns from this method alone: the write is skipped and the test marked as
    // failed, while the caller goes on to its next byte.
    ASSERT_LT(at, size());
    style->info[at] = v;
  }
  void Le32(size_t at, uint32_t v) {
    ASSERT_LE(at + 4, size());
    hm::PutLe32(style->info + at, v);
  }
};

// Index of a part's entry in a style's table, with 16 slots to a variant and 8 variants to a kind.
// Slot(1, 1, 3) is (8 + 1) * 16 + 3 = 147. The callers multiply it by their entry size of 3, 8 or
// 12 bytes and add the start of their table.
size_t Slot(int kind, int variant, int slot) { return (size_t(kind) * 8 + size_t(variant)) * 16 + size_t(slot); }

class ThemeTest : public ModelTest {
 protected:
  // A published style: two accompaniment variants and one fill, each with a drum part and one
  // melodic part (program 10 + variant, volume 90 - variant).
  tagProStyle* Published(int id) {
    tagProStyle* s = AddStyle(STYLE_KIND_STORE, id);
    InfoWriter w{s};
    // 0xFF in the channel byte marks an entry as unused. The step of 3 reaches that byte in 512
    // entries, enough for 4 kinds. Entries left this way must give no part, or the stages would
    // have more than the two expected.
    for (size_t at = 256; at < 1792; at += 3) w.Byte(at, 0xFF);
    // The loop below also writes a second fill that these counts leave out, so a reader ignoring
    // them would find four segments instead of three.
    w.Byte(0x1C + 0, 2);
    w.Byte(0x1C + 1, 1);
    for (int k = 0; k < 2; ++k)
      for (int v = 0; v < 2; ++v) {
        // The melodic part sits in slot 3 with slots 1 and 2 unused, so the builder has to skip
        // gaps: the tests still expect it as parts[1]. For the first fill the entries start at 256
        // + 128 * 3 = 640 and 256 + 131 * 3 = 649.
        size_t drum = 256 + Slot(k, v, 0) * 3, melodic = 256 + Slot(k, v, 3) * 3;
        w.Byte(drum, 9);
        w.Byte(drum + 1, 0);
        w.Byte(drum + 2, 100);
        w.Byte(melodic, 4);
        w.Byte(melodic + 1, uint8_t(10 + v + 4 * k));
        w.Byte(melodic + 2, uint8_t(90 - v));
      }
    return s;
  }

  // The same style as a shared one: its parts name the published style.
  tagProStyle* Shared(int id, const tagProStyle* published) {
    tagProStyle* s = AddStyle(STYLE_KIND_SHARED, id);
    InfoWriter w{s};
    w.Byte(0x0C + 0, 2);
    w.Byte(0x0C + 1, 1);
    for (int k = 0; k < 2; ++k)
      for (int v = 0; v < 2; ++v) {
        // This segment volume becomes the stage's volume: 80 and 70 for the accompaniments, 75 for
        // the fill. Published() writes no such byte, and its stages are expected at 100.
        w.Byte(0x20 + 8 * k + v, uint8_t(80 - 10 * v - 5 * k));
        const uint8_t channels[2] = {9, 4};
        for (int i = 0; i < 2; ++i) {
          // Style id, variant and channel lead to the part in the published style, which supplies
          // the original program and volume. The last two bytes are the shared style's own values.
          size_t at = 264 + Slot(k, v, i) * 8;
          w.Le32(at, uint32_t(published->id));
          w.Byte(at + 4, uint8_t(v));
          w.Byte(at + 5, channels[i]);
          w.Byte(at + 6, uint8_t(i ? 40 + v : 0));  // a program of its own
          w.Byte(at + 7, 77);
        }
      }
    return s;
  }

  // The same style as a local one.
  tagProStyle* Local(int32_t kind, int id, const tagProStyle* published) {
    tagProStyle* s = AddStyle(kind, id);
    InfoWriter w{s};
    w.Byte(0x2C + 0, 2);
    w.Byte(0x2C + 1, 1);
    for (int k = 0; k < 2; ++k)
      for (int v = 0; v < 2; ++v) {
        w.Byte(0x40 + 8 * k + v, uint8_t(60 + v + k));
        const uint8_t channels[2] = {9, 4};
        for (int i = 0; i < 2; ++i) {
          // A word before the style id makes these entries 12 bytes long and puts the later fields
          // four bytes further on than in a shared style.
          size_t at = 96 + Slot(k, v, i) * 12;
          w.Le32(at, 0);
          w.Le32(at + 4, uint32_t(published->id));
          w.Byte(at + 8, uint8_t(v));
          w.Byte(at + 9, channels[i]);
          w.Byte(at + 10, uint8_t(i ? 50 : 0));
          w.Byte(at + 11, 66);
        }
      }
    return s;
  }

  static std::vector<tagBar*> Bars(int n) {
    std::vector<tagBar*> bars;
    for (int i = 0; i < n; ++i) {
      auto* b = new tagBar;
      b->root[0] = uint8_t(i % 12);
      b->type[0] = uint8_t(i % 2);
      bars.push_back(b);
    }
    return bars;
  }

  // "kind:variant:volume:bars:parts" per stage.
  static std::string Layout(const TTheme& t) {
    std::string s;
    for (const tagOpusStage* st : t.stages)
      s += (s.empty() ? "" : " ") + std::to_string(st->kind) + ":" + std::to_string(st->variant) + ":" +
           std::to_string(st->volume) + ":" + std::to_string(st->BarCount()) + ":" + std::to_string(st->parts.size());
    return s;
  }
};

TEST_F(ThemeTest, PhrasesBecomeStagesForEveryStyleKind) {
  ::SongKey = 4;
  tagProStyle* published = Published(31);
  struct Case {
    const char* name;
    tagProStyle* style;
    const char* layout;
  };
  // The second argument of the build holds the last bar of each phrase. {0, 4, 8} over 9 bars
  // gives a pickup of bar 0, then bars 1 to 4 split into three bars and a one-bar fill, then bars
  // 5 to 8 on variant 1. The last phrase gets no fill, as no other follows.
  const Case cases[] = {
      {"published", published, "0:0:100:1:2 0:0:100:3:2 1:0:100:1:2 0:1:100:4:2"},
      {"shared", Shared(32, published), "0:0:80:1:2 0:0:80:3:2 1:0:75:1:2 0:1:70:4:2"},
      {"local", Local(1650000000, 33, published), "0:0:60:1:2 0:0:60:3:2 1:0:61:1:2 0:1:61:4:2"},
      {"temporary", Local(STYLE_KIND_TEMP, 34, published), "0:0:60:1:2 0:0:60:3:2 1:0:61:1:2 0:1:61:4:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete ::CurrentStyleItem;
    ::CurrentStyleItem = new TStyleItem(c.style, 0);
    std::vector<tagBar*> bars = Bars(9);
    tagBar* fifth = bars[4];
    // SongTheme still holds the previous case's stages here, so the four stages expected below
    // also show that a build replaces them.
    SongTheme.BuildPartsFromStyle(bars, {0, 4, 8});
    EXPECT_TRUE(bars.empty());
    EXPECT_EQ(Layout(SongTheme), c.layout);
    EXPECT_EQ(SongTheme.pickup, 1);
    EXPECT_EQ(SongTheme.barCount, 9);
    EXPECT_EQ(SongTheme.key, 4);
    EXPECT_EQ(SongTheme.styleKind, c.style->kind);
    EXPECT_EQ(SongTheme.styleId, c.style->id);
    ASSERT_EQ(SongTheme.StageCount(), 4);
    // The same pointer, not a copy: the bars themselves move into the stages. The fill takes the
    // last bar of its phrase, index 4.
    EXPECT_EQ(SongTheme.stages[2]->bars[0], fifth);
    EXPECT_EQ(SongTheme.stages[0]->key, 4);
    // The drum part first, then the melodic part of the segment's variant.
    const tagTrack* drum = SongTheme.stages[3]->parts[0];
    const tagTrack* melodic = SongTheme.stages[3]->parts[1];
    EXPECT_EQ(drum->srcChannel, 9);
    EXPECT_EQ(melodic->srcChannel, 4);
    EXPECT_EQ(melodic->variant, 1);
    EXPECT_EQ(::CurrentStyleItem->SegmentTotal(), 3u);
  }
}

TEST_F(ThemeTest, PartsKeepTheirOriginalsAndOwnValues) {
  tagProStyle* published = Published(31);
  ::CurrentStyleItem = new TStyleItem(Shared(32, published), 0);
  std::vector<tagBar*> bars = Bars(2);
  SongTheme.BuildPartsFromStyle(bars, {1});
  ASSERT_EQ(SongTheme.StageCount(), 1);
  const tagTrack* p = SongTheme.stages[0]->parts[1];
  EXPECT_EQ(p->styleKind, STYLE_KIND_STORE);
  EXPECT_EQ(p->styleId, 31);
  EXPECT_EQ(p->srcProgram, 10);  // the published style's
  EXPECT_EQ(p->srcVolume, 90);
  EXPECT_EQ(p->program, 40);  // the shared style's own
  EXPECT_EQ(p->volume, 77);
  EXPECT_EQ(p->port, 0xFF);
  EXPECT_EQ(p->group, 0xFF);
}

TEST_F(ThemeTest, NoFillsForOnePhraseOrOneBarPhrases) {
  ::CurrentStyleItem = new TStyleItem(Published(31), 0);
  std::vector<tagBar*> bars = Bars(5);
  SongTheme.BuildPartsFromStyle(bars, {4});
  EXPECT_EQ(Layout(SongTheme), "0:0:100:5:2");
  EXPECT_EQ(SongTheme.pickup, 0);
  bars = Bars(3);
  // Bar 1 is a whole phrase, so splitting off a fill would leave its stage without bars.
  SongTheme.BuildPartsFromStyle(bars, {0, 1, 2});
  EXPECT_EQ(Layout(SongTheme), "0:0:100:1:2 0:0:100:1:2 0:1:100:1:2");
  EXPECT_EQ(SongTheme.barCount, 3);
}

TEST_F(ThemeTest, WithoutAccompanimentTheTemplateIsEmpty) {
  std::vector<tagBar*> bars = Bars(4);
  // No style item is set at this point. The bars are consumed all the same, so a caller must not
  // count on getting them back when no stage is built.
  SongTheme.BuildPartsFromStyle(bars, {1, 3});
  EXPECT_EQ(SongTheme.StageCount(), 0);
  EXPECT_EQ(SongTheme.barCount, 0);
  EXPECT_EQ(SongTheme.styleKind, -1);
  EXPECT_TRUE(bars.empty());
  ::CurrentStyleItem = new TStyleItem(nullptr, 0);
  bars = Bars(4);
  SongTheme.BuildPartsFromStyle(bars, {3});
  EXPECT_EQ(SongTheme.StageCount(), 0);
  EXPECT_EQ(SongTheme.styleKind, -1);
  EXPECT_EQ(SongTheme.styleId, 0);
}

TEST_F(ThemeTest, AssignSplitsThePickupBar) {
  SongTheme.pickup = 1;
  TOpusStageList source;
  source.push_back(MakeStage(0, 3));
  source[0]->parts.push_back(MakePart(0, 1, 2, 2, 30));
  source.push_back(MakeStage(0, 2));
  ::SongKey = 2;
  // With a pickup of 1 the first stage of three bars is split into one and two, and both halves
  // get the part. The source stays with the caller, which frees it at the end.
  SongTheme.Assign(0, 1, source);
  ASSERT_EQ(SongTheme.StageCount(), 3);
  EXPECT_EQ(SongTheme.stages[0]->BarCount(), 1);
  EXPECT_EQ(SongTheme.stages[1]->BarCount(), 2);
  EXPECT_EQ(SongTheme.stages[0]->parts.size(), 1u);
  EXPECT_EQ(SongTheme.stages[1]->parts[0]->program, 30);
  EXPECT_EQ(SongTheme.barCount, 5);
  EXPECT_EQ(SongTheme.key, 2);
  FreeStageList(source);
}

TEST_F(ThemeTest, FirstAndLastChords) {
  EXPECT_EQ(SongTheme.GetFirstChord(), -1);
  EXPECT_EQ(SongTheme.GetLastChord(), -1);
  TOpusStageList source;
  source.push_back(MakeStage(0, 1, 2));
  source[0]->bars[0]->type[0] = 1;
  source[0]->bars[0]->type[2] = 3;
  SongTheme.Assign(0, 1, source);
  // A chord packs its root above bit 16 and its type below, so root 2 with type 1 is 131073; -1
  // stands for no chord.
  EXPECT_EQ(SongTheme.GetFirstChord(), 2 << 16 | 1);
  EXPECT_EQ(SongTheme.GetLastChord(), 5 << 16);  // beat 4 of 4/4: root 2 + 3
  ::MeterBeats = 3;
  EXPECT_EQ(SongTheme.GetLastChord(), 4 << 16 | 3);  // 3/4 reads beat 3
  // With a pickup the first chord is read from the stage after it.
  SongTheme.pickup = 1;  // no stage 1
  EXPECT_EQ(SongTheme.GetFirstChord(), -1);
  SongTheme.pickup = 0;
  delete SongTheme.stages[0]->bars[0];
  SongTheme.stages[0]->bars.clear();
  EXPECT_EQ(SongTheme.GetFirstChord(), -1);
  EXPECT_EQ(SongTheme.GetLastChord(), -1);
  FreeStageList(source);
}

TEST_F(ThemeTest, CheckStyleFilesDropsThePartsOfARemovedStyle) {
  AddStyle(STYLE_KIND_STORE, 5);
  SongOpus.InsertStage(-1, MakeStage(0, 4));
  SongOpus.InsertStage(-1, MakeStage(2, 2));
  SongOpus.stages[0]->parts.push_back(MakePart(0, 6, 1));  // removed
  SongOpus.stages[0]->parts.push_back(MakePart(0, 5, 2));
  SongOpus.stages[1]->parts.push_back(MakePart(0, 6, 3));  // removed
  SongOpus.styleKind = 0;
  SongOpus.styleId = 99;  // not found either: the last found part's style names the tree
  CheckStyleFiles(SongOpus);
  TStyleItem* tree = ::SongStyleItem;
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(tree->Style, nullptr);
  EXPECT_EQ(tree->Style->id, 5);
  ASSERT_EQ(tree->SegmentTotal(), 2u);
  EXPECT_EQ(SongOpus.stages[0]->parts.size(), 1u);
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->styleId, 5);
  EXPECT_TRUE(SongOpus.stages[1]->parts.empty());
  EXPECT_EQ(tree->Segment(0)->TrackCount(), 1u);
  EXPECT_EQ(tree->Segment(0)->Track(0)->Part, SongOpus.stages[0]->parts[0]);
  // The opus owns this part and the tree only borrows it; if the track owned it too, it would be
  // freed twice.
  EXPECT_FALSE(tree->Segment(0)->Track(0)->OwnsPart);
  EXPECT_EQ(tree->Segment(1)->TrackCount(), 0u);
  EXPECT_EQ(tree->Segment(0)->Bars, 4);
  EXPECT_EQ(tree->TotalBars, 6);
  SongOpus.Clear();
  CheckStyleFiles(SongOpus);
  EXPECT_EQ(::SongStyleItem, nullptr);
  // The second check resets the global without deleting the tree, so the pointer kept above is
  // needed to free it.
  delete tree;
}

}  // namespace
