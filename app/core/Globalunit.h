// The application core's shared state and helpers, as far as the skinned controls use them: the
// scaled font sizes, the side panels' placement, the style lookup, the segment colours, the
// trace hook, the General MIDI names, the song clock and key, the instrument lists, and the
// library functions bound at start-up. The core defines them.
#pragma once
#include <cstdint>
#include <vector>

#define ARRANGIX_TYPES_ONLY
#include "Arrangix.h"
#include "Vcl.h"

// Posted by a drop-down menu to its parent window when it closes (wParam 0, lParam 0).
constexpr uint32_t UM_MENU_CLOSED = 0x150D;

// Font sizes N scaled to the screen once at start-up (N * 96 / dpi, rounded), before any window.
extern int32_t FontSize7, FontSize8, FontSize9, FontSize10, FontSize11, FontSize12, FontSize16;

// The tool panels' placement: bit 0 the side (0 right of the editor, 1 left), bit 1 hidden.
extern int32_t ToolPanelShow;

// The style (kind, id) of the program's style lists, through a cache of 32; null when not found
// or when both are 0. The caller neither owns nor frees it.
tagProStyle* FindStyle(int kind, int id);

// The colour of a segment of kind `group` (0 to 3), entry `index`, one entry on when selected.
TColor GetSegmentColor(int group, int index, bool selected);

// The program's trace hook: printf-style, does nothing.
void DebugPrint(const char* format, ...);

// The General MIDI program names in the program's language, by program 0 to 127.
extern const UnicodeString GmProgramNames[128];

// The song clock and key: the time signature, the tempo in beats per minute (75 at start) and
// the key as a pitch class (another value: none chosen).
extern MeterIndex SongMeter;
extern int32_t SongTempo;
extern int32_t SongKey;

// The instrument lists whose positions are the instrument ids: sound font n is id n, VST
// instrument n is id 0x80 + n. Their records are the core's.
struct SoundFontRecord;
struct VstPluginRecord;
extern std::vector<SoundFontRecord*> SoundFontList;
extern std::vector<VstPluginRecord*> VstInstrumentList;

// Library functions bound by name at start-up (null until then).
extern int (*CM_Compose)(uint32_t* dataLength, uint8_t* data, int meter, int tempo, int stageCount,
                         tagStage* stages, uint8_t autoChannels, uint32_t* summaryLength, uint8_t* summary);
extern int (*MM_Stop)(void);
extern int (*MM_LoadDemo)(const uint8_t* data, uint32_t size);
extern int (*MM_PlayDemo)(HWND notify, double startBars, int channel, int program, int instrumentId,
                          const void* instrumentRecord);
