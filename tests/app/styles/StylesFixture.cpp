/*
 * Builds style records byte by byte, puts the program's global state back to a known start, and
 * drives panels with injected mouse events on a host window. Each record comes from Make, which
 * notes it, and List hands it to the global list of its kind; Reset later uses both notes to
 * decide what to free. SetUp and TearDown both call Reset, so a test starts without the records of
 * the one before. Forward wires the mouse events of a panel, which Move, Press and Release then
 * set off.
 */
#include "StylesFixture.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Bytes.h"

namespace styles_test {

namespace {
std::vector<tagProStyle*>& Made() {
  static std::vector<tagProStyle*> v;
  return v;
}
// Those handed to the core's lists: the core frees what it removes (RemoveStyle).
std::set<tagProStyle*>& Listed() {
  static std::set<tagProStyle*> s;
  return s;
}
tagProStyle* Make(int32_t kind, int32_t id) {
  tagProStyle* p = NewProStyle(kind, id, InfoSizeOfKind(kind));
  Made().push_back(p);
  return p;
}
// Copies at most 39 bytes and pads a shorter name with zeros; a longer one is cut and gets no
// terminator here, so the byte after it must already be zero.
void Name(tagProStyle* p, size_t at, const char* name) { std::strncpy(reinterpret_cast<char*>(p->info + at), name, 39); }
}  // namespace

tagProStyle* Published(int32_t id, uint32_t state, const char* name) {
  tagProStyle* p = Make(STYLE_KIND_STORE, id);
  hm::PutLe32(p->info + 8, state);
  std::memset(p->info + 24, 0xFF, 4);
  // The 1536 bytes are 4 kinds of 8 variants of 16 slots of 3 bytes; an entry that is not set
  // afterwards reads as channel -1.
  std::memset(p->info + 256, 0xFF, 1536);
  p->info[24] = 0;  // pop
  hm::PutLe16(p->info + 20, 100);
  Name(p, 72, name);
  return p;
}

tagProStyle* Shared(int32_t id, const char* name) {
  tagProStyle* p = Make(STYLE_KIND_SHARED, id);
  Name(p, 104, name);
  std::memset(p->info + 10, 0xFF, 2);
  return p;
}

tagProStyle* Local(int32_t kind, int32_t id, const char* name) {
  tagProStyle* p = Make(kind, id);
  Name(p, 4, name);
  hm::PutLe16(p->info, 90);
  return p;
}

void SetPublishedPart(tagProStyle* p, int kind, int variant, int slot, int8_t channel, uint8_t program, uint8_t volume) {
  // kind must be 0 to 3, variant 0 to 7 and slot 0 to 15. Kind 1, variant 0, slot 2 is entry 130,
  // at byte 256 + 390 = 646.
  uint8_t* e = p->info + 256 + ((size_t(kind) * 8 + size_t(variant)) * 16 + size_t(slot)) * 3;
  e[0] = uint8_t(channel);
  e[1] = program;
  e[2] = volume;
}

void SetCount(tagProStyle* p, int kind, uint8_t count) {
  // The counts start at a different byte in each layout; kind 1 of a store record is byte 29.
  size_t at = p->kind == STYLE_KIND_STORE ? 28 : p->kind == STYLE_KIND_SHARED ? 12 : 44;
  p->info[at + size_t(kind)] = count;
}

void SetLocalPart(tagProStyle* p, int kind, int variant, int slot, int32_t srcKind, int32_t srcId, uint8_t srcVariant,
                  uint8_t channel, uint8_t program, uint8_t volume) {
  // Same entry order as the published table, but 12 bytes each from byte 96: kind 1, variant 0,
  // slot 2 is at 96 + 1560 = 1656.
  uint8_t* e = p->info + 96 + ((size_t(kind) * 8 + size_t(variant)) * 16 + size_t(slot)) * 12;
  hm::PutLe32(e, uint32_t(srcKind));
  hm::PutLe32(e + 4, uint32_t(srcId));
  e[8] = srcVariant;
  e[9] = channel;
  e[10] = program;
  e[11] = volume;
}

void List(tagProStyle* p) {
  std::vector<tagProStyle*>& list = p->kind == STYLE_KIND_STORE    ? StoreStyles
                                    : p->kind == STYLE_KIND_SHARED ? SharedStyles
                                    : p->kind == STYLE_KIND_TEMP   ? TempStyles
                                                                   : LocalStyles;
  list.push_back(p);
  Listed().insert(p);
}

void Reset() {
  FontSize7 = 7, FontSize8 = 8, FontSize9 = 9, FontSize10 = 10, FontSize11 = 11, FontSize12 = 12, FontSize16 = 16;
  SongMeter = METER_4_4;
  SongTempo = 75;
  SongKey = -1;
  SegColorMode = 0;
  ExtendFont = false;
  ExtendedFontsComplete = false;
  DefaultFontIndex = -1;
  SoundFontList.clear();
  VstInstrumentList.clear();
  SetSegmentColorScheme();
  LoggedIn = StyleMakerRight = OfflineMode = false;
  CM_Compose = nullptr;
  CM_GetStyleInfo = nullptr;
  CM_SetCollectionStyle = nullptr;
  CM_ChangeLocalStyle = nullptr;
  CM_DeleteLocalStyle = nullptr;
  CM_GetStyleRecomIDs = nullptr;
  CS_DownloadStyle = nullptr;
  CS_CancelOperation = nullptr;
  MM_Stop = nullptr;
  MM_LoadDemo = nullptr;
  MM_PlayDemo = nullptr;
  MM_SetTrackEvent = nullptr;
  DragImage = nullptr;
  DragActive = false;
  DragKind = 0;
  CurrentStyleItem = SongStyleItem = nullptr;
  ClearFavourites(true);
  // Taken before the lists are cleared. A record that was listed but is in none of these four any
  // more was freed by the core, so deleting it again would be a double free; one still held, or
  // never listed, is freed below.
  std::set<tagProStyle*> held(StoreStyles.begin(), StoreStyles.end());
  for (auto* list : {&SharedStyles, &TempStyles, &LocalStyles}) held.insert(list->begin(), list->end());
  for (auto* list : {&StoreStyles, &SharedStyles, &TempStyles, &LocalStyles, &CollectedStyles, &RecomStyles, &StyleCache})
    list->clear();
  for (tagProStyle* p : Made())
    if (held.count(p) || !Listed().count(p)) DeleteProStyle(p);
  Made().clear();
  Listed().clear();
  AuditionClock = [] { return int64_t(0); };
}

void HostForm::Dispatch(TMessage& m) {
  // Messages from 0x1400 to 0x15FF end here and do not reach TForm.
  if (m.Msg >= 0x1400 && m.Msg < 0x1600) {
    got.push_back(m);
    if (m.Msg == UM_STOP_PLAYBACK) stops.push_back(uint32_t(m.WParam));
    return;
  }
  TForm::Dispatch(m);
}

void StylesTest::SetUp() {
  LayerTest::SetUp();
  RegisterSkinControls();
  Reset();
  host = new HostForm(nullptr);
  host->SetBounds(50, 50, 400, 500);
  host->Show();
  Application->SetMainForm(host);
  ::MainForm = host;
  Application->ProcessMessages();
}

void StylesTest::TearDown() {
  Application->SetCaptureControl(nullptr);
  ::MainForm = nullptr;
  Application->SetMainForm(nullptr);
  delete host;
  // Reset only sets DragImage to null, so the image has to be freed before that.
  delete DragImage;
  Reset();
  LayerTest::TearDown();
}

namespace {
// The mask keeps a negative x out of the half that holds y: (-1, 3) gives 0x0003FFFF.
LPARAM Point(int x, int y) { return (LPARAM(y) << 16) | (x & 0xFFFF); }
}  // namespace

void StylesTest::Forward(TStylePanel* p) {
  if (std::find(panels.begin(), panels.end(), p) == panels.end()) panels.push_back(p);
  p->OnMouseMove = [this, p](TObject*, TShiftState s, int x, int y) {
    if (DragActive && DragKind == DRAG_STYLE_ITEM) {
      const TPoint at = p->ClientToScreen(TPoint(x, y));
      // This is the corner of the image, not the pointer: pointer 100,80 with offset 10,5 gives
      // 90,75.
      DragPos = TPoint(at.X - DragOffset.X, at.Y - DragOffset.Y);
      if (DragPos.X == DragPrevPos.X && DragPos.Y == DragPrevPos.Y) return;
      for (TStylePanel* q : panels) {
        // A panel without a drag item yet takes it from the panel that receives the moves, before
        // it is asked for feedback.
        if (!q->DragItem) q->SetDragItem(p->PressedItem ? p->PressedItem : p->DragItem);
        q->UpdateDragRect(true, 0);
      }
      DragPrevPos = DragPos;
      return;
    }
    if (s.bits == 0)
      for (TStylePanel* q : panels)
        if (q != p) q->SetHotItem(nullptr, -1, 0);
    p->Perform(UM_PANEL_MOUSE_MOVE, s.bits & 0xFFFF, Point(x, y));
  };
  p->OnMouseUp = [this, p](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    if (DragActive) {
      ReleaseCapture();
      DragActive = false;
      if (DragKind == DRAG_STYLE_ITEM)
        for (TStylePanel* q : panels) q->UpdateDragRect(false, 0);
      delete DragImage;
      DragImage = nullptr;
      return;
    }
    const uint32_t button = b == mbLeft ? uint32_t(PANEL_SHIFT_LEFT) : b == mbRight ? uint32_t(PANEL_SHIFT_RIGHT) : 0u;
    p->Perform(UM_PANEL_MOUSE_UP, (s.bits & 0xFFFF) | button, Point(x, y));
  };
}

void StylesTest::Move(TControl* c, int x, int y) {
  TPoint p = c->ClientToScreen(TPoint(x, y));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
}
void StylesTest::Press(TControl* c, int x, int y, TMouseButton b) {
  Application->AdvanceTime(GetDoubleClickTime() + 10);  // a press, not the second of a double click
  TPoint p = c->ClientToScreen(TPoint(x, y));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectMouseDown(b, p.X, p.Y);
  Application->ProcessMessages();
}
// Unlike Press, this injects no move first, so a drag needs a Move to the target before it.
void StylesTest::Release(TControl* c, int x, int y, TMouseButton b) {
  TPoint p = c->ClientToScreen(TPoint(x, y));
  Application->InjectMouseUp(b, p.X, p.Y);
  Application->ProcessMessages();
}

}  // namespace styles_test
