/*
 * Edits one custom style as a tree of segments and their parts, filled from a stored style,
 * started empty, or built up by dropping styles, segments and parts on it. A drag runs through
 * DragOverItem, which marks a target, and DropItem, which acts on the marked item. Insertions,
 * moves and deletions keep the root's children ordered by kind, with major before minor, and keep
 * each group's variants consecutive; the intro and outro counters have to follow every change
 * because positions are computed from them. Unsaved segment data lives in a single temporary
 * style, so replacing the tree first goes through AskSaveCustomStyle, and a deletion first checks
 * who still plays the data.
 */
#include "PreStylePanel.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "MainFormUnit.h"
#include "MessageFormUnit.h"
#include "MultiSwitchProgForm.h"
#include "Startup.h"
#include "StyleRecords.h"
#include "SwitchTextureForm.h"

namespace {

int64_t SystemSeconds() { return int64_t(std::time(nullptr)); }

constexpr int kBackingBars = 4;
constexpr uint8_t kBackingVolume = 110;

uint32_t SegmentButtons(int kind) { return CustomSegmentButtons(kind); }
uint32_t PartButtons(int kind) { return CustomPartButtons(kind); }
// The row buttons of a mask, lowest bit first, as an item's constructor lists them.
std::vector<int> ButtonList(uint32_t mask) {
  // Looks at bits 0 to 11 only: a mask of 5 gives the list 1, 4.
  std::vector<int> v;
  for (int bit = 0; bit < 12; ++bit)
    if (mask & (1u << bit)) v.push_back(int(1u << bit));
  return v;
}

bool IsTemp(const tagProStyle* s) { return s && s->kind == STYLE_KIND_TEMP && s->id == 0; }
// Any kind other than store and temporary counts, and null does not.
bool IsLocal(const tagProStyle* s) { return s && s->kind != STYLE_KIND_STORE && s->kind != STYLE_KIND_TEMP; }
// 1 for a minor intro or outro, else 0.
int ModeOf(int kind, int variant) { return kind >= 2 && variant >= 4 ? 1 : 0; }
int ModeOf(const TSegmentItem* s) { return ModeOf(s->SegmentKind, s->Variant); }
// The unit in which segments are numbered, counted and reordered: the major and minor intros are
// two groups of one kind.
bool SameGroup(const TSegmentItem* a, const TSegmentItem* b) {
  return a->SegmentKind == b->SegmentKind && ModeOf(a) == ModeOf(b);
}

TSegmentItem* AsSegment(TCommonItem* i) {
  return i && i->ItemKind == ITEM_KIND_SEGMENT ? static_cast<TSegmentItem*>(i) : nullptr;
}
TTrackItem* AsPart(TCommonItem* i) { return i && i->ItemKind == ITEM_KIND_TRACK ? static_cast<TTrackItem*>(i) : nullptr; }

// The style a part takes its data from: its source, else its record's reference.
bool PartFrom(const TTrackItem* p, int32_t kind, int32_t id) {
  // When a source is set it decides alone, and the record's reference is not looked at; code that
  // changes one therefore changes the other as well.
  if (p->Source) return p->Source->kind == kind && p->Source->id == id;
  return p->Part && p->Part->styleKind == kind && p->Part->styleId == id;
}

// Every part of the tree, with its segment.
template <class F>
void ForEachPart(TStyleItem* tree, F f) {
  // f must not add or remove rows, because the loops run over the live child lists.
  if (!tree) return;
  for (TCommonItem* s : tree->Children)
    for (TCommonItem* c : s->Children) f(static_cast<TSegmentItem*>(s), static_cast<TTrackItem*>(c));
}

// Some part of the tree, other than `except`, takes segment (kind, variant) of style (kind, id).
bool UsesSegment(TStyleItem* tree, int32_t styleKind, int32_t styleId, int segmentKind, int variant,
                 const TTrackItem* except = nullptr) {
  // The kind comes from the segment row but the variant from the part's record, since a part can
  // play a different variant than the one its segment holds in this tree.
  bool used = false;
  ForEachPart(tree, [&](TSegmentItem* s, TTrackItem* p) {
    if (p != except && p->Part && s->SegmentKind == segmentKind && p->Part->variant == variant &&
        PartFrom(p, styleKind, styleId))
      used = true;
  });
  return used;
}

// Compares where the data comes from and how it sounds; the output channel and the port are left
// out.
bool SameSource(const tagTrack& a, const tagTrack& b) {
  return a.styleKind == b.styleKind && a.styleId == b.styleId && a.variant == b.variant && a.srcChannel == b.srcChannel &&
         a.program == b.program && a.volume == b.volume;
}

// Puts the root's children in `order` and links them again.
void Relink(TStyleItem* root, std::vector<TCommonItem*> order) {
  // Prev and Next must match the new order, as DeleteRow follows Next to find the later segments.
  root->Children = std::move(order);
  for (size_t i = 0; i < root->Children.size(); ++i) {
    root->Children[i]->Prev = i > 0 ? root->Children[i - 1] : nullptr;
    root->Children[i]->Next = i + 1 < root->Children.size() ? root->Children[i + 1] : nullptr;
  }
}

int IndexOf(const TStyleItem* root, const TCommonItem* item) {
  auto it = std::find(root->Children.begin(), root->Children.end(), item);
  return it == root->Children.end() ? -1 : int(it - root->Children.begin());
}

}  // namespace

// Read through a pointer so that another clock can be put in; Reload seeds its random choice from
// it.
int64_t (*CustomStyleClock)() = SystemSeconds;

TPreStylePanel::TPreStylePanel(TComponent* AOwner) : TStylePanel(AOwner) {
  m_caption = u"预编风格";
  AddTitleButton(3, u"imgNewStyle", [this](TObject* s) { NewCustomStyle(s); }, u"新建自定义风格", -1);
}

TPreStylePanel::~TPreStylePanel() {
  // Repeats the check in Clear, because a base destructor cannot reach this class's version. The
  // global is reset only if it points into this panel's tree.
  if (::CurrentStyleItem && std::find(RootItems.begin(), RootItems.end(), ::CurrentStyleItem) != RootItems.end())
    ::CurrentStyleItem = nullptr;
}

void TPreStylePanel::SendToMain(uint32_t msg, WPARAM w, LPARAM l) {
  // SendMessage returns only after the main form has handled the message, and AskSaveCustomStyle
  // depends on that when it checks the result of a save.
  if (::MainForm && ::MainForm->HandleAllocated()) SendMessage(::MainForm->Handle(), msg, w, l);
}

// ---- Filling ----

void TPreStylePanel::Clear() {
  // The tree goes: the global must not point into it any more.
  if (::CurrentStyleItem && std::find(RootItems.begin(), RootItems.end(), ::CurrentStyleItem) != RootItems.end())
    ::CurrentStyleItem = nullptr;
  // The check above needs RootItems as they were, so the base class empties them only afterwards.
  TStylePanel::Clear();
  IntroCounts[0] = IntroCounts[1] = OutroCounts[0] = OutroCounts[1] = 0;
}

void TPreStylePanel::Reload() {
  // Also keeps the modulo below from dividing by zero.
  if (RecomStyles.empty()) return;
  std::srand(unsigned(CustomStyleClock()));
  tagProStyle* p = RecomStyles[size_t(std::rand()) % RecomStyles.size()];
  if (p) LoadStyle(p->kind, p->id);
}

void TPreStylePanel::LoadStyle(int32_t kind, int32_t id) {
  tagProStyle* p = FindStyle(kind, id);
  // An unknown style leaves the present tree untouched, since the lookup comes before Clear.
  // Nothing is asked about unsaved work here; DropItem does that before it calls.
  if (!p) return;
  Clear();
  TStyleItem* root = NewStyleItem(p, CUSTOM_ROOT_BUTTONS);
  ::CurrentStyleItem = root;
  FillStyleItem(root);
  root->UpdateImportButton();
  TopItem = root;
  ToggleFold(root, 0);
  UpdateScrollBar();
  Invalidate();
}

void TPreStylePanel::FillStyleItem(TStyleItem* item) {
  tagProStyle* p = item ? item->Style : nullptr;
  // An item that already has segments is left alone, so a second call cannot double them.
  if (!p || !item->Children.empty()) return;
  const bool follow = LoggedIn && StyleMakerRight;
  for (int k = 0; k < 4; ++k) {
    const uint8_t count = stylerecord::SegmentCount(p, k);
    for (int mode = 0; mode < (k >= 2 ? 2 : 1); ++mode) {
      // For kinds 2 and 3 the count packs two numbers, major in the low four bits and minor in the
      // high four. A count of 0x23 means 3 major segments with variants 0 to 2 and 2 minor ones
      // with variants 4 and 5, each number capped at its maximum.
      const int n = k < 2 ? std::min<int>(count, MAX_SEGMENTS_PER_KIND)
                          : std::min<int>(mode ? count >> 4 : count & 0x0F, MAX_EDGE_SEGMENTS_PER_MODE);
      for (int s = 0; s < n; ++s) {
        const int v = s + mode * 4;
        TSegmentItem* segment = item->AddSegment(int8_t(k), int8_t(v), false, int8_t(stylerecord::SegmentVolume(p, k, v)),
                                                 -1, 0, SegmentButtons(k));
        for (int slot = 0; slot < MAX_PARTS_PER_SEGMENT; ++slot)
          segment->AddStyleTrack(p, int8_t(v), follow, PartButtons(k), slot);
        // A segment for which no slot gave a part is taken out again before it is counted, so the
        // counters match the rows that remain.
        if (segment->Children.empty()) {
          item->RemoveSegment(segment);
          continue;
        }
        if (k >= 2) {
          segment->Bars = stylerecord::EdgeBars(p, k, v);
          ++EdgeCounts(k)[mode];
        }
      }
    }
  }
}

// Counts from the tree itself, for when an item arrives with its segments already in it.
void TPreStylePanel::CountEdgeSegments() {
  IntroCounts[0] = IntroCounts[1] = OutroCounts[0] = OutroCounts[1] = 0;
  if (TStyleItem* root = Root())
    for (TCommonItem* c : root->Children) {
      auto* s = static_cast<TSegmentItem*>(c);
      if (int32_t* counts = EdgeCounts(s->SegmentKind)) ++counts[ModeOf(s)];
    }
}

void TPreStylePanel::AddStyleItem(TStyleItem* item) {
  TStylePanel::AddStyleItem(item);
  if (item) ::CurrentStyleItem = item;
  CountEdgeSegments();
  if (item) item->UpdateImportButton();
}

void TPreStylePanel::NewCustomStyle(TObject*) {
  // Asked before anything is cleared, so a cancel leaves the tree as it was.
  if (!AskSaveCustomStyle()) return;
  Clear();
  TStyleItem* root = NewStyleItem(nullptr, CUSTOM_ROOT_BUTTONS);
  root->UpdateImportButton();
  TopItem = root;
  ::CurrentStyleItem = root;
  ToggleFold(root, 0);
  UpdateScrollBar();
  Invalidate();
}

// ---- Saving ----

bool TPreStylePanel::HasUnsavedStyle() const {
  bool unsaved = false;
  ForEachPart(Root(), [&](TSegmentItem*, TTrackItem* p) { unsaved = unsaved || IsTemp(p->Source); });
  return unsaved;
}

// True means the caller may replace the tree. By then the temporary style has been removed, and
// after a No the tree's parts still refer to it, so the caller should replace the tree at once, as
// NewCustomStyle does.
bool TPreStylePanel::AskSaveCustomStyle() {
  if (!HasUnsavedStyle()) return true;
  bool songUsesTemp = false;
  ForEachPart(::SongStyleItem, [&](TSegmentItem*, TTrackItem* p) {
    songUsesTemp = songUsesTemp || PartFrom(p, STYLE_KIND_TEMP, 0);
  });
  UnicodeString text = u"当前编辑的风格尚未保存，是否保存？";
  if (songUsesTemp) text += u"\n\n警告：不保存将导致当前工程失效！";
  // Without a message form the answer counts as cancel, so nothing is discarded unasked.
  const int answer = MessageForm ? MessageForm->ShowMessageBox(text, MB_ICONQUESTION | MB_YESNOCANCEL, u"提示") : IDCANCEL;
  if (answer == IDCANCEL) return false;
  if (answer == IDYES) {
    SendToMain(UM_SAVE_LOCAL_STYLE, 0, 0);
    // No save happened (the name was not given, or it clashed): the temporary style stays.
    if (HasUnsavedStyle()) return false;
  } else if (songUsesTemp) {
    // The song would lose the data its parts play, so a new project is started before the
    // temporary style goes.
    SendToMain(UM_NEW_PROJECT, 0, 0);
  }
  if (FindStyle(STYLE_KIND_TEMP, 0)) {
    // The style exists twice, in the composition library and in the record list, and both have to
    // drop it.
    if (CM_DeleteTempStyle) CM_DeleteTempStyle(0);
    RemoveStyle(STYLE_KIND_TEMP, 0);
  }
  return true;
}

// ---- Dragging and dropping ----

TCommonItem* TPreStylePanel::SegmentDropTarget(TCommonItem* hovered) {
  // Returns a segment of the same group to insert before, the root to append at the end of the
  // dragged segment's group, or null when its kind or its key mode is full.
  TSegmentItem* dragged = AsSegment(DragItem);
  TStyleItem* root = Root();
  if (!dragged || !root) return nullptr;
  const int k = dragged->SegmentKind, mode = ModeOf(dragged);
  if (k < 0 || k > 3 || root->SegmentCount[k] >= MAX_SEGMENTS_PER_KIND) return nullptr;
  if (k >= 2 && EdgeCounts(k)[mode] >= MAX_EDGE_SEGMENTS_PER_MODE) return nullptr;
  TSegmentItem* over = AsSegment(hovered);
  if (over && over->Parent == root && SameGroup(over, dragged)) return over;
  return root;
}

bool TPreStylePanel::DragOverItem(int x, int y) {
  uint16_t code = 0;
  TCommonItem* hovered = HitTest(x, y - TreeTop(), code);
  int row = (y - TreeTop()) / RowHeight;
  TCommonItem* target = nullptr;
  const bool own = HoldsItem(DragItem);
  if (!hovered) {
    StartAutoUnfold(nullptr, nullptr);
    MarkItem(nullptr, -1);
    // Below the rows a whole style can still be dropped, as it replaces the tree and needs no row.
    return DragItem && !own && DragItem->ItemKind == ITEM_KIND_STYLE;
  }
  if (DragItem && !own) {
    if (DragItem->ItemKind == ITEM_KIND_STYLE) {
      // A style always marks the root, whichever row the pointer is over.
      target = Root();
      row = RowOf(target);
    } else if (TTrackItem* part = AsPart(DragItem)) {
      TSegmentItem* segment = DropTarget(hovered, row);
      // Sixteen parts fill a segment's table whether or not it manages channels; only a drum
      // part that replaces the segment's drum part still comes in.
      if (segment && segment->Children.size() >= size_t(MAX_PARTS_PER_SEGMENT)) {
        bool hasDrum = false;
        for (TCommonItem* c : segment->Children) hasDrum = hasDrum || (AsPart(c)->Part && AsPart(c)->Part->srcChannel == 9);
        if (!(part->Part && part->Part->srcChannel == 9 && hasDrum)) segment = nullptr;
      }
      target = segment;
    } else if (DragItem->ItemKind == ITEM_KIND_SEGMENT) {
      target = SegmentDropTarget(hovered);
      // When the root stands in for the hovered row, the mark moves to the root's row.
      if (target && target != hovered) row = RowOf(target);
    }
  } else if (TSegmentItem* dragged = AsSegment(DragItem)) {
    // Within its own tree only a segment can be moved, and only onto another of its group, because
    // MoveSegment renumbers all that lies between the two.
    TSegmentItem* over = AsSegment(hovered);
    if (over && over != dragged && over->Parent == dragged->Parent && SameGroup(over, dragged)) target = over;
  }
  StartAutoUnfold(hovered, target);
  MarkItem(target, target ? row : -1);
  return target != nullptr;
}

// Two segments are equal when they have the same kind and number of parts and every part here has
// a counterpart there, in any order. The segments' own volume and bar count are not compared, and
// a part without a record never matches.
TSegmentItem* TPreStylePanel::FindEqualSegment(const TSegmentItem* dropped) const {
  TStyleItem* root = Root();
  if (!root) return nullptr;
  for (TCommonItem* c : root->Children) {
    auto* s = static_cast<TSegmentItem*>(c);
    if (s->SegmentKind != dropped->SegmentKind || s->Children.size() != dropped->Children.size()) continue;
    bool all = true;
    for (TCommonItem* mine : s->Children) {
      const tagTrack* a = AsPart(mine)->Part;
      bool found = false;
      for (TCommonItem* theirs : dropped->Children) {
        const tagTrack* b = AsPart(theirs)->Part;
        found = found || (a && b && SameSource(*a, *b));
      }
      all = all && found;
    }
    if (all) return s;
  }
  return nullptr;
}

void TPreStylePanel::DropItem(int32_t shift) {
  TCommonItem* dragged = DragItem;
  TStyleItem* root = Root();
  if (!dragged) return;
  // Dropping within the panel only reorders; all below this block brings something in from another
  // tree.
  if (HoldsItem(dragged)) {
    TSegmentItem* moved = AsSegment(dragged);
    TSegmentItem* onto = AsSegment(MarkedItem);
    if (!moved || !onto || moved == onto || !root) return;
    const int from = IndexOf(root, moved), to = IndexOf(root, onto);
    if (from < 0 || to < 0) return;
    if (std::abs(from - to) == 1) SwapSegments(from, to);
    else MoveSegment(from, to);
    if (SelectedItem) SelectedRow = RowOf(SelectedItem);
    Invalidate();
    return;
  }
  TStyleItem* draggedTree = dragged->GetStyleItem();
  tagProStyle* draggedStyle = draggedTree ? draggedTree->Style : nullptr;
  // While a temporary style exists, the style being edited cannot be dropped into its own custom
  // style.
  if (FindStyle(STYLE_KIND_TEMP, 0) && root && root->Style && root->Style->kind != STYLE_KIND_STORE &&
      root->Style == draggedStyle) {
    if (MessageForm) MessageForm->ShowMessageBox(u"该风格正在编辑中，不可使用！", MB_ICONERROR, u"错误");
    return;
  }
  StopAudition(0);
  if (TTrackItem* part = AsPart(dragged)) {
    TSegmentItem* segment = AsSegment(MarkedItem);
    // A part row can be the marked one, in which case its segment takes the new part.
    if (!segment && AsPart(MarkedItem)) segment = AsSegment(MarkedItem->Parent);
    if (!segment) return;
    // This panel's part rows also change the instrument.
    const int k = segment->SegmentKind;
    if (TTrackItem* added = DropPart(segment, part, true))
      added->Buttons = ButtonList(PartButtons(k) | (k < 2 ? ITEM_BUTTON_BRUSH : 0));
  } else if (TSegmentItem* source = AsSegment(dragged)) {
    if (!MarkedItem || !root) return;
    TCommonItem* target = MarkedItem;
    // Unfolded first, so that the new segment has a row to select and InsertSegmentCopy counts it.
    if (!root->IsUnfold()) ToggleFold(root, RowOf(root));
    // If the custom style already holds an equal segment, that one is selected and no copy is
    // made.
    TSegmentItem* segment = FindEqualSegment(source);
    if (!segment) {
      const int index = AsSegment(target) ? IndexOf(root, target) : -1;
      segment = InsertSegmentCopy(index, source);
      // The rows above the view grew by one: the same rows stay in view.
      if (TopItem) TopRow += RowOf(TopItem);
    }
    if (SelectedItem) SelectedItem->SetSelected(false);
    segment->SetSelected(true);
    SelectedItem = segment;
    SelectedRow = RowOf(segment);
  } else if (dragged->ItemKind == ITEM_KIND_STYLE) {
    if (!draggedStyle || !AskSaveCustomStyle()) return;
    const int32_t kind = draggedStyle->kind, id = draggedStyle->id;
    const int tempo = StyleTempo(draggedStyle);
    LoadStyle(kind, id);
    const bool songHasSections = ::SongStyleItem && !::SongStyleItem->Children.empty();
    // The style's tempo is taken over only with Ctrl held and while the song has no sections that
    // already follow a tempo.
    if (!songHasSections && (uint32_t(shift) & PANEL_SHIFT_CTRL)) PostToMain(UM_SET_TEMPO_OR_METER, 0, LPARAM(tempo));
  }
  UpdateScrollBar();
  ScrollSelectedIntoView();
  Invalidate();
}

// Both indexes must lie in one group, since everything between them is renumbered. Moving index 1
// to 3 over variants 0, 1, 2, 3 turns the segments at 2 and 3 into variants 1 and 2, and the moved
// one takes 3.
void TPreStylePanel::MoveSegment(int from, int to) {
  TStyleItem* root = Root();
  if (!root || from == to || from < 0 || to < 0 || size_t(from) >= root->Children.size() ||
      size_t(to) >= root->Children.size())
    return;
  auto* moved = static_cast<TSegmentItem*>(root->Children[size_t(from)]);
  auto* target = static_cast<TSegmentItem*>(root->Children[size_t(to)]);
  // Read before the loop, which shifts the target's own numbers.
  const int8_t variant = target->Variant, number = target->Number;
  const int step = from < to ? -1 : 1;
  for (int i = std::min(from, to); i <= std::max(from, to); ++i) {
    auto* s = static_cast<TSegmentItem*>(root->Children[size_t(i)]);
    if (s == moved) continue;
    s->Variant = int8_t(s->Variant + step);
    s->Number = int8_t(s->Number + step);
  }
  moved->Variant = variant;
  moved->Number = number;
  std::vector<TCommonItem*> order = root->Children;
  order.erase(order.begin() + from);
  // After the erase, inserting at to leaves the segment at exactly that index in either direction.
  order.insert(order.begin() + to, moved);
  Relink(root, std::move(order));
}

void TPreStylePanel::SwapSegments(int a, int b) {
  TStyleItem* root = Root();
  if (!root || a == b || a < 0 || b < 0 || size_t(a) >= root->Children.size() || size_t(b) >= root->Children.size()) return;
  auto* x = static_cast<TSegmentItem*>(root->Children[size_t(a)]);
  auto* y = static_cast<TSegmentItem*>(root->Children[size_t(b)]);
  // Variants and numbers belong to the positions, so they are exchanged before the rows are.
  std::swap(x->Variant, y->Variant);
  std::swap(x->Number, y->Number);
  std::vector<TCommonItem*> order = root->Children;
  std::swap(order[size_t(a)], order[size_t(b)]);
  Relink(root, std::move(order));
}

TSegmentItem* TPreStylePanel::InsertSegmentCopy(int index, TSegmentItem* source) {
  TStyleItem* root = Root();
  if (!root || !source || source->SegmentKind < 0 || source->SegmentKind > 3) return nullptr;
  const int k = source->SegmentKind, mode = ModeOf(source);
  int32_t* edge = EdgeCounts(k);
  int variant = 0;
  // Any index outside the list means the end of the segment's group. With 2 and 1 segments of
  // kinds 0 and 1, 2 major intros and 1 minor one, a minor intro goes to index 3 + 2 + 1 = 6 with
  // variant 1 + 4 = 5, and a major one to index 3 + 2 = 5 with variant 2.
  if (index < 0 || size_t(index) >= root->Children.size()) {
    index = 0;
    for (int j = 0; j < k; ++j) index += root->SegmentCount[j];
    index += k < 2 ? root->SegmentCount[k] : edge[0] + (mode ? edge[1] : 0);
    variant = (k < 2 ? root->SegmentCount[k] : edge[mode]) + mode * 4;
  } else {
    // Inserting before a row: the group's members ahead of it give the new variant, and those from
    // it on move up by one to make room.
    for (int i = 0; i < int(root->Children.size()); ++i) {
      auto* s = static_cast<TSegmentItem*>(root->Children[size_t(i)]);
      if (s->SegmentKind != k || ModeOf(s) != mode) continue;
      if (i < index) {
        ++variant;
      } else {
        ++s->Variant;
        ++s->Number;
      }
    }
    variant += mode * 4;
  }
  auto* segment = new TSegmentItem(root, int8_t(k), true, source->Volume, int8_t(variant), k >= 2 ? source->Bars : 0,
                                   SegmentButtons(k), int8_t(variant));
  // Raised only after the position was worked out, since the sums above need the count without the
  // new segment.
  if (edge) ++edge[mode];
  for (TCommonItem* c : source->Children) {
    TTrackItem* part = AsPart(c);
    if (!part || !part->Part) continue;
    // The copy gets its own record, so later edits do not reach the source tree. AddTrack takes
    // the record over when it succeeds; otherwise it is freed here.
    auto* copy = new tagTrack(*part->Part);
    if (!segment->AddTrack(part->Source, copy, -1, true, PartButtons(k))) delete copy;
  }
  root->InsertSegment(index, segment, 0);
  if (root->IsUnfold()) ++TotalRows;
  root->UpdateImportButton();
  return segment;
}

// Takes ownership of the segment and deletes it when there is no tree or its kind is out of range.
// It is always appended to its group, with the same sums as InsertSegmentCopy.
void TPreStylePanel::InsertSegment(TSegmentItem* segment) {
  TStyleItem* root = Root();
  if (!segment) return;
  if (!root || segment->SegmentKind < 0 || segment->SegmentKind > 3) {
    delete segment;
    return;
  }
  StopAudition(0);
  const int k = segment->SegmentKind, mode = ModeOf(segment);
  int32_t* edge = EdgeCounts(k);
  int index = 0;
  for (int j = 0; j < k; ++j) index += root->SegmentCount[j];
  index += k < 2 ? root->SegmentCount[k] : edge[0] + (mode ? edge[1] : 0);
  // Its place in the custom style; its parts keep the temporary segment they play.
  segment->Variant = segment->Number = int8_t((k < 2 ? root->SegmentCount[k] : edge[mode]) + mode * 4);
  if (edge) ++edge[mode];
  segment->Parent = root;
  root->InsertSegment(index, segment, 0);
  root->UpdateImportButton();
  // Unfolding the root takes the new row in with the rest; with the root already open, the row is
  // added to the total by hand.
  if (!root->IsUnfold()) ToggleFold(root, RowOf(root));
  else ++TotalRows;
  UpdateScrollBar();
  if (SelectedItem) SelectedItem->SetSelected(false);
  segment->SetSelected(true);
  SelectedItem = segment;
  SelectedRow = RowOf(segment);
  ScrollSelectedIntoView();
  Invalidate();
}

uint32_t CustomSegmentButtons(int kind) {
  // The brush is offered only for kinds 0 and 1, just as the texture button is for their parts.
  return ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME | (kind < 2 ? ITEM_BUTTON_BRUSH : 0);
}
uint32_t CustomPartButtons(int kind) {
  return ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME | ITEM_BUTTON_INSTRUMENT | (kind < 2 ? ITEM_BUTTON_TEXTURE : 0);
}

// Made on first use and then shared, so all unsaved segments live in this one record with id 0.
tagProStyle* TempStyleRecord() {
  tagProStyle* temp = FindStyle(STYLE_KIND_TEMP, 0);
  if (!temp) {
    temp = NewProStyle(STYLE_KIND_TEMP, 0, 0);
    TempStyles.push_back(temp);
  }
  return temp;
}

void TPreStylePanel::SwitchPartsToTemp(const tagProStyle* from) {
  if (!from) return;
  tagProStyle* temp = TempStyleRecord();
  // Their records name it too, so a save takes the temporary style's data along.
  ForEachPart(Root(), [&](TSegmentItem*, TTrackItem* p) {
    // Compares pointers, so only parts that play this very record are switched. Their variant and
    // source channel stay as they are.
    if (p->Source != from) return;
    p->Source = temp;
    if (p->Part) p->Part->styleKind = STYLE_KIND_TEMP, p->Part->styleId = 0;
  });
}

// ---- Deleting ----

bool TPreStylePanel::CanDeleteTempSegment(int32_t kind, int32_t id, int segmentKind, int variant) {
  // Asks only about the song; whether the custom style itself still plays the segment is for the
  // caller to find out.
  if (!UsesSegment(::SongStyleItem, kind, id, segmentKind, variant)) return true;
  if (MessageForm) MessageForm->ShowMessageBox(u"该片段正在使用中，无法删除！", MB_ICONERROR, u"删除片段");
  return false;
}

// Works in three steps: find out which source segments nobody else plays, remove the row, then
// remove the data. A refusal for a temporary segment returns before the row is touched.
void TPreStylePanel::DeleteItem(TCommonItem* item, int row) {
  TStyleItem* root = Root();
  if (!item || !root || item->ItemKind == ITEM_KIND_STYLE) return;
  const int k = item->GetSegmentKind();
  tagProStyle* R = root->Style;
  const bool local = IsLocal(R);
  std::vector<int> marked;
  // Keeps each variant once, as several parts of a segment usually share it.
  auto mark = [&](int v) {
    if (std::find(marked.begin(), marked.end(), v) == marked.end()) marked.push_back(v);
  };
  // A temporary segment goes only when nothing else of the custom style plays it, and never
  // while the song does.
  auto dropTemp = [&](int v, const TTrackItem* except, const TSegmentItem* within) {
    // The result tells whether the deletion may go on: true also when the data stays because
    // another part plays it, false only when the song needs it.
    bool elsewhere = false;
    ForEachPart(root, [&](TSegmentItem* s, TTrackItem* p) {
      if (p != except && s != within && p->Part && s->SegmentKind == k && p->Part->variant == v && IsTemp(p->Source))
        elsewhere = true;
    });
    if (elsewhere) return true;
    if (!CanDeleteTempSegment(STYLE_KIND_TEMP, 0, k, v)) return false;
    if (CM_DeleteTempSegment) CM_DeleteTempSegment(STYLE_KIND_TEMP, 0, k, v);
    return true;
  };
  if (TTrackItem* part = AsPart(item)) {
    if (!part->Part) return;
    const int v = part->Part->variant;
    if (IsTemp(part->Source)) {
      if (!dropTemp(v, part, nullptr)) return;
    } else if (local && part->Source == R && !UsesSegment(root, R->kind, R->id, k, v, part)) {
      mark(v);
    }
    // Fetched before the next call, which deletes the part.
    auto* segment = static_cast<TSegmentItem*>(part->Parent);
    TStylePanel::DeleteItem(part, row);
    // The last part takes its segment with it. With no other parts left, the deleted row lay
    // directly below the segment's, hence row - 1.
    if (segment && segment->Children.empty()) DeleteRow(segment, row - 1);
  } else if (TSegmentItem* segment = AsSegment(item)) {
    for (TCommonItem* c : segment->Children) {
      TTrackItem* p = AsPart(c);
      if (!p->Part) continue;
      const int v = p->Part->variant;
      if (IsTemp(p->Source)) {
        if (!dropTemp(v, nullptr, segment)) return;
        break;
      }
      if (!local || p->Source != R) continue;
      // The same test as for a single part, but with the whole segment left out, since all its
      // parts go together.
      bool elsewhere = false;
      for (TCommonItem* o : root->Children) {
        auto* other = static_cast<TSegmentItem*>(o);
        if (other == segment || other->SegmentKind != k) continue;
        for (TCommonItem* oc : other->Children)
          elsewhere = elsewhere || (AsPart(oc)->Part && AsPart(oc)->Source == R && AsPart(oc)->Part->variant == v);
      }
      if (!elsewhere) mark(v);
    }
    DeleteRow(segment, row);
  }
  if (!marked.empty()) {
    // The first call names the style itself and the later ones the temporary style that took its
    // place: for marked variants 2 and 5, variant 2 is removed from R and variant 5 from the
    // temporary style. The list is filled only for a local style, so R is not null here.
    for (size_t i = 0; i < marked.size(); ++i)
      if (CM_DeleteTempSegment)
        CM_DeleteTempSegment(i == 0 ? R->kind : STYLE_KIND_TEMP, i == 0 ? R->id : 0, k, marked[i]);
    // R's parts now play the temporary copy, whose data lacks the removed segments.
    SwitchPartsToTemp(R);
  }
  root->UpdateImportButton();
}

// The segment's row goes: the later segments of its kind and key mode move up one variant.
void TPreStylePanel::DeleteRow(TCommonItem* item, int row) {
  TSegmentItem* segment = AsSegment(item);
  TStyleItem* root = Root();
  if (!segment || !root) return;
  // Deleting major intro 1 turns major variant 2 into 1, while a minor intro keeps variant 4; its
  // number is saved here and put back after the base class has renumbered.
  std::vector<std::pair<TSegmentItem*, int8_t>> otherMode;
  for (TCommonItem* c = segment->Next; c; c = c->Next) {
    auto* s = static_cast<TSegmentItem*>(c);
    if (s->SegmentKind != segment->SegmentKind) continue;
    if (ModeOf(s) == ModeOf(segment)) --s->Variant;
    else otherMode.emplace_back(s, s->Number);
  }
  // Done before the base class deletes the segment, as ModeOf still reads it.
  if (int32_t* edge = EdgeCounts(segment->SegmentKind)) --edge[ModeOf(segment)];
  TStylePanel::DeleteItem(segment, row);
  // The tree renumbers a kind as one group; the other key mode keeps its numbers.
  for (auto& [s, number] : otherMode) s->Number = number;
}

// ---- Row buttons ----

void TPreStylePanel::InstrumentClick(intptr_t selectFirst) {
  // A nonzero argument selects the row under the pointer first, so a click on a row button acts on
  // that row.
  if (selectFirst) SelectItem(HotItem, HotRow);
  TCommonItem* item = SelectedItem;
  if (!item) return;
  {
    TMultiSwitchProgForm form(nullptr, item);
    form.ShowModal();
  }
  // For the whole style many part rows may have changed, so all is redrawn; for a part its row is
  // enough.
  if (item->ItemKind == ITEM_KIND_STYLE) Invalidate();
  else RepaintRow(item, SelectedRow, PAINT_ALL);
}

// While this is null, TextureClick opens nothing.
bool (*PartTextureDialog)(int, int, tagProStyle*, int, int, int, uint8_t, TTextureChoice*) = nullptr;

void TPreStylePanel::TextureClick(intptr_t selectFirst) {
  StopAudition(0);
  if (selectFirst) SelectItem(HotItem, HotRow);
  TTrackItem* item = AsPart(SelectedItem);
  // A shared style keeps no part records of its own to start the dialog from.
  if (!item || !item->Part || !item->Source || item->Source->kind == STYLE_KIND_SHARED || !PartTextureDialog) return;
  tagTrack* part = item->Part;
  const int kind = item->GetSegmentKind();
  // The kind becomes one bit of an 8-bit mask in the dialog call, so it has to be below 8.
  if (kind < 0 || kind > 7) return;
  int program = -1;
  // Looks for the program the source style itself gives this channel, which can differ from the
  // one the user has set for the part; the first matching slot ends the search.
  for (int slot = 0; slot < MAX_PARTS_PER_SEGMENT && program < 0; ++slot) {
    stylerecord::Slot s;
    if (stylerecord::ReadSlot(item->Source, kind, part->variant, slot, s) && s.channel == part->srcChannel)
      program = s.program;
  }
  // A source without a readable record (the temporary style's) lists the part as it was taken.
  if (program < 0) program = part->srcProgram;
  TTextureChoice c;
  if (!PartTextureDialog(part->variant, part->srcChannel, item->Source, part->program, part->port, program,
                         uint8_t(1u << kind), &c) ||
      !c.style)
    return;
  // The record and Source are changed together, because other code reads Source first and falls
  // back on the record. Until the dialog has returned a style, nothing is touched.
  part->styleKind = c.style->kind;
  part->styleId = c.style->id;
  part->variant = c.variant;
  part->srcChannel = c.channel;
  part->srcProgram = c.styleProgram;
  part->srcVolume = c.styleVolume;
  if (c.replaceProgram) {
    part->program = c.program;
    // The top bit marks a part that is switched off and the low seven hold the volume: an off part
    // at 100 that gets a choice at 90 becomes 0x80 | 90.
    part->volume = int8_t((part->volume & 0x80) | (c.volume & 0x7F));  // a part switched off stays off
    part->port = 0xFF;
  }
  item->Source = c.style;
  RepaintRow(item, SelectedRow, PAINT_ALL);
}

void TPreStylePanel::ImportSegmentClick(intptr_t) {
  // Posted, not sent, so the import starts only after this click has been dealt with.
  if (HotItem) PostToMain(UM_IMPORT_SEGMENT, 0, 0);
}

// ---- The count-in beat ----

bool TPreStylePanel::ComposeBacking(uint8_t* data, uint32_t* length) {
  TStyleItem* root = Root();
  if (!root || !data || !length || !CM_Compose) return false;
  // The first part with output channel 9 in the first accompaniment segment that has one is used;
  // without any the method fails and writes nothing.
  const tagTrack* drum = nullptr;
  for (TCommonItem* c : root->Children) {
    auto* s = static_cast<TSegmentItem*>(c);
    if (s->SegmentKind != SEGMENT_KIND_ACCOMPANIMENT) continue;
    for (TCommonItem* pc : s->Children)
      if (AsPart(pc)->Part && AsPart(pc)->Part->channel == 9) {
        drum = AsPart(pc)->Part;
        break;
      }
    if (drum) break;
  }
  if (!drum) return false;
  // Built from the part's source reference and program, but with a fixed volume, so the beat is
  // heard even if the part itself is turned down or off.
  tagComposeTrack part{};
  part.styleKind = drum->styleKind;
  part.styleId = drum->styleId;
  part.segment = drum->variant;
  part.sourceChannel = drum->srcChannel;
  part.outputChannel = drum->channel;
  part.program = drum->program;
  part.volume = kBackingVolume;
  uint8_t chords[kBackingBars * 8] = {};  // C major on every beat
  tagStage stage{};
  stage.kind = SEGMENT_KIND_ACCOMPANIMENT;
  stage.barCount = kBackingBars;
  stage.chords = chords;
  stage.partCount = 1;
  stage.parts = &part;
  // Zero from the library means success. The stage only points to the chords and the part, which
  // live on this stack frame until the call returns.
  return CM_Compose(length, data, int(SongMeter), SongTempo, 1, &stage, 0, nullptr, nullptr) == 0;
}
