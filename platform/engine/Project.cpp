// The engine's part of a project file, and a new empty project.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "Engine.h"
#include "Handover.h"
#include "Melody.h"
#include "PluginEditor.h"
#include "Recognizer.h"
#include "Recording.h"
#include "VstHost.h"

using namespace audiomotor;

namespace {

// The project's instruments: a loaded one of the same plug-in takes its state; one not loaded
// is loaded from its file when that is still the same plug-in.
void RestoreInstruments(Engine& e, const std::vector<InstrumentState>& list) {
  for (const InstrumentState& is : list) {
    auto it = e.vsti.find(is.id);
    if (it != e.vsti.end() && it->second.reference && it->second.path == is.state.path &&
        FileUniqueId(is.state.path) != is.state.uniqueId) {
      DebugTrace("VST instrument 0x%X is another plug-in now.\n", is.id);
      continue;
    }
    if (it == e.vsti.end() || !it->second.reference || it->second.path != is.state.path) {
      if (!IsKnownPluginFile(is.state.path)) {
        DebugTrace("VST instrument 0x%X (%s) of the project is not a scanned plug-in.\n", is.id,
                   is.state.path.c_str());
        continue;
      }
      VstFileInfo info;
      auto inst = std::make_shared<VstInstrument>();
      if (!VstCheckFile(is.state.path, info) || info.kind != 2 || FileUniqueId(is.state.path) != is.state.uniqueId ||
          !inst->Open(is.state.path, {})) {
        DebugTrace("VST instrument 0x%X (%s) of the project is not here.\n", is.id, is.state.path.c_str());
        continue;
      }
      it = e.vsti.insert_or_assign(is.id, Engine::LoadedVsti{is.state.path, inst, {}}).first;
    }
    if (!ApplyState(it->second.reference->handle(), is.state)) {
      DebugTrace("VST instrument 0x%X refused the project's state.\n", is.id);
      continue;
    }
    it->second.state = it->second.reference->State();
    it->second.inProject = true;
    ++e.songVersion;
  }
}

// The file as the program left it, so that what we appended can be taken back: the program
// adds our answer to the total length it wrote, and bytes it does not count spoil the file.
class FileMark {
 public:
  explicit FileMark(const char* path) : path_(path) {
    std::error_code ec;
    existed_ = std::filesystem::exists(path_, ec);
    if (existed_ && std::filesystem::is_regular_file(path_, ec)) size_ = std::filesystem::file_size(path_, ec);
    if (ec) size_ = kUnknown;
  }
  void CutBack() const {
    std::error_code ec;
    if (!existed_) std::filesystem::remove(path_, ec);
    else if (size_ != kUnknown) std::filesystem::resize_file(path_, size_, ec);
    if (ec) DebugTrace("%s could not be cut back: %s\n", path_.c_str(), ec.message().c_str());
  }

 private:
  static constexpr uintmax_t kUnknown = UINTMAX_MAX;
  std::filesystem::path path_;
  bool existed_ = false;
  uintmax_t size_ = kUnknown;
};

}  // namespace

extern "C" {

int MM_SaveProject(int saveKind, HWND progress, const char* path) {
  if (!path) return -1;
  std::optional<FileMark> mark;
  int added = Guard("MM_SaveProject", -1, [&] {
    mark.emplace(path);
    Engine& e = E();
    std::vector<AudioTrack> tracks;
    std::vector<InstrumentState> instruments;
    {
      Lock lk(e.api);
      tracks = e.tracks;
      for (auto& [id, v] : e.vsti) {
        if (!v.reference || !v.inProject) continue;
        InstrumentState is{id, CaptureState(v.reference->handle())};
        is.state.path = v.path;
        is.state.uniqueId = FileUniqueId(v.path);
        instruments.push_back(std::move(is));
      }
    }
    // The plug-in effects' whole state, outside the audio lock: each opens on its own.
    for (AudioTrack& t : tracks)
      for (FxSetting& fx : t.fx)
        if (fx.kind >= 0x10000 && !CaptureFxState(fx)) DebugTrace("VST effect %s keeps its last state.\n", fx.vstPath.c_str());
    int64_t added = AppendProjectPart(path, tracks, instruments);
    if (added < 0 || added > INT32_MAX) {
      DebugTrace("Engine part of %s not written.\n", path);
      return -1;
    }
    // The recognised melody's own block follows the engine's part; it takes back its own
    // failed append.
    added += SaveMelodyBlock(path);
    return added > INT32_MAX ? -1 : int(added);
  });
  if (added < 0 && mark) mark->CutBack();
  return added;
}

int MM_LoadProject(int saveKind, HWND progress, const char* path, int offset, uint32_t version) {
  return Guard("MM_LoadProject", -1, [&] {
    if (!path) return -1;
    Engine& e = E();
    std::vector<AudioTrack> tracks;
    std::vector<InstrumentState> instruments;
    std::string why;
    int64_t length = 0;
    if (!ReadProjectPart(path, offset, tracks, why, &length, &instruments)) {
      // A file without our part (older files, or one saved without audio) opens with empty tracks.
      DebugTrace("Engine part of %s at %d not read: %s\n", path, offset, why.c_str());
      return -1;
    }
    for (AudioTrack& t : tracks) {
      for (FxSetting& fx : t.fx) {
        if (fx.kind < 0x10000 || IsKnownPluginFile(fx.vstPath)) continue;
        // Kept with its state, so saving again loses nothing, but silent and never opened.
        fx.untrusted = true;
        DebugTrace("VST effect %s of the project is not a scanned plug-in.\n", fx.vstPath.c_str());
      }
    }
    Lock lk(e.api);
    RestoreInstruments(e, instruments);
    e.tracks = std::move(tracks);
    if (e.tracks.empty()) e.tracks.emplace_back();
    HandOverTracks(e, true);
    e.undo.clear();
    e.undoCursor = 0;
    ++e.songVersion;
    // The melody is the project's own or none; the saved track starts at its first bar.
    e.melody = MelodyData();
    ClearMelodyBlock();
    RecognizedMelody m;
    if (LoadMelodyBlock(path, offset + length, version, m) && !m.pitches.empty())
      e.melody = MelodyOf(m, e.meter, e.bpm);
    return 0;
  });
}

int MM_ResetProject(void) {
  Engine& e = E();
  StopTake(e);
  Lock lk(e.api);
  StopMeter(e);
  SendSong(e, nullptr, 0);
  e.hasDemo = false;
  Replace(e, MixOrder{MixOrder::kDemo});
  e.composes.clear();
  DropEditor(e);
  e.params.clear();
  e.holds.clear();
  e.prebeat.clear();
  e.demo.reset();
  for (auto& [id, v] : e.vsti) v.inProject = false;
  e.melody = MelodyData();
  ClearMelodyBlock();
  e.tracks = std::vector<AudioTrack>(1);
  e.soloTrack = -1;
  HandOverTracks(e, true);
  e.undo.clear();
  e.undoCursor = 0;
  e.undoOpen = false;
  ++e.songVersion;
  return 0;
}

}  // extern "C"
