// The project file (.hpj): its constants, the writer and the reader of the current layout
// (5.2 to 5.7 are read, 5.7 is written), the state that saving and opening share (the lock,
// the recent projects, the styles restored from a file), the modified state and the auto-save.
// The layout itself is written down once, in ProjectFile.cpp.
//
// Saves and opens run on the job worker behind the modal progress dialog (user save, open) or
// on the user-interface thread (auto-save, upload copy, recovery at start-up); ProjectFileLock
// makes each of them exclusive. The song is read and rebuilt without locks: the modal dialog
// keeps the windows from editing it meanwhile.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Compose.h"
#include "Globalunit.h"

namespace model {

class ProjectInput;

constexpr uint32_t PROJECT_FILE_VERSION = 0x00050007;
constexpr uint32_t PROJECT_CHUNK_CAPACITY = 100000;   // one VST instrument's saved state
constexpr uint32_t PROJECT_STYLE_CAPACITY = 1000000;  // one embedded style
constexpr uint32_t PROJECT_FONT_NAME_CAPACITY = 260;  // a stored sound font's name

constexpr int SAVE_KIND_AUTO = 0;
constexpr int SAVE_KIND_USER = 1;
constexpr int SAVE_KIND_UPLOAD = 2;

// An open answers 0 or warning bits (the song is open), or a failure code.
enum : uint32_t {
  ProjOpenWarnSoundLibrary = 0x1,
  ProjOpenWarnStylesReplaced = 0x2,
  ProjOpenWarnEffectsInvalid = 0x4,
  ProjOpenFileMissing = 0x103,
  ProjOpenTooOld = 0x104,
  ProjOpenTooNew = 0x105,
  ProjOpenUnknownVersion = 0x106,
  ProjOpenDamaged = 0x107,
  ProjOpenAudioDamaged = 0x108,
  ProjOpenStyleUnavailable = 0x109,
  ProjOpenLoginRequired = 0x10A,
};
constexpr bool IsProjOpenFailure(uint32_t result) { return result > 0x100; }
// The main window's texts of an open's outcome (UTF-8): entries 0 to 2 for the warning bits 1,
// 2 and 4, entry c - 0x100 for failure code c.
extern const char* const ProjOpenTexts[11];

// CheckSongStyleUsable: the song's style is the custom style, not saved yet.
constexpr int ProjSaveStyleMissing = 0x200;

// The readers post UM_SET_TEMPO_OR_METER (wParam 1, lParam -1) and UM_REBUILD_EDITOR to the main
// window; the writer asks its layout flag with UM_QUERY_LAYOUT (Messages.h).

// The main window's view (the editor's VIEW_ values); an open starts in the style view.
extern int ViewMode;
constexpr int kStyleView = 3;

// ---- Song values the file stores that no document holds ----
// The accompaniment stream's level 0.0-1.0 and its mute, as the mixer sets them.
extern float AccompanimentVolume;  // 1.0
extern bool AccompanimentMuted;
// The song's melody was imported from a MIDI file.
extern bool MelodyFromMidi;
// The song's name (8-bit text) and whether it was made from a predefined project.
extern std::string SongName;
extern bool PredefinedSong;

// ---- The state saving and opening share ----
// Auto-reset, signalled; the main window creates it at start-up and closes it at shutdown.
// Every save and open waits for it and signals it again at its end.
extern HANDLE ProjectFileLock;

// The writer's record of one style the song uses, under the reference the song holds: its
// use codes (segment kind in the low 16 bits, the part's variant in the high 16), each once,
// in the order met.
struct StyleUse {
  int32_t kind = 0;
  int32_t id = 0;
  std::vector<uint32_t> codes;
};

// A style restored from an opened project as temporary style tempId, stored there as (kind, id):
// the next save stores (kind, id) again.
struct ProjectStyleRecord {
  int32_t tempId;
  int32_t kind;
  int32_t id;
};
extern std::vector<ProjectStyleRecord> ProjectStyleRecords;

// The undo history's top (TUndo::TopSerial) at the last user save, and at the last user save
// or auto-save; 0 for none. The song is unchanged while the top is still the same record.
extern uint64_t SavedUndoTop;
extern uint64_t AutoSavedUndoTop;

// The song settings compared for the question whether the user's save is still current.
struct SavedSnapshotRecord {
  char fontName[80] = {};
  int32_t key = -1;
  int32_t tempo = 75;
  float recordLevel = -1.0f;
  float playbackLevel = -1.0f;
};
extern SavedSnapshotRecord SavedSnapshot;

// Start-up and exit of the unit: every list and text empty.
void InitProjectGlobals();
void FreeProjectGlobals();
// Forgets the restored styles' records and both undo tops (a new project, a cleared style list).
void ClearProjectRecords();
// Puts path first in RecentProjectList; an entry equal but for letter case moves to the front
// in its place. The list is not shortened here.
void AddRecentProject(const UnicodeString& path);
// CurrentProjectPath and the folder part of it, up to and including its last '/'.
void SetCurrentProject(const UnicodeString& path);
// (STYLE_KIND_TEMP, t) of a restored style becomes the reference its file stored.
void MapTempStyleRef(int32_t& kind, int32_t& id);
// Records the use of segment (segmentKind, variant) of the style (kind, id) and maps the
// caller's reference in place.
void AddStyleUse(StyleUseList& list, int32_t& kind, int32_t& id, int segmentKind, int variant);
// The style record, a published style not yet here downloaded first (null when that fails).
tagProStyle* FindStyleOrDownload(int32_t kind, int32_t id);

// ---- Saving ----
// Writes the song to path (8-bit text) as saveKind, through a temporary file in the same
// folder that replaces path only when every byte, the engine's part included, is on disk.
// 1 when written; 0 when not, the previous file then left as it was (with SAVE_KIND_USER,
// UM_JOB_FAILED 0x103 to progress). A user save posts UM_JOB_DONE to progress and becomes
// the saved state; an auto-save the auto-saved state.
int WriteProjectFile(const char* path, int saveKind, HWND progress);
// One stage list (the template's or the arrangement's); uses of styles other than published
// ones go to uses.
void WriteProjectSegments(const TOpusStageList& stages, StyleUseList& uses, hm::ByteWriter& out);

// ---- Opening ----
// Resets the song and reads it from path (8-bit text). 1 when the song was opened, 0 when not;
// the code (0 or warning bits, or a failure) goes to progress (UM_JOB_DONE or UM_JOB_FAILED)
// when one is given. An open answers only 0, warning bits or 0x103 to 0x10a.
int ReadProjectFile(const char* path, HWND progress);
// The body of a 5.x file (v the version word) from the position after its header; *layout
// receives the stored vertical-layout flag.
uint32_t ReadProjectBodyV5(ProjectInput& in, uint32_t v, HWND progress, int* layout);
// One stage list into stages: the total of its bars, or a failure code (ProjOpenDamaged,
// ProjOpenStyleUnavailable; the stage being read is then not added).
uint32_t ReadProjectSegments(TOpusStageList& stages, PendingStyleList& pending, ProjectInput& in, uint32_t v);
// The style of a part; a local or shared style not here is added to pending (null returned).
tagProStyle* ResolveStyleRef(int32_t kind, int32_t id, PendingStyleList& pending);
// The bodies of 4.2 to 4.4, 3.2 and 3.3, and 2.2 to 2.8 (saveKind: the one stored from 2.7,
// else the open's), from the position after the header (and the save kind).
uint32_t ReadProjectBodyV4(ProjectInput& in, uint32_t v, HWND progress);
uint32_t ReadProjectBodyV3(ProjectInput& in, uint32_t v, HWND progress);
uint32_t ReadProjectBodyV2(ProjectInput& in, uint32_t v, HWND progress, int saveKind);

// What every body reader shares: a time signature other than the song's (its style lists
// reloaded, the main window told once the open ends); the font name (ProjOpenDamaged past
// its 260 bytes); the record, playback and accompaniment levels, each held to 0.0-1.0 (NaN
// counts as 0), to the engine; the embedded styles, restoring those still pending.
void TakeFileTimeSignature(uint32_t meter);
uint32_t ReadFontName(ProjectInput& in);
float Level(float v);
void TakeFileLevels(float record, float playback, float accompaniment, bool muted);
uint32_t ReadEmbeddedStyles(ProjectInput& in, PendingStyleList& pending);

// ---- Modified state and auto-save ----
// Changed since the last user save or open (false), or since the last save of any kind (true).
bool IsProjectModified(bool sinceAutoSave);
void ClearSavedSnapshot();
void TakeSavedSnapshot();
// 0, or ProjSaveStyleMissing while the song's style is the unsaved custom style.
int CheckSongStyleUsable();
// Clears the auto-save state and deletes the auto-save file.
void DeleteAutoSaveFile();
// Before every compose: the song to AutoSavePath when it changed since the last save.
void AutoSaveProject();

}  // namespace model
