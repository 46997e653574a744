// The style tree items of the core, as the model builds and walks them.
#include "ModelFixture.h"

#include "StyleLists.h"

namespace {

class StyleItemTest : public ModelTest {
 protected:
  tagTrack* Part(uint8_t srcChannel, uint8_t channel) {
    // The part names style 3. A test that has added that style can pass null as the style to
    // AddTrack and have it looked up from the part.
    tagTrack* p = MakePart(0, 3, srcChannel, channel);
    return p;
  }
};

TEST_F(StyleItemTest, ASecondDrumPartTakesOverTheFirst) {
  tagProStyle* style = AddStyle(STYLE_KIND_STORE, 3);
  TStyleItem root(style, 0);
  TSegmentItem* seg = root.AddSegment(0, 0, true, 100, -1, 0, 0);
  tagTrack* first = Part(9, 9);
  first->port = 0x81;
  first->group = 4;
  // The melodic part goes in first, so the drum part at index 0 shows that the order does not come
  // from the order of adding.
  seg->AddTrack(style, Part(1, 1), -1, true, 0);
  TTrackItem* drum = seg->AddTrack(style, first, -1, true, 0);
  EXPECT_EQ(seg->Track(0), drum);  // drums first
  tagTrack* second = Part(9, 9);
  second->program = 25;
  // The same item is returned with its part exchanged, so the count stays at 2. The new part takes
  // over port 0x81 and group 4 from the old one but keeps its own program.
  EXPECT_EQ(seg->AddTrack(nullptr, second, -1, true, ITEM_BUTTON_DELETE), drum);
  EXPECT_EQ(seg->TrackCount(), 2u);
  EXPECT_EQ(drum->Part, second);
  EXPECT_EQ(second->port, 0x81);
  EXPECT_EQ(second->group, 4);
  EXPECT_EQ(second->channel, 9);
  // A part of a style that is not known is not added.
  tagTrack* lost = MakePart(0, 99, 2, 2);
  EXPECT_EQ(seg->AddTrack(nullptr, lost, -1, true, 0), nullptr);
  // The refused part was not taken over, so it still belongs to the test.
  delete lost;
}

TEST_F(StyleItemTest, ChannelManagement) {
  tagProStyle* style = AddStyle(STYLE_KIND_STORE, 3);
  TStyleItem root(style, 0);
  TSegmentItem* seg = root.AddSegment(1, 0, true, 100, -1, 0, 0);
  seg->AddTrack(style, Part(3, 3), -1, true, 0);
  // Channel 3 is already taken, so the part is moved to the lowest free channel, 0.
  TTrackItem* moved = seg->AddTrack(style, Part(5, 3), -1, true, 0);
  EXPECT_EQ(moved->Part->channel, 0);
  // Together with 0 and 3 this fills channels 0 to 8, which leaves 9 as the next free one when
  // channel 0 is asked for below.
  for (uint8_t c = 1; c < 9; ++c)
    if (c != 3) seg->AddTrack(style, Part(c, c), -1, true, 0);
  // The drum channel is free, so a melodic part can be given it.
  EXPECT_EQ(seg->AddTrack(style, Part(11, 0), -1, true, 0)->Part->channel, 9);
  seg->RemoveTrack(moved);
  // Removing the part releases its channel; the others keep theirs.
  EXPECT_EQ(seg->ChannelUsed[0], 0);
  EXPECT_EQ(seg->ChannelUsed[9], 1);
  // Brush is added for accompaniment and fill parts.
  EXPECT_EQ(seg->Track(0)->Buttons, (std::vector<int>{int(ITEM_BUTTON_BRUSH)}));
}

TEST_F(StyleItemTest, SegmentsAreGroupedAndRenumbered) {
  TStyleItem root(nullptr, ITEM_BUTTON_INSTRUMENT | ITEM_BUTTON_DELETE);
  // The mask is split into its single bits, lowest first.
  EXPECT_EQ(root.Buttons, (std::vector<int>{1, 0x10}));
  TSegmentItem* a0 = root.AddSegment(0, 0, false, 100, -1, 0, 0);
  // Added before the other accompaniments, to show that a new segment goes to the end of its own
  // kind and not to the end of the list.
  TSegmentItem* outro = root.AddSegment(3, 4, false, 100, -1, 0, 0);
  TSegmentItem* a1 = root.AddSegment(0, 1, false, 100, -1, 0, 0);
  TSegmentItem* a2 = root.AddSegment(0, 2, false, 100, -1, 0, 0);
  ASSERT_EQ(root.SegmentTotal(), 4u);
  EXPECT_EQ(root.Segment(1), a1);
  EXPECT_EQ(root.Segment(3), outro);
  EXPECT_EQ(a2->Number, 2);
  EXPECT_EQ(outro->Number, 4);
  // Later segments of the same kind move down by one, 2 to 1 here, and the links close over the
  // gap. The outro keeps its number 4.
  root.RemoveSegment(a1);
  EXPECT_EQ(a2->Number, 1);
  EXPECT_EQ(a0->Next, a2);
  EXPECT_EQ(a2->Prev, a0);
  EXPECT_EQ(root.SegmentCount[0], 2);
  EXPECT_EQ(root.AddSegment(4, 0, false, 100, -1, 0, 0), nullptr);
  // In a song tree (with bars) fills are numbered with the accompaniments.
  TStyleItem song(nullptr, 0);
  TSegmentItem* s0 = song.AddSegment(0, 0, false, 100, 0, 4, 0);
  TSegmentItem* fill = song.AddSegment(1, 0, false, 100, 1, 1, 0);
  TSegmentItem* s2 = song.AddSegment(0, 1, false, 100, 2, 4, 0);
  // 4 + 1 + 4 bars.
  EXPECT_EQ(song.TotalBars, 9);
  EXPECT_EQ(fill->NumberGroup(), 0);
  song.RemoveSegment(fill);
  EXPECT_EQ(s2->Number, 1);
  EXPECT_EQ(s0->Number, 0);
  EXPECT_EQ(s0->GetStyleItem(), &song);
}

TEST_F(StyleItemTest, PartsReadOutOfTheTables) {
  tagProStyle* published = AddStyle(STYLE_KIND_STORE, 8);
  // Entries are three bytes long and 0xFF in the first marks an empty one. The table has 4 kinds
  // of 8 variants with 16 slots, 1536 bytes from offset 256.
  for (size_t at = 256; at < 1792; at += 3) published->info[at] = 0xFF;
  uint8_t* entry = published->info + 256 + (2 * 8 + 1) * 48 + 5 * 3;  // intro, variant 1, slot 5
  entry[0] = 4;
  entry[1] = 48;
  entry[2] = 70;
  tagProStyle* local = AddStyle(1650000000, 2);
  tagProStyle* other = AddStyle(1650000001, 6);
  // Local entries are 12 bytes each and start at offset 96: the kind and id of the style they
  // refer to, both little-endian, with the source channel in byte 9.
  uint8_t* own = local->info + 96 + ((0 * 8 + 0) * 16 + 0) * 12;
  hm::PutLe32(own, uint32_t(other->kind));
  hm::PutLe32(own + 4, uint32_t(other->id));
  own[9] = 2;
  TStyleItem root(published, 0);
  TSegmentItem* intro = root.AddSegment(2, 1, true, 100, -1, 0, 0);
  // Slot 4 is still marked empty, so there is no part to add. Slot 16 below is past the last slot,
  // 15.
  EXPECT_EQ(intro->AddStyleTrack(published, 1, true, 0, 4), nullptr);
  TTrackItem* t = intro->AddStyleTrack(published, 1, true, 0, 5);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Part->program, 48);
  EXPECT_EQ(t->Part->srcVolume, 70);
  EXPECT_EQ(t->Part->variant, 1);
  EXPECT_EQ(t->Source, published);
  EXPECT_EQ(intro->AddStyleTrack(published, 1, true, 0, 16), nullptr);
  // A local entry naming another local style is followed only when asked.
  TStyleItem localRoot(local, 0);
  TSegmentItem* acc = localRoot.AddSegment(0, 0, true, 100, -1, 0, 0);
  EXPECT_EQ(acc->AddStyleTrack(local, 0, false, 0, 0), nullptr);
  TTrackItem* followed = acc->AddStyleTrack(local, 0, true, 0, 0);
  ASSERT_NE(followed, nullptr);
  // The source is the style the entry names, not the one whose table was read.
  EXPECT_EQ(followed->Source, other);
  EXPECT_EQ(followed->Part->srcChannel, 2);
  EXPECT_EQ(acc->AddStyleTrack(local, 0, true, 0, 1), nullptr);  // id 0: an empty slot
}

}  // namespace
