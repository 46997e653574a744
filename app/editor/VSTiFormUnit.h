// The "VSTi设置" dialog: a VST instrument's own editor, opened by the engine inside m_panShow,
// while the part's audition plays through the instrument (play, stop, position) on the chosen
// MIDI channel. The caller loads and unloads the audition; after OK it reads the channel and,
// by EditorShown, whether to keep the plug-in's edited state (MM_SaveVSTParams). User-interface
// thread; the audition's timer only posts UM_MEDIA_TIMER to the dialog.
#pragma once
#include "SkinControls.h"

class TVSTiForm : public TForm {
 public:
  // instrumentId: 0x80 + the VST instrument's index; the audition covers length bars from
  // startBar.
  TVSTiForm(TComponent* AOwner, uint8_t instrumentId, uint8_t channel, int startBar, int length);
  UnicodeString ClassName() const override { return u"TVSTiForm"; }

  int Channel() const { return FChannel; }
  bool EditorShown() const { return !m_lblNoEditor->Visible(); }
  bool Playing() const { return m_btnStop->Visible(); }
  double PositionStep() const { return FStep; }

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(TObject* Sender);
  void PlayClick(TObject* Sender);
  void StopClick(TObject* Sender);
  void PositionChange(TObject* Sender);
  void ChannelChange(TComboBoxItem* Sender, int Index);
  void TimerTick(TMessage& m);
  void UMVstEditorSize(TMessage& m);
  void Dispatch(TMessage& m) override;

  // The audition's timer (the core's SetMediaTimer); a test puts its own here to tick by hand.
  static void (*MediaTimer)(bool start, unsigned* timerId, unsigned* resolution, HWND window, unsigned period);

  TGeneralDialogPanel* m_BKGPanel = nullptr;
  TPanel* m_panShow = nullptr;
  TLabel* m_lblNoEditor = nullptr;
  TSkinTrackBar* m_tbPosition = nullptr;
  TPNGButton* m_btnPlay = nullptr;
  TPNGButton* m_btnStop = nullptr;
  TLabel* m_lblChannel = nullptr;
  TComboBoxComponent* m_cbChannel = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnCancel = nullptr;

 private:
  const void* Record() const;
  void StartAudition();

  uint8_t FInstrument;
  int FStartBar, FLength;
  double FStart, FEnd;
  double FStep = 0;
  double FPosition = 0;
  int FSliderPosition = 0;
  unsigned FTimerId = 0, FTimerPeriod = 0;
  uint8_t FChannel;
  bool FCreated = false;
};
