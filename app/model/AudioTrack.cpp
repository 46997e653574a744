/*
 * Holds the song's audio tracks as bars of level slots with a mixing head and an effect chain, and
 * creates, deletes, copies, splits, edits, saves and loads them. The tracks live in one TAudio
 * reached through SongAudio, and bars and effects are owned through raw pointers, so copies are
 * made record by record. Slot-wise edits go through WalkSlots, and whole-bar edits end in
 * PlaceBars or DeleteAudioBars; MoveAudioClips picks between the two and then tells the engine.
 * Deletions with undo clone the tracks before anything is freed. Read builds its tracks aside and
 * joins them to the model only once the whole section has proved readable.
 */
#include "AudioTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Bytes.h"
#include "Fxdef.h"
#include "Globalunit.h"
#include "Project.h"
#include "ProjectInput.h"
#include "Startup.h"
#include "Undo.h"

namespace model {

namespace {

TAudio g_audio;

void PostToMainWindow(uint32_t msg, WPARAM wParam) {
  if (::MainForm) PostMessageA(::MainForm->Handle(), msg, wParam, 0);
}

struct SongPos {
  int bar;
  int slot;
};

// Position 2.25 gives bar 2, slot 30. Rounding can give slot 120, one past the bar: 2.999 x 120
// leaves 119.88, plus 0.5 is 120.38. Callers must therefore clamp the slot or carry it into the
// next bar.
SongPos ToBarSlot(double position) {
  int bar = int(position);
  return {bar, int((position - bar) * kSlotsPerBar + 0.5)};
}

tagWaveBar* CopyBar(const tagWaveBar* b) { return new tagWaveBar(*b); }

// The flags go over as a whole, so mute, solo and hidden come along; a caller that wants another
// visibility sets it afterwards.
void CopyHead(const TBaseTrack& from, TBaseTrack& to) {
  to.flags = from.flags;
  to.volume = from.volume;
  to.pan = from.pan;
  to.gain = from.gain;
}

// The tracks that follow the song's bars: from 1 on, or track 0 alone while the song has no
// stage structure.
int FirstMixedTrack() { return ::StagePreset == 0 ? 0 : 1; }

// Places new bars before bar at of the track, or at its end when at is past its bars.
void PlaceBars(TAudioTrack* t, int at, const TWaveBarList& bars) {
  // A negative at also means the end, not the front. Only pointers are inserted, so the track owns
  // the bars from here on.
  auto where = !t->bars.empty() && at >= 0 && at < t->BarCount() ? t->bars.begin() + at : t->bars.end();
  t->bars.insert(where, bars.begin(), bars.end());
}

// Walks the slots of bars first..last of the track, from firstSlot in the first bar to
// endSlot in the last, bar by bar until a bar's span is empty or the track ends.
template <typename Visit>
void WalkSlots(TAudioTrack* t, int firstBar, int firstSlot, int lastBar, int endSlot, Visit visit) {
  // Bars 1 to 3 with firstSlot 90 and endSlot 30 are visited as spans of 30, 120 and 30 slots.
  // With a negative firstBar the walk begins at slot 0 of bar 0, as firstSlot belongs to a bar
  // that is never reached.
  for (int b = std::max(firstBar, 0); b <= lastBar && b < t->BarCount(); ++b) {
    int from = b == firstBar ? firstSlot : 0;
    int to = b == lastBar ? endSlot : kSlotsPerBar;
    from = std::clamp(from, 0, kSlotsPerBar);
    to = std::clamp(to, 0, kSlotsPerBar);
    // A range that ends on a bar line has endSlot 0, so its last bar gives an empty span and is
    // not visited.
    if (from >= to) break;
    visit(t->bars[size_t(b)]->slots + from, to - from);
  }
}

}  // namespace

TAudio* const SongAudio = &g_audio;

// ---- Records ----

tagAudioFx* NewAudioFx(int32_t kind, int32_t preset, int16_t off, int16_t count, const float* values) {
  auto* fx = new tagAudioFx;
  fx->kind = kind;
  fx->preset = preset;
  fx->off = off;
  fx->paramCount = count;
  if (count > 0) {
    // The array starts zeroed, so a positive count without values still gives usable storage;
    // ReadOldTrackTail depends on this when it lets EffectPreset fill the parameters.
    fx->params = new float[size_t(count)]();
    if (values) std::copy(values, values + count, fx->params);
  }
  return fx;
}

tagAudioFx* CopyAudioFx(const tagAudioFx* fx) {
  return NewAudioFx(fx->kind, fx->preset, fx->off, fx->paramCount, fx->params);
}

void FreeAudioFx(tagAudioFx* fx) {
  if (!fx) return;
  delete[] fx->params;
  delete fx;
}

TAudioTrack::~TAudioTrack() {
  for (tagWaveBar* b : bars) delete b;
  ClearEffects();
}

// Emptying the list after freeing the records leaves the track ready for a new chain and keeps the
// destructor from freeing them again.
void TAudioTrack::ClearEffects() {
  for (tagAudioFx* fx : effects) FreeAudioFx(fx);
  effects.clear();
}

// ---- TAudio ----

TAudio::TAudio() { tracks.push_back(new TAudioTrack); }

TAudio::~TAudio() {
  for (TAudioTrack* t : tracks) delete t;
}

// Gives null for an index outside the list, so callers can pass an unchecked index and test the
// result.
TAudioTrack* TAudio::Track(int index) const {
  return index >= 0 && index < Count() ? tracks[size_t(index)] : nullptr;
}

// Entry i of the list becomes track i + 1. The list must not be this object's own tracks, because
// those are freed before it is read, and it must hold no null, which would be stored as a track.
void TAudio::Assign(const TAudioTrackList& list) {
  while (tracks.size() > 1) {
    delete tracks.back();
    tracks.pop_back();
  }
  for (size_t i = 0; i < list.size(); ++i) {
    tracks.push_back(CloneAudioTrack(list[i]));
    // The track has to be in the list first, as the effects are applied by index.
    ApplyAudioTrackEffects(int(i) + 1);
  }
}

TAudioTrack* TAudio::CopyTrackBars(int track, int first, int count, bool withEffects, TAudioTrack* destination) const {
  const TAudioTrack* t = Track(track);
  if (!destination) destination = new TAudioTrack;
  // A missing track still yields a destination, empty if it was created here, so the result is not
  // null and a new one belongs to the caller.
  if (!t) return destination;
  CopyHead(*t, *destination);
  // A negative first shortens the range instead of shifting it: first -2 with count 5 copies bars
  // 0 to 2.
  for (int b = std::max(first, 0); b < first + count && b < t->BarCount(); ++b)
    destination->bars.push_back(CopyBar(t->bars[size_t(b)]));
  if (withEffects)
    for (const tagAudioFx* fx : t->effects) destination->effects.push_back(CopyAudioFx(fx));
  return destination;
}

void TAudio::CopyRange(int first, int count, TAudioTrackList& out, bool withEffects) const {
  // Tracks without bars are skipped, so a place in out does not tell which track the copy came
  // from. The caller owns the copies.
  for (int i = FirstMixedTrack(); i < Count(); ++i)
    if (!tracks[size_t(i)]->bars.empty()) out.push_back(CopyTrackBars(i, first, count, withEffects, nullptr));
}

// ---- Tracks ----

TAudioTrack* NewAudioTrack(int bars, bool withUndo) {
  TAudioTrackList& tracks = SongAudio->tracks;
  // The limit is tested before anything is allocated or recorded, so a refused call leaves model,
  // engine and undo history as they were.
  if (tracks.size() >= size_t(kMaxAudioTracks)) return nullptr;
  auto* t = new TAudioTrack;
  tracks.push_back(t);
  if (tracks.size() > 1) {
    int index = int(tracks.size()) - 1;
    for (int i = 0; i < bars; ++i) t->bars.push_back(new tagWaveBar);
    if (withUndo) {
      ::MM_AudioNewTrack();
      UndoHistory.Add(UNDO_ADD_AUDIO_TRACK, index, 0, 0, nullptr, nullptr);
      ::MM_AddUndoBefore(0, nullptr);
      ::MM_AddUndoAfter(1, &index);
    }
    tracks[0]->SetFlag(TRACK_FLAG_HIDDEN, true);
  }
  PostToMainWindow(UM_UPDATE_BUTTONS, 0);
  return t;
}

void DeleteAudioTrack(int index, bool withUndo) {
  TAudioTrackList& tracks = SongAudio->tracks;
  int n = int(tracks.size()) - 1;
  if (index > n) return;
  bool all = index < 0;
  // With nothing to delete the call ends before the undo list is created, so no empty undo step is
  // added.
  if (all && ::StagePreset == 0 && tracks[0]->bars.empty()) return;
  if (all && ::StagePreset != 0 && n == 0) return;
  TAudioTrackList* copies = withUndo ? NewUndoAudioTrackList() : nullptr;
  int deleted = index;
  if (all && ::StagePreset != 0) {
    if (withUndo) {
      std::vector<int> indices;
      // The clones are taken in rising order, so copies[0] is track 1, and before the loop below
      // frees the originals.
      for (int i = 1; i <= n; ++i) {
        copies->push_back(CloneAudioTrack(tracks[size_t(i)]));
        indices.push_back(i);
      }
      ::MM_AddUndoBefore(n, indices.data());
    }
    // Going from the last track down keeps the remaining indices valid in both the engine and the
    // model: with three tracks the calls are for 3, 2 and 1.
    for (int i = n; i >= 1; --i) {
      ::MM_AudioDeleteTrack(i);
      delete tracks[size_t(i)];
      tracks.erase(tracks.begin() + i);
    }
  } else {
    int i = all ? 0 : index;
    deleted = i;
    if (withUndo) {
      copies->push_back(CloneAudioTrack(tracks[size_t(i)]));
      ::MM_AddUndoBefore(1, &i);
    }
    ::MM_AudioDeleteTrack(i);
    delete tracks[size_t(i)];
    // Track 0 is replaced and not erased, because other code reads tracks[0] without a test.
    if (i == 0)
      tracks[0] = new TAudioTrack;
    else
      tracks.erase(tracks.begin() + i);
  }
  // The undo history is handed the clones here. The recorded index is 0 when all meant track 0
  // alone, and stays negative when every track from 1 up was deleted.
  if (withUndo)
    UndoHistory.Add(all ? UNDO_DELETE_ALL_AUDIO_TRACKS : UNDO_DELETE_AUDIO_TRACK, deleted, -1, -1, copies, nullptr);
  PostToMainWindow(UM_UPDATE_BUTTONS, 0);
}

void SplitFirstAudioTrack() {
  TAudioTrackList& tracks = SongAudio->tracks;
  if (tracks.size() != 1 || tracks[0]->bars.empty()) return;
  TAudioTrack* first = tracks[0];
  int n = first->BarCount();
  auto* second = new TAudioTrack;
  // Volume, pan, gain and mute carry over; the hidden flag is then set separately on each of the
  // two tracks.
  CopyHead(*first, *second);
  for (const tagAudioFx* fx : first->effects) second->effects.push_back(CopyAudioFx(fx));
  tracks.push_back(second);
  first->SetFlag(TRACK_FLAG_HIDDEN, true);
  second->SetFlag(TRACK_FLAG_HIDDEN, false);
  ::MM_AudioNewTrack();
  ::MM_SetStreamVolume(0x11, second->Muted() ? 0.0f : float(second->volume / 100.0));
  // The new track has no bars yet, so they all come from this call, which also copies the audio in
  // the engine. It needs the engine track created above. The insert mode leaves track 0's bars in
  // place: with n = 8 both tracks end up with 8 bars.
  MoveAudioClips(0, 0.0, n, 1, 0.0, AUDIO_MOVE_WHOLE_BARS | AUDIO_MOVE_INSERT);
  ApplyAudioTrackEffects(1);
}

TAudioTrack* CloneAudioTrack(const TAudioTrack* track) {
  if (!track) return nullptr;
  auto* t = new TAudioTrack;
  CopyHead(*track, *t);
  for (const tagWaveBar* b : track->bars) t->bars.push_back(CopyBar(b));
  for (const tagAudioFx* fx : track->effects) t->effects.push_back(CopyAudioFx(fx));
  return t;
}

TAudioTrack* ExtractAudioBars(int track, int at, int count) {
  return SongAudio->CopyTrackBars(track, at, count, false, nullptr);
}

void InsertAudioBars(int track, int at, int count, const TAudioTrack* source, int sourceAt) {
  TAudioTrack* t = SongAudio->Track(track);
  if (!t || count <= 0) return;
  TWaveBarList bars;
  // All copies are made before the track changes, so source may be the very track being edited.
  // With a source of 4 bars, sourceAt 3 and count 3 give one copied bar and two silent ones.
  for (int k = 0; k < count; ++k) {
    int from = sourceAt + k;
    bool copied = source && from >= 0 && from < source->BarCount();
    bars.push_back(copied ? CopyBar(source->bars[size_t(from)]) : new tagWaveBar);
  }
  PlaceBars(t, at, bars);
}

// Takes over the list and its bars in every case; when the track does not exist the bars are freed
// too. The caller must not use either afterwards.
void InsertWaveBarList(int track, int at, TWaveBarList* bars) {
  if (!bars) return;
  TAudioTrack* t = SongAudio->Track(track);
  if (t)
    PlaceBars(t, at, *bars);
  else
    for (tagWaveBar* b : *bars) delete b;
  delete bars;
}

void DeleteAudioBars(int track, int at, int count) {
  TAudioTrack* t = SongAudio->Track(track);
  if (!t || at < 0 || count <= 0 || at >= t->BarCount()) return;
  // The end is cut to the track: on 10 bars, at 8 with count 5 removes bars 8 and 9. A negative at
  // is refused above and not trimmed.
  int end = std::min(at + count, t->BarCount());
  for (int b = at; b < end; ++b) delete t->bars[size_t(b)];
  t->bars.erase(t->bars.begin() + at, t->bars.begin() + end);
}

int CopyAudioSlots(int track, int firstBar, int firstSlot, int lastBar, int endSlot, int32_t** buffer) {
  // From bar 2 slot 30 to bar 4 slot 60 this is 240 - 30 + 60 = 270, the same as the spans 90 +
  // 120 + 60. A null buffer argument asks for this size only.
  int n = (lastBar - firstBar) * kSlotsPerBar - firstSlot + endSlot;
  if (!buffer) return n;
  TAudioTrack* t = SongAudio->Track(track);
  // The state of *buffer sets the direction: null reads from the track into a new buffer, anything
  // else writes that buffer, which must hold n slots, back to the track.
  bool reading = *buffer == nullptr;
  if (reading) {
    if (n <= 0) return n;
    *buffer = static_cast<int32_t*>(NewUndoBytes(size_t(n) * sizeof(int32_t)));
  }
  if (!t || n <= 0) return n;
  int32_t* cursor = *buffer;
  int room = n;
  WalkSlots(t, firstBar, firstSlot, lastBar, endSlot, [&](int32_t* slots, int count) {
    // WalkSlots clamps the slots but n is computed from the raw ones, so they can differ: bar 0
    // slot 0 to bar 1 slot -10 gives n = 110 while 120 slots are visited. The cap keeps the copy
    // inside the buffer.
    count = std::min(count, room);
    if (count <= 0) return;
    if (reading)
      std::copy(slots, slots + count, cursor);
    else
      std::copy(cursor, cursor + count, slots);
    cursor += count;
    room -= count;
  });
  return n;
}

bool MoveAudioClips(int source, double start, double end, int target, double position, int mode) {
  // The low four bits name the operation and 0x10 selects whole bars, so 0x14 is a move of whole
  // bars.
  int m = mode & 0x0F;
  SongPos s = ToBarSlot(start), e = ToBarSlot(end), p = ToBarSlot(position);
  TAudioTrack* from = SongAudio->Track(source);
  TAudioTrack* to = SongAudio->Track(target);
  if (!(mode & AUDIO_MOVE_WHOLE_BARS)) {
    // The places are compared after rounding to slots: start 1.0 and position 1.004 both give bar
    // 1 slot 0, and neither model nor engine is touched.
    if (source == target && s.bar == p.bar && s.slot == p.slot) return false;
    int n = int((end - start) * kSlotsPerBar + 0.5);
    bool carries = m == AUDIO_MOVE_MOVE || m == AUDIO_MOVE_COPY;
    // The source is read in full before the target is written, so the two ranges may overlap.
    // Slots that the source cannot supply stay 0 and are pasted as silence.
    std::vector<int32_t> buffer(carries && n > 0 ? size_t(n) : 0, 0);
    if (from) {
      size_t filled = 0;
      WalkSlots(from, s.bar, s.slot, e.bar, e.slot, [&](int32_t* slots, int count) {
        if (carries) {
          // n rounds the length while the walk rounds each end, so they can differ by a slot:
          // 0.004 to 0.013 walks slots 0 and 1, but n is int(1.08 + 0.5) = 1.
          size_t take = std::min(size_t(count), buffer.size() - filled);
          std::copy(slots, slots + take, buffer.begin() + std::ptrdiff_t(filled));
          filled += take;
        }
        // A move clears the source during the read, before the paste; clearing later would wipe
        // pasted slots where the ranges overlap.
        if (m == AUDIO_MOVE_MOVE || m == AUDIO_MOVE_CLEAR) std::fill(slots, slots + count, 0);
      });
    }
    if (carries && to) {
      // Only track 0 grows to fit the paste; on other tracks it stops at the last bar. Position
      // 3.5 with a length of 1.25 ends at 4.75, so track 0 needs 5 bars.
      if (target == 0) {
        int need = int(std::ceil(position + (end - start)));
        while (to->BarCount() < need) to->bars.push_back(new tagWaveBar);
      }
      int b = p.bar, k = p.slot;
      for (int32_t v : buffer) {
        // Tested before the write because the first slot may already be 120 through rounding.
        if (k >= kSlotsPerBar) {
          ++b;
          k = 0;
        }
        if (b < 0 || b >= to->BarCount()) break;
        to->bars[size_t(b)]->slots[k++] = v;
      }
    }
    ::MM_AudioMove(target, position, source, start, end, m);
    if (::SelectedAudioTrack == 0) PostToMainWindow(UM_ANALYSE_TRACK, WPARAM(m));
    return false;
  }
  // Whole-bar operations use the integer parts only; the slots of start, end and position are
  // ignored.
  int count = e.bar - s.bar;
  int at = s.bar;
  if (m == AUDIO_MOVE_INSERT || m == AUDIO_MOVE_MOVE || m == AUDIO_MOVE_COPY) {
    // The copies are complete before the insertion shifts any bars, so source and target may be
    // the same track. Bars the source lacks become silent ones.
    auto* copies = new TWaveBarList;
    for (int b = s.bar; b < e.bar; ++b)
      copies->push_back(from && b >= 0 && b < from->BarCount() ? CopyBar(from->bars[size_t(b)]) : new tagWaveBar);
    InsertWaveBarList(target, p.bar, copies);
    if (m == AUDIO_MOVE_MOVE && p.bar < s.bar) at += count;
    ::MM_AudioMove(target, position, source, start, end, AUDIO_MOVE_INSERT);
  }
  // A whole-bar move is an insertion followed by a deletion, and the engine is told of each as a
  // separate step in the same order.
  if (m == AUDIO_MOVE_DELETE || m == AUDIO_MOVE_MOVE) {
    DeleteAudioBars(source, at, count);
    ::MM_AudioMove(-1, 0.0, source, at, at + count, AUDIO_MOVE_DELETE);
  }
  return false;
}

// Walks both stage layouts side by side and edits the tracks wherever stages differ. The edits
// reach only the model; no engine call is made here.
void AlignAudioBarsToStages(const TOpusStageList& target, const TAudioTrackList* saved, bool restore) {
  const TOpusStageList& current = *SongStageList;
  auto eachTrack = [](auto&& f) {
    for (int i = 1; i < SongAudio->Count(); ++i) f(i);
  };
  size_t c = 0, t = 0;
  int p = 0;
  // Bars of stage c and stage t already walked: melody stages of the two layouts need not
  // line up (two merged into one, one split in two).
  int doneC = 0, doneT = 0;
  auto nextC = [&] { ++c, doneC = 0; };
  auto nextT = [&] { ++t, doneT = 0; };
  // Ends as soon as either layout runs out, so stages left over in the other cause no edits.
  while (c < current.size() && t < target.size()) {
    const tagOpusStage* cs = current[c];
    const tagOpusStage* ts = target[t];
    int bc = cs->BarCount() - doneC, bt = ts->BarCount() - doneT;
    // Melody bars are matched by number and left untouched. A current stage of 8 against target
    // stages of 4 and 4 takes two rounds: the first uses up one target stage with doneC at 4, the
    // second finishes both sides, and p has moved by 8.
    if (cs->IsMelodyStage() && ts->IsMelodyStage()) {
      int k = std::min(bc, bt);
      doneC += k, doneT += k;
      if (bc == k) nextC();
      if (bt == k) nextT();
      p += k;
    } else if ((cs->IsMelodyStage() && !ts->IsMelodyStage()) ||
               (cs->kind == SEGMENT_KIND_OUTRO && ts->kind == SEGMENT_KIND_INTRO)) {
      p += bt;
      nextT();
    } else if ((!cs->IsMelodyStage() && ts->IsMelodyStage()) ||
               (cs->kind == SEGMENT_KIND_INTRO && ts->kind == SEGMENT_KIND_OUTRO)) {
      // p stays where it is, since the following bars slide down into the gap.
      eachTrack([&](int i) { DeleteAudioBars(i, p, bc); });
      nextC();
    } else {
      // Paired stages that are not melody are resized at their end: 4 bars against a target of 6
      // gains 2 silent bars at p + 4, and 6 against 4 loses 2 there. With restore their length is
      // left alone, so p moves by the current length.
      if (!restore && bc < bt) eachTrack([&](int i) { InsertAudioBars(i, p + bc, bt - bc, nullptr, 0); });
      if (!restore && bt < bc) eachTrack([&](int i) { DeleteAudioBars(i, p + bt, bc - bt); });
      p += restore ? bc : bt;
      nextC();
      nextT();
    }
  }
  // Entry 0 of saved belongs to track 1. Every bar of these tracks is replaced, so a track without
  // a saved entry ends up with no bars.
  if (saved && restore) {
    eachTrack([&](int i) {
      TAudioTrack* track = SongAudio->tracks[size_t(i)];
      for (tagWaveBar* b : track->bars) delete b;
      track->bars.clear();
      if (size_t(i - 1) < saved->size())
        for (const tagWaveBar* b : (*saved)[size_t(i - 1)]->bars) track->bars.push_back(CopyBar(b));
    });
  }
}

// ---- The audio-track section ----

namespace {

constexpr int kOldEffectGroups = 10;

// The high 16 bits must be 5 and the low 16 above 5: 0x00050006 is the new layout, 0x00050005 the
// older one.
bool NewLayout(uint32_t version) { return (version >> 16) == 5 && (version & 0xFFFF) > 5; }

const ::VstPluginRecord* VstEffect(int32_t kind) {
  // Done in 64 bits because a very low kind would overflow in 32. Built-in kinds give a negative n
  // and so null.
  int64_t n = int64_t(kind) - EFFECT_KIND_VST;
  return n >= 0 && n < int64_t(::VstEffectList.size()) ? ::VstEffectList[size_t(n)] : nullptr;
}

// Whether the file can name the effect again: a VST kind needs its plug-in in the list and,
// with a program, that program's entry.
bool Describable(const tagAudioFx* fx) {
  if (fx->kind < EFFECT_KIND_VST) return true;
  const ::VstPluginRecord* p = VstEffect(fx->kind);
  return p && (fx->preset < 0 || size_t(fx->preset) < p->programs.size());
}

// The rest of a track in the layout of 5.6 on. False when the section is damaged.
bool ReadTrackTail(ProjectInput& in, TAudioTrack* t, uint32_t& result) {
  t->ReadMixing(in);
  uint32_t effects = in.U32();
  // 12 bytes is the least a record takes: kind and preset of 4 each, off and count of 2 each. An
  // impossible count is refused before the loop starts.
  if (!in.Holds(effects, 12)) return false;
  for (uint32_t e = 0; e < effects && !in.failed(); ++e) {
    int32_t kind = in.I32();
    int32_t preset = in.I32();
    int16_t off = in.I16();
    int16_t count = in.I16();
    std::vector<float> values(count > 0 ? size_t(count) : 0);
    if (!in.Holds(values.size(), 4)) return false;
    for (float& v : values) v = in.F32();
    bool keep = count >= 0;
    if (kind >= EFFECT_KIND_VST) {
      // The id and program are read even for an effect that will be dropped; otherwise the next
      // record would be read from the wrong place.
      uint32_t id = in.U32();
      uint32_t program = preset >= 0 ? in.U32() : 0;
      const auto& list = ::VstEffectList;
      auto plugin = std::find_if(list.begin(), list.end(), [&](const ::VstPluginRecord* r) { return r->uniqueId == int32_t(id); });
      if (plugin == list.end()) {
        keep = false;
      } else {
        // The stored kind only tells that this is a VST effect; its index comes from where the
        // plug-in stands in the list now. Found at entry 1, it becomes 0x10001 whatever was saved.
        // The preset is rebuilt from the program number likewise.
        kind = EFFECT_KIND_VST + int32_t(plugin - list.begin());
        if (preset >= 0) {
          const auto& programs = (*plugin)->programs;
          auto entry = std::find_if(programs.begin(), programs.end(),
                                    [&](const ::VstProgramEntry& p) { return p.number == int32_t(program); });
          if (entry == programs.end())
            keep = false;
          else
            preset = int32_t(entry - programs.begin());
        }
      }
    } else if (count != EffectParamCount(kind)) {
      keep = false;
    }
    if (in.failed()) return false;
    if (!keep) {
      result |= AUDIO_READ_EFFECT_LOST;
      continue;
    }
    t->effects.push_back(NewAudioFx(kind, preset, int16_t(off ? 1 : 0), count, values.data()));
  }
  return !in.failed();
}

// The rest of a track in the older layout: flags and volume, then ten groups of effect
// records of which only those covering the whole track are kept.
bool ReadOldTrackTail(ProjectInput& in, TAudioTrack* t, uint32_t& result) {
  if (in.U8()) t->flags |= TRACK_FLAG_HIDDEN;
  if (in.U8()) t->flags |= TRACK_FLAG_MUTE;
  t->volume = in.U8();
  // Read only to step over the byte; the value is not kept.
  in.U8();
  for (int g = 0; g < kOldEffectGroups && !in.failed(); ++g) {
    uint32_t records = in.U32();
    // 21 bytes is a record without values: five 4-byte numbers and the on byte.
    if (!in.Holds(records, 21)) return false;
    for (uint32_t i = 0; i < records && !in.failed(); ++i) {
      int32_t firstBar = in.I32();
      in.I32();
      uint32_t lastBar = in.U32();
      in.I32();
      int32_t preset = in.I32();
      bool on = in.U8() != 0;
      float values[kMaxEffectParams] = {};
      if (on)
        for (float& v : values) v = in.F32();
      if (in.failed()) return false;
      int32_t kind = EffectKindOrder[g];
      // A track of 8 bars needs lastBar 7 or more. The comparison is unsigned, so a stored -1
      // covers a track of any length.
      bool covers = firstBar == 0 && lastBar >= uint32_t(t->BarCount() - 1);
      if (!covers) {
        result |= AUDIO_READ_EFFECT_LOST;
        continue;
      }
      // Skipped without setting the lost flag, after its bytes have been consumed.
      if (kind == EFFECT_KIND_PITCH_SHIFT) continue;
      int16_t count = int16_t(EffectParamCount(kind));
      tagAudioFx* fx = NewAudioFx(kind, preset, 0, count, on ? values : nullptr);
      // A record that is not on carries no values, so they come from its preset, with an index
      // past the last one falling back to 0, and the effect joins the chain switched off.
      if (!on) {
        if (preset >= EffectPresetCount(kind)) fx->preset = 0;
        EffectPreset(kind, fx->preset, fx->params);
        fx->off = 1;
      }
      t->effects.push_back(fx);
    }
  }
  return !in.failed();
}

}  // namespace

void TAudio::Write(hm::ByteWriter& out) const {
  out.U32(uint32_t(tracks.size()));
  for (const TAudioTrack* t : tracks) {
    out.U32(uint32_t(t->bars.size()));
    t->WriteMixing(out);
    // Gathered first because the number of effects is written ahead of them.
    std::vector<const tagAudioFx*> kept;
    for (const tagAudioFx* fx : t->effects)
      if (Describable(fx)) kept.push_back(fx);
    out.U32(uint32_t(kept.size()));
    for (const tagAudioFx* fx : kept) {
      out.I32(fx->kind);
      out.I32(fx->preset);
      out.I16(fx->off);
      out.I16(fx->paramCount);
      for (int i = 0; i < fx->paramCount; ++i) out.F32(fx->params[i]);
      if (fx->kind >= EFFECT_KIND_VST) {
        // Not null here, since Describable has already found the plug-in and, for a preset of 0 or
        // more, its program.
        const ::VstPluginRecord* p = VstEffect(fx->kind);
        out.U32(uint32_t(p->uniqueId));
        if (fx->preset >= 0) out.U32(uint32_t(p->programs[size_t(fx->preset)].number));
      }
    }
  }
}

uint32_t TAudio::Read(ProjectInput& in, uint32_t version) {
  bool newLayout = NewLayout(version);
  uint32_t count = in.U32();
  // The least a track takes: its bar count and head, then the effect count or the ten groups.
  uint64_t leastTrack = newLayout ? 12 : 8 + 4 * kOldEffectGroups;
  uint32_t result = 0;
  TAudioTrackList read;
  bool whole = in.Holds(count, leastTrack);
  for (uint32_t i = 0; whole && i < count; ++i) {
    uint32_t bars = in.U32();
    // Checked before any bar is allocated: levels are not in the file, so its size puts no limit
    // on this number.
    if (in.failed() || bars > uint32_t(kMaxSongBars)) {
      whole = false;
      break;
    }
    auto* t = new TAudioTrack;
    read.push_back(t);
    for (uint32_t b = 0; b < bars; ++b) t->bars.push_back(new tagWaveBar);
    whole = newLayout ? ReadTrackTail(in, t, result) : ReadOldTrackTail(in, t, result);
  }
  // Nothing has reached the model yet, so dropping the tracks read so far is all the cleanup
  // needed.
  if (!whole || in.failed()) {
    for (TAudioTrack* t : read) delete t;
    return ProjOpenDamaged;
  }
  for (size_t i = 0; i < read.size(); ++i) {
    if (i > 0) {
      tracks.push_back(read[i]);
      continue;
    }
    TAudioTrack* first = tracks[0];
    // Track 0 already exists, so the first track read is merged into it and its bars are appended
    // to those present. Pointers are moved, so the lists of read[0] must be cleared before it is
    // deleted, or the bars and effects would be freed while track 0 still uses them.
    first->bars.insert(first->bars.end(), read[0]->bars.begin(), read[0]->bars.end());
    read[0]->bars.clear();
    for (tagAudioFx* fx : read[0]->effects) first->effects.push_back(fx);
    read[0]->effects.clear();
    CopyHead(*read[0], *first);
    delete read[0];
  }
  return result;
}

}  // namespace model
