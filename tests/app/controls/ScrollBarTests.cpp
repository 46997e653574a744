// The skinned scroll bar and the scrolling view: thumb geometry and looks by pixels, the
// repeat on the virtual clock with bar and view in step, thumb drags, the view's layout and
// scroll rules, and the wheel.
#include "ControlsFixture.h"

namespace {

const TColor kTrack = 0x0058504A, kEdge = 0x00231F1D, kThumbEdge = 0x0048423C, kThumbBody = 0x002F2A27;
const TColor kThumbFrame = 0x00292422, kGroove = 0x001E1B19, kGrooveLit = 0x00453F3A;
const TColor kGrooveRow[6] = {0x00352F2C, 0x0039332F, 0x003E3734, 0x00433B38, 0x00453B39, 0x00473D3B};
const TColor kGrooveRowLit[6] = {0x005E564F, 0x00635A53, 0x00685E57, 0x006D635B, 0x006F645C, 0x0073685E};

// A windowed control that writes down the scroll messages it is sent.
class Receiver : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  struct Msg {
    int code, pos;
    bool fromBar;
  };
  std::vector<Msg> got;
  TSkinScrollBar* bar = nullptr;
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_VSCROLL || m.Msg == WM_HSCROLL) {
      got.push_back({LOWORD(m.WParam), int16_t(HIWORD(m.WParam)), bar && m.LParam == LPARAM(bar->Handle())});
      // What the bar holds while the message is handled: the position before its own move.
      positions.push_back(bar ? bar->GetPosition() : -1);
      return;
    }
    TCustomControl::Dispatch(m);
  }
  std::vector<int> positions;
};

class ScrollBars : public ControlsTest {
 protected:
  // A bar at (10, 10) of a form at (100, 100): screen = 110 + client.
  TSkinScrollBar* Bar(bool vertical, int length) {
    form = MakeForm(400, 300);
    receiver = new Receiver(form);
    receiver->SetParent(form);
    receiver->SetBounds(200, 200, 20, 20);
    auto* b = new TSkinScrollBar(form, vertical);
    b->FAssociate = receiver;
    receiver->bar = b;
    b->SetParent(form);
    if (vertical) b->SetBounds(10, 10, b->Width(), length);
    else b->SetBounds(10, 10, length, b->Height());
    b->Show();
    Application->ProcessMessages();
    return b;
  }
  static constexpr Mouse kMouse{TPoint(110, 110)};
  static void At(int x, int y) { kMouse.Move(x, y); }
  static void Down(int x, int y) { kMouse.Down(x, y); }
  static void Up(int x, int y) { kMouse.Up(x, y); }
  // Pixel (along, across) of a bar.
  static TColor Along(TSkinScrollBar* b, int along, int across) {
    return b->Vertical() ? PixelOf(b, across, along) : PixelOf(b, along, across);
  }
  TForm* form = nullptr;
  Receiver* receiver = nullptr;
};

TEST_F(ScrollBars, ThumbLength) {
  struct Case {
    int length, min, max, page, thumb;
  };
  const Case cases[] = {
      {228, 0, 99, 20, 40},  // track 200
      {228, 0, 999, 1, 14},  // the smallest thumb
      {41, 0, 99, 20, 0},    // a 13-pixel track has none
      {42, 0, 99, 20, 14},
      {228, 0, -1, 20, 0},   // no rows: an empty range
      {228, 0, 9, 10, 0},    // everything visible
      {228, 0, 9, 20, 0},    // a page beyond the range
  };
  for (const Case& c : cases) {
    TSkinScrollBar* b = Bar(true, c.length);
    b->SetRange(c.min, c.max, true);
    b->SetPageSize(c.page, true);
    EXPECT_EQ(b->ThumbLength(), c.thumb) << c.length << " " << c.max << " " << c.page;
    b->SetPosition(3, true);  // no division by a range without positions
    delete form;
  }
  // Horizontal bars measure along their width; a resize follows.
  TSkinScrollBar* h = Bar(false, 228);
  EXPECT_EQ(h->Height(), 14);
  h->SetRange(0, 99, false);
  h->SetPageSize(20, false);
  EXPECT_EQ(h->ThumbLength(), 40);
  h->SetWidth(128);
  EXPECT_EQ(h->ThumbLength(), 20);
  delete form;
}

TEST_F(ScrollBars, PartsAndLooksByPixels) {
  TSkinScrollBar* b = Bar(true, 228);
  b->SetRange(0, 99, true);
  b->SetPageSize(20, true);
  b->SetPosition(0, true);
  Application->ProcessMessages();
  TBitmap up, down;
  ASSERT_TRUE(controls::LoadArt(up, "SBLineUp"));
  ASSERT_TRUE(controls::LoadArt(down, "SBLineDown"));
  auto arrowFrame = [&](int at, TBitmap& strip) {
    for (int f = 0; f < 3; ++f) {
      bool all = true;
      for (int y = 0; y < 14 && all; ++y)
        for (int x = 0; x < 14 && all; ++x) {
          uint32_t p = strip.ScanLine(y)[f * 14 + x] & 0xFFFFFF;
          all = PixelOf(b, x, at + y) == RGB(int(p >> 16), int((p >> 8) & 255), int(p & 255));
        }
      if (all) return f;
    }
    return -1;
  };
  // The thumb at 14 .. 53: edge lines, frame, body, grip; then the track and the bar's edges.
  auto thumbLooks = [&](TColor edge, TColor body, TColor groove, const TColor* row) {
    for (int y = 14; y < 54; ++y) {
      EXPECT_EQ(PixelOf(b, 1, y), edge) << y;
      EXPECT_EQ(PixelOf(b, 12, y), edge) << y;
      EXPECT_EQ(PixelOf(b, 2, y), kThumbFrame) << y;
      EXPECT_EQ(PixelOf(b, 11, y), kThumbFrame) << y;
    }
    for (int x = 2; x < 12; ++x) {
      EXPECT_EQ(PixelOf(b, x, 14), kThumbFrame);
      EXPECT_EQ(PixelOf(b, x, 53), kThumbFrame);
    }
    EXPECT_EQ(PixelOf(b, 3, 20), body);
    EXPECT_EQ(PixelOf(b, 10, 45), body);
    for (int k = 0; k < 3; ++k) {  // grooves at 31, 34, 37, their light rows below
      for (int x = 4; x < 10; ++x) {
        EXPECT_EQ(PixelOf(b, x, 31 + 3 * k), groove) << k << " " << x;
        EXPECT_EQ(PixelOf(b, x, 32 + 3 * k), row[x - 4]) << k << " " << x;
      }
      EXPECT_EQ(PixelOf(b, 3, 31 + 3 * k), body);
      EXPECT_EQ(PixelOf(b, 10, 31 + 3 * k), body);
    }
  };
  thumbLooks(kThumbEdge, kThumbBody, kGroove, kGrooveRow);
  for (int y : {54, 100, 213}) {
    EXPECT_EQ(PixelOf(b, 1, y), kTrack) << y;
    EXPECT_EQ(PixelOf(b, 12, y), kTrack) << y;
  }
  for (int y : {14, 54, 213}) {
    EXPECT_EQ(PixelOf(b, 0, y), kEdge) << y;
    EXPECT_EQ(PixelOf(b, 13, y), kEdge) << y;
  }
  EXPECT_EQ(arrowFrame(0, up), 0);
  EXPECT_EQ(arrowFrame(214, down), 0);
  // Hover, pressed and dragged looks.
  At(7, 5);
  EXPECT_EQ(arrowFrame(0, up), 1);
  At(7, 220);
  EXPECT_EQ(arrowFrame(0, up), 0);
  EXPECT_EQ(arrowFrame(214, down), 1);
  Down(7, 220);
  EXPECT_EQ(arrowFrame(214, down), 2);
  // The message goes out before the bar moves.
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(receiver->got[0].code, SB_LINEDOWN);
  EXPECT_TRUE(receiver->got[0].fromBar);
  EXPECT_EQ(receiver->positions[0], 0);
  EXPECT_EQ(b->GetPosition(), 1);
  At(7, 150);  // off the pressed arrow while held
  EXPECT_EQ(arrowFrame(214, down), 0);
  At(7, 220);
  EXPECT_EQ(arrowFrame(214, down), 2);
  Up(7, 220);
  EXPECT_EQ(arrowFrame(214, down), 0);
  b->SetPosition(0, true);
  Application->AdvanceTime(1000);
  At(7, 30);
  thumbLooks(kThumbEdge, kThumbBody, kGrooveLit, kGrooveRowLit);
  Down(7, 30);
  thumbLooks(0x0058504A, 0x003C3632, kGrooveLit, kGrooveRowLit);
  b->Invalidate();  // a repaint while dragging keeps the look
  Application->ProcessMessages();
  thumbLooks(0x0058504A, 0x003C3632, kGrooveLit, kGrooveRowLit);
  Up(7, 30);
  thumbLooks(kThumbEdge, kThumbBody, kGrooveLit, kGrooveRowLit);
  At(7, 150);
  thumbLooks(kThumbEdge, kThumbBody, kGroove, kGrooveRow);
  At(60, 150);  // leaving
  EXPECT_EQ(arrowFrame(214, down), 0);
  delete form;
}

TEST_F(ScrollBars, ThumbDragSendsTrackThenOnePosition) {
  TSkinScrollBar* b = Bar(true, 228);
  b->SetRange(0, 99, true);
  b->SetPageSize(20, true);
  At(7, 20);
  Down(7, 20);
  At(7, 21);  // half a position: nothing
  At(7, 40);  // 20 pixels of 160 for 80 positions: 10
  At(7, 41);
  At(7, 400);  // held to the last position
  At(7, 401);
  Up(7, 401);
  std::vector<std::pair<int, int>> got;
  for (auto& m : receiver->got) {
    EXPECT_TRUE(m.fromBar);
    got.push_back({m.code, m.pos});
  }
  std::vector<std::pair<int, int>> want = {{SB_THUMBTRACK, 10}, {SB_THUMBTRACK, 80}, {SB_THUMBPOSITION, 80}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(b->GetPosition(), 80);
  EXPECT_EQ(b->ThumbOffset(), 14 + 160);
  EXPECT_EQ(Application->CaptureControl(), nullptr);
  delete form;
}

TEST_F(ScrollBars, ARightClickDoesNothing) {
  TSkinScrollBar* b = Bar(true, 228);
  b->SetRange(0, 99, true);
  b->SetPageSize(20, true);
  At(7, 220);
  Application->InjectMouseDown(mbRight, 117, 330);
  Application->InjectMouseUp(mbRight, 117, 330);
  Application->AdvanceTime(500);
  EXPECT_TRUE(receiver->got.empty());
  EXPECT_EQ(b->GetPosition(), 0);
  delete form;
}

// A scrolling view of `total` lines, `page` to a page, that writes down its top line.
class Views : public ControlsTest {
 protected:
  TScrollView* View(int total, int page) {
    form = MakeForm(400, 300);
    auto* v = new TScrollView(form);
    v->SetParent(form);
    v->SetBounds(10, 10, 200, 228);
    v->OnChangeSBPos = [this](TObject*, int16_t code, int top) { seen.push_back({code, top}); };
    v->SetScroll(total, page, 0);
    Application->ProcessMessages();
    return v;
  }
  std::vector<std::pair<int, int>> seen;
  TForm* form = nullptr;
};

// The view's top line equals the bar's position after every press and tick.
TEST_F(Views, HoldingAnArrowRepeatsInStepWithTheView) {
  TScrollView* v = View(30, 10);
  TSkinScrollBar* b = v->ScrollBar();
  ASSERT_TRUE(b->Visible());
  int x = 110 + b->Left() + 7, y = 110 + b->Top() + b->Height() - 5;
  Application->InjectMouseMove(x, y);
  Application->InjectMouseDown(mbLeft, x, y);
  Application->ProcessMessages();
  std::vector<int> tops = {v->TopLine()};
  Application->AdvanceTime(199);
  tops.push_back(v->TopLine());
  for (int i = 0; i < 25; ++i) {
    Application->AdvanceTime(i == 0 ? 1 : 100);
    tops.push_back(v->TopLine());
    EXPECT_EQ(v->TopLine(), b->GetPosition()) << i;
  }
  // A line at once, none before 200 ms, then a line every 100 ms up to the last position (20).
  EXPECT_EQ(tops[0], 1);
  EXPECT_EQ(tops[1], 1);
  EXPECT_EQ(tops[2], 2);
  EXPECT_EQ(tops[3], 3);
  EXPECT_EQ(tops.back(), 20);
  EXPECT_EQ(std::count(tops.begin(), tops.end(), 20), 7);
  size_t messages = seen.size();
  Application->AdvanceTime(500);
  EXPECT_EQ(seen.size(), messages);  // the repeat stopped at the end
  Application->InjectMouseUp(mbLeft, x, y);
  Application->ProcessMessages();
  // Back up with the first arrow, to 0 and no further.
  x = 110 + b->Left() + 7, y = 110 + b->Top() + 5;
  Application->AdvanceTime(1000);
  Application->InjectMouseMove(x, y);
  Application->InjectMouseDown(mbLeft, x, y);
  Application->AdvanceTime(3000);
  EXPECT_EQ(v->TopLine(), 0);
  EXPECT_EQ(b->GetPosition(), 0);
  Application->InjectMouseUp(mbLeft, x, y);
  Application->ProcessMessages();
  delete form;
}

TEST_F(Views, HoldingTheTrackPagesUntilTheThumbReachesThePointer) {
  TScrollView* v = View(100, 10);
  TSkinScrollBar* b = v->ScrollBar();
  // Track 200, thumb 20, 90 positions over 180 pixels: the thumb's top at 14 + 2 * position.
  ASSERT_EQ(b->ThumbLength(), 20);
  int x = 110 + b->Left() + 7, y = 110 + b->Top() + 14 + 2 * 55 + 5;  // on the thumb at 55
  Application->InjectMouseMove(x, y);
  Application->InjectMouseDown(mbLeft, x, y);
  Application->ProcessMessages();
  EXPECT_EQ(v->TopLine(), 10);
  EXPECT_EQ(b->GetPosition(), 10);
  Application->AdvanceTime(200);
  EXPECT_EQ(v->TopLine(), 20);
  for (int i = 0; i < 10; ++i) {
    Application->AdvanceTime(100);
    EXPECT_EQ(v->TopLine(), b->GetPosition());
  }
  EXPECT_EQ(v->TopLine(), 50);  // the thumb (114 .. 133) now holds the pointer at 129
  std::vector<int> codes;
  for (auto& s : seen) codes.push_back(s.first);
  EXPECT_EQ(codes, std::vector<int>(5, SB_PAGEDOWN));
  Application->InjectMouseUp(mbLeft, x, y);
  Application->ProcessMessages();
  delete form;
}

TEST_F(Views, LayoutWithBorderTitleAndBottom) {
  form = MakeForm(400, 300);
  auto* v = new TScrollView(form);
  v->SetParent(form);
  v->Border = 3;
  int title = 20, bottom = 10;
  v->OnHgtTitle = [&](TObject*) { return title; };
  v->OnHgtBottom = [&](TObject*) { return bottom; };
  TRect reported;
  v->OnChangeSize = [&](TObject*, TRect r) { reported = r; };
  v->SetBounds(10, 10, 200, 150);
  EXPECT_EQ(v->ViewRect(), TRect(3, 20, 197, 140));
  EXPECT_EQ(reported, v->ViewRect());
  EXPECT_TRUE(v->SetScroll(50, 10, 4));
  TSkinScrollBar* b = v->ScrollBar();
  EXPECT_EQ(b->BoundsRect(), TRect(200 - 14 - 3, 20, 197, 140));
  EXPECT_EQ(v->ViewRect(), TRect(3, 20, 183, 140));
  EXPECT_EQ(v->ScrollBarWidth, 14);
  EXPECT_EQ(b->GetPosition(), 4);
  int min = -1, max = -1;
  b->GetRange(&min, &max);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 49);
  EXPECT_EQ(b->GetPageSize(), 10);
  // Without title and bottom the border holds all round.
  title = bottom = 0;
  v->SetBounds(10, 10, 200, 160);
  EXPECT_EQ(v->ViewRect(), TRect(3, 3, 183, 157));
  EXPECT_EQ(b->BoundsRect(), TRect(183, 3, 197, 157));
  // Everything fits: the bar hides and the content takes its place.
  EXPECT_FALSE(v->SetScroll(10, 10, 0));
  EXPECT_FALSE(b->Visible());
  EXPECT_EQ(v->ViewRect(), TRect(3, 3, 197, 157));
  // The position shown is held to total - page + 1; the view keeps what it was given.
  EXPECT_TRUE(v->SetScroll(20, 10, 15));
  EXPECT_EQ(b->GetPosition(), 11);
  EXPECT_EQ(v->TopLine(), 15);
  delete form;
}

TEST_F(Views, ScrollCodes) {
  struct Case {
    int from, code, pos, want;
  };
  // Range 0 .. 99, page 10: the last top line is 90.
  const Case cases[] = {
      {50, SB_LINEUP, 0, 49},       {0, SB_LINEUP, 0, 0},          {50, SB_LINEDOWN, 0, 51},
      {90, SB_LINEDOWN, 0, 90},     {50, SB_PAGEUP, 0, 40},         {5, SB_PAGEUP, 0, 0},
      {50, SB_PAGEDOWN, 0, 60},     {85, SB_PAGEDOWN, 0, 90},       {50, SB_THUMBPOSITION, 70, 70},
      {50, SB_THUMBTRACK, 33, 33},  {50, SB_TOP, 0, 0},             {50, SB_BOTTOM, 0, 90},
      {50, SB_ENDSCROLL, 0, 50},    {50, 99, 0, 50},
  };
  TScrollView* v = View(100, 10);
  TSkinScrollBar* b = v->ScrollBar();
  int after = 0;
  v->OnMouseWheel = [&](TObject*) { return ++after; };
  for (const Case& c : cases) {
    b->SetPosition(c.from, true);
    seen.clear();
    LRESULT r = v->Perform(WM_VSCROLL, MAKEWPARAM(c.code, c.pos), 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(v->TopLine(), c.want) << c.from << " " << c.code;
    EXPECT_EQ(b->GetPosition(), c.want) << "the bar follows a message not its own";
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(c.code, c.want));
  }
  EXPECT_EQ(after, int(std::size(cases)));
  // A message from the bar itself leaves the bar to move on its own.
  b->SetPosition(50, true);
  v->Perform(WM_VSCROLL, SB_LINEDOWN, LPARAM(b->Handle()));
  EXPECT_EQ(v->TopLine(), 51);
  EXPECT_EQ(b->GetPosition(), 50);
  delete form;
}

TEST_F(Views, TheWheelScrollsALineANotch) {
  TScrollView* v = View(30, 10);
  auto wheel = [](int x, int y, int delta) {
    Application->InjectMouseMove(x, y);
    Application->ProcessMessages();
    Application->InjectWheel(delta);
    Application->ProcessMessages();
  };
  wheel(150, 150, -120);
  wheel(150, 150, -120);
  EXPECT_EQ(v->TopLine(), 2);
  EXPECT_EQ(v->ScrollBar()->GetPosition(), 2);
  wheel(150, 150, 120);
  EXPECT_EQ(v->TopLine(), 1);
  // Over the bar: the bar hands it to the view.
  TPoint onBar = v->ScrollBar()->ClientToScreen(TPoint(7, 100));
  wheel(onBar.X, onBar.Y, -120);
  EXPECT_EQ(v->TopLine(), 2);
  // With the bar hidden nothing moves.
  v->SetScroll(5, 10, 0);
  seen.clear();
  wheel(150, 150, -120);
  EXPECT_TRUE(seen.empty());
  delete form;
}

// In a dialog the focus stays with a field; the wheel still scrolls the list under the pointer.
TEST_F(Views, TheWheelScrollsTheListUnderThePointerWhileAFieldHasTheFocus) {
  TScrollView* v = View(30, 10);
  auto* field = new TLineEdit(form);
  field->SetParent(form);
  field->SetBounds(250, 10, 100, 24);
  field->SetFocus();
  Application->InjectMouseMove(150, 150);
  Application->ProcessMessages();
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(v->TopLine(), 1);
  EXPECT_EQ(Application->FocusedControl(), field);
  delete form;
}

}  // namespace
