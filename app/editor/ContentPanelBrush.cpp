// The brush in the hand: which cursor it shows where it hovers, and the check that its style
// item still lives. A style panel rebuilds its tree whenever a service reply, a tab change or a
// reload comes in, and that frees the item the brush (or a kind-3 drag) carries.
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MidiTrack.h"
#include "UseStylePanel.h"

using namespace model;

bool TContentPanel::BrushItemHeld() {
  if (!BrushItem) return true;
  if (ArrangePanelRef && ArrangePanelRef->HoldsItem(BrushItem)) return true;
  for (const TStylePanel* panel : StylePanelRefs)
    if (panel && panel->HoldsItem(BrushItem)) return true;
  // Gone with its tree: cancelled, with nothing applied.
  const bool brush = BrushDragActive;
  EndDrag();
  SetInsertMarker(-1);
  if (brush) {
    if (DragSelecting && ViewMode == VIEW_STYLE) SetBarSelection(-1, -1);
    PressInSelection = DragSelecting = false;
    PressBar = PressPos = -1;
    SetMouseCapture(false);
    const TCursor shown = Screen->Cursor();
    if (shown >= CURSOR_BRUSH && shown <= CURSOR_BRUSH_NO) Screen->SetCursor(crDefault);
  }
  return false;
}

int TContentPanel::BrushCursorAt(int x, int y) {
  if (!BrushItem || !BrushItemHeld()) return CURSOR_BRUSH_NO;
  int area = AREA_NONE;
  const int hit = HitTest(x, y, &area, false);
  if (hit < 0 || area < AREA_BAR_ROW || area >= AREA_HEADER) return CURSOR_BRUSH_NO;
  const int s = FindStageOfBar(hit & 0xFFFF, nullptr);
  if (s < 0) return CURSOR_BRUSH_NO;
  const tagOpusStage* stage = SongOpus.stages[size_t(s)];
  if (!stage->IsMelodyStage()) return CURSOR_BRUSH_NO;
  const bool barOrChord = area == AREA_BAR_ROW || area == AREA_CHORD_ROW;
  if (BrushItem->ItemKind == ITEM_KIND_SEGMENT) return barOrChord ? CURSOR_BRUSH : CURSOR_BRUSH_NO;
  if (BrushItem->ItemKind != ITEM_KIND_TRACK || stage->kind != BrushItem->GetSegmentKind()) return CURSOR_BRUSH_NO;
  const tagTrack* part = static_cast<TTrackItem*>(BrushItem)->Part;
  const bool drums = part && part->srcChannel == 9;
  if (barOrChord) {
    // Onto the drum track when there is one; any other part adds a texture.
    if (drums)
      for (const TMidiTrack* t : SongMidi->tracks)
        if (IsDrumTrack(t)) return CURSOR_BRUSH;
    return CURSOR_BRUSH_ADD;
  }
  const tagShowTrack* row = ShownRows[size_t(area - AREA_TRACK)];
  if (row->kind != 0 || row->index >= SongMidi->tracks.size()) return CURSOR_BRUSH_NO;
  return IsDrumTrack(SongMidi->tracks[row->index]) == drums ? CURSOR_BRUSH : CURSOR_BRUSH_NO;
}
