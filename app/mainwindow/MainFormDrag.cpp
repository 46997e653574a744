// The panels' mouse moves and releases: the splitters of the window, the drags of style items,
// bars and audio, and everything else forwarded to the panel as its message.
#include <algorithm>

#include "AudStylePanel.h"
#include "ChordPanel.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "PreStylePanel.h"
#include "Project.h"
#include "Undo.h"
#include "TrackPanel.h"
#include "UseStylePanel.h"

namespace {

// The height each of the three stacked style panels keeps at least.
constexpr int kMinStylePanel = 26;
// The tool column and the editor share the window's width; these minimums apply on whichever side
// each stands.
constexpr int kMinColumn = 210, kMinEditor = 515;
constexpr int kMinHeader = 120, kMaxHeader = 240;

// The casts to 16 bits keep a negative x from spilling into y: (-1, 5) packs as 0x0005FFFF. A
// receiver has to read each half as signed to get -1 back.
LPARAM PointParam(int x, int y) { return LPARAM((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

void SetScreenCursor(TCursor c) {
  if (Screen->Cursor() != c) Screen->SetCursor(c);
}

// Holds v inside [lo, hi]; when it was outside, the pointer is held at the limit too.
bool Clamp(int& v, int lo, int hi) {
  // The comma expression stores the limit and yields true, which tells the caller to move the
  // pointer as well.
  if (v < lo) return v = lo, true;
  if (v > hi) return v = hi, true;
  return false;
}

}  // namespace

// Without a drag the move is passed on to the panel under its own message. During one, the
// position is worked out in screen coordinates and stored in DragPos before the panels are called,
// since those calls carry no coordinates; DragPrevPos holds the last position handled.
void TMainForm::PanelMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
  if (Recording()) return;
  auto* panel = static_cast<TControl*>(Sender);
  if (!DragActive || !DragImage) {
    // With no button or key held, the other style panels drop their hot item, so only the one
    // under the pointer can show it.
    if (Shift.bits == 0)
      for (TStylePanel* p : std::initializer_list<TStylePanel*>{m_panelUseStyle, m_panelPreStyle, m_panelAudStyle})
        if (p && p != Sender) p->SetHotItem(nullptr, -1, 0);
    panel->Perform(UM_PANEL_MOUSE_MOVE, WPARAM(Shift.bits), PointParam(X, Y));
    return;
  }
  const TPoint p = panel->ClientToScreen(TPoint(X, Y));
  const TRect w = BoundsRect();
  const TPoint origin = ClientToScreen(TPoint(0, 0));
  const int winLeft = origin.X, winTop = origin.Y, winRight = origin.X + w.Width(), winHeight = w.Height();
  TPoint at = DragPos;
  switch (DragKind) {
    case DRAG_PANEL_HEIGHT: {
      const bool custom = Sender == m_panelPreStyle;
      int y = p.Y - DragOffset.Y;
      // The custom panel's 26 is reserved on whichever side of the splitter it lies. For a window
      // at 0 and 800 high, its own splitter runs from 100 to 708, the other from 126 to 734.
      const int lo = winTop + 100 + (custom ? 0 : kMinStylePanel);
      const int hi = winTop + winHeight - 66 - (custom ? kMinStylePanel : 0);
      if (Clamp(y, lo, hi)) {
        // The pointer is put on the limit itself, so the distance from the grab point no longer
        // holds; keeping it would shift the next position.
        DragOffset.Y = 0;
        SetCursorPos(p.X, y);
      }
      at.Y = y;
      DragPos = at;
      if (y != DragPrevPos.Y)
        for (TStylePanel* s : std::initializer_list<TStylePanel*>{m_panelUseStyle, m_panelPreStyle, m_panelAudStyle})
          s->UpdateDragRect(true, 0);
      break;
    }
    case DRAG_PANEL_WIDTH: {
      int x = p.X - DragOffset.X;
      const bool right = ToolPanelShow == 0;
      // For a window at 0 and 1000 wide, the splitter runs from 518 to 787 with the tool column on
      // the right, and from 213 to 482 with it on the left.
      const int lo = winLeft + 3 + (right ? kMinEditor : kMinColumn);
      const int hi = winRight - 3 - (right ? kMinColumn : kMinEditor);
      if (Clamp(x, lo, hi)) {
        DragOffset.X = 0;
        SetCursorPos(x, p.Y);
      }
      at.X = x;
      DragPos = at;
      if (x != DragPrevPos.X) {
        // The style, chord and track panels take turns in the tool column, so only the visible one
        // is told; the content panel is told in either case.
        if (m_panelUseStyle->Visible()) {
          for (TStylePanel* s : std::initializer_list<TStylePanel*>{m_panelUseStyle, m_panelPreStyle, m_panelAudStyle})
            s->UpdateDragRect(true, 0);
        } else if (m_panelChord->Visible()) {
          m_panelChord->UpdateDragRect(true, 0);
        } else {
          m_panelTrack->UpdateDragRect(true, 0);
        }
        m_panelContent->UpdateDropTarget(true, 0);
      }
      break;
    }
    case DRAG_HEADER_EDGE: {
      int x = p.X - DragOffset.X;
      const int left = m_panelContent->ClientToScreen(TPoint(0, 0)).X;
      if (Clamp(x, left + kMinHeader, left + kMaxHeader)) {
        DragOffset.X = 0;
        SetCursorPos(x, p.Y);
      }
      at.X = x;
      DragPos = at;
      if (x != DragPrevPos.X) m_panelContent->UpdateDropTarget(true, 0);
      break;
    }
    case DRAG_STYLE_ITEM: {
      auto* source = dynamic_cast<TStylePanel*>(panel);
      TCommonItem* item = source ? source->DragItem : nullptr;
      // Panels without a drag item borrow the source's, so each can judge the drop. A sender that
      // is no style panel gives a null item.
      for (TStylePanel* s : std::initializer_list<TStylePanel*>{m_panelUseStyle, m_panelPreStyle})
        if (!s->DragItem) s->SetDragItem(item);
      if (!m_panelContent->BrushItem) m_panelContent->BrushItem = item;
      at = TPoint(p.X - DragOffset.X, p.Y - DragOffset.Y);
      if (at == DragPrevPos) return;
      DragPos = at;
      bool taken = m_panelContent->UpdateDropTarget(true, 0);
      // The call stands before the ||, so a panel is updated even when an earlier one has already
      // accepted the item.
      for (TStylePanel* s : std::initializer_list<TStylePanel*>{m_panelUseStyle, m_panelPreStyle, m_panelAudStyle})
        taken = s->UpdateDragRect(true, 0) || taken;
      SetScreenCursor(taken ? crDefault : crNoDrop);
      break;
    }
    case DRAG_BARS:
    case DRAG_AUDIO: {
      at = TPoint(p.X - DragOffset.X, p.Y - DragOffset.Y);
      if (at == DragPrevPos) return;
      DragPos = at;
      // Ctrl changes only the cursor here; on release the same key state is passed on to the drop
      // itself.
      if (m_panelContent->UpdateDropTarget(true, 0)) SetScreenCursor(Shift.Contains(ssCtrl) ? crDrag : crDefault);
      else SetScreenCursor(crNoDrop);
      break;
    }
    default: return;
  }
  // Updated last, because the comparisons above need the previous position.
  DragPrevPos = DragPos;
}

// Ends a drag or passes the release on. For a drag, the panels are told with false to finish, the
// new sizes are applied, and the drag image is freed last.
void TMainForm::PanelMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Recording()) return;
  auto* panel = static_cast<TControl*>(Sender);
  if (DragActive && DragImage) {
    Application->SetCaptureControl(nullptr);
    ReleaseCapture();
    DragActive = false;
    const TPoint p = ScreenToClient(panel->ClientToScreen(TPoint(X, Y)));
    const int shift = int(Shift.bits);
    const std::initializer_list<TStylePanel*> styles{m_panelUseStyle, m_panelPreStyle, m_panelAudStyle};
    switch (DragKind) {
      case DRAG_PANEL_HEIGHT: {
        const int H = m_panelContent->Height();
        // Top, middle and bottom heights, which together make H.
        int A = m_useStyleHeight, P = m_preStyleHeight, L = H - A - P;
        // moved follows the pointer; pressed against the far panel the custom style keeps 26
        // and the other panel gives way.
        auto settle = [&](int& moved, int& other, bool squeezed) {
          // The far panel keeps its height and the middle takes the rest: H 600 with 200 and 150
          // leaves 250.
          if (!squeezed) return void(P = H - moved - other);
          P = kMinStylePanel;
          other = H - moved - kMinStylePanel;
          // With H 600 and moved 560, other comes to 14, so moved gives back 12: 548 + 26 + 26 =
          // 600.
          if (other < kMinStylePanel) {
            moved -= kMinStylePanel - other;
            other = kMinStylePanel;
          }
        };
        if (Sender == m_panelPreStyle) {
          A = std::max(p.Y - m_panelUseStyle->Top(), kMinStylePanel);
          settle(A, L, p.Y > m_panelAudStyle->Top() - kMinStylePanel);
        } else {
          // The lower splitter is measured upwards from the content panel's bottom edge, as it
          // sets the bottom panel's height.
          L = std::max(m_panelContent->Top() + H - p.Y, kMinStylePanel);
          settle(L, A, p.Y < m_panelPreStyle->Top() + kMinStylePanel);
        }
        for (TStylePanel* s : styles) s->UpdateDragRect(false, 0);
        const int left = m_panelUseStyle->Left(), width = m_panelUseStyle->Width(), top = m_panelUseStyle->Top();
        m_panelUseStyle->SetBounds(left, top, width, A);
        m_panelPreStyle->SetBounds(left, top + A, width, P);
        m_panelAudStyle->SetBounds(left, top + A + P, width, H - A - P);
        // Kept as the starting heights of the next splitter drag; the bottom one is derived from
        // them.
        m_useStyleHeight = A;
        m_preStyleHeight = P;
        break;
      }
      case DRAG_PANEL_WIDTH:
        if (m_panelUseStyle->Visible()) {
          for (TStylePanel* s : styles) s->UpdateDragRect(false, 0);
        } else if (m_panelChord->Visible()) {
          m_panelChord->UpdateDragRect(false, 0);
        } else {
          m_panelTrack->UpdateDragRect(false, 0);
        }
        m_panelContent->UpdateDropTarget(false, 0);
        // The width is measured from the window edge the column stands at: with a client width of
        // 1000 and a release at 700, the right column gets 1000 - 700 - 3 = 297.
        m_toolPanelWidth = Sender == m_panelContent ? p.X - 3 : ClientWidth() - p.X - 3;
        LayoutPanels();
        break;
      case DRAG_HEADER_EDGE: m_panelContent->UpdateDropTarget(false, 0); break;
      case DRAG_STYLE_ITEM:
        // A drop carries the key state along, while the splitters above pass 0.
        for (TStylePanel* s : styles) s->UpdateDragRect(false, shift);
        m_panelContent->UpdateDropTarget(false, shift);
        break;
      case DRAG_BARS:
      case DRAG_AUDIO: m_panelContent->UpdateDropTarget(false, shift); break;
      default: break;
    }
    delete DragImage;
    // Both mouse handlers test this pointer, so null returns them to plain forwarding.
    DragImage = nullptr;
  } else {
    // On release the shift state no longer contains the button let go, so it is added here for the
    // panel.
    const int bits = int(Shift.bits) | (Button == mbLeft ? PANEL_SHIFT_LEFT : Button == mbRight ? PANEL_SHIFT_RIGHT : 0);
    panel->Perform(UM_PANEL_MOUSE_UP, WPARAM(bits), PointParam(X, Y));
  }
  // A brush drag outlives the release and keeps its cursor; otherwise the default one comes back.
  if (m_panelContent && !m_panelContent->BrushDragActive && Screen->Cursor() != crDefault) {
    const int c = Screen->Cursor();
    if (c >= 80 && c <= 82) m_panelContent->EndDrag();
    Screen->SetCursor(crDefault);
  }
}
