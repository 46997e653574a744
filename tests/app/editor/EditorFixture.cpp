#include "EditorFixture.h"

#include <cstdarg>
#include <cstdio>

#include "ComposeDriver.h"

// ---- What the canvas uses of the main window and the panels not built here ----

TImage* DragImage = nullptr;
bool DragActive = false;
int DragKind = 0;
// Positions are in screen coordinates; DragOffset is the distance from the image's corner to the
// pointer.
TPoint DragPos, DragPrevPos, DragOffset;

namespace editortest {

using namespace model;

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

std::string CallsJoined() {
  std::string s;
  for (const std::string& c : Calls()) s += (s.empty() ? "" : " ") + c;
  return s;
}

std::string Format(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

namespace {

// Writes the count, a colon and the tracks: two tracks 1 and 3 give "2:1,3", and a null array
// gives "2:null" without being read.
std::string List(int count, const int* tracks) {
  if (!tracks) return Format("%d:null", count);
  std::string s = Format("%d:", count);
  for (int i = 0; i < count; ++i) s += Format(i ? ",%d" : "%d", tracks[i]);
  return s;
}

int Nothing() { return 0; }

}  // namespace

void InstallEngineStandIns() {
  ::MM_Stop = Nothing;
  ::MM_FreeComposes = Nothing;
  ::MM_LoadCompose = [](int group, const void*, int, int, const void*) {
    Calls().push_back(Format("LoadCompose(%d)", group));
    return 0;
  };
  ::CM_Compose = [](uint32_t* length, uint8_t*, int, int, int, tagStage*, uint8_t, uint32_t* summaryLength, uint8_t*) {
    *length = 0;
    // The summary's length is optional and may be null, unlike the first length, which is written
    // without a check.
    if (summaryLength) *summaryLength = 0;
    return 0;
  };
  ::MM_AudioMove = [](int target, double targetPos, int source, double start, double end, int mode) {
    // %g drops trailing zeros and keeps six digits, so 2.25 stays "2.25" and 2 + 10 / 120 becomes
    // "2.08333"; expected strings must be written that way.
    Calls().push_back(Format("AudioMove(%d,%g,%d,%g,%g,%d)", target, targetPos, source, start, end, mode));
    return 0;
  };
  ::MM_AddUndoBefore = [](int count, const int* tracks) {
    Calls().push_back("AddUndoBefore(" + List(count, tracks) + ")");
    return 0;
  };
  ::MM_AddUndoAfter = [](int count, const int* tracks) {
    Calls().push_back("AddUndoAfter(" + List(count, tracks) + ")");
    return 0;
  };
  ::MM_AudioNewTrack = Nothing;
  ::MM_AudioDeleteTrack = [](int) { return 0; };
  ::MM_SetStreamVolume = [](int, float) { return 0; };
  ::MM_SetMidiTrackParam = [](int, int, int, int) { return 0; };
  ::MM_SetAudioTrackParam = [](int, int, float) { return 0; };
  ::MM_AudioSetFxParam = [](int, int, const float*, int) { return 0; };
  ::MM_AudioAddFx = [](int, int, const void*, int, int) { return 0; };
  ::MM_SetTimeSignature = [](int) { return 0; };
}

// ---- The main window's stand-in ----

TMainStandIn::TMainStandIn(TComponent* owner) : TForm(owner) {}

// Notes the program's own messages and ends them here; the rest go on to the form, which needs
// them to work as a window.
void TMainStandIn::Dispatch(TMessage& m) {
  if ((m.Msg >= 0x1500 && m.Msg <= 0x1538) || m.Msg == UM_SAVE_AS) {
    Messages.push_back(Format("0x%X(%d,%d)", unsigned(m.Msg), int(m.WParam), int(m.LParam)));
    // The request is noted even when it is not carried out, while recording or before a canvas
    // exists.
    if (m.Msg == UM_SET_VIEW && Canvas && !Recording) {
      Canvas->SetViewMode(int(m.WParam));
      if (m.WParam == VIEW_CHORD || m.WParam == VIEW_STYLE) ::SelectedAudioTrack = -1;
    }
    return;
  }
  TForm::Dispatch(m);
}

std::string TMainStandIn::MessagesJoined() const {
  std::string s;
  for (const std::string& c : Messages) s += (s.empty() ? "" : " ") + c;
  return s;
}

// While a drag runs the move shifts the image and the canvas hears of it through UpdateDropTarget;
// otherwise it goes back to the panel as a message.
void TMainStandIn::PanelMouseMove(TObject* sender, TShiftState shift, int x, int y) {
  auto* panel = static_cast<TControl*>(sender);
  if (DragActive && DragImage && Canvas) {
    const TPoint p = panel->ClientToScreen(TPoint(x, y));
    TPoint at(p.X - DragOffset.X, p.Y - DragOffset.Y);
    if (DragKind == DRAG_HEADER_EDGE) {
      const int left = Canvas->ClientToScreen(TPoint(0, 0)).X;
      // The header edge moves only sideways, between 120 and 240 pixels from the canvas's left
      // side. With that side at screen x 20, a pointer asking for 300 is held at 260.
      at = TPoint(std::clamp(at.X, left + 120, left + 240), DragPos.Y);
    }
    if (at == DragPos) return;
    DragPos = at;
    Canvas->UpdateDropTarget(true, 0);
    // Set after the update, so the canvas can still compare the old position with the new one.
    DragPrevPos = DragPos;
    return;
  }
  panel->Perform(UM_PANEL_MOUSE_MOVE, WPARAM(shift.bits), MAKELPARAM(x, y));
}

void TMainStandIn::PanelMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
  auto* panel = static_cast<TControl*>(sender);
  if (DragActive && DragImage && Canvas) {
    Application->SetCaptureControl(nullptr);
    DragActive = false;
    // The drag is already marked as ended, but the image must live until the canvas has handled
    // the drop. Moving the header edge ignores the modifier keys.
    Canvas->UpdateDropTarget(false, DragKind == DRAG_HEADER_EDGE ? 0 : shift.bits);
    delete DragImage;
    DragImage = nullptr;
  } else {
    // The shift state of a release no longer contains the button, so it is added for the panel.
    int bits = shift.bits | (button == mbLeft ? SHIFT_LEFT : button == mbRight ? SHIFT_RIGHT : 0);
    panel->Perform(UM_PANEL_MOUSE_UP, WPARAM(bits), MAKELPARAM(x, y));
  }
  if (Canvas && !Canvas->BrushDragActive && Screen->Cursor() != crDefault) Screen->SetCursor(crDefault);
}

// ---- The fixture ----

void ResetModel() {
  SongOpus.Clear();
  SongTheme.Clear();
  SongMidi->Clear();
  UndoHistory.Clear();
  // The list holds plain pointers, so the tracks are deleted before it is refilled. The single new
  // one takes index 0, and tracks added later start at 1.
  for (TAudioTrack* t : SongAudio->tracks) delete t;
  SongAudio->tracks.assign(1, new TAudioTrack);
  ::StagePreset = 2;
  ::SelectedAudioTrack = -1;
  ::SelectedMidiTrack = -1;
  ::SongKey = -1;
  ::SongTempo = 75;
  if (::MM_SetTimeSignature) SetTimeSignature(METER_4_4, true);
  ::ChordDisplayType = false;
  ::ToolPanelShow = 0;
  ::SegColorMode = 1;
  SetSegmentColorScheme();
  FontSize8 = 8, FontSize9 = 9, FontSize12 = 12, FontSize16 = 16;
}

void EditorTest::SetUp() {
  Application->UseVirtualClock(true);
  // Parks the pointer far outside the 1400 x 800 window, so nothing starts out hovered.
  Application->InjectMouseMove(5000, 5000);
  Application->ProcessMessages();
  Calls().clear();
  InstallEngineStandIns();
  ResetModel();
  DragImage = nullptr;
  DragActive = false;
  DragKind = 0;
  Screen->SetCursor(crDefault);
  Main = new TMainStandIn(nullptr);
  Main->SetBounds(20, 20, 1400, 800);
  Main->SetColor(clBlack);
  ::MainForm = Main;
  Main->Show();
  // The panels have a parent but no owner; TearDown deletes them itself.
  Palette = new TChordPanel(nullptr);
  Palette->SetParent(Main);
  Palette->SetBounds(1100, 0, 240, 450);
  Arrange = new TUseStylePanel(nullptr);
  Arrange->SetParent(Main);
  Tracks = new TTrackPanel(nullptr);
  Tracks->SetParent(Main);
  Application->ProcessMessages();
}

// Takes things down against the order of their links: capture and focus first, then the main
// window's pointer to the canvas, the canvas before the panels it refers to, and the main window
// last.
void EditorTest::TearDown() {
  Application->SetCaptureControl(nullptr);
  Application->SetFocusedControl(nullptr);
  delete DragImage;
  DragImage = nullptr;
  DragActive = false;
  Main->Canvas = nullptr;
  delete Canvas;
  Canvas = nullptr;
  delete Palette;
  delete Arrange;
  delete Tracks;
  ::MainForm = nullptr;
  delete Main;
  Application->ProcessMessages();
  ResetModel();
  Screen->SetCursor(crDefault);
  // Two seconds of virtual time let waits such as the double-click window run out before the next
  // test.
  Application->AdvanceTime(2000);
  Application->ProcessMessages();
}

// Adds to the song already there, so a test can call it again to extend it; an open canvas is laid
// out anew.
void EditorTest::MakeSong(const std::vector<StagePlan>& stages, int songKey) {
  for (const StagePlan& plan : stages) {
    auto* s = new tagOpusStage;
    s->kind = int8_t(plan.kind);
    s->variant = 0;
    s->key = uint8_t(plan.key);
    s->volume = 100;
    for (int i = 0; i < plan.bars; ++i) {
      auto* b = new tagBar;
      for (int k = 0; k < 4; ++k) b->root[k] = uint8_t(plan.key), b->type[k] = 0;
      b->key = uint8_t(plan.key);
      s->bars.push_back(b);
    }
    SongOpus.InsertStage(-1, s);
  }
  ::SongKey = songKey;
  if (Canvas) Canvas->UpdateLayout(false);
}

// Answers null for a bar outside the song. With two stages of 4 bars, bar 5 lies in the stage
// starting at 4 and is its bars[1].
tagBar* EditorTest::Bar(int bar) const {
  int first = 0;
  int s = FindStageOfBar(bar, &first);
  return s < 0 ? nullptr : SongOpus.stages[size_t(s)]->bars[size_t(bar - first)];
}

// The track takes the song's length at this moment, so the song must be made first.
TAudioTrack* EditorTest::AddAudio(const std::function<int32_t(int, int)>& level) {
  TAudioTrack* t = NewAudioTrack(GetBarCount(), false);
  for (int b = 0; b < t->BarCount(); ++b)
    for (int s = 0; s < kSlotsPerBar; ++s) t->bars[size_t(b)]->slots[s] = level(b, s);
  if (Canvas) Canvas->UpdateLayout(false);
  return t;
}

TMidiTrack* EditorTest::AddMidi(uint8_t channel, uint8_t program, bool hidden) {
  auto* t = new TMidiTrack;
  t->group = 0;
  t->channel = channel;
  t->port = 0xFF;
  t->program = program;
  // Only the stages present now are listed; a stage made later is not played unless the test adds
  // it.
  for (int s = 0; s < SongOpus.StageCount(); ++s) t->stages.push_back(s);
  t->SetFlag(TRACK_FLAG_HIDDEN, hidden);
  SongMidi->AddTrackRecord(t, -1);
  if (Canvas) Canvas->UpdateLayout(false);
  return t;
}

// Widens the track's pitch range to take in the note. Notes are appended as given, without
// sorting, and the canvas is not laid out again.
void EditorTest::AddNote(TMidiTrack* t, int pitch, int start, int end, int velocity) {
  auto* n = new tagMidiNote;
  n->pitch = uint8_t(pitch);
  n->velocity = uint8_t(velocity);
  n->volume = 100;
  n->start = start;
  n->end = end;
  t->notes.push_back(n);
  if (n->pitch < t->lowPitch) t->lowPitch = n->pitch;
  if (n->pitch > t->highPitch) t->highPitch = n->pitch;
}

TContentPanel* EditorTest::OpenCanvas(int w, int h, bool vertical, int view) {
  Canvas = new TContentPanel(Main);
  Canvas->SetParent(Main);
  // One pixel too small each way, so that the second SetBounds is a real change of size and sends
  // its message.
  Canvas->SetBounds(0, 0, w - 1, h - 1);
  Canvas->ChordPanelRef = Palette;
  Canvas->ArrangePanelRef = Arrange;
  Arrange->Content = Canvas;
  Canvas->TrackPanelRef = Tracks;
  Palette->EditorCanvas = Canvas;
  Main->Canvas = Canvas;
  Canvas->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { Main->PanelMouseMove(s, sh, x, y); };
  Canvas->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Main->PanelMouseUp(s, b, sh, x, y);
  };
  Canvas->Show();
  Canvas->HandleNeeded();
  Canvas->SetBounds(0, 0, w, h);  // the size message that the main window's layout gives
  if (!SongOpus.stages.empty()) Canvas->SetViewMode(view);
  if (!vertical) Canvas->SetVerticalLayout(false);
  // Drops what the opening itself caused. Messages still queued arrive with the next step, which
  // is why tests that compare exact messages clear the list again.
  Calls().clear();
  Main->Messages.clear();
  Application->ProcessMessages();
  return Canvas;
}

void EditorTest::Paint() {
  Application->ProcessMessages();
  Application->PaintAll();
}

// Repaints before each read, so the colour is never stale, though large areas take long. The
// surface keeps red in the high byte and TColor in the low one: 0x102030 is taken apart into
// RGB(16, 32, 48).
TColor EditorTest::Pixel(int x, int y) {
  Paint();
  TPoint o = Canvas->WindowOffset();
  uint32_t p = Application->WindowPixels(Main)->Pixel(o.X + x, o.Y + y) & 0xFFFFFF;
  return RGB(int(p >> 16), int((p >> 8) & 255), int(p & 255));
}

void EditorTest::Move(int x, int y) {
  TPoint p = Canvas->ClientToScreen(TPoint(x, y));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
}

// Moves there first, so the canvas sees the pointer arrive before the button goes down.
void EditorTest::Press(int x, int y) {
  Move(x, y);
  TPoint p = Canvas->ClientToScreen(TPoint(x, y));
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
}

// The move and the release are queued together, so a drag gets its last position before it ends.
void EditorTest::Release(int x, int y) {
  TPoint p = Canvas->ClientToScreen(TPoint(x, y));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
}

// The pause at the end keeps two clicks in a row from counting as a double click.
void EditorTest::Click(int x, int y) {
  Press(x, y);
  Release(x, y);
  Pause();
}

void EditorTest::ClickControl(TControl* c) {
  TPoint p = c->ClientToScreen(TPoint(c->Width() / 2, c->Height() / 2));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  Pause();
}

void EditorTest::ShowPalette() {
  Palette->Show();
  Palette->HandleNeeded();
  Application->ProcessMessages();
}

void EditorTest::Key(WORD key) {
  Application->InjectKeyDown(key);
  Application->InjectKeyUp(key);
  Application->ProcessMessages();
}

::testing::AssertionResult SameDrawing(const std::function<TColor(int, int)>& pixel, int x, int y, int w, int h,
                                       const std::function<void(TCanvas*)>& painter) {
  TBitmap b;
  b.SetSize(w, h);
  painter(b.Canvas());
  // Drawing may still be pending, so it is flushed before the rows are read directly.
  b.Surface()->Flush();
  int differ = 0;
  std::string first;
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      uint32_t p = b.ScanLine(yy)[xx] & 0xFFFFFF;
      TColor want = RGB(int(p >> 16), int((p >> 8) & 255), int(p & 255)), got = pixel(x + xx, y + yy);
      if (got == want) continue;
      // Only the first difference is described; the rest are counted.
      if (!differ++) first = Format(" (first at %d,%d: %06X, not %06X)", x + xx, y + yy, unsigned(got), unsigned(want));
    }
  if (differ) return ::testing::AssertionFailure() << differ << " pixels differ" << first;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameText(const std::function<TColor(int, int)>& pixel, int x, int y, int w, int h,
                                    const UnicodeString& text, const TFont& font,
                                    const std::function<void(TCanvas*)>& background) {
  // The text must show at all: the bare background is not what the canvas shows.
  if (SameDrawing(pixel, x, y, w, h, background)) return ::testing::AssertionFailure() << "no text shows";
  return SameDrawing(pixel, x, y, w, h, [&](TCanvas* c) {
    background(c);
    c->Font()->Assign(font);
    // A clear brush keeps the text from filling its own box, which would cover the background just
    // drawn.
    c->Brush()->Style = bsClear;
    c->TextOut(0, 0, text);
  });
}

}  // namespace editortest
