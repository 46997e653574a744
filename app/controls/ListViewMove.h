// The reorderable list: captioned items it owns, each with an on/off toggle icon at its left
// and a delete icon at its right, whose rows the user reorders by dragging. While a row is
// dragged a translucent copy follows the pointer, a dotted line marks where it would go, and
// the owner's events say whether the move, a deletion or a change of state may happen. The
// track panel shows an audio track's effect chain in it.
#pragma once
#include <vector>

#include "ListViewBase.h"

// One item of the list.
struct tagDataInfo {
  UnicodeString Caption;
  bool On = false;
};

// Answers are not used.
typedef std::function<bool(int index, bool bOn)> TNotifyItemClick;
// Answers whether it may happen.
typedef std::function<bool(int indSrc, int indDes)> TNotifyItemChange;
typedef std::function<bool(int index, bool bOn, TPoint pt)> TNotifyItemClickPt;

class TListViewMove : public TListViewBase {
 public:
  explicit TListViewMove(TComponent* Owner);
  ~TListViewMove() override;
  UnicodeString ClassName() const override { return u"TListViewMove"; }

  TNotifyItemClick OnItemDBLClick;     // a double click on a row
  TNotifyItemClick OnItemStateChange;  // the toggle icon changed an item
  TNotifyItemChange OnItemDelete;      // (index, -1): may the item go?
  TNotifyItemChange OnItemMoveIng;     // may the row be dropped at the current target?
  TNotifyItemChange OnItemMoveEnd;     // may the drop be carried out?
  TNotifyItemClickPt OnItemRightClick;  // a right press on a row

  // The icon strips (three frames side by side: normal, hover, pressed), the owner's: the
  // delete icon, the toggle of items that are off, the toggle of items that are on.
  void SetImages(TGraphic* second, TGraphic* first, TGraphic* firstOn);
  // At index (the end for one outside 0 .. count); with select it is selected and shown.
  void InsertItem(const UnicodeString& caption, bool on, int index, bool select);
  void DeleteItem(int index, bool refresh);
  // Both held to the items; the item lands at `to`, selected and shown at the top.
  void MoveItem(int from, int to);
  void Clear();
  void SetItemState(int index, bool on, bool refresh);
  int ItemCount() const { return int(FItems.size()); }
  // A caption for `room` pixels: when it is wider, it loses two characters at a time until it
  // fits, then "..." goes on.
  static UnicodeString CutCaption(TCanvas* canvas, const UnicodeString& caption, int room);
  const tagDataInfo* Item(int index) const;

  // The drag: the row dragged and the row before which it would land (-1 none).
  int DragSource() const { return FDragSource; }
  int DropTarget() const { return FDropTarget; }
  TPanelDB* Ghost() const { return FGhost; }

  // The panel's paint, with the drop line over it while a drag shows one.
  void Paint() override;

 protected:
  void DrawBKG(TPanelDB* Sender, TCanvas* canvas, TRect r) override;
  intptr_t CreateTitle(TTableView* Sender) override;
  intptr_t CreateBottom(TTableView* Sender) override;
  intptr_t CellHeight(TTableView* Sender, int row) override;
  int ClickL(TStateBtn* cell, TPoint pt) override;
  int ClickLP(TStateBtn* cell, TPoint pt) override;
  int ClickR(TStateBtn* cell, TPoint pt) override;
  intptr_t RowCount(TTableView* Sender) override;
  intptr_t ScrollBelowBottom(TTableView* Sender) override;
  int DragMove(TStateBtn* src, TStateBtn* des, TPoint pt) override;
  int CellData(TStateBtn* cell) override;
  void DrawCell(TStateBtn* cell, int state, TRect r, TCanvas* canvas) override;
  void CellLDClick(TStateBtn* cell) override;
  int IconData(TStateBtn* icon) override;
  int IconsNum(TStateBtn* row) override;
  int IconsBounds(TStateBtn* icon, TRect& r) override;
  void DrawIcon(TStateBtn* icon, int state, TRect r, TCanvas* canvas) override;
  void IconLClick(TStateBtn* icon) override;

 private:
  tagDataInfo* ItemOf(const TStateBtn* row) const;
  // Rebuilds keeping the first visible row when `index` is in view, else showing `otherwise`.
  void RefreshKeeping(int index, int otherwise);
  // The dotted drop line straight on the window (never on the off-screen surface, so that a
  // copy from there wipes it); the line drawn before is wiped first.
  void DrawDropLine(const TRect& r);
  void WipeDropLine();
  void FillDropLine(TCanvas* c);
  void AskMove();
  void PaintGhost(TPanelDB* ghost, TCanvas* canvas);

  bool FDropAfterLast = false;
  int FTextLeft = 0;
  int FTextWidth = 0;
  std::vector<tagDataInfo*> FItems;
  int FDragSource = -1;
  int FDropTarget = -1;
  TBitmap* FDropPattern;
  TBitmap* FDragImage;
  TPanelDB* FGhost;
  TGraphic* FImgSecond = nullptr;
  TGraphic* FImgFirst = nullptr;
  TGraphic* FImgFirstOn = nullptr;
  TRect FLineRect;  // where the drop line stands on the window, empty when none
};

// For the layout loader (RegisterSkinControls).
void RegisterListViewMoveLayout();
