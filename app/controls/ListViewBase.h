// The list view base: a table view whose rows are cells with optional icon cells on them, with
// selection, hover, drag notification and scrolling while a row is dragged outside the rows.
// It answers the table view's method pointers with virtual operations bound in the
// constructor (the most derived override runs), so a concrete list overrides only what it
// needs; every event stays a published method pointer that a user may still replace.
//
// A row cell carries its row in Index and an icon cell its icon number; CellData and IconData
// usually store the owner's item in the cell (SetData).
#pragma once
#include "TableViewUnit.h"

typedef std::function<int(TStateBtn* Sender)> TNotiCell;
// rtBounds is filled by the callee, relative to the row.
typedef std::function<int(TStateBtn* sender, TRect& rtBounds)> TNotiIconsBounds;

class TListViewBase : public TTableView {
 public:
  explicit TListViewBase(TComponent* Owner);
  ~TListViewBase() override;
  UnicodeString ClassName() const override { return u"TListViewBase"; }

  // A right press also selects the row.
  bool RightCellChange = false;
  TNotifyDraw OnDrawCell;  // every row cell's OnNotifyDraw
  TNotiCell OnCellData;    // fills a row cell for its row
  TNotifyBtn OnCellLClick, OnCellRClick, OnCellLDClick;
  // A right press also marks an icon.
  bool RightIconChange = false;
  // Icons are filled on every fill of their row (true) or only when made (false).
  bool IconChange = false;
  TNotifyDraw OnDrawIcon;
  TNotiCell OnIconData;
  TNotiCell OnIconsNum;  // the number of icons of a row
  TNotiIconsBounds OnIconsBounds;
  TNotifyBtn OnIconLClick, OnIconRClick, OnIconLDClick;

  // The font size of the window's canvas and of the off-screen one.
  void SetFontSize(int size);
  // Whether the cell is an icon (a child cell) rather than a row.
  static bool IsIcon(const TStateBtn* c) { return c && c->Parent(); }

 protected:
  void CellMouseDown(TStateBtn* cell, bool left, TPoint pt) override;
  void CellMouseUp(TStateBtn* hover, TStateBtn* pressed, TPoint pt, bool left) override;
  void CellMouseMove(TStateBtn* cell, TPoint pt) override;
  void AfterScroll() override;

  virtual void DrawBKG(TPanelDB* Sender, TCanvas* canvas, TRect r) {}
  virtual intptr_t CreateTitle(TTableView* Sender) { return 0; }
  virtual intptr_t CreateBottom(TTableView* Sender) { return 0; }
  virtual intptr_t CellHeight(TTableView* Sender, int row) { return 0; }
  virtual int ClickL(TStateBtn* cell, TPoint pt) { return 0; }
  virtual int ClickLP(TStateBtn* cell, TPoint pt) { return 0; }
  virtual int ClickR(TStateBtn* cell, TPoint pt) { return 0; }
  virtual int ClickRP(TStateBtn* cell, TPoint pt) { return 0; }
  // Makes the row cell of row (or finds it among the row objects) and fills it.
  virtual intptr_t MakeCell(TTableView* Sender, int row);
  virtual intptr_t RowCount(TTableView* Sender) { return 0; }
  virtual intptr_t ScrollAboveTop(TTableView* Sender) { return 0; }
  virtual intptr_t ScrollBelowBottom(TTableView* Sender) { return 0; }
  virtual int DragMove(TStateBtn* src, TStateBtn* des, TPoint pt) { return 0; }
  virtual int CellData(TStateBtn* cell) { return 0; }
  virtual void DrawCell(TStateBtn* cell, int state, TRect r, TCanvas* canvas) {}
  virtual void CellLClick(TStateBtn* cell) {}
  virtual void CellRClick(TStateBtn* cell) {}
  virtual void CellLDClick(TStateBtn* cell) {}
  virtual int IconData(TStateBtn* icon) { return 0; }
  virtual int IconsNum(TStateBtn* row) { return 0; }
  virtual int IconsBounds(TStateBtn* icon, TRect& r) { return 0; }
  virtual void DrawIcon(TStateBtn* icon, int state, TRect r, TCanvas* canvas) {}
  virtual void IconLClick(TStateBtn* icon) {}
  virtual void IconRClick(TStateBtn* icon) {}
  virtual void IconLDClick(TStateBtn* icon) {}

  // The pointer at the last move over the cells.
  TPoint FLastPt;
  // Scrolls a row at a time while a row is dragged outside the rows.
  TTimer* FScrollTimer;

 private:
  void FillIcon(TStateBtn* icon);
  void ScrollTick();
};

// For the layout loader (RegisterSkinControls): RightCellChange, RightIconChange, IconChange.
void RegisterListViewBaseLayout();
