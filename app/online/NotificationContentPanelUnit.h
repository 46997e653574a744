// The notice window's scrolling list: each entry a title band, then one row per item with an
// optional 45-pixel picture and up to two lines (the name as a link, then the author). Rows are
// built once from the list; texts are fitted and the scroll bar made when the window exists.
#pragma once
#include <memory>

#include "NotificationThreadUnit.h"
#include "SkinScrollBarUnit.h"

class TNotiContenPanel : public TPanel {
 public:
  static constexpr int kUnit = 25;  // pixels of one scroll unit

  // notices: the window's entries (not owned).
  TNotiContenPanel(TComponent* AOwner, const std::vector<tagJsonDB>* notices);
  ~TNotiContenPanel() override;
  UnicodeString ClassName() const override { return u"TNotiContenPanel"; }

  int VisibleUnits() const { return FVisibleUnits; }
  int TotalUnits() const { return 2 * int(FTitles.size()) + 2 * int(FRows.size()); }
  int ScrollPosition() const { return FScrollPosition; }
  TSkinScrollBar* ScrollBar() const { return FScrollBar; }
  int RowCount() const { return int(FRows.size()); }
  const std::vector<TUrlLabel*>& RowLabels(int row) const { return FRows[size_t(row)]; }
  TUrlPaintBox* RowPicture(int row) const { return FBoxes[size_t(row)]; }

  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;

 private:
  void BuildRows();
  TUrlLabel* CreateLinkLabel(const UnicodeString& text, const UnicodeString& address);
  void FitRowTexts();
  void CountRowUnits();
  void WMVScroll(TMessage& m);
  void WMMouseWheel(TMessage& m);

  const std::vector<tagJsonDB>* FNotices;
  std::vector<int> FRowCounts;
  std::vector<UnicodeString> FTitles;
  std::vector<int> FRowUnits;
  std::vector<std::unique_ptr<TPicture>> FPictures;
  std::vector<TUrlPaintBox*> FBoxes;
  std::vector<std::vector<TUrlLabel*>> FRows;
  int FVisibleUnits = 1;
  int FScrollPosition = 0;
  TSkinScrollBar* FScrollBar = nullptr;
  bool FFitted = false;
};
