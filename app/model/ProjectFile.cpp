// The project file's codec: the writer of 5.7 and the reader of 5.2 to 5.7, with the frame
// (version word, total length) that every version shares. The documents write and read their
// own sections (TCompose, TMidi, TAudio); the layout of everything else is here.
//
// File order: version u32, total length u32 (the engine's part included), save kind u32
// (from 5.3), time signature u32, tempo u32, key i32, font name (u32 n, n bytes with the zero),
// extended fonts u8 (from 5.5), record, playback and accompaniment level f32, accompaniment
// muted u32, the template (key i32, pickup u8, style i32 i32, stage list), the arrangement
// (style i32 i32, stage list), the MIDI tracks (from 5.6), the port list (from 5.4), the
// audio tracks, the current style, stage preset u32, vertical layout u32, tempo given u8,
// melody from MIDI u8, the embedded styles, then the engine's part to the end.
//
// Stage list: u32 count; a stage: kind, variant, key, volume u8, u32 bars, 9 bytes a bar (four
// roots, four types, key), u32 parts, a part: style i32 i32 and the bytes variant, srcChannel,
// channel, program, srcProgram, volume, srcVolume, port and (from 5.6) group.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "AudioTrack.h"
#include "Bytes.h"
#include "MidiTrack.h"
#include "Project.h"
#include "ProjectInput.h"
#include "Startup.h"
#include "Text.h"
#include "Undo.h"

namespace model {

namespace {

void LockProjectFile() {
  if (ProjectFileLock) WaitForSingleObject(ProjectFileLock, INFINITE);
}

void UnlockProjectFile() {
  if (ProjectFileLock && !SetEvent(ProjectFileLock)) ::DebugPrint("Set Event error! err=%d", errno);
}

void PostTo(HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam = 0) {
  if (window) PostMessageA(window, msg, wParam, lParam);
}

HWND MainWindow() { return ::MainForm ? ::MainForm->Handle() : 0; }

// ---- Writing ----

bool InstrumentInstalled(uint8_t port) {
  return port < 0x80 ? port < SoundFontList.size() : size_t(port - 0x80) < VstInstrumentList.size();
}

void WritePorts(hm::ByteWriter& out) {
  std::vector<uint8_t> ports;
  SongTheme.CollectPorts(ports);
  SongMidi->CollectPorts(ports);
  // A port that names no instrument here has nothing another machine could find it by.
  ports.erase(std::remove_if(ports.begin(), ports.end(), [](uint8_t p) { return !InstrumentInstalled(p); }),
              ports.end());
  out.U32(uint32_t(ports.size()));
  std::vector<uint8_t> state;
  for (uint8_t p : ports) {
    out.U8(p);
    if (p < 0x80) {
      const char* name = SoundFontList[p]->name;
      size_t m = strnlen(name, sizeof SoundFontList[p]->name);
      out.U8(uint8_t(m));
      out.Bytes(name, m);
      continue;
    }
    out.U32(uint32_t(VstInstrumentList[size_t(p - 0x80)]->uniqueId));
    state.resize(PROJECT_CHUNK_CAPACITY);
    int size = int(PROJECT_CHUNK_CAPACITY);
    bool got = ::MM_HandleVSTiPreset && ::MM_HandleVSTiPreset(p, &size, state.data(), 0) == 0 && size >= 0 &&
               uint32_t(size) <= PROJECT_CHUNK_CAPACITY;
    out.U32(got ? uint32_t(size) : 0);
    if (got) out.Bytes(state.data(), size_t(size));
  }
}

void WriteCurrentStyle(hm::ByteWriter& out) {
  const TStyleItem* item = ::CurrentStyleItem;
  int32_t kind = 0, id = 0;
  if (item && item->Style) {
    kind = item->Style->kind;
    id = item->Style->id;
    MapTempStyleRef(kind, id);
  }
  out.I32(kind);
  out.I32(id);
  size_t segments = item ? item->SegmentTotal() : 0;
  out.U32(uint32_t(segments));
  for (size_t i = 0; i < segments; ++i) {
    const TSegmentItem* s = item->Segment(i);
    out.U8(uint8_t(s->SegmentKind));
    out.U8(uint8_t(s->Variant));
    out.U8(uint8_t(s->Volume));
    out.U32(uint32_t(s->Bars));
    std::vector<const tagTrack*> parts;
    for (size_t k = 0; k < s->TrackCount(); ++k)
      if (s->Track(k)->Part) parts.push_back(s->Track(k)->Part);
    out.U32(uint32_t(parts.size()));
    for (const tagTrack* p : parts) {
      int32_t k = p->styleKind, d = p->styleId;
      MapTempStyleRef(k, d);
      out.I32(k);
      out.I32(d);
      const uint8_t bytes[7] = {p->variant, p->srcChannel, p->channel, p->program,
                                p->srcProgram, uint8_t(p->volume), p->srcVolume};
      out.Bytes(bytes, sizeof bytes);
    }
  }
}

uint32_t QueryLayout() {
  uint32_t v = 0;
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (main) main->Perform(UM_QUERY_LAYOUT, WPARAM(&v), 0);
  return v;
}

void WriteEmbeddedStyles(const StyleUseList& uses, hm::ByteWriter& out) {
  out.U32(uint32_t(uses.size()));
  std::vector<uint8_t> buffer;
  for (const StyleUse& u : uses) {
    std::vector<SegmentUse> list;
    for (uint32_t code : u.codes) list.push_back(SegmentUse{uint16_t(code), uint16_t(code >> 16)});
    int32_t kind = u.kind, id = u.id;
    MapTempStyleRef(kind, id);
    out.I32(kind);
    out.I32(id);
    buffer.resize(PROJECT_STYLE_CAPACITY);
    uint32_t size = PROJECT_STYLE_CAPACITY;
    // The library gets the reference the song holds, the file the one it was restored from.
    if (::CM_ProjBackupStyle)
      ::CM_ProjBackupStyle(u.kind, u.id, int(list.size()), list.data(), &size, buffer.data());
    else
      size = 0;
    if (size > PROJECT_STYLE_CAPACITY) size = 0;
    out.U32(size);
    out.Bytes(buffer.data(), size);
  }
}

// Everything of the main program's part, the length word 0.
void WriteBody(hm::ByteWriter& out, int saveKind) {
  out.U32(PROJECT_FILE_VERSION);
  out.U32(0);
  out.U32(uint32_t(saveKind));
  out.U32(uint32_t(::SongMeter));
  out.U32(uint32_t(::SongTempo));
  out.I32(::SongKey);
  size_t n = strnlen(::DefaultFontName, sizeof ::DefaultFontName - 1);
  out.U32(uint32_t(n + 1));
  out.Bytes(::DefaultFontName, n);
  out.U8(0);
  out.U8(::ExtendFont ? 1 : 0);
  out.F32(::RecordVolume);
  out.F32(::SpeakerVolume);
  out.F32(AccompanimentVolume);
  out.U32(AccompanimentMuted ? 1 : 0);
  StyleUseList uses;
  SongTheme.Write(uses, out);
  SongOpus.Write(uses, out);
  SongMidi->Write(out);
  WritePorts(out);
  if (saveKind == SAVE_KIND_UPLOAD)
    out.U32(0);
  else
    SongAudio->Write(out);
  WriteCurrentStyle(out);
  out.U32(uint32_t(::StagePreset));
  out.U32(QueryLayout());
  out.U8(::TempoGiven ? 1 : 0);
  out.U8(MelodyFromMidi ? 1 : 0);
  WriteEmbeddedStyles(uses, out);
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

// A new file beside path, with the target's permissions when it exists; -1 when none can be made.
int CreateBeside(const std::string& path, std::string& made) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint8_t r[4];
    ::RandomBytes(r, sizeof r);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".~%02x%02x%02x%02x", r[0], r[1], r[2], r[3]);
    made = path + suffix;
    int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat st{};
      if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The body, then the engine's part, into a temporary file that takes the target's place only
// when every byte is on disk; a failure anywhere leaves the target as it was.
bool SaveThroughTemporaryFile(const std::string& path, const std::vector<uint8_t>& body, int saveKind,
                              HWND progress) {
  std::string temporary;
  int fd = CreateBeside(path, temporary);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, body.data(), body.size());
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    int added = ::MM_SaveProject ? ::MM_SaveProject(saveKind, progress, temporary.c_str()) : 0;
    // The file must have grown by what the engine says it added, and fit the length word; an
    // engine that failed has lost the audio of the song, and the old file is kept.
    uint64_t total = uint64_t(body.size()) + uint64_t(std::max(added, 0));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat st{};
    ok = added >= 0 && fd >= 0 && ::fstat(fd, &st) == 0 && uint64_t(st.st_size) == total && total <= UINT32_MAX;
    if (ok) {
      uint8_t word[4];
      hm::PutLe32(word, uint32_t(total));
      ok = ::pwrite(fd, word, 4, 4) == 4 && ::fsync(fd) == 0;
    }
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
  }
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolderOf(path);
  return true;
}

}  // namespace

void WriteProjectSegments(const TOpusStageList& stages, StyleUseList& uses, hm::ByteWriter& out) {
  out.U32(uint32_t(stages.size()));
  for (const tagOpusStage* s : stages) {
    out.U8(uint8_t(s->kind));
    out.U8(s->variant);
    out.U8(s->key);
    out.U8(uint8_t(s->volume));
    out.U32(uint32_t(s->bars.size()));
    for (const tagBar* b : s->bars) {
      out.Bytes(b->root, 4);
      out.Bytes(b->type, 4);
      out.U8(b->key);
    }
    out.U32(uint32_t(s->parts.size()));
    for (const tagTrack* p : s->parts) {
      int32_t kind = p->styleKind, id = p->styleId;
      if (kind != STYLE_KIND_STORE) AddStyleUse(uses, kind, id, s->kind, p->variant);
      out.I32(kind);
      out.I32(id);
      const uint8_t bytes[9] = {p->variant,         p->srcChannel, p->channel, p->program, p->srcProgram,
                                uint8_t(p->volume), p->srcVolume,  p->port,    p->group};
      out.Bytes(bytes, sizeof bytes);
    }
  }
}

int WriteProjectFile(const char* path, int saveKind, HWND progress) {
  const std::string file = path ? path : "";
  const UnicodeString widePath = ::AnsiToWide(file);
  ::DebugPrint("Saving project: %s...", file.c_str());
  LockProjectFile();
  hm::ByteWriter out;
  WriteBody(out, saveKind);
  const int success = !file.empty() && SaveThroughTemporaryFile(file, out.data(), saveKind, progress) ? 1 : 0;
  if (success) {
    if (saveKind == SAVE_KIND_USER) {
      TakeSavedSnapshot();
      AddRecentProject(widePath);
      PostTo(progress, UM_JOB_DONE, 0);
      SavedUndoTop = UndoHistory.TopSerial();
      DeleteAutoSaveFile();
    } else if (saveKind == SAVE_KIND_AUTO) {
      ::SaveAutoSaveState(true);
    }
    if (saveKind != SAVE_KIND_UPLOAD) AutoSavedUndoTop = UndoHistory.TopSerial();
  }
  UnlockProjectFile();
  ::DebugPrint("saving done\n");
  if (saveKind == SAVE_KIND_USER) {
    if (!success)
      PostTo(progress, UM_JOB_FAILED, ProjOpenFileMissing);
    else
      SetCurrentProject(widePath);
  }
  return success;
}

// ---- Reading ----

namespace {

// What one open keeps until it knows its outcome (opens are one at a time under the lock):
// the main window's messages, posted once the song is whole, and the current style read.
struct OpenState {
  struct Post {
    uint32_t msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Post> posts;
  std::unique_ptr<TStyleItem> currentStyle;
};
OpenState g_open;

// The styles still to be found, owned until they are restored or the open ends.
struct PendingStyles {
  PendingStyleList list;
  ~PendingStyles() {
    for (tagProStyle* p : list) ::DeleteProStyle(p);
  }
};

// A part's bytes from variant to srcVolume, then the port byte where the layout has it.
void ReadPartBytes(ProjectInput& in, tagTrack& part, bool withPort) {
  uint8_t b[8] = {};
  in.Bytes(b, withPort ? 8 : 7);
  part.variant = b[0];
  part.srcChannel = b[1];
  part.channel = b[2];
  part.program = b[3];
  part.srcProgram = b[4];
  part.volume = int8_t(b[5]);
  part.srcVolume = b[6];
  if (withPort) part.port = b[7];
}

uint32_t ReadPorts(ProjectInput& in, uint32_t& result) {
  uint32_t count = in.U32();
  // A record takes at least its port byte and a name length.
  if (!in.Holds(count, 2)) return ProjOpenDamaged;
  std::vector<PortRemap> pairs;
  std::vector<uint8_t> state;
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t old = in.U8();
    uint8_t now = 0xFF;
    if (old < 0x80) {
      char name[256] = {};
      in.Bytes(name, in.U8());
      if (in.failed()) return ProjOpenDamaged;
      for (size_t j = 0; j < SoundFontList.size() && j < 0x80; ++j)
        if (std::strcmp(SoundFontList[j]->name, name) == 0) {
          now = uint8_t(j);
          break;
        }
    } else {
      const int32_t uniqueId = in.I32();
      const uint32_t size = in.U32();
      if (size > PROJECT_CHUNK_CAPACITY) return ProjOpenDamaged;
      state.resize(size);
      in.Bytes(state.data(), size);
      if (in.failed()) return ProjOpenDamaged;
      for (size_t n = 0; n < VstInstrumentList.size() && n < size_t(kMaxVstInstruments); ++n) {
        if (VstInstrumentList[n]->uniqueId != uniqueId) continue;
        const int id = 0x80 + int(n);
        if (::MM_LoadVSTi && ::MM_LoadVSTi(id, VstInstrumentList[n]) == 0) {
          now = uint8_t(id);
          int given = int(size);
          if (size > 0 && ::MM_HandleVSTiPreset) ::MM_HandleVSTiPreset(id, &given, state.data(), 1);
        }
        break;
      }
    }
    pairs.push_back(PortRemap{old, now});
    if (now != old) changed = true;
    if (now == 0xFF) result |= ProjOpenWarnSoundLibrary;
  }
  if (changed) {
    SongTheme.RemapPorts(pairs);
    SongOpus.RemapPorts(pairs);
    // The tracks read are rebuilt from the remapped stages.
    SongMidi->Clear();
  }
  return 0;
}

uint32_t ReadCurrentStyle(ProjectInput& in, uint32_t minor) {
  const int32_t kind = in.I32(), id = in.I32();
  if (in.failed()) return ProjOpenDamaged;
  auto item = std::make_unique<TStyleItem>(FindStyleOrDownload(kind, id), ITEM_BUTTON_INSTRUMENT | ITEM_BUTTON_SAVE_LOCAL);
  const uint32_t segments = in.U32();
  if (!in.Holds(segments, 11)) return ProjOpenDamaged;
  const uint64_t partBytes = 15 + (minor < 6 ? 1 : 0) + (minor < 4 ? 1 : 0);
  for (uint32_t i = 0; i < segments; ++i) {
    const uint8_t segmentKind = in.U8(), variant = in.U8(), volume = in.U8();
    const uint32_t bars = in.U32();
    if (in.failed() || bars > uint32_t(kMaxSongBars)) return ProjOpenDamaged;
    TSegmentItem* segment =
        item->AddSegment(int8_t(segmentKind), int8_t(variant), false, int8_t(volume), -1, 0, SegmentButtons(segmentKind));
    if (segment) segment->Bars = int32_t(bars);
    const uint32_t parts = in.U32();
    if (!in.Holds(parts, partBytes)) return ProjOpenDamaged;
    for (uint32_t k = 0; k < parts; ++k) {
      const int32_t partKind = in.I32(), partId = in.I32();
      if (minor < 6) in.Skip(1);
      auto part = std::make_unique<tagTrack>();
      ReadPartBytes(in, *part, false);
      if (minor < 4 && in.U8() != 0) part->volume = int8_t(part->volume | 0x80);
      if (in.failed()) return ProjOpenDamaged;
      // A part whose style is not to be had is left out.
      tagProStyle* source = segment ? FindStyleOrDownload(partKind, partId) : nullptr;
      if (!source) continue;
      part->styleKind = partKind;
      part->styleId = partId;
      if (segment->AddTrack(source, part.get(), -1, true, PartButtons(segmentKind))) part.release();
    }
    if (!segment) continue;
    if (segment->TrackCount() == 0)
      item->RemoveSegment(segment);
    else if (!item->Style)
      item->Style = segment->Track(0)->Source;
  }
  if (item->Style && item->SegmentTotal() > 0) g_open.currentStyle = std::move(item);
  return 0;
}

}  // namespace

float Level(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, 1.0f);
}

uint32_t ReadEmbeddedStyles(ProjectInput& in, PendingStyleList& pending) {
  const uint32_t count = in.U32();
  if (!in.Holds(count, 12)) return ProjOpenDamaged;
  std::vector<uint8_t> buffer;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t kind = in.I32(), id = in.I32();
    const uint32_t size = in.U32();
    if (size > PROJECT_STYLE_CAPACITY) return ProjOpenDamaged;
    if (size == 0) continue;
    buffer.resize(size);
    if (!in.Bytes(buffer.data(), size)) return ProjOpenDamaged;
    auto entry = std::find_if(pending.begin(), pending.end(),
                              [&](const tagProStyle* p) { return p->kind == kind && p->id == id; });
    if (entry == pending.end()) continue;
    const int t = ::CM_ProjRestoreStyle ? ::CM_ProjRestoreStyle(int(size), buffer.data()) : -1;
    if (t <= 0) continue;
    SongTheme.ReplaceStyleRef(kind, id, t);
    SongOpus.ReplaceStyleRef(kind, id, t);
    ProjectStyleRecords.push_back(ProjectStyleRecord{t, kind, id});
    tagProStyle* restored = *entry;
    restored->kind = STYLE_KIND_TEMP;
    restored->id = t;
    pending.erase(entry);
    ::TempStyles.push_back(restored);
  }
  return in.failed() ? uint32_t(ProjOpenDamaged) : 0u;
}

namespace {

// Removes the audio tracks the engine has no audio for and takes the levels of the others.
void CheckAudioTracks(uint32_t major) {
  for (int t = SongAudio->Count() - 1; t >= 0; --t) {
    TAudioTrack* track = SongAudio->Track(t);
    if (t >= kMaxAudioTracks || track->BarCount() == 0 || !::MM_AudioGetLength || ::MM_AudioGetLength(t) < 0) {
      // The deletion tells the engine itself.
      DeleteAudioTrack(t, false);
      continue;
    }
    if (major >= 5 && ::MM_GetAudioVolume)
      for (int b = 0; b < track->BarCount(); ++b)
        for (int s = 0; s < kSlotsPerBar; ++s) track->bars[size_t(b)]->slots[s] = ::MM_GetAudioVolume(t, b + s / 120.0);
    ::MM_SetStreamVolume(MM_STREAM_AUDIO_TRACK + t, track->Muted() ? 0.0f : track->volume / 100.0f);
  }
}

// The song as an open starts it, and as a failed open leaves it.
void ResetSongForOpen() {
  MelodyFromMidi = false;
  ::SongKey = -1;
  AccompanimentVolume = 1.0f;
  AccompanimentMuted = false;
  ViewMode = kStyleView;
  ::ResetSong(RESET_ALL);
  ::DeleteTempStyles();
  // The arrangement's tree borrowed the stages just freed.
  if (::SongStyleItem != ::CurrentStyleItem) delete ::SongStyleItem;
  ::SongStyleItem = nullptr;
}

struct FileVersion {
  uint32_t major, minor, v;
};

// The earliest layout kept the major number in the low half.
FileVersion DecodeVersion(uint32_t word) {
  uint32_t low = word & 0xFFFF, high = word >> 16;
  if (low <= 1) return {low, high, low << 16 | high};
  return {high, low, word};
}

uint32_t CheckVersion(const FileVersion& f) {
  if (f.major == 0 || (f.major == 2 && f.minor > 8) || (f.major == 3 && f.minor > 3) || (f.major == 4 && f.minor > 4))
    return ProjOpenUnknownVersion;
  if (f.major < 2) return ProjOpenTooOld;
  if (f.v > PROJECT_FILE_VERSION) return ProjOpenTooNew;
  return 0;
}

// Frame and body of an open file: the code, the kind it was saved as and where the engine's
// part starts.
uint32_t ReadOpenFile(std::FILE* file, HWND progress, int& kind, int& layout, uint32_t& offset, FileVersion& version) {
  uint8_t head[8];
  const size_t got = std::fread(head, 1, sizeof head, file);
  if (std::fseek(file, 0, SEEK_END) != 0) return ProjOpenDamaged;
  const long size = std::ftell(file);
  const uint32_t stored = got == sizeof head ? hm::GetLe32(head + 4) : 0;
  // The length is the only test of the whole file, and comes before the version's.
  if (got < sizeof head || size < 0 || uint64_t(size) != stored) return ProjOpenDamaged;
  if (std::fseek(file, long(sizeof head), SEEK_SET) != 0) return ProjOpenDamaged;
  version = DecodeVersion(hm::GetLe32(head));
  if (uint32_t code = CheckVersion(version)) return code;
  ProjectInput in(file, stored);
  if ((version.major == 5 && version.minor >= 3) || (version.major == 2 && version.minor >= 7)) kind = int(in.U32());
  uint32_t code = 0;
  switch (version.major) {
    case 2: code = ReadProjectBodyV2(in, version.v, progress, kind); break;
    case 3: code = ReadProjectBodyV3(in, version.v, progress); break;
    case 4: code = ReadProjectBodyV4(in, version.v, progress); break;
    default: code = ReadProjectBodyV5(in, version.v, progress, &layout); break;
  }
  if (in.failed()) code = ProjOpenDamaged;
  // Nothing but the warnings and the failures of an open leaves here.
  if (code > 7 && (code < ProjOpenFileMissing || code > ProjOpenLoginRequired)) code = ProjOpenDamaged;
  offset = uint32_t(in.pos());
  return code;
}

}  // namespace

void TakeFileTimeSignature(uint32_t meter) {
  if (meter == uint32_t(::SongMeter)) return;
  ::SetTimeSignature(int(meter), false);
  // The style lists are those of the time signature: the tree of the old ones goes with them.
  if (::CurrentStyleItem != ::SongStyleItem) delete ::CurrentStyleItem;
  ::CurrentStyleItem = nullptr;
  ::LoadStyleCatalog();
  ClearProjectRecords();
  g_open.posts.push_back({UM_SET_TEMPO_OR_METER, 1, -1});
}

uint32_t ReadFontName(ProjectInput& in) {
  const uint32_t n = in.U32();
  if (in.failed() || n > PROJECT_FONT_NAME_CAPACITY) return ProjOpenDamaged;
  if (n > 0) {
    char name[PROJECT_FONT_NAME_CAPACITY + 1] = {};
    if (!in.Bytes(name, n)) return ProjOpenDamaged;
    hm::CopyToField(::DefaultFontName, sizeof ::DefaultFontName, name);
  }
  return 0;
}

void TakeFileLevels(float record, float playback, float accompaniment, bool muted) {
  ::RecordVolume = Level(record);
  ::SpeakerVolume = Level(playback);
  AccompanimentVolume = Level(accompaniment);
  AccompanimentMuted = muted;
  ::MM_SetStreamVolume(MM_STREAM_PLAYBACK, ::SpeakerVolume);
  ::MM_SetStreamVolume(MM_STREAM_RECORD, ::RecordVolume);
  ::MM_SetStreamVolume(MM_STREAM_ACCOMPANIMENT, AccompanimentMuted ? 0.0f : AccompanimentVolume);
}

tagProStyle* ResolveStyleRef(int32_t kind, int32_t id, PendingStyleList& pending) {
  if (tagProStyle* record = FindStyleOrDownload(kind, id)) return record;
  if (kind == STYLE_KIND_STORE || kind == STYLE_KIND_TEMP) return nullptr;
  for (tagProStyle* p : pending)
    if (p->kind == kind && p->id == id) return p;
  pending.push_back(::NewProStyle(kind, id, 0));
  return pending.back();
}

uint32_t ReadProjectSegments(TOpusStageList& stages, PendingStyleList& pending, ProjectInput& in, uint32_t v) {
  const uint32_t major = v >> 16, minor = v & 0xFFFF;
  const bool withGroup = major == 5 && minor >= 6;
  const uint32_t count = in.U32();
  // A stage takes at least its head, its bar count and its part count.
  if (!in.Holds(count, 12)) return ProjOpenDamaged;
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    auto stage = std::make_unique<tagOpusStage>();
    stage->kind = in.I8();
    stage->variant = in.U8();
    stage->key = in.U8();
    stage->volume = in.I8();
    const uint32_t bars = in.U32();
    // The answer carries bars and codes in one value: no document holds more than 255 bars.
    if (in.failed() || stage->kind < SEGMENT_KIND_ACCOMPANIMENT || stage->kind > SEGMENT_KIND_OUTRO ||
        bars > uint32_t(kMaxSongBars) - total || !in.Holds(bars, 9))
      return ProjOpenDamaged;
    for (uint32_t b = 0; b < bars; ++b) {
      auto* bar = new tagBar;
      in.Bytes(bar->root, 4);
      in.Bytes(bar->type, 4);
      bar->key = in.U8();
      stage->bars.push_back(bar);
    }
    const uint32_t parts = in.U32();
    if (!in.Holds(parts, withGroup ? 17 : 16)) return ProjOpenDamaged;
    for (uint32_t k = 0; k < parts; ++k) {
      auto part = std::make_unique<tagTrack>();
      part->styleKind = in.I32();
      part->styleId = in.I32();
      ReadPartBytes(in, *part, true);
      if (withGroup) part->group = in.U8();
      // A channel is a bit of a channel group's mask.
      if (in.failed() || part->channel > 15) return ProjOpenDamaged;
      if (!ResolveStyleRef(part->styleKind, part->styleId, pending)) return ProjOpenStyleUnavailable;
      if (major == 5 && minor < 4) {
        // The byte held the part's off flag then.
        if (part->port != 0) part->volume = int8_t(part->volume | 0x80);
        part->port = 0xFF;
      }
      stage->parts.push_back(part.release());
    }
    total += bars;
    stages.push_back(stage.release());
  }
  return total;
}

uint32_t ReadProjectBodyV5(ProjectInput& in, uint32_t v, HWND, int* layout) {
  const uint32_t minor = v & 0xFFFF;
  const uint32_t meter = in.U32(), tempo = in.U32();
  const int32_t key = in.I32();
  if (in.failed() || meter > uint32_t(METER_6_8)) return ProjOpenDamaged;
  TakeFileTimeSignature(meter);
  ::SetTempo(int(tempo), false);
  ::SongKey = key;
  if (uint32_t r = ReadFontName(in)) return r;
  if (minor >= 5) ::ExtendFont = in.U8() != 0;
  const float record = in.F32(), playback = in.F32(), accompaniment = in.F32();
  const bool muted = in.U32() != 0;
  if (in.failed()) return ProjOpenDamaged;
  TakeFileLevels(record, playback, accompaniment, muted);

  PendingStyles pending;
  if (uint32_t r = SongTheme.Read(pending.list, in, v)) return r;
  if (uint32_t r = SongOpus.Read(pending.list, in, v)) return r;
  if (minor >= 6)
    if (uint32_t r = SongMidi->Read(in, v)) return r;
  uint32_t result = 0;
  if (minor >= 4)
    if (uint32_t r = ReadPorts(in, result)) return r;
  SongMidi->SyncWithOpus();
  const uint32_t audio = SongAudio->Read(in, v);
  if (IsProjOpenFailure(audio)) return audio;
  result |= audio;
  if (uint32_t r = ReadCurrentStyle(in, minor)) return r;
  const uint32_t preset = in.U32();
  *layout = in.U32() != 0 ? 1 : 0;
  const bool tempoGiven = in.U8() != 0, fromMidi = in.U8() != 0;
  if (in.failed() || preset > 3) return ProjOpenDamaged;
  ::StagePreset = int(preset);
  ::TempoGiven = tempoGiven;
  MelodyFromMidi = fromMidi;
  if (uint32_t r = ReadEmbeddedStyles(in, pending.list)) return r;
  if (!pending.list.empty()) return ProjOpenStyleUnavailable;
  if (g_open.currentStyle) {
    if (::CurrentStyleItem != ::SongStyleItem) delete ::CurrentStyleItem;
    ::CurrentStyleItem = g_open.currentStyle.release();
  }
  CheckStyleFiles(SongOpus);
  return result;
}

int ReadProjectFile(const char* path, HWND progress) {
  ::DebugPrint("Opening project....");
  LockProjectFile();
  int opened = 0;
  uint32_t code = 0;
  int kind = progress ? SAVE_KIND_USER : SAVE_KIND_AUTO;
  int layout = 1;
  g_open = OpenState();
  const size_t recordsBefore = ProjectStyleRecords.size();
  ResetSongForOpen();
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  uint32_t offset = 0;
  FileVersion version{};
  if (!file) {
    code = ProjOpenFileMissing;
  } else {
    code = ReadOpenFile(file, progress, kind, layout, offset, version);
    std::fclose(file);
  }
  if (!IsProjOpenFailure(code)) {
    ::MM_LoadProject(kind, progress, path, int(offset), version.v);
    ::MelodyStartsWithRest = SongTheme.pickup != 0;
    CheckAudioTracks(version.major);
    opened = 1;
    PostTo(progress, UM_JOB_DONE, code);
    g_open.posts.push_back({UM_REBUILD_EDITOR, WPARAM(layout), 0});
  } else {
    // Whatever the readers had built before the damage goes, and the styles restored with it.
    ResetSongForOpen();
    if (ProjectStyleRecords.size() > recordsBefore) ProjectStyleRecords.resize(recordsBefore);
  }
  UnlockProjectFile();
  ::DebugPrint("opening done\n");
  if (!opened) PostTo(progress, UM_JOB_FAILED, code);
  if (opened && kind != SAVE_KIND_AUTO) {
    TakeSavedSnapshot();
    const UnicodeString wide = ::AnsiToWide(path);
    SetCurrentProject(wide);
    AddRecentProject(wide);
  }
  // The main window acts on these once the song is whole.
  for (const OpenState::Post& p : g_open.posts) PostTo(MainWindow(), p.msg, p.wParam, p.lParam);
  g_open = OpenState();
  return opened;
}

}  // namespace model
