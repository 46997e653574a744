// The double-buffered panel and its cell buttons: the cached background, the mouse through the
// layer's input path, the states painted, and cells deleted while the panel points at them.
#include "ControlsFixture.h"

namespace {

const TColor kLooks[4] = {0x00101010, 0x00404040, 0x00808080, 0x00C0C0C0};
const TColor kBack = 0x00302010;

// A panel that writes down what its cell operations see.
class ProbePanel : public TPanelDB {
 public:
  using TPanelDB::TPanelDB;
  Log* log = nullptr;
  std::function<void()> onMove;
  void Add(TStateBtn* c) { FCells.push_back(c); }
  TStateBtn* Hover() const { return FHoverCell; }
  TStateBtn* Pressed() const { return FPressedCell; }

 protected:
  static std::string Name(TStateBtn* c) { return c ? std::to_string(c->Index) : "none"; }
  static std::string At(TPoint p) { return "@" + std::to_string(p.X) + ":" + std::to_string(p.Y); }
  void CellMouseDown(TStateBtn* cell, bool left, TPoint pt) override {
    if (log) log->Add(std::string(left ? "down" : "rdown") + Name(cell) + At(pt));
  }
  void CellMouseUp(TStateBtn* hover, TStateBtn* pressed, TPoint pt, bool left) override {
    if (log) log->Add(std::string(left ? "up" : "rup") + Name(hover) + "/" + Name(pressed));
  }
  void CellMouseMove(TStateBtn* cell, TPoint pt) override {
    // Reads the hovered cell as a list view does: a freed one would be touched here.
    if (log && FHoverCell) log->Add("was" + std::to_string(FHoverCell->Index));
    if (log) log->Add("move" + Name(cell) + At(pt));
    if (onMove) onMove();
  }
  void CellMouseLeave() override {
    if (log) log->Add("leave");
  }
};

class Panels : public ControlsTest {
 protected:
  // A 100 x 60 panel at (10, 10) of a form at (100, 100): screen = 110 + client.
  ProbePanel* Panel() {
    form = MakeForm(200, 120);
    auto* p = new ProbePanel(form);
    p->SetParent(form);
    p->SetBounds(10, 10, 100, 60);
    p->SetColor(kBack);
    p->log = &log;
    return p;
  }
  // A cell drawn in its state's colour, with its clicks logged.
  TStateBtn* Cell(ProbePanel* p, int index, TRect r) {
    auto* c = new TStateBtn(p);
    c->Index = index;
    c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    c->OnNotifyDraw = [](TStateBtn*, int state, TRect rt, TCanvas* cv) {
      cv->Brush()->Color = kLooks[state];
      cv->FillRect(rt);
    };
    std::string n = std::to_string(index);
    c->OnClick = [this, n](TStateBtn*) { log.Add("click" + n); };
    c->OnClickR = [this, n](TStateBtn*) { log.Add("clickR" + n); };
    c->OnDBClick = [this, n](TStateBtn*) { log.Add("dbl" + n); };
    p->Add(c);
    return c;
  }
  static constexpr Mouse kMouse{TPoint(110, 110)};
  static void Move(int x, int y) { kMouse.Move(x, y); }
  static void Press(TMouseButton b, int x, int y) { kMouse.Down(x, y, b); }
  static void Release(TMouseButton b, int x, int y) { kMouse.Up(x, y, b); }
  // The window's back buffer as it stands, without painting what is invalid.
  TColor Shown(TControl* c, int x, int y) {
    TPoint o = c->WindowOffset();
    uint32_t p = c->TopLevel()->TopWindow()->buffer->Pixel(o.X + x, o.Y + y) & 0xFFFFFF;
    return RGB(int(p >> 16), int((p >> 8) & 255), int(p & 255));
  }
  TForm* form = nullptr;
  Log log;
};

TEST_F(Panels, TheBackgroundIsDrawnOncePerSize) {
  ProbePanel* p = Panel();
  int draws = 0, overs = 0;
  p->OnDrawBKG = [&](TPanelDB* s, TCanvas* c, TRect r) {
    ++draws;
    EXPECT_EQ(s, p);
    EXPECT_EQ(r, TRect(0, 0, s->Width(), s->Height()));
    c->Brush()->Color = 0x00203040;
    c->FillRect(r);
  };
  p->OnPaintBKG = [&](TPanelDB*, TCanvas*, TRect) { ++overs; };
  for (int i = 0; i < 3; ++i) {
    p->Invalidate();
    Application->ProcessMessages();
  }
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(overs, 3);
  EXPECT_EQ(PixelOf(p, 50, 30), TColor(0x00203040));
  // A new colour shows only after the next change of size.
  p->OnDrawBKG = [&](TPanelDB*, TCanvas* c, TRect r) {
    ++draws;
    c->Brush()->Color = 0x00607080;
    c->FillRect(r);
  };
  p->Repaint();
  EXPECT_EQ(PixelOf(p, 50, 30), TColor(0x00203040));
  p->SetBounds(10, 10, 120, 60);
  Application->ProcessMessages();
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(PixelOf(p, 110, 30), TColor(0x00607080));
  // Without OnDrawBKG the panel's colour fills it.
  p->OnDrawBKG = nullptr;
  p->SetBounds(10, 10, 100, 60);
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(p, 50, 30), kBack);
  delete form;
}

TEST_F(Panels, PressAndReleaseOnCells) {
  struct Case {
    TMouseButton button;
    int pressX, releaseX;
    const char* want;
  };
  // Cell 0 at x 0..39, cell 1 at 50..89, nothing at 40..49.
  const Case cases[] = {
      {mbLeft, 10, 10, "down0@10:10,up0/0,click0"},
      {mbRight, 10, 10, "rdown0@10:10,rup0/0,clickR0"},
      {mbLeft, 10, 60, "down0@10:10,up1/0"},
      {mbRight, 60, 10, "rdown1@60:10,rup0/1"},
      {mbLeft, 45, 10, "up0/none"},  // a press on empty space presses nothing
      {mbLeft, 10, 45, "down0@10:10,upnone/0"},
  };
  for (const Case& c : cases) {
    ProbePanel* p = Panel();
    p->log = nullptr;
    Cell(p, 0, TRect(0, 0, 40, 20));
    Cell(p, 1, TRect(50, 0, 90, 20));
    delete new TStateBtn(p);  // a cell never added goes quietly
    p->Repaint();
    Move(c.pressX, 10);
    p->log = &log;
    Press(c.button, c.pressX, 10);
    p->log = nullptr;
    Move(c.releaseX, 10);
    p->log = &log;
    Release(c.button, c.releaseX, 10);
    EXPECT_EQ(log.Join(), c.want) << c.pressX << " to " << c.releaseX;
    EXPECT_EQ(p->Pressed(), nullptr);
    log.Clear();
    delete form;
    Application->AdvanceTime(1000);
  }
}

TEST_F(Panels, ADoubleClickFiresOnlyAfterALeftPress) {
  ProbePanel* p = Panel();
  p->log = nullptr;
  Cell(p, 0, TRect(0, 0, 40, 20));
  p->Repaint();
  Move(10, 10);
  Press(mbLeft, 10, 10);
  Release(mbLeft, 10, 10);
  Press(mbLeft, 10, 10);
  Release(mbLeft, 10, 10);
  EXPECT_EQ(log.Join(), "click0,dbl0,click0");
  log.Clear();
  Application->AdvanceTime(1000);
  // A right press last; then a left double click whose first press lands beside the cell.
  Press(mbRight, 10, 10);
  Release(mbRight, 10, 10);
  Application->AdvanceTime(1000);
  Move(41, 10);
  Press(mbLeft, 41, 10);
  Release(mbLeft, 41, 10);
  Move(39, 10);
  Press(mbLeft, 39, 10);
  Release(mbLeft, 39, 10);
  // The second press is the double click: no OnDBClick, then a press and click as usual.
  EXPECT_EQ(log.Join(), "clickR0,click0");
  delete form;
}

TEST_F(Panels, LeavingMovesToNoCellFirst) {
  ProbePanel* p = Panel();
  Cell(p, 0, TRect(0, 0, 40, 20));
  p->Repaint();
  Move(10, 10);
  Move(45, 10);
  Move(150, 10);
  EXPECT_EQ(log.Join(), "move0@10:10,was0,movenone@45:10,movenone@-1:-1,leave");
  EXPECT_EQ(p->Hover(), nullptr);
  delete form;
}

TEST_F(Panels, StatesPaintedByFlagsAndCount) {
  ProbePanel* p = Panel();
  struct Case {
    int count;
    bool enable, enter, down, custom;
    int state;
  };
  const Case cases[] = {
      {4, true, false, false, false, 0}, {4, true, true, false, false, 1}, {4, true, true, true, false, 2},
      {2, true, false, true, false, 1},  {1, true, true, true, false, 0},  {2, false, false, true, false, 3},
      {4, false, true, true, false, 3},  {4, true, true, true, true, 3},
  };
  TStateBtn* c = Cell(p, 0, TRect(0, 0, 40, 20));
  int notified = 0;
  c->OnNotifyState = [&](TStateBtn*) { ++notified; };
  for (const Case& k : cases) {
    c->StateCount = k.count;
    c->Enable = k.enable;
    c->Enter = k.enter;
    c->Down = k.down;
    c->StateCus = k.custom;
    if (k.custom) c->State = 3;
    p->Repaint();
    EXPECT_EQ(c->State, k.state);
    EXPECT_EQ(PixelOf(p, 20, 10), kLooks[k.state]) << k.count << k.enable << k.enter << k.down;
  }
  EXPECT_GE(notified, int(std::size(cases)));
  delete form;
}

TEST_F(Panels, AChildCellLiesOnItsRow) {
  ProbePanel* p = Panel();
  TStateBtn* row = Cell(p, 3, TRect(0, 36, 100, 54));
  auto* icon = new TStateBtn(p);
  icon->Index = 7;
  icon->SetBounds(5, 2, 10, 10);
  TRect drawn;
  icon->OnNotifyDraw = [&](TStateBtn*, int, TRect r, TCanvas* cv) {
    drawn = r;
    cv->Brush()->Color = 0x0000FF00;
    cv->FillRect(r);
  };
  row->AddChild(icon);
  p->Repaint();
  EXPECT_EQ(icon->GetRect(), TRect(5, 38, 15, 48));
  EXPECT_EQ(drawn, TRect(5, 38, 15, 48));
  EXPECT_EQ(PixelOf(p, 5, 38), TColor(0x0000FF00));
  EXPECT_EQ(PixelOf(p, 4, 38), kLooks[0]);
  EXPECT_EQ(p->CellAt(TPoint(6, 39)), icon);
  EXPECT_EQ(p->CellAt(TPoint(15, 39)), row);  // the right edge is outside
  EXPECT_EQ(p->CellAt(TPoint(50, 60)), nullptr);
  EXPECT_EQ(icon->Parent(), row);
  EXPECT_EQ(row->Children().size(), 1u);
  delete form;
}

TEST_F(Panels, ACellRepaintedAloneReachesTheWindowAtOnce) {
  ProbePanel* p = Panel();
  int paints = 0;
  p->OnPaintBKG = [&](TPanelDB*, TCanvas*, TRect) { ++paints; };
  TStateBtn* a = Cell(p, 0, TRect(0, 0, 40, 20));
  TStateBtn* b = Cell(p, 1, TRect(50, 0, 90, 20));
  p->Repaint();
  ASSERT_EQ(paints, 1);
  a->Down = true;
  a->Paint(nullptr);
  EXPECT_EQ(Shown(p, 20, 10), kLooks[2]);
  EXPECT_EQ(Shown(p, 60, 10), kLooks[0]);
  EXPECT_TRUE(p->TopLevel()->TopWindow()->dirty.IsEmpty());
  // Back to normal: drawn over the cached background.
  a->Down = false;
  b->Enter = true;
  a->Paint(nullptr);
  b->Paint(nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(Shown(p, 20, 10), kLooks[0]);
  EXPECT_EQ(Shown(p, 60, 10), kLooks[1]);
  // A hidden panel draws nothing over its parent.
  p->Hide();
  Application->ProcessMessages();
  TColor under = Shown(form, 70, 20);
  b->Down = true;
  b->Paint(nullptr);
  EXPECT_EQ(Shown(form, 70, 20), under);
  delete form;
}

// Mend: deleting cells forgets a pressed or hovered pointer to them or their children, so that
// a refresh under the pointer (a list rebuilding its rows) touches no freed cell.
TEST_F(Panels, DeletedCellsAreForgotten) {
  ProbePanel* p = Panel();
  TStateBtn* row = Cell(p, 0, TRect(0, 0, 100, 20));
  auto* icon = new TStateBtn(p);
  icon->SetBounds(2, 2, 10, 10);
  row->AddChild(icon);
  p->Repaint();
  Move(5, 5);
  EXPECT_EQ(p->Hover(), icon);
  row->ClearChildren();
  EXPECT_EQ(p->Hover(), nullptr);
  Move(50, 5);
  EXPECT_EQ(p->Hover(), row);
  p->ClearCells();
  EXPECT_EQ(p->Hover(), nullptr);
  log.Clear();
  Move(50, 6);
  EXPECT_EQ(log.Join(), "movenone@50:6");
  // A click handler that rebuilds the cells, its own among them.
  row = Cell(p, 1, TRect(0, 0, 100, 20));
  row->OnClick = [&](TStateBtn* self) {
    log.Add("rebuilt");
    p->ClearCells();
    Cell(p, 2, TRect(0, 0, 100, 20));
  };
  p->Repaint();
  Move(50, 5);
  Press(mbLeft, 50, 5);
  Release(mbLeft, 50, 5);
  EXPECT_EQ(log.items.back(), "rebuilt");
  EXPECT_EQ(p->Pressed(), nullptr);
  // A move hook that rebuilds: the hover is the new cell under the pointer.
  p->onMove = [&] {
    p->onMove = nullptr;
    p->ClearCells();
    Cell(p, 3, TRect(0, 0, 100, 20));
  };
  Move(51, 5);
  ASSERT_NE(p->Hover(), nullptr);
  EXPECT_EQ(p->Hover()->Index, 3);
  delete form;
}

}  // namespace
