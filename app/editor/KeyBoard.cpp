/*
 * Turns mouse input on a piano panel into real-time MIDI notes and draws the pressed key over a
 * background picture. The constructor loads the key pictures and takes from them the widths that
 * hit testing, repainting and drawing share. A mouse position goes through KeyAt to an octave and
 * semitone, which the mouse handlers keep as the held key, sound as a note and pass to
 * RepaintStrip; KeysPaint then reads the held key back.
 */
#include "KeyBoard.h"

#include "Globalunit.h"
#include "Messages.h"
#include "Startup.h"

namespace {

// The panel and its key area, which holds exactly three octaves of the key pictures.
constexpr int kPanelLeft = 150, kPanelTop = 500, kPanelWidth = 430, kPanelHeight = 145;
constexpr int kKeysLeft = 6, kKeysTop = 19, kKeysWidth = 420, kKeysHeight = 121;
constexpr int kCloseFromRight = 23;

}  // namespace

TKeyBoard::TKeyBoard(TComponent* AOwner) : TPanel(AOwner) {
  BevelOuter = bvNone;
  ShowCaption = false;
  SetBounds(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);
  SetVisible(false);

  controls::LoadArt(FBackPng, "KeyBoard");
  controls::LoadArt(FClosePng, "DialogClose");
  controls::LoadArt(FWhiteBoth, "KBWhiteDDown");
  controls::LoadArt(FWhiteLeft, "KBWhiteLDown");
  controls::LoadArt(FWhiteRight, "KBWhiteRDown");
  controls::LoadArt(FBlackDown, "KBBlackDown");
  // The geometry comes from the pictures, so they have to be loaded first, and KeyAt divides by
  // the white width, which must not be zero. With 20-pixel white keys an octave is 140 pixels and
  // three fill the 420-pixel key area.
  FWhiteWidth = FWhiteBoth.Width();
  FOctaveWidth = FWhiteWidth * 7;
  FBlackWidth = FBlackDown.Width();
  FBlackHeight = FBlackDown.Height();

  // Indexed by semitone from C. The white picture depends on where the black neighbours are: right
  // only for C and F, left only for E and B, both sides for D, G and A.
  const KeyFace faces[12] = {{-1, &FWhiteRight}, {12, &FBlackDown}, {19, &FWhiteBoth}, {32, &FBlackDown},
                             {39, &FWhiteLeft},  {59, &FWhiteRight}, {72, &FBlackDown}, {79, &FWhiteBoth},
                             {92, &FBlackDown},  {99, &FWhiteBoth},  {112, &FBlackDown}, {119, &FWhiteLeft}};
  for (int i = 0; i < 12; ++i) FKeys[i] = faces[i];
  const int blackLeft[5] = {12, 32, 72, 92, 112}, blackSemitone[5] = {1, 3, 6, 8, 10};
  for (int i = 0; i < 5; ++i) FBlackKeys[i] = {blackLeft[i], blackLeft[i] + FBlackWidth, blackSemitone[i]};

  m_imgBack = new TImage(this);
  m_imgBack->SetParent(this);
  m_imgBack->SetBounds(0, 0, kPanelWidth, kPanelHeight);
  m_imgBack->Picture()->Assign(&FBackPng);

  // Created after the background image so that it lies above it and gets the mouse events.
  m_pbKeys = new TPaintBox(this);
  m_pbKeys->SetParent(this);
  m_pbKeys->SetBounds(kKeysLeft, kKeysTop, kKeysWidth, kKeysHeight);
  m_pbKeys->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { KeysMouseDown(s, b, sh, x, y); };
  m_pbKeys->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { KeysMouseMove(s, sh, x, y); };
  m_pbKeys->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { KeysMouseUp(s, b, sh, x, y); };
  m_pbKeys->OnMouseEnter = [this](TObject*) { Screen->SetCursor(crHandPoint); };
  m_pbKeys->OnMouseLeave = [this](TObject*) { Screen->SetCursor(crDefault); };
  m_pbKeys->OnPaint = [this](TObject* s) { KeysPaint(s); };

  m_btnClose = new TPNGButton(this);
  m_btnClose->SetParent(this);
  m_btnClose->SetStateCount(3);
  m_btnClose->SetPngImg(&FClosePng);
  m_btnClose->SetBounds(kPanelWidth - kCloseFromRight, 0, m_btnClose->Width(), m_btnClose->Height());
  m_btnClose->OnClick = [this](TObject* s) { CloseClick(s); };
}

TKeyBoard::~TKeyBoard() = default;

void TKeyBoard::SetActive(bool active) {
  if (active) {
    if (::MM_CreateRealTimeMIDIStream(0) != 0) {
      DebugPrint("Create realtime midi stream error.");
      return;
    }
    Show();
    BringToFront();
  } else {
    if (::MM_FreeRealTimeMIDIStream() != 0) {
      DebugPrint("Free realtime midi stream error.");
      return;
    }
    Hide();
  }
}

// Nothing is clamped here, so the point must lie inside the key area.
TKeyBoard::Key TKeyBoard::KeyAt(int x, int y) const {
  Key k{x / FOctaveWidth, 0};
  const int r = x % FOctaveWidth;
  const int w = r / FWhiteWidth;
  // White keys are two semitones apart, less one from the fourth on, as E and F have no black key
  // between them. With 20-pixel keys, x = 230 below the black keys gives octave 1, remainder 90,
  // white key 4 and semitone 7, which is note 67.
  k.semitone = w >= 3 ? 2 * w - 1 : 2 * w;
  if (y < FBlackHeight)
    for (const BlackKey& b : FBlackKeys)
      if (b.left <= r && r < b.right) {
        k.semitone = b.semitone;
        break;
      }
  return k;
}

TRect TKeyBoard::KeyStrip(int octave, int semitone) const {
  const int left = octave * FOctaveWidth + FKeys[semitone].xOffset + kKeysLeft;
  return TRect(left, kKeysTop, left + FWhiteWidth, kKeysTop + m_pbKeys->Height());
}

void TKeyBoard::RepaintStrip(int octave, int semitone) {
  // -1 stands for no held key and must not reach the FKeys index in KeyStrip.
  if (octave < 0 || semitone < 0) return;
  InvalidateRect(KeyStrip(octave, semitone));
}

void TKeyBoard::KeysMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  if (button != mbLeft) return;
  FButtonDown = true;
  const Key k = KeyAt(x, y);
  if (k.octave == FHeldOctave && k.semitone == FHeldSemitone) return;
  FHeldOctave = k.octave;
  FHeldSemitone = k.semitone;
  ::MM_RealTimeMIDINoteOn(NoteOf(k.octave, k.semitone));
  RepaintStrip(k.octave, k.semitone);
}

void TKeyBoard::KeysMouseMove(TObject*, TShiftState, int x, int y) {
  // Outside the key area the last key stays held and sounding until the button is released or the
  // pointer returns.
  if (!FButtonDown || x < 0 || x >= m_pbKeys->Width() || y < 0 || y >= m_pbKeys->Height()) return;
  const Key k = KeyAt(x, y);
  if (k.octave == FHeldOctave && k.semitone == FHeldSemitone) return;
  ::MM_RealTimeMIDINoteOff(NoteOf(FHeldOctave, FHeldSemitone));
  ::MM_RealTimeMIDINoteOn(NoteOf(k.octave, k.semitone));
  // The old strip goes first because the held fields are the record of which key to restore.
  RepaintStrip(FHeldOctave, FHeldSemitone);
  FHeldOctave = k.octave;
  FHeldSemitone = k.semitone;
  RepaintStrip(k.octave, k.semitone);
}

void TKeyBoard::KeysMouseUp(TObject*, TMouseButton button, TShiftState, int, int) {
  if (button != mbLeft || !FButtonDown) return;
  // Cleared before the repaint so that KeysPaint draws nothing and the background shows the key as
  // released.
  FButtonDown = false;
  ::MM_RealTimeMIDINoteOff(NoteOf(FHeldOctave, FHeldSemitone));
  RepaintStrip(FHeldOctave, FHeldSemitone);
  FHeldOctave = FHeldSemitone = -1;
}

void TKeyBoard::KeysPaint(TObject*) {
  if (!FButtonDown || FHeldOctave < 0 || FHeldSemitone < 0) return;
  const KeyFace& f = FKeys[FHeldSemitone];
  // Paint box coordinates, hence no kKeysLeft as in KeyStrip. The lowest C starts at -1, so its
  // first column is clipped.
  m_pbKeys->Canvas()->Draw(FHeldOctave * FOctaveWidth + f.xOffset, 0, f.image);
}

void TKeyBoard::CloseClick(TObject*) {
  if (::MainForm) SendMessage(::MainForm->Handle(), UM_TOGGLE_KEYBOARD, 0, 0);
}
