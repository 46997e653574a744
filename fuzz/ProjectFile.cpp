// The program's project file reader (ReadProjectFile with the 5.x body, its stage lists, port
// list, current style and embedded styles), with stand-ins for the engine and the composition
// library so that the program's own reading is what runs. A song that opens is saved again and
// that copy reopened. Choice byte: low three bits the minor version written over the file's
// (0 and 1 keep its own); bit 6 keeps the stored length (else it is the input's size, so the
// reading gets past the frame); bit 5 saves and reopens what opened.
#include "Bytes.h"
#include "FuzzTarget.h"
#include "Globalunit.h"
#include "MidiTrack.h"
#include "Project.h"
#include "StyleLists.h"

namespace fuzz {

namespace {

constexpr int32_t kLocalKind = 1700000000;

int LoadProject(int, HWND, const char*, int, uint32_t) { return 0; }
int SaveProject(int, HWND, const char*) { return 0; }
double AudioLength(int track) { return track == 2 ? -1.0 : 1.0; }
int AudioVolume(int, double position) { return int(position * 120); }
int Zero() { return 0; }
int ZeroOf(int) { return 0; }
int ZeroOfTwo(int, float) { return 0; }
int LoadVsti(int, const void*) { return 0; }
int VstiPreset(int, int* size, uint8_t*, int mode) { return mode == 0 ? (*size = 0, -1) : 0; }
int32_t Download(int32_t, HWND) { return 0x800A; }
int Restore(int length, const uint8_t* data) { return length >= 2 && data[0] == 'S' ? 1 + data[1] % 8 : -1; }
int Backup(int kind, int id, int, SegmentUse*, uint32_t* size, uint8_t* buffer) {
  if (*size < 2) return *size = 0, -1;
  buffer[0] = 'S';
  buffer[1] = uint8_t(kind ^ id);
  *size = 2;
  return 0;
}
int MidiParam(int, int, int, int) { return 0; }
int AudioParam(int, int, float) { return 0; }
int UndoStep(int, const int*) { return 0; }

SoundFontRecord g_font{};
VstPluginRecord g_synth{};

std::string g_path;

// A song of the instruments and styles the target knows, saved by the program's writer.
Bytes SaveSong(int stages, bool local, bool withMidi) {
  using namespace model;
  ::ResetSong(RESET_ALL);
  for (int i = 0; i < stages; ++i) {
    auto* s = new tagOpusStage;
    s->kind = int8_t(i % 4);
    s->variant = uint8_t(i);
    s->key = s->kind >= 2 ? 3 : 0xFF;
    for (int b = 0; b < 2 + i; ++b) {
      auto* bar = new tagBar;
      bar->root[0] = uint8_t(b % 12);
      s->bars.push_back(bar);
    }
    auto* p = new tagTrack;
    p->styleKind = local && i == 0 ? kLocalKind : STYLE_KIND_STORE;
    p->styleId = local && i == 0 ? 9 : 5;
    p->variant = uint8_t(i % 8);
    p->channel = p->srcChannel = uint8_t(i);
    p->volume = 80;
    p->port = i == 1 ? 0x80 : 0x00;
    p->group = 0;
    s->parts.push_back(p);
    SongTheme.stages.push_back(s);
    SongOpus.InsertStage(-1, CopyStage(s));
  }
  if (withMidi) SongMidi->SyncWithOpus();
  ::CurrentStyleItem = nullptr;
  WriteProjectFile(g_path.c_str(), SAVE_KIND_USER, 0);
  return ReadFile(g_path);
}

}  // namespace

void Start() {
  setenv("XDG_CONFIG_HOME", ScratchPath("config").c_str(), 1);
  setenv("XDG_DATA_HOME", ScratchPath("data").c_str(), 1);
  g_path = ScratchPath("song.hpj");
  ::MM_LoadProject = LoadProject;
  ::MM_SaveProject = SaveProject;
  ::MM_AudioGetLength = AudioLength;
  ::MM_GetAudioVolume = AudioVolume;
  ::MM_SetStreamVolume = ZeroOfTwo;
  ::MM_SetTempo = ZeroOf;
  ::MM_SetTimeSignature = ZeroOf;
  ::MM_AudioDeleteTrack = ZeroOf;
  ::MM_LoadVSTi = LoadVsti;
  ::MM_HandleVSTiPreset = VstiPreset;
  ::MM_SetMidiTrackParam = MidiParam;
  ::MM_SetAudioTrackParam = AudioParam;
  ::MM_AddUndoBefore = UndoStep;
  ::MM_AddUndoAfter = UndoStep;
  ::MM_Stop = Zero;
  ::CS_DownloadStyle = Download;
  ::CM_ProjRestoreStyle = Restore;
  ::CM_ProjBackupStyle = Backup;
  ::CM_DeleteTempStyle = ZeroOf;
  std::snprintf(g_font.name, sizeof g_font.name, "Piano");
  ::SoundFontList.push_back(&g_font);
  g_synth.uniqueId = 222;
  ::VstInstrumentList.push_back(&g_synth);
  model::ProjectFileLock = CreateEventA(nullptr, 0, 1, nullptr);
}

void Seeds(SeedSink& out) {
  // The store's style, downloaded, for the seeds' parts to be found.
  tagProStyle* store = ::NewProStyle(STYLE_KIND_STORE, 5, ::InfoSizeOfKind(STYLE_KIND_STORE));
  hm::PutLe32(store->info + 8, STYLE_DATA_STORED);
  ::StoreStyles.push_back(store);
  out.Add(0, SaveSong(0, false, false));
  out.Add(0, SaveSong(1, false, true));
  out.Add(0x20, SaveSong(4, false, true));
  out.Add(0x20, SaveSong(3, true, true));
  for (uint8_t minor = 2; minor < 8; ++minor) out.Add(minor, SaveSong(2, true, false));
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  fuzz::Bytes file(data + 1, data + size);
  if (file.size() >= 8) {
    if ((choice & 7) >= 2) hm::PutLe32(file.data(), 0x00050000u | (choice & 7));
    if (!(choice & 0x40)) hm::PutLe32(file.data() + 4, uint32_t(file.size()));
  }
  fuzz::WriteFile(fuzz::g_path, file);
  int opened = model::ReadProjectFile(fuzz::g_path.c_str(), 0);
  if (opened && (choice & 0x20) && model::WriteProjectFile(fuzz::g_path.c_str(), model::SAVE_KIND_AUTO, 0))
    if (!model::ReadProjectFile(fuzz::g_path.c_str(), 0)) std::abort();  // the program's own copy must open
  return 0;
}
