// What a window with its own frame asks of the layer, on the headless backend: the hit test on
// every move and press without a capture, with the non-client messages for its frame parts; a
// caption change, a raise and stay-on-top reaching the backend; WM_WINDOWPOSCHANGED after a
// move or a resize; the window manager's own state changes; an end ellipsis on a label; a
// folder chosen with the file dialog.
#include <deque>
#include <filesystem>

#include "Dialogs.h"
#include "WindowTestSupport.h"

namespace {

// The headless backend, with the window calls it is asked to make.
class CallWatch : public HeadlessWith {
 public:
  // A window of its own for each, as a real backend has.
  void* CreateWindow(TWinControl* w, const TRect& r, const TWindowFlags& f) override {
    HeadlessWith::CreateWindow(w, r, f);
    return &windows.emplace_back();
  }
  void DestroyWindow(void*) override {}
  std::deque<int> windows;
  void SetTitle(void*, const std::string& t) override { calls.push_back("title " + t); }
  void Raise(void*) override { calls.push_back("raise"); }
  void SetAlwaysOnTop(void*, bool on) override { calls.push_back(on ? "on top" : "not on top"); }
  std::vector<std::string> calls;
};

// A form whose top 20 pixels are its caption, logging the non-client and client messages.
class CaptionForm : public TForm {
 public:
  CaptionForm() : TForm(nullptr) {}
  std::vector<std::string> seen;
  void Dispatch(TMessage& m) override {
    switch (m.Msg) {
      case WM_NCHITTEST:
        TForm::Dispatch(m);
        if (m.Result == HTCLIENT && m.YPos() - Top() < 20) m.Result = HTCAPTION;
        return;
      case WM_NCMOUSEMOVE: seen.push_back("ncmove " + std::to_string(m.WParam)); return;
      case WM_NCLBUTTONDOWN: seen.push_back("ncdown"); return;  // no window move here
      case WM_NCLBUTTONDBLCLK: seen.push_back("ncdouble"); return;
      case WM_NCRBUTTONDOWN: seen.push_back("ncright"); return;
      case WM_MOUSEMOVE: seen.push_back("move"); break;
      case WM_WINDOWPOSCHANGED: {
        auto* p = reinterpret_cast<const WINDOWPOS*>(m.LParam);
        seen.push_back("pos " + std::to_string(p->x) + "," + std::to_string(p->y) + " " + std::to_string(p->cx) + "x" +
                       std::to_string(p->cy));
        break;
      }
      default: break;
    }
    TForm::Dispatch(m);
  }
};

TEST_F(LayerTest, EveryMoveAndPressOverTheCaptionGetsItsNonClientMessage) {
  auto* f = new CaptionForm;
  f->SetBounds(100, 100, 300, 200);
  f->Show();
  Application->ProcessMessages();
  f->seen.clear();
  Application->InjectMouseMove(150, 110);
  Application->InjectMouseMove(150, 150);
  Application->InjectMouseDown(mbRight, 160, 105);
  Application->InjectMouseUp(mbRight, 160, 105);
  Application->InjectMouseDown(mbLeft, 160, 105);
  Application->InjectMouseUp(mbLeft, 160, 105);
  Application->InjectMouseDown(mbLeft, 160, 105);
  Application->InjectMouseUp(mbLeft, 160, 105);
  Application->ProcessMessages();
  std::vector<std::string> nc;
  for (const std::string& s : f->seen)
    if (s.rfind("nc", 0) == 0 || s == "move") nc.push_back(s);
  EXPECT_EQ(nc, (std::vector<std::string>{"ncmove 2", "move", "ncright", "ncdown", "ncdouble"}));
  delete f;
}

TEST_F(LayerTest, ATopLevelMoveOrResizeSendsWindowPosChanged) {
  auto* f = new CaptionForm;
  f->SetBounds(100, 100, 300, 200);
  f->Show();
  Application->ProcessMessages();
  f->seen.clear();
  f->SetBounds(120, 90, 300, 200);
  f->SetBounds(120, 90, 320, 210);
  f->SetBounds(120, 90, 320, 210);  // no change: nothing
  std::vector<std::string> pos;
  for (const std::string& s : f->seen)
    if (s.rfind("pos", 0) == 0) pos.push_back(s);
  EXPECT_EQ(pos, (std::vector<std::string>{"pos 120,90 300x200", "pos 120,90 320x210"}));
  delete f;
}

TEST_F(LayerTest, CaptionRaiseAndStayOnTopReachTheBackend) {
  auto watch = std::make_unique<CallWatch>();
  CallWatch* w = watch.get();
  Application->SetBackend(std::move(watch));
  auto* f = new TForm(nullptr);
  f->SetBounds(100, 100, 300, 200);
  f->Show();
  Application->ProcessMessages();
  w->calls.clear();
  f->SetCaption(u"新标题");
  f->BringToFront();
  SetWindowPos(f->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(f->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  std::vector<std::string> calls;
  for (const std::string& c : w->calls)
    if (c != "raise" || calls.empty() || calls.back() != "raise") calls.push_back(c);
  EXPECT_EQ(calls, (std::vector<std::string>{"title 新标题", "raise", "on top", "raise", "not on top"}));
  delete f;
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

TEST_F(LayerTest, TheWindowManagersStateChangesReachTheForm) {
  auto* f = new TForm(nullptr);
  f->SetBounds(100, 100, 300, 200);
  int resized = 0;
  f->OnResize = [&](TObject*) { ++resized; };
  f->Show();
  Application->ProcessMessages();
  TInputEvent e;
  e.kind = TInputEvent::WindowState;
  e.window = f;
  for (int state : {1, 0, 2, 0}) {
    e.state = state;
    Application->Input(e);
    Application->ProcessMessages();
    EXPECT_EQ(int(f->WindowState), state);
  }
  EXPECT_EQ(f->Width(), 300);  // restored from the maximised size
  EXPECT_GE(resized, 3);       // back from minimised, maximised, restored
  delete f;
}

TEST_F(LayerTest, ALabelTooNarrowForItsCaptionEndsInAnEllipsis) {
  auto paint = [](TEllipsisPosition e, TAlignment a = taLeftJustify, const char16_t* text = u"abcdefghijklmnopqrstuvwxyz") {
    auto* f = new TForm(nullptr);
    f->SetBounds(100, 100, 200, 60);
    f->SetColor(clBlack);
    auto* l = new TLabel(f);
    l->SetParent(f);
    l->SetAutoSize(false);
    l->SetBounds(10, 10, 80, 20);
    l->Font()->SetColor(clWhite);
    l->EllipsisPosition = e;
    l->Alignment = a;
    l->SetCaption(text);
    f->Show();
    Application->ProcessMessages();
    auto shot = Application->WindowPixels(f);
    delete f;
    return shot;
  };
  auto cut = paint(epNone), ellipsis = paint(epEndEllipsis);
  int ink = 0;
  for (int x = 10; x < 90; ++x)
    for (int y = 10; y < 30; ++y) ink += Argb(cut, x, y) != 0;
  ASSERT_GT(ink, 20) << "no text drawn";
  // Without it the letters run to the label's edge; with it three dots end the text before it.
  int differ = 0;
  for (int x = 60; x < 90; ++x)
    for (int y = 10; y < 30; ++y) differ += Argb(cut, x, y) != Argb(ellipsis, x, y);
  EXPECT_GT(differ, 10);
  for (int x = 10; x < 40; ++x)
    for (int y = 10; y < 30; ++y) ASSERT_EQ(Argb(cut, x, y), Argb(ellipsis, x, y)) << x << "," << y;
  // A caption that fits stands where it stood, centred or at the right.
  for (TAlignment a : {taCenter, taRightJustify}) {
    auto plain = paint(epNone, a, u"abc"), withEllipsis = paint(epEndEllipsis, a, u"abc");
    for (int x = 0; x < 200; ++x)
      for (int y = 10; y < 30; ++y) ASSERT_EQ(Argb(plain, x, y), Argb(withEllipsis, x, y)) << a << ": " << x << "," << y;
  }
}

TEST_F(LayerTest, AGraphicControlKeepsItsParentWhenItChangesItsPlace) {
  TForm* f = MakeForm();
  auto* a = new TLabel(f);
  a->SetParent(f);
  auto* b = new TLabel(f);
  b->SetParent(f);
  a->BringToFront();
  EXPECT_EQ(a->Parent(), f);
  EXPECT_EQ(f->Controls(f->ControlCount() - 1), a);
  a->SendToBack();
  EXPECT_EQ(a->Parent(), f);
  EXPECT_EQ(f->Controls(0), a);
  delete f;
}

TEST_F(LayerTest, TheFileDialogChoosesAFolder) {
  char tmpl[] = "/tmp/hm-folder-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string base = tmpl;
  std::filesystem::create_directories(base + "/VSTPlugins");
  TOpenDialog d(nullptr);
  d.Options = ofPickFolder;
  d.InitialDir = vcl::FromUtf8(base);
  Application->OnIdle = [](TObject*) {
    if (Application->ModalLevel() == 0) return;
    Application->InjectKeyDown(VK_RETURN);
    Application->InjectKeyUp(VK_RETURN);
  };
  EXPECT_TRUE(d.Execute());
  Application->OnIdle = nullptr;
  EXPECT_EQ(vcl::ToUtf8(d.FileName), base + "/");
  std::filesystem::remove_all(base);
}

}  // namespace
