// The whole user-interface layer.
//
// The rules the layer keeps, for the controls built on it:
// - Windows: each parentless windowed control that is shown (a form, a popup, the hint) is a
//   top-level window with one back buffer; so is a popup that its parent only owns (style
//   WS_POPUP without WS_CHILD): its Left and Top are on the screen, its parent neither paints
//   nor hits it, and it shows without taking the activation. Windowed children are nodes with
//   a handle, painted into their parent's buffer (erase, paint, windowless children in order,
//   then windowed children), so a control that paints nothing shows its parent.
// - Mouse: input goes to the windowed control under the pointer, or to the capture holder; a
//   windowless child gets it through its parent, in its own coordinates, and a left press on
//   it captures the mouse until the release. Disabled controls let the pointer through to
//   their parent, and windows that answer HTTRANSPARENT to WM_NCHITTEST to what lies beneath
//   them. Click comes before MouseUp; a second press within DoubleClickTime and two pixels
//   arrives as a double click (DblClick, then MouseDown with ssDouble).
// - Enter and leave: when the control under the pointer changes, the old one gets
//   CM_MOUSELEAVE, then the new one CM_MOUSEENTER, both with lParam 0, and only that control
//   (no copies to its parents); this also holds while the mouse is captured, and it happens
//   before the move that caused it is delivered. Moving from a parent onto a child is a leave
//   of the parent. Disabled controls count here (and for hints), as the system's hover finds
//   them, though their presses and moves go to the parent.
// - Focus: WM_KILLFOCUS to the old owner, then WM_SETFOCUS to the new one. A press focuses a
//   control with TabStop; a press in another top-level window than the focused control's gives
//   the focus to that window's form first (a popup's press takes none). Both happen before the
//   press is delivered. Activating a form focuses its active control, activating a popup the
//   popup; a popup that hides gives the activation back to its owner. When the keyboard goes
//   to another program the focused control gets WM_KILLFOCUS (WM_SETFOCUS on the return).
// - Wheel: WM_MOUSEWHEEL goes to the window under the pointer (to the focused control only
//   when the pointer is over no window of the program), one message of ±120 per notch; a
//   window's default handling passes it on to its parent.
// - Keys: the hooks see WM_KEYDOWN first, then the focused control gets CN_KEYDOWN and, when
//   that answers 0, WM_KEYDOWN (the form's OnKeyDown first with KeyPreview); control keys and
//   text input then arrive as WM_CHAR.
// - Hooks: TApplication::OnMessage, then every TApplicationEvents, the most recently created
//   first, see every posted message and every input message (never sent ones);
//   CancelDispatch stops the rest; Handled stops the dispatch.
// - Timers fire from the loop, in the order they fall due; a changed Interval or Enabled starts
//   the count again, and a timer without OnTimer does not run (its count starts with the handler). With the virtual clock (tests) time moves only by AdvanceTime, or jumps to
//   the next timer where a loop would wait.
// - Messages: Perform and SendMessage are synchronous; PostMessage (any thread, 64-bit
//   parameters) queues in the platform library, and a modal loop takes one message at a time.
#pragma once
#include "Backend.h"
#include "Classes.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Graphics.h"
#include "Layout.h"
#include "StdCtrls.h"
#include "SysInfo.h"
#include "VclMessages.h"
#include "VclTypes.h"
