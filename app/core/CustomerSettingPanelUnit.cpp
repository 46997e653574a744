/*
 * Shows six preferences in rows and collects the user's changes in m_Values. CreateWnd makes the
 * controls, ShowValues loads the settings into them, and the change handlers write to m_Values
 * alone, never to the settings. Check boxes and selectors are child controls, while the selectors'
 * labels and notes are painted. Both take their place from RowTop and so from m_nFirstRow, which
 * is why scrolling has to move the controls and repaint the panel together.
 */
#include "CustomerSettingPanelUnit.h"

#include "Globalunit.h"
#include "SkinKit.h"

namespace {

// The panel's face, its frame, and every text it shows.
const TColor kPanelColor = 0x0038322F;  // red 47, green 50, blue 56
const TColor kFrameColor = 0x00272320;  // red 32, green 35, blue 39
const TColor kTextColor = 0x00CFBAAB;   // red 171, green 186, blue 207

// RowTop in the header uses the same 40 as a literal; the two must change together.
constexpr int kRowHeight = 40;
constexpr int kRowCount = 6;
constexpr int kBoxLeft = 34;
constexpr int kLabelLeft = 39;
constexpr int kGap = 10;
constexpr int kComboHeight = 24;
// The scroll bar comes only when fewer rows fit.
constexpr int kRowsWithoutScrollBar = 5;

const char16_t kChordLabel[] = u"和弦显示方式：";
const char16_t kExampleLabel[] = u"  *    示例：";
const char16_t kStructureLabel[] = u"预设段落结构：";
const char16_t kStructureNote[] = u"  *    I-前奏、M-旋律、E-尾奏";

// y of a text or control of height h centred in the row starting at top.
int Centred(int top, int h) { return top + (kRowHeight - h) / 2; }

// Performed on the main form: it has repainted with the new names or colours when this returns.
void SendPreference(WPARAM what, LPARAM value) {
  // Here what is 0 for the colour scheme and 1 for the chord names. Without a main form nothing is
  // sent.
  if (TCustomForm* main = Application ? Application->MainForm() : nullptr) main->Perform(UM_PREFERENCE_CHANGED, what, value);
}

}  // namespace

TCustmerSettingPanel::TCustmerSettingPanel(TComponent* AOwner) : TPanel(AOwner) {
  SetColor(kPanelColor);
  BevelOuter = bvNone;
  ShowCaption = false;
}

// The controls exist only once the window was made; deleting the null pointers of a panel never
// shown is harmless.
TCustmerSettingPanel::~TCustmerSettingPanel() {
  delete m_pScrollBar;
  delete m_pOpenLastBox;
  delete m_pDownloadBox;
  delete m_pPrebeatBox;
  delete m_pColorBox;
  delete m_pChordCombo;
  delete m_pStructureCombo;
}

// The panel must have its final height before this runs, since the row count and the scroll bar
// are settled here once.
void TCustmerSettingPanel::CreateWnd() {
  TPanel::CreateWnd();
  auto box = [this](const char16_t* caption, int width) {
    auto* b = new TCKBox(this);
    b->SetParent(this);
    b->Font()->SetSize(FontSize9);
    b->Font()->SetColor(kTextColor);
    b->GetTextFont()->SetColor(kTextColor);
    b->SetCaption(caption);
    b->SetWidth(width);
    b->OnChange = [this](TObject* s) { CheckBoxClick(s); };
    return b;
  };
  m_pOpenLastBox = box(u"启动时自动打开上次工程", 180);
  m_pDownloadBox = box(u"自动下载风格", 120);
  m_pPrebeatBox = box(u"录音时使用预设风格节拍提示", 180);
  m_pColorBox = box(u"按乐器数显示段落颜色", 180);
  // PlaceRows measures the label texts on this canvas, so the font has to be set before it runs.
  Canvas()->Font()->Assign(*m_pPrebeatBox->GetTextFont());
  auto combo = [this](std::initializer_list<const char16_t*> items) {
    auto* c = new TComboBoxComponent(this);
    c->SetParent(this);
    c->SetFontSize(FontSize9);
    for (const char16_t* item : items) c->AddItem(item);
    c->SetHeight(kComboHeight);
    return c;
  };
  // The order of the items is the stored value: 0 for degrees, 1 for English names.
  m_pChordCombo = combo({u"级数", u"英文"});
  // Connected after the items are added, so filling the list cannot reach the handler.
  m_pChordCombo->OnChange = [this](TComboBoxItem*, int index) { ChordTypeChange(index); };
  m_pStructureCombo = combo({u"M", u"IME", u"IMIME"});
  m_pStructureCombo->OnChange = [this](TComboBoxItem*, int index) { SectionStructureChange(index); };
  CreateScrollBar();
  PlaceRows();
}

void TCustmerSettingPanel::CreateScrollBar() {
  // Whole rows only: a height of 260 gives 6 and no scroll bar, 199 gives 4 and a scroll bar.
  m_nRowsFit = Height() / kRowHeight;
  if (m_nRowsFit >= kRowsWithoutScrollBar) return;
  m_pScrollBar = new TSkinScrollBar(this, true);
  m_pScrollBar->FAssociate = this;
  // Stays hidden until ShowValues has given it a range and a position.
  m_pScrollBar->Hide();
  m_pScrollBar->SetParent(this);
  m_pScrollBar->SetBounds(Width() - m_pScrollBar->Width() - 1, 1, m_pScrollBar->Width(), Height() - 2);
}

void TCustmerSettingPanel::PlaceRows() {
  TCKBox* boxes[4] = {m_pOpenLastBox, m_pDownloadBox, m_pPrebeatBox, m_pColorBox};
  // Rows above the first visible one get negative positions: with m_nFirstRow at 2, row 0 starts
  // at -80, outside the panel.
  for (int r = 0; r < 4; ++r)
    boxes[r]->SetBounds(kBoxLeft, Centred(RowTop(r), boxes[r]->Height()) + (r == 0 ? 2 : 0), boxes[r]->Width(),
                        boxes[r]->Height());
  TCanvas* c = Canvas();
  // The selector starts behind its painted label, at 39 plus the text's width plus 10.
  m_pChordCombo->SetBounds(kLabelLeft + c->TextWidth(kChordLabel) + kGap, Centred(RowTop(4), kComboHeight),
                           m_pChordCombo->Width(), kComboHeight);
  m_pStructureCombo->SetBounds(kLabelLeft + c->TextWidth(kStructureLabel) + kGap, Centred(RowTop(5), kComboHeight),
                               m_pStructureCombo->Width(), kComboHeight);
}

void TCustmerSettingPanel::ShowValues() {
  // All six values are stored before any control is touched, because a box that changes calls
  // CheckBoxClick, which writes its value back and, for the colour box, also notifies the main
  // form.
  m_Values[PREF_AUTO_OPEN_PROJECT] = AutoOpenProject;
  m_Values[PREF_AUTO_DOWNLOAD_STYLE] = AutoDownloadStyle;
  m_Values[PREF_PREBEAT] = Prebeat;
  m_Values[PREF_CHORD_DISPLAY_TYPE] = ChordDisplayType;
  // Any mode other than 1 shows as an unchecked box.
  m_Values[PREF_COLOR_SCHEME] = SegColorMode == 1 ? 1 : 0;
  m_Values[PREF_STAGE_MODE] = uint8_t(PreStageMode);
  // CreateWnd makes the controls; without a window the pointers used below would still be null.
  HandleNeeded();
  m_pOpenLastBox->SetChecked(m_Values[PREF_AUTO_OPEN_PROJECT]);
  m_pDownloadBox->SetChecked(m_Values[PREF_AUTO_DOWNLOAD_STYLE]);
  m_pPrebeatBox->SetChecked(m_Values[PREF_PREBEAT]);
  m_pColorBox->SetChecked(m_Values[PREF_COLOR_SCHEME]);
  m_pChordCombo->SetDefaultItem(m_Values[PREF_CHORD_DISPLAY_TYPE]);
  m_pStructureCombo->SetDefaultItem(m_Values[PREF_STAGE_MODE]);
  if (m_pScrollBar) {
    // Every row can be reached: the last page ends with the sixth.
    m_pScrollBar->SetRange(0, kRowCount - 1, false);
    // With 4 rows fitting, the last page shows rows 2 to 5.
    m_pScrollBar->SetPageSize(m_nRowsFit, false);
    m_pScrollBar->SetPosition(m_nFirstRow, false);
    m_pScrollBar->Show();
  }
}

void TCustmerSettingPanel::CheckBoxClick(TObject* Sender) {
  if (Sender == m_pOpenLastBox) m_Values[PREF_AUTO_OPEN_PROJECT] = m_pOpenLastBox->Checked();
  else if (Sender == m_pDownloadBox) m_Values[PREF_AUTO_DOWNLOAD_STYLE] = m_pDownloadBox->Checked();
  else if (Sender == m_pPrebeatBox) m_Values[PREF_PREBEAT] = m_pPrebeatBox->Checked();
  else if (Sender == m_pColorBox) {
    m_Values[PREF_COLOR_SCHEME] = m_pColorBox->Checked();
    // Only the colour box takes effect at once; the other three boxes just change their working
    // value.
    SendPreference(0, m_Values[PREF_COLOR_SCHEME]);
  }
}

void TCustmerSettingPanel::ChordTypeChange(int index) {
  m_Values[PREF_CHORD_DISPLAY_TYPE] = index != 0;
  // The example chord in row 4 is painted, not a control, so it needs a repaint to follow the
  // choice.
  Invalidate();
  SendPreference(1, m_Values[PREF_CHORD_DISPLAY_TYPE]);
}

void TCustmerSettingPanel::SectionStructureChange(int index) { m_Values[PREF_STAGE_MODE] = uint8_t(index); }

void TCustmerSettingPanel::Paint() {
  TCanvas* c = Canvas();
  // A clear brush lets the texts stand on the face that WMEraseBkgnd has drawn; the solid style
  // comes back at the end.
  c->Brush()->Style = bsClear;
  c->Font()->SetColor(kTextColor);
  auto label = [c](int x, int top, const UnicodeString& text) {
    c->TextOut(x, Centred(top, c->TextHeight(text)), text);
    // Returns the x just behind the text, where the example chord continues.
    return x + c->TextWidth(text);
  };
  // Row 4: the chord names, and how a minor chord of the sixth degree reads with them.
  int top = RowTop(4);
  label(kLabelLeft, top, kChordLabel);
  int x = label(m_pChordCombo->Left() + m_pChordCombo->Width() + kGap, top, kExampleLabel);
  TFont normal;
  // Saved because the chord letter changes name, style, quality and size; every later text starts
  // again from this copy.
  normal.Assign(*c->Font());
  c->Font()->SetName(u"Times New Roman");
  c->Font()->SetStyle(fsBold | fsItalic);
  c->Font()->Quality = fqClearTypeNatural;
  c->Font()->SetSize(FontSize16);
  UnicodeString chord = m_Values[PREF_CHORD_DISPLAY_TYPE] ? u"A" : u"VI";
  int chordTop = Centred(top, c->TextHeight(chord));
  c->TextOut(x, chordTop, chord);
  x += c->TextWidth(chord);
  c->Font()->Assign(normal);
  c->Font()->SetSize(FontSize9);
  // Uses the top of the large letter, lowered by 7 pixels, so that the small "m" sits towards its
  // foot.
  c->TextOut(x, chordTop + 7, u"m");
  c->Font()->Assign(normal);
  // Row 5: the stage preset a new song starts with.
  top = RowTop(5);
  label(kLabelLeft, top, kStructureLabel);
  label(m_pStructureCombo->Left() + m_pStructureCombo->Width() + kGap, top, kStructureNote);
  c->Brush()->Style = bsSolid;
}

void TCustmerSettingPanel::WMEraseBkgnd(TMessage& m) {
  // Draws on the device context that came with the message, not on the panel's own canvas.
  controls::TDCCanvas c(reinterpret_cast<HDC>(m.WParam));
  c.Brush()->Style = bsSolid;
  c.Brush()->Color = kPanelColor;
  c.FillRect(ClientRect());
  c.Brush()->Color = kFrameColor;
  c.FrameRect(ClientRect());
  // Tells the system that the background is done, so it is not erased again.
  m.Result = 1;
}

void TCustmerSettingPanel::WMVScroll(TMessage& m) {
  m.Result = 1;
  if (!m_pScrollBar) return;
  int pos = m_pScrollBar->Follow(m);
  // An unchanged position ends here and spares the layout and the repaint.
  if (pos == m_nFirstRow) return;
  // Set before PlaceRows, which reads it through RowTop; Invalidate then redraws the painted
  // labels at their new rows.
  m_nFirstRow = pos;
  PlaceRows();
  Invalidate();
}

void TCustmerSettingPanel::WMMouseWheel(TMessage& m) {
  if (!m_pScrollBar || !m_pScrollBar->Visible()) return;
  // The high word is a signed distance: 120 scrolls up a row, while 0xFF88 must be cast to become
  // -120 and scroll down. The step takes the same path as the scroll bar, through WMVScroll.
  Perform(WM_VSCROLL, int16_t(HIWORD(m.WParam)) <= 0 ? SB_LINEDOWN : SB_LINEUP, 0);
}

void TCustmerSettingPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND: return WMEraseBkgnd(m);
    case WM_VSCROLL: return WMVScroll(m);
    case WM_MOUSEWHEEL: return WMMouseWheel(m);
    default: break;
  }
  TPanel::Dispatch(m);
}
