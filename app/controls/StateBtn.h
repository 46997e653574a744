// The lightweight cell button of the double-buffered panel: no window and no control, just a
// rectangle, a visual state, flags, events and optional child cells (a row of a list is a cell,
// the icons on it are its children). The owner's handlers draw it; the cell only works out its
// state and where it is.
//
// A cell belongs to the panel that paints it and lives no longer than that panel. Deleting a
// cell deletes its children first and tells the panel, which forgets a pressed or hovered cell
// that goes.
#pragma once
#include <functional>
#include <vector>

#include "SkinKit.h"

class TPanelDB;
class TStateBtn;

typedef std::function<void(TStateBtn* sender)> TNotifyBtn;
// rtTmp is the cell's rectangle in the panel's coordinates.
typedef std::function<void(TStateBtn* sender, int BsTmp, TRect rtTmp, TCanvas* pCanvas)> TNotifyDraw;

class TStateBtn : public TObject {
 public:
  explicit TStateBtn(TPanelDB* owner);
  ~TStateBtn() override;
  TStateBtn(const TStateBtn&) = delete;
  TStateBtn& operator=(const TStateBtn&) = delete;
  UnicodeString ClassName() const override { return u"TStateBtn"; }

  // The caller's number: the row of a row cell, the icon number of a child cell.
  int Index = 0;
  // Relative to the parent cell for a child cell, else in the panel's coordinates.
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int StateCount = 4;
  // 0 normal, 1 hover, 2 pressed or selected, 3 disabled.
  int State = controls::StateNormal;
  bool Enable = true, Enter = false, Down = false;
  // The owner sets State itself; UpdateState leaves it alone.
  bool StateCus = false;
  TNotifyBtn OnNotifyState;  // after every state update
  TNotifyDraw OnNotifyDraw;
  TNotifyBtn OnClick, OnClickR, OnDBClick;

  void SetBounds(int left, int top, int width, int height);
  void SetData(void* data) { FData = data; }
  void* Data() const { return FData; }
  const std::vector<TStateBtn*>& Children() const { return FChildren; }
  void AddChild(TStateBtn* child);
  void ClearChildren();
  TPanelDB* Owner() const { return FOwner; }
  TStateBtn* Parent() const { return FParent; }

  // The rectangle in the panel's coordinates; a child is offset by its parent alone.
  TRect GetRect() const;
  // The cell under pt (in the coordinates of this cell's Left and Top): the first child that
  // answers, else this cell; null outside (right and bottom edges excluded).
  TStateBtn* HitTest(TPoint pt);
  // State from the flags (unless StateCus), an enabled state held below StateCount; then
  // OnNotifyState. Answers true.
  bool UpdateState();
  // Draws the cell and its children on canvas. A null canvas draws on the panel's off-screen
  // surface and copies the cell to the window at once, outside the paint; a child cell drawn
  // so draws its parent with it, which shows through the child's clear parts.
  void Paint(TCanvas* canvas);

 private:
  std::vector<TStateBtn*> FChildren;
  TPanelDB* FOwner;
  TStateBtn* FParent = nullptr;
  void* FData = nullptr;
};
