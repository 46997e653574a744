// The chord palette: seven degree buttons (Ⅰ to Ⅶ, or the letters C to B while chords are shown
// by letter), a sharp and a flat, and eight chord types. The canvas tells it the chord of its
// selection; a press computes the new root and type and has the canvas write them into the
// selected beats. The toggle in the title bar switches the whole program between degree and
// letter names. User-interface thread.
#pragma once
#include "TextButton.h"
#include "ToolpalPanel.h"

class TContentPanel;

class TChordPanel : public TToolpalPanel {
 public:
  explicit TChordPanel(TComponent* AOwner);
  ~TChordPanel() override;
  UnicodeString ClassName() const override { return u"TChordPanel"; }

  TContentPanel* EditorCanvas = nullptr;  // set by the main window
  TTextButton* DegreeButtons[7] = {};
  TTextButton* SharpButton = nullptr;  // Tag +1
  TTextButton* FlatButton = nullptr;   // Tag -1
  TTextButton* TypeButtons[8] = {};    // Tag the chord type
  TLabel* DegreeLabel = nullptr;
  TLabel* TypeLabel = nullptr;
  int RowHeight = 40;
  int ChosenDegree = -1;     // the pressed degree button, -1 none
  int ChosenAccidental = 0;  // -1 flat, 0 none, +1 sharp
  int ChosenType = -1;
  int ChordKey = 0;          // the key of the selected bar
  bool ButtonsEnabled = false;

  // The canvas's chord selection: enabled with its key and chord, or disabled (-1s).
  void ShowChord(bool enable, int key, int root, int type);
  // Degree (false) or letter (true) names, in the palette and on the canvas's chord row.
  void SetChordDisplayType(bool letters);
  void SetKey(int key);
  // A button's degree in the key: its position, or in letter mode its letter's degree.
  int DegreeTag(int index) const;
  // The root the chosen buttons name (-1 without a degree).
  int CurrentRoot() const;
  void SelectButtons(int degree, int accidental, int type);
  void UpdateAccidentalButtons(int degree, int accidental);
  void EnableTypeButtons(int degree);

  void DegreeClick(TObject* sender);
  void AccidentalClick(TObject* sender);
  void TypeClick(TObject* sender);
  void AlphaToggleClick(TObject* sender);

  void LayoutTitleButtons(TMessage& m) override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;

 private:
  TTextButton* NewButton(int left, int top, int width, int tag, const UnicodeString& caption, TNotifyEvent onClick);
  TPNGButton* Toggle() const { return m_titleButtons.empty() ? nullptr : m_titleButtons.back(); }
  int IndexOf(TObject* button) const;
};
