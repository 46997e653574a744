// The drop-down selector: opening and placing its list, the rows it shows, keys, choosing,
// closing, its scroll bar, and the rows and thumb by pixels.
#include "ComboBoxComponent.h"
#include "ControlsFixture.h"
#include "Neighbours.h"

namespace {

const TColor kListBack = 3090983, kListFrame = 7696234, kRowHot = 5261635, kText = 12429980;

class ComboTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    neighbours::Reset();
    form = MakeForm(400, 300);
    combo = new TComboBoxComponent(form);
    combo->SetParent(form);
    combo->SetBounds(20, 30, 120, 24);
    combo->OnChange = [this](TComboBoxItem* item, int index) {
      log.Add("change" + std::to_string(index) + (combo->DropList()->Visible() ? "-open" : ""));
      (void)item;
    };
    list = combo->DropList();
    list->OnHide = [this, hide = list->OnHide](TObject* s) {
      log.Add("hide");
      hide(s);
    };
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete form;
    ControlsTest::TearDown();
  }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) combo->AddItem(u"条目" + vcl::FromUtf8(std::to_string(i)))->m_data = 100 + i;
  }
  // A click on the face (press and release, the pointer resting there).
  void ClickFace() {
    TPoint p = combo->ClientToScreen(TPoint(40, 12));
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
  }
  void OnList(int x, int y, bool press, bool release) {
    TPoint p = list->ClientToScreen(TPoint(x, y));
    Application->InjectMouseMove(p.X, p.Y);
    if (press) Application->InjectMouseDown(mbLeft, p.X, p.Y);
    if (release) Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
  }
  void Key(WORD k) {
    Application->InjectKeyDown(k);
    Application->InjectKeyUp(k);
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
  TComboBoxComponent* combo = nullptr;
  TDropListView* list = nullptr;
  Log log;
};

TEST_F(ComboTest, AnEmptySelectorOpensAnEmptyList) {
  ClickFace();
  ASSERT_TRUE(list->Visible());
  EXPECT_TRUE(list->IsTopLevel());
  EXPECT_EQ(list->Height(), 10);
  EXPECT_EQ(list->ListHeight(), 10);
  EXPECT_EQ(list->ItemsCount(), 0);
  EXPECT_FALSE(list->ScrollBar()->Visible());
  EXPECT_EQ(Application->FocusedControl(), list);
  EXPECT_EQ(combo->ListState(), 1);
  EXPECT_TRUE(combo->Down());
  // A release inside does nothing; a press inside closes it.
  TPoint p = list->ClientToScreen(TPoint(10, 5));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_TRUE(list->Visible());
  OnList(10, 5, true, true);
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(combo->ListState(), 2);
  EXPECT_FALSE(combo->Down());
  EXPECT_EQ(Application->ActiveWindow(), form);
}

TEST_F(ComboTest, TwelveEntriesInFiveRowsOfTwenty) {
  Fill(12);
  ClickFace();
  ASSERT_TRUE(list->Visible());
  EXPECT_EQ(list->BoundsRect(), TRect(120, 154, 240, 254));  // under the face, as wide
  EXPECT_EQ(list->Height(), 100);
  TDropListScrollBar* bar = list->ScrollBar();
  EXPECT_TRUE(bar->Visible());
  int min = -1, max = -1;
  bar->GetRange(&min, &max);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 11);
  EXPECT_EQ(bar->GetPageSize(), 5);
  EXPECT_EQ(bar->GetPosition(), 0);
  EXPECT_EQ(bar->BoundsRect(), TRect(120 - 14 - 1, 1, 120 - 1, 99));
  EXPECT_EQ(list->ItemAreaWidth(), bar->Left());
  EXPECT_EQ(list->First(), 0);
  EXPECT_EQ(list->Last(), 5);
  EXPECT_EQ(list->Hover(), -1);
}

TEST_F(ComboTest, OpensAtTheSelectionAndPagesByKeys) {
  Fill(12);
  combo->SetDefaultItem(10);
  EXPECT_EQ(combo->Caption(), u"条目10");
  ClickFace();
  EXPECT_EQ(list->First(), 7);
  EXPECT_EQ(list->Last(), 12);
  EXPECT_EQ(list->Hover(), 10);
  EXPECT_EQ(list->ScrollBar()->GetPosition(), 7);
  Key(VK_ESCAPE);
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(log.Join(), "hide");
  // Down from the bottom row of 0 to 4 turns a page; Up from 5 turns back.
  combo->SetDefaultItem(4);
  log.Clear();
  ClickFace();  // closed with the pointer on the face: this press only re-arms it
  EXPECT_FALSE(list->Visible());
  ClickFace();
  ASSERT_TRUE(list->Visible());
  EXPECT_EQ(list->First(), 4);
  list->ScrollTo(0);
  EXPECT_EQ(list->First(), 0);
  Key(VK_DOWN);
  EXPECT_EQ(list->First(), 5);
  EXPECT_EQ(list->Last(), 10);
  EXPECT_EQ(list->Hover(), 5);
  Key(VK_UP);
  EXPECT_EQ(list->First(), 0);
  EXPECT_EQ(list->Hover(), 4);
  Key(VK_RETURN);
  EXPECT_EQ(log.Join(), "change4-open,hide");
  EXPECT_EQ(combo->GetDefaultItem(), 4);
}

TEST_F(ComboTest, ShowUpPutsTheListAboveTheFace) {
  Fill(3);
  combo->SetShowMode(cbShowUp);
  ClickFace();
  EXPECT_EQ(list->Height(), 60);
  EXPECT_EQ(list->Top() + list->Height(), combo->ClientToScreen(TPoint(0, 0)).Y);
  EXPECT_FALSE(list->ScrollBar()->Visible());
  EXPECT_EQ(list->ItemAreaWidth(), list->Width() - 1);
}

TEST_F(ComboTest, DefaultItemsAndRemovals) {
  Fill(4);
  combo->SetDefaultItem(2);
  combo->SetDefaultItem(4);  // the count: nothing chosen
  EXPECT_EQ(combo->Caption(), u"");
  EXPECT_EQ(combo->GetDefaultItem(), -1);
  combo->SetDefaultItem(-1);
  EXPECT_EQ(combo->GetDefaultItem(), -1);
  EXPECT_EQ(log.Join(), "");
  combo->SetDefaultItem(2);
  combo->RemoveItem(0);
  EXPECT_EQ(combo->GetDefaultItem(), 1);
  combo->RemoveItem(3);  // outside: nothing
  EXPECT_EQ(combo->GetItemsCount(), 3);
  combo->RemoveItem(1);
  EXPECT_EQ(combo->GetDefaultItem(), -1);
  EXPECT_EQ(combo->GetItem(1)->m_data, 103);
  EXPECT_EQ(combo->GetItem(3), nullptr);
  combo->Clear();
  EXPECT_EQ(combo->GetItemsCount(), 0);
  EXPECT_EQ(combo->Caption(), u"条目2");  // the face keeps its caption
}

TEST_F(ComboTest, AFacePressWhileOpenOnlyCloses) {
  Fill(3);
  ClickFace();
  ASSERT_TRUE(list->Visible());
  TPoint p = combo->ClientToScreen(TPoint(40, 12));
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(combo->ListState(), 3);
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(combo->ListState(), 0);
  EXPECT_FALSE(list->Visible());
  ClickFace();
  EXPECT_TRUE(list->Visible());
}

TEST_F(ComboTest, AChoiceChangesBeforeTheListHides) {
  Fill(6);
  ClickFace();
  // The pointer lights the row under it; a press there chooses it.
  OnList(30, 2 * 20 + 10, false, false);
  EXPECT_EQ(list->Hover(), 2);
  OnList(30, 2 * 20 + 10, true, true);
  EXPECT_EQ(log.Join(), "change2-open,hide");
  EXPECT_EQ(combo->Caption(), u"条目2");
  EXPECT_FALSE(list->Visible());
  EXPECT_FALSE(combo->Down());
  EXPECT_EQ(combo->ListState(), 2);
  // A press on another row first lights it (the pointer jumped there); the release chooses it.
  ClickFace();
  log.Clear();
  EXPECT_EQ(list->First(), 1);  // entries 1 to 5, the selection among them
  TPoint p = list->ClientToScreen(TPoint(30, 4 * 20 + 10));
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(list->Hover(), 5);
  EXPECT_TRUE(list->Visible());
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "change5-open,hide");
}

TEST_F(ComboTest, APressElsewhereOrAnotherProgramCloses) {
  Fill(3);
  auto* other = new TPanel(form);
  other->SetParent(form);
  other->SetBounds(250, 200, 50, 50);
  ClickFace();
  ASSERT_TRUE(list->Visible());
  Application->InjectMouseMove(370, 320);
  Application->InjectMouseDown(mbLeft, 370, 320);
  Application->InjectMouseUp(mbLeft, 370, 320);
  Application->ProcessMessages();
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(combo->ListState(), 2);
  EXPECT_EQ(log.Join(), "hide");
  ClickFace();
  ASSERT_TRUE(list->Visible());
  log.Clear();
  Application->InjectProgramFocus(false);
  Application->ProcessMessages();
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(log.Join(), "hide");
  Application->InjectProgramFocus(true);
  Application->ProcessMessages();
  EXPECT_EQ(Application->FocusedControl(), form);
}

// A release on the bottom edge names the row past the last entry: it chooses and lights nothing.
TEST_F(ComboTest, ARowPastTheEntriesChoosesNothing) {
  Fill(12);
  combo->SetDefaultItem(10);
  ClickFace();
  ASSERT_EQ(list->First(), 7);
  // A press right of the rows (on the frame) does nothing but hold the mouse; the release
  // comes on the bottom edge.
  TPoint frame = list->ClientToScreen(TPoint(list->Width() - 1, 30)), edge = list->ClientToScreen(TPoint(30, 100));
  Application->InjectMouseMove(frame.X, frame.Y);
  Application->InjectMouseDown(mbLeft, frame.X, frame.Y);
  Application->InjectMouseMove(edge.X, edge.Y);
  Application->InjectMouseUp(mbLeft, edge.X, edge.Y);
  Application->ProcessMessages();
  EXPECT_TRUE(list->Visible());
  EXPECT_EQ(list->Hover(), 10);
  EXPECT_EQ(log.Join(), "");
  Key(VK_RETURN);
  EXPECT_EQ(log.Join(), "change10-open,hide");
}

TEST_F(ComboTest, TheBarAndTheListMoveTogether) {
  Fill(12);
  ClickFace();
  TDropListScrollBar* bar = list->ScrollBar();
  const int t = bar->ThumbTop(), l = bar->ThumbLength();
  EXPECT_EQ(t, 14);
  EXPECT_EQ(l, std::max(14, (98 - 28) * 5 / 12));
  // The track below the thumb: a page for the list and the bar alike.
  TPoint p = bar->ClientToScreen(TPoint(7, 80));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(list->First(), 5);
  EXPECT_EQ(bar->GetPosition(), 5);
  EXPECT_TRUE(list->Visible());
  // The up arrow, held: once, then after 200 ms every 100 ms, side by side.
  TPoint up = bar->ClientToScreen(TPoint(7, 5));
  Application->InjectMouseMove(up.X, up.Y);
  Application->InjectMouseDown(mbLeft, up.X, up.Y);
  Application->ProcessMessages();
  EXPECT_EQ(list->First(), 4);
  EXPECT_EQ(bar->GetPosition(), 4);
  Application->AdvanceTime(200);
  EXPECT_EQ(list->First(), 4);
  Application->AdvanceTime(100);
  EXPECT_EQ(list->First(), 3);
  EXPECT_EQ(bar->GetPosition(), 3);
  Application->AdvanceTime(1000);
  EXPECT_EQ(list->First(), 0);
  EXPECT_EQ(bar->GetPosition(), 0);
  Application->InjectMouseUp(mbLeft, up.X, up.Y);
  Application->ProcessMessages();
  // The wheel: a line a notch.
  OnList(30, 30, false, false);
  Application->InjectWheel(-120);
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(list->First(), 2);
  EXPECT_EQ(bar->GetPosition(), 2);
  // The thumb dragged to the end tracks the list to its last page.
  TPoint th = bar->ClientToScreen(TPoint(7, bar->ThumbTop() + 3));
  Application->InjectMouseMove(th.X, th.Y);
  Application->InjectMouseDown(mbLeft, th.X, th.Y);
  Application->InjectMouseMove(th.X, th.Y + 200);
  Application->ProcessMessages();
  EXPECT_EQ(list->First(), 7);
  Application->InjectMouseUp(mbLeft, th.X, th.Y + 200);
  Application->ProcessMessages();
  EXPECT_EQ(bar->GetPosition(), 7);
  EXPECT_TRUE(list->Visible());
}

TEST_F(ComboTest, AShortThumbIsRaisedToFourteenPixels) {
  TDropListScrollBar* bar = list->ScrollBar();
  bar->SetBounds(0, 0, 14, 128);  // a track of 100
  bar->SetRange(0, 99, false);
  bar->SetPageSize(5, false);
  EXPECT_EQ(bar->ThumbLength(), 14);
  bar->SetPageSize(20, false);
  EXPECT_EQ(bar->ThumbLength(), 20);
  bar->SetPageSize(100, false);  // everything visible
  EXPECT_EQ(bar->ThumbLength(), 0);
  bar->SetRange(0, -1, false);  // no range at all
  bar->SetPageSize(0, false);
  EXPECT_EQ(bar->ThumbLength(), 0);
  struct Zone {
    int y, zone;
  } zones[] = {{-1, -1}, {0, 0}, {13, 0}, {14, 3}, {113, 3}, {114, 1}, {127, 1}, {128, -1}};
  for (const Zone& z : zones) EXPECT_EQ(bar->HitTest(7, z.y), z.zone) << z.y;
}

TEST_F(ComboTest, RowsAndThumbByPixels) {
  Fill(12);
  combo->SetDefaultItem(1);
  ClickFace();
  Application->PaintAll();
  const int W = list->Width();
  EXPECT_EQ(PixelOf(list, 0, 0), kListFrame);
  EXPECT_EQ(PixelOf(list, W - 1, 50), kListFrame);
  EXPECT_EQ(PixelOf(list, 50, 99), kListFrame);
  // The selection opens at the top row, lit (pixel rows 1 to 18); between rows the
  // background shows.
  ASSERT_EQ(list->First(), 1);
  EXPECT_EQ(PixelOf(list, 2, 1), kRowHot);
  EXPECT_EQ(PixelOf(list, 2, 18), kRowHot);
  EXPECT_EQ(PixelOf(list, list->ItemAreaWidth() - 1, 10), kRowHot);
  EXPECT_EQ(PixelOf(list, list->ItemAreaWidth(), 10), TColor(2301725));  // the bar's edge
  EXPECT_EQ(PixelOf(list, 2, 19), kListBack);
  EXPECT_EQ(PixelOf(list, 2, 20), kListBack);
  EXPECT_EQ(PixelOf(list, 2, 25), kListBack);
  EXPECT_TRUE(InkedWith(list, TRect(4, 2, 60, 18), kRowHot, kText));
  EXPECT_TRUE(InkedWith(list, TRect(4, 22, 60, 38), kListBack, kText));
  EXPECT_EQ(InkOf(list, TRect(1, 1, 4, 18), kRowHot), kRowHot);  // the text starts at x 4
  // The thumb: its frame, corners and body; the track and the edge columns.
  TDropListScrollBar* bar = list->ScrollBar();
  int t = bar->ThumbTop(), l = bar->ThumbLength();
  ASSERT_GT(l, 0);
  EXPECT_EQ(PixelOf(bar, 0, 20), TColor(2301725));
  EXPECT_EQ(PixelOf(bar, 13, 20), TColor(2301725));
  EXPECT_EQ(PixelOf(bar, 2, t + 1), TColor(2696226));
  EXPECT_EQ(PixelOf(bar, 5, t), TColor(2696226));
  EXPECT_EQ(PixelOf(bar, 2, t), TColor(3222569));
  EXPECT_EQ(PixelOf(bar, 11, t + l - 1), TColor(3222569));
  EXPECT_EQ(PixelOf(bar, 1, t + 2), TColor(4735548));
  EXPECT_EQ(PixelOf(bar, 5, t + l / 2 - 3), TColor(1973017));
  EXPECT_EQ(PixelOf(bar, 4, t + l / 2 - 2), TColor(3485484));
  EXPECT_EQ(PixelOf(bar, 5, t + l - 2), TColor(3090983));
  EXPECT_EQ(PixelOf(bar, 5, t + l + 2), TColor(4735548));
  // Hovering the thumb lights it.
  TPoint p = bar->ClientToScreen(TPoint(7, t + 2));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(bar, 5, t + l - 2), TColor(5787722));
  EXPECT_EQ(PixelOf(bar, 2, t), TColor(4011827));
}

}  // namespace
