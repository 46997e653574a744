// The predefined project: the chord preset table, the chord names, the dialog with its chooser
// popup, and the song File > 预定义工程 builds from it with the real style store and
// composition library.
#include <gtest/gtest.h>

#include "Compose.h"
#include "EngineDialogFixture.h"
#include "Globalunit.h"
#include "MelodyFixture.h"
#include "MessageFormUnit.h"
#include "PredefineProjectFormUnit.h"
#include "PredefineProjectSetUnit.h"
#include "Project.h"
#include "Settings.h"
#include "SkinControls.h"

namespace {

using dialogtest::ClickOn;
using namespace melodytest;

// Opens the selector's list and clicks entry index, as a person would.
void Choose(TComboBoxComponent* cb, int index) {
  // The list must be open before it is read, so this click comes first. The fatal assertions below
  // leave only this function, which is why several callers wrap it in ASSERT_NO_FATAL_FAILURE.
  ClickOn(cb);
  TDropListView* list = cb->DropList();
  ASSERT_TRUE(list->Visible());
  // Rows count from the first entry on show, not from entry 0: with First() at 2, entry 5 is row
  // 3, and the click lands half an item height into it.
  const int row = index - list->First();
  ASSERT_TRUE(row >= 0 && row < list->VisibleCount()) << index << " is not shown";
  ClickOn(list, 20, row * list->ItemHeight + list->ItemHeight / 2);
}

TEST(ChordPresetTable, IsOneBlockIndexedByGroupModePresetAndBar) {
  // The 384 bytes are read flat as group * 128 + mode * 64 + preset * 8 + bar: three groups, two
  // modes, eight presets, eight bars. The slices below hold only while the table stays contiguous
  // in that order.
  const auto* bytes = reinterpret_cast<const uint8_t*>(ChordPresetTable);
  const uint8_t first[8] = {0x00, 0x25, 0x14, 0x1C, 0x00, 0x25, 0x14, 0x1E};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(first, first + 8));
  // Group 2, minor, preset 7: IIIm IIm IIIm VIm IV IIm IIIm VIm.
  const uint8_t last[8] = {0x11, 0x09, 0x11, 0x25, 0x14, 0x09, 0x11, 0x25};
  // 2 * 128 + 64 + 7 * 8 = 376, so this slice is the table's final eight bytes and also pins its
  // total size.
  EXPECT_EQ(std::vector<uint8_t>(bytes + 2 * 128 + 64 + 7 * 8, bytes + 384), std::vector<uint8_t>(last, last + 8));
  // Group 1, major, preset 3: I IV V I I IV V I.
  const uint8_t mid[8] = {0x00, 0x14, 0x1C, 0x00, 0x00, 0x14, 0x1C, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(bytes + 128 + 3 * 8, bytes + 128 + 4 * 8), std::vector<uint8_t>(mid, mid + 8));
  for (int i = 0; i < 384; ++i) {
    const uint8_t c = bytes[i];
    EXPECT_TRUE(c == 0x00 || c == 0x09 || c == 0x11 || c == 0x13 || c == 0x14 || c == 0x1C || c == 0x1E || c == 0x25)
        << "byte " << i;
  }
}

TEST(ChordNames, PitchToDegreeSpellsEachSemitone) {
  // Expected spelling by semitones above the tonic, with degrees counted from 0. Semitone 1 is
  // degree 1 lowered, a flat second, while semitone 6 is degree 3 raised, a sharp fourth.
  static const int kDegree[12] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
  static const int kAccidental[12] = {0, -1, 0, -1, 0, 0, 1, 0, -1, 0, -1, 0};
  const bool keep = ChordDisplayType;
  for (bool letters : {false, true}) {
    ChordDisplayType = letters;
    for (int key : {0, 3, 11})
      for (int pitch = 0; pitch < 12; ++pitch) {
        // Neither start value occurs in the tables, so an output that PitchToDegree leaves
        // unwritten fails the comparison.
        int d = -1, a = 9;
        PitchToDegree(pitch, key, &d, &a);
        // Letter names ignore the key; numerals count from it. Pitch 0 in key 3 gives (0 - 3 + 12)
        // % 12 = 9 as a numeral, degree 5 without accidental, but stays semitone 0 as a letter.
        const int semis = letters ? pitch : (pitch - key + 12) % 12;
        EXPECT_EQ(d, kDegree[semis]) << letters << " key " << key << " pitch " << pitch;
        EXPECT_EQ(a, kAccidental[semis]) << letters << " key " << key << " pitch " << pitch;
      }
  }
  ChordDisplayType = keep;
}

TEST(ChordNames, WidthsFollowTheNumeralAndItsSuffixes) {
  const bool keep = ChordDisplayType;
  // Each width is written as base + accidental + suffix: numeral degree 3, raised, type 2 is 15 +
  // 3 + 7 = 25. The base can depend on the type, since degree 0 takes 8 plain but 6 before the
  // type 1 suffix. The accidental's share also varies: among the letters it is 1 on degree 5 and 3
  // on degree 6.
  struct Case {
    bool letters;
    int degree, accidental, type, width;
  } cases[] = {
      {false, 0, 0, 0, 8},    {false, 0, 0, 1, 6 + 7},  {false, 1, -1, 0, 16 + 3}, {false, 2, 0, 3, 16 + 14},
      {false, 3, 1, 2, 15 + 3 + 7}, {false, 4, 0, 2, 10 + 7}, {false, 5, 0, 1, 17 + 7}, {false, 6, -1, 0, 26 + 3},
      {true, 3, 0, 0, 9},     {true, 5, -1, 0, 12 + 1}, {true, 6, -1, 2, 12 + 3 + 7}, {true, 0, 0, 3, 12 + 14},
  };
  for (const Case& c : cases) {
    ChordDisplayType = c.letters;
    EXPECT_EQ(ChordNameWidth(c.degree, c.accidental, c.type), c.width)
        << c.letters << " " << c.degree << " " << c.accidental << " " << c.type;
  }
  ChordDisplayType = keep;
}

TEST(ChordNames, DrawnCentredInTheCell) {
  TBitmap b;
  b.SetSize(60, 30);
  TCanvas* c = b.Canvas();
  // White ground and black text let the scan below count every pixel that is not pure white as
  // ink, antialiased edges included.
  c->Brush()->Color = clWhite;
  c->FillRect(TRect(0, 0, 60, 30));
  c->Font()->SetColor(clBlack);
  const bool keep = ChordDisplayType;
  ChordDisplayType = false;
  DrawChordName(c, 4, 0, TRect(0, 0, 60, 30), 0);  // "V", 16 wide, from x 22
  ChordDisplayType = keep;
  b.Surface()->Flush();
  int left = 60, right = -1;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x)
      if ((b.ScanLine(y)[x] & 0xFFFFFF) != 0xFFFFFF) left = std::min(left, x), right = std::max(right, x);
  // A 16 wide name centred in 60 spans x 22 to 38; the bounds leave a few pixels on either side
  // for the glyph's own bearings and smoothing.
  EXPECT_GE(left, 18);
  EXPECT_LE(right, 44);
  // This is the check that catches a blank bitmap: with no ink, left stays 60 and right stays -1,
  // which would pass both bounds above.
  EXPECT_LT(left, right);
}

// The arguments are the section, counted from 0, and the number of sections. With three sections,
// 0, 1, 2 map to groups 0, 2, 1; in the shorter songs tested, the section number is the group.
TEST(PresetGroups, ThreeSectionsSwapTheLastTwoGroups) {
  EXPECT_EQ(PresetGroupOfSection(0, 1), 0);
  EXPECT_EQ(PresetGroupOfSection(1, 2), 1);
  EXPECT_EQ(PresetGroupOfSection(0, 3), 0);
  EXPECT_EQ(PresetGroupOfSection(1, 3), 2);
  EXPECT_EQ(PresetGroupOfSection(2, 3), 1);
}

class PredefineDialogTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    RegisterSkinControls();
    // The song's tempo and meter are set before the dialog is built, because the tests expect it
    // to start from them: 75 in the edit line and 3/4 in the meter box.
    SongTempo = 75;
    SongMeter = MeterIndex(1);
    host = MakeForm(800, 600);
    dialog = new TPredefineProjectForm(nullptr);
    dialog->SetLeft(120);
    dialog->SetTop(120);
    dialog->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete dialog;
    delete host;
    SongMeter = MeterIndex(0);
    LayerTest::TearDown();
  }
  TForm* host = nullptr;
  TPredefineProjectForm* dialog = nullptr;
};

TEST_F(PredefineDialogTest, StartsWithTwoSectionsTheSongClockAndTheTempoInLine) {
  EXPECT_EQ(dialog->mStageCount, 2);
  EXPECT_EQ(dialog->mStageSetComboBox->GetItemsCount(), 2);
  EXPECT_EQ(dialog->mStageSetComboBox->GetDefaultItem(), 0);
  EXPECT_EQ(dialog->mTimeSignature, 1);
  EXPECT_EQ(dialog->mTSComboBox->Caption(), u"3/4");
  EXPECT_EQ(dialog->mTempoLineEdit->GetText(), u"75");
  EXPECT_EQ(dialog->mTempoComboBox->Caption(), u"自定义");
  EXPECT_EQ(dialog->mKeyComboBox->GetItem(0)->m_text, u"  C");
  EXPECT_EQ(dialog->mKeyComboBox->GetItem(1)->m_text, u"bD");
  // Only the range is checked, not a particular start value; 0 to 7 are the valid preset rows of
  // one group and mode.
  for (int g = 0; g < 3; ++g) EXPECT_TRUE(dialog->mGroupPreset[g] >= 0 && dialog->mGroupPreset[g] < 8);
}

TEST_F(PredefineDialogTest, TheTempoPresetsAndTheSpinStayInRange) {
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->mTempoComboBox, 3));
  EXPECT_EQ(dialog->mTempoLineEdit->GetText(), u"110");
  EXPECT_EQ(dialog->mTempo, 110);
  // Typing over a chosen preset must move the selector back to the custom entry, so the two
  // controls do not contradict each other.
  dialog->mTempoLineEdit->SetText(u"100");
  EXPECT_EQ(dialog->mTempoComboBox->Caption(), u"自定义");
  dialog->mTempoLineEdit->SetText(u"200");
  // The spin is tried at both ends, 200 upward and 50 downward, and must leave the text as it is.
  dialog->mTempoUpDownClick(dialog->mTempoUpDown, btNext);
  EXPECT_EQ(dialog->mTempoLineEdit->GetText(), u"200");
  dialog->mTempoLineEdit->SetText(u"50");
  dialog->mTempoUpDownClick(dialog->mTempoUpDown, btPrev);
  EXPECT_EQ(dialog->mTempoLineEdit->GetText(), u"50");
  // An empty line has no number to step from, so the step starts at SongTempo: 75 + 1 = 76.
  dialog->mTempoLineEdit->SetText(u"");
  dialog->mTempoUpDownClick(dialog->mTempoUpDown, btNext);
  EXPECT_EQ(dialog->mTempoLineEdit->GetText(), u"76");  // from the song's tempo
}

TEST_F(PredefineDialogTest, ThreeSectionsEditGroupTwoSecondAndHandBackBySection) {
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->mStageComboBox, 2));
  EXPECT_EQ(dialog->mStageCount, 3);
  ASSERT_EQ(dialog->mStageSetComboBox->GetItemsCount(), 3);
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->mStageSetComboBox, 1));
  EXPECT_EQ(dialog->EditedGroup(), 2);
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->mStageSetComboBox, 2));
  EXPECT_EQ(dialog->EditedGroup(), 1);
  // Three different values make a wrong mapping visible. Confirming hands them back by section, so
  // section 1 gets group 2's preset 6 and section 2 gets group 1's preset 4.
  dialog->mGroupPreset[0] = 1, dialog->mGroupPreset[1] = 4, dialog->mGroupPreset[2] = 6;
  // SetUp has already shown the dialog, and a VCL-style ShowModal expects a form that is not yet
  // visible.
  dialog->Hide();
  PostMessage(dialog->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  // ShowModal blocks, so the keys have to come from inside its loop. The idle handler presses
  // Return for as long as the dialog is visible, and it is removed right after the call because it
  // captures this test.
  Application->OnIdle = [this](TObject*) {
    if (dialog->Visible()) Application->InjectKeyDown(VK_RETURN), Application->InjectKeyUp(VK_RETURN);
  };
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  Application->OnIdle = nullptr;
  EXPECT_EQ(dialog->mStagePreset[0], 1);
  EXPECT_EQ(dialog->mStagePreset[1], 6);
  EXPECT_EQ(dialog->mStagePreset[2], 4);
}

TEST_F(PredefineDialogTest, TheStripOpensTheChooserAndAClickOnItWhileOpenOnlyClosesIt) {
  dialog->mGroupPreset[0] = 2;
  ClickOn(dialog->mChordsBox);
  TPrefineProjectSet* popup = dialog->mPresetPopup;
  ASSERT_TRUE(popup);
  EXPECT_TRUE(popup->Visible());
  EXPECT_EQ(popup->Height(), 204);
  EXPECT_EQ(popup->Width(), dialog->mChordsBox->Width() - 2);
  ASSERT_EQ(popup->mItems.size(), 8u);
  EXPECT_TRUE(popup->mItems[2]->mSelected);
  EXPECT_EQ(popup->mCurrentItem, popup->mItems[2]);
  // A press on the strip while the list is open: the list goes, no new one comes.
  ClickOn(dialog->mChordsBox);
  // The same pointer together with a hidden popup shows that the press closed the list without
  // building a second one.
  EXPECT_EQ(dialog->mPresetPopup, popup);
  EXPECT_FALSE(popup->Visible());
  // The next press opens it again, and a row chooses.
  ClickOn(dialog->mChordsBox);
  // The pointer is read again because reopening may have put a new popup in place of the old one.
  popup = dialog->mPresetPopup;
  ASSERT_TRUE(popup && popup->Visible());
  ClickOn(popup->mItems[5]);
  EXPECT_FALSE(popup->Visible());
  EXPECT_EQ(dialog->mGroupPreset[0], 5);
  EXPECT_TRUE(dialog->mCanOpenPopup);
}

TEST_F(PredefineDialogTest, ClickingTheSelectedRowKeepsTheChoice) {
  dialog->mGroupPreset[0] = 3;
  ClickOn(dialog->mChordsBox);
  TPrefineProjectSet* popup = dialog->mPresetPopup;
  ASSERT_TRUE(popup);
  ClickOn(popup->mItems[3]);
  EXPECT_FALSE(popup->Visible());
  EXPECT_EQ(popup->mSelectedIndex, 3);
  EXPECT_EQ(dialog->mGroupPreset[0], 3);
}

// ---- The song the command builds ----

class PredefinedSongTest : public MelodyTest {
 protected:
  // File > 新建工程 > 预定义工程 with sections, key and mode chosen in the dialog.
  void Build(int sections, int key, int mode) {
    // NewPredefinedProject runs the dialog modally, so this handler is installed first and works
    // from within that call. The ModalLevel check holds it back until the dialog is really modal,
    // and Return then confirms the choices.
    Application->OnIdle = [&](TObject*) {
      for (TWinControl* w : Application->TopWindows())
        if (auto* d = dynamic_cast<TPredefineProjectForm*>(w); d && d->Visible() && Application->ModalLevel() > 0) {
          Choose(d->mStageComboBox, sections - 1);
          Choose(d->mKeyComboBox, key);
          Choose(d->mKeyTypeComboBox, mode);
          Application->InjectKeyDown(VK_RETURN);
          Application->InjectKeyUp(VK_RETURN);
          return;
        }
    };
    form->NewPredefinedProject();
    // The lambda holds references to Build's parameters, so it must not outlive this call.
    Application->OnIdle = nullptr;
  }
  // The last bar of every stage of the template.
  std::vector<int> StageEnds() const {
    // Starting at -1 turns running bar counts into zero-based last bars: stages of 8 and 8 bars
    // give 7 and 15.
    std::vector<int> ends;
    int bar = -1;
    for (const model::tagOpusStage* s : model::SongTheme.stages) ends.push_back(bar += s->BarCount());
    return ends;
  }
};

TEST_F(PredefinedSongTest, SectionsGiveSixteenThirtyTwoAndFortyBars) {
  ASSERT_NO_FATAL_FAILURE(Make());
  // The phrase ends listed must each be a stage end, but further stage ends between them are
  // allowed; the total comes from the last end plus one.
  const struct {
    int sections, bars;
    std::vector<int> phraseEnds;
  } cases[] = {{1, 16, {7, 15}}, {2, 32, {7, 15, 23, 31}}, {3, 40, {7, 15, 23, 31, 39}}};
  for (const auto& c : cases) {
    form->ResetProject();
    Build(c.sections, 0, 0);
    const std::vector<int> ends = StageEnds();
    EXPECT_EQ(ends.empty() ? 0 : ends.back() + 1, c.bars) << c.sections;
    for (int e : c.phraseEnds)
      EXPECT_NE(std::find(ends.begin(), ends.end(), e), ends.end()) << c.sections << " sections: no phrase ends at " << e;
    EXPECT_EQ(model::ViewMode, VIEW_STYLE);
    EXPECT_TRUE(model::PredefinedSong);
    EXPECT_TRUE(form->m_btnPlay->Enabled());
  }
}

TEST_F(PredefinedSongTest, EFlatMinorStartsOnCMinor) {
  ASSERT_NO_FATAL_FAILURE(Make());
  // Key 3 is the signature of E flat. Mode 1 starts on its relative minor, nine semitones up: (3 +
  // 9) % 12 = 0, so the root is C while the bar and the song both keep key 3.
  Build(1, 3, 1);
  ASSERT_GT(model::GetBarCount(), 0);
  ASSERT_FALSE(model::SongTheme.stages.empty());
  const model::tagBar* first = model::SongTheme.stages[0]->bars[0];
  EXPECT_EQ(first->root[0], 0);
  EXPECT_EQ(first->type[0], 1);
  EXPECT_EQ(first->key, 3);
  EXPECT_EQ(SongKey, 3);
}

// What the toolbar's key box shows of the song's key: the caption of the entry, the face's
// pixels in its text area.
std::string KeyBoxText(TMainForm* f) { return vcl::ToUtf8(f->m_cbKey->Caption()); }
std::vector<uint32_t> KeyBoxInk(TMainForm* f) {
  f->m_cbKey->Invalidate();
  Application->PaintAll();
  auto px = Application->WindowPixels(f);
  const TPoint at = f->m_cbKey->ClientToScreen(TPoint(0, 0));
  std::vector<uint32_t> out;
  // The margins leave out the frame and, on the right, the drop button, so that only the text can
  // make two captures differ.
  for (int y = 4; y < f->m_cbKey->Height() - 4; ++y)
    for (int x = 4; x < f->m_cbKey->Width() - 14; ++x) out.push_back(Argb(px, at.X - f->Left() + x, at.Y - f->Top() + y));
  return out;
}

TEST_F(PredefinedSongTest, TheKeyBoxShowsTheSongsKeyAndTakesAKeyFromItsList) {
  ASSERT_NO_FATAL_FAILURE(Make());
  // Taken before any song exists, this is the empty face that later captures are compared with.
  const std::vector<uint32_t> none = KeyBoxInk(form);
  // C (entry 0, the one that is easily taken for none), F sharp, E flat minor: the key box
  // shows the key signature of each.
  const struct {
    int key, mode;
    const char* shown;
  } cases[] = {{0, 0, "  C"}, {6, 0, "#F"}, {3, 1, "bE"}};
  for (const auto& c : cases) {
    form->ResetProject();
    EXPECT_EQ(KeyBoxText(form), "");
    Build(1, c.key, c.mode);
    ASSERT_EQ(SongKey, c.key);
    EXPECT_EQ(form->m_cbKey->GetDefaultItem(), c.key);
    EXPECT_EQ(KeyBoxText(form), c.shown) << c.key;
    EXPECT_TRUE(form->m_cbKey->Enabled());
    EXPECT_NE(KeyBoxInk(form), none) << c.shown << ": the face shows no text";
  }
  // The user picks C from the list of a song in E flat, then G.
  Choose(form->m_cbKey, 0);
  EXPECT_EQ(SongKey, 0);
  EXPECT_EQ(form->m_cbKey->GetDefaultItem(), 0);
  EXPECT_EQ(KeyBoxText(form), "  C");
  Choose(form->m_cbKey, 7);
  EXPECT_EQ(SongKey, 7);
  EXPECT_EQ(KeyBoxText(form), "  G");
  // A new song has none, and the box is shut.
  form->ResetProject();
  // No key is -1, distinct from entry 0, which is C; mixing them up would show C for an empty
  // project.
  EXPECT_EQ(form->m_cbKey->GetDefaultItem(), -1);
  EXPECT_EQ(KeyBoxText(form), "");
  EXPECT_FALSE(form->m_cbKey->Enabled());
  EXPECT_EQ(KeyBoxInk(form), none);
}

TEST_F(PredefinedSongTest, WithoutAccompanimentSegmentsItAsksForThemFirst) {
  ASSERT_NO_FATAL_FAILURE(Make());
  TStyleItem* keep = CurrentStyleItem;
  CurrentStyleItem = nullptr;
  const auto boxes = Boxes([&] { form->NewPredefinedProject(); });
  // Restored before the fatal assertion below, which could otherwise leave the test with the
  // global still null.
  CurrentStyleItem = keep;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("请为预编风格添加伴奏片段！"), std::string::npos);
  EXPECT_EQ(model::GetBarCount(), 0);
}

}  // namespace
