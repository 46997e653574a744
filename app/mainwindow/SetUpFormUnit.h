// "节拍速度设置": the song's time signature and tempo. The tempo is dragged, typed, stepped or
// tapped (the tap button or the space bar); the preview plays the engine's metronome. Every
// change goes to the engine at once, so that the preview follows it; the opener reads
// mTimeSignature and mTempo after OK, and after Cancel gives the engine the song's own values.
#pragma once
#include <cstdint>

#include "GeneralDialogPanel.h"
#include "LineEdit.h"
#include "PNGButton.h"
#include "SkinTrackBar.h"
#include "TextButton.h"
#include "UpDownUnit.h"

// The taps of the tempo button, kept for the whole run of the program: a pause of more than
// 1.2 s starts a new run of taps.
struct TapTempoState {
  int count = 0;         // taps counted in this run
  uint32_t sum = 0;      // ms, the first two intervals
  uint32_t average = 0;  // ms, the smoothed interval
  uint32_t last = 0;     // ms, the clock at the last tap
  bool started = false;  // last has been set once
};
extern TapTempoState TapState;
// The millisecond clock the taps read (GetTickCount); tests tap on a clock of their own. The
// differences are unsigned, so the clock's wrap is harmless.
extern uint32_t (*TapClock)();
// One tap at `now` on state s: the tempo it sets (50 to 200), or 0 when it sets none.
int TapTempo(TapTempoState& s, uint32_t now);

class TSetUpForm : public TForm {
 public:
  explicit TSetUpForm(TComponent* AOwner);
  ~TSetUpForm() override;
  UnicodeString ClassName() const override { return u"TSetUpForm"; }

  TGeneralDialogPanel* m_pBKGPanel = nullptr;
  TLabel* m_plbBeat = nullptr;
  TLabel* m_pLBBeat44 = nullptr;
  TLabel* m_pLBBeat43 = nullptr;
  TLabel* m_pLBBeat42 = nullptr;
  TLabel* m_pLBBeat86 = nullptr;
  TSkinTrackBar* m_pTBBeat = nullptr;
  TLabel* m_plbSpeed = nullptr;
  TLabel* m_pLBSpeedMin = nullptr;
  TLabel* m_pLBSpeedMax = nullptr;
  TSkinTrackBar* m_pTBSpeed = nullptr;
  TLineEdit* m_pEDspeed = nullptr;
  TUpDown* m_pSpeedUD = nullptr;
  TPNGButton* m_btnSpeed = nullptr;
  TPNGButton* m_pPNGBTPlayTry = nullptr;
  TPNGButton* m_pPNGBTPlaying = nullptr;
  TTextButton* m_pBtnOK = nullptr;
  TTextButton* m_pBtnCancel = nullptr;

  // Handed back: the time signature (0 4/4, 1 3/4, 2 2/4, 3 6/8) and the tempo in bpm.
  int mTimeSignature = 0;
  int mTempo = 75;

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  void SkinTrackBarChange(TObject* Sender);
  void m_pEDspeedChange(TObject* Sender);
  void EventUDOnClicked(TObject* Sender, TUDBtnType Button);
  void PNGBTPlay(TObject* Sender);
  void m_btnSpeedMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

 private:
  // Shows v on the slider, the spin and the edit (but `from`) without their handlers acting,
  // then tells the engine.
  void ApplyTempo(int v, TControl* from);
  void Tap();
  void ShowPreview(bool playing);
  bool FFollowing = false;  // the controls are being set to the tempo: their events do nothing
};
