// The base of the program's buttons (PNG strip, caption, text and dialog close buttons): a
// windowless control with the common visual state, the number of looks it has (2 to 4), a
// latched pressed look, and the modal result that a click hands to the form holding it.
//
// The layer captures the mouse on a left press and delivers Click before MouseUp.
#pragma once
#include "Layout.h"
#include "SkinKit.h"

class TSkinButton : public TGraphicControl {
 public:
  explicit TSkinButton(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TSkinButton"; }

  TModalResult ModalResult = mrNone;
  int ImgStates() const { return FStateCount; }
  // Clamped to 2..4; neither resizes nor repaints.
  void SetStateCount(int n);
  bool Down() const { return FDown; }
  // Without a pressed look (fewer than 3) Down stays false; a false Down resets the state.
  virtual void SetDown(bool v);
  // The state as the mouse left it; Paint lays the latches over it.
  int VisualState() const { return FState; }

 protected:
  // How a change of state shows: at once, unless a family's Part says Paint alone.
  virtual void ShowState() { controls::RepaintAtOnce(this); }
  // A release at (x, y) over the button; the caption, text and close buttons exclude the far edges.
  virtual bool ReleasedOver(int x, int y) const { return x >= 0 && x < Width() && y >= 0 && y < Height(); }
  // Without a disabled look (fewer than 4) the button stays enabled.
  void ApplyEnabled(bool e);
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
  // The state follows the pointer while enabled; the events fire also while disabled.
  void CMMouseEnter(TMessage& m) override;
  void CMMouseLeave(TMessage& m) override;
  // The holding form takes the modal result, then OnClick fires.
  void Click() override;
  // The whole strip at its size, shifted left by `state` frames, so that frame `state` covers
  // the button; its alpha blends it over what lies beneath.
  void DrawStripFrame(TGraphic* strip, int state);
  // One frame large, and fixed at that size.
  void FitToStrip(const TGraphic* strip);
  // A caption wider than `room` cut to its first characters followed by "..", by the estimate
  // n = room * characters / width; with no room (or no estimate) its first character alone.
  static UnicodeString CutToFit(TCanvas* canvas, const UnicodeString& text, int room);

  int FState = controls::StateNormal;
  int FStateCount = 4;
  bool FDown = false;
  // The caption and text buttons hand every press on the main window to its OnMouseDown.
  bool FHandsPressOn = false;
};

// For the layout loader: the properties every button publishes (ImgStates, Down, ModalResult).
bool SetSkinButtonProperty(TSkinButton* b, const std::string& key, const vcl::TLayoutValue& v);
