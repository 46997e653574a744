// The on-screen keyboard: a small panel of the main window with three octaves of piano keys
// (notes 48 to 83). A press plays its note through the engine's real-time MIDI stream, which
// exists only while the keyboard is shown; a drag with the button held glides from key to key,
// one note sounding at a time. The main window shows and hides it only through SetActive; the
// close button asks the main window (UM_TOGGLE_KEYBOARD). User-interface thread.
#pragma once
#include "PNGButton.h"
#include "Vcl.h"

constexpr int KeyboardLowestNote = 48;  // octave 0, semitone 0

class TKeyBoard : public TPanel {
 public:
  explicit TKeyBoard(TComponent* AOwner);
  ~TKeyBoard() override;
  UnicodeString ClassName() const override { return u"TKeyBoard"; }

  // true opens the real-time stream and shows the panel only when that succeeds; false hides it
  // and frees the stream. A failure is traced and changes nothing else.
  void SetActive(bool active);

  struct Key {
    int octave, semitone;
  };
  // The key under (x, y) of the key area.
  Key KeyAt(int x, int y) const;
  Key HeldKey() const { return {FHeldOctave, FHeldSemitone}; }
  // The held key's strip in the panel's coordinates.
  TRect KeyStrip(int octave, int semitone) const;

  TPNGButton* m_btnClose = nullptr;
  TImage* m_imgBack = nullptr;
  TPaintBox* m_pbKeys = nullptr;

 private:
  struct KeyFace {
    int xOffset;
    TBitmap* image;
  };
  struct BlackKey {
    int left, right, semitone;
  };
  void KeysMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void KeysMouseMove(TObject* sender, TShiftState shift, int x, int y);
  void KeysMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void KeysPaint(TObject* sender);
  void CloseClick(TObject* sender);
  void RepaintStrip(int octave, int semitone);
  static uint8_t NoteOf(int octave, int semitone) { return uint8_t(octave * 12 + semitone + KeyboardLowestNote); }

  KeyFace FKeys[12] = {};
  BlackKey FBlackKeys[5] = {};
  bool FButtonDown = false;
  int FOctaveWidth = 0, FWhiteWidth = 0, FBlackWidth = 0, FBlackHeight = 0;
  int FHeldOctave = -1, FHeldSemitone = -1;
  TBitmap FWhiteBoth, FWhiteLeft, FWhiteRight, FBlackDown;
  TPngImage FClosePng, FBackPng;
};
