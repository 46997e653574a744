#include "PredefineProjectSetUnit.h"

#include "Globalunit.h"
#include "Settings.h"
#include "SkinKit.h"

const uint8_t ChordPresetTable[3][2][8][8] = {
    {
        {// group 0, major
         {0x00, 0x25, 0x14, 0x1C, 0x00, 0x25, 0x14, 0x1E},  // I VIm IV V I VIm IV V7
         {0x00, 0x11, 0x25, 0x1C, 0x00, 0x11, 0x25, 0x1E},  // I IIIm VIm V I IIIm VIm V7
         {0x00, 0x25, 0x14, 0x11, 0x25, 0x14, 0x1C, 0x00},  // I VIm IV IIIm VIm IV V I
         {0x00, 0x11, 0x25, 0x1C, 0x14, 0x11, 0x09, 0x1E},  // I IIIm VIm V IV IIIm IIm V7
         {0x00, 0x1C, 0x25, 0x1C, 0x00, 0x1C, 0x25, 0x1E},  // I V VIm V I V VIm V7
         {0x00, 0x25, 0x1C, 0x14, 0x11, 0x09, 0x1C, 0x00},  // I VIm V IV IIIm IIm V I
         {0x00, 0x09, 0x1C, 0x00, 0x00, 0x09, 0x1C, 0x00},  // I IIm V I I IIm V I
         {0x00, 0x14, 0x1C, 0x00, 0x00, 0x14, 0x1C, 0x00},  // I IV V I I IV V I
        },
        {// group 0, minor
         {0x25, 0x09, 0x11, 0x25, 0x25, 0x09, 0x11, 0x25},  // VIm IIm IIIm VIm VIm IIm IIIm VIm
         {0x25, 0x1C, 0x14, 0x11, 0x25, 0x1C, 0x14, 0x13},  // VIm V IV IIIm VIm V IV IIIm7
         {0x25, 0x1C, 0x11, 0x25, 0x25, 0x1C, 0x11, 0x25},  // VIm V IIIm VIm VIm V IIIm VIm
         {0x25, 0x14, 0x09, 0x11, 0x25, 0x14, 0x09, 0x13},  // VIm IV IIm IIIm VIm IV IIm IIIm7
         {0x25, 0x11, 0x25, 0x1C, 0x25, 0x11, 0x25, 0x1E},  // VIm IIIm VIm V VIm IIIm VIm V7
         {0x25, 0x09, 0x14, 0x1C, 0x25, 0x09, 0x14, 0x1E},  // VIm IIm IV V VIm IIm IV V7
         {0x25, 0x09, 0x1C, 0x25, 0x25, 0x09, 0x1C, 0x25},  // VIm IIm V VIm VIm IIm V VIm
         {0x25, 0x14, 0x09, 0x25, 0x25, 0x14, 0x09, 0x25},  // VIm IV IIm VIm VIm IV IIm VIm
        },
    },
    {
        {// group 1, major
         {0x00, 0x25, 0x14, 0x11, 0x25, 0x14, 0x1C, 0x00},  // I VIm IV IIIm VIm IV V I
         {0x00, 0x25, 0x1C, 0x14, 0x11, 0x09, 0x1C, 0x00},  // I VIm V IV IIIm IIm V I
         {0x00, 0x09, 0x1C, 0x00, 0x00, 0x09, 0x1C, 0x00},  // I IIm V I I IIm V I
         {0x00, 0x14, 0x1C, 0x00, 0x00, 0x14, 0x1C, 0x00},  // I IV V I I IV V I
         {0x14, 0x1C, 0x25, 0x25, 0x14, 0x1C, 0x00, 0x00},  // IV V VIm VIm IV V I I
         {0x09, 0x1C, 0x00, 0x1C, 0x25, 0x09, 0x1C, 0x00},  // IIm V I V VIm IIm V I
         {0x14, 0x1C, 0x11, 0x25, 0x14, 0x09, 0x1C, 0x00},  // IV V IIIm VIm IV IIm V I
         {0x09, 0x1C, 0x14, 0x1C, 0x00, 0x14, 0x1C, 0x00},  // IIm V IV V I IV V I
        },
        {// group 1, minor
         {0x25, 0x09, 0x11, 0x25, 0x25, 0x09, 0x11, 0x25},  // VIm IIm IIIm VIm VIm IIm IIIm VIm
         {0x25, 0x1C, 0x11, 0x25, 0x25, 0x1C, 0x11, 0x25},  // VIm V IIIm VIm VIm V IIIm VIm
         {0x25, 0x09, 0x1C, 0x25, 0x25, 0x09, 0x1C, 0x25},  // VIm IIm V VIm VIm IIm V VIm
         {0x25, 0x14, 0x09, 0x25, 0x25, 0x14, 0x09, 0x25},  // VIm IV IIm VIm VIm IV IIm VIm
         {0x09, 0x11, 0x1C, 0x25, 0x09, 0x11, 0x1C, 0x25},  // IIm IIIm V VIm IIm IIIm V VIm
         {0x25, 0x09, 0x1C, 0x11, 0x25, 0x09, 0x1C, 0x25},  // VIm IIm V IIIm VIm IIm V VIm
         {0x14, 0x1C, 0x00, 0x00, 0x14, 0x1C, 0x25, 0x25},  // IV V I I IV V VIm VIm
         {0x11, 0x25, 0x09, 0x1C, 0x11, 0x25, 0x11, 0x25},  // IIIm VIm IIm V IIIm VIm IIIm VIm
        },
    },
    {
        {// group 2, major
         {0x09, 0x14, 0x1C, 0x11, 0x09, 0x14, 0x1C, 0x00},  // IIm IV V IIIm IIm IV V I
         {0x09, 0x1C, 0x00, 0x1C, 0x25, 0x1C, 0x00, 0x1E},  // IIm V I V VIm V I V7
         {0x14, 0x11, 0x09, 0x1C, 0x00, 0x11, 0x09, 0x1E},  // IV IIIm IIm V I IIIm IIm V7
         {0x11, 0x09, 0x25, 0x11, 0x09, 0x1C, 0x00, 0x1E},  // IIIm IIm VIm IIIm IIm V I V7
         {0x14, 0x00, 0x14, 0x00, 0x14, 0x00, 0x14, 0x1E},  // IV I IV I IV I IV V7
         {0x14, 0x1C, 0x00, 0x00, 0x14, 0x1C, 0x00, 0x00},  // IV V I I IV V I I
         {0x14, 0x11, 0x09, 0x00, 0x14, 0x11, 0x09, 0x00},  // IV IIIm IIm I IV IIIm IIm I
         {0x1C, 0x14, 0x1C, 0x14, 0x00, 0x1C, 0x14, 0x1E},  // V IV V IV I V IV V7
        },
        {// group 2, minor
         {0x09, 0x11, 0x1C, 0x25, 0x09, 0x11, 0x1C, 0x25},  // IIm IIIm V VIm IIm IIIm V VIm
         {0x11, 0x25, 0x1C, 0x25, 0x09, 0x11, 0x14, 0x13},  // IIIm VIm V VIm IIm IIIm IV IIIm7
         {0x14, 0x00, 0x1C, 0x25, 0x14, 0x00, 0x25, 0x13},  // IV I V VIm IV I VIm IIIm7
         {0x14, 0x1C, 0x00, 0x1C, 0x14, 0x1C, 0x00, 0x1E},  // IV V I V IV V I V7
         {0x09, 0x11, 0x25, 0x11, 0x14, 0x25, 0x00, 0x25},  // IIm IIIm VIm IIIm IV VIm I VIm
         {0x09, 0x25, 0x09, 0x25, 0x09, 0x25, 0x09, 0x13},  // IIm VIm IIm VIm IIm VIm IIm IIIm7
         {0x09, 0x25, 0x09, 0x11, 0x09, 0x25, 0x14, 0x1E},  // IIm VIm IIm IIIm IIm VIm IV V7
         {0x11, 0x09, 0x11, 0x25, 0x14, 0x09, 0x11, 0x25},  // IIIm IIm IIIm VIm IV IIm IIIm VIm
        },
    },
};

namespace {

constexpr TColor kRowBack = TColor(0x3E3734), kRowHover = TColor(0x5B524C), kRowSelected = TColor(0x231F1D);
constexpr TColor kRowText = TColor(0xC8C3BD), kPopupFrame = TColor(0x756F6A);

// The numeral's advances of one chord name.
struct NameMetrics {
  int numeral = 12, accidental = 3, v = 12, i = 6;
};

NameMetrics MetricsOf(int d, int type) {
  NameMetrics m;
  if (ChordDisplayType) {
    if (d == 3) m.numeral = 9;
    if (d == 5) m.accidental = 1;
    return m;
  }
  static const int kNumeral[7][2] = {{8, 6}, {16, 12}, {18, 16}, {18, 15}, {16, 10}, {20, 17}, {26, 22}};
  m.numeral = kNumeral[d][type == 0 ? 0 : 1];
  if (d == 2 || d == 5 || d == 6) m.i = 5;
  if (d == 3 || d == 5 || d == 6) m.v = 11;
  return m;
}

}  // namespace

void PitchToDegree(int pitch, int key, int* degree, int* accidental) {
  static const int8_t kDegree[12] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
  static const int8_t kAccidental[12] = {0, -1, 0, -1, 0, 0, 1, 0, -1, 0, -1, 0};
  int p = pitch;
  if (!ChordDisplayType) {
    p = pitch - key;
    if (p < 0) p += 12;
  }
  p = ((p % 12) + 12) % 12;
  *degree = kDegree[p];
  *accidental = kAccidental[p];
}

int ChordNameWidth(int degree, int accidental, int type) {
  const NameMetrics m = MetricsOf(degree, type);
  return m.numeral + (accidental ? m.accidental : 0) + (type == 1 || type == 3 ? 7 : 0) + (type >= 2 ? 7 : 0);
}

void DrawChordName(TCanvas* canvas, int d, int a, const TRect& r, int type) {
  if (d < 0 || d > 6) return;
  const NameMetrics m = MetricsOf(d, type);
  int x = r.Left + (r.Right - r.Left - ChordNameWidth(d, a, type)) / 2;
  const int y = r.Top + (r.Bottom - r.Top - 18) / 2;
  TFont keep;
  keep.Assign(*canvas->Font());
  TFont* f = canvas->Font();
  f->SetName(u"Times New Roman");
  f->SetStyle(fsBold | fsItalic);
  f->Quality = fqClearTypeNatural;
  const TBrushStyle brush = canvas->Brush()->Style;
  canvas->Brush()->Style = bsClear;
  if (a) {
    f->SetSize(FontSize8);
    const bool lower = a < 0 || (d == 6 && !ChordDisplayType);
    canvas->TextOut(x, lower ? y - 1 : y - 2, a > 0 ? u"#" : u"b");
    x += m.accidental;
  }
  f->SetSize(FontSize16);
  const int root = x;
  if (ChordDisplayType) {
    static const char16_t* const kLetters[7] = {u"C", u"D", u"E", u"F", u"G", u"A", u"B"};
    canvas->TextOut(x, y - 1, kLetters[d]);
  } else {
    // The numerals are built from single letters, each at its own advance.
    static const char* const kStrokes[7] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    for (const char* p = kStrokes[d]; *p; ++p) {
      canvas->TextOut(x, y - 1, *p == 'V' ? u"V" : u"I");
      x += *p == 'V' ? m.v : m.i;
    }
  }
  x = root + m.numeral;
  int sy = y + 6;
  if (type == 1 || type == 3) {
    f->SetSize(FontSize9);
    canvas->TextOut(x + 2, sy, u"m");
    x += 8;
  }
  if (type >= 2) {
    sy += FontSize8 == FontSize9 ? 2 : 3;
    f->SetSize(FontSize8);
    f->SetStyle(0);
    canvas->TextOut(x + 4, sy, u"7");
  }
  canvas->Brush()->Style = brush;
  canvas->Font()->Assign(keep);
}

// ---- The rows ----

TPrefineProjectSetItem::TPrefineProjectSetItem(TComponent* AOwner) : TGraphicControl(AOwner) {}

void TPrefineProjectSetItem::SetSelected(bool selected) {
  mSelected = selected;
  Invalidate();
}

void TPrefineProjectSetItem::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = mSelected ? kRowSelected : mHover ? kRowHover : kRowBack;
  c->FillRect(ClientRect());
  c->Brush()->Color = kRowBack;
  c->Font()->SetColor(kRowText);
  const int w = Width() / 8;
  for (int i = 0; i < 8; ++i) {
    int root = (mChords[i] >> 2) + mKey;
    if (root > 11) root -= 12;
    int d = 0, a = 0;
    PitchToDegree(root, mKey, &d, &a);
    DrawChordName(c, d, a, TRect(i * w, 0, (i + 1) * w, Height() - 2), mChords[i] & 3);
  }
}

void TPrefineProjectSetItem::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      SetSelected(true);
      if (mOwnerSet) mOwnerSet->SelectItem(this, mIndex);
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      mHover = m.Msg == CM_MOUSEENTER;
      Invalidate();
      break;
    default: break;
  }
  TGraphicControl::Dispatch(m);
}

// ---- The popup ----

TPrefineProjectSet::TPrefineProjectSet(TComponent* AOwner) : TCustomControl(AOwner) {
  mInner = new TWinControl(this);
  mInner->SetColor(kRowBack);
  SetColor(kRowBack);
  Hide();
}

// The rows and the inner panel are the popup's components and go with it, rows first.
TPrefineProjectSet::~TPrefineProjectSet() {
  mItems.clear();
  mCurrentItem = nullptr;
}

void TPrefineProjectSet::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style = WS_POPUP;
}

void TPrefineProjectSet::CreateWnd() {
  TCustomControl::CreateWnd();
  mInner->SetParent(this);
}

void TPrefineProjectSet::AddItem(TPrefineProjectSetItem* item) {
  item->mOwnerSet = this;
  item->SetBounds(0, int(mItems.size()) * mItemHeight, 400, mItemHeight);
  item->SetParent(mInner);
  mItems.push_back(item);
}

void TPrefineProjectSet::SetSelected(int index) {
  if (index < 0 || index >= int(mItems.size())) return;
  mSelectedIndex = index;
  mCurrentItem = mItems[size_t(index)];
  mCurrentItem->SetSelected(true);
}

void TPrefineProjectSet::Popup() {
  Show();
  mPrevActiveWindow = GetActiveWindow();
  SetActiveWindow(Handle());
  SetHeight(int(mItems.size()) * mItemHeight + 4);
  vcl::FireEvent(OnShown, this);
}

void TPrefineProjectSet::ClosePopup() {
  if (!Visible()) return;
  Hide();
  if (mPrevActiveWindow && FindControl(mPrevActiveWindow)) SetActiveWindow(mPrevActiveWindow);
  vcl::FireEvent(OnClosed, this);
}

void TPrefineProjectSet::SelectItem(TPrefineProjectSetItem* item, int index) {
  if (item != mCurrentItem) {
    if (mCurrentItem) mCurrentItem->SetSelected(false);
    mCurrentItem = item;
    mSelectedIndex = index;
  }
  ClosePopup();
}

void TPrefineProjectSet::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE:
      TCustomControl::Dispatch(m);
      mInner->SetBounds(2, 2, Width() - 4, Height() - 4);
      for (TPrefineProjectSetItem* item : mItems) item->SetWidth(mInner->Width());
      return;
    case WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      ClosePopup();
      return;
    case WM_ERASEBKGND:
      if (HDC dc = reinterpret_cast<HDC>(m.WParam)) {
        controls::TDCCanvas c(dc);
        c.Brush()->Style = bsSolid;
        c.Brush()->Color = kRowBack;
        c.FillRect(ClientRect());
        c.Brush()->Color = kPopupFrame;
        c.FrameRect(ClientRect());
      }
      m.Result = 1;
      return;
    default: break;
  }
  TCustomControl::Dispatch(m);
}
