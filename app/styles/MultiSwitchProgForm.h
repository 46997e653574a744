// The instrument choice of the custom style's parts: opened on the custom style's row it
// changes many parts at once, on a part row that part. The parts are grouped by their current
// instrument in a foldable tree with check boxes; two lists choose the family and the
// instrument (General MIDI, or the default sound font's drum kits for drum parts). Programs
// change in the part records only on OK, for the ticked parts.
#pragma once
#include <functional>
#include <vector>

#include "SkinControls.h"
#include "Styleitem.h"

// One part the dialog may change.
struct ProgItemData {
  UnicodeString caption;  // "伴奏-1", "前/间奏-2 小调"
  TTrackItem* part;       // not owned
};

// One current instrument: the parts that play it, and the program chosen for them.
struct ProgListData {
  int32_t program;         // General MIDI, or the drum kit's program
  int32_t channel;         // the parts' source part number; 9 the drum group
  int32_t openingProgram;  // as the dialog opened
  UnicodeString caption;   // General MIDI name of the opening program, "GM鼓" for drums
  std::vector<ProgItemData*> items;  // owned
  ~ProgListData();
};

class TProgHandlePanel;

// A node of the tree: a group (top level) or a part caption under it. Its fold button (a node
// with children) and check button (a node without) are children of the panel, off-screen until
// the node is shown.
class TProgHandleItem : public TObject {
 public:
  TProgHandleItem(TProgHandlePanel* panel, const UnicodeString& caption);  // a top-level node
  TProgHandleItem(TProgHandleItem* parent, const UnicodeString& caption);  // a child
  ~TProgHandleItem() override;
  UnicodeString ClassName() const override { return u"TProgHandleItem"; }

  TProgHandleItem* Parent() const { return FParent; }
  UnicodeString Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& s);
  int ChildCount() const { return int(FChildren.size()); }
  // Null outside the range.
  TProgHandleItem* Child(int i) const;
  int Level() const { return FLevel; }
  bool IsUnfold() const { return FUnfold; }
  void SetUnfold(bool v);  // also lays the panel out again
  bool IsSelected() const { return FSelected; }
  void SetSelected(bool v);
  bool IsHover() const { return FHover; }
  void SetHover(bool v);
  bool IsHidden() const { return FHidden; }
  void SetHidden(bool v);  // hides or shows both buttons
  bool IsChecked() const { return FChecked; }
  void SetChecked(bool v);

  // The node's row: places its button there and keeps the rectangles for hit tests.
  void PlaceIn(const TRect& row);
  // Its row from the rectangles of the last placing.
  void Paint(TCanvas* c) const;

  TRect RowRect, ButtonRect, TextRect;
  TPNGButton* FoldButton() const { return FFold; }
  TPNGButton* CheckButton() const { return FCheck; }
  void* Data = nullptr;  // the owner's: ProgListData for a group, ProgItemData for a child

 private:
  friend class TProgHandlePanel;
  void MakeButtons();
  void UpdatePictures();
  void Repaint();
  TProgHandlePanel* FPanel;
  TProgHandleItem* FParent = nullptr;
  UnicodeString FCaption;
  int FLevel = 0;
  bool FUnfold = true, FSelected = false, FHover = false, FHidden = false, FChecked = true;
  std::vector<TProgHandleItem*> FChildren;  // owned
  TPNGButton* FFold = nullptr;
  TPNGButton* FCheck = nullptr;
};

class TProgHandlePanel : public TPanel {
 public:
  explicit TProgHandlePanel(TComponent* AOwner);
  ~TProgHandlePanel() override;
  UnicodeString ClassName() const override { return u"TProgHandlePanel"; }

  static constexpr int RowHeight = 20;
  int TopLevelItemCount() const { return int(FItems.size()); }
  TProgHandleItem* TopLevelItem(int i) const;
  int VisibleCount() const { return int(FVisible.size()); }
  TProgHandleItem* VisibleItem(int i) const;
  TProgHandleItem* SelectedItem() const { return FSelectedItem; }
  // Selects the node (null: none) and fires OnSelectedItem.
  void SelectItem(TProgHandleItem* node);
  // After a node was added, folded or unfolded: the visible nodes, the shown range, the bar.
  void Relayout();
  void SetTreeFont(const UnicodeString& name, int size);
  int RowsFit() const { return FRowsFit; }
  int FirstShown() const { return FFirst; }
  TSkinScrollBar* ScrollBar() const { return FBar; }

  std::function<void(TObject* Sender, TProgHandleItem* node)> OnSelectedItem;

  void Paint() override;
  void Resize() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;
  void CMMouseLeave(TMessage& m) override;

 private:
  friend class TProgHandleItem;
  void AddTopLevel(TProgHandleItem* node) { FItems.push_back(node); }
  void PlaceShown();
  void ScrollTo(int first);
  std::vector<TProgHandleItem*> FItems;    // owned
  std::vector<TProgHandleItem*> FVisible;  // display order
  std::vector<TRect> FRows;
  int FRowsFit = 0, FFirst = 0, FShown = 0;
  TProgHandleItem* FSelectedItem = nullptr;
  TSkinScrollBar* FBar = nullptr;
};

class TMultiSwitchProgForm : public TForm {
 public:
  // item: the custom style's row (every part) or a part row (that part).
  TMultiSwitchProgForm(TComponent* AOwner, TCommonItem* item);
  ~TMultiSwitchProgForm() override;
  UnicodeString ClassName() const override { return u"TMultiSwitchProgForm"; }

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void DoReset(TObject* Sender);
  void DoOkClick(TObject* Sender);
  // Enter confirms (while OK is enabled), Esc cancels.
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FamilyClick(int family);
  void InstrumentClick(int index);

  const std::vector<ProgListData*>& Groups() const { return FGroups; }
  const std::vector<TTrackItem*>& Changed() const { return FChanged; }
  TProgHandlePanel* Tree() const { return FTree; }
  TListPanel* FamilyList() const { return FFamilies; }
  TListPanel* InstrumentList() const { return FInstruments; }

  TGeneralDialogPanel* m_panelBk = nullptr;
  TShape* m_shpCurrent = nullptr;
  TShape* m_shpFamily = nullptr;
  TShape* m_shpInstrument = nullptr;
  TLabel* m_lblCurrent = nullptr;
  TLabel* m_lblFamily = nullptr;
  TLabel* m_lblInstrument = nullptr;
  TTextButton* m_btnReset = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnCancel = nullptr;

 private:
  void AddPart(TTrackItem* part);
  void BuildControls();
  void NodeSelected(TProgHandleItem* node);
  void FillInstruments(int family);
  TProgHandleItem* NodeOf(const ProgListData* group) const;
  UnicodeString PlainCaption(const ProgListData* group) const;

  TCommonItem* FItem;
  std::vector<ProgListData*> FGroups;  // owned
  std::vector<TTrackItem*> FChanged;
  ProgListData* FCurrent = nullptr;
  int FShownFamily = -1;  // the family the instrument list holds
  TProgHandlePanel* FTree = nullptr;
  TListPanel* FFamilies = nullptr;
  TListPanel* FInstruments = nullptr;
};
