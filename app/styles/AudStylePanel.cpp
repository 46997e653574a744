/*
 * Fills a tree of style, segment and part rows from the record list that ListKind names, and keeps
 * it in step with service replies, deletions and renames. A tab click only changes ListKind and
 * posts UM_STYLE_LIST_CHANGED; its handler stops playback, clears the rows and calls
 * FillStyleList, which itself only inserts. Rows and lists hold plain pointers to the same
 * records, so a row must go, or the tree be rebuilt at once, when its record is removed. Renaming
 * runs through one edit box that holds the mouse capture, so that a click elsewhere ends it.
 */
#include "AudStylePanel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "Bytes.h"
#include "FavorTextures.h"
#include "MessageFormUnit.h"

namespace {

// Room for the ids that one call of CM_GetStyleRecomIDs may return; the count that comes back is
// clamped to it.
constexpr int kRecommendedRoom = 50;

struct TabButton {
  const char* image;
  const char16_t* hint;
  int list;
};
// The order matters: the filter button is title button 0 and these follow it, so RefreshList finds
// the local tab at index 1 and Reload takes the last button for the recommended one.
const TabButton kTabs[5] = {{"imgTabLocal", u"本地自定义风格", LIST_LOCAL},
                            {"imgTabCollect", u"收藏的风格", LIST_COLLECTED},
                            {"imgTabShare", u"网友分享的组合风格", LIST_SHARED},
                            {"imgTabRelease", u"在线发布的原创风格", LIST_PUBLISHED},
                            {"imgTabRecom", u"官方推荐风格", LIST_RECOMMENDED}};

// True when at least one genre of the style is in the filter. An empty filter matches nothing, and
// neither does a store or shared style without a valid genre code.
bool GenreMatches(const tagProStyle* p, const std::vector<int>& filter) {
  const bool listed = p->kind == STYLE_KIND_STORE || p->kind == STYLE_KIND_SHARED;
  int8_t codes[4];
  const int n = stylerecord::Genres(p, codes);
  for (int g : filter) {
    // A local style has no genre: it counts as "other".
    if (!listed && g == GENRE_OTHER) return true;
    // Codes outside 0 to 23 are skipped, and those from 9 to 23 also count as "other": code 12
    // passes a filter holding 12 or GENRE_OTHER, code 24 passes none.
    for (int i = 0; i < n; ++i)
      if (codes[i] >= 0 && codes[i] <= 23 && (codes[i] == g || (g == GENRE_OTHER && codes[i] > 8))) return true;
  }
  return false;
}

// The tree shows the style, or a style whose parts are taken from it: deleting it would change
// (or, for a local style left empty, free) a style the tree holds.
bool UsesStyle(const TStyleItem* tree, const tagProStyle* p) {
  // The song's tree and the edited one may both be absent; an absent tree uses nothing.
  if (!tree) return false;
  auto uses = [p](const tagProStyle* s) { return s == p || (s && stylerecord::NamesSource(s, p->kind, p->id)); };
  if (uses(tree->Style)) return true;
  // A part row carries its own Source, which can differ from the tree's Style, so the parts are
  // checked besides the record.
  for (const TCommonItem* s : tree->Children)
    for (const TCommonItem* c : s->Children)
      if (uses(static_cast<const TTrackItem*>(c)->Source)) return true;
  return false;
}

// Compares by kind and id and looks only at the rows in the tree. Parts hidden by the instrument
// filter are not found here, which is why DeleteItem also asks NamesSource. The tree must not be
// null.
bool HasPartFrom(const TStyleItem* tree, int32_t kind, int32_t id) {
  for (const TCommonItem* s : tree->Children)
    for (const TCommonItem* c : s->Children) {
      const tagProStyle* src = static_cast<const TTrackItem*>(c)->Source;
      if (src && src->kind == kind && src->id == id) return true;
    }
  return false;
}

// Strips spaces and tabs at both ends. For two blanks, "ab" and one blank, a stops at 2 and b at
// 4, giving substr(2, 2); a blank text gives an empty one, which CommitRename rejects.
UnicodeString Trimmed(const UnicodeString& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return s.substr(a, b - a);
}

}  // namespace

TAudStylePanel::TAudStylePanel(TComponent* AOwner) : TStylePanel(AOwner) {
  m_caption = u"风格库";
  AddTitleButton(3, u"imgTabSelect", [this](TObject* s) { ToggleFilterBar(s); }, u"筛选与排序", -1);
  for (const TabButton& t : kTabs) {
    AddTitleButton(3, vcl::FromUtf8(t.image), [this](TObject* s) { TabClick(s); }, t.hint, -1);
    // TabClick reads the list to show from the button's Tag, so it needs no look at kTabs.
    m_titleButtons.back()->Tag = t.list;
  }
  FilterBar = new TStyleSelPanel(nullptr);
  FilterBar->SetVisible(false);
  FilterBar->SetParent(this);
  FilterBar->SetBounds(1, 25, std::max(Width() - 2, 1), FilterBar->Height());
  auto* edit = new TEdit(nullptr);
  edit->SetVisible(false);
  edit->SetParent(this);
  edit->SetHideSelection(false);
  edit->SetBorderStyle(bsNone);
  // This limit counts characters, while the record's limit counts UTF-8 bytes; EditChange checks
  // the bytes.
  edit->SetMaxLength(int(stylerecord::kLocalNameBytes));
  edit->Font()->SetName(u"Tahoma");
  edit->Font()->SetSize(FontSize9);
  edit->Font()->Quality = fqClearType;
  edit->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { EditKeyDown(s, k, sh); };
  edit->OnChange = [this](TObject* s) { EditChange(s); };
  edit->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { EditMouseDown(s, b, sh, x, y); };
  edit->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { EditMouseUp(s, b, sh, x, y); };
  edit->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { EditMouseMove(s, sh, x, y); };
  RenameEdit = edit;
}

// The favourites are global lists, and their records are freed here with the panel. The timer has
// to go too, since its tick calls BeginRename on this object.
TAudStylePanel::~TAudStylePanel() {
  ClearFavourites(true);
  delete RenameTimer;
  RenameTimer = nullptr;
  delete FilterBar;
  FilterBar = nullptr;
}

// ---- Tabs and the filter bar ----

void TAudStylePanel::LayoutTitleButtons(TMessage& m) {
  if (FilterBar) FilterBar->SetWidth(std::max(Width() - 2, 1));
  // The rows begin below the 25-pixel title bar and the filter bar if shown: a bar 60 high puts
  // them at 85. The height is set before the base class lays out, and BeginRename places the
  // editor by it.
  m_headerHeight = 25 + (FilterBar && FilterBar->Visible() ? FilterBar->Height() : 0);
  TStylePanel::LayoutTitleButtons(m);
}

// Showing or hiding the bar moves the rows without resizing the window, so the layout is run by
// hand with a WM_SIZE message carrying the present size.
void TAudStylePanel::ToggleFilterBar(TObject*) {
  if (!FilterBar) return;
  FilterBar->SetVisible(!FilterBar->Visible());
  if (!m_titleButtons.empty()) m_titleButtons[0]->SetDown(FilterBar->Visible());
  TMessage m;
  m.Msg = WM_SIZE;
  m.LParam = MAKELPARAM(Width(), Height());
  LayoutTitleButtons(m);
  Invalidate();
}

// The tabs work as a radio group: a tab that is already down does nothing, and the loop starts at
// 1 to leave the filter button alone. The filter is reset, so a new list starts unfiltered.
void TAudStylePanel::TabClick(TObject* button) {
  auto* b = dynamic_cast<TPNGButton*>(button);
  if (!b || b->Down()) return;
  b->SetDown(true);
  for (size_t i = 1; i < m_titleButtons.size(); ++i)
    if (m_titleButtons[i] != b) m_titleButtons[i]->SetDown(false);
  ListKind = int32_t(b->Tag);
  FilterBar->Reset();
  if (FilterBar->Visible()) ToggleFilterBar();
  // Posted, so the rebuild runs after the click has been handled; without a window handle there is
  // nothing to post to.
  if (HandleAllocated()) PostMessage(Handle(), UM_STYLE_LIST_CHANGED, 0, 0);
}

void TAudStylePanel::RefreshList(bool show) {
  if (ListKind == LIST_LOCAL) {
    if (HandleAllocated()) PostMessage(Handle(), UM_STYLE_LIST_CHANGED, 0, 0);
  } else if (show && m_titleButtons.size() > 1) {
    // Goes through the local tab's own click, which switches ListKind, resets the filter and posts
    // the rebuild.
    TabClick(m_titleButtons[1]);
  }
}

// Sets the buttons directly, because TabClick would return early with the recommended tab already
// down. FillStyleList only adds rows, so the tree has to be empty when this is called.
void TAudStylePanel::Reload() {
  if (StoreStyles.empty()) LoadStyleCatalog();
  FilterBar->Reset();
  if (FilterBar->Visible()) ToggleFilterBar();
  ListKind = LIST_RECOMMENDED;
  // Releases the filter button as well, which fits the bar just hidden.
  for (size_t i = 0; i < m_titleButtons.size(); ++i) m_titleButtons[i]->SetDown(i == m_titleButtons.size() - 1);
  RebuildMeterFavourites();
  FillStyleList();
}

// ---- Filling the tree ----

uint32_t TAudStylePanel::StyleRowButtons(tagProStyle* p) const {
  // A store or shared style offers either collecting or downloading, never both; only the other
  // kinds, the local styles, get delete and publish.
  constexpr uint32_t kReady = ITEM_BUTTON_COLLECT | ITEM_BUTTON_SCORE, kMissing = ITEM_BUTTON_DOWNLOAD | ITEM_BUTTON_SCORE;
  if (p->kind == STYLE_KIND_STORE) return stylerecord::DownloadState(p) == STYLE_DOWNLOADED ? kReady : kMissing;
  if (p->kind != STYLE_KIND_SHARED) return ITEM_BUTTON_DELETE | ITEM_BUTTON_PUBLISH;
  // Every source the parts name, up to each segment's first empty entry, known and downloaded.
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v < 8; ++v)
      for (int slot = 0; slot < 16; ++slot) {
        stylerecord::Slot e;
        if (!stylerecord::ReadSlot(p, k, v, slot, e)) break;
        tagProStyle* source = FindStyle(STYLE_KIND_STORE, e.id);
        if (!source || stylerecord::DownloadState(source) != STYLE_DOWNLOADED) return kMissing;
      }
  // Reached also by a shared style that names no source at all: it needs no download.
  return kReady;
}

// Adds the segments and parts of p to item. With filtered set, item may come in null and is
// created at the first matching part, so it stays null when nothing matches.
void TAudStylePanel::AddStyleSegments(TStyleItem*& item, tagProStyle* p, bool filtered) {
  const uint32_t partButtons = p->kind == STYLE_KIND_STORE || p->kind == STYLE_KIND_SHARED ? ITEM_BUTTON_COLLECT : 0;
  for (int k = 0; k < 4; ++k) {
    const uint8_t count = stylerecord::SegmentCount(p, k);
    for (int half = 0; half < (k >= 2 ? 2 : 1); ++half) {
      // Kinds 0 and 1 hold a plain count of up to 8 variants; kinds 2 and 3 pack two counts of up
      // to 4 into one byte. A count of 0x23 gives 3 variants in the low half, numbered 0 to 2, and
      // 2 in the high half, numbered 4 and 5.
      const int n = k < 2 ? std::min<int>(count, 8) : std::min<int>(half ? count >> 4 : count & 0x0F, 4);
      for (int s = 0; s < n; ++s) {
        const int v = s + half * 4;
        TSegmentItem* segment = nullptr;
        for (int slot = 0; slot < 16; ++slot) {
          // With a filter, a slot counts only if it is filled, is not on channel 9 and its program
          // is selected. An empty slot is skipped and does not end the scan.
          if (filtered) {
            stylerecord::Slot e;
            if (!stylerecord::ReadSlot(p, k, v, slot, e) || e.channel == 9) continue;
            auto& f = FilterBar->InstrumentFilter;
            if (std::find(f.begin(), f.end(), int(e.program)) == f.end()) continue;
          }
          if (!item) item = new TStyleItem(p, StyleRowButtons(p));
          // The segment row is made on first need. The brush button appears only on unfiltered
          // segments of kinds 0 and 1.
          if (!segment)
            segment = item->AddSegment(int8_t(k), int8_t(v), false, int8_t(stylerecord::SegmentVolume(p, k, v)), -1, 0,
                                       !filtered && k < 2 ? ITEM_BUTTON_BRUSH : 0);
          segment->AddStyleTrack(p, int8_t(v), FMakerParts, partButtons, slot);
        }
        if (!segment) continue;
        // Without a filter, the 16 slots are tried unseen, so a segment may end up with no part;
        // such a row is taken out again.
        if (segment->Children.empty()) {
          item->RemoveSegment(segment);
          continue;
        }
        if (k >= 2) segment->Bars = stylerecord::EdgeBars(p, k, v);
      }
    }
  }
}

// Never returns null, but the item may have no children. The caller owns it until InsertRootItem,
// and must delete it if it is not inserted.
TStyleItem* TAudStylePanel::BuildStyleItem(tagProStyle* p) {
  TStyleItem* item = new TStyleItem(p, StyleRowButtons(p));
  AddStyleSegments(item, p, false);
  return item;
}

// Returns null when no part matches the instrument filter.
TStyleItem* TAudStylePanel::BuildFilteredStyleItem(tagProStyle* p) {
  TStyleItem* item = nullptr;
  AddStyleSegments(item, p, true);
  return item;
}

// Keeps the Prev and Next links of the roots in step with RootItems; an index past the end
// appends. Only the root itself is added to TotalRows.
void TAudStylePanel::InsertRootItem(TStyleItem* item, size_t index) {
  index = std::min(index, RootItems.size());
  // Both neighbours are read before the insertion shifts the indices.
  item->Prev = index > 0 ? RootItems[index - 1] : nullptr;
  item->Next = index < RootItems.size() ? RootItems[index] : nullptr;
  if (item->Prev) item->Prev->Next = item;
  if (item->Next) item->Next->Prev = item;
  RootItems.insert(RootItems.begin() + long(index), item);
  ++TotalRows;
}

// Inserts the rows of the current list that pass the filters, in the chosen order. It does not
// clear the tree, so UMStyleListChanged does that first.
void TAudStylePanel::FillStyleList() {
  // Set before any item is built, because AddStyleSegments hands it on with each part.
  FMakerParts = LoggedIn && StyleMakerRight;
  const std::vector<tagProStyle*>* list = &RecomStyles;
  switch (ListKind) {
    case LIST_PUBLISHED: list = &StoreStyles; break;
    case LIST_SHARED: list = &SharedStyles; break;
    case LIST_LOCAL: list = &LocalStyles; break;
    case LIST_COLLECTED: list = &CollectedStyles; break;
    default: break;
  }
  if (list->empty()) return;
  // Only an ascending sort by number walks the list from the front. Otherwise it runs backwards,
  // for n = 3 as 2, 1, 0, so styles of equal score or tempo stand in reverse list order.
  const bool forward = FilterBar->SortKey == STYLE_SORT_NUMBER && FilterBar->SortOrder == SORT_ASCENDING;
  const bool ascending = FilterBar->SortOrder == SORT_ASCENDING;
  // A genre filter with ten entries is taken as no filter, which also lets through styles without
  // a valid genre.
  const bool genreTest = ListKind != LIST_LOCAL && FilterBar->GenreFilter.size() != 10;
  // Scores order only the published and recommended lists; elsewhere this sort key leaves the
  // reverse list order.
  const bool byScore = FilterBar->SortKey == STYLE_SORT_SCORE && (ListKind == LIST_PUBLISHED || ListKind == LIST_RECOMMENDED);
  const bool byTempo = FilterBar->SortKey == STYLE_SORT_TEMPO;
  const size_t n = list->size();
  auto value = [&](const tagProStyle* s) { return byTempo ? StyleTempo(s) : int(StyleScore(s)); };
  // The roots' sort values, in their order: a new style goes after every one not beyond it.
  std::vector<int> values;
  // Must stay parallel to RootItems, since an index found in values is used for the insertion of
  // the root.
  if (byTempo || byScore)
    for (TStyleItem* r : RootItems) values.push_back(value(r->Style));
  for (size_t k = 0; k < n; ++k) {
    tagProStyle* p = (*list)[forward ? k : n - 1 - k];
    if (!p || !p->info) continue;
    if (genreTest && !GenreMatches(p, FilterBar->GenreFilter)) continue;
    TStyleItem* item = FilterBar->InstrumentFilter.empty() ? BuildStyleItem(p) : BuildFilteredStyleItem(p);
    if (!item) continue;
    if (item->Children.empty()) {
      delete item;
      continue;
    }
    size_t index = RootItems.size();
    // The search lands behind equal values: 120 goes to index 3 in the ascending 90, 120, 120 and
    // to index 2 in the descending 140, 120, 90. The index is taken before the insert, which may
    // invalidate the iterator.
    if (byTempo || byScore) {
      const int mine = value(p);
      auto at = ascending ? std::upper_bound(values.begin(), values.end(), mine)
                          : std::upper_bound(values.begin(), values.end(), mine, std::greater<int>());
      index = size_t(at - values.begin());
      values.insert(at, mine);
    }
    InsertRootItem(item, index);
  }
  if (!RootItems.empty()) TopItem = RootItems.front();
}

// Adds one style at the end without a full rebuild, so playback is not stopped and the other rows
// stay as they are. The row is painted only if it lies in view.
void TAudStylePanel::AppendStyleItem(tagProStyle* p) {
  FMakerParts = LoggedIn && StyleMakerRight;
  TStyleItem* item = BuildStyleItem(p);
  if (item->Children.empty()) {
    delete item;
    return;
  }
  InsertRootItem(item, RootItems.size());
  if (!TopItem) TopItem = item;
  UpdateScrollBar();
  const int row = RowOf(item);
  if (row >= 0 && row < VisibleRows) RepaintRow(item, row, PAINT_ALL);
}

void TAudStylePanel::RefreshStyleRows(TStyleItem* item) {
  item->ReplaceDownloadButton();
  // Walks down from the style's row and stops at the first row that belongs to another style.
  for (TCommonItem* i = item; i && (i == item || i->GetStyleItem() == item); i = NextVisibleItem(i)) {
    const int row = RowOf(i);
    if (row >= 0 && row < VisibleRows) RepaintRow(i, row, PAINT_ALL);
  }
}

// The order counts: playback stops before its rows are cleared, and the tree is cleared before the
// fill, which would otherwise add to the old rows. The scroll bar comes after the new row counts.
void TAudStylePanel::UMStyleListChanged(TMessage&) {
  TStylePanel::StopAudition(0);
  TStylePanel::Clear();
  FillStyleList();
  ComputeVisibleRows();
  UpdateScrollBar();
  Invalidate();
}

// ---- The service's results ----

void TAudStylePanel::UMServiceResult(TMessage& m) {
  // The high word holds the reply type and the low word the status: 0x00640100 is type 100,
  // REPLY_STYLE_INFO, with status 0x100, which means a shared style. LParam carries the style's
  // id.
  const uint32_t type = uint32_t(m.WParam) >> 16, status = uint32_t(m.WParam) & 0xFFFF;
  const int32_t id = int32_t(m.LParam);
  if (type == REPLY_STYLE_INFO && (status == 0 || status == 0x100)) {
    const int32_t kind = status == 0 ? STYLE_KIND_STORE : STYLE_KIND_SHARED;
    const size_t size = InfoSizeOfKind(kind);
    // The information goes into a buffer of its own first, so a known record stays untouched if
    // the call fails or the time signature differs.
    std::unique_ptr<uint8_t[]> info(new uint8_t[size]);
    stylerecord::InitialiseRecord(kind, info.get());
    tagProStyle got{kind, id, info.get()};
    // A missing library function or a failed call is taken to mean that the style no longer
    // exists.
    if (!CM_GetStyleInfo || CM_GetStyleInfo(kind, id, &got) != 0) {
      tagProStyle* gone = FindStyle(kind, id);
      if (!gone) return;
      // Rows that show the record, or parts taken from it, do not outlive it.
      bool shown = false;
      for (TStyleItem* root : RootItems) shown = shown || root->Style == gone || HasPartFrom(root, kind, id);
      RemoveStyle(kind, id);
      // Perform rebuilds at once; with a posted message the rows could be painted while still
      // pointing to the removed record.
      if (shown) Perform(UM_STYLE_LIST_CHANGED, 0, 0);
      return;
    }
    // The lists hold only styles of the song's time signature.
    if (stylerecord::Meter(&got) != int(SongMeter)) return;
    tagProStyle* p = FindStyle(kind, id);
    // A known record is overwritten in place, so the lists and rows that point to it stay valid.
    const bool fresh = !p;
    if (fresh) p = NewProStyle(kind, id, size);
    p->kind = kind;
    p->id = id;
    std::memcpy(p->info, info.get(), size);
    if (fresh) {
      std::vector<tagProStyle*>& list = kind == STYLE_KIND_STORE ? StoreStyles : SharedStyles;
      // Keeps the list ascending by id. For 7 in 3, 5, 9 the backward search stops at 5 and base()
      // is the place after it, giving 3, 5, 7, 9; with no smaller id it is the front.
      auto at = std::find_if(list.rbegin(), list.rend(), [&](const tagProStyle* s) { return s->id < id; });
      list.insert(at.base(), p);
    }
    if ((kind == STYLE_KIND_STORE && ListKind == LIST_PUBLISHED) || (kind == STYLE_KIND_SHARED && ListKind == LIST_SHARED))
      AppendStyleItem(p);
    return;
  }
  if (type == REPLY_STYLE_DOWNLOADED && status == 0) {
    tagProStyle* p = FindStyle(STYLE_KIND_STORE, id);
    // A repeated reply for a style already marked as downloaded changes nothing.
    if (!p || !p->info || stylerecord::DownloadState(p) == STYLE_DOWNLOADED) return;
    stylerecord::SetDownloadState(p, STYLE_DOWNLOADED);
    if (ListKind == LIST_PUBLISHED || ListKind == LIST_RECOMMENDED) {
      for (TStyleItem* root : RootItems)
        if (root->Style == p) {
          RefreshStyleRows(root);
          break;
        }
    } else if (ListKind == LIST_SHARED) {
      // Several shared styles may take parts from the downloaded one, so the loop does not stop at
      // the first; their buttons depend on its state.
      for (TStyleItem* root : RootItems)
        if (HasPartFrom(root, STYLE_KIND_STORE, id)) RefreshStyleRows(root);
    }
    return;
  }
  if (type == REPLY_RECOMMENDED_LIST && status == 0) {
    int32_t ids[kRecommendedRoom] = {};
    // Passes the room in and gets the number of ids back.
    int count = kRecommendedRoom;
    if (!CM_GetStyleRecomIDs || CM_GetStyleRecomIDs(int(SongMeter), ids, &count) != 0) return;
    count = std::clamp(count, 0, kRecommendedRoom);
    if (count == 0) return;
    // The records belong to StoreStyles, so clearing frees nothing, and the new list takes over
    // the order of StoreStyles. An empty reply has returned above and leaves the old list
    // standing.
    RecomStyles.clear();
    for (tagProStyle* p : StoreStyles)
      if (std::find(ids, ids + count, p->id) != ids + count) RecomStyles.push_back(p);
    // Rebuilt only while the recommended tree is empty, so rows already on screen are not
    // replaced.
    if (ListKind == LIST_RECOMMENDED && RootItems.empty() && HandleAllocated())
      PostMessage(Handle(), UM_STYLE_LIST_CHANGED, 0, 0);
  }
}

void TAudStylePanel::UMServiceError(TMessage& m) {
  DebugPrint("网络访问错误，消息号：%d，错误号：0x%X\n", int(uint32_t(m.WParam) >> 16), unsigned(m.WParam & 0xFFFF));
}

// ---- Rows ----

void TAudStylePanel::DeleteItem(TCommonItem* item, int row) {
  if (!item || item->ItemKind != ITEM_KIND_STYLE) return;
  auto* style = static_cast<TStyleItem*>(item);
  tagProStyle* p = style->Style;
  if (!p) return;
  if (UsesStyle(::SongStyleItem, p) || UsesStyle(::CurrentStyleItem, p)) {
    if (MessageForm) MessageForm->ShowMessageBox(u"该风格正在使用或编辑中，无法删除！", MB_ICONERROR, u"删除风格");
    return;
  }
  const tagProStyle* referring = nullptr;
  // The question names only the first shown style found with parts from this one; its text speaks
  // of such styles in the plural.
  for (TStyleItem* root : RootItems)
    if (root != style && HasPartFrom(root, p->kind, p->id)) {
      referring = root->Style;
      break;
    }
  UnicodeString text = u"确定删除本地风格【" + StyleName(p) + u"】？";
  if (referring) {
    char buf[32];
    // Shows the low 16 bits of the id: 0x10005 appears as L5.
    std::snprintf(buf, sizeof buf, "\n\n该操作将修改 L%u【", unsigned(referring->id) & 0xFFFFu);
    text += vcl::FromUtf8(buf) + StyleName(referring) + u"】等风格";
  }
  // Without the message box there is nobody to agree.
  if (!MessageForm || MessageForm->ShowMessageBox(text, MB_ICONQUESTION | MB_OKCANCEL, UnicodeString()) != IDOK) return;
  // Copied so that nothing reads p once the deletion has begun.
  const int32_t kind = p->kind, id = p->id;
  // The lists take its parts out of every style that names it, packing their segments again
  // (and free those left empty): with one of them shown, even with those parts hidden, the
  // tree is built again.
  bool rebuild = referring != nullptr;
  for (TStyleItem* root : RootItems) rebuild = rebuild || (root != style && stylerecord::NamesSource(root->Style, kind, id));
  if (CM_DeleteLocalStyle) CM_DeleteLocalStyle(kind, id);
  // The row goes before the record it shows is freed.
  if (!rebuild) TStylePanel::DeleteItem(item, row);
  RemoveStyle(kind, id);
  // Sent, not posted: the old rows were kept for the rebuild and must not outlive this call.
  if (rebuild && HandleAllocated()) SendMessage(Handle(), UM_STYLE_LIST_CHANGED, 0, 0);
}

// While an instrument filter is on, only part rows can be selected, because style and segment rows
// then show just some of their parts.
bool TAudStylePanel::CanSelectItem() {
  TCommonItem* pressed = HotItem;
  if (!pressed || pressed->GetDownloadState() != STYLE_DOWNLOADED) return false;
  return FilterBar->InstrumentFilter.empty() || pressed->ItemKind == ITEM_KIND_TRACK;
}

// Ignores the tempo passed in: it plays at SongTempo, or passes -1 while SongKey is negative.
void TAudStylePanel::Audition(TCommonItem* item, int) { TStylePanel::Audition(item, SongKey < 0 ? -1 : SongTempo); }

void TAudStylePanel::DblClick() {
  if (!SelectedItem || HotZone != HOT_ZONE_ROW) return;
  const uint32_t state = SelectedItem->GetDownloadState();
  if (state == STYLE_DOWNLOADED) Audition(SelectedItem, SongTempo);
  else if (state == STYLE_NOT_DOWNLOADED) DownloadHotStyle();
  // Tells the next SelectedItemClicked that this was a double click, so that no rename starts.
  DoubleClickSeen = true;
}

void TAudStylePanel::CollectClick(intptr_t) {
  TCommonItem* item = HotItem;
  if (!item) return;
  if (item->ItemKind == ITEM_KIND_STYLE) {
    ToggleCollect(static_cast<TStyleItem*>(item));
  } else if (item->ItemKind == ITEM_KIND_TRACK) {
    auto* part = static_cast<TTrackItem*>(item);
    if (!part->Part) return;
    // A part with a Source is collected under that style's kind and id, otherwise under those
    // stored in the part itself.
    const int32_t kind = part->Source ? part->Source->kind : part->Part->styleKind;
    const int32_t id = part->Source ? part->Source->id : part->Part->styleId;
    SetFavorTexture(kind, id, part->GetSegmentKind(), part->Part->variant, part->Part->srcChannel, !part->IsCollected());
  }
  RepaintRow(item, HotRow, PAINT_ALL);
}

// ---- Renaming a local style ----

void TAudStylePanel::SelectedItemClicked(bool pressed) {
  delete RenameTimer;
  RenameTimer = nullptr;
  if (DoubleClickSeen) {
    DoubleClickSeen = false;
    return;
  }
  if (!pressed) return;
  RenameTimer = new TTimer(nullptr);
  RenameTimer->SetInterval(GetDoubleClickTime());
  RenameTimer->SetOnTimer([this](TObject*) {
    // Stopped here and freed with the next one: a timer is not freed inside its own tick.
    RenameTimer->SetEnabled(false);
    BeginRename(0);
  });
}

void TAudStylePanel::BeginRename(intptr_t selectFirst) {
  if (ListKind != LIST_LOCAL || !RenameEdit) return;
  if (selectFirst) SelectItem(HotItem, HotRow);
  // Has to come before the editor is placed, since its position is worked out from SelectedRow.
  if (SelectedRow == VisibleRows - 1) ScrollToRow(TopRow + 1, true);
  if (!SelectedItem || SelectedItem->ItemKind != ITEM_KIND_STYLE) return;
  auto* item = static_cast<TStyleItem*>(SelectedItem);
  if (!item->Style) return;
  UnicodeString prefix;
  StyleIdTagShort(item, prefix);
  const int x = Canvas()->TextWidth(prefix) + 25;
  const bool otherSize = RenameEdit->Font()->Size() != FontSize9;
  RenameEdit->Tag = intptr_t(item);
  // The editor starts after the style's tag and leaves 21 pixels per row button: with a width of
  // 300, x = 75 and two buttons it is 300 - 75 - 42 - 12 = 171 wide.
  RenameEdit->SetBounds(x + 4, SelectedRow * RowHeight + m_headerHeight + (otherSize ? 2 : 0),
                        std::max(Width() - x - 21 * int(item->Buttons.size()) - 12, 1), otherSize ? 13 : 16);
  RenameEdit->SetText(StyleName(item->Style));
  RenameEdit->Show();
  Edit()->SelectAll();
  if (RenameEdit->CanFocus()) RenameEdit->SetFocus();
  // With the capture held, clicks outside the editor also reach EditMouseDown, which ends the
  // rename.
  SetCapture(RenameEdit->Handle());
}

// Gives back the capture and the cursor, which EditMouseMove changes for the whole screen. It
// saves nothing; CommitRename has to run before it.
void TAudStylePanel::HideRename() {
  if (!RenameEdit) return;
  ReleaseCapture();
  Screen->SetCursor(crDefault);
  RenameEdit->Hide();
}

void TAudStylePanel::CommitRename() {
  if (!SelectedItem || SelectedItem->ItemKind != ITEM_KIND_STYLE || !RenameEdit) return;
  tagProStyle* p = static_cast<TStyleItem*>(SelectedItem)->Style;
  // Store and shared styles keep the names they came with.
  if (!p || !p->info || p->kind == STYLE_KIND_STORE || p->kind == STYLE_KIND_SHARED) return;
  const UnicodeString name = Trimmed(RenameEdit->Text());
  if (name.empty() || name == StyleName(p)) return;
  // A pasted name may be longer than the field: it is cut on a character.
  if (!stylerecord::SetLocalName(p, AnsiToUtf8(WideToAnsi(name).c_str()))) return;
  // Reached only when the record has taken the name, so the library is not told of a refused one.
  if (CM_ChangeLocalStyle) CM_ChangeLocalStyle(p);
  Invalidate();
}

// Enter saves and closes, Escape closes without saving; setting key to 0 marks it as handled.
void TAudStylePanel::EditKeyDown(TObject*, WORD& key, TShiftState) {
  if (key == VK_RETURN) {
    CommitRename();
    HideRename();
    key = 0;
  } else if (key == VK_ESCAPE) {
    HideRename();
    key = 0;
  }
}

void TAudStylePanel::EditChange(TObject*) {
  if (!RenameEdit) return;
  UnicodeString text = RenameEdit->Text();
  // Measures the text after the same conversion that CommitRename uses. At 39 bytes, 13 Chinese
  // characters of 3 bytes each fit, while a 14th makes 42 and is cut off.
  if (AnsiToUtf8(WideToAnsi(text).c_str()).size() <= stylerecord::kLocalNameBytes) return;
  int n = controls::CharacterCount(text);
  text = controls::FirstCharacters(text, std::max(n - 1, 0));
  TNotifyEvent keep = Edit()->OnChange;
  // The handler is taken off while the text is replaced, or SetText would call it again.
  Edit()->OnChange = nullptr;
  RenameEdit->SetText(text);
  Edit()->SetSelStart(int(text.size()));
  Edit()->OnChange = keep;
}

// A left click elsewhere in the panel saves the name; another button, or a click outside the
// panel, drops it. Clicks inside the editor are left to the editor.
void TAudStylePanel::EditMouseDown(TObject*, TMouseButton b, TShiftState, int x, int y) {
  if (RenameEdit->ClientRect().Contains(TPoint(x, y))) return;
  TPoint p = ScreenToClient(RenameEdit->ClientToScreen(TPoint(x, y)));
  const bool inside = p.X > 0 && p.X < Width() && p.Y > 0 && p.Y < Height();
  if (b == mbLeft && inside) CommitRename();
  HideRename();
}

// An edit control releases the mouse capture when the button goes up, so it is taken again as long
// as the rename lasts.
void TAudStylePanel::EditMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  if (RenameEdit->Visible()) SetCapture(RenameEdit->Handle());
}

void TAudStylePanel::EditMouseMove(TObject*, TShiftState, int x, int y) {
  // Windows sends no cursor messages while the mouse is captured, so the cursor is switched by
  // hand.
  const TCursor want = RenameEdit->ClientRect().Contains(TPoint(x, y)) ? crIBeam : crDefault;
  if (Screen->Cursor() != want) Screen->SetCursor(want);
}

// Handled messages end here; WM_SIZE still reaches the base class's layout through
// LayoutTitleButtons.
void TAudStylePanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE: LayoutTitleButtons(m); return;
    case UM_SERVICE_RESULT: UMServiceResult(m); return;
    case UM_SERVICE_ERROR: UMServiceError(m); return;
    case UM_STYLE_LIST_CHANGED: UMStyleListChanged(m); return;
    default: break;
  }
  TStylePanel::Dispatch(m);
}
