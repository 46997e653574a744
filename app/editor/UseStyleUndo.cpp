// Undo and redo of the arrangement's records: each record carries all it needs, nothing of the
// panel's state at the time of the edit is used.
#include <algorithm>

#include "ComposeDriver.h"
#include "ContentPanelUnit.h"
#include "Settings.h"
#include "Undo.h"
#include "UseStylePanel.h"
#include "UseStyleSteps.h"

using namespace model;
using namespace usestyle;

namespace {

const TAudioTrack* SavedTrack(const void* list, int track) {
  // The saved list starts with audio track 1, so track 2 is entry 1. Track 0, a null list or a
  // list that is too short gives null.
  auto* l = static_cast<const TAudioTrackList*>(list);
  return l && track >= 1 && size_t(track - 1) < l->size() ? (*l)[size_t(track - 1)] : nullptr;
}

TMidiTrack* TrackAt(int32_t ref) {
  // The index may point to another track by now, so removedFrom also compares group and channel
  // before it uses the result.
  const int i = RefIndex(ref);
  return i >= 0 && i < int(SongMidi->tracks.size()) ? SongMidi->tracks[size_t(i)] : nullptr;
}

bool SameSource(const tagTrack& a, const tagTrack& b) {
  // Volume, group and channel are left out on purpose: UndoVolume compares the volume itself, and
  // a part may have moved to another track since the copy was made.
  return a.styleKind == b.styleKind && a.styleId == b.styleId && a.variant == b.variant && a.port == b.port &&
         a.program == b.program;
}

TMidiTrack* NewHeadTrack(uint8_t flags, uint8_t volume, int8_t pan, int8_t gain, const tagTrack& sound) {
  // The new track has no stages yet. The callers pass it to AddTrackRecord and add the stages
  // afterwards.
  auto* t = new TMidiTrack;
  t->flags = flags;
  t->volume = volume;
  t->pan = pan;
  t->gain = gain;
  t->port = sound.port;
  t->channel = sound.channel;
  t->program = sound.program;
  t->group = sound.group;
  return t;
}

}  // namespace

void TUseStylePanel::UndoRedo(bool undo) {
  CloseVolumeBar();
  TUndo& h = UndoHistory;
  // The cursor counts the records now in effect. With three records and cursor 3, undo takes
  // record 2 and leaves the cursor at 2; redo takes record 2 again and returns to 3. At either end
  // nothing happens.
  if (undo ? h.cursor <= 0 : size_t(h.cursor) >= h.records.size()) return;
  tagUndoLite* r = undo ? h.records[size_t(--h.cursor)] : h.records[size_t(h.cursor++)];
  const int c = r->code;
  // The family is tested by ranges, so the order of the undo codes matters: a code inserted within
  // a range is treated as a part edit. Part edits choose their own view later and skip the switch
  // to the style view.
  const bool partFamily = (c >= UNDO_ADD_TEXTURE && c <= UNDO_SET_TEXTURE_SOUND) ||
                          (c >= UNDO_ADD_MIDI_TRACK && c <= UNDO_DELETE_ALL_MIDI_TRACKS);
  if (!partFamily && Content && Content->ViewMode != VIEW_STYLE) SendToMain(UM_SET_VIEW, VIEW_STYLE, 0);
  if (c != UNDO_SET_STAGE_VOLUME) StopAudition(STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  // The order of these tests counts: UNDO_DELETE_ALL_MIDI_TRACKS lies within the part family and
  // must be caught before the last branch.
  if (c >= UNDO_INSERT_BARS && c <= UNDO_SET_BAR_STYLE) UndoBars(r, undo);
  else if (c == UNDO_REPLACE_SONG_STYLE) UndoSongStyle(r, undo);
  else if (c == UNDO_SET_STAGE_VOLUME || c == UNDO_SET_TEXTURE_VOLUME) UndoVolume(r, undo);
  else if (c == UNDO_DELETE_ALL_MIDI_TRACKS) UndoAllMidi(r, undo);
  else if (partFamily) UndoParts(r, undo);
}

// Turns each bar edit into one scheme: take the source bars out, then put the record's stages in
// at the target bars. Undo and redo differ in which range is source and which is target, and kind
// tells which of the two halves run.
void TUseStylePanel::UndoBars(tagUndoLite* r, bool undo) {
  const int c = r->code;
  if (undo && r->param1 > 0 && StageAt(0) && !StageAt(0)->bars.empty()) {
    // The edit also put the pick-up bar in front: that bar goes first.
    PickupAllowed = true;
    ForEachFollowingTrack([](int t) { DeleteAudioBars(t, 0, 1); });
    tagOpusStage* s = StageAt(0);
    delete s->bars.front();
    s->bars.erase(s->bars.begin());
    // The bar was erased straight from the stage, so the stage ranges, the song's total and the
    // row's bar count are corrected here by hand before bars are looked up again.
    SongOpus.UpdateStageRanges();
    if (Song()) --Song()->TotalBars;
    if (TSegmentItem* item = StageItem(0)) --item->Bars;
  }
  // Both ends are inclusive: bars 4 to 7 make 4.
  const int count = r->param3 - r->param2 + 1;
  int srcFirst = r->param2, srcLast = r->param3, tgtFirst = r->param2, tgtLast = r->param3;
  const auto* list = static_cast<const TOpusStageList*>(c == UNDO_INSERT_BARS || (c == UNDO_SET_BAR_STYLE && !undo) ? r->after : r->before);
  if ((c != UNDO_SET_BAR_STYLE || r->amend1 != 0) && ::MM_Undo) ::MM_Undo(undo ? 1 : 0);
  int kind = 0;
  if (c == UNDO_MOVE_BARS) {
    // With bars 4 to 7 moved to 12, redo takes out 4 to 7 and inserts at 12 to 15; undo takes out
    // 12 to 15 and inserts at 4 to 7.
    kind = BAR_EDIT_MOVE;
    (undo ? srcFirst : tgtFirst) = r->amend1;
    (undo ? srcLast : tgtLast) = r->amend1 + count - 1;
  } else if (c == UNDO_SET_BAR_STYLE) {
    // amend1 is the change in length. With bars 4 to 7 and 2, redo replaces 4 to 7 by 4 to 9, and
    // undo replaces 4 to 9 by 4 to 7.
    kind = 1;
    (undo ? srcLast : tgtLast) = r->param3 + r->amend1;
  } else {
    // Undoing an insertion and redoing a deletion both delete; the other two cases insert, which
    // is kind 2.
    kind = (c == UNDO_INSERT_BARS) == undo ? BAR_EDIT_DELETE : 2;
  }
  // The first touched stage is found before bars are removed, while both ranges still refer to the
  // present song.
  const int start = SongOpus.FindStageOfBar(std::min(srcFirst, tgtFirst), nullptr);
  const size_t tracks = SongMidi->tracks.size();
  if (kind != 2) RemoveBarRange(srcFirst, srcLast, kind == BAR_EDIT_DELETE || kind == BAR_EDIT_MOVE);
  if (kind != BAR_EDIT_DELETE) {
    if (kind == 2 || kind == BAR_EDIT_MOVE) {
      ForEachFollowingTrack([&](int t) { InsertAudioBars(t, tgtFirst, count, SavedTrack(r->extra1, t), 0); });
    } else {
      // For a replacement the audio is adjusted by the difference in length alone. Growing from 4
      // to 7 into 4 to 9 gives 2 and inserts two bars at 8; going back gives -2 and deletes two
      // bars at 8.
      const int d = (tgtLast - tgtFirst) - (srcLast - srcFirst);
      if (d > 0) ForEachFollowingTrack([&](int t) { InsertAudioBars(t, srcLast + 1, d, SavedTrack(r->extra1, t), 0); });
      if (d < 0) ForEachFollowingTrack([&](int t) { DeleteAudioBars(t, tgtLast + 1, -d); });
    }
    // No stage at the target bar means the copies are appended at the end of the song.
    int index = SplitStageAt(tgtFirst);
    if (index < 0) index = StageCount();
    for (const tagOpusStage* stage : list ? *list : TOpusStageList{}) InsertStageCopy(index++, stage);
    if (Content) Content->SetBarSelection(tgtFirst, tgtLast);
  }
  MergeEqualStages(start, false);
  RepaintAll();
  // Both the removed index and the count are checked, because one track removed and one added
  // leave the count the same.
  const int removed = SongMidi->RemoveUnusedTracks();
  if ((!Vertical() && (removed >= 0 || SongMidi->tracks.size() != tracks)) ||
      (Content && Content->VerticalLayout && count == SongOpus.barCount))
    Relayout();
  if (Content) Content->RefreshAfterEdit(start, kind);
}

void TUseStylePanel::InsertStageCopy(int index, const tagOpusStage* source) {
  // The stage is copied so that the undo record keeps its own for the next undo or redo.
  tagOpusStage* stage = CopyStage(source);
  SongOpus.InsertStage(index, stage);
  // The tracks must learn of the new stage before TrackForPart assigns parts to this index.
  SongMidi->OnStageInserted(index);
  for (size_t k = 0; k < stage->parts.size();) {
    tagTrack* p = stage->parts[k];
    // A part whose style can no longer be found is dropped from the copy. k stays put then, as the
    // next part has moved into its place.
    if (!::FindStyle(p->styleKind, p->styleId)) {
      DebugPrint("风格文件已失效！\n");
      delete p;
      stage->parts.erase(stage->parts.begin() + std::ptrdiff_t(k));
      continue;
    }
    TMidiTrack* t = SongMidi->TrackForPart(index, p->group, p->channel, p->port, p->program);
    // TrackForPart decides the track, so the part takes over its group and channel, which may
    // differ from the recorded ones.
    p->group = t->group;
    p->channel = t->channel;
    ++k;
  }
  tagProStyle* style =
      stage->parts.empty() ? nullptr : ::FindStyle(stage->parts.front()->styleKind, stage->parts.front()->styleId);
  InsertStageRow(index, stage->kind, int8_t(stage->variant), stage->volume, stage->BarCount(), style);
}

// Undo and redo share this code by swapping the restore and remove sides. The stages are first cut
// at the recorded bars, then both position lists are walked together, and merging and track
// cleanup follow at the end.
void TUseStylePanel::UndoParts(tagUndoLite* r, bool undo) {
  if (Content && Content->VerticalLayout) {
    if (r->param1 == 0) Content->SetVerticalLayout(false);
    else if (Content->ViewMode != VIEW_STYLE) SendToMain(UM_SET_VIEW, VIEW_STYLE, 0);
  }
  const auto* restore = static_cast<const TValueList*>(undo ? r->extra1 : r->extra2);
  const auto* remove = static_cast<const TValueList*>(undo ? r->extra2 : r->extra1);
  const auto* records = static_cast<const tagTrack*>(undo ? r->before : r->after);
  const int32_t restoreRef = undo ? r->amend1 : r->amend2, removeRef = undo ? r->amend2 : r->amend1;
  const int a = r->param2 >= 0 ? std::max(SplitStageAt(r->param2), 0) : 0;
  if (r->param3 >= 0) SplitStageAt(r->param3 + 1);
  const TValueList none;
  if (!restore) restore = &none;
  if (!remove) remove = &none;
  // Stages may have merged since the edit. Cutting at both ends of each position makes the
  // recorded bars a stage of their own again, so the part index fits.
  for (const TValueList* l : {restore, remove})
    for (int32_t p : *l) {
      SplitStageAt(PositionFirst(p));
      SplitStageAt(PositionLast(p) + 1);
    }
  auto stageOf = [](int32_t p) { return SongOpus.FindStageOfBar(PositionFirst(p), nullptr); };
  bool made = false;
  // No two tracks share a group and channel: an existing one is the record's.
  auto restoredTrack = [&](const tagTrack& rec) {
    if (TMidiTrack* t = SongMidi->FindTrack(rec.group, rec.channel)) return t;
    // The reference carries flags, volume and pan in its upper three bytes: 0x0A640103 gives flags
    // 1, volume 100 and pan 10. Gain is not part of it and starts at 0.
    TMidiTrack* t = NewHeadTrack(uint8_t(restoreRef >> 8), uint8_t(restoreRef >> 16), int8_t(restoreRef >> 24), 0, rec);
    if (restoreRef < 0) t->flags = 0, t->volume = 100, t->pan = 0;
    SongMidi->AddTrackRecord(t, RefIndex(restoreRef));
    made = true;
    return t;
  };
  auto removedFrom = [&](const tagTrack& part) {
    // The track at the recorded index is used if it still matches the part; otherwise the track is
    // searched by group and channel.
    TMidiTrack* at = TrackAt(removeRef);
    if (at && at->group == part.group && at->channel == part.channel) return at;
    return SongMidi->FindTrack(part.group, part.channel);
  };
  size_t i = 0, j = 0;
  // Both lists must run in bar order. With restore at stages 1 and 3 and remove at 3 and 4, stage
  // 1 gains a part, stage 3 has its part overwritten and stage 4 loses one. records[i] belongs to
  // restore entry i.
  while (i < restore->size() || j < remove->size()) {
    const int rs = i < restore->size() ? stageOf((*restore)[i]) : -1;
    const int xs = j < remove->size() ? stageOf((*remove)[j]) : -1;
    if (i < restore->size() && (j >= remove->size() || rs < xs)) {
      tagOpusStage* stage = StageAt(rs);
      if (stage) {
        auto* copy = new tagTrack(records[i]);
        // The index is capped at the number of parts, so a stage with fewer parts gets the record
        // at its end.
        const size_t at = std::min(size_t(PositionIndex((*restore)[i])), stage->parts.size());
        stage->parts.insert(stage->parts.begin() + std::ptrdiff_t(at), copy);
        AddPartItem(StageItem(rs), copy, int(at));
        SongMidi->AddStageToTrack(restoredTrack(*copy), rs);
      }
      ++i;
    } else if (i < restore->size() && rs == xs) {
      tagOpusStage* stage = StageAt(rs);
      const size_t at = size_t(PositionIndex((*remove)[j]));
      if (stage && at < stage->parts.size()) {
        tagTrack* p = stage->parts[at];
        const tagTrack& rec = records[i];
        // The old track is found while the part still holds its old group and channel; the
        // assignment below replaces them.
        TMidiTrack* from = removedFrom(*p);
        TTrackItem* row = PartItemOf(StageItem(rs), p);
        if (row && (p->styleKind != rec.styleKind || p->styleId != rec.styleId))
          row->Source = ::FindStyle(rec.styleKind, rec.styleId);
        *p = rec;
        // The track keeps its own program: a drum or plug-in track plays every program alike.
        if (!from || rec.group != from->group || rec.channel != from->channel) {
          RemoveTrackStage(from, rs);
          SongMidi->AddStageToTrack(restoredTrack(rec), rs);
        }
      }
      ++i, ++j;
    } else {
      tagOpusStage* stage = StageAt(xs);
      const size_t at = size_t(PositionIndex((*remove)[j]));
      if (stage && at < stage->parts.size()) {
        tagTrack* p = stage->parts[at];
        // The track and the row are both found through the part, so the part is deleted last.
        RemoveTrackStage(removedFrom(*p), xs);
        if (TTrackItem* row = PartItemOf(StageItem(xs), p)) TStylePanel::DeleteItem(row, RowOf(row));
        stage->parts.erase(stage->parts.begin() + std::ptrdiff_t(at));
        delete p;
      }
      ++j;
    }
  }
  // Merging waits until the walk is done, because it would undo the cuts that the remaining
  // positions rely on.
  MergeEqualStages(a, false);
  RepaintAll();
  const int removed = SongMidi->RemoveUnusedTracks();
  const int first = std::max(r->param2, 0), last = r->param3 < 0 ? std::max(SongOpus.barCount - 1, 0) : r->param3;
  if (!Vertical()) {
    const int restoreIndex = RefIndex(restoreRef), removeIndex = RefIndex(removeRef);
    if (removed >= 0 || made) {
      Relayout();
    } else if (removeIndex >= 0) {
      const int row = Content->FindShowTrack(TRACK_KIND_MIDI, removeIndex);
      if (row > 0) Content->InvalidateBars(first, last, row | ROW_TRACKS);
    }
    // The selection goes to the track that got parts back, or else to the one that lost parts,
    // provided no track was removed.
    const bool restores = restoreIndex >= 0 && !restore->empty();
    if (restores || (removeIndex >= 0 && removed < 0)) {
      if (Content->ViewMode != VIEW_TRACK) SendToMain(UM_SET_VIEW, VIEW_TRACK, 0);
      if (restoreIndex == removeIndex) Content->SelectTrack(-1, -1, -1, false);
      const int row = Content->FindShowTrack(TRACK_KIND_MIDI, restores ? restoreIndex : removeIndex) - 1;
      if (row >= 0) {
        Content->SelectTrack(row, first, 0, false);
        Content->SetTrackSelection(first, 0, last, 119, true);
      }
    }
    ComposeSong();
  }
  if (::SegColorMode == 1 && r->code != UNDO_SET_TEXTURE_SOUND && Content) Content->InvalidateBars(first, last, ROW_CHORD);
}

void TUseStylePanel::UndoSongStyle(tagUndoLite* r, bool undo) {
  const auto* list = static_cast<const TOpusStageList*>(undo ? r->before : r->after);
  if (!list) return;
  if (r->extra1 && ::MM_Undo) ::MM_Undo(undo ? 1 : 0);
  // The audio is aligned while SongOpus still holds the old stages; Assign replaces them next.
  AlignAudioBarsToStages(*list, static_cast<const TAudioTrackList*>(r->extra1), undo);
  SongOpus.Assign(r->param2, r->param3, *list);
  CheckStyleFiles(SongOpus);
  SongMidi->Clear();
  ForgetComposed();
  AddStyleItem(::SongStyleItem);
  if (::StagePreset == 0) AssignTemplate();
  if (Content) Content->RefreshAfterEdit(0, 0);
}

void TUseStylePanel::UndoVolume(tagUndoLite* r, bool undo) {
  const int s = SplitStageAt(r->param2);
  TSegmentItem* item = StageItem(s);
  if (!item) return;
  // Fills merge too: whenever the stage reaches past the record's bars it is cut there.
  if (item->Bars > r->param3 - r->param2) SplitStageAt(r->param3);
  // The volumes are stored in the pointer values themselves, so before and after must not be
  // dereferenced for these codes.
  const int8_t value = int8_t(intptr_t(undo ? r->before : r->after));
  const int8_t replaced = int8_t(intptr_t(undo ? r->after : r->before));
  TCommonItem* target = nullptr;
  if (r->code == UNDO_SET_STAGE_VOLUME) {
    SelectStage(s);
    target = item;
  } else {
    const auto* copy = static_cast<const tagTrack*>(r->extra1);
    for (TCommonItem* c : item->Children) {
      const tagTrack* p = static_cast<TTrackItem*>(c)->Part;
      // Parts with the same source are told apart by volume: the one sought still has the value
      // that is now being replaced.
      if (copy && p && SameSource(*p, *copy) && p->volume == replaced) {
        target = c;
        break;
      }
    }
    if (!target) return;
    RevealPartItem(static_cast<TTrackItem*>(target));
  }
  SetVolume(s, target, value, false);
  RepaintRow(target, SelectedRow, PAINT_ALL);
  // The bar appears when both volumes lie on the same side of zero: 80 to 60 shows it, 80 to -80
  // does not.
  if ((value < 0) == (replaced < 0) && target == SelectedItem) ShowVolumeBar(0);
}

void TUseStylePanel::UndoAllMidi(tagUndoLite* r, bool undo) {
  if (Content && Content->VerticalLayout && r->param1 == 0) Content->SetVerticalLayout(false);
  const auto* list = static_cast<const TOpusStageList*>(undo ? r->before : r->after);
  // The style kind comes from the extra values and its id from the parameters, just as
  // DeleteAllMidiTracks stored them.
  const int32_t kind = undo ? r->amend1 : r->amend2, id = undo ? r->param2 : r->param3;
  Clear();
  ::SongStyleItem = nullptr;
  SongMidi->Clear();
  // Redo adds no tracks, since the edit had left none.
  if (undo && r->extra1)
    for (const TMidiTrack* h : *static_cast<const TMidiTrackList*>(r->extra1)) {
      tagTrack sound;
      sound.port = h->port;
      sound.channel = h->channel;
      sound.program = h->program;
      sound.group = h->group;
      SongMidi->AddTrackRecord(NewHeadTrack(h->flags, h->volume, h->pan, h->gain, sound), -1);
    }
  SongOpus.Assign(kind, id, list ? *list : TOpusStageList{});
  // The restored tracks carry no stages, so they are matched with the song after Assign has put
  // the stages back.
  SongMidi->SyncWithOpus();
  ForgetComposed();
  CheckStyleFiles(SongOpus);
  // The qualified call runs the base class version, not an override in this panel.
  TStylePanel::AddStyleItem(::SongStyleItem);
  RepaintAll();
  if (!Vertical()) {
    Relayout();
    ComposeSong();
  } else if (::SegColorMode == 1 && Content) {
    Content->InvalidateBars(0, std::max(SongOpus.barCount - 1, 0), ROW_CHORD);
  }
  if (::StagePreset == 0) AssignTemplate();
}
