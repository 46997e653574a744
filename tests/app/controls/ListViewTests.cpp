// The reorderable list, the text list and the item list, through the layer's input path and by
// pixels.
#include "ControlsFixture.h"

namespace {

// Each strip frame has its own flat colour, in the order normal, hover, pressed, so one pixel read
// tells both which strip was drawn and which frame. For example, kOff[1] can only come from the
// off strip's hover frame.
const TColor kOff[3] = {0x00100060, 0x00200070, 0x00300080};
const TColor kOn[3] = {0x00006010, 0x00007020, 0x00008030};
const TColor kDel[3] = {0x00601000, 0x00702000, 0x00803000};
// The row fill by state. A row under the pointer takes kHoverRow unless it is selected, and the
// tests read these fills to find where the selection and the hover are.
const TColor kGround = 0x002F2A27, kHoverRow = 0x00504943, kSelectedRow = 0x00000000;

// Builds a list with known letters and known icon colours, then drives it with pointer positions
// in the list's own client coordinates. The strips are members, so they live on while a test reads
// pixels. A test that calls List again must first delete the old form, because the call replaces
// both the form pointer and the strips.
class MoveLists : public ControlsTest {
 protected:
  // `count` items "A", "B", ... in a list of 200 x (2 + 18 * shown) at (10, 10): screen = 110 + client.
  TListViewMove* List(int count, int shown = 6) {
    form = MakeForm(300, 400);
    auto* l = new TListViewMove(form);
    l->SetParent(form);
    l->SetBounds(10, 10, 200, 2 + 18 * shown);
    off = MakeStrip(3, 16, 16, kOff);
    on = MakeStrip(3, 16, 16, kOn);
    del = MakeStrip(3, 16, 16, kDel);
    l->SetImages(del.get(), off.get(), on.get());
    // Index -1 appends, and even positions are on, so A is on and B is off. The last argument
    // holds back the refresh, which the RefreshRows call below then does once for all items.
    for (int i = 0; i < count; ++i) l->InsertItem(UnicodeString(1, char16_t(u'A' + i)), i % 2 == 0, -1, false);
    l->RefreshRows(-1, 10, 0);
    Application->ProcessMessages();
    return l;
  }
  // The middle of visible row r, below the list's 1 pixel border: row 4 spans y 73 to 90 and gives
  // 1 + 72 + 9 = 82.
  static int RowY(int r) { return 1 + 18 * r + 9; }
  static constexpr Mouse kMouse{TPoint(110, 110)};
  static void At(int x, int y) { kMouse.Move(x, y); }
  static void Press(int x, int y) { kMouse.Down(x, y); }
  // The clock moves on 600 ms after the release, so that the next press at the same place counts
  // as a new click and not as the second half of a double click.
  static void Release(int x, int y) {
    kMouse.Up(x, y);
    Application->AdvanceTime(600);
  }
  static std::string Order(TListViewMove* l) {
    std::string s;
    for (int i = 0; i < l->ItemCount(); ++i) s += vcl::ToUtf8(l->Item(i)->Caption);
    return s;
  }
  // Drags row `from` to the row at `to` (its caption area) and drops it.
  void Drag(TListViewMove* l, int from, int to) {
    At(100, RowY(from));
    Press(100, RowY(from));
    At(100, RowY(from) + 3);
    At(100, RowY(to));
    // The cursor must be read before the release, because the drop puts the default cursor back.
    draggingCursor = Screen->Cursor();
    Release(100, RowY(to));
  }
  std::unique_ptr<TPngImage> off, on, del;
  TCursor draggingCursor = crDefault;
  TForm* form = nullptr;
};

// The moved item is taken out first and then put before the target. Dragging A from 0 to 5 leaves
// BCDEF, where F has slipped to 4, so A goes in at 4 and the order is BCDEAF. Moving up shifts
// nothing before the target, so 3 to 0 lands at 0.
TEST_F(MoveLists, ADropLandsBeforeTheTargetRow) {
  struct Case {
    int from, to;
    const char* order;
    int selected;
  };
  const Case cases[] = {
      {1, 4, "ACDBEF", 3},  // the target lowers by one below the source
      {3, 0, "DABCEF", 0},
      {0, 5, "BCDEAF", 4},
  };
  for (const Case& c : cases) {
    TListViewMove* l = List(6);
    std::vector<std::pair<int, int>> asked, ended;
    // The comma records the pair and then returns true, which allows the target. This handler can
    // run several times during a drag, so only its last pair is checked below, while the end
    // handler must have run exactly once.
    l->OnItemMoveIng = [&](int s, int d) { return asked.push_back({s, d}), true; };
    l->OnItemMoveEnd = [&](int s, int d) { return ended.push_back({s, d}), true; };
    Drag(l, c.from, c.to);
    EXPECT_EQ(Order(l), c.order) << c.from << " to " << c.to;
    EXPECT_EQ(l->IndSel, c.selected);
    EXPECT_EQ(draggingCursor, crDrag);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), std::make_pair(c.from, c.to));
    EXPECT_EQ(ended, (std::vector<std::pair<int, int>>{{c.from, c.to}}));
    EXPECT_EQ(l->DragSource(), -1);
    EXPECT_EQ(l->DropTarget(), -1);
    EXPECT_FALSE(l->Ghost()->Visible());
    // Read 5 pixels above the row's middle, to stay off the letter that is centred there.
    EXPECT_EQ(PixelOf(l, 100, RowY(c.selected) - 5), kSelectedRow);
    delete form;
  }
}

TEST_F(MoveLists, ARefusedTargetShowsNoDropAndMovesNothing) {
  TListViewMove* l = List(6);
  bool ended = false;
  // Only target 4 is refused. The refusal shows in the cursor during the drag, and the end handler
  // must then not be called at all.
  l->OnItemMoveIng = [](int, int d) { return d != 4; };
  l->OnItemMoveEnd = [&](int, int) { return ended = true; };
  Drag(l, 1, 4);
  EXPECT_EQ(draggingCursor, crNoDrop);
  EXPECT_FALSE(ended);
  EXPECT_EQ(Order(l), "ABCDEF");
  EXPECT_EQ(Screen->Cursor(), crDefault);
  // Without OnItemMoveEnd a drop moves nothing either.
  l->OnItemMoveIng = nullptr;
  // With no OnItemMoveIng every target counts as allowed, so the cursor is crDrag again. The move
  // itself still needs OnItemMoveEnd to return true.
  l->OnItemMoveEnd = nullptr;
  Drag(l, 1, 4);
  EXPECT_EQ(draggingCursor, crDrag);
  EXPECT_EQ(Order(l), "ABCDEF");
  delete form;
}

// Holding the pointer 30 pixels below the list makes it scroll by time, without further mouse
// moves, until 12 - 6 = 6 is the top row. The drop target is then 12, one past the last index.
// Taking C out lowers that to 11, which is where C lands and is selected.
TEST_F(MoveLists, DraggingBelowTheEndOffersThePlaceAfterTheLast) {
  TListViewMove* l = List(12, 6);
  l->OnItemMoveEnd = [](int, int) { return true; };
  At(100, RowY(2));
  Press(100, RowY(2));
  At(100, RowY(3));  // over another row first: the drag runs
  At(100, 2 + 18 * 6 + 30);
  Application->AdvanceTime(1000);
  EXPECT_EQ(l->GetTopRow(), 6);
  EXPECT_EQ(l->DropTarget(), 12);
  EXPECT_TRUE(l->Ghost()->Visible());
  Release(100, 2 + 18 * 6 + 30);
  EXPECT_EQ(Order(l), "ABDEFGHIJKLC");
  EXPECT_EQ(l->IndSel, 11);
  delete form;
}

TEST_F(MoveLists, TheGhostAndTheDropLineByPixels) {
  TListViewMove* l = List(6);
  l->OnItemMoveEnd = [](int, int) { return true; };
  At(100, RowY(1));
  Press(100, RowY(1));
  At(100, RowY(1) + 3);
  At(100, RowY(4));
  // The dotted line over the top two lines of row 4: 0x918D8C where x + y is even.
  int top = 1 + 18 * 4;
  // Row 4 starts at y 73, so x 31 gives an even sum of 104 and the light colour, and x 30 gives
  // 103 and the dark one. Checking two lines proves the dots are staggered and do not form
  // columns.
  for (int y = top; y < top + 2; ++y)
    for (int x = 30; x < 40; ++x) EXPECT_EQ(PixelOf(l, x, y), (x + y) % 2 ? TColor(0x00151312) : TColor(0x00918D8C));
  // The ghost: the pressed row (selected, black) at 100 of 255 over what lies beneath.
  TPanelDB* g = l->Ghost();
  ASSERT_TRUE(g->Visible());
  EXPECT_EQ(g->Top(), RowY(4));
  EXPECT_EQ(g->Height(), 18);
  EXPECT_TRUE(NearColour(PixelOf(g, 30, 2), Blended(kHoverRow, kSelectedRow, 100)));  // over row 4, hovered
  EXPECT_TRUE(NearColour(PixelOf(g, 30, 14), Blended(kGround, kSelectedRow, 100)));  // over row 5
  // Moving on wipes the old line and draws the new one; the drop puts the row there.
  At(100, RowY(3));
  // The new line starts at y 55, above the ghost, which now covers y 64 to 81, so its dots are
  // read unblended. The old line's place at y 73 lies under the ghost.
  int newTop = 1 + 18 * 3;
  for (int x = 30; x < 34; ++x) EXPECT_EQ(PixelOf(l, x, newTop), (x + newTop) % 2 ? TColor(0x00151312) : TColor(0x00918D8C));
  TColor old = PixelOf(l, 31, top);  // under the drag image now, with no line in it
  EXPECT_NE(old, TColor(0x00151312));
  EXPECT_NE(old, TColor(0x00918D8C));
  Release(100, RowY(3));
  // B leaves index 1, so target 3 becomes 2. The selection goes with B to row 2, while the pointer
  // still rests on row 3 and keeps that row in the hover colour.
  EXPECT_EQ(Order(l), "ACBDEF");
  EXPECT_EQ(PixelOf(l, 100, RowY(2) - 5), kSelectedRow);
  EXPECT_EQ(PixelOf(l, 31, newTop), kHoverRow);  // the line is gone with the drag
  EXPECT_FALSE(l->Ghost()->Visible());
  delete form;
}

TEST_F(MoveLists, TheIcons) {
  TListViewMove* l = List(6);
  std::vector<std::pair<int, bool>> changed;
  l->OnItemStateChange = [&](int i, bool b) { return changed.push_back({i, b}), true; };
  int asked = 0;
  bool allow = false;
  // Returning true lets the item be deleted. The flag starts false, so the same handler first
  // refuses and later allows.
  l->OnItemDelete = [&](int i, int d) {
    ++asked;
    EXPECT_EQ(d, -1);
    return allow && i >= 0;
  };
  // Item A is on, B off: their toggles show the matching strip; hover and press frames.
  EXPECT_EQ(PixelOf(l, 10, RowY(0)), kOn[0]);
  EXPECT_EQ(PixelOf(l, 10, RowY(1)), kOff[0]);
  EXPECT_EQ(PixelOf(l, 185, RowY(1)), kDel[0]);
  At(10, RowY(1));
  EXPECT_EQ(PixelOf(l, 10, RowY(1)), kOff[1]);
  Press(10, RowY(1));
  EXPECT_EQ(PixelOf(l, 10, RowY(1)), kOff[2]);
  Release(10, RowY(1));
  // The handler is given the new state, not the old one: B was off and is reported as true, and
  // the item itself has already changed.
  EXPECT_EQ(changed, (std::vector<std::pair<int, bool>>{{1, true}}));
  EXPECT_TRUE(l->Item(1)->On);
  EXPECT_EQ(PixelOf(l, 10, RowY(1)), kOn[0]);  // in its new look at once, normal after the release
  // A refused delete leaves the item and the icon normal.
  At(185, RowY(2));
  Press(185, RowY(2));
  Release(185, RowY(2));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(l->ItemCount(), 6);
  EXPECT_EQ(PixelOf(l, 185, RowY(2)), kDel[0]);
  allow = true;
  // One pixel to the side gives a real pointer move over the same icon before the second press.
  At(186, RowY(2));
  Press(186, RowY(2));
  Release(186, RowY(2));
  // C was at index 2 and is gone. The selection is cleared with it and does not pass to the item
  // that moves up.
  EXPECT_EQ(Order(l), "ABDEF");
  EXPECT_EQ(l->IndSel, -1);
  delete form;
}

TEST_F(MoveLists, RightClickAndDoubleClickReportTheItem) {
  TListViewMove* l = List(6);
  std::vector<std::string> got;
  l->OnItemRightClick = [&](int i, bool b, TPoint pt) {
    got.push_back("right" + std::to_string(i) + (b ? "on" : "off") + "@" + std::to_string(pt.Y));
    return true;
  };
  l->OnItemDBLClick = [&](int i, bool b) { return got.push_back("dbl" + std::to_string(i)), true; };
  At(100, RowY(2));
  // These calls take screen coordinates, so client x 100 becomes 210. The handler's point is in
  // the list's client area: row 2 reports y 1 + 36 + 9 = 46.
  Application->InjectMouseDown(mbRight, 210, 110 + RowY(2));
  Application->InjectMouseUp(mbRight, 210, 110 + RowY(2));
  Application->ProcessMessages();
  EXPECT_EQ(l->IndSel, 2);  // a right press also selects
  Application->AdvanceTime(600);
  Press(100, RowY(3));
  Release(100, RowY(3));
  At(100, RowY(3));
  Press(100, RowY(3));
  // Release has let 600 ms pass since the first click, so the press just before this starts a new
  // pair. This one follows with no time between and makes the double click, which must be reported
  // once only.
  Application->InjectMouseDown(mbLeft, 210, 110 + RowY(3));
  Application->InjectMouseUp(mbLeft, 210, 110 + RowY(3));
  Application->ProcessMessages();
  EXPECT_EQ(got, (std::vector<std::string>{"right2on@" + std::to_string(RowY(2)), "dbl3"}));
  delete form;
}

// Only the kept characters are measured against the width, and the dots come on top. Eight letters
// go to six and then four, as six are wider than ABCDE, while seven letters go to five, which fit
// exactly. At width 0 nothing is kept but the dots.
TEST_F(MoveLists, CaptionsTooWideLoseTwoCharactersAtATime) {
  TBitmap b;
  b.SetSize(10, 10);
  TCanvas* c = b.Canvas();
  int w = c->TextWidth(u"ABCDEFGH");
  EXPECT_EQ(TListViewMove::CutCaption(c, u"ABCDEFGH", w), u"ABCDEFGH");
  UnicodeString cut = TListViewMove::CutCaption(c, u"ABCDEFGH", c->TextWidth(u"ABCDE"));
  EXPECT_EQ(cut, u"ABCD...");
  EXPECT_EQ(TListViewMove::CutCaption(c, u"ABCDEFG", c->TextWidth(u"ABCDE")), u"ABCDE...");
  EXPECT_EQ(TListViewMove::CutCaption(c, u"ABCDEFGH", 0), u"...");
  // Characters, not halves of a surrogate pair.
  UnicodeString clef = u"A\U0001D11E\U0001D11E\U0001D11E";
  // The text has four characters in seven UTF-16 units. Losing two characters leaves A and one
  // whole clef; the check strips the three dots before comparing.
  UnicodeString s = TListViewMove::CutCaption(c, clef, c->TextWidth(u"A\U0001D11E") + 1);
  EXPECT_EQ(s.substr(0, s.size() - 3), u"A\U0001D11E");
  // In the list: the row shows the cut caption centred between the icons.
  TListViewMove* l = List(0);
  // An insert with the refresh on also selects the new item, so the ink is looked for on the
  // selected fill. The rectangle leaves out 22 pixels at each side, where the icons are.
  l->InsertItem(u"Reverb Reverb Reverb Reverb Reverb Reverb Reverb", true, 0, true);
  Application->ProcessMessages();
  EXPECT_TRUE(InkedWith(l, TRect(22, 1, 178, 19), kSelectedRow, 0x00BDAA9C));
  delete form;
}

// Out-of-range indexes are handled by kind: an insert at 99 appends, a move to -7 goes to the
// front, and a delete at 9 does nothing. The selection follows a moved item and becomes -1 when
// the selected item is deleted.
TEST_F(MoveLists, EditingTheItems) {
  TListViewMove* l = List(3);
  l->InsertItem(u"X", false, 1, false);
  EXPECT_EQ(Order(l), "AXBC");
  EXPECT_EQ(l->GetCount(), 3);  // not shown until the next refresh
  l->InsertItem(u"Y", false, 99, true);
  EXPECT_EQ(Order(l), "AXBCY");
  EXPECT_EQ(l->GetCount(), 5);
  EXPECT_EQ(l->IndSel, 4);
  l->MoveItem(4, -7);
  EXPECT_EQ(Order(l), "YAXBC");
  EXPECT_EQ(l->IndSel, 0);
  l->SetItemState(2, true, true);
  EXPECT_TRUE(l->Item(2)->On);
  l->DeleteItem(9, true);
  l->DeleteItem(0, true);
  EXPECT_EQ(Order(l), "AXBC");
  EXPECT_EQ(l->IndSel, -1);
  l->Clear();
  EXPECT_EQ(l->ItemCount(), 0);
  EXPECT_EQ(l->GetCount(), 0);
  EXPECT_TRUE(l->Cells().empty());
  delete form;
}

// The text list.
class TextLists : public ControlsTest {
 protected:
  // The list is given a pointer to the caller's vector, so the vector must live as long as the
  // list may still read it. Null is a valid value and means no texts.
  TListViewText* List(const std::vector<const char*>* items) {
    form = MakeForm(300, 200);
    auto* l = new TListViewText(form);
    l->SetParent(form);
    l->SetBounds(10, 10, 200, 90);
    l->FItems = items;
    l->RefreshRows(-1, 10, 0);
    Application->ProcessMessages();
    return l;
  }
  TForm* form = nullptr;
};

TEST_F(TextLists, RowsByStateWithTheirText) {
  std::vector<const char*> items = {"Piano", "", "钢琴", "Strings"};
  TListViewText* l = List(&items);
  l->SetFontSize(7);  // 12 pixels high
  // The rows are built again after the font size has changed, so that the pixels show the new
  // size.
  l->RefreshRows(-1, 10, 0);
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(l, 150, 9), kGround);
  for (int x = 0; x < 200; x += 7) EXPECT_EQ(PixelOf(l, x, 18 + 9), kGround) << "an empty text: only the row";
  Application->InjectMouseMove(110 + 150, 110 + 9);
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(l, 150, 9), kHoverRow);
  Application->InjectClick(110 + 150, 110 + 2 * 18 + 9);
  // Height 80 falls in row 4, past the four items, so the pointer hovers nothing and rows 0 and 2
  // show their own looks.
  Application->InjectMouseMove(110 + 150, 110 + 80);
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(l, 150, 9), kGround);
  EXPECT_EQ(PixelOf(l, 150, 2 * 18 + 9), kSelectedRow);
  EXPECT_EQ(l->IndSel, 2);
  EXPECT_TRUE(InkedWith(l, TRect(0, 36, 100, 54), kSelectedRow, 0x00BDAA9C));
  // The text stands 4 pixels in and 3 below the row's top: as drawn there by hand.
  TBitmap want;
  // The expected row is drawn on a bitmap with the same font, colour and ground, and then compared
  // pixel by pixel with row 3, which is neither hovered nor selected. The text is 12 high in a row
  // of 18, which gives the offset of 3.
  want.SetSize(200, 18);
  TCanvas* c = want.Canvas();
  c->Brush()->Color = kGround;
  c->FillRect(TRect(0, 0, 200, 18));
  c->Font()->SetName(u"Tahoma");
  c->Font()->SetSize(7);
  ASSERT_EQ(c->TextHeight(u"Strings"), 12);
  c->Font()->SetColor(0x00BDAA9C);
  c->Brush()->Style = bsClear;
  c->TextOut(4, 3, u"Strings");
  int differ = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 200; ++x) {
      // The bitmap keeps red in the high byte and TColor keeps it in the low one, so the parts are
      // taken out and put together again before comparing.
      uint32_t p = want.ScanLine(y)[x] & 0xFFFFFF;
      if (PixelOf(l, x, 3 * 18 + y) != RGB(int(p >> 16), int((p >> 8) & 255), int(p & 255))) ++differ;
    }
  EXPECT_EQ(differ, 0);
  delete form;
}

// A null pointer and an empty vector must both give a list with no rows, and a refresh of the
// empty one reports false.
TEST_F(TextLists, WithoutTextsThereAreNoRows) {
  TListViewText* l = List(nullptr);
  EXPECT_EQ(l->GetCount(), 0);
  EXPECT_TRUE(l->Cells().empty());
  std::vector<const char*> none;
  l->FItems = &none;
  EXPECT_FALSE(l->RefreshRows(-1, 10, 0));
  delete form;
}

// The item list.
class ItemLists : public ControlsTest {
 protected:
  // The default height of 104 is five rows of 20 with 2 pixels above and below.
  TListPanel* Panel(int entries, int height = 104) {
    form = MakeForm(300, 200);
    auto* p = new TListPanel(form);
    p->SetParent(form);
    p->SetBounds(10, 10, 150, height);
    Fill(p, entries);
    return p;
  }
  // Can be called again on a filled panel, as it clears first. The tags start at 100, so a tag
  // cannot be mistaken for an index, and each click records the index that the panel passes.
  void Fill(TListPanel* p, int entries) {
    p->Clear();
    for (int i = 0; i < entries; ++i) {
      auto* e = new TListPanelItem(vcl::FromUtf8("Entry " + std::to_string(i)),
                                   [this](TListPanel*, int index) { clicks.push_back(index); });
      e->Tag = 100 + i;
      p->AddItem(e);
    }
    // Must come after the last AddItem, because added entries do not show until this call counts
    // them.
    p->UpdateScrollBar();
    Application->ProcessMessages();
  }
  static int RowY(int r) { return 2 + 20 * r + 10; }
  std::vector<int> clicks;
  TForm* form = nullptr;
};

TEST_F(ItemLists, CapacityAndTheBar) {
  TListPanel* p = Panel(8);
  EXPECT_EQ(p->Capacity(), 5);
  TSkinScrollBar* b = p->ScrollBar();
  ASSERT_TRUE(b->Visible());
  int min = -1, max = -1;
  b->GetRange(&min, &max);
  EXPECT_EQ(min, 0);
  // The range ends at the last index, 7, not at the count. With a page of 5 the first row can go
  // no further than 7 - 5 + 1 = 3.
  EXPECT_EQ(max, 7);
  EXPECT_EQ(b->GetPageSize(), 5);
  // The bar is 14 wide and stays inside the panel's 1 pixel frame, so it runs from x 135 to 149.
  EXPECT_EQ(b->BoundsRect(), TRect(150 - 14 - 1, 1, 149, 103));
  EXPECT_EQ(p->GetItem(3)->Tag, 103);
  EXPECT_EQ(p->GetItem(8), nullptr);
  EXPECT_EQ(p->ItemsCount(), 8);
  // The colours: normal rows, the frame, the text.
  EXPECT_EQ(PixelOf(p, 120, RowY(1)), TColor(3748399));
  EXPECT_EQ(PixelOf(p, 0, 50), TColor(7696234));
  EXPECT_TRUE(InkedWith(p, TRect(2, 22, 100, 42), TColor(3748399), TColor(15062729)));
  Fill(p, 3);
  EXPECT_FALSE(b->Visible());
  delete form;
}

TEST_F(ItemLists, EmptyRowsTakeNoClickAndClearTheHover) {
  TListPanel* p = Panel(3);
  EXPECT_EQ(PixelOf(p, 60, RowY(3)), TColor(3748399));
  EXPECT_EQ(PixelOf(p, 60, RowY(4)), TColor(3748399));
  Application->InjectMouseMove(110 + 60, 110 + RowY(1));
  Application->ProcessMessages();
  EXPECT_EQ(p->HoverRow(), 1);
  EXPECT_EQ(PixelOf(p, 120, RowY(1)), TColor(5261635));
  // Three entries fill rows 0 to 2, so row 4 is empty ground. Moving there must drop the hover of
  // row 1, and a click there must neither select nor fire.
  Application->InjectMouseMove(110 + 60, 110 + RowY(4));
  Application->InjectMouseDown(mbLeft, 110 + 60, 110 + RowY(4));
  Application->InjectMouseUp(mbLeft, 110 + 60, 110 + RowY(4));
  Application->ProcessMessages();
  EXPECT_EQ(p->HoverRow(), -1);
  EXPECT_EQ(PixelOf(p, 120, RowY(1)), TColor(3748399));
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(p->SelectedItemIndex(), -1);
  delete form;
}

TEST_F(ItemLists, SelectingScrollsItIntoView) {
  TListPanel* p = Panel(8);
  // Five rows fit, so entry 6 comes into view as the last of them when the first is 6 - 5 + 1 = 2,
  // and it is then drawn in row 4. Selecting from code fires no click, and an index past the end
  // clears the selection.
  p->SetSelectedItemIndex(6);
  EXPECT_EQ(p->FirstRow(), 2);
  EXPECT_EQ(p->ScrollBar()->GetPosition(), 2);
  EXPECT_EQ(PixelOf(p, 60, RowY(4)), TColor(2301725));
  EXPECT_TRUE(clicks.empty());
  p->SetSelectedItemIndex(20);
  EXPECT_EQ(p->SelectedItemIndex(), -1);
  delete form;
}

TEST_F(ItemLists, AClickFiresTheEntryAgainWhenSelected) {
  TListPanel* p = Panel(8);
  for (int i = 0; i < 2; ++i) {
    Application->InjectMouseMove(110 + 60, 110 + RowY(2));
    Application->InjectMouseDown(mbLeft, 110 + 60, 110 + RowY(2));
    Application->InjectMouseUp(mbLeft, 110 + 60, 110 + RowY(2));
    Application->ProcessMessages();
    // The pause makes these two single clicks, and the second must fire although the entry is
    // already selected.
    Application->AdvanceTime(600);
  }
  EXPECT_EQ(clicks, (std::vector<int>{2, 2}));
  EXPECT_EQ(p->SelectedItemIndex(), 2);
  EXPECT_EQ(PixelOf(p, 60, RowY(2)), TColor(2301725));
  // A handler that clears the list while its own entry runs.
  p->GetItem(1)->OnItemClicked = [&](TListPanel* s, int) { s->Clear(); };
  Application->InjectMouseMove(110 + 60, 110 + RowY(1));
  Application->InjectMouseDown(mbLeft, 110 + 60, 110 + RowY(1));
  Application->InjectMouseUp(mbLeft, 110 + 60, 110 + RowY(1));
  Application->ProcessMessages();
  EXPECT_EQ(p->ItemsCount(), 0);
  delete form;
}

// The panel stays blank after AddItem even once messages have run, and the text appears only with
// UpdateScrollBar. Code that adds entries must therefore end with that call.
TEST_F(ItemLists, EntriesAfterClearShowOnceCounted) {
  TListPanel* p = Panel(8);
  p->Clear();
  for (int i = 0; i < 2; ++i) p->AddItem(new TListPanelItem(u"Late", nullptr));
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(p, 60, RowY(0)), TColor(3748399));
  EXPECT_FALSE(InkedWith(p, TRect(2, 2, 100, 22), TColor(3748399), TColor(15062729)));
  p->UpdateScrollBar();
  EXPECT_TRUE(InkedWith(p, TRect(2, 2, 100, 22), TColor(3748399), TColor(15062729)));
  delete form;
}

TEST_F(ItemLists, TheWheelAndTheBarScrollTheRows) {
  TListPanel* p = Panel(8);
  Application->InjectMouseMove(110 + 60, 110 + RowY(1));
  Application->ProcessMessages();
  // Each notch moves one row, but eight entries in five rows allow a first row of 3 at most, so
  // the last two notches change nothing.
  for (int i = 0; i < 5; ++i) {
    Application->InjectWheel(-120);
    Application->ProcessMessages();
  }
  EXPECT_EQ(p->FirstRow(), 3);
  EXPECT_EQ(p->ScrollBar()->GetPosition(), 3);
  Application->InjectWheel(120);
  Application->ProcessMessages();
  EXPECT_EQ(p->FirstRow(), 2);
  // Pressing the bar's first arrow: bar and list stay in step.
  TPoint up = p->ScrollBar()->ClientToScreen(TPoint(7, 5));
  Application->InjectMouseMove(up.X, up.Y);
  Application->InjectMouseDown(mbLeft, up.X, up.Y);
  Application->InjectMouseUp(mbLeft, up.X, up.Y);
  Application->ProcessMessages();
  EXPECT_EQ(p->FirstRow(), 1);
  EXPECT_EQ(p->ScrollBar()->GetPosition(), 1);
  delete form;
}

}  // namespace
