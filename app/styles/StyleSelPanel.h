// The fold-down bar at the top of the style library: a genre filter, an instrument filter and a
// sort key with its order, on three pages chosen by header tabs ("分类", "乐器", "排序"). The
// choice lives in GenreFilter, InstrumentFilter, SortKey and SortOrder; after every change the
// bar posts UM_STYLE_LIST_CHANGED to its parent, which rebuilds its tree.
#pragma once
#include <vector>

#include "CKBox.h"
#include "ComboBoxComponent.h"

constexpr int FILTER_TAB_INSTRUMENTS = 0, FILTER_TAB_GENRES = 1, FILTER_TAB_SORT = 2;
constexpr int STYLE_SORT_NUMBER = 0, STYLE_SORT_SCORE = 1, STYLE_SORT_TEMPO = 2;
constexpr int SORT_DESCENDING = 0, SORT_ASCENDING = 1;
constexpr int GENRE_OTHER = -2;  // published and shared styles with a code above 8, and local styles
constexpr int GENRE_ALL_OR_NONE = -3;

// A check box of the filter pages: a genre (its code in Tag) or an instrument group.
class SearchItem : public TCKBox {
 public:
  explicit SearchItem(TComponent* AOwner) : TCKBox(AOwner) {}
  UnicodeString ClassName() const override { return u"SearchItem"; }
  int Count = 0;
  uint8_t Programs[24] = {};
};

class TStyleSelPanel : public TPanel {
 public:
  explicit TStyleSelPanel(TComponent* AOwner);
  ~TStyleSelPanel() override;
  UnicodeString ClassName() const override { return u"TStyleSelPanel"; }

  // All ten genres, no instrument, laid out again; the sort stays.
  void Reset();
  // The height the bar needs for its current page at its width.
  int LayoutItems();

  std::vector<int> GenreFilter;       // codes of the ticked genres, in list order
  std::vector<int> InstrumentFilter;  // programs of the ticked instrument
  int SortKey = STYLE_SORT_NUMBER;
  int SortOrder = SORT_ASCENDING;
  int CurrentTab = FILTER_TAB_SORT;
  int HoverTab = -1;
  TRect ContentRect;

  std::vector<SearchItem*> GenreItems;       // the ten genres, then "全选" and "全不选"
  std::vector<SearchItem*> InstrumentItems;  // fifteen groups
  TLabel* SortLabels[2] = {nullptr, nullptr};
  TComboBoxComponent* SortCombos[2] = {nullptr, nullptr};

  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;

 private:
  void PaintTab(int tab);
  int TabAt(int x, int y) const;
  void PanelMouseMove(TObject*, TShiftState, int x, int y);
  void PanelMouseDown(TObject*, TMouseButton, TShiftState, int x, int y);
  void ItemClick(TObject* sender);
  void SortChange();
  void WMSize(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void SetBarHeight(int h);
  TPngImage FTabImage;
  int FColumns = 0, FRows = 0, FGap = 0;
};
