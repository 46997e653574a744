// The program's instruments: the sound fonts found in the program's "Fonts" folder (and an
// extra folder), and the VST plug-ins of the two plug-in folders, each asked of the engine. A
// list's positions are the instrument numbers the whole program uses: a sound font's id is its
// index (below 0x80), a VST instrument's 0x80 + index, a VST effect's kind 0x10000 + index.
#pragma once
#include <cstdint>
#include <vector>

#include "Bindings.h"
#include "Vcl.h"

namespace core {

// The engine reads only the path at the head of these records.
struct SoundFontRecord {
  char path[256];  // full path, ANSI text
  char name[80];   // as the engine reports it, else the file name without folder and extension
  std::vector<SoundFontPreset> melodic;  // every channel's presets but the drum channel's
  std::vector<SoundFontPreset> drums;    // the drum kits (channel index 9)
};

struct VstProgramEntry {
  char name[64];
  int32_t number;
};
static_assert(sizeof(VstProgramEntry) == 68, "a program entry");

struct VstPluginRecord {
  char path[256];
  char name[80];  // as the engine reports it; the file name for none or "container"
  int32_t uniqueId;
  std::vector<VstProgramEntry> programs;
};

constexpr int kMaxSoundFonts = 128;
constexpr int kMaxPlugins = 1024;
// 0x80 + 127 is 0xFF, the id of "none": no instrument beyond these has an id of its own.
constexpr int kMaxVstInstruments = 127;
constexpr int kExtendedSlots = 18;

extern std::vector<SoundFontRecord*> SoundFontList;
extern SoundFontRecord* ExtendedFontSlots[kExtendedSlots];
extern const char* const ExtendedFontNames[kExtendedSlots];  // "QV 钢琴组" ...
extern bool ExtendedFontsComplete;
extern int DefaultFontIndex;  // -1 before the first choice
extern std::vector<VstPluginRecord*> VstEffectList;
extern std::vector<VstPluginRecord*> VstInstrumentList;

void ScanSoundFonts();
void ScanExtendedSoundFonts(const UnicodeString& folder);
bool AddExtendedSoundFont(const char* path, const char* name, int melodicCount, const SoundFontPreset* melodic,
                          int drumCount, const SoundFontPreset* drums);
bool SelectDefaultSoundFont();
void FreeSoundFonts();
void ScanVstPlugins();
void FreeVstPlugins();

// The ordinary files of a folder (no folders, no dot files) whose extension, without regard to
// case, is ext ("" for none), in name order.
std::vector<std::string> ListFiles(const std::string& folder, const char* ext);

}  // namespace core
