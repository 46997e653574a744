// The dialog frame: its pixels, the close button, and the drag by the caption band.
#include "ControlsFixture.h"

namespace {

// The fixture for the dialog frame tests. Build only creates and places the objects; each test
// then sets its own handlers and decides whether to Show the form or run it modally. The panel is
// owned by the form, so each test ends by deleting `dialog` alone. `log` is filled by the panel's
// OnMouseDown, whose lambda holds `this`.
class DialogPanels : public ControlsTest {
 protected:
  // A 377 x 200 dialog at (300, 200) filled by its panel.
  void Build() {
    dialog = new TForm(nullptr);
    dialog->SetBounds(300, 200, 377, 200);
    panel = new TGeneralDialogPanel(dialog);
    panel->SetParent(dialog);
    panel->SetAlign(alClient);
    panel->SetCaption(u"导出");
    panel->Font()->SetColor(0x00CFB9AB);
    // Records the presses that reach the panel's own event. The drag test uses this to tell a
    // press passed on, such as "down@5:10", from one that moved the dialog, which leaves the log
    // empty.
    panel->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
      log.Add("down@" + std::to_string(x) + ":" + std::to_string(y));
    };
  }
  TForm* dialog = nullptr;
  TGeneralDialogPanel* panel = nullptr;
  Log log;
};

TEST_F(DialogPanels, FrameBandAndCloseButton) {
  Build();
  dialog->Show();
  Application->ProcessMessages();
  const int W = 377, H = 200;
  EXPECT_EQ(PixelOf(panel, 0, 0), TColor(0x007E736B));
  EXPECT_EQ(PixelOf(panel, W - 1, 0), TColor(0x007E736B));
  EXPECT_EQ(PixelOf(panel, 0, H - 1), TColor(0x007E736B));
  EXPECT_EQ(PixelOf(panel, W - 1, H - 1), TColor(0x007E736B));
  // One pixel in from a corner, along either edge, the frame already has its lighter colour, so
  // the darker corner is a single pixel.
  EXPECT_EQ(PixelOf(panel, 1, 0), TColor(0x00AA9C91));
  EXPECT_EQ(PixelOf(panel, W - 2, H - 1), TColor(0x00AA9C91));
  EXPECT_EQ(PixelOf(panel, 0, 1), TColor(0x00AA9C91));
  EXPECT_EQ(PixelOf(panel, W - 1, H - 2), TColor(0x00AA9C91));
  // The band is closed by a dark line in row 24 between two lighter ones in rows 23 and 25; the
  // face colour continues above and below.
  EXPECT_EQ(PixelOf(panel, 5, 23), TColor(0x00867E76));
  EXPECT_EQ(PixelOf(panel, 5, 24), TColor(0x00292420));
  EXPECT_EQ(PixelOf(panel, 5, 25), TColor(0x00867E76));
  EXPECT_EQ(PixelOf(panel, W - 2, 24), TColor(0x00292420));
  EXPECT_EQ(PixelOf(panel, 5, 100), TColor(0x004D4641));
  EXPECT_EQ(PixelOf(panel, 5, 10), TColor(0x004D4641));
  // The title centred in the band.
  TBitmap scratch;
  scratch.SetSize(1, 1);
  // The title is measured in the panel's own font, or the expected place would be wrong. For an
  // extent of 24, x is (377 - 24) / 2 + 1 = 177.
  scratch.Canvas()->Font()->Assign(*panel->Canvas()->Font());
  TSize e = scratch.Canvas()->TextExtent(u"导出");
  int x = (W - e.cx) / 2 + 1;
  EXPECT_TRUE(InkedWith(panel, TRect(x, 1, x + e.cx, 23), 0x004D4641, 0x00CFB9AB));
  // InkOf returns the ground itself only when no pixel differs, so this proves that nothing is
  // drawn left of the title.
  EXPECT_EQ(InkOf(panel, TRect(1, 1, x - 1, 23), 0x004D4641), TColor(0x004D4641));
  // The close button at the top right, on the dialog's face.
  CBTPNButton* close = panel->CloseButton();
  EXPECT_EQ(close->BoundsRect(), TRect(352, 3, 375, 21));
  EXPECT_EQ(close->ImgStates(), 3);
  EXPECT_EQ(close->Hint(), u"关闭");
  EXPECT_EQ(PixelOf(close, 0, 0), TColor(0x004D4641));
  // It follows the right edge.
  dialog->SetWidth(300);
  // The button is 23 wide and keeps its gap of 2 to the right edge (377 - 375), so its left moves
  // from 352 to 275.
  EXPECT_EQ(close->Left(), 300 - 23 - 2);
  delete dialog;
}

TEST_F(DialogPanels, TheBandDragsTheDialog) {
  Build();
  dialog->Show();
  Application->ProcessMessages();
  struct Press {
    int x, y;
    TMouseButton button;
    bool drags;
  } presses[] = {
      {5, 10, mbLeft, false},    // the left margin
      {200, 10, mbLeft, true},   // the band
      {200, 30, mbLeft, false},  // the body
      {340, 10, mbLeft, false},  // the right margin, by the close button
      {200, 10, mbRight, true},  // any button
  };
  for (const Press& p : presses) {
    log.Clear();
    // Read afresh for each press, because a row that drags leaves the dialog 30 right and 20 down
    // for the rows after it.
    int left = dialog->Left(), top = dialog->Top();
    int sx = left + p.x, sy = top + p.y;
    Application->InjectMouseMove(sx, sy);
    Application->InjectMouseDown(p.button, sx, sy);
    Application->InjectMouseMove(sx + 30, sy + 20);
    Application->InjectMouseUp(p.button, sx + 30, sy + 20);
    Application->AdvanceTime(1000);
    if (p.drags) {
      EXPECT_EQ(dialog->Left(), left + 30) << p.x << "," << p.y;
      EXPECT_EQ(dialog->Top(), top + 20);
      EXPECT_EQ(log.Join(), "");
    } else {
      EXPECT_EQ(dialog->Left(), left) << p.x << "," << p.y;
      EXPECT_EQ(log.Join(), "down@" + std::to_string(p.x) + ":" + std::to_string(p.y));
    }
  }
  delete dialog;
}

TEST_F(DialogPanels, CloseEndsAModalDialogWithCancelThenOnCanceled) {
  Build();
  Log order;
  int canceled = 0;
  panel->OnCanceled = [&](TObject* s) {
    // The sender must be the panel, not the button that was clicked.
    if (s == panel) ++canceled;
    order.Add("canceled");
  };
  dialog->OnCloseQuery = [&](TObject*, bool&) { order.Add("closequery"); };
  // The click is injected before ShowModal, since that call returns only once the dialog has
  // ended. The point (360, 10) of the dialog lies inside the close button's 352..375 by 3..21.
  Application->InjectMouseMove(300 + 360, 200 + 10);
  Application->InjectClick(300 + 360, 200 + 10);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(canceled, 1);
  EXPECT_EQ(order.Join(), "canceled,closequery");
  delete dialog;
}

TEST_F(DialogPanels, CloseOnAWindowThatIsNotModalClosesItFirst) {
  Build();
  dialog->Show();
  Log order;
  // Looks at Visible at the moment of the event, to prove the form is already hidden when
  // OnCanceled runs, the reverse of the modal order.
  panel->OnCanceled = [&](TObject*) { order.Add(dialog->Visible() ? "canceled-open" : "canceled-closed"); };
  dialog->OnClose = [&](TObject*, TCloseAction&) { order.Add("close"); };
  Application->InjectClick(300 + 360, 200 + 10);
  Application->ProcessMessages();
  EXPECT_EQ(order.Join(), "close,canceled-closed");
  EXPECT_EQ(dialog->ModalResult(), mrCancel);
  delete dialog;
}

}  // namespace
