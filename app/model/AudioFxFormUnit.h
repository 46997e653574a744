// The "音效" dialog: one effect of an audio track set up while it is heard. A built-in effect
// shows its presets and one slider per parameter; a VST effect shows its own editor, which the
// engine opens inside the dialog's panel. The power button switches the effect on and off, and
// the preview plays the track over a range through the engine.
//
// The effect lives in the engine already (an effect of the track's chain at chainIndex, one
// the caller has just added to the engine's chain and not yet to the model's, or, at -1, the
// temporary effect of a range): every change goes to the engine at once, the song model is
// never touched. After OK the caller reads the preset, the on/off state and the values and
// stores them; after Cancel it restores or drops the engine's effect. Callers pass a null
// owner, show it with ShowModal and free it. User-interface thread only; the preview's timer
// only posts UM_MEDIA_TIMER to the dialog.
#pragma once
#include "SkinControls.h"

class TAudioFxForm : public TForm {
 public:
  // range: the part of the song the preview plays, in bars (bar + slot / 120); one of no
  // length plays nothing. chainIndex: the effect's place in the track's engine chain, -1 the
  // temporary effect of a range. kind: a built-in kind or 0x10000 + n (VstEffectList entry n);
  // programIndex: the VST program chosen when it was added, -1 none.
  TAudioFxForm(TComponent* AOwner, int track, double rangeStart, double rangeEnd, int chainIndex, int kind,
               int programIndex);
  ~TAudioFxForm() override;
  UnicodeString ClassName() const override { return u"TAudioFxForm"; }

  // What the caller reads after OK: the sliders (0 to 6), the chosen preset entry (for a
  // built-in kind the preset count is "自定义"), the power state and the values of the sliders.
  int GetParamCount() const;
  int GetPresetIndex() const;
  bool IsEffectOff() const;
  const float* ParamValues() const { return FValues; }

  void FormCreate(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void PowerClick(TObject* Sender);
  void OkClick(TObject* Sender);
  void PresetChange(TComboBoxItem* Sender, int Index);
  void TrackBarChange(TObject* Sender);
  void PlayClick(TObject* Sender);
  void StopClick(TObject* Sender);
  void LoopClick(TObject* Sender);
  void PositionChange(TObject* Sender);
  void Dispatch(TMessage& m) override;

  bool Previewing() const { return FTimerId != 0; }

  // The preview's timer (the core's SetMediaTimer); a test puts its own here to tick by hand.
  static void (*MediaTimer)(bool start, unsigned* timerId, unsigned* resolution, HWND window, unsigned period);

  TGeneralDialogPanel* m_BKGPanel = nullptr;
  TPNGButton* m_btnPowerOff = nullptr;
  TPNGButton* m_btnPowerOn = nullptr;
  TTextButton* m_btnCancel = nullptr;
  TTextButton* m_btnOk = nullptr;
  TLabel* m_lblPreset = nullptr;
  TComboBoxComponent* m_cbPreset = nullptr;
  TPNGButton* m_btnStop = nullptr;
  TPNGButton* m_btnPlay = nullptr;
  TPNGButton* m_btnLoop = nullptr;
  TPanel* m_panShow = nullptr;
  TLabel* m_lblNoParams = nullptr;
  TSkinTrackBar* m_tbPosition = nullptr;

  static constexpr int kMaxRows = 6;
  TLabel* FParamLabels[kMaxRows] = {};
  TSkinTrackBar* FParamSliders[kMaxRows] = {};

 private:
  bool IsVst() const;
  bool EffectOn() const;
  // Whether the effect is one of the track's chain in the model.
  bool InChain() const;
  // Each answers the effect's name and the form's size.
  UnicodeString OpenVstEditor(int& width, int& height);
  UnicodeString BuildRows(int& width, int& height);
  // The power buttons as the record of an effect of the chain has it.
  void FollowRecord();
  void SendValues();
  // The slider's place for the value of parameter p, as the rows show it.
  int SliderPosition(int p) const;
  void StartPreview(double from);
  void StopPreview();
  void UMMediaTimer(TMessage& m);
  void UMVstEditorSize(TMessage& m);

  float FValues[kMaxRows] = {};
  int FKind, FProgram, FTrack, FChainIndex;
  int FCatalogue = -1;  // the built-in kind's catalogue row
  int FCustom = -1;     // the entry of "自定义": the count of presets listed
  bool FCreated = false;
  double FRangeStart, FRangeEnd;
  double FPositionStep = 0;
  double FAccumulator = 0;
  int FPosition = 0;
  unsigned FTimerId = 0, FTimerPeriod = 0;
};
