/*
 * Replaces the entry points of the engine and the composition library with functions that log
 * their arguments as text and answer from one shared log, so a test steers a save or an open
 * without either library. SetUp makes a temporary home, resets the log, installs the functions and
 * then creates the project's state; TearDown undoes this and removes the folder. Tests set answers
 * in the log before a call and read the recorded text after it. A separate builder puts together
 * expected file bytes field by field and is finished last, so that its length word counts all of
 * them.
 */
#include "ProjectFixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Files.h"
#include "Settings.h"

namespace projecttest {

ProjectLog& Log() {
  static ProjectLog log;
  return log;
}

bool ProjectLog::Called(const std::string& prefix) const { return !Find(prefix).empty(); }

// Matches by leading characters only: "LoadProject 1" would also find a call recorded as
// "LoadProject 12 ...". Calls are searched oldest first.
std::string ProjectLog::Find(const std::string& prefix) const {
  for (const std::string& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) return c;
  return "";
}

// Kind 1700000000 and id 77 give the 19 characters "STYLE 1700000000 77", with no terminating
// zero.
std::vector<uint8_t> BackupBytes(int32_t kind, int32_t id) {
  std::string s = "STYLE " + std::to_string(kind) + " " + std::to_string(id);
  return std::vector<uint8_t>(s.begin(), s.end());
}

namespace {

void Record(const std::string& c) { Log().calls.push_back(c); }

int SaveProject(int kind, HWND, const char* path) {
  Record("SaveProject " + std::to_string(kind));
  std::ofstream out(path, std::ios::binary | std::ios::app);
  std::string part = "AMEP";
  // With 8 the text grows to "AMEP" and four bytes of 7; with 2 it is cut to "AM"; zero or less
  // appends nothing. The file is opened for appending, so what the caller wrote before stays in
  // front.
  part.resize(size_t(std::max(Log().saveAppends, 0)), '\x07');
  out.write(part.data(), std::streamsize(part.size()));
  // Independent of the bytes appended, which lets a test make the two disagree.
  return Log().saveAnswer;
}
int LoadProject(int kind, HWND, const char*, int offset, uint32_t version) {
  char b[96];
  std::snprintf(b, sizeof b, "LoadProject %d %d 0x%08X", kind, offset, version);
  Record(b);
  if (Log().onLoad) Log().onLoad();
  return 0;
}
int HandleVstiPreset(int id, int* size, uint8_t* buffer, int mode) {
  Record("HandleVSTiPreset " + std::to_string(id) + " " + std::to_string(*size) + " " + std::to_string(mode));
  if (mode == 1) return 0;
  if (Log().vstState.empty()) return -1;
  *size = int(Log().vstState.size());
  std::memcpy(buffer, Log().vstState.data(), Log().vstState.size());
  return 0;
}
int LoadVsti(int id, const void*) {
  Record("LoadVSTi " + std::to_string(id));
  return Log().loadVstiAnswer;
}
double AudioGetLength(int track) {
  auto it = Log().audioLength.find(track);
  return it == Log().audioLength.end() ? 2.0 : it->second;
}
// Packs both arguments into the answer: track 3 at position 1.5 gives 300000 + 180 = 300180. The
// 0.5 rounds to the nearest step, and the two stay apart while position * 120 is below 100000.
int GetAudioVolume(int track, double position) { return track * 100000 + int(position * 120 + 0.5); }
int SetTempo(int bpm) { return Record("SetTempo " + std::to_string(bpm)), 0; }
int SetTimeSignature(int meter) { return Record("SetTimeSignature " + std::to_string(meter)), 0; }
int BackupStyle(int kind, int id, int count, SegmentUse* uses, uint32_t* size, uint8_t* buffer) {
  std::string c = "ProjBackupStyle " + std::to_string(kind) + " " + std::to_string(id);
  for (int i = 0; i < count; ++i) c += " " + std::to_string(uses[i].kind) + ":" + std::to_string(uses[i].number);
  Record(c);
  std::vector<uint8_t> b = BackupBytes(kind, id);
  // Too little room clears the size and fails without touching the buffer; the call is already in
  // the log by then.
  if (*size < b.size()) return *size = 0, -1;
  std::memcpy(buffer, b.data(), b.size());
  *size = uint32_t(b.size());
  return 0;
}
int RestoreStyle(int length, const uint8_t* data) {
  std::string s(reinterpret_cast<const char*>(data), size_t(length));
  Record("ProjRestoreStyle " + s);
  // Ids are handed out as 1, 2, 3 and so on; refused data uses none up.
  return s.compare(0, 6, "STYLE ") == 0 ? Log().nextTempStyle++ : -1;
}
int DeleteTempStyle(int id) { return Record("DeleteTempStyle " + std::to_string(id)), 0; }
int32_t DownloadStyle(int32_t id, HWND) { return Record("DownloadStyle " + std::to_string(id)), Log().downloadAnswer; }

}  // namespace

void FileBuilder::Header(uint32_t version, int saveKind, uint32_t meter, uint32_t tempo, int32_t key,
                         const std::string& font) {
  w.U32(version);
  w.U32(0);
  // Only the low half of the version is compared: 0x00050007 gives 7, so this field is present, as
  // are the later ones that need 5 and 6.
  if ((version & 0xFFFF) >= 3) w.U32(uint32_t(saveKind));
  w.U32(meter);
  w.U32(tempo);
  w.I32(key);
  // The length counts the closing zero: "GeneralUser" has 11 letters and is stored as 12, an empty
  // name as 1.
  w.U32(uint32_t(font.size() + 1));
  w.Bytes(font.data(), font.size());
  w.U8(0);
}

void FileBuilder::Levels(uint32_t version, bool extend, float record, float playback, float accompaniment, bool muted) {
  if ((version & 0xFFFF) >= 5) w.U8(extend ? 1 : 0);
  w.F32(record);
  w.F32(playback);
  w.F32(accompaniment);
  w.U32(muted ? 1 : 0);
}

void FileBuilder::Stages(uint32_t version, const std::vector<Stage>& stages) {
  w.U32(uint32_t(stages.size()));
  for (const Stage& s : stages) {
    for (uint8_t b : {s.kind, s.variant, s.key, s.volume}) w.U8(b);
    w.U32(uint32_t(s.bars.size()));
    // Bars carry no length of their own, so one that is not 9 bytes would shift all that follows.
    for (const auto& bar : s.bars) w.Bytes(bar.data(), bar.size());
    w.U32(uint32_t(s.parts.size()));
    for (const Part& p : s.parts) {
      w.I32(p.kind);
      w.I32(p.id);
      for (uint8_t b : {p.variant, p.srcChannel, p.channel, p.program, p.srcProgram, p.volume, p.srcVolume, p.port})
        w.U8(b);
      if ((version & 0xFFFF) >= 6) w.U8(p.group);
    }
  }
}

void FileBuilder::Tail(uint32_t preset, uint32_t layout, bool tempoGiven, bool fromMidi) {
  w.U32(preset);
  w.U32(layout);
  w.U8(tempoGiven ? 1 : 0);
  w.U8(fromMidi ? 1 : 0);
}

std::vector<uint8_t> FileBuilder::Finish() {
  // Header must have been written first, since it leaves the zero word at offset 4 that is filled
  // here.
  w.PatchU32(lengthAt, uint32_t(w.size()));
  return w.data();
}

std::vector<uint8_t> Bar(uint8_t root, uint8_t key) {
  // Roots wrap at 12: from 11 they run 11, 0, 1, 2.
  return {root, uint8_t((root + 1) % 12), uint8_t((root + 2) % 12), uint8_t((root + 3) % 12), 0, 0, 0, 0, key};
}

void ProjectTest::SetUp() {
  ModelTest::SetUp();
  char tmpl[] = "/tmp/hm-project-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  folder = tmpl;
  for (const char* d : {"/config", "/data"}) std::filesystem::create_directories(folder + d);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  Log() = ProjectLog();
  ::MM_SaveProject = SaveProject;
  ::MM_LoadProject = LoadProject;
  ::MM_HandleVSTiPreset = HandleVstiPreset;
  ::MM_LoadVSTi = LoadVsti;
  ::MM_AudioGetLength = AudioGetLength;
  ::MM_GetAudioVolume = GetAudioVolume;
  ::MM_SetTempo = SetTempo;
  ::MM_SetTimeSignature = SetTimeSignature;
  ::CM_ProjBackupStyle = BackupStyle;
  ::CM_ProjRestoreStyle = RestoreStyle;
  ::CM_DeleteTempStyle = DeleteTempStyle;
  ::CS_DownloadStyle = DownloadStyle;
  InitProjectGlobals();
  ClearProjectRecords();
  ::AutoSavePath = ::AnsiToWide(folder + "/data/temp/~last.sav");
  // Auto-reset and signalled at the start: the lock is free, and the first wait that succeeds
  // takes it.
  ProjectFileLock = CreateEventA(nullptr, 0, 1, nullptr);
  progress = CreateMessageWindow();
  EmptySong();
}

void ProjectTest::TearDown() {
  DestroyMessageWindow(progress);
  CloseHandle(ProjectFileLock);
  ProjectFileLock = nullptr;
  // The styles an open restored have no information record; the fixture frees its own.
  for (tagProStyle* p : ::TempStyles)
    if (!p->info) ::DeleteProStyle(p);
  ::TempStyles.clear();
  ::SoundFontList.clear();
  ::VstInstrumentList.clear();
  // The global lists only borrow these records, so they are emptied first and hold no freed
  // pointer.
  for (auto* f : fonts_) delete f;
  for (auto* p : instruments_) delete p;
  FreeProjectGlobals();
  ModelTest::TearDown();
  ::MM_SaveProject = nullptr;
  ::MM_LoadProject = nullptr;
  ::MM_HandleVSTiPreset = nullptr;
  ::MM_LoadVSTi = nullptr;
  ::MM_AudioGetLength = nullptr;
  ::MM_GetAudioVolume = nullptr;
  ::CM_ProjBackupStyle = nullptr;
  ::CM_ProjRestoreStyle = nullptr;
  ::CM_DeleteTempStyle = nullptr;
  ::CS_DownloadStyle = nullptr;
  std::error_code e;
  std::filesystem::remove_all(folder, e);
}

std::vector<uint8_t> ProjectTest::Bytes(const std::string& path) const {
  std::vector<uint8_t> b;
  hm::ReadFile(path, b);
  return b;
}

void ProjectTest::WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) const {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

SoundFontRecord* ProjectTest::AddSoundFont(const char* name) {
  auto* f = new SoundFontRecord{};
  std::snprintf(f->path, sizeof f->path, "/fonts/%s.sf2", name);
  std::snprintf(f->name, sizeof f->name, "%s", name);
  fonts_.push_back(f);
  ::SoundFontList.push_back(f);
  return f;
}

::VstPluginRecord* ProjectTest::AddVstInstrument(int32_t uniqueId) {
  auto* p = new ::VstPluginRecord{};
  std::snprintf(p->name, sizeof p->name, "Synth %d", uniqueId);
  p->uniqueId = uniqueId;
  instruments_.push_back(p);
  ::VstInstrumentList.push_back(p);
  return p;
}

void ProjectTest::EmptySong() {
  std::memset(::DefaultFontName, 0, sizeof ::DefaultFontName);
  ::ExtendFont = false;
  ::RecordVolume = 0.5f;
  ::SpeakerVolume = 0.75f;
  AccompanimentVolume = 1.0f;
  AccompanimentMuted = false;
  ::TempoGiven = false;
  MelodyFromMidi = false;
  ::StagePreset = 2;
  ViewMode = 0;
}

std::string ProjectTest::Posted(HWND window, uint32_t first, uint32_t last) {
  std::string s;
  MSG m;
  // Messages are removed as they are read, so a second call reports only newer ones, and a call
  // with its result ignored empties the queue for the range.
  while (PeekMessageA(&m, window, first, last, PM_REMOVE)) {
    char b[48];
    std::snprintf(b, sizeof b, "0x%X(%d)", m.message, int(m.wParam));
    s += (s.empty() ? "" : " ") + std::string(b);
  }
  return s;
}

}  // namespace projecttest
