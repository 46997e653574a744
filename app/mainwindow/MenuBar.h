// The title row's menu bar: six owner-drawn items on the main window's canvas. The bar follows
// the pointer from the window's hit testing and presses, marks one item hot or open, and asks
// the main window (UM_MENU_DROPDOWN, sent) to drop a menu down or to close it.
#pragma once
#include "Vcl.h"

// The largest caption height + 6 of the items added so far.
extern int MenuBarHeight;

class TTextMenu {
 public:
  UnicodeString caption;
  UnicodeString accelerator;
  int x = 0;
  int width = 0;
  int state = 0;  // 0 normal, 1 hot, 2 open
  int id = 0;     // 1-6
  UnicodeString Text() const { return caption + u"(" + accelerator + u")"; }
  void Paint(TCanvas* canvas);
  // Sends UM_MENU_DROPDOWN to the main window: open (or close) this item's drop-down.
  void Notify(bool open);
};

class TMenuBar {
 public:
  explicit TMenuBar(TCanvas* canvas) : FCanvas(canvas) {}
  ~TMenuBar();
  void AddItem(const UnicodeString& caption, const UnicodeString& accelerator, int id);
  // x, y in form coordinates; click a press. True when the point lies on the bar's band.
  bool HitTest(int x, int y, bool click);
  void RepaintAll();
  void Reset();
  void OpenItem(int id);
  int GetHeight() const { return MenuBarHeight; }
  int TotalWidth() const { return FTotalWidth; }
  int Count() const { return FCount; }
  int Hot() const { return FHot; }
  bool IsOpen() const { return FOpen; }
  TTextMenu* Item(int i) const { return FItems[i]; }
  bool InBand(int x, int y) const;

 private:
  void Repaint(TTextMenu* item);
  TTextMenu* FItems[6] = {};
  TCanvas* FCanvas;
  int FCount = 0;
  bool FOpen = false;
  int FHot = -1;
  int FTotalWidth = 0;
};
