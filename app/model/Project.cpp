/*
 * Keeps the state that saving and opening a project share, and decides whether the song needs
 * saving. The writer and the reader fill the undo tops, the settings snapshot and the
 * restored-style records; IsProjectModified compares the first two with the live song, and
 * MapTempStyleRef uses the records to turn temporary style references back into stored ones.
 * AutoSaveProject runs both checks before it calls the writer, which moves the undo tops on only
 * after a successful save.
 */
#include "Project.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "Bytes.h"
#include "Files.h"
#include "Text.h"
#include "Undo.h"

namespace model {

const char* const ProjOpenTexts[11] = {
    "全局或部分音色库失效，使用缺省音色库",
    "部分段落风格失效，使用全局风格替换",
    "部分音效失效，请重新设置",
    "打开工程失败！\n\n文件不存在",
    "打开工程失败！\n\n早期版本，请尝试用Lumora版打开",
    "打开工程失败！\n\n版本太新，请更新软件到最新版",
    "打开工程失败！\n\n无法识别的版本号",
    "打开工程失败！\n\n文件已损坏",
    "打开工程失败！\n\n音频数据被破环",
    "打开工程失败！\n\n使用的风格未下载或已失效",
    "打开工程失败！\n\n使用本地风格须先登录",
};

int ViewMode = 0;

float AccompanimentVolume = 1.0f;
bool AccompanimentMuted = false;
bool MelodyFromMidi = false;
std::string SongName;
bool PredefinedSong = false;

HANDLE ProjectFileLock = nullptr;
std::vector<ProjectStyleRecord> ProjectStyleRecords;
uint64_t SavedUndoTop = 0;
uint64_t AutoSavedUndoTop = 0;
SavedSnapshotRecord SavedSnapshot;

void InitProjectGlobals() {
  ::CurrentProjectPath.clear();
  ::CurrentProjectFolder.clear();
  ::AutoSavePath.clear();
  ::RecentProjectList.clear();
  ProjectStyleRecords.clear();
}

void FreeProjectGlobals() {
  InitProjectGlobals();
  ProjectStyleRecords.shrink_to_fit();
}

void ClearProjectRecords() {
  ProjectStyleRecords.clear();
  SavedUndoTop = 0;
  AutoSavedUndoTop = 0;
}

namespace {

// Folds ASCII A to Z only, so paths that differ in the case of other letters count as different
// projects.
UnicodeString Lower(const UnicodeString& s) {
  UnicodeString out = s;
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

}  // namespace

void AddRecentProject(const UnicodeString& path) {
  const UnicodeString lower = Lower(path);
  auto& list = ::RecentProjectList;
  for (size_t i = 0; i < list.size(); ++i) {
    if (Lower(list[i]) != lower) continue;
    // An entry already in front stays untouched, with its old spelling; one further back is
    // replaced by the new spelling.
    if (i > 0) {
      list.erase(list.begin() + std::ptrdiff_t(i));
      list.insert(list.begin(), path);
    }
    return;
  }
  list.insert(list.begin(), path);
}

void SetCurrentProject(const UnicodeString& path) {
  ::CurrentProjectPath = path;
  // "/a/b/x.hpj" gives the folder "/a/b/"; a path without a slash gives an empty folder.
  size_t slash = path.rfind(u'/');
  ::CurrentProjectFolder = slash == UnicodeString::npos ? UnicodeString() : path.substr(0, slash + 1);
}

// A temporary id without a record keeps its reference unchanged.
void MapTempStyleRef(int32_t& kind, int32_t& id) {
  if (kind != STYLE_KIND_TEMP) return;
  for (const ProjectStyleRecord& r : ProjectStyleRecords)
    if (r.tempId == id) {
      kind = r.kind;
      id = r.id;
      return;
    }
}

void AddStyleUse(StyleUseList& list, int32_t& kind, int32_t& id, int segmentKind, int variant) {
  // Kind 2 with variant 1 gives 0x00010002. The casts keep a negative kind or variant from
  // spilling into the other bits.
  uint32_t code = (uint32_t(segmentKind) & 0xFFFF) | uint32_t(uint8_t(variant)) << 16;
  auto use = std::find_if(list.begin(), list.end(), [&](const StyleUse& u) { return u.kind == kind && u.id == id; });
  if (use == list.end()) {
    list.push_back(StyleUse{kind, id, {code}});
  } else if (std::find(use->codes.begin(), use->codes.end(), code) == use->codes.end()) {
    use->codes.push_back(code);
  }
  // Mapped last, because the list must keep the reference the song holds: the style library is
  // asked for the style under that one.
  MapTempStyleRef(kind, id);
}

tagProStyle* FindStyleOrDownload(int32_t kind, int32_t id) {
  tagProStyle* record = ::FindStyle(kind, id);
  if (!record || kind != STYLE_KIND_STORE || !record->info) return record;
  if (hm::GetLe32(record->info + 8) == STYLE_DATA_STORED) return record;
  if (!::CS_DownloadStyle || ::CS_DownloadStyle(id, 0) != 0) return nullptr;
  // Marked only after a successful download, so a failed one is tried again at the next call.
  hm::PutLe32(record->info + 8, STYLE_DATA_STORED);
  return record;
}

// ---- Modified state and auto-save ----

namespace {

bool SameLevel(float a, float b) { return a == b; }  // NaN: never the same

void CopyFontName(char (&to)[80]) {
  std::memset(to, 0, sizeof to);
  // A longer name is kept cut, and compared cut.
  hm::CopyToField(to, sizeof to, ::DefaultFontName);
}

}  // namespace

bool IsProjectModified(bool sinceAutoSave) {
  const uint64_t top = UndoHistory.TopSerial();
  if (top != (sinceAutoSave ? AutoSavedUndoTop : SavedUndoTop)) return true;
  // Settings such as tempo or key alone never trigger an auto-save; they count only for the user's
  // save, and only once the template has stages.
  if (sinceAutoSave) return false;
  if (SongTheme.StageCount() == 0) return false;
  char font[80];
  CopyFontName(font);
  return !SameLevel(SavedSnapshot.recordLevel, ::RecordVolume) ||
         !SameLevel(SavedSnapshot.playbackLevel, ::SpeakerVolume) || SavedSnapshot.key != ::SongKey ||
         SavedSnapshot.tempo != ::SongTempo || std::strcmp(SavedSnapshot.fontName, font) != 0;
}

void ClearSavedSnapshot() {
  std::memset(SavedSnapshot.fontName, 0, sizeof SavedSnapshot.fontName);
  SavedSnapshot.key = -1;
  SavedSnapshot.tempo = ::SongTempo;
  SavedSnapshot.recordLevel = ::RecordVolume;
  SavedSnapshot.playbackLevel = ::SpeakerVolume;
}

// The two levels are taken by ClearSavedSnapshot, so that call must come first.
void TakeSavedSnapshot() {
  ClearSavedSnapshot();
  SavedSnapshot.key = ::SongKey;
  SavedSnapshot.tempo = ::SongTempo;
  CopyFontName(SavedSnapshot.fontName);
}

int CheckSongStyleUsable() {
  if (!::SongStyleItem) return 0;
  if (!::SongStyleItem->Style || ::FindStyle(STYLE_KIND_TEMP, 0)) return ProjSaveStyleMissing;
  return 0;
}

void DeleteAutoSaveFile() {
  ::SaveAutoSaveState(false);
  std::string path = ::WideToAnsi(::AutoSavePath);
  if (!path.empty() && hm::FileExists(path)) ::unlink(path.c_str());
  ::DebugPrint("delete auto Save project file....");
}

void AutoSaveProject() {
  // Skipping leaves AutoSavedUndoTop as it was, so the change is still pending at the next call.
  if (!IsProjectModified(true) || CheckSongStyleUsable() != 0) return;
  ::DebugPrint("auto Save project....");
  std::string path = ::WideToAnsi(::AutoSavePath);
  // The user folder is made without its "temp" folder.
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) hm::MakeFolders(path.substr(0, slash));
  WriteProjectFile(path.c_str(), SAVE_KIND_AUTO, 0);
}

}  // namespace model
