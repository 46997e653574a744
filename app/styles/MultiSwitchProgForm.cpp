/*
 * Lets the user give many style parts another instrument in one go. AddPart sorts the parts into
 * groups by their current program, and BuildControls makes a tree node for each group with one
 * ticked row per distinct caption. A selection in the tree reaches NodeSelected, which sets
 * FCurrent and fills the family and instrument lists from it. A choice stays in the group's
 * program until DoOkClick copies it into the records behind the ticked rows. Inside the tree,
 * Relayout decides which nodes are visible and PlaceShown which of those get rectangles and
 * on-screen buttons; painting and hit tests rely on both having run.
 */
#include "MultiSwitchProgForm.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "FormFields.h"
#include "Globalunit.h"

namespace {

// The tree's colours.
constexpr TColor kTreeBack = 3748399;
constexpr TColor kTreeFrame = 7696234;
constexpr TColor kNodeSelected = 2301725;
constexpr TColor kNodeHover = 5261635;
constexpr TColor kNodeText = 15261141;

// Zero-based, so this is MIDI channel 10, the General MIDI percussion channel.
constexpr int kDrumChannel = 9;
constexpr int kListTop = 57;  // one pixel above the column heads' bottom
constexpr int kListHeight = 225;
const UnicodeString kDrumGroupCaption = u"GM鼓";

TPngImage LoadStrip(const char16_t* name) {
  TPngImage p;
  p.LoadFromResourceName(HInstance, name);
  return p;
}

// Null when the default index is outside the list or its entry is empty. The result points into
// that SoundFontList entry, so callers fetch it anew at each use instead of keeping it.
const std::vector<SoundFontPreset>* DefaultDrumKits() {
  if (DefaultFontIndex < 0 || size_t(DefaultFontIndex) >= SoundFontList.size() || !SoundFontList[size_t(DefaultFontIndex)])
    return nullptr;
  return &SoundFontList[size_t(DefaultFontIndex)]->drums;
}

UnicodeString Number(int n) { return vcl::FromUtf8(std::to_string(n)); }

}  // namespace

// Only the item records go; the parts they point to belong to the style tree.
ProgListData::~ProgListData() {
  for (ProgItemData* i : items) delete i;
}

// ---- Nodes ----

TProgHandleItem::TProgHandleItem(TProgHandlePanel* panel, const UnicodeString& caption) : FPanel(panel), FCaption(caption) {
  MakeButtons();
  // The node has to be in the panel's list before Relayout walks that list, and its buttons have
  // to exist by then because placing a node moves them.
  FPanel->AddTopLevel(this);
  FPanel->Relayout();
}

// The child registers itself with its parent, which owns it from here on, so callers need not keep
// the pointer. The layout that follows also turns a former leaf into a folder, since PlaceIn looks
// at whether children exist.
TProgHandleItem::TProgHandleItem(TProgHandleItem* parent, const UnicodeString& caption)
    : FPanel(parent->FPanel), FParent(parent), FCaption(caption), FLevel(parent->FLevel + 1) {
  MakeButtons();
  parent->FChildren.push_back(this);
  parent->UpdatePictures();
  FPanel->Relayout();
}

// Frees the whole subtree. The buttons were made without an owner, so the node deletes them
// itself. It does not take itself out of its parent's list or the panel's, so a node must not be
// deleted on its own while the panel still lays out or paints.
TProgHandleItem::~TProgHandleItem() {
  for (TProgHandleItem* c : FChildren) delete c;
  delete FFold;
  delete FCheck;
}

// Both buttons are made for every node, because whether it is a folder or a leaf can change when a
// child arrives; PlaceIn picks the one to show. Their handlers capture this, which holds because
// the node owns the buttons.
void TProgHandleItem::MakeButtons() {
  FFold = new TPNGButton(nullptr);
  FFold->SetStateCount(2);
  FFold->SetParent(FPanel);
  FFold->SetLeft(-100);
  FFold->OnClick = [this](TObject*) { SetUnfold(!FUnfold); };
  FCheck = new TPNGButton(nullptr);
  FCheck->SetStateCount(2);
  FCheck->SetParent(FPanel);
  FCheck->SetLeft(-100);
  FCheck->OnClick = [this](TObject*) { SetChecked(!FChecked); };
  UpdatePictures();
}

void TProgHandleItem::UpdatePictures() {
  TPngImage fold = LoadStrip(FUnfold ? u"imgUnfold" : u"imgFold");
  FFold->SetPngImg(&fold);
  TPngImage check = LoadStrip(FChecked ? u"imgItemChecked" : u"imgItemUnchecked");
  FCheck->SetPngImg(&check);
}

TProgHandleItem* TProgHandleItem::Child(int i) const {
  return i >= 0 && i < int(FChildren.size()) ? FChildren[size_t(i)] : nullptr;
}

// A folded or scrolled-out node has an empty RowRect, so a change to it costs no repaint and shows
// when the node is next placed.
void TProgHandleItem::Repaint() {
  if (FPanel->HandleAllocated() && !RowRect.IsEmpty()) FPanel->InvalidateRect(RowRect);
}

void TProgHandleItem::SetCaption(const UnicodeString& s) {
  FCaption = s;
  Repaint();
}

void TProgHandleItem::SetUnfold(bool v) {
  if (v == FUnfold) return;
  FUnfold = v;
  UpdatePictures();
  FPanel->Relayout();
}

// Changes only this node's flag. The panel's SelectItem is what clears the previous node and tells
// the listener.
void TProgHandleItem::SetSelected(bool v) {
  FSelected = v;
  Repaint();
}

void TProgHandleItem::SetHover(bool v) {
  if (v == FHover) return;
  FHover = v;
  Repaint();
}

// Hiding also empties the rectangles, which makes Paint and Repaint pass the node over. Showing
// brings back both buttons but no position, so PlaceIn must follow to choose one of them and place
// it.
void TProgHandleItem::SetHidden(bool v) {
  FHidden = v;
  if (v) {
    FFold->SetLeft(-100);
    FCheck->SetLeft(-100);
    RowRect = ButtonRect = TextRect = TRect();
  }
  FFold->SetVisible(!v);
  FCheck->SetVisible(!v);
}

// The tick belongs to this node alone: it is not passed to children, and DoOkClick reads it only
// from child nodes.
void TProgHandleItem::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  UpdatePictures();
  Repaint();
}

void TProgHandleItem::PlaceIn(const TRect& row) {
  FHidden = false;
  RowRect = row;
  // Each level indents by 20 pixels. With row.Left 2, a group's button cell spans 2 to 22 and its
  // text starts at 22; a child's cell spans 22 to 42 and its text starts at 42.
  ButtonRect = TRect(row.Left + 20 * FLevel, row.Top, row.Left + 20 * FLevel + 20, row.Bottom);
  TextRect = TRect(ButtonRect.Right, row.Top, row.Right, row.Bottom);
  const bool folder = !FChildren.empty();
  FFold->SetVisible(folder);
  FCheck->SetVisible(!folder);
  if (folder) {
    FFold->SetLeft(ButtonRect.Left + (ButtonRect.Width() - FFold->Width()) / 2);
    FFold->SetTop(ButtonRect.Top + (ButtonRect.Height() - FFold->Height()) / 2);
    FCheck->SetLeft(-100);
  } else {
    FCheck->SetLeft(ButtonRect.Left);
    FCheck->SetTop(ButtonRect.Top);
    FFold->SetLeft(-100);
  }
}

void TProgHandleItem::Paint(TCanvas* c) const {
  if (FHidden || TextRect.IsEmpty()) return;
  c->Brush()->Style = bsSolid;
  // Selection wins over hover when a node has both.
  c->Brush()->Color = FSelected ? kNodeSelected : FHover ? kNodeHover : kTreeBack;
  c->FillRect(TextRect);
  c->Brush()->Style = bsClear;
  c->Font()->SetColor(kNodeText);
  TRect r(TextRect.Left + 4, TextRect.Top, TextRect.Right - 4, TextRect.Bottom);
  // DT_NOPREFIX draws an ampersand in a caption as it is instead of underlining the next letter; a
  // caption too long for the row ends in an ellipsis.
  c->DrawText(FCaption, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  c->Brush()->Style = bsSolid;
}

// ---- The tree ----

TProgHandlePanel::TProgHandlePanel(TComponent* AOwner) : TPanel(AOwner) {
  SetParentBackground(false);
  SetColor(kTreeBack);
  ShowCaption = false;
  DoubleBuffered = true;
  FBar = new TSkinScrollBar(this, true);
  FBar->SetVisible(false);
  FBar->SetParent(this);
  FBar->FAssociate = this;
}

TProgHandlePanel::~TProgHandlePanel() {
  // The nodes go while the panel that parents their buttons is still alive, before the base
  // destructor runs.
  for (TProgHandleItem* n : FItems) delete n;
  FItems.clear();
}

// Runs the layout again once the window exists.
void TProgHandlePanel::CreateWnd() {
  TPanel::CreateWnd();
  Resize();
}

TProgHandleItem* TProgHandlePanel::TopLevelItem(int i) const {
  return i >= 0 && i < int(FItems.size()) ? FItems[size_t(i)] : nullptr;
}

TProgHandleItem* TProgHandlePanel::VisibleItem(int i) const {
  return i >= 0 && i < int(FVisible.size()) ? FVisible[size_t(i)] : nullptr;
}

void TProgHandlePanel::SetTreeFont(const UnicodeString& name, int size) {
  Font()->SetName(name);
  Font()->SetSize(size);
  Canvas()->Font()->Assign(*Font());
  Invalidate();
}

// Fires the event even for null or for the node already selected, so listeners must cope with
// repeats; NodeSelected does so by comparing groups. The event comes last, when FSelectedItem
// already holds the new node.
void TProgHandlePanel::SelectItem(TProgHandleItem* node) {
  if (FSelectedItem && FSelectedItem != node) FSelectedItem->SetSelected(false);
  FSelectedItem = node;
  if (node) node->SetSelected(true);
  if (OnSelectedItem) OnSelectedItem(this, node);
}

void TProgHandlePanel::Resize() {
  FBar->SetBounds(Width() - FBar->Width() - 1, 1, FBar->Width(), std::max(Height() - 2, 0));
  // Two pixels stay free at the top and bottom. At the dialog's height of 225, (225 - 4) / 20
  // gives 11 full rows, the first from 2 to 22 and the second from 22 to 42.
  FRowsFit = std::max((Height() - 4) / RowHeight, 0);
  FRows.clear();
  for (int r = 0; r < FRowsFit; ++r) FRows.emplace_back(2, 2 + RowHeight * r, Width() - 2, 22 + RowHeight * r);
  TPanel::Resize();
  // Comes after FRows is rebuilt, because PlaceShown indexes FRows up to the number of rows that
  // fit.
  Relayout();
}

// Rebuilds the display order by walking the tree depth first. A node below a folded ancestor is
// hidden whatever its own fold state, which it keeps for when the ancestor unfolds.
void TProgHandlePanel::Relayout() {
  FVisible.clear();
  std::function<void(TProgHandleItem*, bool)> walk = [&](TProgHandleItem* n, bool hidden) {
    if (hidden) n->SetHidden(true);
    else FVisible.push_back(n);
    for (TProgHandleItem* c : n->FChildren) walk(c, hidden || !n->IsUnfold());
  };
  for (TProgHandleItem* n : FItems) walk(n, false);
  FShown = std::min(int(FVisible.size()), FRowsFit);
  // Pulls the first row back when the list has shrunk. With 15 visible nodes, 11 rows and FFirst
  // 9, it becomes 15 - 11 = 4; with everything fitting it becomes 0.
  FFirst = std::max(std::min(FFirst, int(FVisible.size()) - FShown), 0);
  if (FSelectedItem) {
    auto it = std::find(FVisible.begin(), FVisible.end(), FSelectedItem);
    const int at = it == FVisible.end() ? -1 : int(it - FVisible.begin());
    // A selected node that was folded away (at is -1) or left the shown rows loses its selection,
    // and the event with null empties the dialog's lists. ScrollTo makes no such check, so
    // scrolling alone keeps the selection.
    if (at < FFirst || at >= FFirst + FShown) SelectItem(nullptr);
  }
  if (int(FVisible.size()) > FRowsFit) {
    FBar->SetRange(0, int(FVisible.size()) - 1, true);
    FBar->SetPageSize(FRowsFit, true);
    FBar->SetPosition(FFirst, true);
    FBar->Show();
  } else {
    FBar->Hide();
  }
  // Has to follow the bar's Show or Hide, since the rows are cut short only while the bar is
  // visible.
  PlaceShown();
  Invalidate();
}

void TProgHandlePanel::PlaceShown() {
  for (int i = 0; i < int(FVisible.size()); ++i) {
    TProgHandleItem* n = FVisible[size_t(i)];
    const int r = i - FFirst;
    if (r >= 0 && r < FShown) {
      // A copy, so narrowing it for the bar leaves the full width stored in FRows.
      TRect row = FRows[size_t(r)];
      if (FBar->Visible()) row.Right = FBar->Left() - 1;
      n->PlaceIn(row);
    } else {
      // Used for its side effects, the emptied rectangles and the buttons moved off-screen; the
      // flags it sets are turned back just below.
      n->SetHidden(true);
      n->FHidden = false;  // out of the range, not folded away
      n->FFold->SetVisible(true);
      n->FCheck->SetVisible(true);
    }
  }
}

void TProgHandlePanel::ScrollTo(int first) {
  // The inner max keeps the upper bound from going below zero when all rows fit, as std::clamp
  // needs low not above high.
  first = std::clamp(first, 0, std::max(int(FVisible.size()) - FRowsFit, 0));
  if (first == FFirst) return;
  FFirst = first;
  FBar->SetPosition(first, true);
  PlaceShown();
  Invalidate();
}

void TProgHandlePanel::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = kTreeBack;
  c->FillRect(ClientRect());
  c->Brush()->Color = kTreeFrame;
  c->FrameRect(ClientRect());
  c->Font()->Assign(*Font());
  for (int r = 0; r < FShown; ++r)
    if (TProgHandleItem* n = VisibleItem(FFirst + r)) n->Paint(c);
}

// Only the text area selects. The fold and check buttons are controls of their own and take their
// own clicks, and a click on empty space leaves the selection as it was.
void TProgHandlePanel::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TPanel::MouseDown(b, s, x, y);
  if (b != mbLeft) return;
  for (int r = 0; r < FShown; ++r) {
    TProgHandleItem* n = VisibleItem(FFirst + r);
    if (n && n->TextRect.Contains(TPoint(x, y))) {
      n->SetSelected(true);
      SelectItem(n);
      return;
    }
  }
}

void TProgHandlePanel::MouseMove(TShiftState s, int x, int y) {
  TPanel::MouseMove(s, x, y);
  // Every shown node is updated, not just the one under the pointer, so the node the pointer left
  // drops its hover.
  for (int r = 0; r < FShown; ++r)
    if (TProgHandleItem* n = VisibleItem(FFirst + r)) n->SetHover(n->TextRect.Contains(TPoint(x, y)));
}

void TProgHandlePanel::CMMouseLeave(TMessage& m) {
  // A point outside every row clears the hover of all shown nodes.
  MouseMove(TShiftState(), -1, -1);
  TPanel::CMMouseLeave(m);
}

void TProgHandlePanel::Dispatch(TMessage& m) {
  if (m.Msg == WM_VSCROLL) {
    ScrollTo(FBar->Follow(m));
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_MOUSEWHEEL) {
    // The wheel delta is the signed high word: one notch down is -120, which would read as 65416
    // without the cast. Each message moves one row, whatever the size of the delta.
    if (FBar->Visible()) ScrollTo(FFirst + (int16_t(HIWORD(m.WParam)) > 0 ? -1 : 1));
    m.Result = 1;
    return;
  }
  TPanel::Dispatch(m);
}

// ---- The dialog ----

TMultiSwitchProgForm::TMultiSwitchProgForm(TComponent* AOwner, TCommonItem* item) : TForm(AOwner), FItem(item) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_panelBk", &m_panelBk}, std::pair{"m_shpCurrent", &m_shpCurrent},
                      std::pair{"m_shpFamily", &m_shpFamily}, std::pair{"m_shpInstrument", &m_shpInstrument},
                      std::pair{"m_lblCurrent", &m_lblCurrent}, std::pair{"m_lblFamily", &m_lblFamily},
                      std::pair{"m_lblInstrument", &m_lblInstrument}, std::pair{"m_btnReset", &m_btnReset},
                      std::pair{"m_btnOk", &m_btnOk}, std::pair{"m_btnCancel", &m_btnCancel});
  // Called with the events named in the form layout; false means the pair is unknown here. Each
  // match assigns the handler and returns true through the comma operator.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnShow" && handler == "FormShow")
      return OnShow = [this](TObject* s) { FormShow(s); }, true;
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    if (target == m_btnReset && event == "OnClick" && handler == "DoReset")
      return m_btnReset->OnClick = [this](TObject* s) { DoReset(s); }, true;
    if (target == m_btnOk && event == "OnClick" && handler == "DoOkClick")
      return m_btnOk->OnClick = [this](TObject* s) { DoOkClick(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TMultiSwitchProgForm", b, err)) throw std::runtime_error("TMultiSwitchProgForm: " + err);
  // The groups must be complete before BuildControls turns them into nodes. For an item that is
  // neither a part nor a style no tree or lists are made, which is why later methods test FTree.
  if (item && item->ItemKind == ITEM_KIND_TRACK) {
    m_panelBk->SetCaption(u"更换音色/乐器");
    AddPart(static_cast<TTrackItem*>(item));
  } else if (item && item->ItemKind == ITEM_KIND_STYLE) {
    for (TCommonItem* s : item->Children)
      for (TCommonItem* p : s->Children) AddPart(static_cast<TTrackItem*>(p));
  }
  SetCaption(m_panelBk->Caption());
  if (item && (item->ItemKind == ITEM_KIND_TRACK || item->ItemKind == ITEM_KIND_STYLE)) BuildControls();
  MakeLabelsTransparent(this);
}

TMultiSwitchProgForm::~TMultiSwitchProgForm() {
  // The tree's nodes hold pointers into the groups: it goes first.
  delete FTree;
  FTree = nullptr;
  for (ProgListData* g : FGroups) delete g;
}

// Groups by program and by drum or not, never by channel: two parts with program 0 on channels 1
// and 2 share a group, while a drum part with program 0 gets another. The group's channel is that
// of its first part and serves only to tell drums from the rest.
void TMultiSwitchProgForm::AddPart(TTrackItem* part) {
  if (!part || !part->Part) return;
  auto* segment = static_cast<TSegmentItem*>(part->Parent);
  const int channel = part->Part->srcChannel == kDrumChannel ? kDrumChannel : part->Part->srcChannel;
  const bool drum = channel == kDrumChannel;
  const int program = part->Part->program;
  auto it = std::find_if(FGroups.begin(), FGroups.end(), [&](const ProgListData* g) {
    return (g->channel == kDrumChannel) == drum && g->program == program;
  });
  ProgListData* group = it == FGroups.end() ? nullptr : *it;
  if (!group) {
    group = new ProgListData{program, channel, program, drum ? kDrumGroupCaption : GmInstrumentNames[program & 0x7F], {}};
    // Drum groups go to the front, so FormShow selects one first when there is any.
    if (drum) FGroups.insert(FGroups.begin(), group);
    else FGroups.push_back(group);
  }
  UnicodeString caption;
  if (segment) {
    const int kind = segment->SegmentKind & 3;
    // Number counts from zero and is shown from one. Parts of one segment get the same caption,
    // which BuildControls and DoOkClick both build on.
    caption = SegmentKindNames[kind] + u"-" + Number(segment->Number + 1);
    if (kind >= 2) caption += segment->Variant < 4 ? u" 大调" : u" 小调";
  }
  group->items.push_back(new ProgItemData{caption, part});
}

void TMultiSwitchProgForm::BuildControls() {
  FTree = new TProgHandlePanel(this);
  FTree->SetParent(m_panelBk);
  FTree->SetBounds(15, kListTop, 160, kListHeight);
  FTree->OnSelectedItem = [this](TObject*, TProgHandleItem* node) { NodeSelected(node); };
  FFamilies = new TListPanel(this);
  FFamilies->SetParent(m_panelBk);
  FFamilies->SetBounds(190, kListTop, 120, kListHeight);
  FInstruments = new TListPanel(this);
  FInstruments->SetParent(m_panelBk);
  FInstruments->SetBounds(325, kListTop, 120, kListHeight);
  // Each head lines up with its column, its label centred in it.
  const std::pair<TControl*, std::pair<TShape*, TLabel*>> heads[] = {{FTree, {m_shpCurrent, m_lblCurrent}},
                                                                     {FFamilies, {m_shpFamily, m_lblFamily}},
                                                                     {FInstruments, {m_shpInstrument, m_lblInstrument}}};
  for (const auto& [column, head] : heads) {
    head.first->SetBounds(column->Left(), head.first->Top(), column->Width(), head.first->Height());
    head.second->SetBounds(column->Left(), head.first->Top(), column->Width(), head.first->Height());
  }
  for (ProgListData* g : FGroups) {
    auto* top = new TProgHandleItem(FTree, g->caption);
    top->Data = g;
    std::vector<UnicodeString> seen;
    for (ProgItemData* i : g->items) {
      // Parts with equal captions share one row: two parts of the same segment in this group show
      // as a single check box, and DoOkClick applies its tick to both.
      if (std::find(seen.begin(), seen.end(), i->caption) != seen.end()) continue;
      seen.push_back(i->caption);
      auto* child = new TProgHandleItem(top, i->caption);
      child->Data = i;
    }
    // Nodes start unfolded, so the group is folded once its children are in, and the dialog opens
    // with the groups alone.
    top->SetUnfold(false);
  }
}

void TMultiSwitchProgForm::FormCreate(TObject*) {
  for (TLabel* l : {m_lblCurrent, m_lblFamily, m_lblInstrument}) {
    l->Font()->SetName(u"Tahoma");
    l->Font()->SetSize(FontSize9);
  }
  for (TTextButton* b : {m_btnReset, m_btnOk, m_btnCancel}) b->SetTextFont(u"Tahoma", FontSize9);
}

void TMultiSwitchProgForm::FormShow(TObject*) {
  if (FFamilies) FFamilies->SetFont(u"Tahoma", FontSize9);
  if (FInstruments) FInstruments->SetFont(u"Tahoma", FontSize9);
  if (FTree) FTree->SetTreeFont(u"Tahoma", FontSize9);
  // With nothing to change, OK and reset are disabled, and FormKeyDown then ignores Enter too.
  if (FGroups.empty() || !FTree) {
    m_btnOk->SetEnabled(false);
    m_btnReset->SetEnabled(false);
    return;
  }
  FTree->SelectItem(FTree->TopLevelItem(0));
}

TProgHandleItem* TMultiSwitchProgForm::NodeOf(const ProgListData* group) const {
  for (int i = 0; FTree && i < FTree->TopLevelItemCount(); ++i)
    if (FTree->TopLevelItem(i)->Data == group) return FTree->TopLevelItem(i);
  return nullptr;
}

// Built from the group's present program, so DoReset puts the program back before asking for it.
UnicodeString TMultiSwitchProgForm::PlainCaption(const ProgListData* group) const {
  return group->channel == kDrumChannel ? group->caption : GmInstrumentNames[group->program & 0x7F];
}

// FCurrent must already be the new group, since it decides between drum kits and General MIDI
// names. The remembered family is what InstrumentClick later turns into a program.
void TMultiSwitchProgForm::FillInstruments(int family) {
  FInstruments->Clear();
  FShownFamily = family;
  const bool drum = FCurrent && FCurrent->channel == kDrumChannel;
  if (drum) {
    if (const auto* kits = DefaultDrumKits())
      for (size_t i = 0; i < kits->size(); ++i)
        FInstruments->AddItem(new TListPanelItem(vcl::FromUtf8(std::string((*kits)[i].name, strnlen((*kits)[i].name, 40))),
                                                 [this](TListPanel*, int index) { InstrumentClick(index); }));
  } else {
    for (int i = 0; i < 8; ++i)
      FInstruments->AddItem(
          new TListPanelItem(GmInstrumentNames[family * 8 + i], [this](TListPanel*, int index) { InstrumentClick(index); }));
  }
}

void TMultiSwitchProgForm::NodeSelected(TProgHandleItem* node) {
  // A part row stands for its group, so choosing an instrument there affects the whole group.
  TProgHandleItem* top = node && node->Parent() ? node->Parent() : node;
  auto* group = top ? static_cast<ProgListData*>(top->Data) : nullptr;
  // Moving between rows of one group leaves the lists alone, including a family the user is only
  // browsing.
  if (group == FCurrent && group) return;
  if (!group) {
    FCurrent = nullptr;
    FShownFamily = -1;
    FFamilies->Clear();
    FInstruments->Clear();
    FFamilies->UpdateScrollBar();
    FInstruments->UpdateScrollBar();
    return;
  }
  const bool drum = group->channel == kDrumChannel;
  const bool kindChanged = !FCurrent || (FCurrent->channel == kDrumChannel) != drum;
  // The 128 programs fall into 16 families of 8: program 42 is family 5, row 42 % 8 = 2.
  const int family = drum ? 0 : group->program / 8;
  FCurrent = group;
  if (kindChanged) {
    FFamilies->Clear();
    m_lblInstrument->SetCaption(drum ? u"鼓组" : u"乐器");
    if (drum) {
      FFamilies->AddItem(new TListPanelItem(u"预设鼓组", [this](TListPanel*, int f) { FamilyClick(f); }));
    } else {
      for (const UnicodeString& name : GmFamilyNames)
        FFamilies->AddItem(new TListPanelItem(name, [this](TListPanel*, int f) { FamilyClick(f); }));
    }
    FFamilies->UpdateScrollBar();
  }
  FFamilies->SetSelectedItemIndex(family);
  if (kindChanged || family != FShownFamily) {
    FillInstruments(family);
    int select = -1;
    if (!drum) {
      select = group->program % 8;
    } else if (const auto* kits = DefaultDrumKits()) {
      // Stops at the first kit with the group's program; without one, select stays -1 and no row
      // is marked.
      for (size_t i = 0; i < kits->size() && select < 0; ++i)
        if ((*kits)[i].program == group->program) select = int(i);
    }
    FInstruments->SetSelectedItemIndex(select);
    FInstruments->UpdateScrollBar();
  } else if (!drum) {
    FInstruments->SetSelectedItemIndex(group->program % 8);
  }
}

// Browsing a family changes no program. The instrument row is marked only in the family that holds
// the group's program, and the drum list has a single family, so clicks there do nothing.
void TMultiSwitchProgForm::FamilyClick(int family) {
  if (!FCurrent || family == FShownFamily || FCurrent->channel == kDrumChannel) return;
  FFamilies->SetSelectedItemIndex(family);
  FillInstruments(family);
  FInstruments->SetSelectedItemIndex(FCurrent->program / 8 == family ? FCurrent->program % 8 : -1);
  FInstruments->UpdateScrollBar();
}

void TMultiSwitchProgForm::InstrumentClick(int index) {
  if (!FCurrent || index < 0) return;
  TProgHandleItem* node = NodeOf(FCurrent);
  if (FCurrent->channel == kDrumChannel) {
    const auto* kits = DefaultDrumKits();
    if (!kits || size_t(index) >= kits->size()) return;
    FCurrent->program = (*kits)[size_t(index)].program;
    // The star is added to the group's stored caption, not to the node's, so repeated choices do
    // not pile up stars.
    if (node) node->SetCaption(FCurrent->caption + u"*");
    return;
  }
  // The reverse of the split in NodeSelected: family 5, row 2 gives 5 * 8 + 2 = 42. The star goes
  // away again when the opening program is chosen.
  FCurrent->program = FShownFamily * 8 + index;
  UnicodeString caption = GmInstrumentNames[FCurrent->program & 0x7F];
  if (FCurrent->program != FCurrent->openingProgram) caption += u"*";
  if (node) node->SetCaption(caption);
}

void TMultiSwitchProgForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN) {
    if (m_btnOk->Enabled()) DoOkClick(m_btnOk);
    // Zero marks the key as handled; this happens even while OK is disabled.
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
    Key = 0;
  }
}

void TMultiSwitchProgForm::DoReset(TObject*) {
  for (ProgListData* g : FGroups) {
    if (g->program == g->openingProgram) continue;
    g->program = g->openingProgram;
    if (TProgHandleItem* node = NodeOf(g)) node->SetCaption(PlainCaption(g));
  }
  // Clears FCurrent and both lists, so they do not go on showing a choice that was just undone.
  // The ticks stay as the user left them.
  if (FTree) FTree->SelectItem(nullptr);
}

// Goes from ticked rows back to parts by caption, so one row can change several parts. Parts that
// already have the group's program are skipped, which leaves an untouched group without effect and
// FChanged with real changes only.
void TMultiSwitchProgForm::DoOkClick(TObject*) {
  for (int i = 0; FTree && i < FTree->TopLevelItemCount(); ++i) {
    TProgHandleItem* top = FTree->TopLevelItem(i);
    auto* group = static_cast<ProgListData*>(top->Data);
    for (int c = 0; c < top->ChildCount(); ++c) {
      TProgHandleItem* child = top->Child(c);
      if (!child->IsChecked()) continue;
      for (ProgItemData* item : group->items) {
        if (item->caption != child->Caption() || !item->part->Part) continue;
        if (item->part->Part->program == group->program) continue;
        item->part->Part->program = uint8_t(group->program);
        FChanged.push_back(item->part);
      }
    }
  }
  SetModalResult(mrOk);
}
