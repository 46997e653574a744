// The arrangement panel's tree, selection, drops and row deletion.
#include "UseStylePanel.h"

#include <algorithm>
#include <climits>

#include "ContentPanelUnit.h"
#include "MessageFormUnit.h"
#include "Startup.h"
#include "UseStyleSteps.h"

using namespace model;
using namespace usestyle;

// Packs index into bits 0-7, flags from bit 8, volume from bit 16 and pan into bits 24-31. Index
// 2, flags 1, volume 100 and pan 64 give 0x40640102. An index outside the track list gives -1,
// which RefIndex reads back as no track.
int32_t MidiTrackRef(int index) {
  if (index < 0 || index >= int(SongMidi->tracks.size())) return -1;
  const TMidiTrack* t = SongMidi->tracks[size_t(index)];
  return int32_t(uint32_t(index & 0xFF) | uint32_t(t->flags) << 8 | uint32_t(t->volume) << 16 |
                 uint32_t(uint8_t(t->pan)) << 24);
}

bool SongHasMidiTracks() {
  for (auto it = SongMidi->tracks.rbegin(); it != SongMidi->tracks.rend(); ++it)
    if ((*it)->port < 0xFF) return true;
  return false;
}

// Relies on the stage list being in ascending order, since the search gives up at the first larger
// entry. One matching entry is removed, and the stage numbers after it keep their values.
void RemoveTrackStage(TMidiTrack* track, int stage) {
  if (!track) return;
  for (auto it = track->stages.begin(); it != track->stages.end(); ++it) {
    if (*it > stage) return;
    if (*it == stage) {
      track->stages.erase(it);
      return;
    }
  }
}

TUseStylePanel::TUseStylePanel(TComponent* AOwner) : TStylePanel(AOwner) { m_caption = u"使用风格"; }

TUseStylePanel::~TUseStylePanel() {
  // The base frees the song item.
  if (Song() && Song() == ::SongStyleItem) ::SongStyleItem = nullptr;
  UsedStyles.clear();
  delete AuditionTimer;
  AuditionTimer = nullptr;
}

// The end of playback is consumed here, with an empty stop mask. Every other message goes on to
// the base.
void TUseStylePanel::Dispatch(TMessage& m) {
  if (m.Msg == UM_PLAYBACK_ENDED) {
    StopAudition(0);
    return;
  }
  TStylePanel::Dispatch(m);
}

void TUseStylePanel::SendToMain(uint32_t msg, WPARAM w, LPARAM l) {
  if (::MainForm) ::MainForm->Perform(msg, w, l);
}

bool TUseStylePanel::Vertical() const { return !Content || Content->VerticalLayout; }

void TUseStylePanel::Relayout() {
  if (Content) Content->UpdateLayout(false);
}

void TUseStylePanel::RepaintAll() {
  UpdateScrollBar();
  Invalidate();
}

// True means the edit was refused, so callers must ask before they change anything. With the limit
// of 255 that the message names, a song of 250 bars may grow by 5 but not by 6. Edits that add no
// bars pass whatever the length.
bool TUseStylePanel::RefuseLength(int added) {
  if (added <= 0 || SongOpus.barCount + added <= kMaxSongBars) return false;
  if (MessageForm) MessageForm->ShowMessageBox(u"歌曲最多只能有255小节！", MB_ICONINFORMATION, UnicodeString());
  return true;
}

// ---- The tree ----

void TUseStylePanel::FillStyleItem(TStyleItem* item) {
  if (item != Song()) return;
  for (tagOpusStage* stage : SongOpus.stages) AddStageItem(stage);
}

TSegmentItem* TUseStylePanel::AddStageItem(tagOpusStage* stage) {
  TStyleItem* song = Song();
  if (!song || !stage) return nullptr;
  // The number is zero-based within the kind's class: with two rows of that class already present,
  // the new one gets 2. It has to be counted before the new item joins the children.
  int number = 0;
  for (TCommonItem* c : song->Children)
    if (NumberClass(static_cast<TSegmentItem*>(c)->SegmentKind) == NumberClass(stage->kind)) ++number;
  auto* item = new TSegmentItem(song, stage->kind, false, stage->volume, int8_t(number), stage->BarCount(),
                                StageButtons(stage->kind), int8_t(stage->variant));
  song->InsertSegment(-1, item, stage->BarCount());
  for (tagTrack* part : stage->parts) item->AddTrack(nullptr, part, -1, false, PartButtons(stage->kind, true));
  return item;
}

// The style is taken from the pattern's first part and matters only when InsertStageRow has to
// create the song item. A pattern without parts passes null.
TSegmentItem* TUseStylePanel::InsertStageItem(int index, TSegmentItem* pattern, int bars) {
  if (!pattern) return nullptr;
  tagProStyle* style = pattern->Children.empty() ? nullptr : static_cast<TTrackItem*>(pattern->Children.front())->Source;
  return InsertStageRow(index, pattern->SegmentKind, pattern->Variant, pattern->Volume, bars, style);
}

// The song stage must already stand at this index, because the row's parts are read from it
// through StageAt. A negative or too large index appends.
TSegmentItem* TUseStylePanel::InsertStageRow(int index, int8_t kind, int8_t variant, int8_t volume, int bars,
                                             tagProStyle* style) {
  TStyleItem* song = Song();
  if (!song) {
    song = NewStyleItem(style, 0);
    ::SongStyleItem = song;
  }
  const int count = int(song->Children.size());
  const int cls = NumberClass(kind);
  int number = 0;
  const bool append = index < 0 || index >= count;
  for (int i = 0; i < (append ? count : index); ++i)
    if (NumberClass(static_cast<TSegmentItem*>(song->Children[size_t(i)])->SegmentKind) == cls) ++number;
  if (!append)
    for (int i = index; i < count; ++i) {
      // Later rows of the same class move up by one to make room. Inserting class A at index 1 of
      // A A B A gives the new row number 1, and the two A rows after it go from 1 and 2 to 2 and
      // 3.
      auto* s = static_cast<TSegmentItem*>(song->Children[size_t(i)]);
      if (NumberClass(s->SegmentKind) == cls) ++s->Number;
    }
  const int at = append ? count : index;
  auto* item = new TSegmentItem(song, kind, false, volume, int8_t(number), bars, StageButtons(kind), variant);
  if (tagOpusStage* stage = StageAt(at))
    for (tagTrack* part : stage->parts) item->AddTrack(nullptr, part, -1, false, PartButtons(kind, false));
  if (song->IsUnfold()) {
    ++TotalRows;
    // Taken before the insertion, while TopItem still has its old index. A stage inserted at or
    // above the top one pushes it down a row, so TopRow follows and the view stays where it was.
    // With the song item on top nothing needs to shift.
    const int topStage = StageIndexOfItem(TopItem);
    if (TopItem && TopItem != song && at <= topStage) ++TopRow;
  }
  song->InsertSegment(append ? -1 : at, item, bars);
  return item;
}

TTrackItem* TUseStylePanel::AddPartItem(TSegmentItem* stage, tagTrack* part, int index) {
  if (!stage || !part) return nullptr;
  tagProStyle* source = ::FindStyle(part->styleKind, part->styleId);
  if (!source) return nullptr;
  const size_t before = stage->Children.size();
  TTrackItem* item = stage->AddTrack(source, part, index, false, PartButtons(stage->SegmentKind, false));
  // The rows are counted from the growth of the child list, and only when both the stage and the
  // song are unfolded, since hidden parts take no room.
  if (item && stage->IsUnfold() && stage->Parent && stage->Parent->IsUnfold())
    TotalRows += int(stage->Children.size() - before);
  return item;
}

int TUseStylePanel::StageIndexOfItem(TCommonItem* item) const {
  TStyleItem* song = Song();
  if (!item || !song || item == song) return -1;
  // A part answers for its stage. The song item, null and items outside this tree all give -1.
  if (item->ItemKind == ITEM_KIND_TRACK) item = item->Parent;
  auto it = std::find(song->Children.begin(), song->Children.end(), item);
  return it == song->Children.end() ? -1 : int(it - song->Children.begin());
}

TSegmentItem* TUseStylePanel::StageItem(int index) const {
  TStyleItem* song = Song();
  if (!song || index < 0 || index >= int(song->Children.size())) return nullptr;
  return static_cast<TSegmentItem*>(song->Children[size_t(index)]);
}

void TUseStylePanel::SelectStage(int index) {
  TStyleItem* song = Song();
  if (!song) return;
  TSegmentItem* stage = StageItem(index);
  if (!stage) {
    SelectItem(nullptr, -1);
    return;
  }
  // The song must be unfolded first, or the walk below over visible items would not reach the
  // stage.
  if (!song->IsUnfold()) ToggleFold(song, RowOf(song));
  int row = 0;  // from the song item down
  // Counts the visible rows down to the stage. If the first stage shows three parts, the second
  // stage is 5 rows below the song item; with the song item at row -2 after scrolling, it is
  // selected at row 3.
  for (TCommonItem* i = song; i && i != stage; i = NextVisibleItem(i)) ++row;
  int songRow = RowOf(song);
  if (songRow == INT32_MIN) songRow = 0;
  SelectItem(stage, songRow + row);
  ScrollSelectedIntoView();
}

void TUseStylePanel::SelectItem(TCommonItem* item, int row) {
  // Remembered before the base changes the selection, so the canvas is told only when a different
  // stage becomes selected. Selecting a part leaves the canvas selection alone.
  TCommonItem* was = SelectedItem && SelectedItem->ItemKind == ITEM_KIND_SEGMENT ? SelectedItem : nullptr;
  if ((!item || item == Song()) && Content) Content->SelectStage(-1);
  TStylePanel::SelectItem(item, row);
  if (SelectedItem && SelectedItem->ItemKind == ITEM_KIND_SEGMENT && SelectedItem != was && Content)
    Content->SelectStage(StageIndexOfItem(SelectedItem));
}

void TUseStylePanel::RevealPartItem(TTrackItem* item) {
  if (!item || !item->Parent) return;
  TStyleItem* song = Song();
  if (song && !song->IsUnfold()) ToggleFold(song, RowOf(song));
  // Both levels are unfolded, outer first, before the part's row is asked for, because each
  // unfolding can move it.
  if (!item->Parent->IsUnfold()) ToggleFold(item->Parent, RowOf(item->Parent));
  SelectItem(item, RowOf(item));
  ScrollSelectedIntoView();
}

void TUseStylePanel::AddStyleItem(TStyleItem* item) {
  TStylePanel::AddStyleItem(item);
  if (!item) return;
  // Merging changes stage indexes, so it comes before the MIDI map is built. A map that already
  // has tracks is left as it is.
  MergeEqualStages(0, false);
  if (SongMidi->tracks.empty()) SongMidi->SyncWithOpus();
}

// ---- Drag and drop ----

bool TUseStylePanel::DragOver(int x, int y) {
  uint16_t code = 0;
  TCommonItem* hit = HitTest(x, y - TreeTop(), code);
  TCommonItem* target = nullptr;
  int row = -1;
  if (hit && DragItem) {
    switch (DragItem->ItemKind) {
      case ITEM_KIND_TRACK:
        row = (y - TreeTop()) / RowHeight;
        target = DropTarget(hit, row);
        break;
      case ITEM_KIND_STYLE:
        // A whole style lands on the song item whichever row is under the pointer. Rows count from
        // the top of the view, so the song item's row is -TopRow.
        if (Song() && static_cast<TStyleItem*>(DragItem)->SegmentCount[0] > 0) {
          target = Song();
          row = -TopRow;
        }
        break;
      default: {
        const int a = DragItem->GetSegmentKind(), b = hit->GetSegmentKind();
        // A segment can replace a stage of its own kind, and melody kinds can replace one another.
        // Part rows do not accept it.
        if (hit->ItemKind == ITEM_KIND_SEGMENT && (a == b || (IsMelodyKind(a) && IsMelodyKind(b)))) target = hit;
        row = (y - TreeTop()) / RowHeight;
        break;
      }
    }
  }
  StartAutoUnfold(hit, target);
  // UseItem takes its target from this mark, so a refused position must mark null.
  MarkItem(target, row);
  return target != nullptr;
}

void TUseStylePanel::UseItem() {
  TCommonItem* dragged = DragItem;
  TCommonItem* target = MarkedItem;
  if (!dragged || !target) return;
  StopAudition(STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  if (dragged->ItemKind == ITEM_KIND_STYLE) {
    PostToMain(UM_USE_STYLE, 1, LPARAM(dragged));
  } else if (dragged->ItemKind == ITEM_KIND_TRACK) {
    auto* stage = static_cast<TSegmentItem*>(target->ItemKind == ITEM_KIND_TRACK ? target->Parent : target);
    auto* part = static_cast<TTrackItem*>(dragged);
    if (!part->Part) return;
    // Edited as a copy, so the dragged item's own record keeps its group and channel.
    tagTrack copy = *part->Part;
    int replace = -1;
    // Channel 9, counted from zero, is the General MIDI percussion channel. A dropped drum part
    // replaces the stage's first drum part instead of joining it; parts on other channels are
    // added.
    if (copy.srcChannel == 9)
      for (TCommonItem* c : stage->Children) {
        const tagTrack* p = static_cast<TTrackItem*>(c)->Part;
        if (p && p->srcChannel == 9) {
          replace = SongMidi->IndexOfTrack(p->group, p->channel);
          break;
        }
      }
    if (replace < 0) {
      // Nothing is replaced, so the part goes in with group 0xFF and its source channel.
      copy.group = 0xFF;
      copy.channel = copy.srcChannel;
    }
    const int s = StageIndexOfItem(stage);
    const int first = GetStageFirstBar(s);
    // The range is inclusive: a stage of 4 bars starting at bar 8 covers bars 8 to 11.
    EditParts(first, first + stage->Bars - 1, ITEM_KIND_TRACK, &copy, replace, stage->SegmentKind);
  } else if (dragged->ItemKind == ITEM_KIND_SEGMENT) {
    ChangeStageSegment(StageIndexOfItem(target), static_cast<TSegmentItem*>(dragged));
  }
}

// ---- Deleting a row ----

void TUseStylePanel::DeleteItem(TCommonItem* item, int row) {
  if (!item) return;
  StopAudition(STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  if (item->ItemKind == ITEM_KIND_TRACK) {
    auto* stage = static_cast<TSegmentItem*>(item->Parent);
    const tagTrack* p = static_cast<TTrackItem*>(item)->Part;
    const int s = StageIndexOfItem(stage);
    if (!p || s < 0) return;
    const int first = GetStageFirstBar(s);
    // A null part together with an old track index asks EditParts for removal over the stage's
    // bars.
    EditParts(first, first + stage->Bars - 1, ITEM_KIND_TRACK, nullptr, SongMidi->IndexOfTrack(p->group, p->channel),
              stage->SegmentKind);
  } else if (item->ItemKind == ITEM_KIND_SEGMENT) {
    DeleteStage(StageIndexOfItem(item));
    // When the last stage goes, the song item goes too, and the global pointer is reset with it.
    // InsertStageRow creates a new song item when the next stage arrives.
    if (Song() && Song()->Children.empty()) {
      Clear();
      ::SongStyleItem = nullptr;
      Invalidate();
    }
  } else {
    (void)row;
  }
}
