// The side panel that shows style trees as rows (the style library, the custom style and the
// song's arrangement derive from it): geometry, hit testing and hover, folding, selection,
// deletion, scrolling and painting; the rows' commands (press, release, popup menu, downloads,
// collecting, the volume slider, the brush, drags between panels); and the audition of a style,
// a segment or a part.
//
// Its owner (the main window) binds the panel's OnMouseMove and OnMouseUp and forwards them as
// UM_PANEL_MOUSE_MOVE and UM_PANEL_MOUSE_UP, drives drags through the drag state of
// MainFormUnit and calls UpdateDragRect; the panel posts its commands (UM_BEGIN_BRUSH_DRAG,
// UM_USE_STYLE, UM_SAVE_LOCAL_STYLE, UM_SHARE_STYLE, UM_SCORE_STYLE) to the main window.
// Those messages carry pointers into the panel's trees: a receiver checks HoldsItem and
// FindStyle first, since a rebuild queued before them frees the items.
#pragma once
#include <cstdint>
#include <vector>

#include "Globalunit.h"
#include "MenuUnit.h"
#include "SkinTrackBar.h"
#include "Styleitem.h"
#include "ToolpalPanel.h"

constexpr unsigned AUTO_UNFOLD_DELAY = 1500;  // ms over a folded drop target before it opens
constexpr unsigned AUTO_SCROLL_FIRST = 500, AUTO_SCROLL_NEXT = 200;
constexpr int DRAG_STYLE_ITEM = 3;

// The audition's chord table: [mode][progression][bar], root << 2 | type.
extern const uint8_t AuditionChords[2][4][4];

class TStylePanel : public TToolpalPanel {
 public:
  explicit TStylePanel(TComponent* AOwner);
  ~TStylePanel() override;
  UnicodeString ClassName() const override { return u"TStylePanel"; }

  // ---- Overrides of the side panel, in its order ----
  void Paint() override;
  void AppMouseMove(MSG& msg, bool& handled) override;
  // The press on the panel: rows, buttons, the popup menu (the edge drag first).
  void BeginEdgeDrag(TMessage& m) override;
  void LayoutTitleButtons(TMessage& m) override;
  // The drag feedback of the main window (moving), and the drop on release.
  bool UpdateDragRect(bool moving, int32_t extra) override;

  // ---- The operations the derived panels fill in, in their order ----
  virtual void Reload() = 0;
  virtual void Clear();
  virtual void DeleteItem(TCommonItem* item, int row);
  virtual void FillStyleItem(TStyleItem*) {}
  virtual void SelectItem(TCommonItem* item, int row);
  virtual bool CanSelectItem() = 0;
  virtual void DragAutoScroll(int x, int y);
  virtual void DropItem(int32_t) {}
  virtual bool DragOverItem(int, int) { return false; }
  virtual void ToggleCollect(TStyleItem* item);
  // tempo in beats per minute, negative: the style's own.
  virtual void Audition(TCommonItem* item, int tempo);
  // 0-127 a part's volume (0-100 a segment's); 0x80 toggles a part's mute.
  virtual void SetItemVolume(TCommonItem* item, int value);
  virtual void DblClick();
  virtual void CollectClick(intptr_t) {}
  virtual void InstrumentClick(intptr_t) {}
  virtual void TextureClick(intptr_t) {}
  virtual void ImportSegmentClick(intptr_t) {}
  virtual void BeginRename(intptr_t) {}
  virtual void SelectedItemClicked(bool) {}
  virtual void UMPanelMouseUp(TMessage& m);
  // Shows this one tree (owned from then on), unfolded.
  virtual void AddStyleItem(TStyleItem* item);
  // The backing for a recording, into data (size: in the room, out the bytes); false for none.
  virtual bool ComposeBacking(uint8_t*, uint32_t*) { return false; }
  // 0: this panel's audition; else asks the main window to stop what the STOP_* mask names.
  virtual void StopAudition(uint32_t mask);
  virtual void SetDragItem(TCommonItem* item) { DragItem = item; }
  // Repaints every visible row, as Paint does.
  virtual void RepaintRows();

  // ---- Everything else ----
  void Relayout();
  TStyleItem* NewStyleItem(tagProStyle* style, uint32_t buttonMask);
  void ScrollToRow(int row, bool moveBar);
  void UpdateScrollBar();
  void ScrollSelectedIntoView();
  static TCommonItem* NextVisibleItem(TCommonItem* item);
  static TCommonItem* PrevVisibleItem(TCommonItem* item);
  // y from the tree's top (client y - the header); null for no row, the icon, the body or a button.
  TCommonItem* HitTest(int x, int y, uint16_t& code);
  void SetHotItem(TCommonItem* item, int row, uint16_t code);
  void RepaintRow(TCommonItem* item, int row, int parts);
  void ToggleFold(TCommonItem* item, int row);
  void MarkItem(TCommonItem* item, int row);
  // The item is one of this panel's trees (a posted pointer may be stale).
  bool HoldsItem(const TCommonItem* item) const;
  // The client rectangle of visible row r.
  TRect RowRect(int row) const;
  int TreeTop() const { return m_headerHeight; }

  // ---- The rows' commands (menu handlers take the menu's tag; row buttons pass 0) ----
  void ShowVolumeBar(intptr_t selectFirst);
  void CloseVolumeBar();
  void FoldHotItem(intptr_t = 0);
  void ToggleHotMute(intptr_t = 0);
  void AuditionHotItem(intptr_t = 0);
  void StopAuditionCommand(intptr_t = 0);
  void DeleteHotItem(intptr_t = 0);
  void BrushCommand(intptr_t selectFirst);
  void UseInCustomStyle(intptr_t = 0);
  void UseInSong(intptr_t = 0);
  void SaveLocalCommand(intptr_t = 0);
  void DownloadHotStyle(intptr_t = 0);
  void DownloadAllStyles(intptr_t = 0);
  void CancelDownloads(intptr_t = 0);
  void BeginDragImage(TCommonItem* item);
  // The segment a dragged part may land in over item (row moved up to the segment's), or null.
  TSegmentItem* DropTarget(TCommonItem* item, int& row);
  // A copy of the dragged part into the segment, selected.
  TTrackItem* DropPart(TSegmentItem* segment, TTrackItem* part, bool owns);
  void StartAutoUnfold(TCommonItem* item, TCommonItem* target);
  void DragTimerTick(TObject* sender);
  // The row menu of the hot item, into PopupMenuPanel.
  void BuildPopupMenu();

  void Dispatch(TMessage& m) override;

  // ---- State (read by the derived panels, the main window and the tests) ----
  TCommonItem* TopItem = nullptr;
  TCommonItem* HotItem = nullptr;
  TCommonItem* SelectedItem = nullptr;
  TCommonItem* PressedItem = nullptr;
  TCommonItem* DragItem = nullptr;
  TCommonItem* MarkedItem = nullptr;
  TCommonItem* AuditionItem = nullptr;
  int32_t VisibleRows = 0;
  int32_t TotalRows = 0;
  int32_t RowHeight = STYLE_ROW_HEIGHT;
  int32_t HotRow = -1;
  int32_t SelectedRow = -1;
  int32_t TopRow = 0;
  int32_t MarkedRow = -1;
  int32_t HotZone = 0;
  bool Auditioning = false;
  int32_t PressX = 0, PressY = 0;
  std::vector<TStyleItem*> RootItems;  // owned, in display order
  TTimer* DragTimer = nullptr;
  TSkinTrackBar* VolumeBar = nullptr;
  TWinControl* RenameEdit = nullptr;  // a derived panel's; the base hides it
  TSkinScrollBar* ScrollBar() const { return m_scrollBar; }

 protected:
  void CreateWnd() override;
  void ComputeVisibleRows();
  void PlaceScrollBar();
  // Rows shown by the item's unfolded descendants.
  static int VisibleDescendants(const TCommonItem* item);
  // The visible row of item counted from TopItem (may be negative or past the end); INT32_MIN
  // when it is not visible at all (inside a folded parent).
  int RowOf(const TCommonItem* item) const;
  void PostToMain(uint32_t msg, WPARAM w, LPARAM l);
  void HoverMove(TMessage& m);
  void PanelMouseLeave(TObject*);
  void WMVScroll(TMessage& m);
  void WMMouseWheel(TMessage& m);
  void ClearHot() { SetHotItem(nullptr, -1, 0); }
  void FreeDragTimer();

 private:
  void DownloadOne(int id, tagProStyle* style, int& last, bool& asked);
};

// ---- The audition's request, built without a window ----

// One audition section and its parts, as CM_Compose takes them.
struct AuditionRequest {
  std::vector<tagStage> stages;
  std::vector<std::vector<tagComposeTrack>> parts;
  std::vector<std::vector<uint8_t>> chords;
  int tempo = 0;
  // Points stages at their parts and chords (after copying or moving the request).
  void Link();
};
// The request for item: seed the time in seconds (key and progressions), songKey 0-11 or
// negative, tempo negative for the style's own.
AuditionRequest BuildAudition(TCommonItem* item, int64_t seed, int songKey, int tempo);
// The seconds since 1970 the audition is seeded with; tests set their own.
extern int64_t (*AuditionClock)();
