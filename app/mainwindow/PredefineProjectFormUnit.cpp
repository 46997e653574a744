/*
 * Collects the basics of a new song: key, major or minor, meter, tempo, one to three stages and a
 * chord preset for each. Presets are held by group, not by stage, and EditedGroup translates the
 * stage being edited into its group for both the chord strip and the popup list. The strip is
 * redrawn from the key, mode and preset whenever one of them changes. ShowModal finally puts the
 * group presets into stage order for the caller.
 */
#include "PredefineProjectFormUnit.h"

#include <random>
#include <stdexcept>

#include "FormFields.h"
#include "Globalunit.h"
#include "PredefineProjectSetUnit.h"
#include "MainFormUnit.h"
#include "SkinKit.h"

namespace {

// The index is the number of semitones above C, and it is used directly as mKey in the root
// calculation.
const char16_t* const kKeyNames[12] = {u"C", u"bD", u"D", u"bE", u"E", u"F", u"#F", u"G", u"bA", u"A", u"bB", u"B"};
const char16_t* const kTempoTexts[6] = {u"慢速", u"稍慢", u"中速", u"稍快", u"很快", u"自定义"};
// Matches the first five captions above; the sixth, the custom one, has no value.
const int kTempoValues[5] = {55, 65, 80, 110, 120};
constexpr int kMinTempo = 50, kMaxTempo = 200;

UnicodeString NumberText(int v) { return vcl::FromUtf8(std::to_string(v)); }

// Gives -1 at the first character that is not a digit, and 0 for empty text, so callers test for
// empty text themselves. The edit's limit of three characters keeps the sum small.
int NumberOf(const UnicodeString& text) {
  int v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

int RandomPreset() {
  // Static, so the generator is seeded once and later calls continue its sequence.
  static std::mt19937 gen{std::random_device{}()};
  return int(gen() % 8);
}

}  // namespace

// With three stages the middle one uses group 2 and the last one group 1; with two, the second
// uses group 1. ShowModal applies the same mapping and has to be changed together with this.
int PresetGroupOfSection(int section, int count) {
  if (section == 0) return 0;
  if (count == 3) return section == 1 ? 2 : 1;
  return 1;
}

TPredefineProjectForm::TPredefineProjectForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(
      std::pair{"GeneralDialogPanel", &GeneralDialogPanel}, std::pair{"mTsLabel", &mTsLabel},
      std::pair{"mTSComboBox", &mTSComboBox}, std::pair{"mTempoLabel", &mTempoLabel},
      std::pair{"mTempoComboBox", &mTempoComboBox}, std::pair{"mTempoLineEdit", &mTempoLineEdit},
      std::pair{"mTempoUpDown", &mTempoUpDown}, std::pair{"mKeyLabel", &mKeyLabel},
      std::pair{"mKeyComboBox", &mKeyComboBox}, std::pair{"mKeyTypeLabel", &mKeyTypeLabel},
      std::pair{"mKeyTypeComboBox", &mKeyTypeComboBox}, std::pair{"mStageLabel", &mStageLabel},
      std::pair{"mStageComboBox", &mStageComboBox}, std::pair{"Label1", &Label1},
      std::pair{"mStageSetComboBox", &mStageSetComboBox}, std::pair{"Label2", &Label2},
      std::pair{"mChordsBox", &mChordsBox}, std::pair{"mOkButton", &mOkButton},
      std::pair{"mCancelButton", &mCancelButton});
  b.connect = [](TComponent*, const std::string&, const std::string&) { return false; };
  std::string err;
  // The bound controls are used without null checks from here on, so a failed layout must not get
  // further.
  if (!controls::LoadFormLayout(this, "TPredefineProjectForm", b, err))
    throw std::runtime_error("TPredefineProjectForm: " + err);
  SetCaption(GeneralDialogPanel->Caption());
  MakeLabelsTransparent(this);
  // Drawn in the order group 0, group 2, group 1.
  mGroupPreset[0] = RandomPreset();
  mGroupPreset[2] = RandomPreset();
  mGroupPreset[1] = RandomPreset();
  mTimeSignature = int(SongMeter);
  mTempo = SongTempo;
  // A one-letter name ends at k[1]; it gets two leading spaces in place of the accidental.
  for (const char16_t* k : kKeyNames) mKeyComboBox->AddItem(k[1] ? UnicodeString(k) : UnicodeString(u"  ") + k);
  mKeyTypeComboBox->AddItem(u"大调");
  mKeyTypeComboBox->AddItem(u"小调");
  for (int i = 1; i <= 3; ++i) mStageComboBox->AddItem(NumberText(i));
  // Two entries, in line with the two stages FormCreate preselects; DoStageCountChange rebuilds
  // them later.
  for (int i = 1; i <= 2; ++i) mStageSetComboBox->AddItem(NumberText(i));
  for (int m = 0; m < 4; ++m) mTSComboBox->AddItem(MeterCaption(m));
  for (const char16_t* t : kTempoTexts) mTempoComboBox->AddItem(t);
  // Done before the change handler is attached, so this provisional choice cannot write 80 into
  // the tempo edit.
  mTempoComboBox->SetDefaultItem(2);
  mTempoLineEdit->SetNumbersOnly(true);
  mTempoLineEdit->SetMaxLength(3);
  mTempoLineEdit->SetNumberMax(kMaxTempo);
  mTempoLineEdit->SetNumberMin(kMinTempo);
  mTempoUpDown->Min = kMinTempo;
  mTempoUpDown->Max = kMaxTempo;
  mChordsBox->SetCursor(crHandPoint);

  mKeyComboBox->OnChange = [this](TComboBoxItem*, int i) { DoKeyChange(i); };
  mKeyTypeComboBox->OnChange = [this](TComboBoxItem*, int i) { DoKeyTypeChange(i); };
  mStageComboBox->OnChange = [this](TComboBoxItem*, int i) { DoStageCountChange(i); };
  mStageSetComboBox->OnChange = [this](TComboBoxItem*, int i) { StageSetChange(i); };
  mTSComboBox->OnChange = [this](TComboBoxItem*, int i) { DoTsChange(i); };
  mTempoComboBox->OnChange = [this](TComboBoxItem*, int i) { DoTempoComboChange(i); };
  mTempoLineEdit->OnChange = [this](TObject* s) { DoTempoEditChange(s); };
  mTempoUpDown->OnClick = [this](TObject* s, TUDBtnType bt) { mTempoUpDownClick(s, bt); };
  mChordsBox->OnPaint = [this](TObject* s) { DoShowPreChordPaint(s); };
  mChordsBox->OnMouseDown = [this](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
    DoPaintBoxMouseDown(s, bt, sh, x, y);
  };
  mChordsBox->OnMouseEnter = [this](TObject* s) { DoPaintBoxMouseEnter(s); };
  mChordsBox->OnMouseLeave = [this](TObject* s) { DoPaintBoxMouseLeave(s); };
  GeneralDialogPanel->OnMouseDown = [this](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
    DoGeneraDialogPanelMouseDown(s, bt, sh, x, y);
  };
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  FormCreate(this);
}

TPredefineProjectForm::~TPredefineProjectForm() {
  // The popup is created without an owner, so the form has to free it.
  delete mPresetPopup;
  mPresetPopup = nullptr;
}

void TPredefineProjectForm::FormCreate(TObject*) {
  GeneralDialogPanel->Font()->SetSize(FontSize9);
  mOkButton->SetFontSize(FontSize9);
  mCancelButton->SetFontSize(FontSize9);
  for (TComboBoxComponent* cb :
       {mTSComboBox, mTempoComboBox, mKeyComboBox, mKeyTypeComboBox, mStageComboBox, mStageSetComboBox})
    cb->SetFont(u"Tahoma", FontSize9);
  mTempoLineEdit->SetTextFont(u"Tahoma", FontSize9);
  // Whole-number division: a width of 322 gives cells of 40 and leaves 2 pixels unused at the
  // right. The outer cells are narrowed by one pixel to stay off the frame.
  const int w = mChordsBox->Width() / 8;
  for (int i = 0; i < 8; ++i) mCellRects[i] = TRect(i * w, 1, (i + 1) * w, 27);
  mCellRects[0].Left += 1;
  mCellRects[7].Right -= 1;
  mKeyComboBox->SetDefaultItem(0);
  mKeyTypeComboBox->SetDefaultItem(0);
  mStageComboBox->SetDefaultItem(1);
  mStageSetComboBox->SetDefaultItem(0);
  mTSComboBox->SetDefaultItem(mTimeSignature);
  mTempoLineEdit->SetText(NumberText(mTempo));
}

// The presets are put in stage order after the dialog closes, whatever its result. With three
// stages, groups 0, 2 and 1 become stages 0, 1 and 2; otherwise the third entry is 0.
int TPredefineProjectForm::ShowModal() {
  const int result = TForm::ShowModal();
  mStagePreset[0] = mGroupPreset[0];
  if (mStageCount == 3) {
    mStagePreset[1] = mGroupPreset[2];
    mStagePreset[2] = mGroupPreset[1];
  } else {
    mStagePreset[1] = mGroupPreset[1];
    mStagePreset[2] = 0;
  }
  return result;
}

int TPredefineProjectForm::EditedGroup() const {
  // With nothing selected the first stage is taken as the edited one.
  return PresetGroupOfSection(mStageSetComboBox->GetDefaultItem() < 0 ? 0 : mStageSetComboBox->GetDefaultItem(),
                              mStageCount);
}

void TPredefineProjectForm::DoKeyChange(int index) {
  mKey = index;
  // The chord names depend on the key, so the strip has to be drawn again.
  mChordsBox->Invalidate();
}

void TPredefineProjectForm::DoKeyTypeChange(int index) {
  mKeyType = index;
  mChordsBox->Invalidate();
}

void TPredefineProjectForm::StageSetChange(int) { mChordsBox->Invalidate(); }

void TPredefineProjectForm::DoStageCountChange(int index) {
  mStageSetComboBox->Clear();
  for (int i = 1; i <= index + 1; ++i) mStageSetComboBox->AddItem(NumberText(i));
  // Back to the first stage, since the one edited before may no longer exist.
  mStageSetComboBox->SetDefaultItem(0);
  mChordsBox->Invalidate();
  mStageCount = index + 1;
}

void TPredefineProjectForm::DoTsChange(int index) { mTimeSignature = index; }

void TPredefineProjectForm::DoTempoComboChange(int index) {
  // The custom entry, index 5, leaves the typed tempo untouched.
  if (index >= 0 && index < 5) mTempoLineEdit->SetText(NumberText(kTempoValues[index]));
}

void TPredefineProjectForm::DoTempoEditChange(TObject*) {
  const UnicodeString text = mTempoLineEdit->GetText();
  // An edit emptied while typing keeps the last tempo.
  if (text.empty()) return;
  const int v = NumberOf(text);
  if (v < 0) return;
  mTempo = v;
  // Starts as the custom entry and is replaced on an exact match: 110 selects entry 3, 111 stays
  // at 5. Selecting a match cannot disturb the edit, as its entry stands for the same number.
  int preset = 5;
  for (int i = 0; i < 5; ++i)
    if (kTempoValues[i] == v) preset = i;
  mTempoComboBox->SetDefaultItem(preset);
}

void TPredefineProjectForm::mTempoUpDownClick(TObject*, TUDBtnType Button) {
  const UnicodeString text = mTempoLineEdit->GetText();
  // Empty or unreadable text makes the step start from the song's tempo. The result is held within
  // 50 to 200, so a step up from 200 stays there.
  int v = text.empty() ? SongTempo : NumberOf(text);
  if (v < 0) v = SongTempo;
  v += Button == btNext ? 1 : -1;
  v = v < kMinTempo ? kMinTempo : v > kMaxTempo ? kMaxTempo : v;
  mTempoLineEdit->SetText(NumberText(v));
}

void TPredefineProjectForm::DoShowPreChordPaint(TObject*) {
  TCanvas* c = mChordsBox->Canvas();
  const TRect box = mChordsBox->ClientRect();
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = mPlainColor;
  c->FillRect(box);
  c->Brush()->Color = TColor(0xC4B4A8);
  c->Pen()->Color = TColor(0x302E2C);
  c->RoundRect(box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1, 5, 5);
  c->Pen()->Color = mPlainColor;
  const uint8_t* chords = ChordPresetTable[EditedGroup()][mKeyType][mGroupPreset[EditedGroup()]];
  for (int i = 0; i < 8; ++i) {
    // The upper bits of a chord byte are its root relative to the key, the low two its kind. A
    // byte of 29 gives root 7 and kind 1; in key 9 the root becomes 16, which wraps to 4.
    int root = (chords[i] >> 2) + mKey;
    if (root > 11) root -= 12;
    int d = 0, a = 0;
    PitchToDegree(root, mKey, &d, &a);
    c->Brush()->Color = TColor(0xC4B4A8);
    DrawChordName(c, d, a, mCellRects[i], chords[i] & 3);
    // No divider after the last cell, where the frame already closes the strip.
    if (i < 7) {
      c->MoveTo(mCellRects[i].Right - 1, mCellRects[i].Top);
      c->LineTo(mCellRects[i].Right - 1, mCellRects[i].Bottom);
    }
  }
}

void TPredefineProjectForm::DoPaintBoxMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (Button != mbLeft) return;
  if (mCanOpenPopup) {
    // The previous popup is freed here and not in PopupClosed, which the popup itself calls and
    // which still reads from it.
    delete mPresetPopup;
    mPresetPopup = new TPrefineProjectSet(nullptr);
    mPresetPopup->ParentWindow = Handle();
    const int g = EditedGroup();
    for (int i = 0; i < 8; ++i) {
      // One row per preset, owned by the popup and filled with copies of its eight chords.
      auto* row = new TPrefineProjectSetItem(mPresetPopup);
      row->mKey = mKey;
      row->mIndex = i;
      for (int b = 0; b < 8; ++b) row->mChords[b] = ChordPresetTable[g][mKeyType][i][b];
      mPresetPopup->AddItem(row);
    }
    mPresetPopup->SetSelected(mGroupPreset[g]);
    mPresetPopup->OnClosed = [this](TObject* s) { PopupClosed(s); };
    // The popup is placed in screen coordinates just below the strip, one pixel in from each side.
    const TPoint at = mChordsBox->ClientToScreen(TPoint(0, mChordsBox->Height()));
    mPresetPopup->SetBounds(at.X + 1, at.Y, mChordsBox->Width() - 2, 200);
    mPresetPopup->Popup();
  }
  // Opening clears the flag until PopupClosed sets it afresh. A press that was refused because it
  // closed the popup sets it again, so the next press opens.
  mCanOpenPopup = !mCanOpenPopup;
}

void TPredefineProjectForm::PopupClosed(TObject*) {
  // A press on the strip closed it: that press must not open it again.
  mCanOpenPopup = GetActiveWindow() != Handle() || !mMouseInBox;
  // The selection was seeded with the current preset when the popup opened, and it belongs to the
  // group still being edited.
  mGroupPreset[EditedGroup()] = mPresetPopup->mSelectedIndex;
  mChordsBox->Invalidate();
}

void TPredefineProjectForm::DoPaintBoxMouseEnter(TObject*) { mMouseInBox = true; }
void TPredefineProjectForm::DoPaintBoxMouseLeave(TObject*) { mMouseInBox = false; }

void TPredefineProjectForm::DoGeneraDialogPanelMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  // A click on the background takes the focus away from the tempo edit.
  GeneralDialogPanel->SetFocus();
}

void TPredefineProjectForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  // Nothing has to be stored first, as the handlers have kept the fields current.
  if (Key == VK_RETURN) SetModalResult(mrOk);
  else if (Key == VK_ESCAPE) SetModalResult(mrCancel);
}
