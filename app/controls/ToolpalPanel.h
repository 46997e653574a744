// The base of the side panels docked beside the arrangement editor (the style panels, the chord
// palette, the track panel): its own frame, a title band with the title and a row of PNG title
// buttons, the scroll bar of a derived panel shown while the pointer is over its place, and the
// edge resize: the left edge drags the width (panels on the right of the editor), the top edge
// the height of panels that allow it. The panel starts a drag and paints its translucent bar;
// the main window follows the pointer and applies the size (the drag state of MainFormUnit).
// The panel does not fold.
#pragma once
#include <vector>

#include "PNGButton.h"
#include "SkinScrollBarUnit.h"

class TToolpalPanel : public TPanel {
 public:
  explicit TToolpalPanel(TComponent* AOwner);
  ~TToolpalPanel() override;
  UnicodeString ClassName() const override { return u"TToolpalPanel"; }

  // Adds a title button from the PNG strip `resourceName` (nothing when empty), inserted before
  // the button at `position` (-1 appends). Index 0 stands rightmost.
  void AddTitleButton(int stateCount, const UnicodeString& resourceName, TNotifyEvent onClick,
                      const UnicodeString& hint, int position);
  const std::vector<TPNGButton*>& TitleButtons() const { return m_titleButtons; }

  // The operations the derived panels build on, in their order.
  // Whether the top edge drags the panel's height.
  virtual bool CanResizeHeight() { return false; }
  // Sees every message of the application's loop: split cursors at the edges and the scroll
  // bar shown over its place.
  virtual void AppMouseMove(MSG& msg, bool& handled);
  // A left press while a split cursor shows starts the edge drag (answers 1).
  virtual void BeginEdgeDrag(TMessage& m);
  // The size message: its default handling, then the title buttons from the right edge.
  virtual void LayoutTitleButtons(TMessage& m);
  // Invalidates the part of the panel that the width bar covered and covers (withCurrent);
  // extra is the derived panels'. Answers false.
  virtual bool UpdateDragRect(bool withCurrent, int32_t extra);

  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;

  TSkinScrollBar* m_scrollBar = nullptr;     // a derived panel's; the base shows, hides and frees it
  TApplicationEvents* m_appEvents = nullptr;
  std::vector<TPNGButton*> m_titleButtons;  // owned; freed last to first
  UnicodeString m_caption;                   // the title; derived constructors set it
  int32_t m_headerHeight = 25;               // the title band and whatever a derived panel puts under it
  int32_t m_neighbourMark = 0;               // set by the chord palette; the base never reads it

 private:
  void PlaceTitleButtons();
  void TitleButtonMouseEnter(TObject* sender);
  void CreateDragBar(int kind);
};
