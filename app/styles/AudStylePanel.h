// The style library "风格库": every style of the song's time signature in five lists (recommended,
// published, shared, local, collected) chosen by title-bar tabs, narrowed and ordered by the
// filter bar, as trees of segments and parts. It answers the service's style results (new
// information, a finished download, the recommended list), deletes and renames local styles
// in place, and collects styles and textures.
//
// The main window creates one, forwards it the service results about styles (UM_SERVICE_RESULT
// with REPLY_STYLE_INFO, REPLY_STYLE_DOWNLOADED, REPLY_RECOMMENDED_LIST) and calls RefreshList
// after a local style was saved. Downloads this panel asks for answer to its own window.
#pragma once
#include "StylePanel.h"
#include "StyleSelPanel.h"

constexpr int LIST_RECOMMENDED = 0, LIST_PUBLISHED = 1, LIST_SHARED = 2, LIST_LOCAL = 3, LIST_COLLECTED = 4;
constexpr uint32_t REPLY_STYLE_INFO = 100, REPLY_STYLE_DOWNLOADED = 102, REPLY_RECOMMENDED_LIST = 106;

class TAudStylePanel : public TStylePanel {
 public:
  explicit TAudStylePanel(TComponent* AOwner);
  ~TAudStylePanel() override;
  UnicodeString ClassName() const override { return u"TAudStylePanel"; }

  bool CanResizeHeight() override { return true; }
  void LayoutTitleButtons(TMessage& m) override;
  void Reload() override;
  void DeleteItem(TCommonItem* item, int row) override;
  bool CanSelectItem() override;
  void DragAutoScroll(int, int) override {}
  void Audition(TCommonItem* item, int tempo) override;
  void DblClick() override;
  void CollectClick(intptr_t) override;
  void BeginRename(intptr_t selectFirst) override;
  void SelectedItemClicked(bool pressed) override;

  // Shows the local list after a save: a rebuild when it is shown, else (show) its tab.
  void RefreshList(bool show);
  void TabClick(TObject* button);
  void ToggleFilterBar(TObject* = nullptr);
  void FillStyleList();
  TStyleItem* BuildStyleItem(tagProStyle* p);
  TStyleItem* BuildFilteredStyleItem(tagProStyle* p);
  // The new name into the local style's record (at most 39 UTF-8 bytes, cut on a character).
  void CommitRename();
  void HideRename();

  void UMServiceResult(TMessage& m);
  void UMServiceError(TMessage& m);
  void UMStyleListChanged(TMessage& m);
  void Dispatch(TMessage& m) override;

  int32_t ListKind = LIST_RECOMMENDED;
  bool DoubleClickSeen = false;
  TTimer* RenameTimer = nullptr;
  TStyleSelPanel* FilterBar = nullptr;
  TEdit* Edit() const { return static_cast<TEdit*>(RenameEdit); }

 private:
  uint32_t StyleRowButtons(tagProStyle* p) const;
  void AddStyleSegments(TStyleItem*& item, tagProStyle* p, bool filtered);
  void InsertRootItem(TStyleItem* item, size_t index);
  void AppendStyleItem(tagProStyle* p);
  void RefreshStyleRows(TStyleItem* item);
  void EditKeyDown(TObject*, WORD& key, TShiftState);
  void EditChange(TObject*);
  void EditMouseDown(TObject*, TMouseButton b, TShiftState, int x, int y);
  void EditMouseUp(TObject*, TMouseButton, TShiftState, int, int);
  void EditMouseMove(TObject*, TShiftState, int x, int y);
  bool FMakerParts = false;
};

