// The style rating bubble: a speech bubble in which the user rates a style from one to ten
// stars. The main window places it (pointer up, or down above the clicked place near the
// screen's bottom), fills it, shows it modally and reads MyScore after an OK.
#pragma once
#include <array>

#include "OnlineKit.h"
#include "SkinControls.h"

class TScoreForm : public TForm {
 public:
  explicit TScoreForm(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TScoreForm"; }

  // The user's rating in hundredths of a star (100 to 1000); -1 while none was clicked.
  int MyScore = -1;

  void FormCreate(TObject* Sender);
  // The bubble's shape: its pointer on the top edge (up) or the bottom edge.
  void SetBubbleShape(bool pointerUp);
  // name in the ANSI code page; score in hundredths of a star.
  void SetStyleScore(const std::string& name, int score);
  // Shows a rating on the user's row (negative: none); keep makes it the kept one.
  void SetMyScore(int score, bool keep);
  void BtnMouseEnter(TObject* Sender);
  void BtnMouseLeave(TObject* Sender);
  void BtnClick(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormPaint(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);

  const std::array<TPoint, 7>& Corners() const { return FCorners; }
  TPNGButton* NetStar(int n) const { return FStars[size_t(n - 1)]; }   // 1 to 10
  TPNGButton* MyStar(int n) const { return FStars[size_t(n + 9)]; }    // 1 to 10
  bool StarLit(const TPNGButton* star) const;

  TLabel* m_StyleName = nullptr;
  TLabel* m_NetScore = nullptr;
  TLabel* m_MyScore = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnCanel = nullptr;

 private:
  void ShowStar(TPNGButton* star, bool lit);
  std::array<TPNGButton*, 20> FStars{};  // PNGButton1 to PNGButton20
  std::array<bool, 10> FNetLit{};        // the upper row's stars lit
  std::unique_ptr<TPngImage> FLit, FUnlit;
  std::array<TPoint, 7> FCorners{};
};
