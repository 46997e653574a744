// The table view and the list view base: units and pages, recycled row objects, selection,
// hover, icons and the scroll while a row is dragged, through the layer's input path.
#include "ControlsFixture.h"

namespace {

// Drives the table view and its list subclass with injected mouse, wheel and scroll messages, then
// checks scroll positions, reused row objects, logged clicks and painted pixels. The Tables
// fixture feeds a view through lambdas that read its rows vector, so a test can change the data
// under a live view and refresh it. The Lists fixture uses a subclass whose overrides paint a flat
// colour per state and log clicks. Rows appear after RefreshRows, so the fixtures set up
// callbacks, size and data before that call, and deleting the form ends a test.
const TColor kRowLooks[4] = {0x00202020, 0x00505050, 0x00909090, 0x00D0D0D0};
// Indexed by icon state 0 to 2, one look fewer than the rows have; DrawIcon returns early on a
// higher state so that it does not read past the end.
const TColor kIconLooks[3] = {0x000000A0, 0x0000A000, 0x00A00000};

// A table view fed by lambdas, counting the row objects it is asked to fill.
class Tables : public ControlsTest {
 protected:
  TTableView* Table(std::vector<int> heights, int viewHeight) {
    form = MakeForm(300, 300);
    auto* t = new TTableView(form);
    t->SetParent(form);
    t->SetBounds(10, 10, 200, viewHeight);
    rows = std::move(heights);
    // The callbacks read rows through this at call time, so replacing the vector is enough for the
    // next refresh to see other data.
    t->OnMDNum = [this](TTableView*) { return intptr_t(rows.size()); };
    t->OnCellHgt = [this](TTableView*, int i) { return intptr_t(rows[size_t(i)]); };
    t->OnMDCell = [this, t](TTableView*, int row) -> intptr_t {
      // The callback passes its object back as an integer, and 0 means there is none for a row
      // outside the data.
      if (row < 0 || row >= int(rows.size())) return 0;
      // An object handed back here is reused and counted in refilled; null means a new one must be
      // made, owned by the view, and counted in made.
      TStateBtn* c = t->CellOfRow(row);
      if (!c) {
        c = new TStateBtn(t);
        ++made;
      } else {
        ++refilled;
      }
      c->Index = row;
      return reinterpret_cast<intptr_t>(c);
    };
    return t;
  }
  // The row each object shows, and where, as the last paint placed them.
  static std::vector<std::pair<int, int>> Placed(TTableView* t) {
    std::vector<std::pair<int, int>> out;
    // An object without height is not on show, so it is skipped; the rest keep the order of
    // Cells().
    for (TStateBtn* c : t->Cells())
      if (c->Height > 0) out.push_back({c->Index, c->Top});
    return out;
  }
  std::vector<int> rows;
  int made = 0, refilled = 0;
  TForm* form = nullptr;
};

// Scrolling counts in units as high as the lowest row. Heights 18, 18 and 36 give a unit of 18, so
// the rows end at units 1, 2 and 4, and a view of 30 pixels holds 30 / 18 = 1 whole unit.
TEST_F(Tables, UnitsFollowTheLowestRow) {
  TTableView* t = Table({18, 18, 36}, 30);
  ASSERT_TRUE(t->RefreshRows(-1, 10, 0));
  EXPECT_EQ(t->UnitPixels(), 18);
  EXPECT_EQ(t->UnitEnd(0), 1);
  EXPECT_EQ(t->UnitEnd(1), 2);
  EXPECT_EQ(t->UnitEnd(2), 4);
  EXPECT_EQ(t->TotalUnits(), 4);
  EXPECT_EQ(t->PageUnits(), 1);
  // Unit 3 is the second half of row 2, which starts at unit 2, so that row is placed one unit
  // above the view, at -18.
  t->ScrollTo(11, 3);
  EXPECT_EQ(t->GetTopRow(), 2);
  EXPECT_EQ(Placed(t), (std::vector<std::pair<int, int>>{{2, -18}}));
  // The last visible row is reported as one past it: row 2 is on show and the answer is 3.
  EXPECT_EQ(t->LastVisibleRow(), 3);
  EXPECT_TRUE(t->IsRowVisible(2));
  EXPECT_FALSE(t->IsRowVisible(1));
  EXPECT_EQ(t->ScrollBar()->GetPosition(), 3);
  delete form;
}

// With HgtSmall at 6 a row of 18 spans three units and a page is 90 / 6 = 15. One wheel notch
// moves one unit, so row 0 stays the top row but is drawn at -6.
TEST_F(Tables, ASmallUnitScrollsAThirdOfARowANotch) {
  TTableView* t = Table(std::vector<int>(20, 18), 90);
  t->HgtSmall = 6;
  ASSERT_TRUE(t->RefreshRows(-1, 10, 0));
  EXPECT_EQ(t->UnitPixels(), 6);
  EXPECT_EQ(t->UnitEnd(0), 3);
  EXPECT_EQ(t->PageUnits(), 15);
  // The pointer is put over the view before the wheel turns; screen (150, 150) is (40, 40) in the
  // view.
  Application->InjectMouseMove(150, 150);
  Application->ProcessMessages();
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(t->TopUnit(), 1);
  EXPECT_EQ(t->GetTopRow(), 0);
  EXPECT_EQ(Placed(t)[0], std::make_pair(0, -6));
  delete form;
}

TEST_F(Tables, ARowToShowPastTheEndShowsTheLastPage) {
  TTableView* t = Table(std::vector<int>(20, 18), 90);
  // Five rows of 18 fill the 90 pixels, so row 50 of 20 is held back to top row 20 - 5 = 15, while
  // row 7 can stand at the top as asked.
  ASSERT_TRUE(t->RefreshRows(50, 10, -1));
  EXPECT_EQ(t->GetTopRow(), 15);
  EXPECT_EQ(t->LastVisibleRow(), 20);
  ASSERT_TRUE(t->RefreshRows(7, 10, -1));
  EXPECT_EQ(t->GetTopRow(), 7);
  delete form;
}

// At the ends the position stays put and the owner is called instead, once per message.
TEST_F(Tables, AScrollAboveTheTopAsksTheOwner) {
  TTableView* t = Table(std::vector<int>(20, 18), 90);
  int tops = 0, bottoms = 0;
  t->OnMDTop = [&](TTableView*) { return intptr_t(++tops); };
  t->OnMDBottom = [&](TTableView*) { return intptr_t(++bottoms); };
  ASSERT_TRUE(t->RefreshRows(-1, 10, 0));
  t->Perform(WM_VSCROLL, SB_LINEUP, 0);  // the first only finds the top
  EXPECT_EQ(tops, 0);
  t->Perform(WM_VSCROLL, SB_LINEUP, 0);
  t->Perform(WM_VSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(tops, 2);
  EXPECT_EQ(t->TopUnit(), 0);
  t->ScrollTo(13, 0);
  EXPECT_EQ(t->TopUnit(), 15);
  // After the jump to the end at unit 15, the first step down already asks, unlike the first step
  // up above.
  t->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(bottoms, 1);
  EXPECT_EQ(t->TopUnit(), 15);
  delete form;
}

TEST_F(Tables, NoRowsOrAZeroHeightGiveAnEmptyView) {
  struct Case {
    std::vector<int> heights;
  };
  // No rows at all, a zero height between good ones, and a negative height: one bad row is enough
  // to empty the whole view.
  const Case cases[] = {{{}}, {{18, 0, 18}}, {{18, -2}}};
  for (const Case& c : cases) {
    TTableView* t = Table(std::vector<int>(30, 18), 90);
    // The view is first filled, with its scroll bar showing and a row selected, so that the
    // failing refresh has something to clear.
    ASSERT_TRUE(t->RefreshRows(-1, 10, 0));
    ASSERT_TRUE(t->ScrollBar()->Visible());
    t->IndSel = 3;
    rows = c.heights;
    EXPECT_FALSE(t->RefreshRows(-1, 10, 0));
    EXPECT_EQ(t->IndSel, -1);
    EXPECT_TRUE(t->Cells().empty());
    EXPECT_EQ(t->GetCount(), 0);
    EXPECT_FALSE(t->ScrollBar()->Visible());
    EXPECT_EQ(t->LastVisibleRow(), 0);
    // A scroll message and a paint must also get through with no rows to work on.
    t->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    Application->ProcessMessages();
    delete form;
  }
  // Without the callbacks there is nothing to show either.
  form = MakeForm();
  auto* bare = new TTableView(form);
  bare->SetParent(form);
  EXPECT_FALSE(bare->RefreshRows(-1, 10, 0));
  delete form;
}

// Mend: a view refreshed before it is laid out (no height) takes the lowest row as its unit and
// a page of no units, where the rule would divide by zero.
TEST_F(Tables, AViewWithoutHeightStillRefreshes) {
  TTableView* t = Table({18, 24, 30}, 0);
  ASSERT_TRUE(t->RefreshRows(-1, 10, 0));
  EXPECT_EQ(t->UnitPixels(), 18);
  EXPECT_EQ(t->PageUnits(), 0);
  // The number of row objects is the page plus two, so two exist even with a page of 0.
  EXPECT_EQ(t->CellCount(), 2);
  t->ScrollTo(11, 2);
  t->SetBounds(10, 10, 200, 100);
  ASSERT_TRUE(t->RefreshRows(-1, 10, 0));
  // Once the view has a height, a new refresh works the page out again: 100 / 18 = 5.
  EXPECT_EQ(t->PageUnits(), 5);
  delete form;
}

// A view of 180 holds ten rows of 18 and keeps 10 + 2 = 12 objects. A single step shifts them and
// fills the one row that comes in; a jump to rows not held fills the twelve again.
TEST_F(Tables, AStepFillsAtMostOneRowAJumpFillsThemAll) {
  TTableView* t = Table(std::vector<int>(100, 18), 180);
  ASSERT_TRUE(t->RefreshRows(-1, 10, 0));
  EXPECT_EQ(t->CellCount(), 12);
  EXPECT_EQ(made, 12);
  EXPECT_EQ(refilled, 0);
  for (int i = 1; i <= 30; ++i) {
    // Reset before each step so that the count covers that step alone.
    refilled = 0;
    t->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_LE(refilled, 1) << i;
    EXPECT_EQ(t->GetTopRow(), i);
    EXPECT_EQ(Placed(t).front().first, i - 1) << "a row object kept above the first visible row";
  }
  for (int i = 29; i >= 20; --i) {
    refilled = 0;
    t->Perform(WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_LE(refilled, 1);
    EXPECT_EQ(t->GetTopRow(), i);
  }
  refilled = 0;
  // The wParam carries the scroll code in its low word and the position in its high word. Top row
  // 70 shares no row with the old place around 20, so nothing held can be kept.
  t->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 70), 0);
  EXPECT_EQ(refilled, 12);
  EXPECT_EQ(t->GetTopRow(), 70);
  auto placed = Placed(t);
  ASSERT_FALSE(placed.empty());
  // After a jump the first object is the top row itself, with none kept above it as there was
  // after a step down.
  EXPECT_EQ(placed.front(), std::make_pair(70, 0));
  EXPECT_EQ(made, 12);  // nothing made after the refresh
  delete form;
}

TEST_F(Tables, AHundredThousandRowsHoldOnlyWhatShows) {
  TTableView* t = Table(std::vector<int>(100000, 18), 600);
  ASSERT_TRUE(t->RefreshRows(-1, 10, 0));
  EXPECT_EQ(t->GetCount(), 100000);
  // The count of objects depends on the height of the view, 33 + 2 = 35, and not on the number of
  // rows; it is the same after the jumps.
  EXPECT_EQ(t->Cells().size(), size_t(600 / 18 + 2));
  t->ShowRow(50000);
  EXPECT_EQ(t->GetTopRow(), 50000);
  t->ScrollTo(13, 0);
  EXPECT_EQ(t->LastVisibleRow(), 100000);
  EXPECT_EQ(t->Cells().size(), size_t(600 / 18 + 2));
  delete form;
}

// A list of `count` rows of 18 with two icons each, drawn by state, writing down its clicks.
class TestList : public TListViewBase {
 public:
  TestList(TComponent* o, int count) : TListViewBase(o), FRows(count) {}
  Log* log = nullptr;
  int bottoms = 0;
  bool icons = true;
  TStateBtn* Pressed() const { return FPressedCell; }

 protected:
  static std::string Name(TStateBtn* c) {
    if (!c) return "none";
    // An icon's Index is its place within the row, so the row number comes from its parent: the
    // first icon of row 4 reads icon0of4.
    return IsIcon(c) ? "icon" + std::to_string(c->Index) + "of" + std::to_string(c->Parent()->Index)
                     : "row" + std::to_string(c->Index);
  }
  intptr_t CellHeight(TTableView*, int) override { return 18; }
  intptr_t RowCount(TTableView*) override { return FRows; }
  int IconsNum(TStateBtn*) override { return icons ? 2 : 0; }
  int IconsBounds(TStateBtn* icon, TRect& r) override {
    // Icon 0 sits at the left and the other at x 150, which leaves x 60 free for tests that want
    // the row itself.
    r = icon->Index == 0 ? TRect(2, 2, 16, 16) : TRect(150, 2, 164, 16);
    return 0;
  }
  void DrawCell(TStateBtn*, int state, TRect r, TCanvas* c) override {
    c->Brush()->Color = kRowLooks[state];
    c->FillRect(r);
  }
  void DrawIcon(TStateBtn*, int state, TRect r, TCanvas* c) override {
    if (state > 2) return;
    c->Brush()->Color = kIconLooks[state];
    c->FillRect(r);
  }
  int ClickL(TStateBtn* c, TPoint) override { return Write("L " + Name(c)); }
  int ClickLP(TStateBtn* c, TPoint) override { return Write("LP " + Name(c)); }
  int ClickR(TStateBtn* c, TPoint) override { return Write("R " + Name(c)); }
  int ClickRP(TStateBtn* c, TPoint) override { return Write("RP " + Name(c)); }
  void CellLClick(TStateBtn* c) override { Write("click " + Name(c)); }
  void IconLClick(TStateBtn* c) override { Write("click " + Name(c)); }
  // Counts the requests made when a scroll goes on past the last row.
  intptr_t ScrollBelowBottom(TTableView*) override { return ++bottoms; }
  int Write(const std::string& s) {
    // The log is attached after construction, so it may still be null here.
    if (log) log->Add(s);
    return 0;
  }
  int FRows;
};

class Lists : public ControlsTest {
 protected:
  // Thirty rows in a list of 200 x 180 at (10, 10): ten show. Screen = 110 + client.
  TestList* List(int count = 30) {
    form = MakeForm(300, 260);
    auto* l = new TestList(form, count);
    l->SetParent(form);
    l->SetBounds(10, 10, 200, 180);
    l->log = &log;
    l->RefreshRows(-1, 10, 0);
    Application->ProcessMessages();
    return l;
  }
  static constexpr Mouse kMouse{TPoint(110, 110)};
  static void At(int x, int y) { kMouse.Move(x, y); }
  static void Press(TMouseButton b, int x, int y) { kMouse.Down(x, y, b); }
  static void Release(TMouseButton b, int x, int y) {
    kMouse.Up(x, y, b);
    // Moves the clock on so that the next press stands apart in time from this one.
    Application->AdvanceTime(600);
  }
  static void ClickAt(TMouseButton b, int x, int y) {
    At(x, y);
    Press(b, x, y);
    Release(b, x, y);
  }
  TForm* form = nullptr;
  Log log;
};

TEST_F(Lists, APressSelectsAndTheHoverFollows) {
  TestList* l = List();
  ClickAt(mbLeft, 60, 2 * 18 + 9);
  EXPECT_EQ(l->IndSel, 2);
  EXPECT_EQ(log.Join(), "L row2,LP row2,click row2");
  // The pointer is still over the row, yet it has look 2: selection wins over hover.
  EXPECT_EQ(PixelOf(l, 60, 2 * 18 + 9), kRowLooks[2]);
  log.Clear();
  ClickAt(mbLeft, 60, 5 * 18 + 9);
  EXPECT_EQ(l->IndSel, 5);
  EXPECT_EQ(PixelOf(l, 60, 2 * 18 + 9), kRowLooks[0]);
  EXPECT_EQ(PixelOf(l, 60, 5 * 18 + 9), kRowLooks[2]);
  At(60, 7 * 18 + 9);
  EXPECT_EQ(l->IndFocus, 7);
  EXPECT_EQ(PixelOf(l, 60, 7 * 18 + 9), kRowLooks[1]);
  At(60, 8 * 18 + 9);
  EXPECT_EQ(l->IndFocus, 8);
  EXPECT_EQ(PixelOf(l, 60, 7 * 18 + 9), kRowLooks[0]);
  // The list is 200 wide, so x 250 is on the form beside it.
  At(250, 8 * 18 + 9);  // off the list
  EXPECT_EQ(l->IndFocus, -1);
  EXPECT_EQ(PixelOf(l, 60, 8 * 18 + 9), kRowLooks[0]);
  delete form;
}

TEST_F(Lists, ARightPressSelectsOnlyWithRightCellChange) {
  TestList* l = List();
  ClickAt(mbLeft, 60, 9);
  log.Clear();
  ClickAt(mbRight, 60, 3 * 18 + 9);
  EXPECT_EQ(l->IndSel, 0);
  // A right click logs its press and release but no click entry.
  EXPECT_EQ(log.Join(), "R row3,RP row3");
  l->RightCellChange = true;
  log.Clear();
  ClickAt(mbRight, 60, 3 * 18 + 9);
  EXPECT_EQ(l->IndSel, 3);
  EXPECT_EQ(log.Join(), "R row3,RP row3");
  EXPECT_EQ(PixelOf(l, 60, 9), kRowLooks[0]);
  delete form;
}

TEST_F(Lists, APressOnAnIconMarksItAndSelectsItsRow) {
  TestList* l = List();
  At(5, 4 * 18 + 5);
  EXPECT_EQ(PixelOf(l, 5, 4 * 18 + 5), kIconLooks[1]);
  EXPECT_EQ(PixelOf(l, 60, 4 * 18 + 9), kRowLooks[1]);
  Press(mbLeft, 5, 4 * 18 + 5);
  EXPECT_EQ(PixelOf(l, 5, 4 * 18 + 5), kIconLooks[2]);
  EXPECT_EQ(l->IndSel, 4);
  Release(mbLeft, 5, 4 * 18 + 5);
  EXPECT_EQ(log.Join(), "L icon0of4,LP icon0of4,click icon0of4");
  // After the release the icon goes to its normal look, not to hover, though the pointer has not
  // moved.
  EXPECT_EQ(PixelOf(l, 5, 4 * 18 + 5), kIconLooks[0]);
  EXPECT_EQ(PixelOf(l, 60, 4 * 18 + 9), kRowLooks[2]);
  // Off the icon onto its row: the icon goes back to normal.
  At(5, 6 * 18 + 5);
  At(60, 6 * 18 + 5);
  EXPECT_EQ(PixelOf(l, 5, 6 * 18 + 5), kIconLooks[0]);
  delete form;
}

TEST_F(Lists, TheSelectionStaysThroughScrolling) {
  TestList* l = List();
  ClickAt(mbLeft, 60, 3 * 18 + 9);
  // The pointer rests on the sixth visible row, away from the rows whose pixels are checked below.
  At(60, 100);
  for (int i = 0; i < 15; ++i) {
    Application->InjectWheel(-120);
    Application->ProcessMessages();
  }
  EXPECT_EQ(l->GetTopRow(), 15);
  // IndSel holds a row number, not a place on the screen, so it stays 3 while row 3 is out of
  // view.
  EXPECT_EQ(l->IndSel, 3);
  for (int i = 0; i < 14; ++i) {
    Application->InjectWheel(120);
    Application->ProcessMessages();
  }
  EXPECT_EQ(l->GetTopRow(), 1);
  EXPECT_EQ(PixelOf(l, 60, 2 * 18 + 9), kRowLooks[2]);  // row 3, second from the top
  EXPECT_EQ(PixelOf(l, 60, 1 * 18 + 9), kRowLooks[0]);
  delete form;
}

TEST_F(Lists, DraggingBelowTheListScrollsThenAsksTheOwner) {
  TestList* l = List();
  At(60, 2 * 18 + 9);
  Press(mbLeft, 60, 2 * 18 + 9);
  At(60, 170);  // still on the rows
  // A held button inside the list does not scroll, however long it is held.
  Application->AdvanceTime(300);
  EXPECT_EQ(l->GetTopRow(), 0);
  At(60, 220);  // below the list
  std::vector<int> tops;
  for (int i = 0; i < 22; ++i) {
    // Each 100 ms tick below the list scrolls one row. Thirty rows with ten on show end at top row
    // 20, reached on tick 20; ticks 21 and 22 call the owner.
    Application->AdvanceTime(100);
    tops.push_back(l->GetTopRow());
  }
  EXPECT_EQ(tops[0], 1);
  EXPECT_EQ(tops[1], 2);
  EXPECT_EQ(tops[19], 20);
  EXPECT_EQ(tops.back(), 20);
  EXPECT_EQ(l->bottoms, 2);  // once the end was reached, every tick asks
  // Injected directly because Release would also advance the clock, and the values to compare must
  // be read first.
  Application->InjectMouseUp(mbLeft, 170, 330);
  Application->ProcessMessages();
  int top = l->GetTopRow(), asked = l->bottoms;
  Application->AdvanceTime(500);
  EXPECT_EQ(l->GetTopRow(), top);
  EXPECT_EQ(l->bottoms, asked);
  delete form;
}

TEST_F(Lists, AListWithoutRowHeightsStaysEmpty) {
  form = MakeForm();
  // The base class is used as it is, with none of the overrides that supply rows and heights.
  auto* l = new TListViewBase(form);
  l->SetParent(form);
  l->SetBounds(10, 10, 100, 80);
  EXPECT_FALSE(l->RefreshRows(-1, 10, 0));
  EXPECT_TRUE(l->Cells().empty());
  delete form;
}

// Mend: a refresh under the pointer deletes every row object; the next move and the scroll
// after it find no freed hover cell (the AddressSanitizer build checks it).
TEST_F(Lists, ARefreshUnderThePointerLeavesNoFreedHover) {
  TestList* l = List();
  At(60, 4 * 18 + 9);
  At(5, 4 * 18 + 5);  // on an icon
  l->RefreshRows(l->GetTopRow(), 10, -1);
  At(6, 4 * 18 + 6);
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(l->GetTopRow(), 1);
  l->RefreshRows(-1, 10, 0);
  At(60, 50);
  // y 50 falls in the third visible row, so 2 also shows that the refresh went back to the top;
  // from top row 1 it would be 3.
  EXPECT_EQ(l->IndFocus, 2);
  delete form;
}

}  // namespace
