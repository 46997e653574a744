/*
 * Keeps the palette's pressed buttons and the canvas's selected chord in step. A chord from the
 * canvas enters through ShowChord, which splits its root into degree and accidental and presses
 * the matching buttons. A click goes the other way: the handler records the choice with
 * SelectButtons, CurrentRoot turns it into a root, and the canvas applies it. What a button means
 * depends on the global ChordDisplayType and on ChordKey, so tags and root have to be worked out
 * again, in the right order, when either changes.
 */
#include "ChordPanel.h"

#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"

namespace {

const TColor kCaption = RGB(156, 170, 189);
// The major scale's semitones by degree: also the pitch classes of the letters C to B.
const int kDegreeSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// The letter a key's tonic is written with, by key.
const int kKeyLetter[12] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
// The type buttons' column: Maj, Min, 7, Min7, Maj7, Sus2, Sus4, Sus6.
const int kTypeRow[8] = {0, 1, 2, 3, 5, 6, 7, 4};
const int kLeft = 14, kDegreeWidth = 50, kAccidentalWidth = 40, kTypeWidth = 96, kButtonHeight = 40;
// The columns follow from each other: the accidentals start at 14 + 50 + 10 = 74 and the types at
// 74 + 40 + 16 = 130.
const int kAccidentalLeft = kLeft + kDegreeWidth + 10, kTypeLeft = kAccidentalLeft + kAccidentalWidth + 16;

UnicodeString DegreeCaption(bool letters) { return letters ? u"和弦调号" : u"和弦级数"; }

}  // namespace

TChordPanel::TChordPanel(TComponent* AOwner) : TToolpalPanel(AOwner) {
  m_caption = u"和弦设置";
  AddTitleButton(3, u"imgAlphaChord", [this](TObject* s) { AlphaToggleClick(s); }, u"显示英文和弦", -1);
  m_neighbourMark = 1;
}

// NewButton creates the buttons without an owner, so they are freed here. Deleting null does no
// harm if the window was never made. The labels have this panel as their owner instead.
TChordPanel::~TChordPanel() {
  for (TTextButton*& b : DegreeButtons) delete b;
  delete SharpButton;
  delete FlatButton;
  for (TTextButton*& b : TypeButtons) delete b;
}

TTextButton* TChordPanel::NewButton(int left, int top, int width, int tag, const UnicodeString& caption,
                                    TNotifyEvent onClick) {
  auto* b = new TTextButton(nullptr);
  b->SetParent(this);
  // Buttons start disabled to agree with ButtonsEnabled, which is false at first; ShowChord
  // enables them when that state changes.
  b->SetEnabled(false);
  b->OnClick = std::move(onClick);
  b->Tag = tag;
  b->SetCaption(caption);
  b->SetTextFont(u"Tahoma", FontSize12);
  b->SetBounds(left, top, width, kButtonHeight);
  return b;
}

void TChordPanel::CreateWnd() {
  TToolpalPanel::CreateWnd();
  // A window can be created more than once in a panel's life; an existing label shows that the
  // children are already there.
  if (DegreeLabel) return;
  const int T = m_headerHeight, H = RowHeight;
  const bool letters = ::ChordDisplayType;
  auto label = [&](int left, int width, const UnicodeString& caption) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetAutoSize(false);
    l->Alignment = taCenter;
    l->Layout = tlCenter;
    l->SetTransparent(true);
    l->SetBounds(left, T + 10, width, H - 10);
    l->Font()->SetName(u"Tahoma");
    l->Font()->SetColor(kCaption);
    l->SetCaption(caption);
    return l;
  };
  DegreeLabel = label(kLeft, 100, DegreeCaption(letters));
  TypeLabel = label(kLeft + 100 + 16, kTypeWidth, u"和弦类型");
  for (int i = 0; i < 7; ++i)
    DegreeButtons[i] = NewButton(kLeft, T + H + kButtonHeight * i, kDegreeWidth, DegreeTag(i),
                                 letters ? ChordLetterNames[i] : ChordDegreeNames[i],
                                 [this](TObject* s) { DegreeClick(s); });
  SharpButton = NewButton(kAccidentalLeft, T + H, kAccidentalWidth, 1, u"#", [this](TObject* s) { AccidentalClick(s); });
  FlatButton = NewButton(kAccidentalLeft, T + H + kButtonHeight, kAccidentalWidth, -1, u"b",
                         [this](TObject* s) { AccidentalClick(s); });
  // The tag is the chord type, while kTypeRow sets its place: type 4 sits in row 5 and type 7 in
  // row 4.
  for (int k = 0; k < 8; ++k)
    TypeButtons[k] = NewButton(kTypeLeft, T + H + kButtonHeight * kTypeRow[k], kTypeWidth, k,
                               vcl::FromUtf8(model::ChordTypeCaptions[k]), [this](TObject* s) { TypeClick(s); });
  if (TPNGButton* t = Toggle()) t->SetDown(letters);
}

void TChordPanel::LayoutTitleButtons(TMessage& m) { TToolpalPanel::LayoutTitleButtons(m); }

void TChordPanel::Dispatch(TMessage& m) {
  if (m.Msg == WM_SIZE) return LayoutTitleButtons(m);
  TToolpalPanel::Dispatch(m);
}

int TChordPanel::DegreeTag(int index) const {
  if (!::ChordDisplayType || ChordKey < 1 || ChordKey > 11) return index;
  // The key's tonic letter becomes degree 0. In key 7 the tonic letter is 4, so button 4 gives 0
  // and button 0 gives (-4 + 7) % 7 = 3. Adding 7 is needed because % keeps the minus sign.
  return ((index - kKeyLetter[ChordKey]) % 7 + 7) % 7;
}

void TChordPanel::SetKey(int key) {
  if (key == ChordKey) return;
  ChordKey = key;
  // The buttons may not exist yet when a key arrives; CreateWnd then takes their tags from the
  // stored key.
  for (int i = 0; i < 7; ++i)
    if (DegreeButtons[i]) DegreeButtons[i]->Tag = DegreeTag(i);
}

// Maps the degree to its semitone and shifts it by the accidental. Degrees 0 and 4 take no
// accidental. Degree 5 with a flat gives 2 * 5 - 1 - 1 = 8; by degree in key 7 that becomes 15,
// which wraps to 3.
int TChordPanel::CurrentRoot() const {
  const int d = ChosenDegree;
  int root;
  switch (d) {
    case 0: root = 0; break;
    case 1:
    case 2: root = 2 * d + ChosenAccidental; break;
    case 3: root = 5 + ChosenAccidental; break;
    case 4: root = 7; break;
    case 5:
    case 6: root = 2 * d - 1 + ChosenAccidental; break;
    default: return d;
  }
  // A letter already names the pitch itself, so the key is added only when chords are shown by
  // degree.
  if (root < 0 || ::ChordDisplayType) return root;
  root += ChordKey;
  return root > 11 ? root - 12 : root;
}

void TChordPanel::UpdateAccidentalButtons(int degree, int accidental) {
  if (!SharpButton || !FlatButton) return;
  // A sharp on degree 3 and flats on 1, 2, 5 and 6, together with the seven plain degrees, reach
  // each of the twelve semitones exactly once.
  SharpButton->SetEnabled(degree == 3);
  FlatButton->SetEnabled(degree == 1 || degree == 2 || degree == 5 || degree == 6);
  SharpButton->SetDown(accidental > 0);
  FlatButton->SetDown(accidental < 0);
}

void TChordPanel::EnableTypeButtons(int degree) {
  for (TTextButton* b : TypeButtons)
    if (b) b->SetEnabled(degree >= 0);
}

// Moves the pressed state only where the choice differs, with -1 standing for none. It does not
// call the canvas, so ShowChord can use it without writing the chord back into the selection.
void TChordPanel::SelectButtons(int degree, int accidental, int type) {
  if (degree != ChosenDegree) {
    if (ChosenDegree >= 0 && ChosenDegree < 7 && DegreeButtons[ChosenDegree]) DegreeButtons[ChosenDegree]->SetDown(false);
    if (degree >= 0 && degree < 7 && DegreeButtons[degree]) DegreeButtons[degree]->SetDown(true);
    ChosenDegree = degree;
  }
  UpdateAccidentalButtons(degree, accidental);
  EnableTypeButtons(degree);
  ChosenAccidental = accidental;
  if (type != ChosenType) {
    if (ChosenType >= 0 && ChosenType < 8 && TypeButtons[ChosenType]) TypeButtons[ChosenType]->SetDown(false);
    if (type >= 0 && type < 8 && TypeButtons[type]) TypeButtons[type]->SetDown(true);
    ChosenType = type;
  }
}

void TChordPanel::ShowChord(bool enable, int key, int root, int type) {
  // The key is taken over even while the palette is disabled, so the tags are right once it is
  // enabled.
  SetKey(key);
  int degree = -1, accidental = 0;
  TContentPanel::ChordToDegree(root, key, &degree, &accidental);
  // When the enabled state flips, every button is set afresh: SelectButtons would skip those whose
  // chosen value has not changed, though their pressed state was cleared on disabling.
  if (enable != ButtonsEnabled) {
    for (int i = 0; i < 7; ++i) {
      if (!DegreeButtons[i]) continue;
      DegreeButtons[i]->SetEnabled(enable);
      DegreeButtons[i]->SetDown(enable && i == degree);
    }
    for (int k = 0; k < 8; ++k) {
      if (!TypeButtons[k]) continue;
      TypeButtons[k]->SetEnabled(enable);
      TypeButtons[k]->SetDown(enable && k == type);
    }
    // Degree 0 allows neither a sharp nor a flat, so passing it disables both buttons.
    UpdateAccidentalButtons(enable ? degree : 0, accidental);
    EnableTypeButtons(enable ? degree : -1);
    ButtonsEnabled = enable;
    ChosenDegree = degree;
    ChosenAccidental = accidental;
    ChosenType = type;
  } else if (enable) {
    SelectButtons(degree, accidental, type);
  }
}

int TChordPanel::IndexOf(TObject* button) const {
  for (int i = 0; i < 7; ++i)
    if (DegreeButtons[i] == button) return i;
  return -1;
}

void TChordPanel::DegreeClick(TObject* sender) {
  const int index = IndexOf(sender);
  if (index < 0) return;
  // The tag decides the chord's quality and the index is what gets recorded. In key 7 by letter,
  // button 5 has tag 1 and so proposes a minor chord.
  const int tag = int(DegreeButtons[index]->Tag);
  // II, III and VI are minor chords, VII a major chord a whole tone below the tonic.
  const int type = tag == 1 || tag == 2 || tag == 5 ? 1 : 0;
  int accidental = tag == 6 ? -1 : 0;
  if (::ChordDisplayType) {
    int p = kDegreeSemitones[tag] + ChordKey + accidental;
    if (p > 11) p -= 12;
    if (p < 0) p += 12;
    if (p == 1 || p == 3 || p == 8 || p == 10) accidental = -1;
    if (p == 6) accidental = 1;
  }
  if (index == ChosenDegree && accidental == ChosenAccidental && type == ChosenType) return;
  SelectButtons(index, accidental, type);
  if (EditorCanvas) EditorCanvas->ApplyChord(CurrentRoot(), type);
}

void TChordPanel::AccidentalClick(TObject* sender) {
  auto* b = static_cast<TTextButton*>(sender);
  // Pressing an accidental that is already down takes it off again.
  const int accidental = b->Down() ? 0 : int(b->Tag);
  if (accidental == ChosenAccidental) return;
  SelectButtons(ChosenDegree, accidental, ChosenType);
  // SelectButtons has to come first, since CurrentRoot reads the fields it sets.
  if (EditorCanvas) EditorCanvas->ApplyChord(CurrentRoot(), ChosenType);
}

void TChordPanel::TypeClick(TObject* sender) {
  const int type = int(static_cast<TTextButton*>(sender)->Tag);
  if (type == ChosenType) return;
  SelectButtons(ChosenDegree, ChosenAccidental, type);
  if (EditorCanvas) EditorCanvas->ApplyChord(CurrentRoot(), type);
}

void TChordPanel::AlphaToggleClick(TObject* sender) {
  auto* t = static_cast<TPNGButton*>(sender);
  SetChordDisplayType(!t->Down());
}

void TChordPanel::SetChordDisplayType(bool letters) {
  if (letters == ::ChordDisplayType) return;
  // Before the window exists only the flag changes; CreateWnd reads it for the captions, the tags
  // and the toggle.
  if (!DegreeLabel) {
    ::ChordDisplayType = letters;
    if (EditorCanvas) EditorCanvas->InvalidateVisibleBars(ROW_CHORD);
    return;
  }
  // The root must be read under the old mode. With degree 0 in key 7 it is 7 here, but after the
  // switch the same button would give 0.
  const int root = CurrentRoot();
  ::ChordDisplayType = letters;
  for (int i = 0; i < 7; ++i) {
    DegreeButtons[i]->SetCaption(letters ? ChordLetterNames[i] : ChordDegreeNames[i]);
    // DegreeTag reads the display flag, so the tags can only be renewed after it has changed.
    DegreeButtons[i]->Tag = DegreeTag(i);
    if (Visible()) DegreeButtons[i]->Repaint();
  }
  if (Visible()) {
    int degree = -1, accidental = 0;
    TContentPanel::ChordToDegree(root, ChordKey, &degree, &accidental);
    SelectButtons(degree, accidental, ChosenType);
  }
  DegreeLabel->SetCaption(DegreeCaption(letters));
  if (TPNGButton* t = Toggle()) t->SetDown(letters);
  if (EditorCanvas) EditorCanvas->InvalidateVisibleBars(ROW_CHORD);
}
