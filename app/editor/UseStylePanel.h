// The arrangement panel "使用风格": the song as a style tree (the song item SongStyleItem, one
// stage item per stage in song order, one part item per part of the stage, borrowing the
// song's part records), and every edit of the arrangement made from it or through it: styles
// and segments applied, parts added, replaced, deleted and given another sound, stage and part
// volumes, stage and bar-range edits, the song rebuilt from the template, auditions and the
// count-in, and the undo and redo of all of these.
//
// Every edit keeps one order: the stages (SongOpus) first, then the program's audio bars of
// tracks 1 up (track 0 is never touched), then the engine (MM_AudioMove after the program's
// bars), then the MIDI track map (SongMidi), then the panels. Stage item i always stands for
// song stage i. Each edit that records undo records exactly one step in model::UndoHistory,
// read back by UndoRedo.
//
// The main window creates the panel once and sets Content right after the canvas exists; it
// hands the codes 0x40-0x62 and 0xA0-0xA2 to UndoRedo. User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "AudioTrack.h"
#include "Compose.h"
#include "MidiTrack.h"
#include "StylePanel.h"

class TContentPanel;
namespace model {
struct tagUndoLite;
}

// The bar-range edits, and the kind of edit RefreshAfterEdit is told.
enum : int { BAR_EDIT_DELETE = 3, BAR_EDIT_MOVE = 4, BAR_EDIT_COPY = 5 };

// A part's place in the song, as the part-edit records keep it: the first and last bar of its
// stage and its index in the stage's part list.
constexpr int32_t PartPosition(int first, int last, int index) {
  return int32_t(uint32_t(first & 0xFFF) | uint32_t(last & 0xFFF) << 12 | uint32_t(index & 0xFF) << 24);
}
constexpr int PositionFirst(int32_t p) { return int(uint32_t(p) & 0xFFF); }
constexpr int PositionLast(int32_t p) { return int(uint32_t(p) >> 12 & 0xFFF); }
constexpr int PositionIndex(int32_t p) { return int(uint32_t(p) >> 24); }
// A MIDI track by index and head (flags, volume, pan), -1 for none.
int32_t MidiTrackRef(int index);
constexpr int RefIndex(int32_t ref) { return ref < 0 ? -1 : int(uint32_t(ref) & 0xFF); }

class TUseStylePanel : public TStylePanel {
 public:
  explicit TUseStylePanel(TComponent* AOwner);
  ~TUseStylePanel() override;
  UnicodeString ClassName() const override { return u"TUseStylePanel"; }

  TContentPanel* Content = nullptr;  // the canvas; set by the main window
  TTimer* AuditionTimer = nullptr;   // owned; stops a stage or part audition
  bool PickupAllowed = true;         // a pick-up bar may be put before the first stage
  std::vector<tagProStyle*> UsedStyles;  // not owned, in order of first use

  // ---- Overrides of the style panel, in its order ----
  void Reload() override {}
  void DeleteItem(TCommonItem* item, int row) override;
  // Fills the song item with one stage item per song stage.
  void FillStyleItem(TStyleItem* item) override;
  void SelectItem(TCommonItem* item, int row) override;
  // Rows cannot be dragged out of this panel.
  bool CanSelectItem() override { return true; }
  void DropItem(int32_t) override { UseItem(); }
  bool DragOverItem(int x, int y) override { return DragOver(x, y); }
  void Audition(TCommonItem* item, int tempo) override;
  // The slider (0-127, 0-100) and the mute toggle (0x80) of the base.
  void SetItemVolume(TCommonItem* item, int value) override;
  void AddStyleItem(TStyleItem* item) override;
  bool ComposeBacking(uint8_t* data, uint32_t* length) override { return MakeCountIn(data, length); }
  void StopAudition(uint32_t mask) override;
  // The row buttons of a part: another instrument, or another texture, for the part over its
  // stage (selectFirst: the hot row is selected first).
  void InstrumentClick(intptr_t selectFirst) override;
  void TextureClick(intptr_t selectFirst) override;
  void Dispatch(TMessage& m) override;

  // ---- The tree ----
  TSegmentItem* AddStageItem(model::tagOpusStage* stage);
  TSegmentItem* InsertStageItem(int index, TSegmentItem* pattern, int bars);
  // The same from a stage's own head (undo has no pattern item); style for a new song item.
  TSegmentItem* InsertStageRow(int index, int8_t kind, int8_t variant, int8_t volume, int bars, tagProStyle* style);  TTrackItem* AddPartItem(TSegmentItem* stage, tagTrack* part, int index);
  int StageIndexOfItem(TCommonItem* item) const;
  TSegmentItem* StageItem(int index) const;
  void SelectStage(int index);
  void RevealPartItem(TTrackItem* item);
  bool CanDragItem() const { return false; }
  bool DragOver(int x, int y);
  void UseItem();

  // ---- Styles and segments ----
  void ApplyStyle(TStyleItem* style);
  void ApplySegment(TSegmentItem* stage, TSegmentItem* source);
  void RemoveStage(TSegmentItem* stage, bool withAudio);
  bool MergeEqualStages(int from, bool withAudio);
  void UpdatePickupBar(int from, bool withEngine);
  void UpdateUsedStyles();
  void ApplySegmentToBars(int first, int last, bool withUndo, TSegmentItem* segment);
  void ChangeStageSegment(int stage, TSegmentItem* segment);

  // ---- Parts ----
  void SetPartSound(int first, int last, int origin, uint8_t channel, uint8_t program, uint8_t port, int midiTrack);
  void EditParts(int first, int last, int origin, const tagTrack* part, int oldTrack, int kindFilter);
  void DeleteAllMidiTracks(bool withUndo);

  // ---- Volumes ----
  void SetTrackEvent(TCommonItem* item, int8_t value);
  void SetVolume(int stage, TCommonItem* item, int8_t value, bool withUndo);

  // ---- Stages and bars ----
  int SplitStageAt(int bar);
  // False (nothing changed) when the song would pass its bar limit.
  bool InsertStageAt(int bar, TSegmentItem* segment);
  void DeleteStage(int index);
  void PushBarRangeUndo(int code, int first, int count, int target);
  void EditBarRange(int first, int last, int operation, int target);
  // False (nothing changed) for no pattern or a full song; the caller then cancels its bracket.
  bool InsertBar(int bar);
  // Whether InsertBar has a pattern for the bar and room in the song.
  bool CanInsertBar(int bar);
  void RemoveBarRange(int first, int last, bool withAudio);
  void RebuildSong(TStyleItem* style, int preset);

  // ---- Audition and count-in ----
  void AuditionTimerTick();
  bool MakeCountIn(uint8_t* data, uint32_t* length);

  // ---- Undo ----
  void UndoRedo(bool undo);

 private:
  TStyleItem* Song() const { return RootItems.empty() ? nullptr : RootItems.front(); }
  void SendToMain(uint32_t msg, WPARAM w, LPARAM l);
  bool Vertical() const;
  void Relayout();
  void RepaintAll();
  // Refuses (with the message) an edit that would take the song past its bar limit.
  bool RefuseLength(int added);
  // The stage i and, when given, its row (item, null without one).
  void RemoveStageAt(int i, TSegmentItem* item, bool withAudio);
  void UndoBars(model::tagUndoLite* r, bool undo);
  void UndoParts(model::tagUndoLite* r, bool undo);
  void UndoSongStyle(model::tagUndoLite* r, bool undo);
  void UndoVolume(model::tagUndoLite* r, bool undo);
  void UndoAllMidi(model::tagUndoLite* r, bool undo);
  // The editor and the panel after a part edit over stages from a (bars first..last).
  void AfterPartEdit(int a, int first, int last, int oldIndex, int newIndex, bool relayout, bool editParts);
  void InsertStageCopy(int index, const model::tagOpusStage* stage);
  void AssignTemplate();
  // The first accompaniment or fill of the chosen style, the pattern of last resort.
  static TSegmentItem* FirstMelodySegment();
};

// Whether any MIDI track plays on an instrument (port below 255).
bool SongHasMidiTracks();
// A part of a stage leaves that stage's entry in the track's stage list.
void RemoveTrackStage(model::TMidiTrack* track, int stage);
// Composes the part item (of the song's tree) alone (data: in its room, out its length); 0 or the library's error.
int ComposePart(TCommonItem* item, uint32_t* length, uint8_t* data, int first, int count);
// What a changed part sends the engine: 0 when switched off, its stage's share, 0-127.
int PartLevel(int8_t partVolume, int8_t stageVolume);

// The copies made of a stage's bars and audio for undo (either list may be null).
void CopySongBars(int first, int last, model::TOpusStageList* stages, model::TAudioTrackList* audio, bool flag);
