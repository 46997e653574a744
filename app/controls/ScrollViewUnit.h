// The scrolling view: a double-buffered panel with a vertical skinned bar on its right edge, a
// border, optional title and bottom areas and the content rectangle between them. It turns
// scroll messages and the wheel into a top line and reports it; the table view builds on it.
//
// The bar shows only while there are more lines than fit. Its range, page and position belong
// to the bar; the view keeps its own copies, and both agree because they apply the same scroll
// rules to the same values.
#pragma once
#include "PanelDB.h"
#include "SkinScrollBarUnit.h"

typedef std::function<int(TObject* Sender)> TNotiScoll;
typedef std::function<void(TObject* Sender, TRect rtPanelDB)> ChangeSize;
typedef std::function<void(TObject* Sender, int16_t ScrollCode, int iTopLine)> ChangeSBPos;

class TScrollView : public TPanelDB {
 public:
  explicit TScrollView(TComponent* Owner);
  UnicodeString ClassName() const override { return u"TScrollView"; }

  // The heights of the title and bottom areas (0 when not assigned).
  TNotiScoll OnHgtTitle, OnHgtBottom;
  // After every handled scroll message; its answer is not used. (Not the control's wheel event.)
  TNotiScoll OnMouseWheel;
  // After a resize, with the content rectangle.
  ChangeSize OnChangeSize;
  // With the scroll code and the new top line.
  ChangeSBPos OnChangeSBPos;
  // Margin on all four sides.
  int Border = 0;
  // The bar's width, set by SetScroll.
  int ScrollBarWidth = 0;

  // total lines, page lines, top line: the bar (made on first use) shows when total > page,
  // with range 0 .. total - 1 and its position held to total - page + 1. Answers whether it shows.
  bool SetScroll(int total, int page, int top);
  TSkinScrollBar* ScrollBar() const { return FScrollBar; }
  int TopLine() const { return FTop; }

  void Dispatch(TMessage& m) override;

 protected:
  // Places the bar and works out the content rectangle.
  void Layout();

  TSkinScrollBar* FScrollBar = nullptr;
  int FTotal = 0, FPage = 0, FTop = 0;
};

// For the layout loader (RegisterSkinControls): Border.
void RegisterScrollViewLayout();
