// What the rows do when pressed, released or chosen from their menu, and the panel's side of
// dragging an item from one panel to another.
#include <algorithm>

#include "Bytes.h"
#include "MainFormUnit.h"
#include "Startup.h"
#include "StylePanel.h"

namespace {

const TColor kVolumeBarBack = 0x3E3837;
const TColor kDragImageBack = ITEM_COLOR_SELECTED;

// Covers the three levels of a tree: with a style as hot, a selected style, segment or part inside
// it all count. A part as hot matches only itself. Callers use it to stop the audition before a
// deletion takes the selected item away.
bool InOrUnder(const TCommonItem* hot, const TCommonItem* selected) {
  return selected && hot && (selected == hot || selected->Parent == hot || (selected->Parent && selected->Parent->Parent == hot));
}

bool SongHasSections() { return ::SongStyleItem && !::SongStyleItem->Children.empty(); }

}  // namespace

// ---- Press and release ----

void TStylePanel::BeginEdgeDrag(TMessage& m) {
  // The base class gets the press first, since the panel's edge lies over the rows; a Result of 1
  // means it has taken the press and the rows must not react.
  TToolpalPanel::BeginEdgeDrag(m);
  if (m.Result == 1) return;
  CloseVolumeBar();
  const int x = m.XPos(), y = m.YPos();
  // With a header of 60 and rows of 24, y 110 gives 50 / 24 = row 2. A y slightly above the tree
  // also truncates to row 0, so the row is used only when HitTest has returned an item.
  const int row = (y - m_headerHeight) / RowHeight;
  uint16_t code = 0;
  TCommonItem* item = HitTest(x, y - m_headerHeight, code);
  // Set before any branch below, because the popup menu, the selection and the button commands
  // take their target from HotItem and HotRow rather than from a parameter.
  SetHotItem(item, item ? row : -1, code);
  if (!item) {
    SelectItem(nullptr, -1);
    return;
  }
  if (m.Msg == WM_RBUTTONDOWN || (m.WParam & MK_RBUTTON)) {
    BuildPopupMenu();
    if (PopupMenuPanel) {
      PopupMenuPanel->SetParent(this);
      PopupMenuPanel->Popup(x, y);
    }
    return;
  }
  if (code == HOT_ZONE_ROW) {
    if (!CanSelectItem()) return;
    // Only a press on a style that is already selected reports this, so the test has to come
    // before SelectItem changes the selection.
    if (item == SelectedItem && item->ItemKind == ITEM_KIND_STYLE) SelectedItemClicked(true);
    SelectItem(HotItem, HotRow);
    PressedItem = item;
    PressX = x;
    PressY = y;
    // The capture brings the release here even when the pointer has left the panel; UMPanelMouseUp
    // gives it back as long as PressedItem is set.
    SetCapture(Handle());
    return;
  }
  switch (item->ButtonAt(code)) {
    case ITEM_BUTTON_VOLUME: SelectItem(HotItem, HotRow), ShowVolumeBar(0); break;
    case ITEM_BUTTON_INSTRUMENT: SelectItem(HotItem, HotRow), InstrumentClick(0); break;
    case ITEM_BUTTON_TEXTURE: SelectItem(HotItem, HotRow), TextureClick(0); break;
    case ITEM_BUTTON_SAVE_LOCAL: SaveLocalCommand(0); break;
    case ITEM_BUTTON_IMPORT_SEGMENT: ImportSegmentClick(0); break;
    default: break;  // the icon and the other buttons act on release
  }
}

void TStylePanel::UMPanelMouseUp(TMessage& m) {
  // Done ahead of the early returns, so a release that hits nothing, or comes from another button,
  // still ends the capture and the press.
  if (PressedItem) {
    ReleaseCapture();
    PressedItem = nullptr;
  }
  if (!(m.WParam & PANEL_SHIFT_LEFT) || !HotItem || !HotZone) return;
  const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  uint16_t code = 0;
  // A click counts only when the release falls on the hot item and in the same zone of it. Sliding
  // from one button to the next before letting go therefore triggers neither.
  if (HitTest(x, y - m_headerHeight, code) != HotItem || code != HotZone) return;
  TCommonItem* hot = HotItem;
  if (code == HOT_ZONE_ROW) return SelectItem(hot, HotRow);
  if (code == HOT_ZONE_ICON) {
    // A part has no children to fold, so its icon toggles the mute instead.
    if (hot->ItemKind == ITEM_KIND_TRACK) ToggleHotMute();
    else ToggleFold(hot, HotRow);
    return;
  }
  switch (hot->ButtonAt(code)) {
    case ITEM_BUTTON_DELETE: {
      // Has to precede DeleteItem: afterwards neither the hot item nor a selection under it can be
      // relied on to exist.
      if (InOrUnder(hot, SelectedItem)) StopAudition(0);
      DeleteItem(hot, HotRow);
      uint16_t again = 0;
      // The rows below may have moved up under a resting pointer, so the hit test is repeated to
      // find the new hot item. The old pointer is not used again after the deletion.
      TCommonItem* now = HitTest(x, y - m_headerHeight, again);
      SetHotItem(now, now ? (y - m_headerHeight) / RowHeight : -1, again);
      break;
    }
    case ITEM_BUTTON_DOWNLOAD: DownloadHotStyle(); break;
    case ITEM_BUTTON_BRUSH:
      if (hot->GetDownloadState() == STYLE_DOWNLOADED) {
        SelectItem(hot, HotRow);
        PostToMain(UM_BEGIN_BRUSH_DRAG, 0, LPARAM(hot));
      }
      break;
    case ITEM_BUTTON_COLLECT: CollectClick(0); break;
    case ITEM_BUTTON_SCORE:
      if (hot->GetDownloadState() == STYLE_DOWNLOADED) {
        SelectItem(hot, HotRow);
        TStyleItem* root = hot->GetStyleItem();
        // The lower right corner of the hot row in the parent's coordinates, left of the scroll
        // bar. With Left 0, Width 300 and a bar of 12, x is 300 - 12 - 2 = 286; HotRow + 1 gives
        // the row's bottom edge.
        TPoint corner(Left() + Width() - (m_scrollBar ? m_scrollBar->Width() : 0) - 2,
                      Top() + m_headerHeight + (HotRow + 1) * RowHeight);
        if (Parent() && ::MainForm) corner = ::MainForm->ScreenToClient(Parent()->ClientToScreen(corner));
        // The low word holds y and the high word x, the reverse of a mouse message's LPARAM, so
        // the receiver has to unpack them in that order.
        PostToMain(UM_SCORE_STYLE, WPARAM(MAKELONG(corner.Y, corner.X)), LPARAM(root ? root->Style : nullptr));
      } else {
        DownloadHotStyle();
      }
      break;
    case ITEM_BUTTON_PUBLISH:
      SelectItem(hot, HotRow);
      PostToMain(UM_SHARE_STYLE, 0, LPARAM(hot));
      break;
    default: break;
  }
}

// ---- The popup menu ----

void TStylePanel::BuildPopupMenu() {
  // The entries depend on the hot item's download state, then on its kind and its row buttons.
  // Each handler captures only the panel and reads HotItem when it is chosen, so the hot item must
  // stay put while the menu is open.
  if (!PopupMenuPanel || !HotItem) return;
  TMenuPanel* menu = PopupMenuPanel;
  menu->ClearItems(-1);
  TCommonItem* item = HotItem;
  auto add = [menu](const UnicodeString& caption, std::function<void()> run) {
    return menu->AddItem(caption, UnicodeString(), [run](int32_t) { run(); }, -1, nullptr);
  };
  auto separator = [menu]() { menu->AddItem(u"-", UnicodeString(), nullptr, -1, nullptr); };
  const bool style = item->ItemKind == ITEM_KIND_STYLE, part = item->ItemKind == ITEM_KIND_TRACK;
  if (item->Children.empty()) {
    if (part) add(item->IsMuted() ? u"取消静音" : u"静音", [this] { ToggleHotMute(); });
  } else {
    add(item->IsUnfold() ? u"收起" : u"展开", [this] { FoldHotItem(); });
  }
  const uint32_t state = item->GetDownloadState();
  if (state == STYLE_DOWNLOADED) {
    add(u"试听播放", [this] { AuditionHotItem(); });
    add(u"停止试听", [this] { StopAuditionCommand(); })->m_enabled = Auditioning;
    bool first = true;
    // At most the first five buttons get menu entries, in row order. The flag puts one separator
    // before the group and none when the item has no buttons.
    for (size_t i = 0; i < item->Buttons.size() && i < 5; ++i) {
      if (first) separator();
      first = false;
      switch (item->Buttons[i]) {
        case ITEM_BUTTON_DELETE:
          add(u"删除", [this] { DeleteHotItem(); });
          if (style) add(u"重命名", [this] { BeginRename(1); });
          break;
        case ITEM_BUTTON_VOLUME: add(u"调节音量", [this] { ShowVolumeBar(1); }); break;
        case ITEM_BUTTON_BRUSH: add(part ? u"乐器刷" : u"风格刷", [this] { BrushCommand(1); }); break;
        case ITEM_BUTTON_TEXTURE: add(u"更换织体", [this] { TextureClick(1); }); break;
        case ITEM_BUTTON_INSTRUMENT:
          if (style) {
            add(u"批量更换音色/乐器", [this] { InstrumentClick(1); });
            if (SongHasSections() && static_cast<TStyleItem*>(item)->TotalBars == 0) {
              separator();
              add(u"替换使用风格", [this] { UseInSong(); });
            }
          } else {
            add(u"更换音色库或音色", [this] { InstrumentClick(1); });
          }
          break;
        case ITEM_BUTTON_COLLECT:
          if (style) add(item->IsCollected() ? u"取消风格收藏" : u"收藏风格", [this] { CollectClick(1); });
          else if (part) add(item->IsCollected() ? u"取消织体收藏" : u"收藏织体", [this] { CollectClick(1); });
          break;
        case ITEM_BUTTON_SAVE_LOCAL:
          separator();
          add(u"保存为本地风格...", [this] { SaveLocalCommand(); });
          break;
        case ITEM_BUTTON_IMPORT_SEGMENT: add(u"导入MIDI片段...", [this] { ImportSegmentClick(1); }); break;
        default: break;
      }
    }
    // The song's own style is left out because it cannot replace itself; for the same reason the
    // custom style gets no entry for replacing the custom style.
    if (style && item != ::SongStyleItem) {
      separator();
      add(u"替换使用风格", [this] { UseInSong(); })->m_enabled = SongHasSections();
      if (item != ::CurrentStyleItem) add(u"替换预编风格", [this] { UseInCustomStyle(); });
      separator();
      add(u"重新下载风格", [this] { DownloadHotStyle(); })->m_enabled = !OfflineMode;
    }
  } else if (state == STYLE_NOT_DOWNLOADED) {
    add(u"下载风格", [this] { DownloadHotStyle(); })->m_enabled = !OfflineMode;
    add(u"全部下载", [this] { DownloadAllStyles(); })->m_enabled = !OfflineMode;
  } else if (state == STYLE_DOWNLOADING) {
    add(u"取消下载", [this] { CancelDownloads(); });
  }
}

// ---- Commands ----

void TStylePanel::FoldHotItem(intptr_t) { ToggleFold(HotItem, HotRow); }

void TStylePanel::ToggleHotMute(intptr_t) {
  if (!HotItem) return;
  // 0x80 lies outside the volume range 0-127 and asks SetItemVolume to flip the mute. Only the
  // icon shows the change, so only that part of the row is repainted.
  SetItemVolume(HotItem, 0x80);
  RepaintRow(HotItem, HotRow, PAINT_ICON);
}

void TStylePanel::AuditionHotItem(intptr_t) {
  SelectItem(HotItem, HotRow);
  // Plays what SelectItem has settled on, at the song's tempo instead of the style's own.
  Audition(SelectedItem, SongTempo);
}

void TStylePanel::StopAuditionCommand(intptr_t) { StopAudition(0); }

void TStylePanel::DeleteHotItem(intptr_t) {
  if (InOrUnder(HotItem, SelectedItem)) StopAudition(0);
  DeleteItem(HotItem, HotRow);
}

void TStylePanel::BrushCommand(intptr_t selectFirst) {
  if (selectFirst) SelectItem(HotItem, HotRow);
  if (SelectedItem && SelectedItem->GetDownloadState() == STYLE_DOWNLOADED)
    PostToMain(UM_BEGIN_BRUSH_DRAG, 0, LPARAM(HotItem));
}

// The WPARAM names the destination: 0 here for the custom style, 1 in UseInSong for the song.
void TStylePanel::UseInCustomStyle(intptr_t) {
  if (HotItem && HotItem->GetDownloadState() == STYLE_DOWNLOADED) PostToMain(UM_USE_STYLE, 0, LPARAM(HotItem));
}

void TStylePanel::UseInSong(intptr_t) {
  if (HotItem && HotItem->GetDownloadState() == STYLE_DOWNLOADED) PostToMain(UM_USE_STYLE, 1, LPARAM(HotItem));
}

void TStylePanel::SaveLocalCommand(intptr_t) {
  // The message carries no item; HotItem is only required to exist.
  if (HotItem) PostToMain(UM_SAVE_LOCAL_STYLE, 0, 0);
}

void TStylePanel::ToggleCollect(TStyleItem* item) {
  if (!item || !item->Style) return;
  tagProStyle* p = item->Style;
  // Compared by kind and id, not by pointer, since the same style can be held in separate records.
  // A match is removed and reported with 0, otherwise the style is added and reported with 1. The
  // list stores the item's own style pointer, not a copy.
  auto it = std::find_if(CollectedStyles.begin(), CollectedStyles.end(),
                         [&](const tagProStyle* c) { return c->kind == p->kind && c->id == p->id; });
  if (it != CollectedStyles.end()) {
    CollectedStyles.erase(it);
    if (CM_SetCollectionStyle) CM_SetCollectionStyle(0, p->kind, p->id);
  } else {
    CollectedStyles.push_back(p);
    if (CM_SetCollectionStyle) CM_SetCollectionStyle(1, p->kind, p->id);
  }
}

// ---- Downloads ----

void TStylePanel::DownloadOne(int id, tagProStyle* style, int& last, bool& asked) {
  asked = true;
  // An unbound download function counts as error -1. Results arrive at this panel's window, so
  // callers make sure the handle exists first.
  last = CS_DownloadStyle ? CS_DownloadStyle(id, Handle()) : -1;
  // Offset 8 is the data state in a store record. It is marked only after an accepted request, so
  // a refused style can be asked for again.
  if (last == 0 && style && style->info) hm::PutLe32(style->info + 8, STYLE_DOWNLOADING);
}

void TStylePanel::DownloadHotStyle(intptr_t) {
  if (!HotItem || !HandleAllocated()) return;
  TStyleItem* root = HotItem->GetStyleItem();
  tagProStyle* style = root ? root->Style : nullptr;
  if (!style) return;
  int last = 0;
  bool asked = false;
  if (style->kind == STYLE_KIND_STORE) {
    asked = true;
    last = CS_DownloadStyle ? CS_DownloadStyle(style->id, Handle()) : -1;
  } else if (style->kind == STYLE_KIND_SHARED) {
    // A shared style is not fetched under its own id. Its parts borrow from store styles, so those
    // sources are requested one by one, skipping parts without a source and those already present
    // or on their way.
    for (TCommonItem* segment : root->Children)
      for (TCommonItem* child : segment->Children) {
        auto* part = static_cast<TTrackItem*>(child);
        tagProStyle* source = part->Source;
        if (!source || source->kind != STYLE_KIND_STORE || part->GetDownloadState() != STYLE_NOT_DOWNLOADED) continue;
        DownloadOne(source->id, source, last, asked);
      }
  }
  if (last == 0) HotItem->SetDownloadState(STYLE_DOWNLOADING);
  else DebugPrint("DownloadStyle error : %d\n", last);
  Invalidate();
}

void TStylePanel::DownloadAllStyles(intptr_t) {
  if (!HandleAllocated()) return;
  for (TStyleItem* root : RootItems) {
    tagProStyle* s = root->Style;
    // Shared and local styles are passed over. A refused request leaves its style as not
    // downloaded and the loop goes on with the next.
    if (!s || s->kind != STYLE_KIND_STORE || root->GetDownloadState() != STYLE_NOT_DOWNLOADED) continue;
    int r = CS_DownloadStyle ? CS_DownloadStyle(s->id, Handle()) : -1;
    if (r == 0) root->SetDownloadState(STYLE_DOWNLOADING);
    else DebugPrint("DownloadStyle error : %d\n", r);
  }
  Invalidate();
}

void TStylePanel::CancelDownloads(intptr_t) {
  // The call names no style, so it is taken to end all running downloads, and every store style
  // still marked as downloading is put back to not downloaded.
  if (CS_CancelOperation) CS_CancelOperation();
  for (TStyleItem* root : RootItems)
    if (root->Style && root->Style->kind == STYLE_KIND_STORE && root->GetDownloadState() == STYLE_DOWNLOADING)
      root->SetDownloadState(STYLE_NOT_DOWNLOADED);
  Invalidate();
}

// ---- The volume slider ----

void TStylePanel::ShowVolumeBar(intptr_t selectFirst) {
  if (selectFirst) SelectItem(HotItem, HotRow);
  TCommonItem* item = SelectedItem;
  if (!item) return;
  // Created on first use and kept until CloseVolumeBar; a further call moves the same bar to the
  // new row.
  if (!VolumeBar) {
    VolumeBar = new TSkinTrackBar(this);
    VolumeBar->SetParent(this);
    VolumeBar->SetParentBackground(false);
    VolumeBar->SetColor(kVolumeBarBack);
    VolumeBar->SetOrientation(true);
    VolumeBar->PageSize = 10;
    VolumeBar->SetBounds(0, 0, 63, 16);
    VolumeBar->SetMin(0);
  }
  // Detached while range and position are set up, so that these changes cannot write a volume back
  // into an item.
  VolumeBar->OnChange = nullptr;
  // In a panel 300 wide the bar spans x 229 to 292, 8 short of the right edge, and starts 1 below
  // the top of the selected row.
  VolumeBar->SetBounds(Width() - 71, SelectedRow * RowHeight + m_headerHeight + 1, 63, 16);
  VolumeBar->Tag = intptr_t(item);
  int value = 0;
  bool muted = false;
  if (item->ItemKind == ITEM_KIND_TRACK) {
    auto* part = static_cast<TTrackItem*>(item);
    VolumeBar->SetMax(127);
    // The top bit is masked off to stay within the slider's range: a stored byte of 0xE4 shows as
    // 0x64, which is 100.
    value = part->Part ? uint8_t(part->Part->volume) & 0x7F : 0;
    muted = part->IsMuted();
  } else {
    VolumeBar->SetMax(100);
    // A style has no volume of its own to show, so its slider starts at full.
    value = item->ItemKind == ITEM_KIND_SEGMENT ? static_cast<TSegmentItem*>(item)->Volume : 100;
  }
  VolumeBar->SetPosition(value);
  VolumeBar->SetEnabled(!muted);
  // The item comes from Tag, so the slider keeps acting on the row it was opened for even if the
  // selection changes.
  VolumeBar->OnChange = [this](TObject*) {
    if (VolumeBar && VolumeBar->Tag) SetItemVolume(reinterpret_cast<TCommonItem*>(VolumeBar->Tag), VolumeBar->Position());
  };
  VolumeBar->Show();
  if (VolumeBar->CanFocus()) VolumeBar->SetFocus();
}

void TStylePanel::CloseVolumeBar() {
  if (!VolumeBar) return;
  // Taken out of the panel's state before it goes, so that nothing it raises finds it.
  TSkinTrackBar* bar = VolumeBar;
  VolumeBar = nullptr;
  bar->OnChange = nullptr;
  bar->Hide();
  delete bar;
}

// ---- Dragging ----

void TStylePanel::BeginDragImage(TCommonItem* item) {
  if (!item) return;
  // The image narrows by 21 per tree level: in a panel 300 wide a style gets 225, a segment 204
  // and a part 183.
  int w = Width() - 75 - (item->ItemKind == ITEM_KIND_SEGMENT ? 21 : item->ItemKind == ITEM_KIND_TRACK ? 42 : 0);
  int h = RowHeight - 2;
  auto* image = new TImage(this);
  TBitmap* b = image->Picture()->Bitmap();
  // A very narrow panel would give a zero or negative width, so at least one pixel is kept.
  b->SetSize(std::max(w, 1), h);
  TCanvas* c = b->Canvas();
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = kDragImageBack;
  c->FillRect(TRect(0, 0, b->Width(), h));
  c->Font()->Assign(*Canvas()->Font());
  c->Font()->SetColor(item->ItemKind == ITEM_KIND_STYLE ? ITEM_COLOR_DEFAULT : item->GetColor());
  c->Brush()->Style = bsClear;
  UnicodeString caption = item->GetCaption();
  // An empty caption is measured as a space to get a real line height.
  c->TextOut(25, (RowHeight - c->TextHeight(caption.empty() ? UnicodeString(u" ") : caption)) / 2, caption);
  image->SetBounds(0, 0, b->Width(), h);
  // Only one drag image exists at a time, shared by all panels, so the previous one is freed
  // before the new one takes its place.
  delete DragImage;
  DragImage = image;
  DragActive = true;
  DragKind = DRAG_STYLE_ITEM;
}

bool TStylePanel::UpdateDragRect(bool moving, int32_t extra) {
  if (DragKind == DRAG_PANEL_HEIGHT) {
    if (!DragImage || !HandleAllocated()) return false;
    const int h = DragImage->Height();
    // Invalidates the strip the drag image covers at a screen position, clipped to the client
    // area; a strip wholly outside is skipped.
    auto band = [&](TPoint screen) {
      TPoint p = ScreenToClient(screen);
      int top = std::max(p.Y, 0), bottom = std::min(p.Y + h, Height());
      if (bottom > top) {
        TRect r(1, top, Width() - 1, bottom);
        InvalidateRect(r);
      }
    };
    // The old strip is always erased, the new one drawn only while the drag continues.
    band(DragPrevPos);
    if (moving) band(DragPos);
    return false;
  }
  if (DragKind != DRAG_STYLE_ITEM) return TToolpalPanel::UpdateDragRect(moving, extra);
  if (!HandleAllocated()) return false;
  const int w = DragImage ? DragImage->Width() : 0, h = DragImage ? DragImage->Height() : 0;
  TPoint prev = ScreenToClient(DragPrevPos), now = ScreenToClient(DragPos);
  // Targets are judged at the pointer shifted by DragOffset, whereas the repaint and the automatic
  // scrolling below use the unshifted position.
  TPoint at(now.X + DragOffset.X, now.Y + DragOffset.Y);
  bool accepted = false;
  if (!moving) {
    // A marked target accepts the drop even with the point outside the tree. DropItem runs before
    // the clean-up because it still needs DragItem and the mark.
    if (MarkedItem || (at.X > 4 && at.X < Width() - 8 && at.Y > m_headerHeight && at.Y < Height())) DropItem(extra);
    FreeDragTimer();
    DragItem = nullptr;
    PressedItem = nullptr;
    MarkItem(nullptr, -1);
  } else {
    SelectedItemClicked(false);
    if (at.X < 5 || at.X >= Width() - 8 || at.Y <= m_headerHeight || at.Y >= Height()) MarkItem(nullptr, -1);
    else accepted = DragOverItem(at.X, at.Y);
  }
  TRect a(prev.X, prev.Y, prev.X + w, prev.Y + h), b(now.X, now.Y, now.X + w, now.Y + h);
  // One rectangle around the old and new image erases and redraws in a single paint. With a width
  // of 225, moving from x 10 to 30 invalidates 10 to 255, clipped to the client area.
  TRect u(std::max(std::min(a.Left, b.Left), 0), std::max(std::min(a.Top, b.Top), 0),
          std::min(std::max(a.Right, b.Right), Width()), std::min(std::max(a.Bottom, b.Bottom), Height()));
  if (u.Right > u.Left && u.Bottom > u.Top) InvalidateRect(u);
  if (moving && DragItem) DragAutoScroll(now.X, now.Y);
  return accepted;
}

void TStylePanel::FreeDragTimer() {
  delete DragTimer;
  DragTimer = nullptr;
}

void TStylePanel::DragAutoScroll(int x, int y) {
  if (!m_scrollBar || !m_scrollBar->Visible() || x <= 4 || x >= Width() - 8) return;
  int direction = 0;
  // The last row's height at the bottom scrolls down, the header scrolls up. With 30 rows and 14
  // visible, scrolling down stops at TopRow 16.
  if (y > Height() - RowHeight && y < Height() && TopRow < TotalRows - VisibleRows) direction = 1;
  else if (y > 0 && y < m_headerHeight && TopRow > 0) direction = -1;
  if (direction == 0) {
    // One timer serves two purposes: Tag 0 waits to unfold, 1 or -1 scrolls. Leaving the scroll
    // zones ends only a scroll, not a pending unfold.
    if (DragTimer && DragTimer->Tag != 0) FreeDragTimer();
    return;
  }
  if (!DragTimer) {
    DragTimer = new TTimer(this);
    DragTimer->SetOnTimer([this](TObject* s) { DragTimerTick(s); });
  } else if (DragTimer->Tag != direction) {
    DragTimer->SetEnabled(false);
  }
  // A move while stepping at 200 ms waits the first 500 again (a changed interval restarts).
  DragTimer->Tag = direction;
  DragTimer->SetInterval(AUTO_SCROLL_FIRST);
  DragTimer->SetEnabled(true);
}

void TStylePanel::StartAutoUnfold(TCommonItem* item, TCommonItem* target) {
  if (item && !item->Children.empty() && !item->IsUnfold() && item == target) {
    if (!DragTimer) {
      DragTimer = new TTimer(this);
      DragTimer->SetEnabled(false);
      DragTimer->SetOnTimer([this](TObject* s) { DragTimerTick(s); });
    } else if (target != MarkedItem || DragTimer->Tag != 0) {
      DragTimer->SetEnabled(false);  // a new wait; over the same target the running one goes on
    }
    DragTimer->Tag = 0;
    DragTimer->SetInterval(AUTO_UNFOLD_DELAY);
    DragTimer->SetEnabled(true);
  } else if (DragTimer && DragTimer->Tag == 0) {
    // Only a pending unfold is cancelled; a scrolling timer keeps running.
    FreeDragTimer();
  }
}

void TStylePanel::DragTimerTick(TObject*) {
  if (!DragActive || !DragTimer) return;
  DebugPrint("On timer.");
  if (DragTimer->Tag == 0) {
    TCommonItem* item = MarkedItem;
    // Unfolding happens once per wait, so the timer goes before the tree changes.
    FreeDragTimer();
    if (item && !item->IsUnfold()) ToggleFold(item, MarkedRow);
    return;
  }
  const int step = int(DragTimer->Tag);
  ScrollToRow(TopRow + step, true);
  // Stops at either end of the list, so the timer does not keep firing without effect.
  if (TopRow <= 0 || TopRow >= TotalRows - VisibleRows) {
    FreeDragTimer();
    return;
  }
  // The first step comes after 500 ms and later ones every 200. The test avoids setting the
  // interval again on each tick.
  if (DragTimer->Interval() > AUTO_SCROLL_NEXT) DragTimer->SetInterval(AUTO_SCROLL_NEXT);
}

TSegmentItem* TStylePanel::DropTarget(TCommonItem* item, int& row) {
  TCommonItem* dragged = DragItem;
  if (!item || !dragged) return nullptr;
  const int kind = dragged->GetSegmentKind();
  // Parts move only between segments of the same kind, and only kinds 0 and 1 take part.
  if ((kind != 0 && kind != 1) || kind != item->GetSegmentKind()) return nullptr;
  TSegmentItem* segment = nullptr;
  int up = 0;
  if (item->ItemKind == ITEM_KIND_SEGMENT) {
    segment = static_cast<TSegmentItem*>(item);
  } else if (item->ItemKind == ITEM_KIND_TRACK) {
    segment = static_cast<TSegmentItem*>(item->Parent);
    // Counts the visible rows from the part up to its segment. For the third part, at row 7, up
    // becomes 3 and the segment's row 4.
    for (TCommonItem* i = item; i && i != segment; i = PrevVisibleItem(i)) ++up;
  }
  if (!segment) return nullptr;
  // Channel 9, counted from 0, is the drum channel in General MIDI.
  const bool drum = dragged->ItemKind == ITEM_KIND_TRACK && static_cast<TTrackItem*>(dragged)->Part &&
                    static_cast<TTrackItem*>(dragged)->Part->srcChannel == 9;
  bool hasDrum = false;
  for (TCommonItem* c : segment->Children) {
    auto* p = static_cast<TTrackItem*>(c);
    hasDrum = hasDrum || (p->Part && p->Part->srcChannel == 9);
  }
  // A full segment still takes a drum part if it already has one; without ManageChannels the limit
  // is not applied.
  if (segment->ManageChannels && segment->Children.size() >= size_t(MAX_PARTS_PER_SEGMENT) && !(drum && hasDrum))
    return nullptr;
  // The caller's row changes only on success; every refusal above leaves it untouched.
  row -= up;
  return segment;
}

TTrackItem* TStylePanel::DropPart(TSegmentItem* segment, TTrackItem* part, bool owns) {
  if (!segment || !part || !part->Part) return nullptr;
  auto* copy = new tagTrack(*part->Part);
  uint32_t buttons = ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME;
  if (segment->SegmentKind == 0 || segment->SegmentKind == 1) buttons |= ITEM_BUTTON_TEXTURE;
  const size_t before = segment->Children.size();
  // With owns set, the segment's item becomes responsible for the copy; if AddTrack returns null,
  // it is freed here instead.
  TTrackItem* item = segment->AddTrack(part->Source, copy, -1, owns, buttons);
  if (!item) {
    if (owns) delete copy;
    return nullptr;
  }
  // AddTrack can hand back an item without the list growing. TotalRows is raised only when a row
  // was really added to an open segment under an open parent; a folded segment is left to
  // ToggleFold.
  const bool added = segment->Children.size() > before;
  if (!segment->IsUnfold()) ToggleFold(segment, MarkedRow);
  else if (added && (!segment->Parent || segment->Parent->IsUnfold())) ++TotalRows;
  if (SelectedItem) SelectedItem->SetSelected(false);
  item->SetSelected(true);
  SelectedItem = item;
  int row = MarkedRow;
  // Walks down the visible rows from the mark to the new part: with the segment marked at row 4
  // and the part as its third child, the selected row is 7. This needs the segment unfolded first.
  for (TCommonItem* i = MarkedItem ? MarkedItem : segment; i && i != item; i = NextVisibleItem(i)) ++row;
  SelectedRow = row;
  UpdateScrollBar();
  Invalidate();
  return item;
}
