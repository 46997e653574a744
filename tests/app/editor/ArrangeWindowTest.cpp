// The arrangement panel on a real window under a private X server, as rendered headless
// (screenshots/arrangement-panel.png in the build folder): a song of an intro, two verses
// with a fill between and an outro, one verse unfolded with a part selected and the pointer on
// a part row.
#include <cstring>

#include <gtest/gtest.h>

#include "AudioTrack.h"
#include "Bytes.h"
#include "MidiTrack.h"
#include "SkinControls.h"
#include "Startup.h"
#include "Undo.h"
#include "UseStylePanel.h"
#include "XShot.h"

namespace {

using namespace model;

// Writes the state and the name straight into the info block; strncpy stops after 39 bytes and
// pads a shorter name with zeros. The style joins StoreStyles under the id that parts made by
// Part() carry.
tagProStyle* PublishedStyle(int id, const char* name) {
  tagProStyle* p = NewProStyle(STYLE_KIND_STORE, id, InfoSizeOfKind(STYLE_KIND_STORE));
  hm::PutLe32(p->info + 8, STYLE_DOWNLOADED);
  std::strncpy(reinterpret_cast<char*>(p->info + 72), name, 39);
  StoreStyles.push_back(p);
  return p;
}

// Source and current channel and program start equal, as in a part nobody has edited. The volume
// is signed, so bit 7, the mute mark, makes it negative.
tagTrack Part(int style, uint8_t channel, uint8_t program, int8_t volume = 100) {
  tagTrack t;
  t.styleKind = STYLE_KIND_STORE;
  t.styleId = style;
  t.srcChannel = t.channel = channel;
  t.program = t.srcProgram = program;
  t.volume = volume;
  t.srcVolume = 100;
  t.port = 0xFF;
  return t;
}

void AddStage(int kind, int variant, int bars, const std::vector<tagTrack>& parts, int volume = 100) {
  auto* s = new tagOpusStage;
  s->kind = int8_t(kind);
  s->variant = uint8_t(variant);
  s->key = 0;
  s->volume = int8_t(volume);
  for (int i = 0; i < bars; ++i) s->bars.push_back(new tagBar);
  for (const tagTrack& p : parts) s->parts.push_back(new tagTrack(p));
  SongOpus.InsertStage(-1, s);
}

// The right column of the main window as far as the arrangement goes.
class ArrangeWindow : public TForm {
 public:
  ArrangeWindow() : TForm(nullptr) {
    SetBounds(40, 40, 262, 440);
    SetColor(TColor(0x3B3531));
    ::MainForm = this;
    Application->SetMainForm(this);
    Panel = new TUseStylePanel(this);
    Panel->SetParent(this);
    Panel->SetBounds(1, 1, 260, 438);
    TUseStylePanel* p = Panel;
    // x goes in the low word and y in the high one. Masking x keeps a negative value out of y's
    // half: x = -1, y = 2 gives 0x2FFFF.
    p->OnMouseMove = [p](TObject*, TShiftState s, int x, int y) {
      p->Perform(UM_PANEL_MOUSE_MOVE, s.bits & 0xFFFF, (LPARAM(y) << 16) | (x & 0xFFFF));
    };
  }
  // The panel goes first, while both main form pointers still hold; then the pointers are cleared
  // so that they don't outlive the form.
  ~ArrangeWindow() override {
    delete Panel;
    Application->SetMainForm(nullptr);
    ::MainForm = nullptr;
  }
  TUseStylePanel* Panel = nullptr;
};

void Reset() {
  ::SongStyleItem = nullptr;
  SongOpus.Clear();
  SongMidi->Clear();
  UndoHistory.Clear();
  ClearStyleCatalog();
}

TWinControl* ShowArrangement() {
  RegisterSkinControls();
  Reset();
  FreeStylePanelImages();
  LoadStylePanelImages();
  PublishedStyle(101, "流行抒情");
  PublishedStyle(102, "民谣吉他");
  AddStage(2, 0, 4, {Part(101, 9, 0), Part(101, 1, 33)});
  AddStage(0, 0, 8, {Part(101, 9, 0), Part(101, 1, 33), Part(101, 2, 0), Part(102, 3, 25, 80)});
  AddStage(1, 1, 1, {Part(101, 9, 0), Part(101, 1, 33)});
  // 0x80 | 90 is volume 90 with bit 7 set, a muted part that keeps its level; as int8_t it reads
  // -38.
  AddStage(0, 1, 8, {Part(101, 9, 0), Part(101, 1, 33), Part(101, 4, 48, int8_t(0x80 | 90))}, 80);
  AddStage(3, 0, 2, {Part(101, 9, 0), Part(101, 2, 0)});
  SongOpus.styleKind = STYLE_KIND_STORE;
  SongOpus.styleId = 101;
  SongMidi->SyncWithOpus();
  CheckStyleFiles(SongOpus);
  auto* window = new ArrangeWindow;
  window->Show();
  window->Panel->Show();
  Application->ProcessMessages();
  TUseStylePanel* panel = window->Panel;
  panel->AddStyleItem(::SongStyleItem);
  // Counting rows from the song at 0, the first verse is row 2. Its four parts then take rows 3 to
  // 6 and the fill row 7, so the second verse is row 8 and Track(2) of the first is row 5.
  panel->ToggleFold(panel->StageItem(1), 2);
  panel->ToggleFold(panel->StageItem(3), 8);
  panel->SelectItem(panel->StageItem(1)->Track(2), 5);
  panel->Invalidate();
  // With 18-pixel rows, 4 * 18 + 9 = 81 is the middle of row 4, the verse's second part.
  TPoint p = panel->ClientToScreen(TPoint(120, panel->TreeTop() + 4 * 18 + 9));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  return window;
}

TEST(ArrangeWindow, ThePanelShowsAsRenderedHeadless) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(ShowArrangement, "arrangement-panel.png");
  // The model is emptied before the skip and the assertion, since either may leave the test early.
  FreeStylePanelImages();
  Reset();
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  // Without this check an empty comparison, 0 of 0, would pass the next line.
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

}  // namespace
