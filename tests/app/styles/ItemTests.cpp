// The style tree items: id prefixes, captions, tooltips, the instrument names, the download
// state of shared styles, and a row's pixels with its cut caption.
#include "StylesFixture.h"

#include "Bytes.h"

using namespace styles_test;

namespace {

// Builds small style trees from fixture records and checks what their items report: captions,
// hints, colours, download state, channels and numbering, plus painted pixels. A TStyleItem is the
// root, AddSegment hangs segments under it, and AddTrackPart or AddTrack hangs parts under those.
// Items read their style's record when asked, so several tests edit the record or the part and
// query the same item again. Styles that a part is looked up from must be listed first, and tests
// that set the global lists or item pointers clear them before they end.
class ItemTest : public StylesTest {};

TEST_F(ItemTest, IdPrefixesByKind) {
  struct Case {
    tagProStyle* style;
    const char16_t* part;   // StyleIdTag
    const char16_t* own;    // StyleIdTagShort
  } cases[] = {
      {Published(12), u"[12] ", u"[12] "},
      {Published(0), u"[0] ", u""},
      {Shared(7), u"[S7] ", u"[S7] "},
      {Local(STYLE_KIND_TEMP, 0x12345), u"[T9029] ", u""},
      {Local(0x5F000000, 0x70003), u"[L3] ", u"[L3] "},
  };
  // For local styles the number shown is the low 16 bits of the id: 0x12345 gives 0x2345 = 9029,
  // and 0x70003 gives 3. Published style 0 and temporary styles have a tag on a part but none on
  // their own row.
  for (const Case& c : cases) {
    UnicodeString a, b;
    StyleIdTag(c.style, a);
    TStyleItem item(c.style, 0);
    StyleIdTagShort(&item, b);
    EXPECT_EQ(a, c.part);
    EXPECT_EQ(b, c.own);
  }
  TStyleItem none(nullptr, 0);
  UnicodeString s;
  StyleIdTagShort(&none, s);
  EXPECT_EQ(s, u"");
}

TEST_F(ItemTest, CaptionsOfBrowserAndSongTrees) {
  tagProStyle* p = Published(5, STYLE_DOWNLOADED, "流行一号");
  List(p);
  TStyleItem browser(p, 0);
  TSegmentItem* acc = browser.AddSegment(0, 0, false, 100, -1, 0, 0);
  TSegmentItem* intro = browser.AddSegment(2, 4, false, 100, -1, 0, 0);
  // The bar count is added to the caption once it is set; the accompaniment above, left at 0 bars,
  // shows none.
  intro->Bars = 2;
  EXPECT_EQ(browser.GetCaption(), u"[5] 流行一号");
  EXPECT_EQ(acc->GetCaption(), u"伴奏-1");
  EXPECT_EQ(intro->GetCaption(), u"前/间奏-5 (2小节)");
  // The song tree: bars, melody numbering, intro and interlude, key groups.
  TStyleItem song(p, 0);
  song.AddSegment(2, 0, false, 100, 0, 2, 0);
  song.AddSegment(0, 0, false, 100, 0, 4, 0);
  song.AddSegment(1, 0, false, 100, 1, 1, 0);
  // The same kind as the first segment, yet it reads as a numbered interlude here and as the intro
  // at the head of the song. Variant 5 makes it minor, where variant 0 was major.
  song.AddSegment(2, 5, false, 100, 1, 2, 0);
  song.AddSegment(3, 1, false, 100, 0, 2, 0);
  // Five segments of 2 + 4 + 1 + 2 + 2 = 11 bars.
  EXPECT_EQ(song.GetCaption(), u"[5] 流行一号 (5段 11小节)");
  EXPECT_EQ(song.Segment(0)->GetCaption(), u"前奏 大调 (2小节)");
  EXPECT_EQ(song.Segment(1)->GetCaption(), u"旋律-1 伴奏 (4小节)");
  EXPECT_EQ(song.Segment(2)->GetCaption(), u"旋律-2 加花 (1小节)");
  EXPECT_EQ(song.Segment(3)->GetCaption(), u"间奏-1 小调 (2小节)");
  EXPECT_EQ(song.Segment(4)->GetCaption(), u"尾奏 大调 (2小节)");
  // Without a style.
  TStyleItem* custom = new TStyleItem(nullptr, 0);
  // With no style the caption depends on which global points at the item: the current item reads
  // as a new custom style, the song's item as none. Both pointers are cleared before the item is
  // deleted.
  CurrentStyleItem = custom;
  EXPECT_EQ(custom->GetCaption(), u"新建自定义风格");
  CurrentStyleItem = nullptr;
  SongStyleItem = custom;
  EXPECT_EQ(custom->GetCaption(), u"无");
  SongStyleItem = nullptr;
  delete custom;
  TStyleItem temp(Local(STYLE_KIND_TEMP, 3), 0);
  EXPECT_EQ(temp.GetCaption(), u"未知风格");
}

TEST_F(ItemTest, PartCaptionsTooltipsAndTheirSources) {
  tagProStyle* p = Published(5);
  tagProStyle* other = Published(9);
  List(p);
  List(other);
  TStyleItem root(p, 0);
  TSegmentItem* seg = root.AddSegment(1, 2, false, 70, -1, 0, 0);
  TTrackItem* own = seg->AddTrackPart(p, 2, 0, 100, 33, 3);
  // The part comes from style 9 while the root is style 5, so its caption ends in the source's
  // tag. The part from the root's own style carries no tag.
  TTrackItem* borrowed = seg->AddTrackPart(other, 1, 0, 90, 0, 4);
  TTrackItem* drum = seg->AddTrackPart(p, 2, 0, 100, 0, 9);
  EXPECT_EQ(own->GetCaption(), u"指弹电贝司");
  EXPECT_EQ(borrowed->GetCaption(), u"大钢琴 [9] ");
  EXPECT_EQ(drum->GetCaption(), u"GM鼓");
  EXPECT_EQ(own->GetHint(), u"织体：[5] F - 3\n\n音源：扩展音色库\n乐器：指弹电贝司\n\n音量：100");
  // Changed program and a muted part.
  own->Part->program = 34;
  own->SetMuted(true);
  EXPECT_EQ(own->GetCaption(), u"* 拨片电贝司");
  EXPECT_EQ(own->GetHint(), u"织体：[5] F - 3\n\n音源：扩展音色库\n当前乐器：拨片电贝司\n原始乐器：指弹电贝司\n\n"
                            u"当前音量：静音\n原始音量：100");
  EXPECT_EQ(own->GetColor(), GetSegmentColor(1, 0, false));
  // The new program and the mute left the segment's colour alone; a port of 0 is what switches the
  // row to the own-instrument colour.
  own->Part->port = 0;
  EXPECT_EQ(own->GetColor(), ITEM_COLOR_OWN_INSTRUMENT);
}

TEST_F(ItemTest, StyleTooltipsAndTheStandInWithoutRecord) {
  tagProStyle* p = Published(5, STYLE_NOT_DOWNLOADED, "流行");
  // The score is kept in hundredths as a 16-bit little-endian number and shown with one decimal.
  hm::PutLe16(p->info + 2, 455);  // 4.55 -> 4.6
  p->info[25] = 12;                // and 电子
  TStyleItem item(p, 0);
  EXPECT_EQ(item.GetHint(), u"发布风格\n\n名称：流行\n作者：\n简介：\n类型： 流行 电子\n原速：100\n评分：4.6\n状态：未下载");
  tagProStyle* local = Local(0x5F000000, 0x10002, "我的");
  EXPECT_EQ(TStyleItem(local, 0).GetHint(), u"本地风格\n\n名称：我的\n原速：90");
  // The temporary stand-in has no information record: empty fields, no crash.
  tagProStyle bare{STYLE_KIND_TEMP, 0, nullptr};
  EXPECT_EQ(TStyleItem(&bare, 0).GetHint(), u"本地风格\n\n名称：\n原速：0");
  tagProStyle bareShared{STYLE_KIND_SHARED, 4, nullptr};
  EXPECT_EQ(TStyleItem(&bareShared, 0).GetHint(), u"分享风格\n\n名称：\n作者：\n简介：\n类型：未知类型\n原速：0\n评分：0.0");
}

TEST_F(ItemTest, InstrumentNamesAndIdsBeyondTheLists) {
  SoundFontRecord font{};
  std::snprintf(font.path, sizeof font.path, "/f.sf2");
  std::snprintf(font.name, sizeof font.name, "Other");
  font.melodic.push_back(SoundFontPreset{"Soft Piano", 0});
  font.drums.push_back(SoundFontPreset{"Room Kit", 8});
  SoundFontList.push_back(&font);
  VstPluginRecord vst{};
  std::snprintf(vst.name, sizeof vst.name, "Synth");
  vst.programs.push_back(VstProgramEntry{"Pad", 3});
  VstInstrumentList.push_back(&vst);
  // Id 0 finds the first sound font and 0x80 the first plug-in. Channel 9 looks in the font's
  // drums, other channels in its melodic presets. A program the font lacks gives an empty name,
  // while a plug-in falls back to its channel counted from one and its own name.
  struct Case {
    int id, channel, program;
    const char16_t* want;
  } cases[] = {
      {0xFF, 0, 0, u"大钢琴"},     {0, 0, 0, u"Soft Piano"},  {0, 0, 5, u""},        {0, 9, 8, u"Room Kit"},
      {0x80, 2, 3, u"Pad"},        {0x80, 2, 4, u"ch 3: Synth"},
      // A font or plug-in this machine does not have reads as the song's sound library.
      {5, 0, 40, u"小提琴"},       {0x90, 1, 40, u"小提琴"},   {0xFE, 1, 0, u"大钢琴"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetInstrumentName(c.id, c.channel, c.program), c.want) << c.id << "," << c.program;
  // Under this name the font is read through the built-in instrument names, so program 5, empty a
  // moment ago, now has one.
  std::snprintf(font.name, sizeof font.name, "Pro default");
  EXPECT_EQ(GetInstrumentName(0, 0, 5), u"合唱电钢琴");
  // The lists hold pointers to the local records above, so they must be emptied before those go
  // out of scope.
  SoundFontList.clear();
  VstInstrumentList.clear();
}

TEST_F(ItemTest, ASharedStylesCombinedDownloadState) {
  tagProStyle* a = Published(1, STYLE_DOWNLOADED);
  tagProStyle* b = Published(2, STYLE_DOWNLOADED);
  tagProStyle* s = Shared(3);
  TStyleItem root(s, ITEM_BUTTON_DOWNLOAD | ITEM_BUTTON_SCORE);
  TSegmentItem* seg = root.AddSegment(0, 0, false, 100, -1, 0, 0);
  seg->AddTrackPart(a, 0, 0, 100, 0, 1);
  TTrackItem* pb = seg->AddTrackPart(b, 0, 0, 100, 0, 2);
  EXPECT_EQ(root.GetDownloadState(), STYLE_DOWNLOADED);
  // The state lies in the record at offset 8. The least advanced part decides: one downloading
  // outweighs one downloaded, and one not downloaded outweighs both.
  hm::PutLe32(b->info + 8, STYLE_DOWNLOADING);
  EXPECT_EQ(root.GetDownloadState(), STYLE_DOWNLOADING);
  hm::PutLe32(a->info + 8, STYLE_NOT_DOWNLOADED);
  EXPECT_EQ(seg->GetDownloadState(), STYLE_NOT_DOWNLOADED);
  root.ReplaceDownloadButton();
  EXPECT_EQ(root.Buttons[0], int(ITEM_BUTTON_DOWNLOAD));
  // b was still downloading, so both this call and the write to a's record are needed before the
  // whole counts as downloaded and the download button turns into the collect button.
  pb->SetDownloadState(STYLE_DOWNLOADED);
  hm::PutLe32(a->info + 8, STYLE_DOWNLOADED);
  root.ReplaceDownloadButton();
  EXPECT_EQ(root.Buttons, (std::vector<int>{int(ITEM_BUTTON_COLLECT), int(ITEM_BUTTON_SCORE)}));
}

TEST_F(ItemTest, ARowByPixelsWithItsCaptionCut) {
  LoadStylePanelImages();
  tagProStyle* p = Published(5, STYLE_NOT_DOWNLOADED, "一个非常非常非常非常非常长的风格名称");
  TStyleItem item(p, ITEM_BUTTON_DOWNLOAD | ITEM_BUTTON_SCORE);
  TBitmap b;
  b.SetSize(200, 18);
  TCanvas* c = b.Canvas();
  c->Font()->SetName(u"Tahoma");
  c->Font()->SetSize(9);
  item.Paint(c, PAINT_ALL, 4, 0, 192, 18);
  auto px = [&](int x, int y) { return TColor(c->GetPixel(x, y)); };
  EXPECT_EQ(px(1, 1), ITEM_COLOR_BACK);
  EXPECT_EQ(px(190, 1), ITEM_COLOR_BACK);  // no buttons on a row neither hot nor selected
  item.SetSelected(true);
  item.Paint(c, PAINT_ALL, 4, 0, 192, 18);
  EXPECT_EQ(px(30, 1), ITEM_COLOR_SELECTED);
  // Looks for one pixel that is not the selection colour inside the text area, so the check does
  // not depend on the font's glyph shapes.
  bool ink = false;
  for (int x = 30; x < 150 && !ink; ++x)
    for (int y = 3; y < 15 && !ink; ++y) ink = px(x, y) != ITEM_COLOR_SELECTED;
  EXPECT_TRUE(ink);
  FreeStylePanelImages();
  // A row with no room at all paints, and ends on the empty text.
  TStyleItem narrow(Published(6, STYLE_DOWNLOADED, "😀😀😀"), 0);
  narrow.Paint(c, PAINT_ALL, 4, 0, 20, 18);
}

TEST_F(ItemTest, ACaptionLosesTwoCharactersAStepAndNeverHalfAPair) {
  TBitmap b;
  b.SetSize(10, 10);
  TCanvas* c = b.Canvas();
  c->Font()->SetName(u"Tahoma");
  c->Font()->SetSize(9);
  const UnicodeString long_ = u"一二三四五六七八九十";
  EXPECT_EQ(FitRowCaption(c, long_, 1000), long_);
  // The widest cut that fits: an even number of characters gone, then "...".
  const int room = c->TextWidth(u"一二三四五六");
  EXPECT_EQ(FitRowCaption(c, long_, room), u"一二三四五六...");
  EXPECT_EQ(FitRowCaption(c, long_, room - 1), u"一二三四...");
  EXPECT_EQ(FitRowCaption(c, long_, c->TextWidth(u"一二三四五")), u"一二三四...");
  EXPECT_EQ(FitRowCaption(c, long_, 0), u"");
  EXPECT_EQ(FitRowCaption(c, long_, -50), u"");
  // A character outside the basic plane is one character of two code units.
  const UnicodeString faces = u"😀😀😀a";
  // Four characters in seven code units. One step takes the letter and the last face, leaving two
  // faces.
  UnicodeString cut = FitRowCaption(c, faces, c->TextWidth(u"😀😀😀") - 1);
  EXPECT_EQ(cut, u"😀😀...");
  // Stops before the three dots and requires a low surrogate after each high one.
  for (size_t i = 0; i + 3 < cut.size(); ++i) {
    const bool high = cut[i] >= 0xD800 && cut[i] < 0xDC00;
    EXPECT_TRUE(!high || (cut[i + 1] >= 0xDC00 && cut[i + 1] < 0xE000));
  }
}

TEST_F(ItemTest, DrumsChannelsAndNumbering) {
  tagProStyle* p = Published(5);
  tagProStyle* q = Published(6);
  List(p);
  List(q);
  TStyleItem root(p, 0);
  TSegmentItem* seg = root.AddSegment(0, 0, true, 100, -1, 0, 0);
  // A second drum part takes over the first one's row, instrument, channel and group.
  TTrackItem* drum = seg->AddTrackPart(p, 0, 0, 100, 0, 9);
  drum->Part->port = 3;
  drum->Part->channel = 12;
  drum->Part->group = 4;
  // Differs from the drum row in style, variant and channel, so the checks show which values come
  // from the new part and which the row hands on. After a successful AddTrack the row holds this
  // very object.
  auto* other = new tagTrack;
  other->styleKind = 0;
  other->styleId = 6;
  other->srcChannel = other->channel = 9;
  other->variant = 2;
  EXPECT_EQ(seg->AddTrack(nullptr, other, -1, true, 0), drum);
  EXPECT_EQ(seg->Children.size(), 1u);
  EXPECT_EQ(drum->Part, other);
  EXPECT_EQ(drum->Source, q);
  EXPECT_EQ(other->port, 3);
  EXPECT_EQ(other->channel, 12);
  EXPECT_EQ(other->group, 4);
  // Two parts of channel 3 end on 3 and on the lowest free one, 0.
  TTrackItem* a = seg->AddTrackPart(p, 0, 0, 100, 33, 3);
  // Channel 3 is taken by the part before, and 0 is the lowest one free.
  TTrackItem* b = seg->AddTrackPart(p, 0, 0, 100, 34, 3);
  EXPECT_EQ(a->Part->channel, 3);
  EXPECT_EQ(b->Part->channel, 0);
  EXPECT_EQ(seg->Children.front(), drum);  // drums first
  // In a segment without drums the drum channel is handed to a melodic part when it is free.
  TSegmentItem* melodic = root.AddSegment(0, 1, true, 100, -1, 0, 0);
  for (int c = 0; c < 9; ++c) melodic->AddTrackPart(p, 1, 0, 100, 0, uint8_t(c));
  // Channels 0 to 8 are taken and no drum part holds 9, so the request for 0 ends on 9.
  TTrackItem* tenth = melodic->AddTrackPart(p, 1, 0, 100, 0, 0);
  EXPECT_EQ(tenth->Part->channel, 9);
  // A source nobody knows: nothing is added.
  auto* stray = new tagTrack;
  stray->styleId = 77;
  // On a null return the part was not taken over, so the caller still has to delete it.
  EXPECT_EQ(seg->AddTrack(nullptr, stray, -1, true, 0), nullptr);
  delete stray;
  // Removing the second of three accompaniments renumbers the third.
  TStyleItem browser(p, 0);
  for (int v = 0; v < 3; ++v) browser.AddSegment(0, int8_t(v), false, 100, -1, 0, 0);
  // The third segment keeps its variant 2 but moves to number 1, and the caption follows the
  // number. The count and the link from the first segment must close the gap too.
  browser.RemoveSegment(browser.Segment(1));
  EXPECT_EQ(browser.Segment(1)->Number, 1);
  EXPECT_EQ(browser.Segment(1)->GetCaption(), u"伴奏-2");
  EXPECT_EQ(browser.SegmentCount[0], 2);
  EXPECT_EQ(browser.Segment(0)->Next, browser.Segment(1));
  // In the song tree a fill and an accompaniment share one numbering.
  TStyleItem song(p, 0);
  song.AddSegment(0, 0, false, 100, 0, 4, 0);
  song.AddSegment(1, 0, false, 100, 1, 1, 0);
  song.AddSegment(0, 1, false, 100, 2, 4, 0);
  EXPECT_EQ(song.Segment(1)->NumberGroup(), 0);
  // The fill moves from number 1 to 0 and the second accompaniment from 2 to 1, because both kinds
  // count in group 0.
  song.RemoveSegment(song.Segment(0));
  EXPECT_EQ(song.Segment(0)->Number, 0);
  EXPECT_EQ(song.Segment(1)->Number, 1);
  EXPECT_EQ(song.Segment(0)->GetCaption(), u"旋律-1 加花 (1小节)");
}

}  // namespace
