/*
 * Shows a style's public score and lets the user set one, each on a row of ten stars. The upper
 * row's state is kept in FNetLit; on the user's row it sits in each star's Tag, which is n when
 * lit and 100 + n when unlit. Hovering previews a rating through SetMyScore, leaving the row
 * brings back MyScore, and a click stores the new value and enables OK. Scores are in hundredths
 * of a star throughout.
 */
#include "ScoreFormUnit.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "FormFields.h"

namespace {

constexpr TColor kBack = 0x2F2A27;
constexpr TColor kOutline = 0x776C64;
constexpr int kStarLefts[10] = {88, 109, 130, 151, 172, 193, 214, 235, 256, 278};
constexpr int kNetRowTop = 39, kMyRowTop = 63;
// The bubble's corners, shared by the region and the outline.
constexpr std::array<TPoint, 7> kPointerUp = {TPoint(0, 5),   TPoint(300, 5),   TPoint(305, 0), TPoint(310, 5),
                                              TPoint(340, 5), TPoint(340, 120), TPoint(0, 120)};
constexpr std::array<TPoint, 7> kPointerDown = {TPoint(0, 120), TPoint(300, 120), TPoint(305, 125), TPoint(310, 120),
                                                TPoint(340, 120), TPoint(340, 5), TPoint(0, 5)};

}  // namespace

TScoreForm::TScoreForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_StyleName", &m_StyleName}, std::pair{"m_NetScore", &m_NetScore},
                      std::pair{"m_MyScore", &m_MyScore}, std::pair{"m_btnOk", &m_btnOk},
                      std::pair{"m_btnCanel", &m_btnCanel});
  // Binds the form's own events by the names in the layout. Each assignment is followed by ",
  // true", which is the value returned; false means that nothing was bound.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target != this) return false;
    if (event == "OnCreate" && handler == "FormCreate") return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    if (event == "OnPaint" && handler == "FormPaint") return OnPaint = [this](TObject* s) { FormPaint(s); }, true;
    if (event == "OnClose" && handler == "FormClose")
      return OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); }, true;
    return false;
  };
  FLit = std::make_unique<TPngImage>();
  FUnlit = std::make_unique<TPngImage>();
  controls::LoadArt(*FLit, "imgScore");
  controls::LoadArt(*FUnlit, "imgUnScore");
  std::string err;
  if (!controls::LoadFormLayout(this, "TScoreForm", b, err)) throw std::runtime_error("TScoreForm: " + err);
  MakeLabelsTransparent(this);
  // The first ten stars form the upper row and get no handlers. The other ten are the user's, with
  // tags 101 to 110 as they start unlit.
  for (int i = 0; i < 20; ++i) {
    auto* star = new TPNGButton(this);
    star->Name = u"PNGButton" + vcl::FromUtf8(std::to_string(i + 1));
    star->SetStateCount(3);
    star->SetPngImg(FUnlit.get());
    star->SetParent(this);
    star->SetBounds(kStarLefts[i % 10], i < 10 ? kNetRowTop : kMyRowTop, star->Width(), star->Height());
    if (i >= 10) {
      star->Tag = 100 + (i - 9);  // unlit: 100 + n
      star->OnMouseEnter = [this](TObject* s) { BtnMouseEnter(s); };
      star->OnMouseLeave = [this](TObject* s) { BtnMouseLeave(s); };
      star->OnClick = [this](TObject* s) { BtnClick(s); };
    }
    FStars[size_t(i)] = star;
  }
  SetBubbleShape(true);
}

void TScoreForm::FormCreate(TObject*) {
  m_btnOk->SetFontSize(FontSize9);
  m_btnCanel->SetFontSize(FontSize9);
}

void TScoreForm::SetBubbleShape(bool pointerUp) {
  FCorners = pointerUp ? kPointerUp : kPointerDown;
  // Windows owns the region once it is set, so it is not deleted here. FCorners must be set first,
  // and FormPaint draws from the same points.
  SetWindowRgn(Handle(), CreatePolygonRgn(FCorners.data(), int(FCorners.size()), ALTERNATE), 1);
  Invalidate();
}

bool TScoreForm::StarLit(const TPNGButton* star) const {
  for (int i = 0; i < 10; ++i)
    if (FStars[size_t(i)] == star) return FNetLit[size_t(i)];
  return star->Tag < 100;
}

void TScoreForm::ShowStar(TPNGButton* star, bool lit) {
  // FormClose releases both pictures, so a later call leaves the star as it is.
  if (!FLit || !FUnlit) return;
  star->SetPngImg(lit ? FLit.get() : FUnlit.get());
  star->Invalidate();
}

void TScoreForm::SetStyleScore(const std::string& name, int s) {
  m_StyleName->SetCaption(AnsiToWide(name));
  // Rounds to tenths for the text and to whole stars for the row: 846 gives 85, shown as "8.5",
  // and (846 + 50) / 100 = 8 lit stars, while 850 lights 9.
  int t = int(s / 10.0 + 0.5);
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", t / 10.0);
  m_NetScore->SetCaption(AnsiToWide(text));
  int lit = (s + 50) / 100;
  for (int n = 1; n <= 10; ++n) {
    FNetLit[size_t(n - 1)] = n <= lit;
    ShowStar(NetStar(n), n <= lit);
  }
}

void TScoreForm::SetMyScore(int s, bool keep) {
  // A negative score becomes 0 before it is kept, so keeping -1 stores 0. At 0 the number is
  // hidden and no star is lit.
  int c = s < 0 ? 0 : s;
  if (keep) MyScore = c;
  if (c != 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", c / 100);
    m_MyScore->SetCaption(AnsiToWide(text));
    m_MyScore->Show();
  } else {
    m_MyScore->Hide();
  }
  int n = c / 100;
  // Only stars whose state changes are touched, since the tag moves by 100 with each change;
  // shifting a star that is already lit would spoil its number. Going from 300 to 500 changes just
  // stars 4 and 5.
  for (int k = 1; k <= 10; ++k) {
    TPNGButton* star = MyStar(k);
    bool lit = star->Tag < 100;
    if (k <= n && !lit) {
      ShowStar(star, true);
      star->Tag -= 100;
    } else if (k > n && lit) {
      ShowStar(star, false);
      star->Tag += 100;
    }
  }
}

void TScoreForm::BtnMouseEnter(TObject* Sender) {
  // The remainder gives the star's number in either state: 107 and 7 both preview 700. MyScore
  // stays untouched.
  SetMyScore(int(static_cast<TPNGButton*>(Sender)->Tag % 100) * 100, false);
}

void TScoreForm::BtnMouseLeave(TObject*) {
  POINT cursor{};
  GetCursorPos(&cursor);
  TPoint p = ScreenToClient(TPoint(cursor.x, cursor.y));
  TPNGButton *first = MyStar(1), *last = MyStar(10), *second = MyStar(2);
  // Tests the whole row rather than one star, so crossing the gap between two stars keeps the
  // preview. The 2-pixel margin makes a cursor on the row's very edge count as outside.
  bool inside = p.X >= first->Left() + 2 && p.X <= last->Left() + last->Width() - 2 && p.Y >= second->Top() + 2 &&
                p.Y <= second->Top() + second->Height() - 2;
  if (!inside) SetMyScore(MyScore, true);
}

void TScoreForm::BtnClick(TObject* Sender) {
  // The tag is used without a remainder, so this relies on BtnMouseEnter having lit the star
  // first: star 7 then has tag 7 and gives 700.
  MyScore = int(static_cast<TPNGButton*>(Sender)->Tag) * 100;
  m_btnOk->SetEnabled(true);
}

void TScoreForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  // Return and space do nothing while OK is disabled; escape works at any time.
  if ((Key == VK_RETURN || Key == VK_SPACE) && m_btnOk->Enabled()) SetModalResult(mrOk);
  else if (Key == VK_ESCAPE) SetModalResult(mrCancel);
}

void TScoreForm::FormPaint(TObject*) {
  TCanvas* c = Canvas();
  int w = ClientWidth();
  c->Brush()->Color = kBack;
  c->FillRect(ClientRect());
  c->Brush()->Color = kOutline;
  c->FrameRect(TRect(0, 5, w, 120));
  const TPoint &base1 = FCorners[1], &tip = FCorners[2], &base2 = FCorners[3];
  // The frame under the pointer opens into it.
  int edge = base1.Y == 5 ? 5 : 119;
  c->Pen()->Color = kBack;
  c->MoveTo(base1.X, edge);
  c->LineTo(base2.X, edge);
  c->Pen()->Color = kOutline;
  c->MoveTo(base1.X, base1.Y == 5 ? 5 : 119);
  c->LineTo(tip.X, tip.Y);
  c->MoveTo(tip.X - 1, tip.Y);
  c->LineTo(base2.X - 1, base2.Y == 5 ? 5 : 119);
}

void TScoreForm::FormClose(TObject*, TCloseAction&) {
  // The buttons keep copies of the strips: the pictures are not needed past the window's end.
  FLit.reset();
  FUnlit.reset();
}
