// The program-wide undo history: one record per undoable edit, with the data its creator
// keeps to restore the song before and after it. The history only orders, keeps and frees the
// records; the panels that replay a record read it and move the cursor themselves (undo takes
// records[cursor - 1] and leaves the cursor one lower, redo takes records[cursor] and leaves it
// one higher).
//
// A record's data pointers are untyped: what each holds, and so how it is freed, follows from
// the record's code (the table in FreeRecord). Every kind of data has one allocation function
// here and one matching free; creators allocate through them, and only the history frees.
// Every record has a serial number that no other record ever had, so the saved state can be
// recognised even when a freed record's memory is given to a new one. User-interface thread.
#pragma once
#include <cstdint>
#include <vector>

#include "Compose.h"

namespace model {

class TAudioTrack;
class TMidiTrack;
struct tagAudioFx;
using TAudioTrackList = std::vector<TAudioTrack*>;
using TMidiTrackList = std::vector<TMidiTrack*>;
using TValueList = std::vector<int32_t>;

enum : int32_t {
  UNDO_SET_VOLUME = 0x00,
  UNDO_SET_STAGE_PRESET = 0x01,
  UNDO_SET_SOUND_LIBRARY = 0x02,
  UNDO_SET_SONG_KEY = 0x10,
  UNDO_SET_BAR_KEY = 0x11,
  UNDO_EDIT_CHORD = 0x20,
  UNDO_DELETE_AUDIO = 0x30,
  UNDO_COPY_AUDIO = 0x31,
  UNDO_MOVE_AUDIO = 0x32,
  UNDO_IMPORT_AUDIO_CLIP = 0x33,
  UNDO_RECORD = 0x34,
  UNDO_LOCAL_EFFECT = 0x35,
  UNDO_INSERT_BARS = 0x40,
  UNDO_DELETE_BARS = 0x41,
  UNDO_MOVE_BARS = 0x42,
  UNDO_SET_BAR_STYLE = 0x43,
  UNDO_ADD_TEXTURE = 0x50,
  UNDO_DELETE_TEXTURE = 0x51,
  UNDO_REPLACE_TEXTURE = 0x52,
  UNDO_SET_TEXTURE_SOUND = 0x53,
  UNDO_REPLACE_SONG_STYLE = 0x60,
  UNDO_SET_STAGE_VOLUME = 0x61,
  UNDO_SET_TEXTURE_VOLUME = 0x62,
  UNDO_ADD_EFFECT = 0x70,
  UNDO_DELETE_EFFECT = 0x71,
  UNDO_MOVE_EFFECT = 0x72,
  UNDO_SET_EFFECT_PARAMS = 0x73,
  UNDO_SET_TRACK_STATE = 0x80,
  UNDO_SET_TRACK_VOLUME = 0x81,
  UNDO_SET_TRACK_PAN = 0x82,
  UNDO_SET_TRACK_GAIN = 0x83,
  UNDO_SET_CHANNEL = 0x84,
  UNDO_ADD_AUDIO_TRACK = 0x90,
  UNDO_DELETE_AUDIO_TRACK = 0x91,
  UNDO_DELETE_ALL_AUDIO_TRACKS = 0x92,
  UNDO_SHOW_AUDIO_TRACK = 0x93,
  UNDO_SHOW_ALL_AUDIO_TRACKS = 0x94,
  UNDO_HIDE_AUDIO_TRACK = 0x95,
  UNDO_HIDE_ALL_AUDIO_TRACKS = 0x96,
  UNDO_ADD_MIDI_TRACK = 0xA0,
  UNDO_DELETE_MIDI_TRACK = 0xA1,
  UNDO_DELETE_ALL_MIDI_TRACKS = 0xA2,
  UNDO_SHOW_MIDI_TRACK = 0xA3,
  UNDO_SHOW_ALL_MIDI_TRACKS = 0xA4,
  UNDO_HIDE_MIDI_TRACK = 0xA5,
  UNDO_HIDE_ALL_MIDI_TRACKS = 0xA6,
};

// One undo step.
struct tagUndoLite {
  int32_t code = 0;
  int32_t param1 = 0;  // for 0x30-0x35 it also says what the data pointers hold
  int32_t param2 = 0;
  int32_t param3 = 0;
  int32_t amend1 = 0;  // set after the edit (SetLastExtra)
  int32_t amend2 = 0;
  int32_t amend3 = 0;
  void* before = nullptr;  // owned by the record, by its code
  void* after = nullptr;
  void* extra1 = nullptr;
  void* extra2 = nullptr;
  uint64_t serial = 0;  // never 0, never given twice
};

// ---- The data kinds of the records, each with its allocation and its free ----
enum class UndoData { Bytes, StageList, AudioTrack, AudioTrackList, MidiTrackList, ValueList, Effect, Record };

// A zeroed byte buffer (also the slot buffers of CopyAudioSlots).
void* NewUndoBytes(size_t size);
void FreeUndoBytes(void* data);
// An empty list that will own its stages, tracks or values.
TOpusStageList* NewUndoStageList();
void FreeUndoStageList(TOpusStageList* list);
TAudioTrackList* NewUndoAudioTrackList();
void FreeUndoAudioTrackList(TAudioTrackList* list);
TMidiTrackList* NewUndoMidiTrackList();
void FreeUndoMidiTrackList(TMidiTrackList* list);
TValueList* NewUndoValueList();
void FreeUndoValueList(TValueList* list);
// An audio track is made by the audio-track operations (CloneAudioTrack, ExtractAudioBars).
void FreeUndoAudioTrack(TAudioTrack* track);
// An effect record is made by NewAudioFx (with its parameter array).
void FreeUndoEffect(tagAudioFx* fx);
// One plain record of any size (the texture and effect-parameter records), zeroed.
void* NewUndoRecord(size_t size);
void FreeUndoRecord(void* data);

// Seen by tests: called with every piece of data the history frees, before it is freed.
using UndoFreeHook = void (*)(UndoData kind, const void* data);
void SetUndoFreeHook(UndoFreeHook hook);

class TUndo {
 public:
  std::vector<tagUndoLite*> records;  // oldest first
  int32_t cursor = 0;                 // records[0, cursor) are done

  TUndo() = default;
  TUndo(const TUndo&) = delete;
  TUndo& operator=(const TUndo&) = delete;
  ~TUndo();

  // Drops the redo branch with its data and appends a done record owning before and after.
  tagUndoLite* Add(int32_t code, int32_t param1, int32_t param2, int32_t param3, void* before, void* after);
  // Fields of the newest record (not necessarily the one below the cursor).
  void SetLastExtra(int32_t amend1, int32_t amend2, int32_t amend3, void* extra1, void* extra2);
  void SetLastParam(int32_t value);
  // Drops the record just pushed, for an edit that failed.
  void CancelLast();
  // Frees the newest records with their data until at most count remain.
  void Truncate(int32_t count);
  // Empties the history (a new or opened song).
  void Clear();
  // The serial of the record below the cursor: what the song's state is known by; 0 for none.
  uint64_t TopSerial() const;
  // Frees the data the record owns, by its code; the record itself stays.
  static void FreeRecord(tagUndoLite* record);
};

extern TUndo UndoHistory;

}  // namespace model
