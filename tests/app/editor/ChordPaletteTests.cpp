// The chord palette: the chord each button writes into the canvas's selection, which buttons
// are enabled and pressed, and the letter names.
#include "EditorFixture.h"

namespace {

using namespace model;

class PaletteTest : public EditorTest {
 protected:
  // A song in key, the whole of bar 1 selected in the chord view, the palette showing its chord.
  void Open(int key) {
    MakeSong({{0, 4, key}}, key);
    OpenCanvas(965, 300, true, VIEW_CHORD);
    ShowPalette();
    Canvas->SetChordSelection(1, 0, 1, 3);
    Palette->ShowChord(true, key, key, 0);
  }
  std::string Chord(int bar) const {
    const tagBar* b = Bar(bar);
    std::string s;
    for (int k = 0; k < 4; ++k) s += (k ? " " : "") + std::to_string(b->root[k]) + "/" + std::to_string(b->type[k]);
    return s;
  }
};

TEST_F(PaletteTest, DegreesInKeyDWriteTheirChords) {
  Open(2);
  EXPECT_TRUE(Palette->ButtonsEnabled);
  EXPECT_TRUE(Palette->DegreeButtons[0]->Down());
  ClickControl(Palette->DegreeButtons[1]);  // II: E minor
  EXPECT_EQ(Chord(1), "4/1 4/1 4/1 4/1");
  ClickControl(Palette->DegreeButtons[6]);  // VII: a whole tone below the tonic, C major
  EXPECT_EQ(Chord(1), "0/0 0/0 0/0 0/0");
  EXPECT_TRUE(Palette->FlatButton->Down());
  ClickControl(Palette->DegreeButtons[3]);  // IV: G major
  EXPECT_EQ(Chord(1), "7/0 7/0 7/0 7/0");
  ClickControl(Palette->SharpButton);
  EXPECT_EQ(Chord(1), "8/0 8/0 8/0 8/0");
  ClickControl(Palette->TypeButtons[7]);  // Maj7
  EXPECT_EQ(Chord(1), "8/7 8/7 8/7 8/7");
  EXPECT_EQ(Chord(0), "2/0 2/0 2/0 2/0");
  // A press that changes nothing writes nothing.
  const size_t records = UndoHistory.records.size();
  ClickControl(Palette->TypeButtons[7]);
  EXPECT_EQ(UndoHistory.records.size(), records);
}

TEST_F(PaletteTest, TheAccidentalsAreForTheirDegreesOnly) {
  Open(0);
  for (int d = 0; d < 7; ++d) {
    ClickControl(Palette->DegreeButtons[d]);
    EXPECT_EQ(Palette->SharpButton->Enabled(), d == 3) << d;
    EXPECT_EQ(Palette->FlatButton->Enabled(), d == 1 || d == 2 || d == 5 || d == 6) << d;
    for (TTextButton* t : Palette->TypeButtons) EXPECT_TRUE(t->Enabled());
  }
}

TEST_F(PaletteTest, PressingThePressedFlatReleasesIt) {
  Open(0);
  ClickControl(Palette->DegreeButtons[6]);
  EXPECT_EQ(Chord(1), "10/0 10/0 10/0 10/0");
  ClickControl(Palette->FlatButton);
  EXPECT_FALSE(Palette->FlatButton->Down());
  EXPECT_EQ(Palette->ChosenAccidental, 0);
  EXPECT_EQ(Chord(1), "11/0 11/0 11/0 11/0");
}

TEST_F(PaletteTest, LettersTakeTheirDegreeInTheKey) {
  Open(0);
  Palette->SetChordDisplayType(true);
  EXPECT_EQ(Palette->DegreeButtons[3]->Caption(), u"F");
  EXPECT_EQ(Palette->DegreeButtons[3]->Tag, 3);
  ClickControl(Palette->DegreeButtons[3]);
  EXPECT_EQ(Chord(1), "5/0 5/0 5/0 5/0");
  Palette->ShowChord(true, 9, 9, 0);  // key A
  EXPECT_EQ(Palette->DegreeButtons[0]->Tag, 2);
  EXPECT_EQ(Palette->DegreeButtons[4]->Tag, 6);
  ClickControl(Palette->DegreeButtons[0]);  // the third degree: minor, on C itself
  EXPECT_EQ(Chord(1), "0/1 0/1 0/1 0/1");
}

TEST_F(PaletteTest, SwitchingToLettersKeepsTheChord) {
  Open(0);
  Palette->ShowChord(true, 0, 4, 1);  // E minor
  EXPECT_TRUE(Palette->DegreeButtons[2]->Down());
  Paint();
  Palette->SetChordDisplayType(true);
  EXPECT_TRUE(::ChordDisplayType);
  EXPECT_TRUE(Palette->DegreeButtons[2]->Down());
  EXPECT_EQ(Palette->DegreeButtons[2]->Caption(), u"E");
  EXPECT_FALSE(Palette->SharpButton->Down());
  EXPECT_FALSE(Palette->FlatButton->Down());
  EXPECT_TRUE(Palette->TypeButtons[1]->Down());
  EXPECT_EQ(Palette->DegreeLabel->Caption(), u"和弦调号");
  EXPECT_TRUE(Palette->TitleButtons().back()->Down());
  // The chord row is drawn again under its new names.
  EXPECT_FALSE(Main->TopWindow()->dirty.IsEmpty());
}

TEST_F(PaletteTest, AKeyChangeRetagsTheLetters) {
  Open(7);
  Palette->SetChordDisplayType(true);
  Palette->ShowChord(true, 7, 7, 0);
  EXPECT_EQ(Palette->DegreeButtons[0]->Tag, 3);  // C is the fourth degree of G
  Palette->ShowChord(true, 0, 0, 0);
  EXPECT_EQ(Palette->DegreeButtons[0]->Tag, 0);
}

TEST_F(PaletteTest, TheTitleToggleSwitchesTheNames) {
  Open(0);
  ClickControl(Palette->TitleButtons().back());
  EXPECT_TRUE(::ChordDisplayType);
  EXPECT_EQ(Palette->DegreeButtons[0]->Caption(), u"C");
  ClickControl(Palette->TitleButtons().back());
  EXPECT_FALSE(::ChordDisplayType);
  EXPECT_EQ(Palette->DegreeButtons[0]->Caption(), u"\u2160");
}

TEST_F(PaletteTest, WithoutASelectionEveryButtonIsDisabled) {
  Open(0);
  Palette->ShowChord(false, -1, -1, -1);
  for (TTextButton* b : Palette->DegreeButtons) EXPECT_FALSE(b->Enabled());
  for (TTextButton* b : Palette->TypeButtons) EXPECT_FALSE(b->Enabled());
  EXPECT_FALSE(Palette->SharpButton->Enabled());
  EXPECT_EQ(Palette->CurrentRoot(), -1);
  const size_t records = UndoHistory.records.size();
  ClickControl(Palette->DegreeButtons[1]);
  EXPECT_EQ(UndoHistory.records.size(), records);
}

}  // namespace
