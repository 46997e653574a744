// The chord presets of a predefined song: the fixed table of eight-bar progressions, the
// drawing of one chord name (as a degree of the key or as a letter, by the chord display
// setting), and the popup list in which the predefined-project dialog offers the eight presets
// of a section. The class names are spelled as the rest of the program knows them.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "Vcl.h"

// [group 0..2][mode 0 major, 1 minor][preset 0..7][bar 0..7]: bits 2..7 the root in semitones
// above the key signature's major tonic, bits 0..1 the type (0 major, 1 minor, 2 seventh,
// 3 minor seventh). Offset group * 128 + mode * 64 + preset * 8 + bar.
extern const uint8_t ChordPresetTable[3][2][8][8];
static_assert(sizeof(ChordPresetTable) == 384);

// Degree 0..6 and accidental -1, 0 or +1 of a pitch class: relative to key in degree display,
// the pitch itself in letter display.
void PitchToDegree(int pitch, int key, int* degree, int* accidental);
// The width DrawChordName centres (its numeral, accidental and suffix advances).
int ChordNameWidth(int degree, int accidental, int type);
// One chord name centred in r, in the canvas's colour, the canvas's font restored afterwards.
void DrawChordName(TCanvas* canvas, int degree, int accidental, const TRect& r, int type);

class TPrefineProjectSet;

class TPrefineProjectSetItem : public TGraphicControl {
 public:
  explicit TPrefineProjectSetItem(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TPrefineProjectSetItem"; }

  bool mSelected = false;
  bool mHover = false;
  int mKey = 0;
  uint8_t mChords[8] = {};
  int mIndex = 0;
  TPrefineProjectSet* mOwnerSet = nullptr;

  void SetSelected(bool selected);
  void Paint() override;
  void Dispatch(TMessage& m) override;
};

class TPrefineProjectSet : public TCustomControl {
 public:
  explicit TPrefineProjectSet(TComponent* AOwner);
  ~TPrefineProjectSet() override;
  UnicodeString ClassName() const override { return u"TPrefineProjectSet"; }

  TWinControl* mInner = nullptr;
  HWND mPrevActiveWindow = 0;
  int mItemHeight = 25;
  int mSelectedIndex = 0;
  std::vector<TPrefineProjectSetItem*> mItems;
  TPrefineProjectSetItem* mCurrentItem = nullptr;
  TNotifyEvent OnClosed, OnShown;

  // The row sits on mInner, below the rows before it; the popup owns it.
  void AddItem(TPrefineProjectSetItem* item);
  void SetSelected(int index);
  void Popup();
  void ClosePopup();
  void SelectItem(TPrefineProjectSetItem* item, int index);
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
};
