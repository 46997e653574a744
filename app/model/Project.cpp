#include "Project.h"

namespace model {

float AccompanimentVolume = 1.0f;
bool AccompanimentMuted = false;
bool MelodyFromMidi = false;
std::string SongName;
bool PredefinedSong = false;

uint64_t SavedUndoTop = 0;
uint64_t AutoSavedUndoTop = 0;

}  // namespace model
