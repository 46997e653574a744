// Styles and segments laid onto the song: the whole song restyled, one stage or a bar range
// given a segment, stages removed and equal neighbours merged, and the sung pick-up bar kept
// in front of the first melody bar.
#include <algorithm>
#include <cstring>

#include "ContentPanelUnit.h"
#include "Undo.h"
#include "UseStylePanel.h"
#include "UseStyleSteps.h"

using namespace model;
using namespace usestyle;

namespace {

// Lays the segments of a style over the song and tidies up afterwards. A change has to reach three
// parallel structures: the stages in SongOpus, the rows under Song(), where child i stands for
// stage i, and the bars in SongAudio, while SongMidi is told of the parts. The edits copy the old
// stages for undo, pass stages to ApplySegment or RemoveStage, and then call MergeEqualStages,
// which also refreshes the used styles and the pick-up bar. The copy for redo comes after that, so
// it holds the merged result.
bool HoldsBar(int track, int bar) {
  const TAudioTrack* t = SongAudio->Track(track);
  return t && bar >= 0 && bar < t->BarCount();
}
tagWaveBar* WaveBar(int track, int bar) { return SongAudio->Track(track)->bars[size_t(bar)]; }
bool SameBars(int t1, int b1, int t2, int b2) {
  return HoldsBar(t1, b1) && HoldsBar(t2, b2) && std::memcmp(WaveBar(t1, b1), WaveBar(t2, b2), sizeof(tagWaveBar)) == 0;
}
// A bar outside the track counts as not silent, so UpdatePickupBar does not write to a bar that is
// not there.
bool SilentBar(int track, int bar) {
  if (!HoldsBar(track, bar)) return false;
  const tagWaveBar* w = WaveBar(track, bar);
  return std::all_of(std::begin(w->slots), std::end(w->slots), [](int32_t v) { return v == 0; });
}

// The fields by which two parts compose alike: source, variant, style channel, port, program
// and volume (never the group).
bool SamePart(const tagTrack& a, const tagTrack& b) {
  return a.styleKind == b.styleKind && a.styleId == b.styleId && a.variant == b.variant &&
         a.srcChannel == b.srcChannel && a.port == b.port && a.program == b.program && a.volume == b.volume;
}

// The stage already plays the segment: kind, variant, volume and the parts one to one.
bool PlaysSegment(const tagOpusStage* stage, const TSegmentItem* segment) {
  if (stage->kind != segment->SegmentKind || int8_t(stage->variant) != segment->Variant ||
      stage->volume != segment->Volume || stage->parts.size() != segment->Children.size())
    return false;
  // Marks segment parts already paired off, so two equal parts in the stage need two in the
  // segment. As the counts are equal, a partner for each stage part proves the match both ways.
  std::vector<bool> used(segment->Children.size(), false);
  for (const tagTrack* p : stage->parts) {
    bool found = false;
    for (size_t i = 0; i < segment->Children.size() && !found; ++i) {
      const tagTrack* q = static_cast<TTrackItem*>(segment->Children[i])->Part;
      if (!used[i] && q && SamePart(*p, *q)) used[i] = found = true;
    }
    if (!found) return false;
  }
  return true;
}

bool IsUnder(const TCommonItem* ancestor, const TCommonItem* item) {
  for (const TCommonItem* i = item; i; i = i->Parent)
    if (i == ancestor) return true;
  return false;
}

// The segment of style for a stage of kind k and variant v; null when the style has none.
TSegmentItem* SourceFor(const std::vector<TSegmentItem*> (&lists)[4], int k, int v) {
  // For a melody stage v is a position in the list, capped at the last entry: v 5 in a list of 3
  // gives entry 2. Kinds 0 and 1 stand in for each other when one list is empty.
  if (IsMelodyKind(k)) {
    if (lists[k].empty()) k = k == 0 ? 1 : 0;
    if (lists[k].empty()) return nullptr;
    return lists[k][size_t(std::min(v, int(lists[k].size()) - 1))];
  }
  if (k < 0 || k > 3 || lists[k].empty()) return nullptr;
  for (TSegmentItem* s : lists[k])
    if (s->Variant == v) return s;
  // Without an exact variant, the last segment that is odd or even like v is taken, otherwise the
  // first. For v 3 and variants 0, 1 and 5 that is 5.
  TSegmentItem* parity = nullptr;
  for (TSegmentItem* s : lists[k])
    if (s->Variant % 2 == v % 2) parity = s;
  return parity ? parity : lists[k].front();
}

}  // namespace

void TUseStylePanel::ApplyStyle(TStyleItem* style) {
  TStyleItem* song = Song();
  if (!style || !song) return;
  std::vector<TSegmentItem*> lists[4];
  for (TCommonItem* c : style->Children) {
    auto* s = static_cast<TSegmentItem*>(c);
    if (s->SegmentKind >= 0 && s->SegmentKind <= 3) lists[s->SegmentKind].push_back(s);
  }
  // The new length first: a song longer than a project holds would never open again.
  int newTotal = 0;
  // Foretells what ApplySegment will do: a melody stage keeps its bars, another takes its
  // segment's length, and a stage without a source counts nothing because it is removed. Two
  // melody stages of 8 and an intro going from 4 to 2 make 18.
  for (TCommonItem* c : song->Children) {
    auto* item = static_cast<TSegmentItem*>(c);
    TSegmentItem* source = SourceFor(lists, item->SegmentKind, item->Variant);
    if (source) newTotal += IsMelodyKind(item->SegmentKind) ? item->Bars : source->Bars;
  }
  if (newTotal > SongOpus.barCount && RefuseLength(newTotal - SongOpus.barCount)) return;

  SongMidi->Clear();
  const int32_t oldKind = song->Style ? song->Style->kind : 0, oldId = song->Style ? song->Style->id : 0;
  const int total = song->TotalBars;
  TOpusStageList* before = NewUndoStageList();
  SongOpus.CopyBarRange(0, total - 1, *before);
  song->Style = style->Style;
  ClearHot();
  if (SelectedItem) SelectedItem->SetSelected(false);
  SelectedItem = nullptr;
  SelectedRow = -1;
  TAudioTrackList* snapshot = nullptr;
  // Last to first, so that a stage that goes or changes length shifts the indexes and first bars
  // of visited stages alone.
  for (int i = int(song->Children.size()) - 1; i >= 0; --i) {
    auto* item = static_cast<TSegmentItem*>(song->Children[size_t(i)]);
    TSegmentItem* source = SourceFor(lists, item->SegmentKind, item->Variant);
    // The audio is copied at most once, just before the first non-melody stage that goes or
    // changes length. If there is none, snapshot stays null and the engine's closing undo call is
    // skipped too.
    if (!IsMelodyKind(item->SegmentKind) && !snapshot && (!source || source->Bars != item->Bars)) {
      if (::MM_AddUndoBefore) ::MM_AddUndoBefore(-1, nullptr);
      snapshot = NewUndoAudioTrackList();
      SongAudio->CopyRange(0, total, *snapshot, false);
    }
    if (source) ApplySegment(item, source);
    else RemoveStage(item, true);
  }
  MergeEqualStages(0, true);
  // The tracks in song order, as undo and redo make them again from the stages.
  SongMidi->Clear();
  SongMidi->SyncWithOpus();
  ForgetComposed();
  if (snapshot && ::MM_AddUndoAfter) ::MM_AddUndoAfter(-1, nullptr);
  TOpusStageList* after = NewUndoStageList();
  SongOpus.CopyBarRange(0, SongOpus.barCount - 1, *after);
  UndoHistory.Add(UNDO_REPLACE_SONG_STYLE, 0, oldKind, oldId, before, after);
  if (snapshot) UndoHistory.SetLastExtra(0, 0, 0, snapshot, nullptr);
  // Asked for again because MergeEqualStages clears the tree when no stage is left, and the
  // earlier pointer must not be used then.
  if ((song = Song()) != nullptr) {
    if (!song->IsUnfold()) ToggleFold(song, RowOf(song));
    else if (TopItem == song) Invalidate();
    else ScrollToRow(0, true);
  }
  if (Content) Content->RefreshAfterEdit(0, 0);
}

// Turns the item's stage into the segment in place, at the same index. Length and audio come
// first, while the stage still has its old kind, then the header fields, then the parts with their
// rows and tracks.
void TUseStylePanel::ApplySegment(TSegmentItem* item, TSegmentItem* source) {
  const int i = StageIndexOfItem(item);
  tagOpusStage* stage = StageAt(i);
  TStyleItem* song = Song();
  if (!stage || !source || !song) return;
  const int n = stage->BarCount();
  const int m = IsMelodyKind(source->SegmentKind) ? n : source->Bars;
  if (m != n) {
    const int d = m - n;
    const int first = GetStageFirstBar(i);
    // end is where audio is inserted or cut. For an intro in bars 0-3 growing to 6, d is 2 and end
    // is 4, or 3 when bar 3 holds the pick-up: two bars inserted at 3 push the pick-up to bar 5,
    // again the last. Shrinking to 2 then cuts bars 1 and 2, and bar 3 becomes bar 1.
    int end = first + n;
    if (::StagePreset == 0) {
      SplitFirstAudioTrack();
      SendToMain(UM_SET_STAGE_PRESET, 3, 0);
    }
    // An intro's last bar may carry the melody's pick-up: it stays at the stage's end.
    if (stage->kind == SEGMENT_KIND_INTRO && SongTheme.pickup && SameBars(1, end - 1, 0, 0)) end -= 1;
    if (d > 0) {
      for (int k = 0; k < d; ++k) stage->bars.push_back(NewEmptyBar());
      ForEachFollowingTrack([&](int t) {
        InsertAudioBars(t, end, d, nullptr, 0);
        if (::MM_AudioMove) ::MM_AudioMove(t, end, -1, 0.0, d, AUDIO_MOVE_INSERT);
      });
    } else {
      for (int k = 0; k < -d; ++k) {
        delete stage->bars.back();
        stage->bars.pop_back();
      }
      ForEachFollowingTrack([&](int t) {
        DeleteAudioBars(t, end + d, -d);
        if (::MM_AudioMove) ::MM_AudioMove(-1, 0.0, t, end + d, end, AUDIO_MOVE_DELETE);
      });
    }
    item->Bars += d;
    song->TotalBars += d;
    SongOpus.UpdateStageRanges();
  }
  // Done while item still has its old kind, which names the counter to lower.
  if (item->SegmentKind != source->SegmentKind) {
    --song->SegmentCount[item->SegmentKind];
    ++song->SegmentCount[source->SegmentKind];
  }
  item->SegmentKind = source->SegmentKind;
  item->Volume = source->Volume;
  item->Variant = source->Variant;
  stage->kind = source->SegmentKind;
  stage->volume = source->Volume;
  stage->variant = uint8_t(source->Variant);
  SongMidi->OnStageDeleted(i, false);
  for (tagTrack* p : stage->parts) delete p;
  stage->parts.clear();

  // The rows of the old parts go; nothing may keep pointing at them.
  const bool shown = song->IsUnfold() && item->IsUnfold();
  const int oldChildren = int(item->Children.size());
  // RowOf counts from the top visible row, so a negative value means the stage lies above the
  // view, and TopRow must later follow the change in rows.
  int stageRow = RowOf(item);
  if (SelectedItem && SelectedItem != item && IsUnder(item, SelectedItem)) {
    SelectedItem->SetSelected(false);
    SelectedItem = nullptr;
    SelectedRow = -1;
  }
  if (TopItem && TopItem != item && IsUnder(item, TopItem)) {
    ScrollToRow(TopRow + stageRow, true);
    stageRow = 0;
  }
  if (HotItem && HotItem != item && IsUnder(item, HotItem)) ClearHot();
  for (TCommonItem** p : {&PressedItem, &MarkedItem, &AuditionItem, &DragItem})
    if (*p && *p != item && IsUnder(item, *p)) *p = nullptr;
  item->ClearChildren();
  const size_t tracksBefore = SongMidi->tracks.size();
  for (TCommonItem* c : source->Children) {
    auto* from = static_cast<TTrackItem*>(c);
    if (!from->Part) continue;
    // The stage owns this copy and the row points at the same object; SetVolume depends on that
    // when it looks for the row's part among the stage's parts.
    auto* copy = new tagTrack(*from->Part);
    item->AddTrack(from->Source, copy, -1, false, PartButtons(item->SegmentKind, false));
    stage->parts.push_back(copy);
    TMidiTrack* t = SongMidi->TrackForPart(i, copy->group, copy->srcChannel, copy->port, copy->program);
    copy->group = t->group;
    copy->channel = t->channel;
  }
  // Runs after the new parts have their tracks, so a track that old and new parts share is kept. A
  // result of 0 or more means a track was dropped.
  const int removed = SongMidi->RemoveUnusedTracks();
  if (::StagePreset == 0 || (!Vertical() && (removed >= 0 || SongMidi->tracks.size() != tracksBefore))) Relayout();
  if (shown) {
    const int delta = int(item->Children.size()) - oldChildren;
    TotalRows += delta;
    if (stageRow < 0) TopRow += delta;
  }
  UpdateScrollBar();
  Invalidate();
}

void TUseStylePanel::RemoveStage(TSegmentItem* item, bool withAudio) {
  if (Song()) RemoveStageAt(StageIndexOfItem(item), item, withAudio);
}

// item may be null for a stage without a row; then the tree is left alone. The bar range is read
// first, since it cannot be worked out after DeleteStage.
void TUseStylePanel::RemoveStageAt(int i, TSegmentItem* item, bool withAudio) {
  tagOpusStage* stage = StageAt(i);
  TStyleItem* song = Song();
  if (!stage) return;
  const int first = GetStageFirstBar(i), bars = stage->BarCount(), end = first + bars;
  // MergeEqualStages and EditBarRange arrive with a stage already emptied, so bars is 0: no audio
  // is cut and TotalBars does not change.
  if (withAudio && bars > 0) {
    if (::StagePreset == 0) SplitFirstAudioTrack();
    ForEachFollowingTrack([&](int t) { MoveAudioClips(t, first, end, -1, 0.0, AUDIO_MOVE_DELETE | AUDIO_MOVE_WHOLE_BARS); });
  }
  SongOpus.DeleteStage(i);
  SongMidi->OnStageDeleted(i, true);
  if (!item || !song) return;
  // The tree still holds item here. If the top row is one of its parts, the view moves up to item
  // itself; if the stage lies above the top, TopRow drops by the rows lost, 4 for a stage showing
  // 3 parts.
  if (TopItem && song->IsUnfold()) {
    const int topStage = StageIndexOfItem(TopItem);
    if (TopItem != item && IsUnder(item, TopItem)) {
      TopRow += RowOf(item);
      TopItem = item;
    } else if (TopItem != song && i < topStage) {
      TopRow -= 1 + (item->IsUnfold() ? int(item->Children.size()) : 0);
    }
  }
  TStylePanel::DeleteItem(item, RowOf(item));
  song->TotalBars -= bars;
}

// Joins neighbouring melody stages that play alike, and returns whether it joined some. It starts
// one stage before from, because the edited stage may equal its predecessor.
bool TUseStylePanel::MergeEqualStages(int from, bool withAudio) {
  const int start = std::max(from - 1, 0);
  if (StageCount() == 0) {
    Clear();
    ::SongStyleItem = nullptr;
    return false;
  }
  if (start >= StageCount()) return false;
  bool merged = false;
  // prev moves on only when the pair is not joined, so a run collapses into its first stage: equal
  // stages of 4, 4 and 2 bars become 8, then 10.
  for (int prev = start; prev + 1 < StageCount();) {
    tagOpusStage* p = StageAt(prev);
    tagOpusStage* c = StageAt(prev + 1);
    if (!(p->IsMelodyStage() && p->kind == c->kind && !StagesDiffer(p, c, false, true))) {
      ++prev;
      continue;
    }
    // Equal parts are paired one to one. A surviving part with group 0xFF has no track group yet
    // and takes group and channel from its partner, whose stage is about to go.
    std::vector<bool> used(c->parts.size(), false);
    for (tagTrack* a : p->parts)
      for (size_t k = 0; k < c->parts.size(); ++k) {
        if (used[k] || !SamePart(*a, *c->parts[k])) continue;
        used[k] = true;
        if (a->group == 0xFF && c->parts[k]->group != 0xFF) {
          a->group = c->parts[k]->group;
          a->channel = c->parts[k]->channel;
        }
        break;
      }
    TSegmentItem* prevItem = StageItem(prev);
    TSegmentItem* curItem = StageItem(prev + 1);
    const int n = c->BarCount();
    if (prevItem && curItem) prevItem->Bars += curItem->Bars;
    // The bars change owner, so c is emptied before RemoveStageAt deletes it; otherwise the joined
    // stage would be left with freed bars.
    p->bars.insert(p->bars.end(), c->bars.begin(), c->bars.end());
    c->bars.clear();
    SongOpus.ResizeStage(prev, n, false);
    // A stage without its row still goes, or the same pair would merge for ever.
    RemoveStageAt(prev + 1, curItem, withAudio);
    merged = true;
  }
  UpdateUsedStyles();
  UpdatePickupBar(start, withAudio);
  return merged;
}

// Keeps the pick-up, bar 0 of track 0, in front of the first melody bar, bar 1 of track 0, where
// track 1 plays it. Both are recognised by comparing bar contents, not by position.
void TUseStylePanel::UpdatePickupBar(int from, bool withEngine) {
  if (!SongTheme.pickup || SongAudio->Count() < 2 || !HoldsBar(0, 0) || !HoldsBar(1, 0)) return;
  tagOpusStage* stage = StageAt(from);
  if (stage && GetStageFirstBar(from) == 0) {
    // With another stage in front of the melody, a pick-up the user removed, for which
    // EditBarRange cleared PickupAllowed, may return.
    if (!stage->IsMelodyStage()) {
      PickupAllowed = true;
    } else if (PickupAllowed && SameBars(1, 0, 0, 1)) {
      // The song now opens with the bar after the pick-up, so one bar goes in front. Stage, row,
      // total and audio must grow together; track 1 gets the sung bar from track 0.
      const tagOpusStage* pick = SongTheme.stages.empty() ? nullptr : SongTheme.stages.front();
      auto* bar = pick && !pick->bars.empty() ? new tagBar(*pick->bars.front()) : NewEmptyBar();
      stage->bars.insert(stage->bars.begin(), bar);
      if (TSegmentItem* item = StageItem(from)) ++item->Bars;
      if (Song()) ++Song()->TotalBars;
      SongOpus.UpdateStageRanges();
      ForEachFollowingTrack([&](int t) {
        InsertAudioBars(t, 0, 1, t == 1 ? SongAudio->Track(0) : nullptr, 0);
        if (withEngine && ::MM_AudioMove) ::MM_AudioMove(t, 0.0, t == 1 ? 0 : -1, 0.0, 1.0, AUDIO_MOVE_INSERT);
      });
    }
  }
  for (int s = std::max(from, 0); s + 1 < StageCount(); ++s) {
    if (StageAt(s)->kind != SEGMENT_KIND_INTRO) continue;
    const int b = GetStageFirstBar(s + 1);
    // With an intro in bars 0-3, b is 4. If bar 4 is the first melody bar, the pick-up goes into
    // bar 3, provided that bar is silent, so other singing is not overwritten. If it is not, a
    // pick-up left in bar 3 is cleared.
    if (StageAt(s + 1)->IsMelodyStage() && SameBars(1, b, 0, 1)) {
      if (SilentBar(1, b - 1)) {
        *WaveBar(1, b - 1) = *WaveBar(0, 0);
        if (withEngine && ::MM_AudioMove) ::MM_AudioMove(1, b - 1, 0, 0.0, 1.0, AUDIO_MOVE_COPY);
      }
    } else if (SameBars(1, b - 1, 0, 0)) {
      *WaveBar(1, b - 1) = tagWaveBar{};
      if (withEngine && ::MM_AudioMove) ::MM_AudioMove(-1, 0.0, 1, b - 1, b, AUDIO_MOVE_CLEAR);
    }
  }
}

void TUseStylePanel::UpdateUsedStyles() {
  UsedStyles.clear();
  TStyleItem* song = Song();
  if (!song) return;
  std::vector<int> counts;
  for (TCommonItem* s : song->Children)
    for (TCommonItem* c : s->Children) {
      tagProStyle* style = static_cast<TTrackItem*>(c)->Source;
      if (!style) continue;
      auto it = std::find(UsedStyles.begin(), UsedStyles.end(), style);
      if (it == UsedStyles.end()) {
        UsedStyles.push_back(style);
        counts.push_back(1);
      } else {
        ++counts[size_t(it - UsedStyles.begin())];
      }
    }
  tagProStyle* most = nullptr;
  int best = 0;
  // Strictly greater, so a tie goes to the style met first: counts 2, 3, 3 pick the second.
  // Without a sourced part most stays null.
  for (size_t k = 0; k < UsedStyles.size(); ++k)
    if (counts[k] > best) best = counts[k], most = UsedStyles[k];
  if (!song->Style || std::find(UsedStyles.begin(), UsedStyles.end(), song->Style) == UsedStyles.end()) {
    song->Style = most;
    if (TopItem == song) RepaintRow(song, 0, PAINT_ALL);
  }
}

void TUseStylePanel::ApplySegmentToBars(int first, int last, bool withUndo, TSegmentItem* segment) {
  if (!segment || first < 0 || last < first) return;
  StopAudition(STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  TOpusStageList* before = withUndo ? NewUndoStageList() : nullptr;
  if (before) SongOpus.CopyBarRange(first, last, *before);
  int changed = -1;
  for (int bar = first; bar <= last;) {
    int sf = 0;
    int s = SongOpus.FindStageOfBar(bar, &sf);
    if (s < 0) break;
    tagOpusStage* stage = StageAt(s);
    if (!stage->IsMelodyStage() || PlaysSegment(stage, segment)) {
      bar = sf + stage->BarCount();
      continue;
    }
    // Cutting behind the range first leaves s valid; the cut at bar then returns the new index. If
    // stage 0 covers bars 0-7 and the range is 2-4, the cuts fall at 5 and 2, and stage 1 is
    // restyled.
    if (sf + stage->BarCount() - 1 > last) SplitStageAt(last + 1);
    if (sf < bar) s = SplitStageAt(bar);
    ApplySegment(StageItem(s), segment);
    bar = GetStageFirstBar(s) + StageAt(s)->BarCount();
    if (changed < 0) changed = s;
  }
  // Stages are split only on the way to a change, so the structure is as it was and no undo record
  // is due.
  if (changed < 0) {
    FreeUndoStageList(before);
    return;
  }
  MergeEqualStages(changed, true);
  if (before) {
    TOpusStageList* after = NewUndoStageList();
    SongOpus.CopyBarRange(first, last, *after);
    UndoHistory.Add(UNDO_SET_BAR_STYLE, 0, first, last, before, after);
  }
  RepaintAll();
  if (Content) Content->RefreshAfterEdit(changed, 1);
}

void TUseStylePanel::ChangeStageSegment(int s, TSegmentItem* segment) {
  TSegmentItem* item = StageItem(s);
  if (!item || !segment) return;
  int delta = 0;
  // The length rule of ApplySegment, worked out early so that a refusal comes before playback,
  // undo or stages are touched.
  if (!IsMelodyKind(segment->SegmentKind) && segment->Bars != item->Bars) delta = segment->Bars - item->Bars;
  if (RefuseLength(delta)) return;
  StopAudition(STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  const int first = GetStageFirstBar(s), last = first + item->Bars - 1;
  TOpusStageList* before = NewUndoStageList();
  SongOpus.CopyBarRange(first, last, *before);
  TAudioTrackList* cut = nullptr;
  if (delta != 0) {
    if (delta < 0) {
      cut = NewUndoAudioTrackList();
      SongAudio->CopyRange(last + delta + 1, -delta, *cut, false);
    }
    if (::MM_AddUndoBefore) ::MM_AddUndoBefore(-1, nullptr);
  }
  ApplySegment(item, segment);
  MergeEqualStages(s, true);
  TOpusStageList* after = NewUndoStageList();
  // The record keeps the old last bar, while this copy spans the new length: bars 8-11 with delta
  // -2 are copied as 8-9.
  SongOpus.CopyBarRange(first, last + delta, *after);
  UndoHistory.Add(UNDO_SET_BAR_STYLE, 0, first, last, before, after);
  if (delta != 0) {
    if (::MM_AddUndoAfter) ::MM_AddUndoAfter(-1, nullptr);
    UndoHistory.SetLastExtra(delta, 0, 0, cut, nullptr);
  }
  RepaintAll();
  if (Content) Content->RefreshAfterEdit(s, 1);
}
