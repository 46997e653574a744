// The windowless multi-state image button: not a control at all but a component that takes a
// rectangle of its host control, follows the mouse by watching the application's message
// stream, keeps the common visual state (0 normal, 1 hover, 2 pressed, 3 disabled) and paints
// only through its owner's drawing event, optionally blended with a constant alpha over what
// lies beneath. Panels stack: a child is hit first, and a child drawn alone draws its parent
// beneath it. The transparent scroll bar is made of such panels.
//
// Fields are written directly; nothing repaints but a change of the drawn state or the host's
// paint. The host is a windowed control.
#pragma once
#include <vector>

#include "SkinKit.h"

// Mouse event codes: left down, left up, left double click, right down, right up, enter, leave,
// move while hovered, move with the left button held.
enum : int { MsLeftDown = 0, MsLeftUp = 1, MsLeftDblClick = 2, MsRightDown = 3, MsRightUp = 4, MsEnter = 5,
             MsLeave = 6, MsMove = 7, MsDrag = 8 };

// (code, x, y) in the host's client coordinates; no sender.
typedef std::function<void(int MsTmp, int XPos, int YPos)> PanelMsEvent;
// (state, the panel's rectangle in the host's coordinates, the canvas to draw on).
typedef std::function<void(int BsTmp, TRect TRectTmp, TCanvas* pCanvas)> PanelDrEvent;

class TBtnPanel : public TComponent {
 public:
  explicit TBtnPanel(TControl* host);
  ~TBtnPanel() override;
  UnicodeString ClassName() const override { return u"TBtnPanel"; }

  // The rectangle in the host's client coordinates.
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Enabled = true;
  bool Down = false;       // a latched pressed look
  bool StateEnter = true;  // a hover look exists
  int StateCount = 3;      // looks the owner draws
  int BtnCurState = controls::StateNormal;
  bool Transparent = false;
  uint8_t TransparentValue = 255;
  PanelMsEvent OnPanelMsEvent;
  PanelDrEvent OnPanelDrEvent;

  void SetBounds(int left, int top, int width, int height);
  TRect Rect() const { return TRect(Left, Top, Left + Width, Top + Height); }
  TControl* Host() const { return FHost; }
  // The panel beneath (null for a top panel) and those lying on this one (not owned).
  TBtnPanel* ParentPanel() const { return FParent; }
  void AddChild(TBtnPanel* child);
  // Paints on canvas, or (null) through off-screen bitmaps straight onto the host's window;
  // with family the children too, and a transparent child drawn alone draws its parent first.
  void PaintPanel(TCanvas* canvas, bool family);
  // Whether (x, y) lies on a child (left and top included, right and bottom excluded).
  bool PtInChild(int x, int y) const;
  // False on a child while this panel is at rest: the child takes the point.
  bool AcceptPoint(int x, int y) const;
  int DrawnState() const { return FDrawnState; }

 private:
  void AppMessage(MSG& msg, bool& handled);
  void DoEvent(int code, int x, int y);
  void UpdateState(int state);
  void CalcState();
  bool HostEnabled() const { return FHost && FHost->Enabled(); }
  HWND HostWindow() const;
  void PaintParent(TCanvas* target);
  void PaintChildren(TCanvas* target);

  TApplicationEvents* FHook;
  bool FHovered = false, FLeftHeld = false, FRightHeld = false;
  TBtnPanel* FParent = nullptr;
  std::vector<TBtnPanel*> FChildren;
  bool FInside = false, FPressed = false;
  int FDrawnState = 0;
  TControl* FHost;
};
