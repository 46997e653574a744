// Part edits over a bar range: another sound for one MIDI track's parts, parts added,
// replaced or deleted, and every part of the song deleted with its MIDI tracks.
#include <algorithm>
#include <cstring>

#include "ComposeDriver.h"
#include "ContentPanelUnit.h"
#include "Settings.h"
#include "Undo.h"
#include "UseStylePanel.h"
#include "UseStyleSteps.h"

using namespace model;
using namespace usestyle;

namespace {

// The 18-byte records of an undo array, in order; null for none.
void* PartArray(const std::vector<tagTrack>& parts, bool asRecord) {
  // An empty list becomes a null array. UndoParts can live with that because the matching position
  // list is empty too, so no record is read from it. The bytes are copied raw, so tagTrack must
  // stay trivially copyable.
  if (parts.empty()) return nullptr;
  const size_t n = parts.size() * sizeof(tagTrack);
  void* data = asRecord ? NewUndoRecord(n) : NewUndoBytes(n);
  std::memcpy(data, parts.data(), n);
  return data;
}

TValueList* Positions(const std::vector<int32_t>& values) {
  TValueList* list = NewUndoValueList();
  list->assign(values.begin(), values.end());
  return list;
}

// The new track moves from the end of the list into the old track's place.
void MoveLastTrackTo(int index) {
  // With tracks A, B, C and B removed, AddTrack leaves A, C, D; index 1 then gives A, D, C. The
  // list must not be empty, and the index may be at most its size after the pop.
  TMidiTrackList& t = SongMidi->tracks;
  TMidiTrack* last = t.back();
  t.pop_back();
  t.insert(t.begin() + index, last);
}

int BarsFrom(int bar, int fallback) { return bar < 0 ? fallback : bar; }

}  // namespace

// A row is matched by the address of its record, not by its content. Look the row up before the
// record is deleted; a record overwritten in place keeps its row.
TTrackItem* usestyle::PartItemOf(TSegmentItem* stage, const tagTrack* part) {
  if (!stage) return nullptr;
  for (TCommonItem* c : stage->Children)
    if (static_cast<TTrackItem*>(c)->Part == part) return static_cast<TTrackItem*>(c);
  return nullptr;
}

// Gives the parts of one track within the bars a new sound: they leave the old track stage by
// stage, then join the track that AddTrack returns. A negative first or last means the song's
// start or end. Nothing is recorded when no part matched.
void TUseStylePanel::SetPartSound(int first, int last, int origin, uint8_t channel, uint8_t program, uint8_t port,
                                  int oldIndex) {
  if (oldIndex < 0 || oldIndex >= int(SongMidi->tracks.size())) return;
  // The front cut comes first: cutting at first after b was known would shift the stage numbers
  // behind it and leave b one short.
  const int a = first < 0 ? 0 : SplitStageAt(first);
  const int b = last < 0 ? StageCount() : SplitStageAt(last + 1);
  TMidiTrack* track = SongMidi->tracks[size_t(oldIndex)];
  std::vector<int32_t> positions, stages;
  std::vector<tagTrack> olds;
  std::vector<tagTrack*> changed;
  // The loop runs over a copy because RemoveTrackStage changes the track's own stage list.
  // Stopping at the first stage from b on relies on ascending stage numbers.
  for (int32_t s : std::vector<int32_t>(track->stages)) {
    if (s < a) continue;
    if (s >= b) break;
    tagOpusStage* stage = StageAt(s);
    for (size_t k = 0; stage && k < stage->parts.size(); ++k) {
      tagTrack* p = stage->parts[k];
      if (p->group != track->group || p->channel != track->channel) continue;
      // The position holds bars rather than a stage number, since later splits and merges renumber
      // the stages. The old record is copied before its fields change.
      positions.push_back(PartPosition(GetStageFirstBar(s), SongOpus.GetStageLastBar(s), int(k)));
      olds.push_back(*p);
      p->port = port;
      p->program = program;
      p->channel = channel;
      changed.push_back(p);
      stages.push_back(s);
      break;
    }
    RemoveTrackStage(track, s);
  }
  if (changed.empty()) return;
  // The reference, flags, volume and pan are read now because RemoveUnusedTracks may delete this
  // track once its stages are gone.
  const int32_t oldRef = MidiTrackRef(oldIndex);
  const uint8_t flags = track->flags, volume = track->volume;
  const int8_t pan = track->pan;
  const int removed = SongMidi->RemoveUnusedTracks();
  const size_t count = SongMidi->tracks.size();
  TMidiTrack* now = SongMidi->AddTrack(stages, 0xFF, channel, port, program);
  // AddTrack can return a track that was already there, which leaves the count unchanged. Such a
  // track keeps its own mixer values; a new one inherits those of the old track.
  const bool grew = SongMidi->tracks.size() > count;
  if (grew) {
    now->flags = flags;
    now->volume = volume;
    now->pan = pan;
  }
  int newIndex = -1;
  bool relayout = grew || removed >= 0;
  // When the old track vanished and a new one was appended, the new one takes over its index. The
  // row order is then as before, so no new layout is needed.
  if (removed >= 0 && grew && removed == oldIndex) {
    MoveLastTrackTo(oldIndex);
    newIndex = oldIndex;
    relayout = false;
  }
  std::vector<tagTrack> news;
  // The parts take the group and channel of their final track before they are copied, so that redo
  // finds the same track by these two values.
  for (tagTrack* p : changed) {
    p->group = now->group;
    p->channel = now->channel;
    news.push_back(*p);
  }
  if (newIndex < 0) newIndex = SongMidi->IndexOfTrack(now->group, now->channel);
  UndoHistory.Add(UNDO_SET_TEXTURE_SOUND, origin, first, last, PartArray(olds, false), PartArray(news, true));
  // The parts stay at their places in the stages, so the positions before and after are equal; the
  // record still gets two separate lists.
  UndoHistory.SetLastExtra(oldRef, MidiTrackRef(newIndex), -1, Positions(positions), Positions(positions));
  AfterPartEdit(a, first, last, oldIndex, newIndex, relayout, false);
}

// A missing part means delete, a negative oldIndex means add, and both given means replace. The
// loop edits the stages and collects old and new records, the tracks are settled after it, and the
// undo record is written before AfterPartEdit merges stages.
void TUseStylePanel::EditParts(int first, int last, int origin, const tagTrack* part, int oldIndex, int kindFilter) {
  int32_t code = oldIndex < 0 ? UNDO_ADD_TEXTURE : part ? UNDO_REPLACE_TEXTURE : UNDO_DELETE_TEXTURE;
  if (first < 0 && last < 0) {
    if (oldIndex < 0) code = UNDO_ADD_MIDI_TRACK;
    else if (!part) code = UNDO_DELETE_MIDI_TRACK;
  }
  TMidiTrack* oldTrack = oldIndex >= 0 && oldIndex < int(SongMidi->tracks.size()) ? SongMidi->tracks[size_t(oldIndex)] : nullptr;
  const int32_t oldRef = MidiTrackRef(oldIndex);
  const bool oldIsDrum = oldTrack && oldTrack->channel == 9;
  // Group 0xFF marks a part that belongs to no track yet; its track is made after the loop from
  // the collected stages.
  TMidiTrack* newTrack = part && part->group != 0xFF ? SongMidi->FindTrack(part->group, part->channel) : nullptr;
  const bool drum = part && part->srcChannel == 9;
  const int a = first < 0 ? 0 : SplitStageAt(first);
  const int b = last < 0 ? StageCount() : SplitStageAt(last + 1);
  std::vector<int32_t> removedAt, addedAt, collected;
  std::vector<tagTrack> removedParts;
  std::vector<tagTrack*> added;
  for (int s = a; s < b; ++s) {
    tagOpusStage* stage = StageAt(s);
    TSegmentItem* item = StageItem(s);
    if (!stage) break;
    const int sf = GetStageFirstBar(s), sl = SongOpus.GetStageLastBar(s);
    int found = -1;
    // A negative kindFilter accepts the old track's parts in stages of every kind; otherwise the
    // kind must match.
    if (oldTrack && oldTrack->group != 0xFF && (kindFilter < 0 || kindFilter == stage->kind))
      for (size_t k = 0; k < stage->parts.size() && found < 0; ++k)
        if (stage->parts[k]->group == oldTrack->group && stage->parts[k]->channel == oldTrack->channel) found = int(k);
    auto join = [&] {
      if (newTrack) SongMidi->AddStageToTrack(newTrack, s);
      else collected.push_back(s);
    };
    if (found >= 0) {
      tagTrack* p = stage->parts[size_t(found)];
      // The track is looked up through the part's group and channel, so this must happen before
      // the part is overwritten or deleted.
      RemoveTrackStage(SongMidi->FindTrack(p->group, p->channel), s);
      removedAt.push_back(PartPosition(sf, sl, found));
      removedParts.push_back(*p);
      TTrackItem* row = PartItemOf(item, p);
      if (!part) {
        // The row goes while its record still exists, since the row points to it.
        if (row) TStylePanel::DeleteItem(row, RowOf(row));
        stage->parts.erase(stage->parts.begin() + found);
        delete p;
      } else {
        if (row && (p->styleKind != part->styleKind || p->styleId != part->styleId))
          row->Source = ::FindStyle(part->styleKind, part->styleId);
        *p = *part;
        added.push_back(p);
        addedAt.push_back(PartPosition(sf, sl, found));
        join();
      }
    } else if (part && stage->kind == kindFilter && (!drum || !oldTrack || oldIsDrum)) {
      // A stage without the old part gets a copy when its kind equals the filter. A drum part that
      // replaces a non-drum track is not added here: it goes just where the old part stood.
      auto* copy = new tagTrack(*part);
      // Drums go to the front of the stage, other parts to the end. The recorded position needs
      // this index for undo.
      const int index = drum ? 0 : int(stage->parts.size());
      stage->parts.insert(stage->parts.begin() + index, copy);
      AddPartItem(item, copy, -1);
      join();
      added.push_back(copy);
      addedAt.push_back(PartPosition(sf, sl, index));
    }
  }
  // Unused tracks go before the new one is added, so the removed index can be compared with
  // oldIndex and the new track can move into that place.
  const int removed = SongMidi->RemoveUnusedTracks();
  // If no old part was found in the bars, the replacement was really an addition and is recorded
  // as one.
  if (removedParts.empty() && code == UNDO_REPLACE_TEXTURE) code = UNDO_ADD_TEXTURE;
  bool grew = false;
  if (!added.empty() && !newTrack && !collected.empty()) {
    const size_t count = SongMidi->tracks.size();
    newTrack = SongMidi->AddTrack(collected, part->group, part->srcChannel, part->port, part->program);
    grew = SongMidi->tracks.size() > count;
  }
  std::vector<tagTrack> addedParts;
  for (tagTrack* p : added) {
    if (newTrack) {
      p->group = newTrack->group;
      p->channel = newTrack->channel;
    }
    addedParts.push_back(*p);
  }
  int newIndex = -1;
  bool relayout = grew || removed >= 0;
  if (removed >= 0 && grew && removed == oldIndex && newTrack) {
    MoveLastTrackTo(oldIndex);
    newIndex = oldIndex;
    relayout = false;
  }
  if (newIndex < 0 && newTrack) newIndex = SongMidi->IndexOfTrack(newTrack->group, newTrack->channel);
  UndoHistory.Add(code, origin, first, last, PartArray(removedParts, false), PartArray(addedParts, true));
  UndoHistory.SetLastExtra(oldRef, MidiTrackRef(newIndex), -1, Positions(removedAt), Positions(addedAt));
  AfterPartEdit(a, first, last, oldIndex, newIndex, relayout, true);
}

void TUseStylePanel::AfterPartEdit(int a, int first, int last, int oldIndex, int newIndex, bool relayout,
                                   bool editParts) {
  // Negative ends mean the whole song: with 32 bars, -1 and -1 become 0 and 31. An empty song
  // gives 0 and 0.
  const int firstBar = BarsFrom(first, 0), lastBar = BarsFrom(last, std::max(SongOpus.barCount - 1, 0));
  if (!Vertical()) {
    if (relayout) {
      Relayout();
    } else if (oldIndex >= 0) {
      const int row = Content->FindShowTrack(TRACK_KIND_MIDI, oldIndex);
      if (row > 0) Content->InvalidateBars(firstBar, lastBar, row | ROW_TRACKS);
    }
  }
  MergeEqualStages(a, true);
  Invalidate();
  if (editParts && ::SegColorMode == 1 && Content) Content->InvalidateBars(firstBar, lastBar, ROW_CHORD);
  if (!Vertical()) {
    if (newIndex >= 0) {
      if (editParts && Content->ViewMode != VIEW_TRACK) SendToMain(UM_SET_VIEW, VIEW_TRACK, 0);
      else if (newIndex == oldIndex) Content->SelectTrack(-1, -1, -1, false);
      // FindShowTrack counts rows from 1, with 0 or less for none, hence the subtraction and the
      // test below.
      const int row = Content->FindShowTrack(TRACK_KIND_MIDI, newIndex) - 1;
      if (row >= 0) {
        Content->SelectTrack(row, firstBar, 0, false);
        Content->SetTrackSelection(firstBar, 0, lastBar, 0x77, false);
      }
    }
    ComposeSong();
  }
  if (::StagePreset == 0) AssignTemplate();
}

void TUseStylePanel::DeleteAllMidiTracks(bool withUndo) {
  if (SongMidi->tracks.empty() || SongOpus.barCount == 0) return;
  auto styleOf = [this](int32_t& kind, int32_t& id) {
    const tagProStyle* s = Song() ? Song()->Style : nullptr;
    kind = s ? s->kind : -1;
    id = s ? s->id : -1;
  };
  int32_t oldKind = -1, oldId = -1;
  TOpusStageList* before = nullptr;
  TMidiTrackList* heads = nullptr;
  if (withUndo) {
    // The stages and style are saved before the loop below empties them. The track copies leave
    // out the stage lists, because UndoAllMidi rebuilds these with SyncWithOpus.
    before = NewUndoStageList();
    SongOpus.CopyBarRange(0, SongOpus.barCount - 1, *before);
    styleOf(oldKind, oldId);
    heads = NewUndoMidiTrackList();
    for (const TMidiTrack* t : SongMidi->tracks) {
      auto* h = new TMidiTrack;
      h->flags = t->flags;
      h->volume = t->volume;
      h->pan = t->pan;
      h->gain = t->gain;
      h->port = t->port;
      h->channel = t->channel;
      h->program = t->program;
      h->group = t->group;
      heads->push_back(h);
    }
  }
  for (int s = 0; s < StageCount(); ++s) {
    tagOpusStage* stage = StageAt(s);
    while (!stage->parts.empty()) {
      if (TTrackItem* row = PartItemOf(StageItem(s), stage->parts.back())) TStylePanel::DeleteItem(row, RowOf(row));
      delete stage->parts.back();
      stage->parts.pop_back();
    }
  }
  SongMidi->Clear();
  MergeEqualStages(0, true);
  Invalidate();
  if (withUndo) {
    // This copy is taken after the merge, so redo brings back the merged stages.
    TOpusStageList* after = NewUndoStageList();
    SongOpus.CopyBarRange(0, SongOpus.barCount - 1, *after);
    int32_t newKind = -1, newId = -1;
    styleOf(newKind, newId);
    // The style ids travel as the bar parameters and the kinds as the extra values; UndoAllMidi
    // reads them back from there. -1 stands for no style.
    UndoHistory.Add(UNDO_DELETE_ALL_MIDI_TRACKS, 0, oldId, newId, before, after);
    UndoHistory.SetLastExtra(oldKind, newKind, 0, heads, nullptr);
  }
  if (!Vertical()) {
    Relayout();
    ComposeSong();
  } else if (::SegColorMode == 1 && Content) {
    Content->InvalidateBars(0, SongOpus.barCount - 1, ROW_CHORD);
  }
  if (::StagePreset == 0) AssignTemplate();
}
