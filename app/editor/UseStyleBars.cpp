// The song's stage and bar structure: stages split, inserted and deleted, bar ranges deleted,
// moved and copied, one bar inserted, and the whole song rebuilt from the template.
#include <algorithm>
#include <cstring>

#include "ContentPanelUnit.h"
#include "Undo.h"
#include "UseStylePanel.h"
#include "UseStyleSteps.h"

using namespace model;
using namespace usestyle;

namespace {

// Edits the song's structure by stages and bars and builds a whole song from the template. An edit
// goes through SongOpus, SongMidi, the rows and SongAudio, and these must agree on bar counts and
// stage order whenever it ends. Most work starts with SplitStageAt, which makes a stage begin at
// the wanted bar, and ends with MergeEqualStages, which joins the pieces that still play alike.
// Bars are held by pointer and belong to one stage at a time, so moving one means taking it out of
// its old stage without deleting it.
uint8_t KeyByte(int key) { return key < 0 ? kNoKey : uint8_t(key % 12); }

tagOpusStage* NewStage(int kind, int variant, int key, int volume, int bars) {
  auto* s = new tagOpusStage;
  s->kind = int8_t(kind);
  s->variant = uint8_t(variant);
  s->key = uint8_t(key);
  s->volume = int8_t(volume);
  for (int i = 0; i < bars; ++i) s->bars.push_back(NewEmptyBar());
  return s;
}

// Every part of the stage at index plays on a track of its sound, and takes its group.
void GiveTracks(int index) {
  for (tagTrack* p : StageAt(index)->parts) {
    TMidiTrack* t = SongMidi->TrackForPart(index, p->group, p->srcChannel, p->port, p->program);
    p->group = t->group;
    p->channel = t->channel;
  }
}

// A stage inserted by a bar edit keeps the tracks its parts came from.
void JoinOwnTracks(int index) {
  for (tagTrack* p : StageAt(index)->parts) {
    // Group 0xFF means the part has no track group yet; such a part, or one whose track is gone,
    // is given a track below.
    TMidiTrack* t = p->group != 0xFF ? SongMidi->FindTrack(p->group, p->channel) : nullptr;
    if (t) {
      SongMidi->AddStageToTrack(t, index);
    } else {
      t = SongMidi->TrackForPart(index, p->group, p->channel, p->port, p->program);
      p->group = t->group;
      p->channel = t->channel;
    }
  }
}

// A chord's mode: types 1 and 3 are minor. The key a stage in that chord takes.
bool IsMinor(int32_t chord) { return chord >= 0 && ((chord & 0xFFFF) == 1 || (chord & 0xFFFF) == 3); }
// A chord holds its root above bit 16 and its type below; a negative one means none and gives 0. A
// minor chord takes the key three semitones up, its relative major: root 9, A minor, gives (9 + 3)
// % 12 = 0, C.
int ModeKey(int32_t chord) {
  const int root = chord < 0 ? 0 : (chord >> 16) % 12;
  return IsMinor(chord) ? (root + 3) % 12 : root;
}

}  // namespace

void CopySongBars(int first, int last, TOpusStageList* stages, TAudioTrackList* audio, bool flag) {
  if (stages) SongOpus.CopyBarRange(first, last, *stages);
  if (audio) SongAudio->CopyRange(first, last - first + 1, *audio, flag);
}

// Returns the index of the stage that begins at bar, cutting one in two if need be. On an existing
// boundary nothing changes, and past the last stage it returns StageCount(), the place to append.
int TUseStylePanel::SplitStageAt(int bar) {
  int sf = 0;
  const int index = SongOpus.FindStageOfBar(bar, &sf);
  if (index < 0) return bar > 0 ? StageCount() : index;
  if (bar == sf) return index;
  TSegmentItem* item = StageItem(index);
  // For a stage in bars 4-11 cut at 6, tail is 8 - (6 - 4) = 6, and 2 bars stay in front.
  const int tail = (item ? item->Bars : StageAt(index)->BarCount()) - (bar - sf);
  SongOpus.SplitStage(index, bar);
  SongMidi->OnStageSplit(index);
  if (item) {
    InsertStageItem(index + 1, item, tail);
    item->Bars -= tail;
    // A split leaves the song's length alone, so the bars that InsertStageItem counted again are
    // taken off.
    Song()->TotalBars -= tail;
  }
  return index + 1;
}

bool TUseStylePanel::InsertStageAt(int bar, TSegmentItem* segment) {
  if (!segment) return false;
  const int n = IsMelodyKind(segment->SegmentKind) ? 0 : segment->Bars;
  if (RefuseLength(n)) return false;
  StopAudition(STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  const int index = SplitStageAt(bar);
  tagOpusStage* stage = NewStage(segment->SegmentKind, segment->Variant, KeyByte(::SongKey), segment->Volume, n);
  if (::StagePreset == 0) SplitFirstAudioTrack();
  if (n > 0)
    ForEachFollowingTrack([&](int t) { MoveAudioClips(-1, 0.0, n, t, bar, AUDIO_MOVE_INSERT | AUDIO_MOVE_WHOLE_BARS); });
  AddStyleTracksToStage(stage, segment);
  SongOpus.InsertStage(index, stage);
  SongMidi->OnStageInserted(index);
  const size_t tracks = SongMidi->tracks.size();
  GiveTracks(index);
  if (::StagePreset == 0 || SongMidi->tracks.size() != tracks) Relayout();
  InsertStageItem(index, segment, n);
  MergeEqualStages(index, true);
  RepaintAll();
  if (Content) Content->RefreshAfterEdit(index, 2);
  return true;
}

void TUseStylePanel::DeleteStage(int index) {
  TSegmentItem* item = StageItem(index);
  if (!item) return;
  const bool initial = ::StagePreset == 0;
  if (initial) SplitFirstAudioTrack();
  if (::MM_AddUndoBefore) ::MM_AddUndoBefore(-1, nullptr);
  // Copies the bars while they still exist, so it has to come before RemoveStage.
  PushBarRangeUndo(UNDO_DELETE_BARS, GetStageFirstBar(index), item->Bars, -1);
  RemoveStage(item, true);
  if (::MM_AddUndoAfter) ::MM_AddUndoAfter(-1, nullptr);
  MergeEqualStages(index, true);
  RepaintAll();
  // A track only the deleted stage used would stay as an empty row (and its undo would differ).
  const bool dropped = SongMidi->RemoveUnusedTracks() >= 0;
  if (initial || (dropped && !Vertical())) Relayout();
  if (Content) Content->RefreshAfterEdit(index, 3);
}

// For a deletion or a move this must run before the edit. For an insertion it runs after, because
// the new bars are what redo needs, and they go into the record's after slot.
void TUseStylePanel::PushBarRangeUndo(int code, int first, int count, int target) {
  const int last = first + count - 1;
  TOpusStageList* stages = NewUndoStageList();
  TAudioTrackList* audio = NewUndoAudioTrackList();
  CopySongBars(first, last, stages, audio, false);
  const bool inserted = code == UNDO_INSERT_BARS;
  UndoHistory.Add(code, 0, first, last, inserted ? nullptr : stages, inserted ? stages : nullptr);
  // Once the block has left its old place, a target to its right lies count bars lower: bars 2-3
  // moved to 8 begin at 6.
  if (code == UNDO_MOVE_BARS && target > first) target -= count;
  UndoHistory.SetLastExtra(target, 0, 0, audio, nullptr);
}

void TUseStylePanel::EditBarRange(int first, int last, int op, int target) {
  // Dropping a block inside itself or on its own edge changes nothing: for bars 2-4 these are
  // targets 2 to 5.
  if (op == BAR_EDIT_MOVE && target >= first && target <= last + 1) return;
  const int count = last - first + 1;
  if (count <= 0 || (op == BAR_EDIT_COPY && RefuseLength(count))) return;
  StopAudition(STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  const bool initial = ::StagePreset == 0;
  if (initial && SongAudio->Count() == 1 && SongAudio->Track(0)->BarCount() > 0) SplitFirstAudioTrack();
  // Kept to notice a pick-up bar put in by the merge: a move should keep the length and a deletion
  // lower it by count. If the song comes out longer than that, the record's parameter is set to 1.
  const int oldBars = SongOpus.barCount;
  const size_t tracks = SongMidi->tracks.size();
  if (op == BAR_EDIT_DELETE) PushBarRangeUndo(UNDO_DELETE_BARS, first, count, -1);
  if (op == BAR_EDIT_MOVE) PushBarRangeUndo(UNDO_MOVE_BARS, first, count, target);
  if (::MM_AddUndoBefore) ::MM_AddUndoBefore(-1, nullptr);
  int ts = SplitStageAt(target);
  const int source = SongOpus.FindStageOfBar(first, nullptr);
  const int refresh = op == BAR_EDIT_MOVE ? std::min(ts, source) : op == BAR_EDIT_DELETE ? source : ts;
  // The user is taking away the pick-up bar itself. PickupAllowed goes off, or UpdatePickupBar
  // would put it back during the merge. The test compares audio, so it must come before the clips
  // move.
  if (SongTheme.pickup && first == 0 && last == 0 && op != BAR_EDIT_COPY && StageAt(source) &&
      StageAt(source)->IsMelodyStage() && SongAudio->Count() > 1 && SongAudio->Track(0)->BarCount() > 0 &&
      SongAudio->Track(1)->BarCount() > 0 && !std::memcmp(SongAudio->Track(1)->bars[0], SongAudio->Track(0)->bars[0], sizeof(tagWaveBar)))
    PickupAllowed = false;
  // The audio moves in one go, while the stages follow piece by piece. op serves as the move mode
  // here, so the BAR_EDIT_ values must fit the AUDIO_MOVE_ ones.
  ForEachFollowingTrack([&](int t) { MoveAudioClips(t, first, last + 1, t, target, op | AUDIO_MOVE_WHOLE_BARS); });
  // cur and end follow the bars still to be handled as the song shifts. Moving 2-5 to 8 with
  // stages in 0-3 and 4-7 takes two bars at cur 2, after which the rest slide down: cur is 2 again
  // and end 3, then end 1 stops the loop. A copy placed in front pushes the source up instead, so
  // both grow by n.
  for (int cur = first, end = last; cur <= end;) {
    int sf = 0;
    int s = SongOpus.FindStageOfBar(cur, &sf);
    if (s < 0) break;
    tagOpusStage* stage = StageAt(s);
    TSegmentItem* item = StageItem(s);
    const int n = std::min(sf + stage->BarCount() - cur, end - cur + 1);
    const auto from = stage->bars.begin() + (cur - sf);
    if (op != BAR_EDIT_DELETE) {
      tagOpusStage* piece = CopyStageHead(stage);
      // A copy gets new bars, while a move passes on the same pointers; these are erased from the
      // source below without being deleted.
      for (auto b = from; b != from + n; ++b) piece->bars.push_back(op == BAR_EDIT_COPY ? new tagBar(**b) : *b);
      SongOpus.InsertStage(ts, piece);
      SongMidi->OnStageInserted(ts);
      JoinOwnTracks(ts);
      InsertStageItem(ts, item, n);
      // A piece inserted at or before the source stage pushes that stage one index up.
      if (ts <= s) ++s;
    }
    if (op != BAR_EDIT_COPY) {
      stage = StageAt(s);
      const auto at = stage->bars.begin() + (cur - sf);
      if (op == BAR_EDIT_DELETE)
        for (auto b = at; b != at + n; ++b) delete *b;
      stage->bars.erase(at, at + n);
      if (!(op == BAR_EDIT_MOVE && ts < s)) cur -= n, end -= n;
      // An emptied stage goes without touching audio, since it has no bars left; if it stood
      // before the insertion point, that point drops by one.
      if (stage->bars.empty()) {
        RemoveStage(item, true);
        if (op == BAR_EDIT_MOVE && s <= ts) --ts;
      } else {
        item->Bars -= n;
      }
      Song()->TotalBars -= n;
    } else if (ts <= s - 1) {
      cur += n, end += n;
    }
    // The next FindStageOfBar depends on these ranges, so they are renewed in each pass.
    SongOpus.UpdateStageRanges();
    cur += n;
    if (op != BAR_EDIT_DELETE) ++ts;
  }
  if (op != BAR_EDIT_MOVE) SongOpus.UpdateStageRanges();
  MergeEqualStages(refresh, true);
  if (::MM_AddUndoAfter) ::MM_AddUndoAfter(-1, nullptr);
  if (op == BAR_EDIT_COPY) PushBarRangeUndo(UNDO_INSERT_BARS, target, count, -1);
  else if ((op == BAR_EDIT_MOVE && SongOpus.barCount > oldBars) ||
           (op == BAR_EDIT_DELETE && SongOpus.barCount > oldBars - count))
    UndoHistory.SetLastParam(1);
  if (Content) {
    if (op == BAR_EDIT_DELETE) Content->SetBarSelection(-1, -1);
    else if (op == BAR_EDIT_COPY || target < first) Content->SetBarSelection(target, target + count - 1);
    else Content->SetBarSelection(target - count, target - 1);
  }
  RepaintAll();
  const int removed = SongMidi->RemoveUnusedTracks();
  if (initial || (!Vertical() && (removed >= 0 || SongMidi->tracks.size() != tracks))) Relayout();
  if (Content) Content->RefreshAfterEdit(refresh, op);
}

TSegmentItem* TUseStylePanel::FirstMelodySegment() {
  if (::CurrentStyleItem)
    for (TCommonItem* c : ::CurrentStyleItem->Children)
      if (IsMelodyKind(static_cast<TSegmentItem*>(c)->SegmentKind)) return static_cast<TSegmentItem*>(c);
  return nullptr;
}

bool TUseStylePanel::CanInsertBar(int bar) {
  if (SongOpus.barCount + 1 > kMaxSongBars) return false;
  // The bar needs a pattern to play: a melody stage just before it, one at it, or a melody segment
  // of the current style.
  const tagOpusStage* before = StageAt(bar > 0 ? SongOpus.FindStageOfBar(bar - 1, nullptr) : -1);
  const tagOpusStage* at = StageAt(SongOpus.FindStageOfBar(bar, nullptr));
  return (before && before->IsMelodyStage()) || (at && at->IsMelodyStage()) || FirstMelodySegment();
}

bool TUseStylePanel::InsertBar(int bar) {
  // Without a pattern, or in a full song, nothing may change.
  if (RefuseLength(1) || !CanInsertBar(bar)) return false;
  TSegmentItem* fallback = FirstMelodySegment();
  StopAudition(STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  // Kind and variant are placeholders until the pattern is known below.
  tagOpusStage* stage = NewStage(0xFF, 0xFF, kNoKey, 100, 1);
  tagBar* fresh = stage->bars.front();
  ForEachFollowingTrack([&](int t) { MoveAudioClips(-1, 0.0, 1.0, t, bar, AUDIO_MOVE_INSERT | AUDIO_MOVE_WHOLE_BARS); });
  const int index = SplitStageAt(bar);
  const tagOpusStage* prev = StageAt(index - 1);
  const tagOpusStage* next = StageAt(index);
  const int beats = std::clamp(::MeterBeats, 1, 4);
  TSegmentItem* pattern = nullptr;
  // Fills the beats of the new bar with one chord: the last beat of the bar before, or else the
  // first beat of the bar after, so the harmony runs on.
  auto takeChord = [&](const tagOpusStage* from, const tagBar* b, int beat) {
    stage->key = from->key;
    fresh->key = b->key;
    for (int k = 0; k < beats; ++k) fresh->root[k] = b->root[beat], fresh->type[k] = b->type[beat];
  };
  if (prev && prev->IsMelodyStage() && !prev->bars.empty()) {
    takeChord(prev, prev->bars.back(), beats - 1);
    pattern = StageItem(index - 1);
  } else if (next && next->IsMelodyStage() && !next->bars.empty()) {
    takeChord(next, next->bars.front(), 0);
    pattern = StageItem(index);
  } else {
    // Without a melody neighbour the chord comes from the key. An odd variant counts as minor and
    // takes the relative minor, the reverse of ModeKey: key 0 gives root 9, type 1.
    const tagOpusStage* ref = prev ? prev : next;
    const uint8_t key = ref ? ref->key : kNoKey;
    const int root = key == kNoKey ? 0 : key;
    stage->key = fresh->key = key;
    const bool minor = ref && ref->variant % 2 == 1;
    for (int k = 0; k < beats; ++k)
      fresh->root[k] = uint8_t(minor ? (root + 9) % 12 : root), fresh->type[k] = minor ? 1 : 0;
    pattern = fallback;
  }
  stage->kind = pattern->SegmentKind;
  stage->variant = uint8_t(pattern->Variant);
  // The bar plays what its pattern plays, so that it can join an equal neighbour.
  AddStyleTracksToStage(stage, pattern);
  SongOpus.InsertStage(index, stage);
  SongMidi->OnStageInserted(index);
  JoinOwnTracks(index);
  InsertStageItem(index, pattern, 1);
  MergeEqualStages(index, true);
  RepaintAll();
  if (Content) Content->RefreshAfterEdit(index, 2);
  return true;
}

// Removes bars without an undo record or a merge. cur stays put while end shrinks, since later
// bars slide down to it. The audio is cut once at the end with the original range, so RemoveStage
// is told to leave it alone.
void TUseStylePanel::RemoveBarRange(int first, int last, bool withAudio) {
  for (int cur = first, end = last; cur <= end;) {
    int sf = 0;
    const int s = SongOpus.FindStageOfBar(cur, &sf);
    if (s < 0) break;
    tagOpusStage* stage = StageAt(s);
    const int n = std::min(sf + stage->BarCount() - cur, end - cur + 1);
    const auto at = stage->bars.begin() + (cur - sf);
    for (auto b = at; b != at + n; ++b) delete *b;
    stage->bars.erase(at, at + n);
    end -= n;
    SongOpus.ResizeStage(s, -n, true);
    TSegmentItem* item = StageItem(s);
    if (stage->bars.empty()) RemoveStage(item, false);
    else if (item) item->Bars -= n;
    if (Song()) Song()->TotalBars -= n;
  }
  if (withAudio) ForEachFollowingTrack([&](int t) { DeleteAudioBars(t, first, last - first + 1); });
  if (Content) Content->SetBarSelection(-1, -1);
}

// Preset 0 restores the template as it is; higher presets arrange it with the style's segments, in
// one pass for 1 and two for the others. A negative preset or no style leaves an empty song.
void TUseStylePanel::RebuildSong(TStyleItem* style, int preset) {
  ResetSong(RESET_ARRANGEMENT | RESET_OTHER_AUDIO_TRACKS);
  Clear();
  ::SongStyleItem = nullptr;
  PickupAllowed = true;
  if (preset < 0 || !style) {
    ResetSong(RESET_FIRST_AUDIO_TRACK);
    Relayout();
    RepaintAll();
    return;
  }
  int barsSoFar = 0;
  // A stage that would take the song past what a project holds is left out.
  auto fits = [&](int bars) { return barsSoFar + bars <= kMaxSongBars; };
  // A copy of a template stage appended with its row (owned from here).
  auto appendCopy = [&](tagOpusStage* s) {
    if (!fits(s->BarCount())) {
      delete s;
      return;
    }
    barsSoFar += s->BarCount();
    SongOpus.InsertStage(-1, s);
    AddStageItem(s);
  };
  TStyleItem* song = nullptr;
  if (preset == 0) {
    int32_t kind = -1, id = -1;
    TOpusStageList copies;
    SongTheme.GetContent(&kind, &id, copies);
    SongOpus.styleKind = kind;
    SongOpus.styleId = id;
    song = NewStyleItem(::FindStyle(kind, id), 0);
    ::SongStyleItem = song;
    for (tagOpusStage* s : copies) appendCopy(s);
    SongAudio->Track(0)->SetFlag(TRACK_FLAG_HIDDEN, false);
  } else {
    song = NewStyleItem(style->Style, 0);
    ::SongStyleItem = song;
    std::vector<TSegmentItem*> lists[4];
    for (TCommonItem* c : style->Children) {
      auto* s = static_cast<TSegmentItem*>(c);
      if (s->SegmentKind >= 0 && s->SegmentKind <= 3) lists[s->SegmentKind].push_back(s);
    }
    const int sung = SongAudio->Track(0)->BarCount();
    if (sung > 0) {
      SplitFirstAudioTrack();
      // Copies the sung bars on track 1 once more, so that the second pass has them too.
      if (preset == 2) MoveAudioClips(1, 0.0, sung, 1, 0.0, AUDIO_MOVE_COPY | AUDIO_MOVE_WHOLE_BARS);
    }
    const int pick = SongTheme.pickup ? 1 : 0;
    const int passes = preset == 1 ? 1 : 2;
    const int templateStages = SongTheme.StageCount();
    // Variants 4 to 7 are the minor ones and the remainder by 4 is the number. An exact match
    // wins, then the last of the same mode, then the first in the list: minor number 1 wants
    // variant 5, and with 0 and 4 present takes 4.
    auto modeSegment = [](const std::vector<TSegmentItem*>& list, bool minor, int number) {
      TSegmentItem* last = nullptr;
      for (TSegmentItem* s : list) {
        if ((s->Variant / 4 == 1) != minor) continue;
        if (s->Variant % 4 == number) return s;
        last = s;
      }
      return last ? last : list.front();
    };
    auto appendSegment = [&](TSegmentItem* seg, int key, int silent) {
      if (!fits(seg->Bars)) return;
      tagOpusStage* s = NewStage(seg->SegmentKind, seg->Variant, key, seg->Volume, seg->Bars);
      AddStyleTracksToStage(s, seg);
      SongOpus.InsertStage(-1, s);
      if (SongAudio->Count() >= 2 && silent > 0)
        MoveAudioClips(-1, 0.0, silent, 1, barsSoFar, AUDIO_MOVE_INSERT | AUDIO_MOVE_WHOLE_BARS);
      InsertStageItem(-1, seg, seg->Bars);
      // Raised last, because the silent audio above is inserted at the old value, where this
      // segment begins.
      barsSoFar += seg->Bars;
    };
    for (int p = passes; p >= 1; --p) {
      if (preset <= 3 && !lists[2].empty()) {
        const int32_t chord = SongTheme.GetFirstChord();
        const int k = (passes - p) % int(lists[2].size());
        TSegmentItem* intro = modeSegment(lists[2], IsMinor(chord), k);
        // With a pick-up the intro's last bar already holds the sung pick-up.
        appendSegment(intro, ModeKey(chord), intro->Bars - pick);
      }
      // Starts behind the pick-up's stage, if there is one. Preset 3 also leaves out the first
      // melody stage in its last pass, provided two or more remain: with a pick-up and 4 stages
      // that pass plays stages 2 and 3.
      int from = pick;
      if (p == 1 && preset == 3 && pick + 2 < templateStages) from = pick + 1;
      for (int i = from; i < templateStages; ++i)
        if (tagOpusStage* copy = SongTheme.CopyStage(i)) appendCopy(copy);
      tagOpusStage* lastStage = SongOpus.stages.empty() ? nullptr : SongOpus.stages.back();
      // The last bar of the pass becomes a fill. It is taken from the last stage, which must have
      // another bar to keep, so the length and barsSoFar stay the same.
      if (lastStage && lastStage->BarCount() > 1 && !lists[1].empty() && preset <= 3 && !lists[2].empty()) {
        TSegmentItem* fill = lists[1][1 % lists[1].size()];
        // The stage is made without bars, because it receives the existing bar with its chords.
        tagOpusStage* s = NewStage(SEGMENT_KIND_FILL, fill->Variant, lastStage->key, lastStage->volume, 0);
        s->bars.push_back(lastStage->bars.back());
        lastStage->bars.pop_back();
        if (TSegmentItem* item = StageItem(SongOpus.StageCount() - 1)) --item->Bars;
        --song->TotalBars;
        SongOpus.UpdateStageRanges();
        AddStyleTracksToStage(s, fill);
        SongOpus.InsertStage(-1, s);
        AddStageItem(s);
      }
    }
    if (preset < 4 && !lists[3].empty()) {
      const int32_t chord = SongTheme.GetLastChord();
      TSegmentItem* outro = lists[3].front();
      // The first outro in the mode of the last chord is taken, otherwise the first in the list.
      for (TSegmentItem* s : lists[3])
        if ((s->Variant / 4 == 1) == IsMinor(chord)) {
          outro = s;
          break;
        }
      appendSegment(outro, ModeKey(chord), outro->Bars);
    }
  }
  SongOpus.UpdateStageRanges();
  MergeEqualStages(0, true);
  // The stages were appended without tracks, which are made here from the merged result.
  SongMidi->SyncWithOpus();
  if ((song = Song()) != nullptr && !song->IsUnfold()) ToggleFold(song, 0);
  RepaintAll();
  if (Content) Content->RefreshAfterEdit(0, 0);
}
