/*
 * Keeps undo records as one vector of owned pointers, with a cursor that splits done steps from
 * redo steps. Add, CancelLast and Clear set the cursor first and leave the freeing to Truncate,
 * which hands records to FreeRecord newest first. FreeRecord picks a free function for each
 * pointer from the record's code, and those functions report to one shared hook before they
 * release memory.
 */
#include "Undo.h"

#include <cstdlib>

#include "AudioTrack.h"
#include "MidiTrack.h"

namespace model {

TUndo UndoHistory;

namespace {

UndoFreeHook g_freeHook = nullptr;
// Shared by every history, so that no two records of the program's life share a serial.
uint64_t g_nextSerial = 1;

void Seen(UndoData kind, const void* data) {
  if (g_freeHook) g_freeHook(kind, data);
}

}  // namespace

void SetUndoFreeHook(UndoFreeHook hook) { g_freeHook = hook; }

// A size of 0 is raised to 1, because calloc may return null for an empty request and that would
// look like a failed allocation.
void* NewUndoBytes(size_t size) { return std::calloc(size ? size : 1, 1); }
void FreeUndoBytes(void* data) {
  if (!data) return;
  Seen(UndoData::Bytes, data);
  std::free(data);
}

TOpusStageList* NewUndoStageList() { return new TOpusStageList; }
void FreeUndoStageList(TOpusStageList* list) {
  if (!list) return;
  Seen(UndoData::StageList, list);
  FreeStageList(*list);
  delete list;
}

TAudioTrackList* NewUndoAudioTrackList() { return new TAudioTrackList; }
void FreeUndoAudioTrackList(TAudioTrackList* list) {
  if (!list) return;
  Seen(UndoData::AudioTrackList, list);
  // The vector holds plain pointers, so deleting it alone would leak the tracks.
  for (TAudioTrack* t : *list) delete t;
  delete list;
}

TMidiTrackList* NewUndoMidiTrackList() { return new TMidiTrackList; }
void FreeUndoMidiTrackList(TMidiTrackList* list) {
  if (!list) return;
  Seen(UndoData::MidiTrackList, list);
  for (TMidiTrack* t : *list) delete t;
  delete list;
}

TValueList* NewUndoValueList() { return new TValueList; }
void FreeUndoValueList(TValueList* list) {
  if (!list) return;
  Seen(UndoData::ValueList, list);
  delete list;
}

void FreeUndoAudioTrack(TAudioTrack* track) {
  if (!track) return;
  Seen(UndoData::AudioTrack, track);
  delete track;
}

void FreeUndoEffect(tagAudioFx* fx) {
  if (!fx) return;
  Seen(UndoData::Effect, fx);
  FreeAudioFx(fx);
}

void* NewUndoRecord(size_t size) { return std::calloc(size ? size : 1, 1); }
void FreeUndoRecord(void* data) {
  if (!data) return;
  Seen(UndoData::Record, data);
  std::free(data);
}

// ---- TUndo ----

TUndo::~TUndo() { Clear(); }

// Expects a cursor no greater than records.size(). With 5 records and cursor 3, Truncate(3) frees
// records 4 and 3, the new one lands at index 3 and the cursor becomes 4, equal to the size again.
tagUndoLite* TUndo::Add(int32_t code, int32_t param1, int32_t param2, int32_t param3, void* before, void* after) {
  int32_t n = cursor;
  cursor = n + 1;
  Truncate(n);
  auto* r = new tagUndoLite;
  r->code = code;
  r->param1 = param1;
  r->param2 = param2;
  r->param3 = param3;
  r->before = before;
  r->after = after;
  r->serial = g_nextSerial++;
  records.push_back(r);
  return r;
}

void TUndo::SetLastExtra(int32_t amend1, int32_t amend2, int32_t amend3, void* extra1, void* extra2) {
  if (records.empty()) return;
  tagUndoLite* r = records.back();
  r->amend1 = amend1;
  r->amend2 = amend2;
  r->amend3 = amend3;
  r->extra1 = extra1;
  r->extra2 = extra2;
}

// For codes 0x30 to 0x35 FreeRecord chooses the free functions by param1, so a new value must
// still match what the pointers hold.
void TUndo::SetLastParam(int32_t value) {
  if (!records.empty()) records.back()->param1 = value;
}

// The data given to Add is freed with the record, so the creator must not free it as well.
void TUndo::CancelLast() {
  if (cursor <= 0) return;
  cursor -= 1;
  Truncate(cursor);
}

void TUndo::Truncate(int32_t count) {
  // A negative count would turn into a huge size_t below and nothing would be freed.
  if (count < 0) count = 0;
  while (records.size() > size_t(count)) {
    tagUndoLite* r = records.back();
    FreeRecord(r);
    delete r;
    records.pop_back();
  }
}

// The serial counter is not reset, so records added later cannot match a serial saved before the
// clear.
void TUndo::Clear() {
  cursor = 0;
  Truncate(0);
}

uint64_t TUndo::TopSerial() const {
  if (cursor <= 0 || size_t(cursor) > records.size()) return 0;
  return records[size_t(cursor) - 1]->serial;
}

void TUndo::FreeRecord(tagUndoLite* r) {
  int32_t c = r->code;
  // Ranges rely on the numeric order of the enum: a new code placed between two bounds gets that
  // branch's frees. Codes without a branch, such as UNDO_SET_VOLUME, have nothing freed. Null
  // pointers need no test here, since the free functions return at once on null.
  auto in = [c](int32_t lo, int32_t hi) { return c >= lo && c <= hi; };
  auto stages = [](void* p) { FreeUndoStageList(static_cast<TOpusStageList*>(p)); };
  auto values = [](void* p) { FreeUndoValueList(static_cast<TValueList*>(p)); };
  auto audioList = [](void* p) { FreeUndoAudioTrackList(static_cast<TAudioTrackList*>(p)); };
  if (c == UNDO_SET_BAR_KEY) {
    FreeUndoBytes(r->before);
  } else if (c == UNDO_EDIT_CHORD) {
    FreeUndoBytes(r->before);
    FreeUndoBytes(r->after);
  } else if (c == UNDO_DELETE_AUDIO_TRACK || c == UNDO_DELETE_ALL_AUDIO_TRACKS) {
    audioList(r->before);
  } else if (in(UNDO_SHOW_AUDIO_TRACK, UNDO_HIDE_ALL_AUDIO_TRACKS) || in(UNDO_SHOW_MIDI_TRACK, UNDO_HIDE_ALL_MIDI_TRACKS)) {
    values(r->before);
  } else if (in(UNDO_DELETE_AUDIO, UNDO_LOCAL_EFFECT)) {
    // Above 0 all four pointers are byte buffers; otherwise they are two audio tracks and two
    // stage lists.
    if (r->param1 > 0) {
      for (void* p : {r->before, r->after, r->extra1, r->extra2}) FreeUndoBytes(p);
    } else {
      FreeUndoAudioTrack(static_cast<TAudioTrack*>(r->before));
      FreeUndoAudioTrack(static_cast<TAudioTrack*>(r->after));
      stages(r->extra1);
      stages(r->extra2);
    }
  } else if (in(UNDO_INSERT_BARS, UNDO_SET_BAR_STYLE) || c == UNDO_REPLACE_SONG_STYLE || c == UNDO_SET_STAGE_PRESET ||
             c == UNDO_SET_SONG_KEY) {
    stages(r->before);
    stages(r->after);
    audioList(r->extra1);
  } else if (in(UNDO_ADD_TEXTURE, UNDO_SET_TEXTURE_SOUND) || in(UNDO_ADD_MIDI_TRACK, UNDO_DELETE_MIDI_TRACK)) {
    FreeUndoBytes(r->before);
    FreeUndoRecord(r->after);
    values(r->extra1);
    values(r->extra2);
  } else if (c == UNDO_DELETE_ALL_MIDI_TRACKS) {
    stages(r->before);
    stages(r->after);
    FreeUndoMidiTrackList(static_cast<TMidiTrackList*>(r->extra1));
  } else if (c == UNDO_SET_TEXTURE_VOLUME) {
    FreeUndoRecord(r->extra1);
  } else if (in(UNDO_ADD_EFFECT, UNDO_MOVE_EFFECT)) {
    FreeUndoEffect(static_cast<tagAudioFx*>(r->before));
    FreeUndoEffect(static_cast<tagAudioFx*>(r->after));
  } else if (c == UNDO_SET_EFFECT_PARAMS) {
    FreeUndoRecord(r->before);
    FreeUndoRecord(r->after);
  }
}

}  // namespace model
