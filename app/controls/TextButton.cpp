/*
 * Draws a text button by choosing a colour set for its state and handing it to the shared cap face
 * painter, then writing the caption over it. Paint settles the state, and PaintCustomer and
 * PaintCustomerText use it as an index into the colour tables, so it has to stay within 0 to 3.
 * The caption's font name and size live in the canvas font.
 */
#include "TextButton.h"

#include "CapButton.h"
#include "LayoutValues.h"

using namespace controls;

namespace {

// The face by state: normal, hover, pressed, disabled.
const TColor kRing[4] = {0x0046403B, 0x004D4641, 0x00524B45, 0x00564E49};
// Row j holds 4 - j colours and the rest are zero. Rows and columns are places in the face, not
// states; the whole table is handed over each time.
const TColor kPressCorner[4][4] = {{0x003C3632, 0x00403A36, 0x00433D39, 0x00453F3A},
                                   {0x00453F3A, 0x004A433E, 0x004C4540},
                                   {0x004E4742, 0x00514A44},
                                   {0x00554D47}};
const TColor kBorder[4] = {0x0083807D, 0x00AA9C91, 0x00AA9C91, 0x0078726D};
// Indexed by place in the corner; the disabled state exchanges the whole set.
const TColor kCorner[4] = {0x005E5751, 0x006B645E, 0x007C7671, 0x0088827E};
const TColor kDisabledCorner[4] = {0x005B534D, 0x00635B56, 0x006E6762, 0x00756E69};
const TColor kInnerCorner[4] = {0x00494644, 0x004C4846, 0x004C4846, 0x004C4846};
const TColor kInnerRing = 0x00302E2C;
const TColor kBody[4] = {0x0058504A, 0x0058504A, 0x0058504A, 0x00716A64};
// The text's colour by state.
const TColor kText[4] = {0x00BDAA9C, 0x00E5D6C9, 0x00E5D6C9, 0x004F4D4B};

}  // namespace

TTextButton::TTextButton(TComponent* AOwner) : TSkinButton(AOwner) {
  FHandsPressOn = true;
  SetBounds(0, 0, 75, 25);
  SetShowHint(true);
}

void TTextButton::SetFontSize(int size) {
  Canvas()->Font()->SetSize(size);
  RepaintAtOnce(this);
}

void TTextButton::SetFontName(const UnicodeString& name) {
  Canvas()->Font()->SetName(name);
  RepaintAtOnce(this);
}

void TTextButton::SetTextFont(const UnicodeString& name, int size) {
  Canvas()->Font()->SetName(name);
  Canvas()->Font()->SetSize(size);
  RepaintAtOnce(this);
}

void TTextButton::SetEnabled(bool e) {
  ApplyEnabled(e);
  PaintAtOnce(this);
}

void TTextButton::Paint() {
  int s = FState;
  // Later tests win: disabled over held down, held down over FState.
  if (FDown) s = StatePressed;
  if (!Enabled()) s = StateDisabled;
  PaintCustomer(s);
}

void TTextButton::PaintCustomer(int s) {
  // The braces zero whatever fields are not set below.
  TCapFaceColors f{};
  f.border = kBorder[s];
  for (int i = 0; i < 4; ++i) f.corner[i] = s == StateDisabled ? kDisabledCorner[i] : kCorner[i];
  f.innerCorner = kInnerCorner[s];
  f.innerRing = f.separator = kInnerRing;
  f.body = kBody[s];
  for (int j = 0; j < 4; ++j) {
    f.ring[j] = kRing[j];
    for (int i = 0; i < 4; ++i) f.pressCorner[j][i] = kPressCorner[j][i];
  }
  PaintCapFace(Canvas(), Width(), Height(), f, s == StatePressed, false);
  PaintCustomerText(s);
}

void TTextButton::PaintCustomerText(int s) {
  if (FText.empty()) return;
  TCanvas* c = Canvas();
  c->Font()->SetColor(kText[s]);
  c->Brush()->Style = bsClear;
  // Three pixels stay free on each side. At width 75 the room is 69, and a text 41 wide starts at
  // 14 + 3 = 17.
  int room = Width() - 6;
  UnicodeString text = CutToFit(c, FText, room);
  TSize e = c->TextExtent(text);
  c->TextOut((room - e.cx) / 2 + 3, (Height() - e.cy) / 2, text);
  // The clear brush was only for writing without a background box; the canvas gets its solid one
  // back.
  c->Brush()->Style = bsSolid;
}

void RegisterTextButtonLayout() {
  vcl::RegisterLayoutClass("TTextButton", [](TComponent* o) { return new TTextButton(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* b = dynamic_cast<TTextButton*>(c);
    if (!b) return false;
    // The properties shared by skin buttons are tried first, the font ones after.
    if (SetSkinButtonProperty(b, key, v)) return true;
    int n;
    UnicodeString name;
    if (key == "FontSize" && vcl::LayoutInt(v, n)) return b->SetFontSize(n), true;
    if (key == "FontName" && vcl::LayoutText(v, name)) return b->SetFontName(name), true;
    return false;
  });
}
