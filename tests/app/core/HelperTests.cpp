// The core's shared helpers: the text conversions, the segment colours, the labels'
// transparency and the names.
#include "CoreFixture.h"

namespace {

using namespace core;

// The number of replacements follows from which bytes could still begin a valid sequence. E4 BC is
// a proper start cut short, so the two bytes give one U+FFFD. C0 can start nothing and AF can only
// continue, so they give two. After ED only 80 to 9F may follow, so ED A0 80 gives three.
TEST(Text, ConversionsTurnWhatCannotBeTextIntoReplacementCharacters) {
  struct Case {
    const char* name;
    std::string ansi;
    UnicodeString wide;
  } cases[] = {
      {"empty", "", u""},
      {"ascii", "Pro default", u"Pro default"},
      {"chinese", "伴奏", u"伴奏"},
      {"astral", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"cut sequence at the end", "ab\xE4\xBC", u"ab\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiToWide(c.ansi), c.wide) << c.name;
  EXPECT_EQ(WideToAnsi(u""), "");
  EXPECT_EQ(WideToAnsi(u"工程.hpj"), "工程.hpj");
  EXPECT_EQ(WideToAnsi(u"\U0001F3B5"), "\xF0\x9F\x8E\xB5");
  const char16_t lone[] = {u'a', char16_t(0xDC00), u'b', char16_t(0xD800), 0};
  // The literal is split because a hex escape would take the following "b" as another digit.
  EXPECT_EQ(WideToAnsi(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // The result is zero-terminated text: it ends at a null.
  EXPECT_EQ(WideToAnsi(UnicodeString(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(Utf8ToAnsi("风格 Pop"), "风格 Pop");
  EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi("编曲").c_str()), "编曲");
  // FF occurs nowhere in UTF-8, so it becomes one U+FFFD, which is EF BF BD in bytes.
  EXPECT_EQ(Utf8ToAnsi("bad\xFF"), "bad\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToAnsi(nullptr), "");
}

TEST(SegmentColors, BothSchemesAsTheirTablesGiveThem) {
  // Red lies in the lowest byte: rgb(250, 244, 213) is 0xD5F4FA.
  auto rgb = [](int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; };
  SegColorMode = 1;
  SetSegmentColorScheme();
  const uint32_t group0[11] = {rgb(250, 244, 213), rgb(248, 233, 199), rgb(246, 222, 185), rgb(244, 211, 171),
                               rgb(242, 200, 157), rgb(240, 189, 143), rgb(238, 178, 129), rgb(236, 167, 115),
                               rgb(234, 156, 101), rgb(232, 145, 87),  rgb(234, 132, 59)};
  // The gradient starts at entry 1. Entry 0 holds none of it, which is why index 0 below gives
  // rgb(250, 249, 225) without the step and the first gradient colour with it.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(SegmentColors[0][i + 1], group0[i]) << "entry " << i + 1;
  struct Case {
    int mode, group, index;
    bool step;
    uint32_t want;
  } cases[] = {{1, 0, 14, false, rgb(234, 132, 59)}, {1, 0, 0, true, rgb(250, 244, 213)},
               {1, 0, 0, false, rgb(250, 249, 225)}, {1, 3, 10, true, rgb(164, 180, 205)},
               {0, 2, 5, false, rgb(196, 230, 147)}, {0, 1, 7, true, rgb(224, 15, 231)},
               {0, 0, 0, false, rgb(250, 249, 225)}, {0, 3, 4, true, rgb(203, 219, 247)}};
  // The tables are filled by the call and not by setting the mode, so each case does both. Index
  // 14 expects the colour of entry 11, the end of the gradient.
  for (const Case& c : cases) {
    SegColorMode = c.mode;
    SetSegmentColorScheme();
    EXPECT_EQ(GetSegmentColor(c.group, c.index, c.step), c.want)
        << c.mode << " " << c.group << " " << c.index << " " << c.step;
  }
  // From the instrument scheme to the variant one: the entries the variant table does not
  // fill keep their gradient values.
  SegColorMode = 1;
  SetSegmentColorScheme();
  uint32_t g0e9 = SegmentColors[0][9], g2e5 = SegmentColors[2][5];
  SegColorMode = 0;
  SetSegmentColorScheme();
  EXPECT_EQ(SegmentColors[0][9], g0e9);
  EXPECT_EQ(SegmentColors[2][5], g2e5);
  // Proof that the variant table was written: under the other scheme entry 8 was rgb(236, 167,
  // 115), and this colour stood at entry 11.
  EXPECT_EQ(SegmentColors[0][8], rgb(234, 132, 59));
  SegColorMode = 1;
}

// Still a TLabel to dynamic_cast, but with another class name. The test below expects it to stay
// opaque, so a check by dynamic_cast alone would not do.
class DerivedLabel : public TLabel {
 public:
  using TLabel::TLabel;
  UnicodeString ClassName() const override { return u"TDerivedLabel"; }
};

TEST(Labels, OnlyTLabelsOfTheOwnershipTreeBecomeTransparent) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* inPanel = new TLabel(&form);  // owned by the form, shown in the panel
  inPanel->SetParent(panel);
  auto* ownedByPanel = new TLabel(panel);
  ownedByPanel->SetParent(panel);
  auto* derived = new DerivedLabel(&form);
  derived->SetParent(&form);
  // All start opaque, so a label found transparent afterwards was changed by the call.
  for (TControl* c : {static_cast<TControl*>(inPanel), static_cast<TControl*>(ownedByPanel), static_cast<TControl*>(derived)})
    c->ControlStyle << csOpaque;
  MakeLabelsTransparent(&form);
  EXPECT_TRUE(inPanel->Transparent());
  EXPECT_TRUE(ownedByPanel->Transparent());  // reached through the panel the form owns
  EXPECT_FALSE(derived->Transparent());
  EXPECT_FALSE(panel->Transparent());
}

TEST(Names, TheGeneralMidiAndSegmentNames) {
  EXPECT_EQ(UnicodeString(GmInstrumentNames[0]), u"大钢琴");
  EXPECT_EQ(UnicodeString(GmInstrumentNames[40]), u"小提琴");
  EXPECT_EQ(UnicodeString(GmInstrumentNames[127]), u"枪声");
  // A table with fewer names than its size would end in null pointers, which the three samples
  // above could miss.
  for (const char16_t* n : GmInstrumentNames) EXPECT_NE(n, nullptr);
  EXPECT_EQ(UnicodeString(GmFamilyNames[0]), u"钢琴");
  EXPECT_EQ(UnicodeString(GmFamilyNames[6]), u"合奏/合唱");
  EXPECT_EQ(UnicodeString(GmFamilyNames[15]), u"声音效果");
  EXPECT_EQ(UnicodeString(SegmentKindNames[2]), u"前/间奏");
  EXPECT_EQ(ChordDegreeNames[6], u"\u2166");
  EXPECT_EQ(ChordLetterNames[5], u"A");
}

}  // namespace
