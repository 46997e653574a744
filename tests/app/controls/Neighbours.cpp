/*
 * Puts the globals and style lists that the controls read into a known state, and reads back what
 * the controls did to them. A test calls Reset first, which also routes debug lines into Trace,
 * and then registers its styles with AddStyle. The lists hold bare pointers, so a record must stay
 * alive until ClearStyles or the next Reset.
 */
#include "Neighbours.h"

#include <cstdarg>
#include <cstdio>

namespace neighbours {

// Into the core's list of its kind, which FindStyle searches; the record stays the test's.
void AddStyle(tagProStyle* style) {
  // A kind that is none of the three named ones lands in LocalStyles, 0x5F000000 for example.
  std::vector<tagProStyle*>& list = style->kind == STYLE_KIND_STORE    ? StoreStyles
                                    : style->kind == STYLE_KIND_SHARED ? SharedStyles
                                    : style->kind == STYLE_KIND_TEMP   ? TempStyles
                                                                       : LocalStyles;
  list.push_back(style);
}
// The lists let go of the tests' records without deleting them.
void ClearStyles() {
  for (auto* list : {&StoreStyles, &SharedStyles, &TempStyles, &LocalStyles, &CollectedStyles, &RecomStyles, &StyleCache})
    list->clear();
}

std::vector<std::string> Favourites() {
  std::vector<std::string> v;
  for (const tagFavorTexture* r : FullFavourites)
    v.push_back(std::to_string(r->styleKind) + "," + std::to_string(r->styleId) + "," + std::to_string(r->segmentKind) +
                "," + std::to_string(r->variant) + "," + std::to_string(r->part));
  return v;
}

// The mask keeps the group within 0 to 3: 5 gives group 1, and -1 gives group 3.
TColor SegmentColor(int group) { return GetSegmentColor(group & 3, 0, false); }

std::vector<std::string>& Trace() {
  static std::vector<std::string> v;
  return v;
}

void Reset() {
  DebugPrintSink = [](const char* line) { Trace().push_back(line); };
  Trace().clear();
  FontSize7 = 7, FontSize8 = 8, FontSize9 = 9, FontSize10 = 10, FontSize11 = 11, FontSize12 = 12, FontSize16 = 16;
  ToolPanelShow = 0;
  SongMeter = METER_4_4;
  SongTempo = 75;
  SongKey = -1;
  SoundFontList.clear();
  VstInstrumentList.clear();
  SetSegmentColorScheme();
  CM_Compose = nullptr;
  MM_Stop = nullptr;
  MM_LoadDemo = nullptr;
  MM_PlayDemo = nullptr;
  DragImage = nullptr;
  DragActive = false;
  DragKind = 0;
  DragPos = DragPrevPos = DragOffset = TPoint();
  ClearStyles();
  ClearFavourites(true);
}

}  // namespace neighbours
