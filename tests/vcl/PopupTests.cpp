// Popups that their parent only owns, the activation of windows that are not forms, and the
// keyboard going to another program.
#include "PopupProbe.h"
#include "WindowTestSupport.h"

namespace {

struct Scene {
  TForm* form;
  TPanel* panel;
  Probe* field;
  Probe* popup;
};

// A form at (100, 100) with a panel, a focused field on it, and a popup owned by the panel at
// (150, 150) on the screen, 60 x 40, shown.
Scene MakeScene(LayerTest* t, Log* log) {
  Scene s;
  s.form = new TForm(nullptr);
  s.form->SetBounds(100, 100, 200, 120);
  s.form->SetColor(clBlack);
  s.panel = new TPanel(s.form);
  s.panel->SetParent(s.form);
  s.panel->SetParentBackground(false);
  s.panel->SetColor(0x00222222);
  s.panel->SetBounds(10, 10, 150, 100);
  s.field = new Probe(log, "field", false, 0x00404040);
  s.field->TabStop = true;
  s.field->SetParent(s.panel);
  s.field->SetBounds(5, 5, 30, 20);
  s.form->Show();
  s.field->SetFocus();
  s.popup = new Probe(log, "popup", true, 0x000000C0);
  s.popup->Hide();
  s.popup->SetParent(s.panel);
  s.popup->SetBounds(150, 150, 60, 40);
  s.popup->Show();
  Application->ProcessMessages();
  (void)t;
  return s;
}

TEST_F(LayerTest, AnOwnedPopupStandsOnTheScreenByItself) {
  Log log;
  Scene s = MakeScene(this, &log);
  Probe* p = s.popup;
  EXPECT_TRUE(p->IsTopLevel());
  EXPECT_FALSE(s.field->IsTopLevel());
  EXPECT_EQ(p->TopLevel(), p);
  EXPECT_EQ(p->ClientToScreen(TPoint(3, 4)), TPoint(153, 154));
  EXPECT_EQ(p->ScreenToClient(TPoint(160, 170)), TPoint(10, 20));
  EXPECT_EQ(p->ClientToParent(TPoint(0, 0)), TPoint(40, 40));  // the panel's client point beneath it
  ASSERT_FALSE(Application->TopWindows().empty());
  EXPECT_EQ(Application->TopWindows().front(), p);
  // Shown without taking the activation or the focus.
  EXPECT_EQ(Application->ActiveWindow(), s.form);
  EXPECT_EQ(Application->FocusedControl(), s.field);
  EXPECT_EQ(log.Join(), "field.setfocus");

  // Its own buffer holds its face; the form beneath it shows the panel, not the popup.
  auto own = Application->WindowPixels(p);
  ASSERT_EQ(own->width, 60);
  EXPECT_EQ(Argb(own, 0, 0), 0xC00000u);
  EXPECT_EQ(Argb(own, 59, 39), 0xC00000u);
  EXPECT_EQ(Argb(Application->WindowPixels(s.form), 50, 50), 0x222222u);
  EXPECT_EQ(s.panel->ControlAtPos(TPoint(45, 45), false, true), nullptr);

  // Its invalidation and device context are its own.
  Application->PaintAll();
  p->Invalidate();
  EXPECT_TRUE(s.form->TopWindow()->dirty.IsEmpty());
  EXPECT_FALSE(p->TopWindow()->dirty.IsEmpty());
  Application->PaintAll();
  HDC dc = GetDC(p->Handle());
  FillLogicalRect(dc, TRect(0, 0, 5, 5), 0x0000FF00);
  ReleaseDC(p->Handle(), dc);
  EXPECT_EQ(Argb(Application->WindowPixels(p), 2, 2), 0x00FF00u);
  EXPECT_EQ(Argb(Application->WindowPixels(s.form), 52, 52), 0x222222u);

  // Presses on it go to it, in its own coordinates, and take no focus; the rest go to the form.
  log.Clear();
  Application->InjectMouseMove(160, 160);
  Application->InjectMouseDown(mbLeft, 160, 160);
  Application->InjectMouseUp(mbLeft, 160, 160);
  Application->InjectMouseMove(250, 200);
  Application->InjectMouseDown(mbLeft, 250, 200);
  Application->InjectMouseUp(mbLeft, 250, 200);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "popup.press@10:10");
  EXPECT_EQ(Application->FocusedControl(), s.field);

  // Moving it moves it on the screen only.
  p->SetBounds(400, 300, 60, 40);
  EXPECT_EQ(p->ClientToScreen(TPoint(0, 0)), TPoint(400, 300));
  EXPECT_EQ(Argb(Application->WindowPixels(s.form), 50, 50), 0x222222u);
  delete p;
  delete s.form;
}

TEST_F(LayerTest, AnActivatedPopupTakesTheFocusAndHidingGivesItBack) {
  Log log;
  Scene s = MakeScene(this, &log);
  log.Clear();
  SetActiveWindow(s.popup->Handle());
  EXPECT_EQ(Application->ActiveWindow(), s.popup);
  EXPECT_EQ(Application->FocusedControl(), s.popup);
  EXPECT_EQ(s.form->ActiveControl, s.field);  // the form keeps its own
  Application->InjectKeyDown(VK_DOWN);
  Application->InjectKeyUp(VK_DOWN);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "field.killfocus,popup.setfocus,popup.key40");

  // Reactivating the form focuses its active control.
  log.Clear();
  SetActiveWindow(s.form->Handle());
  EXPECT_EQ(log.Join(), "popup.killfocus,field.setfocus");

  // A focused popup that hides gives the activation back to its owner's window.
  SetActiveWindow(s.popup->Handle());
  log.Clear();
  s.popup->Hide();
  EXPECT_EQ(log.Join(), "popup.killfocus,field.setfocus");
  EXPECT_EQ(Application->ActiveWindow(), s.form);
  delete s.popup;
  delete s.form;
}

TEST_F(LayerTest, TheKeyboardGoingToAnotherProgramTakesTheFocusAway) {
  Log log;
  Scene s = MakeScene(this, &log);
  log.Clear();
  Application->InjectProgramFocus(false);
  Application->ProcessMessages();
  EXPECT_FALSE(Application->ProgramFocused());
  EXPECT_EQ(Application->FocusedControl(), nullptr);
  Application->InjectProgramFocus(true);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "field.killfocus,field.setfocus");
  EXPECT_EQ(Application->FocusedControl(), s.field);

  // A popup that closes when it loses the focus closes; the focus comes back to the form's
  // control only when the user does.
  s.popup->HideOnKillFocus = true;
  SetActiveWindow(s.popup->Handle());
  log.Clear();
  Application->InjectProgramFocus(false);
  Application->ProcessMessages();
  EXPECT_FALSE(s.popup->Visible());
  EXPECT_EQ(log.Join(), "popup.killfocus");
  EXPECT_EQ(Application->FocusedControl(), nullptr);
  Application->InjectProgramFocus(true);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "popup.killfocus,field.setfocus");

  // Focus passing between the program's own windows is no loss.
  TForm* other = new TForm(nullptr);
  other->SetBounds(400, 100, 100, 100);
  other->Show();
  EXPECT_TRUE(Application->ProgramFocused());
  EXPECT_EQ(Application->FocusedControl(), other);
  delete other;
  delete s.popup;
  delete s.form;
}

}  // namespace
