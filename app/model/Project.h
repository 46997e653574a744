// The project file's constants and the song values it stores that no document holds: the
// version, the save kinds, the results of an open, the accompaniment's level and mute, the
// song flags and the undo serials of the last saves.
#pragma once
#include <cstdint>
#include <string>

namespace model {

constexpr uint32_t PROJECT_FILE_VERSION = 0x00050007;
constexpr uint32_t PROJECT_CHUNK_CAPACITY = 100000;   // one VST instrument's saved state
constexpr uint32_t PROJECT_STYLE_CAPACITY = 1000000;  // one embedded style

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

// The accompaniment stream's level 0.0-1.0 and its mute, as the mixer sets them.
extern float AccompanimentVolume;  // 1.0
extern bool AccompanimentMuted;
// The song's melody was imported from a MIDI file.
extern bool MelodyFromMidi;
// The song's name (8-bit text) and whether it was made from a predefined project.
extern std::string SongName;
extern bool PredefinedSong;

// The undo history's top (TUndo::TopSerial) at the last user save, and at the last user save
// or auto-save; 0 for none. The song is unchanged while the top is still the same record.
extern uint64_t SavedUndoTop;
extern uint64_t AutoSavedUndoTop;

}  // namespace model
