/*
 * Asks the engine about each font and plug-in file found in the configured folders and keeps a
 * heap record for each one taken. ScanSoundFonts fills the named extended slots first, copies
 * those pointers into the font list and then inserts the ordinary fonts. SelectDefaultSoundFont
 * works on that result, so it has to run after the scan; it hands the engine either one path or
 * the paths of 17 slots. ScanVstPlugins sorts plug-ins into two lists by the engine's answer. The
 * lists are global and hold raw pointers, released by the two Free functions.
 */
#include "Instruments.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Globalunit.h"
#include "SplashFormUnit.h"
#include "Text.h"

namespace core {

std::vector<SoundFontRecord*> SoundFontList;
// Index for index with ExtendedFontNames; null where no font of that name was found. A listed slot
// shares its record with SoundFontList.
SoundFontRecord* ExtendedFontSlots[kExtendedSlots] = {};
const char* const ExtendedFontNames[kExtendedSlots] = {
    "QV 钢琴组", "QV 色彩打击乐", "QV 风琴组", "QV 吉他组", "QV 贝司组", "QV 弦乐组",
    "QV 合奏合唱", "QV 铜管组", "QV 簧管组", "QV 笛组", "QV 合成主音", "QV 合成背景",
    "QV 合成效果", "QV 民间乐器", "QV 打击乐器", "QV 声音效果", "QV 鼓组", "QV 中国风"};
// True after a scan that filled slots 0 to 16; slot 17 doesn't count.
bool ExtendedFontsComplete = false;
// An index into SoundFontList, -1 until SelectDefaultSoundFont has chosen; inserting or removing
// fonts makes it stale.
int DefaultFontIndex = -1;
std::vector<VstPluginRecord*> VstEffectList;
std::vector<VstPluginRecord*> VstInstrumentList;

namespace {

namespace fs = std::filesystem;

// Counts the terminating NUL, so the longest path accepted has 255 bytes.
constexpr size_t kPathField = 256;

// The file name without folder and extension.
std::string BaseName(const std::string& file) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole string.
  std::string n = file.substr(file.rfind('/') + 1);
  size_t dot = n.rfind('.');
  // "a/b.c.sf2" gives "b.c"; a name whose only dot comes first, such as ".sf2", stays whole.
  return dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
}

// A path the 256-byte field holds whole; a longer one would name another file.
bool FitsPathField(const std::string& path) { return path.size() < kPathField; }

struct FontInfo {
  char name[80] = {};
  int melodicCount = 0, drumCount = 0;
  SoundFontPreset melodic[128] = {}, drums[128] = {};
};

// Returns false when the engine lacks the export or answers anything but 0. The caller reuses one
// info for many files, so name and counts are reset first; old presets may remain beyond the
// counts.
bool AskFont(const std::string& path, FontInfo& info) {
  if (!MM_GetFontInfo) return false;
  std::memset(info.name, 0, sizeof info.name);
  info.melodicCount = info.drumCount = 0;
  if (MM_GetFontInfo(path.c_str(), info.name, &info.melodicCount, info.melodic, &info.drumCount, info.drums) != 0)
    return false;
  // The counts serve as lengths over the 128-entry arrays, so they are forced into range before
  // anyone copies by them.
  info.melodicCount = std::clamp(info.melodicCount, 0, 128);
  info.drumCount = std::clamp(info.drumCount, 0, 128);
  return true;
}

// The caller owns the new record. An empty font name is replaced by the file's base name, and null
// or empty preset arrays leave the vectors empty.
SoundFontRecord* MakeFont(const char* path, const char* name, int melodicCount, const SoundFontPreset* melodic,
                          int drumCount, const SoundFontPreset* drums) {
  auto* r = new SoundFontRecord{};
  hm::CopyToField(r->path, sizeof r->path, path);
  std::string n = hm::FieldText(name, 80);
  hm::CopyToField(r->name, sizeof r->name, n.empty() ? BaseName(path) : n);
  if (melodicCount > 0 && melodic) r->melodic.assign(melodic, melodic + std::min(melodicCount, 128));
  if (drumCount > 0 && drums) r->drums.assign(drums, drums + std::min(drumCount, 128));
  return r;
}

int CompareNames(const char* a, const char* b) { return std::strncmp(a, b, 80); }

}  // namespace

// A null ext takes every regular file not starting with a dot, "" takes those without an
// extension, and otherwise case is ignored. An unreadable folder yields an empty list, since the
// error-code overloads don't throw. Sorting makes the scan order independent of the file system,
// which matters because the first font or plug-in found wins.
std::vector<std::string> ListFiles(const std::string& folder, const char* ext) {
  std::vector<std::string> out;
  std::error_code e;
  for (fs::directory_iterator it(folder, e), end; !e && it != end; it.increment(e)) {
    std::error_code se;
    if (!it->is_regular_file(se)) continue;
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if (ext) {
      size_t dot = name.rfind('.');
      std::string got = dot == std::string::npos ? "" : name.substr(dot + 1);
      if (strcasecmp(got.c_str(), ext) != 0) continue;
    }
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Returns true when the name is one of the slot names, even if the slot was already taken; the
// earlier font then stays.
bool AddExtendedSoundFont(const char* path, const char* name, int melodicCount, const SoundFontPreset* melodic,
                          int drumCount, const SoundFontPreset* drums) {
  std::string n = hm::FieldText(name, 80);
  for (int slot = 0; slot < kExtendedSlots; ++slot) {
    if (n != ExtendedFontNames[slot]) continue;
    if (!ExtendedFontSlots[slot]) ExtendedFontSlots[slot] = MakeFont(path, name, melodicCount, melodic, drumCount, drums);
    return true;
  }
  return false;
}

void ScanExtendedSoundFonts(const UnicodeString& folder) {
  std::string ext = WideToAnsi(folder) + "/ext";
  auto info = std::make_unique<FontInfo>();
  for (const char* pattern : {"", "sf2"})
    for (const std::string& file : ListFiles(ext, pattern)) {
      std::string path = ext + "/" + file;
      if (!FitsPathField(path) || !AskFont(path, *info)) continue;
      AddExtendedSoundFont(path.c_str(), info->name, info->melodicCount, info->melodic, info->drumCount, info->drums);
    }
}

void ScanSoundFonts() {
  UnicodeString base = ProgramFolder + u"Fonts";
  std::fill(std::begin(ExtendedFontSlots), std::end(ExtendedFontSlots), nullptr);
  auto lower = [](UnicodeString s) {
    // Folds ASCII letters only; tolower is undefined for values beyond the unsigned char range.
    for (char16_t& c : s)
      if (c < 128) c = char16_t(std::tolower(int(c)));
    return s;
  };
  // The configured folder goes first, so its fonts take the slots ahead of those under the program
  // folder. The comparison avoids scanning one folder twice.
  if (!ExtFontsDir.empty() && lower(ExtFontsDir) != lower(base)) ScanExtendedSoundFonts(ExtFontsDir);
  ScanExtendedSoundFonts(base);
  ExtendedFontsComplete = true;
  for (int slot = 0; slot < kExtendedSlots; ++slot) {
    if (ExtendedFontSlots[slot]) {
      SoundFontList.push_back(ExtendedFontSlots[slot]);
    } else if (slot < 17) {
      // Slots 0 to 16 are the ones SelectDefaultSoundFont passes on, so a single gap among them
      // rules out the extended set.
      ExtendedFontsComplete = false;
      break;
    }
  }
  std::string folder = WideToAnsi(base);
  auto info = std::make_unique<FontInfo>();
  for (const char* pattern : {"", "sf2"}) {
    for (const std::string& file : ListFiles(folder, pattern)) {
      // The extended fonts already listed count towards this limit.
      if (SoundFontList.size() >= size_t(kMaxSoundFonts)) return;
      std::string path = folder + "/" + file;
      if (!FitsPathField(path) || !AskFont(path, *info)) continue;
      std::string name = hm::FieldText(info->name, 80);
      // The same fallback as in MakeFont, so the comparison below uses the name the record will
      // carry.
      if (name.empty()) name = BaseName(path);
      auto at = SoundFontList.begin();
      bool known = false;
      // Stops at the first record whose name is not lower: an equal one drops the file, a higher
      // one marks the place to insert.
      for (; at != SoundFontList.end(); ++at) {
        int c = CompareNames((*at)->name, name.c_str());
        if (c == 0) known = true;
        if (c >= 0) break;
      }
      if (known) continue;
      SoundFontList.insert(at, MakeFont(path.c_str(), info->name, info->melodicCount, info->melodic,
                                        info->drumCount, info->drums));
    }
  }
}

// Returns true if the remembered font was found or the complete extended set is in use; false
// means a fallback was taken, ExtendFont was switched off or there are no fonts.
bool SelectDefaultSoundFont() {
  if (SoundFontList.empty()) return false;
  bool result = false;
  int proDefault = -1, complete = -1, chosen = -1;
  for (size_t i = 0; i < SoundFontList.size(); ++i) {
    const SoundFontRecord* f = SoundFontList[i];
    if (CompareNames(f->name, DefaultFontName) == 0) {
      chosen = int(i);
      result = true;
      break;
    }
    if (proDefault < 0 && CompareNames(f->name, "Pro default") == 0) proDefault = int(i);
    if (complete < 0 && !f->melodic.empty() && !f->drums.empty()) complete = int(i);
  }
  // Order of fallback: "Pro default", then the first font with both melodic and drum presets, then
  // entry 0, which exists because the list isn't empty.
  if (chosen < 0) chosen = proDefault >= 0 ? proDefault : complete >= 0 ? complete : 0;
  DefaultFontIndex = chosen;
  // A fallback's name replaces the remembered one, so the next call finds it directly.
  hm::CopyToField(DefaultFontName, sizeof DefaultFontName, SoundFontList[size_t(chosen)]->name);
  if (ExtendFont) {
    if (!ExtendedFontsComplete) {
      ExtendFont = false;
      result = false;
    } else {
      result = true;
    }
  }
  if (MM_SetDefaultFont) {
    if (!ExtendFont) {
      char paths[1][256];
      std::memcpy(paths[0], SoundFontList[size_t(chosen)]->path, 256);
      MM_SetDefaultFont(1, paths);
    } else {
      char paths[17][256];
      // ExtendedFontsComplete was checked above, which is what makes these 17 pointers non-null.
      for (int slot = 0; slot < 17; ++slot) std::memcpy(paths[slot], ExtendedFontSlots[slot]->path, 256);
      MM_SetDefaultFont(17, paths);
    }
  }
  return result;
}

void FreeSoundFonts() {
  while (!SoundFontList.empty()) {
    delete SoundFontList.back();
    SoundFontList.pop_back();
  }
}

void ScanVstPlugins() {
  std::vector<UnicodeString> folders;
  auto lower = [](UnicodeString s) {
    for (char16_t& c : s)
      if (c < 128) c = char16_t(std::tolower(int(c)));
    return s;
  };
  if (!VSTPluginsPath.empty()) folders.push_back(VSTPluginsPath);
  // When both settings name the same folder, it is scanned once, as the first.
  if (!VSTiPluginsPath.empty() && (folders.empty() || lower(VSTiPluginsPath) != lower(folders[0])))
    folders.push_back(VSTiPluginsPath);
  struct Programs {
    char names[kMaxPlugins][64];
    int32_t numbers[kMaxPlugins];
  };
  auto programs = std::make_unique<Programs>();
  for (const UnicodeString& f : folders) {
    SetVstScanning(f == VSTPluginsPath ? 1 : 2);
    std::string folder = WideToAnsi(f);
    if (folder.empty() || folder.back() != '/') folder += '/';
    for (const std::string& file : ListFiles(folder, "so")) {
      std::string path = folder + file;
      if (!FitsPathField(path)) continue;
      char name[32] = {};
      // Set anew for each file, because the call receives its address and may overwrite it.
      int uniqueId = 0, count = kMaxPlugins;
      if (SplashForm) SplashForm->SetStatusText(u"扫描VST插件: " + AnsiToWide(file));
      if (!MM_GetVSTInfo) continue;
      int r = MM_GetVSTInfo(path.c_str(), name, &uniqueId, &count, programs->names, programs->numbers);
      if (r <= 0) continue;
      // Bit 0 of the answer decides the list, not the folder: 1 or 3 is an effect, 2 an
      // instrument.
      bool effect = (r & 1) != 0;
      std::vector<VstPluginRecord*>& list = effect ? VstEffectList : VstInstrumentList;
      size_t cap = effect ? size_t(kMaxPlugins) : size_t(kMaxVstInstruments);
      if (list.size() >= cap) continue;
      // Duplicates are judged by id within one list, so the copy found first stays.
      if (std::any_of(list.begin(), list.end(), [&](const VstPluginRecord* p) { return p->uniqueId == uniqueId; }))
        continue;
      auto* rec = new VstPluginRecord{};
      hm::CopyToField(rec->path, sizeof rec->path, path);
      std::string n = hm::FieldText(name, sizeof name);
      // "container" says nothing about the particular plug-in, so the file's base name stands in,
      // as for an empty name.
      hm::CopyToField(rec->name, sizeof rec->name, n.empty() || n == "container" ? BaseName(path) : n);
      rec->uniqueId = uniqueId;
      // Bounds the loop to the kMaxPlugins entries of the two arrays.
      count = std::clamp(count, 0, kMaxPlugins);
      for (int i = 0; i < count; ++i) {
        VstProgramEntry e{};
        hm::CopyToField(e.name, sizeof e.name, hm::FieldText(programs->names[i], 64));
        e.number = programs->numbers[i];
        rec->programs.push_back(e);
      }
      list.push_back(rec);
    }
  }
  SetVstScanning(0);
}

void FreeVstPlugins() {
  for (auto* list : {&VstEffectList, &VstInstrumentList}) {
    while (!list->empty()) {
      delete list->back();
      list->pop_back();
    }
  }
}

}  // namespace core
