// The virtual row list: a scrolling view over rows of their own pixel heights that holds only
// as many row objects (cells) as fit on screen plus two. The rows live with the owner, who
// answers everything through the method pointers: how many rows, how high each is, the row
// object for a row, and optional title and bottom controls. Scrolling recycles the row objects
// and asks the owner to fill again only the rows that came into view.
//
// Scrolling counts in units: the height of the lowest row (or HgtSmall when smaller, and at
// least 1); a row takes its height in units rounded up, and the bar's range, page and
// position are unit counts. Row object k shows row FFirstCellRow + k.
#pragma once
#include "ScrollViewUnit.h"

class TTableView;
// Pointer-sized answers: OnTitle and OnBottom answer a control, OnMDCell a row object.
typedef std::function<intptr_t(TTableView* Sender, int iCellIndex)> TNotiT2C;
typedef std::function<intptr_t(TTableView* Sender)> TNotiTable;
typedef std::function<int(TStateBtn* Sender, TPoint pt)> TNotiCellPt;
typedef std::function<int(TStateBtn* Src, TStateBtn* Des, TPoint pt)> TNotiC2C;

class TTableView : public TScrollView {
 public:
  explicit TTableView(TComponent* Owner);
  ~TTableView() override;
  UnicodeString ClassName() const override { return u"TTableView"; }

  // After the rows were rebuilt or filled again.
  TNotifyEvent OnChange;
  // The selected row and the row under the pointer (-1 none).
  int IndSel = -1;
  int IndFocus = -1;
  // Upper limit of the unit in pixels (-1 none).
  int HgtSmall = -1;

  TNotiT2C OnCellHgt;          // height of row iCellIndex
  TNotiTable OnTitle;          // makes the title control (the table owns it)
  TNotiTable OnBottom;         // makes the bottom control
  TNotiCellPt OnClickL, OnClickLP, OnClickR, OnClickRP;  // fired by the list views
  TNotiT2C OnMDCell;           // the row object of row iCellIndex, made or filled
  TNotiTable OnMDNum;          // number of rows
  TNotiTable OnMDTop;          // a scroll above the first row was asked for
  TNotiTable OnMDBottom;       // a scroll below the last row was asked for
  TNotiC2C OnMDMOV;            // the pointer moved with the left button held

  // Rebuilds everything from the callbacks: rowToShow at the top when not -1; else code 10
  // stays at the top without scrolling, 11 goes to unit pos, 12 to the top, 13 to the bottom.
  // False (an empty, unselected view, the bar hidden) when the owner gives no rows.
  bool RefreshRows(int rowToShow, int code, int pos);
  // To unit 0 (code 12), to the last page (13) or to unit pos; the bar follows.
  void ScrollTo(int code, int pos);
  void ShowRow(int row);
  int GetTopRow() const { return FFirstVisible; }
  int GetCount() const { return FCount; }
  int Count() const { return FCount; }
  // The row object showing row, or null.
  TStateBtn* CellOfRow(int row) const;
  // One past the last row at least partly visible.
  int LastVisibleRow() const;
  bool IsRowVisible(int row) const { return FFirstVisible <= row && row < LastVisibleRow(); }
  // Height less the title and bottom controls.
  int ViewHeight() const;
  // Back to no rows (IndSel and IndFocus stay): the row objects, title and bottom go.
  void ClearRows();

  // The units, for those who need them.
  int UnitPixels() const { return FUnit; }
  int TotalUnits() const { return FTotalUnits; }
  int PageUnits() const { return FPageUnits; }
  int TopUnit() const { return FTopUnit; }
  // Units up to the end of row i.
  int UnitEnd(int i) const { return FUnitEnds[size_t(i)]; }
  int CellCount() const { return FCellCount; }

 protected:
  void PaintCells(TCanvas* canvas) override;
  virtual void SizeChanged(TRect content) {}
  virtual void AfterScroll() {}
  // The view's reaction to every scroll (bound to OnChangeSBPos).
  void ScrollChanged(TObject* Sender, int16_t code, int pos);

  int FCount = 0;
  TControl* FTitle = nullptr;
  TControl* FBottom = nullptr;

 private:
  enum Move { MoveReset, MoveUp, MoveDown, MoveJump };
  void ComputeUnits();
  void Relayout(Move kind, int n);
  void Refill(int row);
  bool FAtTop = false, FAtBottom = false;
  int FTotalUnits = 0, FPageUnits = 0, FTopUnit = 0;
  int FCellCount = 0, FFirstCellRow = 0, FFirstVisible = 0, FVisibleIndex = 0;
  int FSpare = 1, FUnit = -1, FSpareOffset = 0, FFirstOffset = 0;
  std::vector<int> FHeights, FUnitEnds, FRefill;
};

// For the layout loader (RegisterSkinControls): IndSel, HgtSmall, and those of TScrollView.
void RegisterTableViewLayout();
