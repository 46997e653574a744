// Sound fonts and VST instruments: what a file holds, the default font, loaded instruments.
#include <algorithm>
#include <cstring>

#include "Engine.h"
#include "SoundFontInfo.h"
#include "Text.h"
#include "Transport.h"
#include "VstHost.h"

namespace audiomotor {
namespace {

// Looks at the file part only, so a dot in a folder name does not count: "fonts.v2/piano" has no
// extension and passes, "a.b/Piano.SF2" passes after lower-casing, and "piano.dls" fails. A name
// without an extension is let through because ReadFontInfo still has to accept the contents.
bool HasSoundFontExtension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  if (dot == std::string::npos) return true;
  std::string ext = file.substr(dot);
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // of a non-ASCII name can be where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".sf2";
}


}  // namespace
}  // namespace audiomotor

using namespace audiomotor;

extern "C" {

// Answers 0, or -1 when the file does not read as a font. Each output pointer may be null and is
// then skipped. A preset array passed in needs room for 128 entries, since its count is written
// only and never read as the caller's room.
int MM_GetFontInfo(const char* path, char* name, int* melodicCount, SoundFontPreset* melodic,
                   int* drumCount, SoundFontPreset* drums) {
  return Guard("MM_GetFontInfo", -1, [&] {
    if (!path || !HasSoundFontExtension(path)) return -1;
    FontInfo info;
    if (!ReadFontInfo(path, info)) return -1;
    if (name) hm::CopyToField(name, 80, info.name);
    auto fill = [](const std::vector<PresetInfo>& list, int* count, SoundFontPreset* out) {
      // A font with 200 melodic presets yields the first 128 and a count of 128; with a null array
      // the count alone is reported, capped the same way.
      int n = int(std::min<size_t>(list.size(), 128));
      if (count) *count = out ? n : int(list.size() > 128 ? 128 : list.size());
      for (int i = 0; out && i < n; ++i) {
        hm::CopyToField(out[i].name, sizeof out[i].name, list[size_t(i)].name);
        out[i].program = list[size_t(i)].program;
      }
    };
    fill(info.melodic, melodicCount, melodic);
    fill(info.drums, drumCount, drums);
    return 0;
  });
}

// All or nothing: the paths are gathered in a local set, and the first one that does not read as a
// font ends the call with the engine's default font unchanged.
int MM_SetDefaultFont(int count, const char (*paths)[256]) {
  return Guard("MM_SetDefaultFont", -1, [&] {
    // The program takes 0 or more as success here, so failures answer negative.
    if (!paths || (count != 1 && count != 17)) return -MM_ERR_ILLPARAM;
    FontSet set;
    for (int i = 0; i < count; ++i) {
      std::string p = hm::FieldText(paths[i], 256);
      FontInfo info;
      if (!ReadFontInfo(p, info)) {
        DebugTrace("Default font slot %d (%s) is not a sound font.\n", i, p.c_str());
        return -MM_ERR_FORMAT;
      }
      set.paths.push_back(p);
    }
    // The lock is taken only now, so reading the font files does not hold up other calls into the
    // engine.
    Engine& e = E();
    Lock lk(e.api);
    e.defaultFont = set;
    ++e.songVersion;
    return 0;
  });
}

// Here 0 means failure, unlike in most calls of this group; a usable file answers 1 or 2 by its
// kind.
int MM_GetVSTInfo(const char* path, char* name, int* uniqueId, int* programCount,
                  char (*programNames)[64], int32_t* programNumbers) {
  return Guard("MM_GetVSTInfo", 0, [&] {
    if (!path) return 0;
    VstFileInfo info;
    if (!VstCheckFile(path, info)) return 0;
    KnowPluginFile(path);
    if (name) hm::CopyToField(name, 32, info.name);
    if (uniqueId) *uniqueId = info.uniqueId;
    if (programCount) {  // *programCount is the room of both lists
      int room = std::max(0, *programCount);
      // With room for 10 and a plug-in of 25 programs, the first 10 are written and *programCount
      // becomes 10. A negative room counts as 0, so nothing is written.
      std::vector<std::string> programs = VstListPrograms(path, info.kind);
      int n = std::min<int>(room, int(programs.size()));
      for (int i = 0; i < n; ++i) {
        if (programNames) hm::CopyToField(programNames[i], 64, programs[size_t(i)]);
        if (programNumbers) programNumbers[i] = i;
      }
      *programCount = n;
    }
    return info.kind == 1 ? 1 : 2;
  });
}

// The instrument is opened before the lock is taken and stored only once that worked, so a failed
// load leaves the one already under this id in place.
int MM_LoadVSTi(int instrumentId, const void* vstRecord) {
  return Guard("MM_LoadVSTi", MM_ERR_UNKNOWN, [&] {
    if (!IsVstPort(instrumentId) || instrumentId > 0xFE) return MM_ERR_ILLPARAM;
    std::string path = RecordPath(vstRecord);
    KnowPluginFile(path);
    VstFileInfo info;
    if (path.empty() || !VstCheckFile(path, info) || info.kind != 2) {
      DebugTrace("VST instrument 0x%X (%s) is not usable.\n", instrumentId, path.c_str());
      return MM_ERR_NOTAVAIL;
    }
    auto inst = std::make_shared<VstInstrument>();
    if (!inst->Open(path, {})) return MM_ERR_INIT;
    Engine& e = E();
    Lock lk(e.api);
    // The whole entry is replaced, so a preset state kept for the instrument loaded here before
    // does not carry over to the new one.
    e.vsti[instrumentId] = Engine::LoadedVsti{path, inst, {}};
    ++e.songVersion;
    return 0;
  });
}

int MM_GetVSTiPrograms(int instrumentId, uint8_t* channelPerProgram, char (*names)[64]) {
  Engine& e = E();
  Lock lk(e.api);
  auto it = e.vsti.find(instrumentId);
  if (it == e.vsti.end() || !it->second.reference) return 0;
  return it->second.reference->Programs(channelPerProgram, names);
}

// Mode 0 copies the instrument's state out to buf, and any other mode sets it from buf. *size is
// the room in buf on the way in and the bytes written on the way out when reading, and the length
// of the data when setting.
int MM_HandleVSTiPreset(int instrumentId, int* size, uint8_t* buf, int mode) {
  return Guard("MM_HandleVSTiPreset", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    auto it = e.vsti.find(instrumentId);
    if (!size) return MM_ERR_ILLPARAM;
    if (it == e.vsti.end() || !it->second.reference) {
      if (mode == 0) *size = 0;
      return MM_ERR_NOTAVAIL;
    }
    if (mode == 0) {
      std::vector<uint8_t> state = it->second.reference->State();
      if (state.empty() || !buf || *size < int(state.size())) {  // bounded by the caller's room
        *size = 0;
        return state.empty() ? MM_ERR_NOTAVAIL : MM_ERR_MEM;
      }
      std::memcpy(buf, state.data(), state.size());
      *size = int(state.size());
      return 0;
    }
    // The length comes from the caller, so it is checked before the vector below allocates and
    // copies that many bytes.
    if (!buf || *size <= 0 || *size > 100000000) return MM_ERR_ILLPARAM;
    std::vector<uint8_t> state(buf, buf + *size);
    // The state is kept in the entry as well as given to the loaded instrument, and the entry is
    // marked as belonging to the project.
    it->second.state = state;
    it->second.inProject = true;
    it->second.reference->SetState(state);
    ++e.songVersion;
    return 0;
  });
}

}  // extern "C"
