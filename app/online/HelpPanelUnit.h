// The help centre's page area: the common questions and answers, or the user's own questions
// with theirs, from the service client's local stores, laid out into rows of one line height,
// painted by the panel and scrolled by its own scroll bar and the wheel. Each page remembers
// the entry at its top, so that a page change or a new width keeps the reader's place.
#pragma once
#include <unordered_map>
#include <vector>

#include "SkinControls.h"

enum : int { HELP_PAGE_FAQ = 0, HELP_PAGE_MY_QUESTIONS = 1 };
enum : int { LINE_PLAIN = 0, LINE_QUESTION = 1, LINE_ANSWER = 2 };

struct tagLineString {
  int kind = LINE_PLAIN;
  UnicodeString text;
};

class THelpPanel : public TPanel {
 public:
  explicit THelpPanel(TComponent* AOwner);
  ~THelpPanel() override;
  UnicodeString ClassName() const override { return u"THelpPanel"; }

  // 0 or 1; any other value is ignored, the current page does nothing.
  void SetMode(int page);
  int Mode() const { return FMode; }
  void SetFontSize(int size);
  // Rows from the stores again (on every activation of the help window).
  void Refresh();
  // After a question went in: the rows again, from the top.
  void QuestionSubmitted();

  void Dispatch(TMessage& m) override;
  void Paint() override;

  // What the window and the tests read.
  const std::vector<tagLineString*>& Rows() const { return FRows; }
  int TopRow() const { return FTopRow; }
  int ShownRows() const { return FShownRows; }
  int TextWidth() const { return FTextWidth; }
  int TopMargin() const { return FTopMargin; }
  TSkinScrollBar* ScrollBar() const { return FScrollBar; }

  static constexpr int kLineHeight = 22, kLeftMargin = 15, kRightMargin = 48, kBottomMargin = 25;
  static constexpr int kTopMarginFaq = 15, kTopMarginQuestions = 160;

 protected:
  void CreateWnd() override;

 private:
  void BuildRows();
  void LayOut(const UnicodeString& text, int firstKind);
  void UpdateScrollBar();
  void SetTopRow(int row, bool moveScrollBar);
  void SavePosition();
  void ClearRows();
  int CharWidth(const UnicodeString& ch);
  void WMSize(TMessage& m);
  void WMVScroll(TMessage& m);
  void WMMouseWheel(TMessage& m);
  void WMEraseBkgnd(TMessage& m);

  int FMode = HELP_PAGE_FAQ;
  std::vector<tagLineString*> FRows;
  int FRowCount = 0;
  int FTopRow = 0;
  int FShownRows = 0;
  int FSavedTop[2] = {0, 0};   // -1: recomputed from the remembered item
  int FSavedItem[2] = {0, 0};  // separator rows from the first row to the top row, both included
  int FTextWidth = 0;
  int FTopMargin = kTopMarginFaq;
  TSkinScrollBar* FScrollBar = nullptr;
  // The widths of the characters met, for the font they were measured in.
  std::unordered_map<std::u16string, int> FWidths;
  TBitmap FMeasure;
};
