// The main window's editing panels: the canvas and the tool column made, linked, placed and
// shown by view; the editor's keys and menu entries; the style commands the panels post.
#include <algorithm>
#include <cstring>

#include "AudStylePanel.h"
#include "ChordPanel.h"
#include "ContentPanelUnit.h"
#include "KeyBoard.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MessageFormUnit.h"
#include "PreStylePanel.h"
#include "Project.h"
#include "Undo.h"
#include "SaveLocalStyleFormUnit.h"
#include "StyleLists.h"
#include "SwitchTextureForm.h"
#include "Text.h"
#include "Bytes.h"
#include "TrackPanel.h"
#include "UseStylePanel.h"

namespace {

// Builds the canvas and the tool column beside it, links them to each other and picks the column
// panels that suit the current view. CreatePanels makes the whole set at once, so a null
// m_panelUseStyle stands for a column not built yet or already freed, and the layout and refresh
// methods return early on it. m_useStyleHeight and m_preStyleHeight are shared state: layout
// rewrites them, and refreshing places the two upper style panels from them. Keys and menu entries
// are forwarded to the canvas, which does the editing. At teardown the canvas goes first and the
// column after it.
constexpr int kMinStylePanel = 26;

// The style lists hold the local style under its UTF-8 name at byte 4 of its information.
constexpr size_t kLocalNameAt = 4, kLocalNameBytes = 40;

// The read is bounded by the field: a name that fills the 40 bytes without a terminator still ends
// there. A null record, or one without information, gives an empty name.
std::string LocalStyleName(const tagProStyle* s) {
  if (!s || !s->info) return {};
  const char* name = reinterpret_cast<const char*>(s->info) + kLocalNameAt;
  return std::string(name, strnlen(name, kLocalNameBytes));
}

// Fills in the meter at byte 2 and the name at byte 4. The tempo at byte 0 is left to
// UMSaveLocalStyle, which writes it for new and reused records alike. The caller owns the record
// until it is put into LocalStyles.
tagProStyle* NewLocalRecord(const std::string& name, int32_t id) {
  tagProStyle* r = NewProStyle(STYLE_KIND_TEMP, id, CM_LOCAL_INFO_SIZE);
  hm::PutLe16(r->info + 2, uint16_t(SongMeter));
  hm::CopyToField(reinterpret_cast<char*>(r->info) + kLocalNameAt, kLocalNameBytes, name);
  return r;
}

// Compares kind and id, not addresses, so two records of one style match. Null matches nothing,
// not even another null.
bool SameStyle(const tagProStyle* a, const tagProStyle* b) {
  return a && b && a->kind == b->kind && a->id == b->id;
}

// The style is the tree's own or the source of one of its parts.
bool TreeUses(const TStyleItem* tree, const tagProStyle* style) {
  if (!tree) return false;
  if (SameStyle(tree->Style, style)) return true;
  // The tree is two levels deep here: segments, then their parts. Parts that are not track items
  // have no source to compare and are passed over.
  for (const TCommonItem* segment : tree->Children)
    for (const TCommonItem* part : segment->Children)
      if (auto* t = dynamic_cast<const TTrackItem*>(part); t && SameStyle(t->Source, style)) return true;
  return false;
}

}  // namespace

// The canvas is made and placed first because the column takes its left edge, top and height from
// it. The style images are loaded before the three style panels are constructed.
void TMainForm::CreatePanels() {
  auto bind = [this](TControl* p) {
    p->SetParent(this);
    p->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { PanelMouseMove(s, sh, x, y); };
    p->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { PanelMouseUp(s, b, sh, x, y); };
  };
  const int W = ClientWidth(), H = ClientHeight();
  m_panelContent = new TContentPanel(this);
  bind(m_panelContent);
  // Three pixels are kept left of the canvas and three between it and the column, so the column
  // ends exactly at the client edge. With W = 1280 and a column of 300, the canvas is 974 wide and
  // the column runs from 980 to 1280.
  m_panelContent->SetBounds(3, 74, W - m_toolPanelWidth - 6, H - 114);
  m_panelContent->Show();
  LoadStylePanelImages();
  const int left = m_panelContent->Left() + m_panelContent->Width() + 3, top = m_panelContent->Top();
  const int height = m_panelContent->Height();
  m_panelAudStyle = new TAudStylePanel(this);
  bind(m_panelAudStyle);
  // The three style panels share the column from top to bottom: arrangement, custom style, then
  // the library with what remains. With a height of 600 and stored heights of 200 and 100, the
  // library starts 300 below the top and is 300 high.
  m_panelAudStyle->SetBounds(left, top + m_useStyleHeight + m_preStyleHeight, m_toolPanelWidth,
                             height - m_useStyleHeight - m_preStyleHeight);
  PartTextureDialog = OpenPartTextureDialog;  // the custom style's texture button, from the library below
  m_panelPreStyle = new TPreStylePanel(this);
  bind(m_panelPreStyle);
  m_panelPreStyle->SetBounds(left, top + m_useStyleHeight, m_toolPanelWidth, m_preStyleHeight);
  m_panelUseStyle = new TUseStylePanel(this);
  bind(m_panelUseStyle);
  m_panelUseStyle->SetBounds(left, top, m_toolPanelWidth, m_useStyleHeight);
  for (TControl* p : std::initializer_list<TControl*>{m_panelAudStyle, m_panelPreStyle, m_panelUseStyle}) p->Show();
  m_panelChord = new TChordPanel(this);
  bind(m_panelChord);
  // The chord and track panels each cover the full column, over the same area as the style panels.
  // They start hidden, and ShowViewPanels swaps them in by view.
  m_panelChord->SetBounds(left, top, m_toolPanelWidth, height);
  m_panelChord->Hide();
  m_panelTrack = new TTrackPanel(this);
  bind(m_panelTrack);
  m_panelTrack->SetBounds(left, top, m_toolPanelWidth, height);
  m_panelTrack->Hide();
  m_panelContent->ArrangePanelRef = m_panelUseStyle;
  m_panelContent->ChordPanelRef = m_panelChord;
  m_panelContent->TrackPanelRef = m_panelTrack;
  // A brush or a drop brings an item of one of these; the canvas refuses one none of them holds.
  m_panelContent->StylePanelRefs = {m_panelPreStyle, m_panelAudStyle};
  m_panelUseStyle->Content = m_panelContent;
  m_panelChord->EditorCanvas = m_panelContent;
  m_panelTrack->Editor = m_panelContent;
  m_cbKey->OnChange = [this](TComboBoxItem* item, int index) { KeyChange(m_cbKey, item, index); };
  m_cbFontSelect->OnChange = [this](TComboBoxItem* item, int index) { FontSelectChange(m_cbFontSelect, item, index); };
  m_cbPreStage->OnChange = [this](TComboBoxItem*, int index) { PreStageChange(m_cbPreStage, index); };
  m_btnExtFontOn->OnClick = m_btnExtFontOff->OnClick = [this](TObject* s) { ExtFontClick(s); };
  m_keyBoard = new TKeyBoard(this);
  m_keyBoard->Hide();
  m_keyBoard->SetParent(this);
  m_keyBoard->SetLeft(m_panelVolLevel->Left() + 195);
  m_keyBoard->SetTop(m_btnKeyboard->Top() - 145);
  m_btnKeyboard->OnClick = [this](TObject* s) { OnKeyBoard(s); };
  m_btnVolSet->OnClick = [this](TObject* s) { VolSetClick(s); };
}

// Frees the canvas alone; the column lives on until FreeSidePanels. The pointer is nulled because
// many methods here test it before forwarding a call.
void TMainForm::FreePanels() {
  HideKeyboard();
  delete m_panelContent;
  m_panelContent = nullptr;
}

void TMainForm::FreeSidePanels() {
  // The canvas went first: the panels' links to it are not followed from here on.
  auto drop = [](auto*& panel) {
    // The panel comes in by reference, so the member itself is nulled, and the methods that test
    // m_panelUseStyle then treat the column as gone.
    delete panel;
    panel = nullptr;
  };
  drop(m_panelUseStyle);
  drop(m_panelPreStyle);
  drop(m_panelAudStyle);
  drop(m_panelChord);
  drop(m_panelTrack);
  FreeStylePanelImages();
}

// R is the left edge, T the width and V the height of the column. The chord and track panels take
// all of it, while the style panels divide it.
void TMainForm::LayoutToolColumn(int R, int T, int V) {
  if (!m_panelUseStyle) return;
  m_panelChord->SetBounds(R, 74, T, V);
  m_panelTrack->SetBounds(R, 74, T, V);
  // A is the library's height, B the custom style's and C the arrangement's. When V shrinks, the
  // library gives way first, then the custom style, then the arrangement. With stored heights 200
  // and 100, V = 600 gives 300, 100 and 200; V = 250 gives 26, 26 and 198.
  int A = std::max(V - m_useStyleHeight - m_preStyleHeight, kMinStylePanel);
  int B = std::max(V - m_useStyleHeight - A, kMinStylePanel);
  int C = V - A - B;
  // In a very low column the arrangement keeps its minimum at the library's expense. V = 60 first
  // gives 26, 26 and 8; the missing 18 come off A, leaving 8, 26 and 26.
  if (C < kMinStylePanel) {
    A -= kMinStylePanel - C;
    C = kMinStylePanel;
    B = V - A - C;
  }
  // The fitted heights replace the stored ones, so a squeeze lasts: when the column grows again,
  // the gain goes to the library.
  m_useStyleHeight = C;
  m_preStyleHeight = B;
  m_panelUseStyle->SetBounds(R, 74, T, C);
  m_panelPreStyle->SetBounds(R, m_panelUseStyle->Top() + C, T, B);
  m_panelAudStyle->SetBounds(R, m_panelPreStyle->Top() + B, T, V - C - B);
}

void TMainForm::ShowViewPanels(int view) {
  if (m_panelContent) m_panelContent->SetViewMode(view);
  // The canvas has already changed view at this point. With ToolPanelShow at 2 or more the
  // column's visibility is left as it is.
  if (!m_panelUseStyle || ToolPanelShow >= 2) return;
  const bool style = view == VIEW_STYLE || view == VIEW_NONE;
  m_panelUseStyle->SetVisible(style);
  m_panelPreStyle->SetVisible(style);
  m_panelAudStyle->SetVisible(style);
  m_panelChord->SetVisible(view == VIEW_CHORD);
  m_panelTrack->SetVisible(view == VIEW_TRACK);
}

// Hides or restores the column without changing the view. Passing true brings back just the panels
// that belong to model::ViewMode, with VIEW_NONE counted as the style view.
void TMainForm::ShowColumnPanels(bool visible) {
  if (!m_panelUseStyle) return;
  const int view = model::ViewMode;
  const bool style = view == VIEW_STYLE || view == VIEW_NONE;
  m_panelUseStyle->SetVisible(visible && style);
  m_panelPreStyle->SetVisible(visible && style);
  m_panelAudStyle->SetVisible(visible && style);
  m_panelChord->SetVisible(visible && view == VIEW_CHORD);
  m_panelTrack->SetVisible(visible && view == VIEW_TRACK);
}

void TMainForm::ShowEmptySongPanels() {
  if (!m_panelUseStyle) return;
  m_panelContent->UpdateLayout(true);
  if (!CurrentStyleItem) m_panelPreStyle->Relayout();
  m_panelUseStyle->RebuildSong(nullptr, -1);
  // The arrangement panel is folded to 26 pixels and the custom style panel moves up right under
  // it. m_useStyleHeight keeps its value, so RefreshPanels can unfold the panel later.
  m_panelUseStyle->SetBounds(m_panelUseStyle->Left(), 74, m_toolPanelWidth, 26);
  m_panelPreStyle->SetBounds(m_panelUseStyle->Left(), 74 + 26, m_toolPanelWidth, m_preStyleHeight);
}

// Each panel is cleared before the global for its tree is nulled. Opening and recovery call this
// before reading a project, so that no panel still shows a tree built on the records of the song
// being replaced.
void TMainForm::DetachStyleTrees() {
  if (!m_panelUseStyle) return;
  m_panelUseStyle->Clear();
  SongStyleItem = nullptr;
  m_panelPreStyle->Clear();
  CurrentStyleItem = nullptr;
}

void TMainForm::RefreshPanels() {
  if (!m_panelUseStyle) return;
  if (CurrentStyleItem) m_panelPreStyle->AddStyleItem(CurrentStyleItem);
  else m_panelPreStyle->Relayout();
  m_panelUseStyle->AddStyleItem(SongStyleItem);
  m_panelChord->ShowChord(false, -1, -1, -1);
  m_panelUseStyle->SetBounds(m_panelUseStyle->Left(), 74, m_toolPanelWidth, m_useStyleHeight);
  m_panelPreStyle->SetBounds(m_panelUseStyle->Left(), 74 + m_useStyleHeight, m_toolPanelWidth, m_preStyleHeight);
  // The play cursor and the track selection belong to the previous contents, so both are put back
  // to their starting state once the trees are in place.
  SetPlayCursor(0, 0);
  m_panelContent->SelectTrack(-1, -1, -1, true);
}

void TMainForm::RefreshCanvasAfterSong() {
  if (m_panelContent) m_panelContent->RefreshAfterEdit(0, 0);
}

void TMainForm::SetPlayCursor(int bar, int x) {
  if (m_panelContent) m_panelContent->SetPlayCursor(bar, x);
}

void TMainForm::SetCanvasPlaying(bool playing) {
  if (m_panelContent) m_panelContent->IsPlaying = playing;
}

// The canvas's own layout counts while it exists; the stored flag answers before it is made and
// after it is freed.
bool TMainForm::VerticalEditor() const { return m_panelContent ? m_panelContent->VerticalLayout : FVerticalLayout; }

void TMainForm::RelayoutStylePanels(bool withCustom) {
  if (m_panelAudStyle) m_panelAudStyle->Relayout();
  if (withCustom && m_panelPreStyle) m_panelPreStyle->Relayout();
}

bool TMainForm::HasUnsavedCustomStyle() const { return m_panelPreStyle && m_panelPreStyle->HasUnsavedStyle(); }

// True means the key is taken, even where the current view has no action for it: Ctrl+X in the
// chord view changes nothing yet is not passed on. Without Ctrl, or without a canvas, the key is
// left to others.
bool TMainForm::EditorKey(WORD key, TShiftState shift) {
  TContentPanel* c = m_panelContent;
  if (!c || !shift.Contains(ssCtrl)) return false;
  // Handled before the view is looked at, so undo works in every view. With Shift held the
  // argument is false, which asks for redo.
  if (key == 'Z') return UndoRedo(!shift.Contains(ssShift)), true;
  const int view = model::ViewMode;
  const bool style = view == VIEW_STYLE, chord = view == VIEW_CHORD;
  switch (key) {
    case 'A': c->SelectAll(); return true;
    case 'C':
      if (style) c->CopyBars();
      else if (chord) c->CopyChords();
      else if (view == VIEW_TRACK) TrackViewKey(key);
      return true;
    case 'X':
      if (style) c->CutBars();
      else if (view == VIEW_TRACK) TrackViewKey(key);
      return true;
    case 'V':
      if (style) c->PasteBars();
      else if (chord) c->PasteChords();
      else if (view == VIEW_TRACK) TrackViewKey(key);
      return true;
    case VK_INSERT:
      if (style) c->InsertEmptyBar();
      else if (view == VIEW_TRACK) TrackViewKey(key);
      return true;
    case VK_DELETE:
      if (style) c->DeleteBars();
      else if (chord) c->SameAsPreviousChord();
      else if (view == VIEW_TRACK) TrackViewKey(key);
      return true;
    default: return false;
  }
}

// Relies on EditorKey having checked the canvas. The clipboard keys go straight to the audio
// commands; Insert and Delete look at the selection first.
void TMainForm::TrackViewKey(WORD key) {
  TContentPanel* c = m_panelContent;
  const bool audio = SelectedAudioTrack >= 0;
  switch (key) {
    case 'C': c->CopyAudio(); break;
    case 'X': c->CutAudio(); break;
    case 'V': c->PasteAudio(); break;
    case VK_INSERT:
      // A selected audio track takes precedence over a MIDI track. A negative index means no
      // selection, and with neither selected the key does nothing.
      if (audio) c->InsertAudioFile();
      else if (SelectedMidiTrack >= 0) c->InsertTexture(0);
      break;
    case VK_DELETE:
      if (audio) c->DeleteAudio();
      else if (SelectedMidiTrack >= 0) c->DeleteTexture(0);
      break;
    default: break;
  }
}

void TMainForm::CancelEditorSelection() {
  if (m_panelContent) m_panelContent->CancelSelection();
  const int cursor = Screen->Cursor();
  // Just the editor's cursors 80 to 82 are put back, 82 being the one UMBeginBrushDrag sets. A
  // cursor set by something else, such as the hourglass, stays.
  if (cursor >= 80 && cursor <= 82) Screen->SetCursor(crDefault);
}

// Ctrl switches the pointer between default and crDrag while bars are dragged. Other cursors are
// left alone, so this does not overwrite one set for another reason.
void TMainForm::CtrlDragCursor(bool down) {
  if (down) {
    if (DragActive && DragKind == DRAG_BARS && Screen->Cursor() == crDefault) Screen->SetCursor(crDrag);
  } else if (DragActive && DragKind == DRAG_BARS && Screen->Cursor() == crDrag) {
    Screen->SetCursor(crDefault);
  }
}

void TMainForm::AddEditorMenuItems(TMenuPanel* menu, int id) {
  const bool rec = Recording();
  if (id == 4) {
    if (m_panelContent) m_panelContent->BuildTrackMenu(menu, !rec);
    return;
  }
  if (id != 2) return;
  const model::TUndo& h = model::UndoHistory;
  auto name = [&h](int index) -> UnicodeString {
    if (index < 0 || index >= int(h.records.size())) return u"";
    const int code = h.records[size_t(index)]->code;
    if (code < 0 || (code >> 4) >= 11) return u"";
    // The action code holds two indexes: the row above the low four bits and the column within
    // them. Code 0x23 reads row 2, column 3. Rows from 11 on lie outside the table and give an
    // empty name, as does a null entry.
    const char16_t* n = UndoActionNames[code >> 4][code & 15];
    return n ? n : u"";
  };
  // The cursor is the number of records in effect, so undo concerns the record before it and redo
  // the one at it. With 3 records and the cursor at 2, undo names record 1 and redo record 2. At 0
  // the undo index is -1, which gives no name and a disabled entry.
  CMenuItem* undo = menu->AddItem(u"撤销 " + name(h.cursor - 1), u"Ctrl+Z", [this](int) { UndoClick(this); }, -1,
                                  nullptr);
  undo->m_enabled = h.cursor > 0 && !rec;
  CMenuItem* redo = menu->AddItem(u"重做 " + name(h.cursor), u"Ctrl+Shift+Z", [this](int) { RedoClick(this); }, -1,
                                  nullptr);
  redo->m_enabled = h.cursor < int(h.records.size()) && !rec;
  if (m_panelContent) m_panelContent->BuildEditMenu(menu, !rec);
}

// ---- The panels' style commands ----

void TMainForm::UMBeginBrushDrag(TMessage& m) {
  if (!m_panelContent || !SongHasStages() || model::ViewMode != VIEW_STYLE) return;
  auto* item = reinterpret_cast<TCommonItem*>(m.LParam);
  // A rebuild queued before the message may have freed the item.
  bool held = false;
  for (TStylePanel* p : std::initializer_list<TStylePanel*>{m_panelUseStyle, m_panelPreStyle, m_panelAudStyle})
    held = held || (p && p->HoldsItem(item));
  if (!held) return;
  m_panelContent->BeginBrushDrag(item);
  Screen->SetCursor(TCursor(82));
}

void TMainForm::UMUseStyle(TMessage& m) {
  auto* item = reinterpret_cast<TStyleItem*>(m.LParam);
  if (!item || !m_panelUseStyle) return;
  // WParam 0 loads the style into the custom style panel for editing, and 1 applies it to the
  // song. Either way the receiving panel's audition is stopped first.
  if (m.WParam == 0) {
    m_panelPreStyle->StopAudition(0);
    if (item->Style) m_panelPreStyle->LoadStyle(item->Style->kind, item->Style->id);
    return;
  }
  if (m.WParam != 1) return;
  auto hasBody = [](const TStyleItem* s) { return s->SegmentCount[0] > 0 || s->SegmentCount[1] > 0; };
  // A style with neither kind of segment counted here is refused only when it would replace one
  // that has some. A song without such a style accepts it.
  if (SongStyleItem && hasBody(SongStyleItem) && !hasBody(item)) {
    MessageForm->ShowMessageBox(u"所选风格缺少伴奏或加花片段！", MB_ICONERROR, UnicodeString());
    return;
  }
  m_panelUseStyle->StopAudition(0);
  m_panelUseStyle->ApplyStyle(item);
}

void TMainForm::UMSyncKey(TMessage&) {
  // When the box already shows the key, it is left untouched. A negative SongKey means the song
  // has no key, and the box is then disabled.
  if (m_cbKey->GetDefaultItem() == SongKey) return;
  m_cbKey->SetDefaultItem(SongKey);
  m_cbKey->SetEnabled(SongKey >= 0);
}

void TMainForm::UMSaveLocalStyle(TMessage&) {
  TStyleItem* current = CurrentStyleItem;
  if (!current || current->Children.empty()) return;
  TSaveLocalStyleForm form(nullptr, current);
  // A refused or declined overwrite continues the loop and shows the dialog again for another
  // name. Cancelling it, a failed write and a finished save all leave.
  while (form.ShowModal() == 1) {
    // The name as the store keeps it: through the ANSI code page into UTF-8, cut to its field.
    const UnicodeString typed = form.m_editName->GetText();
    std::string name = AnsiToUtf8(WideToAnsi(typed).c_str());
    // One byte of the field is kept for the terminator, and the cut falls between whole
    // characters. Fourteen characters of three bytes make 42 bytes and are cut to 39, which is
    // thirteen characters.
    name.resize(hm::Utf8CutLength(name.data(), name.size(), kLocalNameBytes - 1));
    tagProStyle* existing = nullptr;
    for (tagProStyle* s : LocalStyles)
      if (LocalStyleName(s) == name) {
        existing = s;
        break;
      }
    tagProStyle* record = nullptr;
    bool fresh = true;
    if (existing) {
      const UnicodeString text = u"本地风格[" + typed + u"]已存在，";
      // Saving over the style being edited is allowed although it is in use, because its record is
      // refilled in place. A different style still used by the song or by the edited tree would
      // lose its record, so that is refused.
      const bool own = SameStyle(existing, current->Style);
      if (!own && (TreeUses(SongStyleItem, existing) || TreeUses(current, existing))) {
        MessageForm->ShowMessageBox(text + u"\n且正在使用或编辑中，不可覆盖！", MB_ICONERROR, u"保存风格");
        continue;
      }
      if (MessageForm->ShowMessageBox(text + u"是否覆盖？", 0x24, u"保存风格") == mrNo) continue;
      if (own) {
        record = existing;
        fresh = false;
        // The name ends at byte 44, so clearing starts right behind it. Bytes 64 to 95 are kept,
        // and the rest up to the end is zeroed for the new contents.
        std::memset(record->info + 44, 0, 64 - 44);
        std::memset(record->info + 96, 0, CM_LOCAL_INFO_SIZE - 96);
      } else {
        // The id is copied first because RemoveStyle may free the record. The replacement takes
        // over the same id.
        const int32_t id = existing->id;
        CM_DeleteLocalStyle(existing->kind, existing->id);
        RemoveStyle(existing->kind, existing->id);
        record = NewLocalRecord(name, id);
      }
    } else {
      record = NewLocalRecord(name, 0);
    }
    Perform(UM_STOP_PLAYBACK, 7, 0);
    hm::PutLe16(record->info, uint16_t(SongTempo));
    if (!form.SaveStyle(record)) {
      // A fresh record is in no list yet, so it is deleted here. A reused one still belongs to
      // LocalStyles and must stay.
      if (fresh) DeleteProStyle(record);
      return;
    }
    if (fresh) {
      // The local list stays in the order of the ids' low 16 bits.
      auto at = std::find_if(LocalStyles.rbegin(), LocalStyles.rend(),
                             [&](const tagProStyle* s) { return (s->id & 0xFFFF) < (record->id & 0xFFFF); });
      // The search runs from the back, and base() is the place just after the record found. For
      // low ids 1, 3 and 7, a new 5 finds 3 and goes in before 7. If none is smaller, the record
      // goes to the front.
      LocalStyles.insert(at.base(), record);
    }
    m_panelAudStyle->RefreshList(true);
    m_panelPreStyle->Invalidate();
    m_panelUseStyle->Invalidate();
    return;
  }
}
