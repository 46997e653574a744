// The song's audio tracks as the program keeps them beside the engine: one model track per
// engine audio track, same index. A track has its mixing head, its bars of 120 level slots
// (what the editor draws and tells audio from silence by) and its effect chain.
//
// Track 0 always exists: it takes the first sung melody while the song has no stage
// structure. Once the song has stages, track 0's audio is copied to a new track 1 and track 0
// is hidden; tracks 1 up then follow the song's bars. At most 17 tracks.
//
// Positions are bars plus a fraction; in the model, bar = the integer part and slot =
// (position - bar) x 120 + 0.5, truncated. Operations that say so call the engine; the others
// are the model's alone and their callers tell the engine. Ranges past a track's last bar stop
// there. User-interface thread (and the open and save jobs behind the modal progress dialog).
#pragma once
#include <cstdint>
#include <vector>

#include "BaseTrack.h"
#include "Compose.h"

namespace hm {
class ByteWriter;
}

namespace model {

class ProjectInput;

constexpr int kSlotsPerBar = 120;
constexpr int kMaxAudioTracks = 17;

// One bar of levels; slot k stands for position bar + k/120, 0 is silence.
struct tagWaveBar {
  int32_t slots[kSlotsPerBar] = {};
};
static_assert(sizeof(tagWaveBar) == 480, "tagWaveBar");

// One effect of a chain.
struct tagAudioFx {
  int32_t kind = 0;        // 0-8 and 256 built-in, 0x10000 + n entry n of VstEffectList
  int32_t preset = 0;      // built-in: preset index; VST: index into the plug-in's programs, -1 none
  int16_t off = 0;         // 1 switched off
  int16_t paramCount = 0;
  float* params = nullptr;  // owned, paramCount values
};

// A record with a copy of count values (none for count 0 or no values); freed by FreeAudioFx.
tagAudioFx* NewAudioFx(int32_t kind, int32_t preset, int16_t off, int16_t count, const float* values);
tagAudioFx* CopyAudioFx(const tagAudioFx* fx);
void FreeAudioFx(tagAudioFx* fx);

using TWaveBarList = std::vector<tagWaveBar*>;

class TAudioTrack : public TBaseTrack {
 public:
  TWaveBarList bars;                 // owned, from bar 0 on
  std::vector<tagAudioFx*> effects;  // owned, in the engine's chain order

  TAudioTrack() = default;
  TAudioTrack(const TAudioTrack&) = delete;
  TAudioTrack& operator=(const TAudioTrack&) = delete;
  ~TAudioTrack();
  int BarCount() const { return int(bars.size()); }
  void ClearEffects();
};

using TAudioTrackList = std::vector<TAudioTrack*>;

constexpr int AUDIO_MOVE_INSERT = 2;
constexpr int AUDIO_MOVE_DELETE = 3;
constexpr int AUDIO_MOVE_MOVE = 4;
constexpr int AUDIO_MOVE_COPY = 5;
constexpr int AUDIO_MOVE_CLEAR = 6;
constexpr int AUDIO_MOVE_WHOLE_BARS = 0x10;

constexpr uint32_t AUDIO_READ_EFFECT_LOST = 4;

// Posted to the main window (Messages.h): UM_UPDATE_BUTTONS when the tracks changed (0, 0);
// UM_ANALYSE_TRACK when a slot-wise move changed the audio of the selected first track (the
// move's mode, 0).

class TAudio {
 public:
  TAudioTrackList tracks;  // owned; never fewer than one

  TAudio();
  TAudio(const TAudio&) = delete;
  TAudio& operator=(const TAudio&) = delete;
  ~TAudio();

  TAudioTrack* Track(int index) const;
  int Count() const { return int(tracks.size()); }
  // Keeps track 0 and gives the others the list's copies, their chains handed to the engine.
  void Assign(const TAudioTrackList& list);
  // The destination (a new track when none) takes the mixing head and copies of count bars
  // from first (with withEffects, copies of the effects too) appended.
  TAudioTrack* CopyTrackBars(int track, int first, int count, bool withEffects, TAudioTrack* destination) const;
  // One CopyTrackBars per mixed track that has bars, appended to out.
  void CopyRange(int first, int count, TAudioTrackList& out, bool withEffects) const;

  // The audio-track section of the project file; levels are not stored (the engine's part
  // holds the audio). Effects that no longer name an installed plug-in are left out.
  void Write(hm::ByteWriter& out) const;
  // Reads the section of a file of this version (5.6 on, or the older layout): 0,
  // AUDIO_READ_EFFECT_LOST when effects were dropped, or ProjOpenDamaged for a section cut
  // short or counting more than its bytes hold or more than 255 bars (the tracks are then
  // left as they were). Calls no engine.
  uint32_t Read(ProjectInput& in, uint32_t version);
};

extern TAudio* const SongAudio;

// A new track of bars zero bars (the engine's track and an undo record with withUndo); null
// when 17 tracks exist. Adding a second track hides track 0.
TAudioTrack* NewAudioTrack(int bars, bool withUndo);
// Deletes track index, or with a negative index all of them (track 0 alone while StagePreset
// is 0, else every track from 1); track 0 is replaced by a new empty track. Engine first.
void DeleteAudioTrack(int index, bool withUndo);
// Copies track 0 (its only track, with bars) to a new shown track 1 and hides track 0.
void SplitFirstAudioTrack();
// A deep copy (bars, effects), null for null.
TAudioTrack* CloneAudioTrack(const TAudioTrack* track);
// A new track with the mixing head and copies of count bars from at; no effects.
TAudioTrack* ExtractAudioBars(int track, int at, int count);
// count bars before bar at (at the end when at is past the last): copies of the source's
// bars from sourceAt, zero bars where it has none.
void InsertAudioBars(int track, int at, int count, const TAudioTrack* source, int sourceAt);
// The same placement; the track takes the bars and the list (new-allocated) is deleted.
void InsertWaveBarList(int track, int at, TWaveBarList* bars);
void DeleteAudioBars(int track, int at, int count);
// n = (lastBar - firstBar) x 120 - firstSlot + endSlot. With *buffer null, a buffer of n slots
// (NewUndoBytes; the caller frees it) is filled from the track; else its slots go into it.
int CopyAudioSlots(int track, int firstBar, int firstSlot, int lastBar, int endSlot, int32_t** buffer);
// Moves, copies, clears, inserts or deletes (mode, with AUDIO_MOVE_WHOLE_BARS for whole bars)
// in the model and then in the engine. Always false.
bool MoveAudioClips(int source, double start, double end, int target, double position, int mode);
// Brings the bars of tracks 1 up from the layout of SongStageList to that of target.
void AlignAudioBarsToStages(const TOpusStageList& target, const TAudioTrackList* saved, bool restore);

}  // namespace model
