// The program's only menu: an owner-drawn panel listing items with optional icons, shortcut
// texts, separators and cascading sub-menus, with scroll arrows when it is taller than the space
// it may use. Type 0 is a popup (context) menu, a top-level popup window that captures the
// mouse; any other Type is a drop-down of the menu bar, a child panel of its parent window that
// posts UM_MENU_CLOSED to it when it closes. No keyboard, no check marks.
//
// One application hook (MenuAppEvents) serves the innermost shown menu: a press outside every
// open menu closes them all, and the popup that holds the capture hands the pointer back to
// its parent menus. A chosen item's click handler runs after the whole chain has closed.
#pragma once
#include <memory>
#include <vector>

#include "SkinKit.h"

class CMenuItem;
class TMenuPanel;

// An item's click handler, given the item's tag.
typedef std::function<void(int32_t tag)> TMenuClickEvent;
// Paints an item into a row rectangle of the menu's canvas.
typedef std::function<void(CMenuItem* item, TCanvas* canvas, const TRect& r)> TMenuDrawItemEvent;

class CMenuItem {
 public:
  // icon: a strip of two frames side by side (enabled, disabled), copied; null for none. A
  // caption "-" is a separator.
  CMenuItem(const UnicodeString& caption, const UnicodeString& shortcut, TMenuClickEvent onClick, int32_t tag,
            const TPngImage* icon);
  ~CMenuItem();
  CMenuItem(const CMenuItem&) = delete;
  CMenuItem& operator=(const CMenuItem&) = delete;

  // Appends a sub-item that draws as this item does.
  CMenuItem* AddSubItem(const UnicodeString& caption, const UnicodeString& shortcut, TMenuClickEvent onClick,
                        int32_t tag, const TPngImage* icon);
  void ClearSubItems();
  // Makes the sub-items the items a sub-menu shows, their highlights cleared.
  void AttachTo(TMenuPanel* menu);

  std::vector<CMenuItem*> m_subItems;  // owned
  TMenuDrawItemEvent OnDrawItem;
  TMenuClickEvent OnClick;
  std::unique_ptr<TPngImage> m_icon;
  bool m_enabled = true;  // callers clear it to grey the item
  bool m_hover = false;
  bool m_separator = false;
  int32_t m_tag = 0;
  UnicodeString m_caption;
  UnicodeString m_shortcut;
};

class TMenuPanel : public TPanel {
  friend class CMenuItem;

 public:
  // Hidden, 90 x 10; the creator then sets the parent window.
  TMenuPanel(TComponent* AOwner, int type);
  ~TMenuPanel() override;
  UnicodeString ClassName() const override { return u"TMenuPanel"; }

  // 0 a popup menu; otherwise a drop-down (the main window passes its menu-bar item number).
  int Type = 0;

  // Appends an item drawn by this menu (see CMenuItem); the caller may then clear m_enabled.
  CMenuItem* AddItem(const UnicodeString& caption, const UnicodeString& shortcut, TMenuClickEvent onClick,
                     int32_t tag, const TPngImage* icon);
  // -1 empties the menu (Reset); an item's index empties that item's sub-items.
  void ClearItems(int index);
  // Lays the menu out at (x, y) of its parent window's client area and shows it.
  void Popup(int x, int y);

  // The state the tests and the paint read.
  int UpState() const { return m_upState; }
  int DownState() const { return m_downState; }
  int FirstIndex() const { return m_firstIndex; }
  int HoverIndex() const { return m_hoverIndex; }
  int ItemHeight() const { return m_itemHeight; }
  TMenuPanel* SubMenu() const { return m_subMenu; }
  TMenuPanel* ParentMenu() const { return m_parentMenu; }
  const std::vector<CMenuItem*>* Items() const { return m_items; }

  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  virtual void LayoutAt(int x, int y);
  virtual void OpenSubMenu(CMenuItem* item, int y);
  virtual void NotifyClosed();
  virtual bool ShowIconColumn() { return Type != 0; }

  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
  void CMMouseLeave(TMessage& m) override;

  void DrawItem(CMenuItem* item, TCanvas* canvas, const TRect& r);
  void DrawScrollArrow(TCanvas* canvas, const TRect& band, bool up);

 private:
  void WMMouseMove(TMessage& m);
  void AppMessage(MSG& m, bool& handled);
  void ScrollTimer(TObject* sender);
  void CloseMenu();
  void Reset();
  void FreeSubMenu();
  void StopScrollRepeat();
  // Moves the first item shown one step back or on, over a separator, within the items.
  void StepBack();
  void StepOn();
  // The row of item i as Paint lays it out (empty when it is not shown), and the bands.
  TRect RowRect(int i);
  int ArrowBandHeight() const;
  TRect UpBand();
  TRect DownBand();
  void RedrawItem(int i);
  void RedrawArrow(bool up);
  // Whether the screen point lies on this menu.
  bool HoldsScreenPoint(TPoint p) const;
  void HookAppMessages();

  int m_upState = -1;    // -1 none, 0 normal, 1 hover, 2 pressed, 3 disabled
  int m_downState = -1;
  int m_firstIndex = 0;
  std::vector<CMenuItem*>* m_items = nullptr;  // a top menu's own; a sub-menu's item's sub-items
  int m_itemHeight = 20;
  int m_hoverIndex = -1;
  TMenuPanel* m_subMenu = nullptr;
  TMenuPanel* m_parentMenu = nullptr;
};

// Loads the menu pictures ("ImgSubMenu", "ImgUpMenu", "ImgDownMenu", each once) and makes
// MenuAppEvents with the main form as owner. The main window calls it while building its menu
// bar; FreeMenuResources when it closes.
void InitMenuResources();
void FreeMenuResources();
// The program-wide popup menu of the editor and the style panels; the main window makes it.
extern TMenuPanel* PopupMenuPanel;

// The one application hook of all menus, and the repeat timer of a pressed scroll arrow.
extern TApplicationEvents* MenuAppEvents;
extern TTimer* MenuScrollTimer;

// A path cut to fit width on the canvas: unchanged when it fits; else the widest folders
// shortened to two characters and "...", then folders dropped from the left, or, when even the
// file name does not fit, "/" + "..." + the path's end. Paths use "/"; cuts keep whole characters.
UnicodeString ShortenPathText(TCanvas* canvas, const UnicodeString& text, int width);
