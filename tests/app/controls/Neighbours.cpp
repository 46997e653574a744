#include "Neighbours.h"

#include <cstdarg>
#include <cstdio>

int32_t FontSize7 = 7, FontSize8 = 8, FontSize9 = 9, FontSize10 = 10, FontSize11 = 11, FontSize12 = 12, FontSize16 = 16;
int32_t ToolPanelShow = 0;
MeterIndex SongMeter = METER_4_4;
int32_t SongTempo = 75;
int32_t SongKey = -1;
std::vector<SoundFontRecord*> SoundFontList;
std::vector<VstPluginRecord*> VstInstrumentList;
int (*CM_Compose)(uint32_t*, uint8_t*, int, int, int, tagStage*, uint8_t, uint32_t*, uint8_t*) = nullptr;
int (*MM_Stop)(void) = nullptr;
int (*MM_LoadDemo)(const uint8_t*, uint32_t) = nullptr;
int (*MM_PlayDemo)(HWND, double, int, int, int, const void*) = nullptr;

TImage* DragImage = nullptr;
bool DragActive = false;
int DragKind = 0;
TPoint DragPos, DragPrevPos, DragOffset;

namespace {
std::map<std::pair<int, int>, tagProStyle*> g_styles;

UnicodeString ProgramName(int i) {
  char buf[16];
  snprintf(buf, sizeof buf, "%d", i + 1);
  return u"音色" + vcl::FromUtf8(buf);
}
}  // namespace

const UnicodeString GmProgramNames[128] = {
#define N4(b) ProgramName(b), ProgramName(b + 1), ProgramName(b + 2), ProgramName(b + 3)
#define N16(b) N4(b), N4(b + 4), N4(b + 8), N4(b + 12)
    N16(0), N16(16), N16(32), N16(48), N16(64), N16(80), N16(96), N16(112),
#undef N16
#undef N4
};

tagProStyle* FindStyle(int kind, int id) {
  if (kind == 0 && id == 0) return nullptr;
  auto it = g_styles.find({kind, id});
  return it == g_styles.end() ? nullptr : it->second;
}

TColor GetSegmentColor(int group, int index, bool selected) {
  return neighbours::SegmentColor(group) + TColor(index) + (selected ? 1 : 0);
}

void DebugPrint(const char* format, ...) {
  char buf[512];
  va_list a;
  va_start(a, format);
  vsnprintf(buf, sizeof buf, format, a);
  va_end(a);
  neighbours::Trace().push_back(buf);
}

void SetFavorTexture(int styleKind, int styleId, int segmentKind, int variant, int channel, bool add) {
  neighbours::FavorCalls().push_back(std::to_string(styleKind) + "," + std::to_string(styleId) + "," +
                                     std::to_string(segmentKind) + "," + std::to_string(variant) + "," +
                                     std::to_string(channel) + "," + (add ? "add" : "remove"));
}

namespace neighbours {

void AddStyle(tagProStyle* style) { g_styles[{style->kind, style->id}] = style; }
void ClearStyles() { g_styles.clear(); }

std::vector<std::string>& Trace() {
  static std::vector<std::string> v;
  return v;
}

std::vector<std::string>& FavorCalls() {
  static std::vector<std::string> v;
  return v;
}

TColor SegmentColor(int group) {
  static const TColor colours[4] = {0x00E1F9FA, 0x0093E6C4, 0x00E7D3A0, 0x00B0B0F0};
  return colours[group & 3];
}

void Reset() {
  FontSize7 = 7, FontSize8 = 8, FontSize9 = 9, FontSize10 = 10, FontSize11 = 11, FontSize12 = 12, FontSize16 = 16;
  ToolPanelShow = 0;
  SongMeter = METER_4_4;
  SongTempo = 75;
  SongKey = -1;
  SoundFontList.clear();
  VstInstrumentList.clear();
  CM_Compose = nullptr;
  MM_Stop = nullptr;
  MM_LoadDemo = nullptr;
  MM_PlayDemo = nullptr;
  DragImage = nullptr;
  DragActive = false;
  DragKind = 0;
  DragPos = DragPrevPos = DragOffset = TPoint();
  ClearStyles();
  Trace().clear();
  FavorCalls().clear();
}

}  // namespace neighbours
