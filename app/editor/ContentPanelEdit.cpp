// The canvas's edits of keys, chords and shown tracks, each with its undo record, and the
// refresh after any change of the song's stages or bars.
#include <algorithm>

#include "AudioTrack.h"
#include "ChordPanel.h"
#include "Compose.h"
#include "ComposeDriver.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MidiTrack.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "UseStylePanel.h"

using namespace model;

namespace {

// Never below 1, so the beat loops always advance and the last beat of a bar is never negative.
int Beats() { return std::max(::MeterBeats, 1); }

// The template's bar at a song bar, while the template mirrors the song.
tagBar* ThemeBar(int bar) {
  // Each stage passed takes its bars off the number: with stages of 4 and 8 bars, bar 10 is bar 6
  // of the second. Past the end the result is null.
  for (tagOpusStage* s : SongTheme.stages) {
    if (bar < s->BarCount()) return s->bars[size_t(bar)];
    bar -= s->BarCount();
  }
  return nullptr;
}

// Callers do this only while StagePreset is 0, the state in which the template follows the song.
void RebuildTemplate() { SongTheme.Assign(SongOpus.styleKind, SongOpus.styleId, SongOpus.stages); }

// The root takes the upper four bits and the type the lower, so root 7 with type 2 is 114. A type
// above 15 would spill into the root.
uint8_t ChordByte(int root, int type) { return uint8_t(root * 16 + type); }

}  // namespace

// Reason 0 rebuilds the whole layout; the others repaint from fromStage on. The reason also
// decides which selections and clipboards survive, since bar numbers kept from before the edit may
// no longer fit.
void TContentPanel::RefreshAfterEdit(int fromStage, int reason) {
  StopPlaybackIfPlaying(STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  int n = HasStages() ? GetBarCount() : 0;
  // A play cursor beyond the new end goes back to the start, and the main window is told to seek
  // there as well.
  if (n <= PlayCursorBar) {
    SetPlayCursor(0, 0);
    SendToMain(UM_SEEK, 0, 0);
  }
  if (reason == 3 || n <= SelLastBar) SetBarSelection(-1, -1);
  if (reason != 4 && reason != 5) MarkBarClipboard(-1, -1, false);
  if (reason == 0) {
    UpdateLayout(false);
    SetTrackRange(-1, -1, -1, -1, false);
    MarkAudioClipboard(-1, -1, -1, -1);
    SetChordSelection(-1, -1, -1, -1);
    MarkChordClipboard(-1, -1, -1, -1);
  } else {
    // Repainting starts one stage early: 3 gives 2, while 0 and negative values give 0.
    const int first = std::max(fromStage > 0 ? fromStage - 1 : fromStage, 0);
    auto stagesFrom = [&](int mask) {
      for (int s = first; s < SongOpus.StageCount(); ++s) InvalidateStage(s, mask);
    };
    if (n == BarCount) {
      if (reason == 1) stagesFrom(ROW_CHORD | ROW_TRACKS);
      if (reason == 4) stagesFrom(ROW_ALL);
    } else {
      if (n == 0)
        Invalidate();
      else if (n < BarCount)
        InvalidateBars(n, BarCount - 1, ROW_ALL);
      // BarCount is replaced only now because the lines above need the old value to clear vacated
      // bars: going from 12 bars to 8 repaints 8 to 11.
      BarCount = n;
      if (!VerticalLayout) {
        stagesFrom(ROW_ALL);
      } else {
        // Bars are rounded up to full lines, so 10 bars at 4 per line take 3. One more line counts
        // when the height left over at the bottom has room for more than a cursor band and a bar
        // row.
        LineCount = (n + BarsPerLine - 1) / BarsPerLine +
                    ((ClientHeight() - MarginTop - MarginBottom) % LineHeight > CursorBandHeight + BarRowHeight ? 1 : 0);
        if (!UpdateScrollBars(FirstLine * BarsPerLine)) stagesFrom(ROW_ALL);
      }
    }
    // Reason 1 keeps preset 0 and carries the change into the template. Any other edit, or any
    // other preset, ends with preset 3 being posted.
    if (reason == 1 && ::StagePreset == 0) {
      RebuildTemplate();
      PostToMain(UM_SET_STAGE_PRESET, 0);
    } else {
      PostToMain(UM_SET_STAGE_PRESET, 3);
    }
  }
  if (!VerticalLayout) ComposeSong();
}

void TContentPanel::SetSongKey(int key) {
  // The record is made first because ApplyKeyToBars overwrites SongKey, which is the old value
  // undo needs.
  UndoHistory.Add(UNDO_SET_SONG_KEY, 0, ::SongKey, key, nullptr, nullptr);
  ApplyKeyToBars(0, GetBarCount() - 1, key, nullptr);
}

// When keys is given it holds one key per bar, starting with firstBar, and takes the place of key.
// No undo record is made here; that is left to the callers.
void TContentPanel::ApplyKeyToBars(int firstBar, int lastBar, int key, const int* keys) {
  SongOpus.TransposeBars(firstBar, lastBar, key, keys);
  // The song's key is that of bar 0, so a range starting later leaves SongKey alone.
  if (firstBar == 0) {
    ::SongKey = keys ? keys[0] : key;
    SendToMain(UM_SYNC_KEY);
  }
  if (::StagePreset == 0) RebuildTemplate();
  if (!VerticalLayout) ComposeSong();
  InvalidateBars(firstBar, lastBar + 1, VerticalLayout ? ROW_BAR | ROW_CHORD : ROW_ALL);
  if (ViewMode == VIEW_CHORD) {
    SetChordSelection(-1, -1, -1, -1);
    if (ChordPanelRef) ChordPanelRef->ShowChord(false, -1, -1, -1);
  }
}

void TContentPanel::SetBarKey(int key) {
  if (DragSelecting || key < 0 || SelFirstBar < 0 || SelLastBar < SelFirstBar) return;
  const int n = SelLastBar - SelFirstBar + 1;
  auto* keys = static_cast<int32_t*>(NewUndoBytes(size_t(n) * sizeof(int32_t)));
  // The old keys are read before ApplyKeyToBars changes them.
  GetBarKeys(SelFirstBar, SelLastBar, keys);
  // The last argument is the key itself stored in a pointer field, not an address, so it must not
  // be dereferenced.
  UndoHistory.Add(UNDO_SET_BAR_KEY, 0, SelFirstBar, SelLastBar, keys, reinterpret_cast<void*>(intptr_t(key)));
  ApplyKeyToBars(SelFirstBar, SelLastBar, key, nullptr);
}

// The caller provides room for lastBar - firstBar + 1 entries. Melody stages hold a key per bar,
// other stages one for all their bars, and a bar outside the song yields -1.
void TContentPanel::GetBarKeys(int firstBar, int lastBar, int* keys) const {
  for (int bar = firstBar; bar <= lastBar; ++bar) {
    int first = 0;
    int s = FindStageOfBar(bar, &first);
    int8_t k = -1;
    if (s >= 0) {
      const tagOpusStage* stage = SongOpus.stages[size_t(s)];
      k = int8_t(stage->IsMelodyStage() ? stage->bars[size_t(bar - first)]->key : stage->key);
    }
    keys[bar - firstBar] = k;
  }
}

// Writes one beat without undo or repaint, which the callers see to. Beats above 3 are ignored, as
// are bars outside melody stages.
void TContentPanel::WriteChord(int bar, int beat, int root, int type) {
  int first = 0;
  int s = FindStageOfBar(bar, &first);
  if (s < 0 || beat < 0 || beat > 3 || !SongOpus.stages[size_t(s)]->IsMelodyStage()) return;
  tagBar* b = SongOpus.stages[size_t(s)]->bars[size_t(bar - first)];
  b->root[beat] = uint8_t(root);
  b->type[beat] = uint8_t(type);
  // With preset 0 the template mirrors the song, so the same beat is changed there too.
  if (::StagePreset != 0) return;
  if (tagBar* t = ThemeBar(bar)) {
    t->root[beat] = uint8_t(root);
    t->type[beat] = uint8_t(type);
  }
}

// Both ends count. In a meter of 4, bar 2 beat 1 to bar 3 beat 2 gives 0 + 3 + 3 = 6; within one
// bar the first term is negative, so beats 1 to 2 give -4 + 3 + 3 = 2.
int TContentPanel::BeatsBetween(int firstBar, int firstBeat, int lastBar, int lastBeat) const {
  const int beats = Beats();
  return (lastBar - firstBar - 1) * beats + (beats - firstBeat) + lastBeat + 1;
}

bool TContentPanel::ApplyChord(int root, int type) {
  if (SelFirstBar < 0 || SelFirstBeat < 0) return false;
  if (SelLastBar < SelFirstBar || (SelLastBar == SelFirstBar && SelLastBeat < SelFirstBeat)) return false;
  const int beats = Beats();
  int lastBar = SelLastBar, lastBeat = SelLastBeat;
  // A single selected beat stands for its chord from there on: the range grows over following
  // beats of the same bar with the same root and type. If beats 0 to 2 share a chord, selecting
  // beat 1 changes 1 and 2.
  if (lastBar == SelFirstBar && lastBeat == SelFirstBeat && lastBeat < beats - 1) {
    int r0 = -1, t0 = -1;
    ChordAt(SelFirstBar, SelFirstBeat, &r0, &t0);
    for (int r = -1, t = -1; lastBeat + 1 < beats && ChordAt(lastBar, lastBeat + 1, &r, &t) && r == r0 && t == t0;)
      ++lastBeat;
  }
  const int count = BeatsBetween(SelFirstBar, SelFirstBeat, lastBar, lastBeat);
  auto* before = static_cast<uint8_t*>(NewUndoBytes(size_t(count)));
  auto* after = static_cast<uint8_t*>(NewUndoBytes(size_t(count)));
  int bar = SelFirstBar, beat = SelFirstBeat;
  for (int i = 0; i < count; ++i) {
    int r = -1, t = -1;
    // Read before WriteChord replaces it, as this is the value undo puts back.
    ChordAt(bar, beat, &r, &t);
    before[i] = ChordByte(r, t);
    after[i] = ChordByte(root, type);
    WriteChord(bar, beat, root, type);
    // Each bar is repainted once, when its last beat or the last beat of the range has been
    // written.
    if (++beat >= beats || i == count - 1) {
      InvalidateBar(bar, 0, BarWidth, ROW_CHORD);
      beat = 0;
      ++bar;
    }
  }
  // The record ends at the extended beat, not the selected one, so its range matches the length of
  // both buffers.
  UndoHistory.Add(UNDO_EDIT_CHORD, 0, SelFirstBar << 16 | SelFirstBeat, lastBar << 16 | lastBeat, before, after);
  return true;
}

// The chords repeat until the selection is full: 3 chords over 8 beats are used in the order 0, 1,
// 2, 0, 1, 2, 0, 1. The selection sets the length, so surplus chords are dropped.
void TContentPanel::FillChords(const int* roots, const int* types, int count, bool withUndo) {
  if (count <= 0 || SelFirstBar < 0 || SelFirstBeat < 0 || SelLastBar < SelFirstBar) return;
  const int beats = Beats();
  const int total = BeatsBetween(SelFirstBar, SelFirstBeat, SelLastBar, SelLastBeat);
  if (total <= 0) return;
  uint8_t* before = withUndo ? static_cast<uint8_t*>(NewUndoBytes(size_t(total))) : nullptr;
  uint8_t* after = withUndo ? static_cast<uint8_t*>(NewUndoBytes(size_t(total))) : nullptr;
  int bar = SelFirstBar, beat = SelFirstBeat;
  for (int i = 0; i < total && bar < GetBarCount(); ++i) {
    const int k = i % count;
    if (withUndo) {
      int r = -1, t = -1;
      ChordAt(bar, beat, &r, &t);
      before[i] = ChordByte(r, t);
      after[i] = ChordByte(roots[k], types[k]);
    }
    WriteChord(bar, beat, roots[k], types[k]);
    if (++beat >= beats) beat = 0, ++bar;
  }
  if (withUndo)
    UndoHistory.Add(UNDO_EDIT_CHORD, 0, SelFirstBar << 16 | SelFirstBeat, SelLastBar << 16 | SelLastBeat, before, after);
  InvalidateBars(SelFirstBar, SelLastBar, ROW_CHORD);
}

void TContentPanel::CopyChords() {
  if (DragSelecting || SelFirstBar < 0) return;
  MarkChordClipboard(SelFirstBar, SelFirstBeat, SelLastBar, SelLastBeat);
}

void TContentPanel::PasteChords() {
  if (DragSelecting || SelFirstBar < 0 || ClipFirstBar < 0) return;
  if (ClipFirstBar == SelFirstBar && ClipFirstBeat == SelFirstBeat) return;
  const int beats = Beats();
  const int count = BeatsBetween(ClipFirstBar, ClipFirstBeat, ClipLastBar, ClipLastBeat);
  // The source is gathered in full before anything is written; where source and target overlap,
  // writing directly would read back chords just pasted.
  std::vector<int> roots, types;
  for (int i = 0, bar = ClipFirstBar, beat = ClipFirstBeat; i < count && bar < GetBarCount(); ++i) {
    int r = -1, t = -1;
    ChordAt(bar, beat, &r, &t);
    roots.push_back(r);
    types.push_back(t);
    if (++beat >= beats) beat = 0, ++bar;
  }
  FillChords(roots.data(), types.data(), int(roots.size()), true);
}

void TContentPanel::SameAsPreviousChord() {
  if (DragSelecting || SelFirstBar < 0) return;
  int bar = SelFirstBar, beat = SelFirstBeat - 1;
  // The beat before the first one is the last of the previous bar: from bar 5 beat 0 to bar 4 beat
  // 3 in a meter of 4.
  if (beat < 0) bar -= 1, beat = Beats() - 1;
  int root = -1, type = -1;
  // Nothing happens at the start of the song or when the previous beat has no chord.
  if (bar < 0 || !ChordAt(bar, beat, &root, &type) || root < 0) return;
  ApplyChord(root, type);
}

int TContentPanel::ChordToDegree(int root, int key, int* degree, int* accidental) {
  *degree = -1;
  *accidental = 0;
  if (root < 0) return -1;
  // With ChordDisplayType set the root is taken as it is, otherwise as semitones above the key.
  // Adding 12 keeps a negative remainder in range: root 2 in key 9 gives -7, then 5, which is
  // degree 3 without accidental.
  int v = ::ChordDisplayType ? root : ((root - key) % 12 + 12) % 12;
  // The tritone is a raised fourth, every other black key a lowered degree.
  static const int kDegree[12] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
  static const int kAccidental[12] = {0, -1, 0, -1, 0, 0, 1, 0, -1, 0, -1, 0};
  // Only an unreduced root can exceed 11. It is returned as it came, with the degree left at -1.
  if (v < 0 || v > 11) return v;
  *degree = kDegree[v];
  *accidental = kAccidental[v];
  return v;
}

void TContentPanel::MuteSelectedTrack() {
  if (TrackPanelRef) TrackPanelRef->ToggleMuteSolo(TRACK_BIT_MUTE, true);
}

void TContentPanel::SoloSelectedTrack() {
  if (TrackPanelRef) TrackPanelRef->ToggleMuteSolo(TRACK_BIT_SOLO, true);
}

// Tag 0 shows all MIDI tracks and 1 all audio tracks. Single audio tracks start at 512 and MIDI
// tracks at 768, so 513 is audio track 1 and 770 MIDI track 2.
void TContentPanel::ShowTracks(int tag) {
  auto* shown = NewUndoValueList();
  const bool midi = tag == 0 || (tag >= 768 && tag < 1024);
  auto reveal = [&](TBaseTrack* t, int index) {
    // Tracks already visible are not listed, or undo would hide them as well.
    if (!t || !t->Hidden()) return;
    t->SetFlag(TRACK_FLAG_HIDDEN, false);
    shown->push_back(index);
  };
  // Track 0 counts only while the song has no stage structure, the others only once it has.
  auto audioCounts = [](int index) {
    const TAudioTrack* t = SongAudio->Track(index);
    return t && (::StagePreset == 0 ? index == 0 && !t->bars.empty() : index >= 1);
  };
  if (tag == 0) {
    for (size_t i = 0; i < SongMidi->tracks.size(); ++i) reveal(SongMidi->tracks[i], int(i));
  } else if (tag == 1) {
    for (int i = 0; i < SongAudio->Count(); ++i)
      if (audioCounts(i)) reveal(SongAudio->Track(i), i);
  } else if (midi) {
    const int i = tag - 768;
    if (i < int(SongMidi->tracks.size())) reveal(SongMidi->tracks[size_t(i)], i);
  } else if (tag >= 512 && tag < 768 && audioCounts(tag - 512)) {
    reveal(SongAudio->Track(tag - 512), tag - 512);
  }
  if (shown->empty()) {
    FreeUndoValueList(shown);
    return;
  }
  // Both values are read before the history takes over the list.
  const int count = int(shown->size()), only = shown->front();
  const int code = tag == 0   ? UNDO_SHOW_ALL_MIDI_TRACKS
                   : tag == 1 ? UNDO_SHOW_ALL_AUDIO_TRACKS
                   : midi     ? UNDO_SHOW_MIDI_TRACK
                              : UNDO_SHOW_AUDIO_TRACK;
  UndoHistory.Add(code, 0, -1, -1, shown, nullptr);
  UpdateLayout(false);
  ScrollToPlayCursor();
  // Only a lone revealed track gets selected, and it has a row to find only after UpdateLayout.
  SelectTrack(count == 1 ? FindShowTrack(midi ? 0 : 1, only) - 1 : -1, -1, -1, true);
  if (!midi) SendToMain(UM_UPDATE_BUTTONS);
}

// ---- The style view's bar commands ----

namespace {

void MarkBars(TContentPanel* canvas, bool cut) {
  if (canvas->DragSelecting || canvas->SelLastBar < 0) return;
  int lastFirst = 0, firstFirst = 0;
  const int lastStage = FindStageOfBar(canvas->SelLastBar, &lastFirst);
  const int firstStage = FindStageOfBar(canvas->SelFirstBar, &firstFirst);
  // An outro is not copied along with the bars before it.
  if (lastStage >= 0 && SongOpus.stages[size_t(lastStage)]->kind == SEGMENT_KIND_OUTRO) {
    // A selection lying wholly in the outro marks nothing.
    if (firstStage == lastStage) return;
    // The selection itself shrinks too: bars 4 to 17 with an outro from bar 16 become 4 to 15.
    canvas->SetBarSelection(canvas->SelFirstBar, lastFirst - 1);
  }
  canvas->MarkBarClipboard(canvas->SelFirstBar, canvas->SelLastBar, cut);
}

}  // namespace

void TContentPanel::CopyBars() { MarkBars(this, false); }

void TContentPanel::CutBars() { MarkBars(this, true); }

void TContentPanel::PasteBars() {
  if (DragSelecting || SelFirstBar < 0 || ClipFirstBar < 0 || !ArrangePanelRef) return;
  ArrangePanelRef->EditBarRange(ClipFirstBar, ClipLastBar, ClipIsCut ? BAR_EDIT_MOVE : BAR_EDIT_COPY, SelFirstBar);
  // The mark is now a plain copy, so pasting again after a cut does not move bars a second time.
  MarkBarClipboard(SelFirstBar, SelLastBar, false);
}

void TContentPanel::DeleteBars() {
  if (DragSelecting || SelFirstBar < 0 || !ArrangePanelRef) return;
  ArrangePanelRef->EditBarRange(SelFirstBar, SelLastBar, BAR_EDIT_DELETE, -1);
}

void TContentPanel::InsertEmptyBar() {
  if (DragSelecting || SelFirstBar < 0 || !ArrangePanelRef) return;
  // Refused before anything changes: no pattern for the bar, or a full song.
  if (!ArrangePanelRef->CanInsertBar(SelFirstBar)) return;
  // Kept aside because a refresh after the edit can clear the selection.
  const int bar = SelFirstBar;
  const bool initial = ::StagePreset == 0;
  if (initial) {
    SplitFirstAudioTrack();
    PostToMain(UM_SET_STAGE_PRESET, 3);
  }
  if (::MM_AddUndoBefore) ::MM_AddUndoBefore(-1, nullptr);
  if (!ArrangePanelRef->InsertBar(bar)) {
    // A failed insertion drops the engine's open undo step, and no record is pushed for it.
    if (::MM_CancelAddUndo) ::MM_CancelAddUndo();
    return;
  }
  if (initial) UpdateLayout(false);
  SetBarSelection(bar, bar);
  if (::MM_AddUndoAfter) ::MM_AddUndoAfter(-1, nullptr);
  // Pushed last, once the bar is in and the engine's step is closed, so the history gains a record
  // only for a completed insertion.
  ArrangePanelRef->PushBarRangeUndo(UNDO_INSERT_BARS, bar, 1, -1);
}
