// The main window's frame (title row, non-client answers, layout), its menu bar's drop-downs,
// the views, the toolbar's tempo and time signature, and the keyboard shortcuts.
#include <cstdio>

#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "KeyBoard.h"
#include "MainFormUnit.h"
#include "MenuBar.h"
#include "PlayTimePanel.h"
#include "Project.h"
#include "Undo.h"

namespace {

// Draws and lays out the frameless-looking main window and turns menu clicks, keys and tab clicks
// into the same few actions. FormResize anchors the outer controls to the window's edges and
// LayoutPanels then splits what is left between editor and tool column, reading ToolPanelShow.
// Drop-downs are rebuilt at each opening from the current state, and view changes made by menu,
// keys or tabs pass through SetView, which refuses while recording and forces the empty view on a
// song without stages. The handlers test m_menuBar and several panels for null because messages
// can arrive before those exist.
constexpr TColor kWindow = TColor(0x58504A), kBottomStrip = TColor(0x2F2A27), kLightSeparator = TColor(0x756F6A),
                 kDarkSeparator = TColor(0x302E2C), kSeparatorEnd = TColor(0x4C4946), kLogon = TColor(0xBDAA9C),
                 kLogonHot = TColor(0xE5D6C9);

// The names after KEY_F1 count up from 112, so KEY_F9 to KEY_F12 are 120 to 123. FormKeyDown uses
// both the order, in its range test, and the unbroken run, when it subtracts KEY_F9.
enum : WORD {
  KEY_TAB = 9, KEY_ESCAPE = 27, KEY_SPACE = 32, KEY_F1 = 112, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8,
  KEY_F9, KEY_F10, KEY_F11, KEY_F12,
};

}  // namespace

// Rows hold fewer than 16 names, and the language fills the rest of each row with null pointers,
// so an index past a row's last name yields null, not an empty string.
const char16_t* const UndoActionNames[11][16] = {
    {u"调节音量", u"预设段落结构", u"改变全局音色库"},
    {u"改变全局调号", u"改变小节调号"},
    {u"修改和弦"},
    {u"删除音频", u"复制音频", u"移动音频", u"导入音频片段", u"录音", u"局部音效处理"},
    {u"插入小节/段", u"删除小节/段", u"移动小节/段", u"改变小节/段风格"},
    {u"添加乐器织体", u"删除乐器织体", u"更换乐器织体", u"更换织体音色"},
    {u"替换全曲风格", u"调节段落音量", u"调节织体音量"},
    {u"添加轨道音效", u"删除轨道音效", u"改变音效顺序", u"调节音效参数"},
    {u"改变轨道状态", u"调节轨道音量", u"调节轨道声像", u"调节轨道增益", u"改变通道号"},
    {u"添加音频轨道", u"删除音频轨道", u"删除全部音频轨道", u"显示音频轨道", u"显示全部音频轨道", u"隐藏音频轨道",
     u"隐藏全部音频轨道"},
    {u"添加MIDI轨道", u"删除MIDI轨道", u"删除全部MIDI轨道", u"显示MIDI轨道", u"显示全部MIDI轨道", u"隐藏MIDI轨道",
     u"隐藏全部MIDI轨道"},
};

// A meter outside 0 to 3, such as a negative "unset" one, gives an empty caption instead of
// reading past the table.
UnicodeString MeterCaption(int meter) {
  static const char16_t* const names[4] = {u"4/4", u"3/4", u"2/4", u"6/8"};
  return meter >= 0 && meter < 4 ? names[meter] : u"";
}

// ---- The frame ----

void TMainForm::CreateParams(TCreateParams& p) {
  TForm::CreateParams(p);
  // A second start finds the running window by this class name.
  p.WinClassName = u"Harmora专业版";
}

// Keeps the global ::WindowState (2 maximised, 0 normal) in step with the form's own state; the ::
// is needed because the form has a member of the same name. FormResize then swaps the maximise and
// restore buttons.
void TMainForm::MaxClick(TObject*) {
  SetWindowState(wsMaximized);
  ::WindowState = 2;
  FormResize(this);
}

void TMainForm::MinClick(TObject*) { SetWindowState(wsMinimized); }

void TMainForm::RestClick(TObject*) {
  SetWindowState(wsNormal);
  ::WindowState = 0;
  FormResize(this);
}

void TMainForm::LogonMouseEnter(TObject*) {
  m_lblLogon->Font()->SetColor(kLogonHot);
  m_lblLogon->Font()->SetStyle(fsUnderline);
}

void TMainForm::LogonMouseLeave(TObject*) {
  m_lblLogon->Font()->SetColor(kLogon);
  m_lblLogon->Font()->SetStyle(0);
}

// Fills the background in two bands, the lowest 41 pixels in the strip colour, on the device
// context that comes in WParam.
void TMainForm::WMEraseBkgnd(TMessage& m) {
  TCanvas c;
  c.SetHandle(reinterpret_cast<HDC>(m.WParam));
  const TRect r = ClientRect();
  c.Brush()->Color = kWindow;
  c.FillRect(TRect(r.Left, r.Top, r.Right, r.Bottom - 41));
  c.Brush()->Color = kBottomStrip;
  c.FillRect(TRect(r.Left, r.Bottom - 41, r.Right, r.Bottom));
  // A nonzero result tells Windows that the background is done, so it does not erase it again.
  m.Result = 1;
}

// Lets the help window follow the main window. PlaceHelpWindow does nothing when no help window is
// open, and leaves one in its restored size where it is.
void TMainForm::WMWindowPosChanged(TMessage& m) {
  PlaceHelpWindow();
  TForm::Dispatch(m);
}

// Makes the free part of the title row act as a caption, so that Windows itself drags the window
// by it. The base answers first and only its HTCLIENT is changed, which leaves its other answers
// as they were.
void TMainForm::WMNCHitTest(TMessage& m) {
  TForm::Dispatch(m);
  if (m.Result != HTCLIENT || !m_menuBar) return;
  const int x = m.XPos() - Left(), y = m.YPos() - Top();
  // A point on a menu item stays HTCLIENT, so its press still arrives at FormMouseDown.
  if (m_menuBar->HitTest(x, y, false)) return;
  if (y < MenuBarBottom - 2 && x < m_lblLogon->Left() && x > m_menuBar->TotalWidth() + 15) m.Result = HTCAPTION;
}

// A press on the caption strip never arrives as a client click, so it is handed to the menu bar
// here. This comes before the base call because the default handling runs the move loop and
// returns only when the button is released.
void TMainForm::WMNCLButtonDown(TMessage& m) {
  if (m.WParam == WPARAM(HTCAPTION) && m_menuBar) m_menuBar->HitTest(m.XPos() - Left(), m.YPos() - Top(), true);
  TForm::Dispatch(m);
}

void TMainForm::WMNCRButtonDown(TMessage& m) {
  // No system menu: the press only closes an open drop-down.
  if (m.WParam == WPARAM(HTCAPTION) && m_menuBar) m_menuBar->HitTest(m.XPos() - Left(), m.YPos() - Top(), true);
}

// Toggles through the two button handlers instead of the default handling, so that ::WindowState
// and the buttons change with the window.
void TMainForm::WMNCLButtonDblClk(TMessage& m) {
  if (m.WParam != WPARAM(HTCAPTION)) return;
  if (TForm::WindowState == wsNormal) MaxClick(this);
  else RestClick(this);
}

void TMainForm::FormMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
  if (m_menuBar) m_menuBar->HitTest(X, Y, true);
}

void TMainForm::FormPaint(TObject*) {
  if (!m_menuBar) return;
  m_menuBar->RepaintAll();
  TCanvas* c = Canvas();
  const TColor pen = c->Pen()->Color;
  const int W = ClientWidth();
  // a lies between the menu bar and the title, which starts 12 pixels further right; b lies just
  // left of the minimise button. Each groove is three pixels wide: a dark line at a + 1 between
  // light ones at a and a + 2.
  const int a = m_menuBar->TotalWidth() + 62, b = m_btnMin->Left() - 15;
  const int c0 = m_panelPlayTime->Left() + m_panelPlayTime->Width() + 12;
  const int pt = m_panelPlayTime->Top(), pb = pt + m_panelPlayTime->Height();
  auto line = [c](int x0, int y0, int x1, int y1) {
    c->MoveTo(x0, y0);
    c->LineTo(x1, y1);
  };
  c->Pen()->Color = kLightSeparator;
  line(0, MenuBarBottom - 1, W, MenuBarBottom - 1);
  line(0, MenuBarBottom + 1, W, MenuBarBottom + 1);
  for (int x : {a, a + 2, b, b + 2}) line(x, 7, x, MenuBarHeight + 2);
  for (int x : {c0, c0 + 2}) line(x, pt + 3, x, pb - 2);
  c->Pen()->Color = kDarkSeparator;
  line(0, MenuBarBottom, W, MenuBarBottom);
  // LineTo leaves out its end point, so these lines cover 7 to MenuBarHeight + 1. The two softer
  // pixels at 6 and MenuBarHeight + 2 close the ends.
  for (int x : {a + 1, b + 1}) {
    line(x, 7, x, MenuBarHeight + 2);
    c->SetPixel(x, 6, kSeparatorEnd);
    c->SetPixel(x, MenuBarHeight + 2, kSeparatorEnd);
  }
  line(c0 + 1, pt + 3, c0 + 1, pb - 2);
  c->SetPixel(c0 + 1, pt + 2, kSeparatorEnd);
  c->SetPixel(c0 + 1, pb - 2, kSeparatorEnd);
  c->Pen()->Color = pen;
}

// Places the outer controls as chains in which each takes its position from the one set before, so
// the order of the lines matters: close, maximise, minimise, login label, badge from the right
// edge. It skips a minimised window and calls made before the buttons exist.
void TMainForm::FormResize(TObject*) {
  if (TForm::WindowState == wsMinimized || !m_btnClose) return;
  const int W = ClientWidth(), H = ClientHeight();
  m_btnClose->SetLeft(W - 12 - m_btnClose->Width());
  m_btnMax->SetLeft(m_btnClose->Left() - 27);
  // Maximise and restore share one place; the visibility set below shows just one of them.
  m_btnRest->SetLeft(m_btnClose->Left() - 27);
  m_btnMin->SetLeft(m_btnMax->Left() - 27);
  m_lblLogon->SetLeft(m_btnMin->Left() - 24 - m_lblLogon->Width() - 21);
  m_pbUserNoticeNum->SetLeft(m_lblLogon->Left() + m_lblLogon->Width());
  if (m_menuBar) m_lblTitle->SetLeft(m_menuBar->TotalWidth() + 74);
  m_lblTitle->SetWidth(m_lblLogon->Left() - m_lblTitle->Left());
  m_lblWebsite->SetLeft(W - m_lblWebsite->Width() - 14);
  m_btnVolSet->SetTop(H - 38);
  m_panelVolLevel->SetTop(H - 37);
  m_cbFontSelect->SetTop(H - 38);
  // The rest of the bottom row hangs on this button. With H = 800 it is at 758, the font buttons
  // at 761, their label at 766, the website link at 772 and the piano at 613.
  m_btnKeyboard->SetTop(H - 42);
  m_btnExtFontOn->SetTop(m_btnKeyboard->Top() + 3);
  m_btnExtFontOff->SetTop(m_btnKeyboard->Top() + 3);
  m_lblExtFont->SetTop(m_btnKeyboard->Top() + 8);
  m_lblWebsite->SetTop(m_lblExtFont->Top() + 6);
  if (m_keyBoard) m_keyBoard->SetTop(m_btnKeyboard->Top() - 145);
  const bool maximised = TForm::WindowState == wsMaximized;
  m_btnMax->SetVisible(!maximised);
  m_btnRest->SetVisible(maximised);
  if (m_panelPlayTime) LayoutPanels();
  // FormPaint derives its separators from the control positions set above, so they must be drawn
  // again.
  Invalidate();
}

// A negative tag flips the hidden bit and keeps the side, for example 1 to 3 and back to 1. Any
// other tag swaps the side, 0 to 1 or back to 0.
void TMainForm::ToolPanelCommand(int tag) {
  if (tag < 0) SetToolPanelFlags(ToolPanelShow ^ 2);
  else SetToolPanelFlags(ToolPanelShow == 0 ? 1 : 0);
}

// Bit 0 of the flags puts the tool column on the left, bit 1 hides it. The new value is stored
// first because LayoutPanels reads it.
void TMainForm::SetToolPanelFlags(int flags) {
  if (flags == ToolPanelShow) return;
  ToolPanelShow = flags;
  const bool visible = (flags & 2) == 0;
  if (visible) {
    // The tabs have one picture for each side, named like btnViewStyleLeft; they are loaded only
    // when the column shows.
    const bool left = (flags & 1) != 0;
    TPngImage strip;
    for (auto [tab, name] : {std::pair{m_tabStyle, "btnViewStyle"}, std::pair{m_tabChord, "btnViewChord"},
                             std::pair{m_tabAudio, "btnViewTrack"}}) {
      strip.LoadFromResourceName(0, AnsiToWide(std::string(name) + (left ? "Left" : "Right")));
      tab->SetPngImg(&strip);
    }
  }
  for (TPNGButton* tab : {m_tabStyle, m_tabChord, m_tabAudio}) tab->SetVisible(visible);
  ShowColumnPanels(visible);
  LayoutPanels();
}

// Shares the client width between the tool column (T) and the editor (E), then hangs the transport
// and song controls on the editor's left edge L and the file buttons on E.
void TMainForm::LayoutPanels() {
  const int W = ClientWidth(), H = ClientHeight();
  int T = m_toolPanelWidth;
  int E = W - T - 16;
  // Bar snapping, once the editor shows its bars in rows.
  if (m_panelContent && m_panelContent->VerticalLayout && m_panelContent->BarCount > 0) {
    // Moves E to a multiple of 120 and gives the difference to T, so E + T is unchanged. With T =
    // 300, E = 1040 leaves r = 80 and becomes 1080 with T = 260; E = 1020 leaves r = 60 and
    // becomes 960 with T = 360. Rounding up also needs T - r to be at least 210, which keeps the
    // column from getting too narrow.
    const int r = E % 120;
    if (r > 60 && T - r >= 210) {
      E += 120 - r;
      T -= 120 - r;
    } else {
      E -= r;
      T += r;
    }
    // Stored so that the next layout at the same window width finds r = 0 and moves nothing.
    m_toolPanelWidth = T;
  }
  // Taking off 16 and giving back 10 leaves 6 pixels, a margin of 3 at each side: from here E + T
  // is W - 6.
  E += 10;
  int L = 3, R = 3;
  // The editor starts at 74, so 114 leaves 40 pixels for the bottom row.
  const int V = H - 114;
  int editorWidth = E;
  // The hidden bit is tested first, since 3 means hidden with the left side remembered.
  if (ToolPanelShow & 2) {
    editorWidth = E + T;
  } else if (ToolPanelShow & 1) {
    L = T + 3;
    m_tabStyle->SetLeft(10);
    m_tabChord->SetLeft(10 + 41);
    m_tabAudio->SetLeft(10 + 82);
  } else {
    R = E + 3;
    m_tabStyle->SetLeft(W - 144);
    m_tabChord->SetLeft(W - 144 + 41);
    m_tabAudio->SetLeft(W - 144 + 82);
  }
  if (!(ToolPanelShow & 2)) LayoutToolColumn(R, T, V);
  if (m_panelContent) m_panelContent->SetBounds(L, 74, editorWidth, V);
  m_btnRecord->SetLeft(L + 25);
  m_btnPlay->SetLeft(m_btnRecord->Left() + 40);
  // Play and pause share one place, as only one is meant to be used at a time.
  m_btnPause->SetLeft(m_btnPlay->Left());
  m_btnStop->SetLeft(m_btnPlay->Left() + 40);
  m_panelPlayTime->SetLeft(m_btnStop->Left() + 42);
  m_cbKey->SetLeft(m_btnStop->Left() + 130);
  m_btnTS->SetLeft(m_cbKey->Left() + m_cbKey->Width());
  m_btnTempo->SetLeft(m_btnTS->Left() + m_btnTS->Width());
  m_cbPreStage->SetLeft(m_btnTempo->Left() + m_btnTempo->Width());
  m_btnUpload->SetLeft(L + E - m_btnUpload->Width() - 4);
  m_btnSave->SetLeft(m_btnUpload->Left() - 43);
  m_btnOpen->SetLeft(m_btnSave->Left() - 43);
}

// ---- The menu bar's drop-downs ----

void TMainForm::BuildMenuBar() {
  m_menuBar = new TMenuBar(Canvas());
  // The numbers 1 to 6 are also the cases of FillDropDown and the menu column of the Alt table in
  // FormKeyDown, so a new or moved item has to change in all three.
  m_menuBar->AddItem(u"文件", u"F", 1);
  m_menuBar->AddItem(u"编辑", u"E", 2);
  m_menuBar->AddItem(u"视图", u"V", 3);
  m_menuBar->AddItem(u"轨道", u"K", 4);
  m_menuBar->AddItem(u"工具", u"T", 5);
  m_menuBar->AddItem(u"帮助", u"H", 6);
  InitMenuResources();
}

// The low word of WParam is the menu's number and the high word tells open from close; LParam
// carries the two coordinates.
void TMainForm::UMMenuDropDown(TMessage& m) {
  const int id = int(m.WParam & 0xFFFF);
  const bool open = (m.WParam >> 16) != 0;
  // A close takes effect only for the menu that is showing, and an open replaces a different one.
  // If menu 2 is already up, a late close for menu 1 is ignored, and a second open for 2 leaves it
  // alone.
  if (m_openMenu && ((!open && m_openMenu->Type == id) || (open && m_openMenu->Type != id))) {
    TMenuPanel* menu = m_openMenu;
    // Cleared before Hide, so that anything Hide sets off no longer finds the menu that is about
    // to be deleted.
    m_openMenu = nullptr;
    menu->Hide();
    delete menu;
  }
  if (!open || m_openMenu) return;
  m_openMenu = new TMenuPanel(this, id);
  m_openMenu->SetParent(this);
  FillDropDown(id);
  // The casts to int16_t keep the sign of a negative coordinate, which the plain mask would turn
  // into a large positive one.
  m_openMenu->Popup(int(int16_t(m.LParam & 0xFFFF)), int(int16_t((m.LParam >> 16) & 0xFFFF)));
}

void TMainForm::UMMenuClosed(TMessage&) {
  if (m_menuBar) m_menuBar->Reset();
}

// Fills m_openMenu, which the caller must have set. Enabled states are computed once, at opening.
// The shortcut strings are only text here; the keys themselves are handled in FormKeyDown.
void TMainForm::FillDropDown(int id) {
  TMenuPanel* menu = m_openMenu;
  const bool rec = Recording();
  const bool stages = SongHasStages();
  auto add = [menu](const UnicodeString& caption, const UnicodeString& shortcut, int tag, bool enabled,
                    TMenuClickEvent click) {
    CMenuItem* item = menu->AddItem(caption, shortcut, std::move(click), tag, nullptr);
    item->m_enabled = enabled;
    return item;
  };
  auto separator = [menu] { menu->AddItem(u"-", u"", nullptr, 0, nullptr); };
  switch (id) {
    case 1: {
      CMenuItem* item = add(u"新建工程", u"", -1, !rec, nullptr);
      if (!rec) {
        item->AddSubItem(u"空白工程", u"F5", [this](int) { NewBlankProject(); }, -1, nullptr);
        item->AddSubItem(u"导入主旋律...", u"F12", [this](int) { ImportMelody(); }, -1, nullptr);
        item->AddSubItem(u"预定义工程...", u"", [this](int) { NewPredefinedProject(); }, -1, nullptr);
      }
      add(u"打开工程...", u"F2", 255, !rec, [this](int tag) { OpenProject(tag); });
      // Entries of the recent list carry 256 plus their index, so the third sends 258. That keeps
      // them apart from the 255 of the open item and the 0 that F2 passes.
      CMenuItem* recent = add(u"打开最近工程", u"", -1, !RecentProjectList.empty() && !rec, nullptr);
      if (recent->m_enabled)
        for (size_t i = 0; i < RecentProjectList.size(); ++i)
          recent->AddSubItem(RecentProjectList[i], u"", [this](int tag) { OpenProject(tag); }, int32_t(256 + i),
                             nullptr);
      add(u"保存工程", u"F3", -1, model::IsProjectModified(false) && !rec, [this](int) { SaveProject(); });
      add(u"导出为...", u"F4", -1, stages && !rec, [this](int) { ExportAs(EXPORT_ALL); });
      separator();
      add(u"退出", u"", -1, true, [this](int) { CloseClick(this); });
      break;
    }
    case 2: AddEditorMenuItems(menu, id); break;
    case 3:
      add(u"轨道", u"F9", 0, stages && !rec, [this](int tag) { SwitchView(tag); });
      add(u"和弦", u"F10", 1, stages && !rec, [this](int tag) { SwitchView(tag); });
      add(u"风格", u"F11", 2, !rec, [this](int tag) { SwitchView(tag); });
      separator();
      // The caption names the layout that the click switches to, not the present one; tag 3 is
      // SwitchView's code for that toggle.
      add(VerticalEditor() ? u"显示MIDI轨道(横向)" : u"不显示MIDI轨道(纵向)", u"Ctrl+Tab", 3,
          !rec && model::ViewMode != VIEW_NONE, [this](int tag) { SwitchView(tag); });
      separator();
      if (ToolPanelShow & 2) {
        add(u"显示工具面版", u"", -1, true, [this](int tag) { ToolPanelCommand(tag); });
      } else {
        add(u"隐藏工具面版", u"", -1, true, [this](int tag) { ToolPanelCommand(tag); });
        add(ToolPanelShow == 0 ? u"左边显示工具面板" : u"右边显示工具面板", u"", 0, true,
            [this](int tag) { ToolPanelCommand(tag); });
      }
      break;
    case 4: AddEditorMenuItems(menu, id); break;
    case 5:
      add(u"模拟键盘", u"F6", -1, true, [this](int) { OnKeyBoard(this); });
      add(u"音量设置", u"F7", -1, true, [this](int) { VolSetClick(this); });
      add(u"音频设备设置...", u"F8", -1, !rec, [this](int) { ShowDeviceSettings(); });
      separator();
      add(u"偏好设置...", u"", -1, true, [this](int) { ShowPreferences(); });
      // Posted, not called, so the window opens from the message loop after this click has
      // returned.
      add(u"VST路径设置...", u"", -1, true, [this](int) { PostMessage(Handle(), UM_VST_PATH_SETTINGS, 0, 0); });
      break;
    case 6:
      add(u"帮助中心", u"F1", -1, true, [this](int) { ShowHelpCentre(); });
      add(u"用户手册", u"", -1, true, [this](int) { PostMessage(Handle(), UM_SHOW_MANUAL, 0, 0); });
      add(u"更多软件...", u"", -1, true, [this](int) { OpenDownloadPage(); });
      separator();
      add(u"关于...", u"", -1, true, [this](int) { PostMessage(Handle(), UM_SHOW_ABOUT, 0, 0); });
      break;
    default: break;
  }
}

// ---- Views ----

bool TMainForm::SongHasStages() { return !model::SongStageList->empty(); }

void TMainForm::SetTabs(TPNGButton* front) {
  for (TPNGButton* tab : {m_tabStyle, m_tabChord, m_tabAudio}) tab->SetDown(tab == front);
  front->BringToFront();
}

// The gate for changing the view. It does nothing while recording, turns any request into
// VIEW_NONE when the song has no stages, and ignores the view already showing unless force is set.
void TMainForm::SetView(int view, bool force) {
  if (Recording()) return;
  if (!SongHasStages()) view = VIEW_NONE;
  if (!force && view == model::ViewMode) return;
  model::ViewMode = view;
  ShowViewPanels(view);
  if (view == VIEW_NONE) {
    // The empty view also resets what belonged to the last song: its melody and predefined flags,
    // play position, key and the buttons that need a song. Callers that set those flags must do so
    // after this has run.
    model::PredefinedSong = false;
    MelodyImported = false;
    model::AccompanimentMuted = false;
    m_playBar = m_startBar = 0;
    m_playTick = m_startTick = 0.0;
    m_lastLevel = 0;
    if (m_panelContent) m_panelContent->UpdateLayout(true);
    UpdatePlayTime();
    SetTabs(m_tabStyle);
    m_tabAudio->SendToBack();
    SongKey = -1;
    m_cbKey->SetDefaultItem(-1);
    m_cbKey->SetEnabled(false);
    const model::TUndo& h = model::UndoHistory;
    // Only with nothing left to undo, or a negative code on the last applied record, does the
    // stage preset go back to PreStageMode; a value outside 0 to 2 makes both 2.
    if (h.cursor == 0 || h.records[size_t(h.cursor - 1)]->code < 0) {
      if (PreStageMode >= 0 && PreStageMode <= 2) {
        StagePreset = PreStageMode;
        m_cbPreStage->SetDefaultItem(StagePreset);
      } else {
        PreStageMode = StagePreset = 2;
      }
    }
    // Shrinks one panel to 26 and gives the height to the other, keeping their sum: 300 and 200
    // become 474 and 26. A second run adds 0.
    m_preStyleHeight += m_useStyleHeight - 26;
    m_useStyleHeight = 26;
    ShowEmptySongPanels();
    for (TControl* c : std::initializer_list<TControl*>{m_btnPlay, m_btnSave, m_btnUpload, m_tabChord, m_tabAudio})
      c->SetEnabled(false);
    if (m_panelContent) m_panelContent->Invalidate();
  } else {
    m_tabChord->SetEnabled(true);
    m_tabAudio->SetEnabled(true);
    if (view != VIEW_TRACK) SelectedAudioTrack = -1;
    SetTabs(view == VIEW_TRACK ? m_tabAudio : view == VIEW_CHORD ? m_tabChord : m_tabStyle);
  }
  m_btnRecord->SetEnabled(CanRecord());
}

// Takes the tags of the view menu: 0 to 2 become view codes 1 to 3, 3 toggles the editor's layout,
// and others are ignored.
void TMainForm::SwitchView(int index) {
  if (index >= 0 && index <= 2) {
    SetView(index + 1, false);
    // Choosing a view also brings back a hidden tool column; the mask drops the hidden bit and
    // keeps the side, so 3 becomes 1.
    if (ToolPanelShow & 2) SetToolPanelFlags(ToolPanelShow & 1);
    return;
  }
  if (index == 3) {
    FVerticalLayout = !VerticalEditor();
    if (m_panelContent) m_panelContent->SetVerticalLayout(FVerticalLayout);
    // Only the vertical layout snaps the editor's width to whole bars, so only the switch to it
    // needs a new layout.
    if (FVerticalLayout) LayoutPanels();
  }
}

void TMainForm::UMSetView(TMessage& m) { SetView(int(m.WParam), false); }

// Sender is cast unchecked, so this handler may be wired to TPNGButton tabs only.
void TMainForm::TabClick(TObject* Sender) {
  if (model::ViewMode == VIEW_NONE) return;
  auto* tab = static_cast<TPNGButton*>(Sender);
  if (tab->Down()) return;
  SetView(tab == m_tabAudio ? VIEW_TRACK : tab == m_tabChord ? VIEW_CHORD : VIEW_STYLE, false);
}

// Changes the meter or the tempo, and returns at once for an equal value. A new meter drops to the
// empty view and reloads the style catalogue; a negative one changes no meter and only refreshes
// the button and panels. A new tempo leaves the view alone.
void TMainForm::SetTempoOrMeter(int value, bool meter) {
  if (meter) {
    if (value == int(SongMeter)) return;
    if (value >= 0) {
      SetTimeSignature(value, false);
      g_infoSong.iMeter = uint8_t(value);
      SetView(VIEW_NONE, false);
      LoadStyleCatalog();
    }
    m_btnTS->SetCaption(MeterCaption(SongMeter));
    m_btnTS->Invalidate();
    RelayoutStylePanels(value >= 0);
    return;
  }
  if (value == SongTempo) return;
  SetTempo(value, false);
  g_infoSong.iTempo = uint32_t(value);
  m_btnTempo->SetCaption(AnsiToWide(std::to_string(SongTempo)));
  m_btnTempo->Invalidate();
  if (m_panelContent) m_panelContent->UpdateLayout(false);
}

void TMainForm::UMSetTempoOrMeter(TMessage& m) { SetTempoOrMeter(int(m.LParam), m.WParam != 0); }

// ---- Keys ----

void TMainForm::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  const bool rec = Recording();
  // Alt combinations end here, whether or not a menu matches, so they cannot trigger the plain
  // letter keys below. Letter key codes equal their capital characters.
  if (Shift.Contains(ssAlt)) {
    static const struct {
      WORD key;
      int menu;
    } menus[] = {{'F', 1}, {'E', 2}, {'V', 3}, {'K', 4}, {'T', 5}, {'H', 6}};
    for (const auto& m : menus)
      if (Key == m.key && m_menuBar) m_menuBar->OpenItem(m.menu);
    return;
  }
  if (Key < KEY_TAB || Key > KEY_F12) return;
  const bool ctrl = Shift.Contains(ssCtrl);
  // Tested before the general Ctrl case, which would pass the key to the editor.
  if (ctrl && Key == KEY_TAB) {
    if (!rec && model::ViewMode != VIEW_NONE) SwitchView(3);
    return;
  }
  if (ctrl) {
    if (!rec) EditorKey(Key, Shift);
    // Pressing Ctrl alone also lands here, because the shift state already includes it. FormKeyUp
    // takes the drag cursor back.
    if (Key == VK_CONTROL) CtrlDragCursor(true);
    return;
  }
  switch (Key) {
    // One key for the transport: pause if it can be used, else play, else stop.
    case KEY_SPACE:
      if (m_btnPause->Visible() && m_btnPause->Enabled()) PauseClick(this);
      else if (m_btnPlay->Visible() && m_btnPlay->Enabled()) PlayClick(this);
      else if (m_btnStop->Enabled()) StopClick(this);
      return;
    case 'W':
      if (rec) return;
      // Stops before zeroing the position, so that whatever position the stop leaves is
      // overwritten.
      if (m_btnStop->Enabled()) StopClick(this);
      m_playBar = m_startBar = 0;
      m_playTick = m_startTick = 0.0;
      UpdatePlayTime();
      return;
    case KEY_F1:
      ShowHelpCentre();
      return;
    case KEY_F2:
      if (!rec) OpenProject(0);
      return;
    case KEY_F3:
      if (!rec && SongHasStages()) SaveProject();
      return;
    case KEY_F4:
      if (!rec && SongHasStages()) ExportAs(EXPORT_ALL);
      return;
    case KEY_F5:
      if (!rec) NewBlankProject();
      return;
    case KEY_ESCAPE:
      // The selection is left alone while recording, but the piano closes either way.
      if (!rec) CancelEditorSelection();
      HideKeyboard();
      return;
    case KEY_F6: OnKeyBoard(this); return;
    case KEY_F7: VolSetClick(this); return;
    case KEY_F8:
      if (!rec) ShowDeviceSettings();
      return;
    case KEY_F12:
      if (!rec) ImportMelody();
      return;
    case 'R':
      if (!rec && m_btnRecord->Enabled()) RecordClick(this);
      return;
    case KEY_F9:
    case KEY_F10:
    case KEY_F11:
      // F9 to F11 give 0 to 2, so F10 is 121 - 120 = 1, the same tag as the chord item of the view
      // menu.
      if (!rec) SwitchView(Key - KEY_F9);
      return;
    default: return;
  }
}

void TMainForm::FormKeyUp(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_CONTROL) CtrlDragCursor(false);
}

void TMainForm::PlayTimeClick(TObject*) {
  ShowPositionAsBars = !ShowPositionAsBars;
  UpdatePlayTime();
  m_panelPlayTime->SetHint(ShowPositionAsBars ? u"当前位置(节拍)" : u"当前位置(时间)");
}
