// The custom style panel "预编风格": the one style tree new songs are built from
// (CurrentStyleItem). The user starts it empty or from a whole style, drags segments and parts
// in from the style library, reorders and deletes segments and parts, changes instruments,
// auditions it and saves it as a local style.
//
// Changes that alter style data go to the composition library's temporary style (-1, 0) until
// the custom style is saved; while a part takes its data from it the style is unsaved and
// AskSaveCustomStyle runs before anything replaces the tree. The main window creates one panel,
// calls LoadStyle for UM_USE_STYLE (wParam 0), InsertSegment from the segment import dialog,
// HasUnsavedStyle before it closes and ComposeBacking for the count-in beat; the panel sends it
// UM_SAVE_LOCAL_STYLE and UM_NEW_PROJECT and posts UM_IMPORT_SEGMENT and UM_SET_TEMPO_OR_METER.
#pragma once
#include "StylePanel.h"

// The custom style's row, its segments' and its parts' buttons (before the kind's extras).
constexpr uint32_t CUSTOM_ROOT_BUTTONS = ITEM_BUTTON_INSTRUMENT | ITEM_BUTTON_SAVE_LOCAL;
constexpr int MAX_EDGE_SEGMENTS_PER_MODE = 4;  // intros or outros of one key mode

class TPreStylePanel : public TStylePanel {
 public:
  explicit TPreStylePanel(TComponent* AOwner);
  ~TPreStylePanel() override;
  UnicodeString ClassName() const override { return u"TPreStylePanel"; }

  // ---- Overrides, in the base's order ----
  bool CanResizeHeight() override { return true; }
  void Reload() override;
  void Clear() override;
  void DeleteItem(TCommonItem* item, int row) override;
  void FillStyleItem(TStyleItem* item) override;
  bool CanSelectItem() override { return true; }
  // shift: the drop's PANEL_SHIFT_* state.
  void DropItem(int32_t shift) override;
  bool DragOverItem(int x, int y) override;
  void InstrumentClick(intptr_t selectFirst) override;
  void TextureClick(intptr_t selectFirst) override;
  void ImportSegmentClick(intptr_t) override;
  void AddStyleItem(TStyleItem* item) override;
  bool ComposeBacking(uint8_t* data, uint32_t* length) override;

  // Shows the style as the custom style; a style FindStyle does not know changes nothing.
  void LoadStyle(int32_t kind, int32_t id);
  // Takes over a segment the MIDI segment import built (owned from then on).
  void InsertSegment(TSegmentItem* segment);
  // The parts whose source is from play the temporary style (-1, 0) from now on: it took a
  // copy of from's data.
  void SwitchPartsToTemp(const tagProStyle* from);
  bool HasUnsavedStyle() const;
  // The save question before the custom style is replaced; false: the user cancelled, or the
  // save did not happen (the unsaved style stays).
  bool AskSaveCustomStyle();
  void NewCustomStyle(TObject* = nullptr);

  // Where a segment dragged in from another panel may land over hovered: hovered itself, the
  // root, or null when its kind (or key mode) is full.
  TCommonItem* SegmentDropTarget(TCommonItem* hovered);
  // Indexes among the root's segments, of one kind and key mode.
  void MoveSegment(int from, int to);
  void SwapSegments(int a, int b);
  // A copy of source at index (outside the segments: at the end of its kind and key mode).
  TSegmentItem* InsertSegmentCopy(int index, TSegmentItem* source);
  // False, with the message, while the song's arrangement plays that segment of (kind, id).
  bool CanDeleteTempSegment(int32_t kind, int32_t id, int segmentKind, int variant);

  TStyleItem* Root() const { return RootItems.empty() ? nullptr : RootItems.front(); }

  // [0] major variants 0-3, [1] minor 4-7.
  int32_t IntroCounts[2] = {0, 0};
  int32_t OutroCounts[2] = {0, 0};

 private:
  int32_t* EdgeCounts(int kind) { return kind == 2 ? IntroCounts : kind == 3 ? OutroCounts : nullptr; }
  void CountEdgeSegments();
  void SendToMain(uint32_t msg, WPARAM w, LPARAM l);
  TSegmentItem* FindEqualSegment(const TSegmentItem* dropped) const;
  void DeleteRow(TCommonItem* item, int row);
};

// The row buttons of the custom style's segments and parts of a kind.
uint32_t CustomSegmentButtons(int kind);
uint32_t CustomPartButtons(int kind);
// The temporary style's record (-1, 0) in the temporary list, added when there is none.
tagProStyle* TempStyleRecord();

// The seconds Reload seeds its choice of a recommended style with; tests set their own.
extern int64_t (*CustomStyleClock)();

// The texture dialog for one part, in replace mode: the editor's (a library above this one),
// which the program sets at start-up. Arguments as the part plays now (channel: its source
// part number; program: its program in its source style); true when the user chose a texture,
// with the choice filled. Unset, the texture button only selects the row.
struct TTextureChoice;
extern bool (*PartTextureDialog)(int variant, int channel, tagProStyle* style, int trackProgram, int trackPort,
                                 int program, uint8_t mask, TTextureChoice* choice);
