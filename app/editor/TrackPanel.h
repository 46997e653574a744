// The track panel "轨道属性": the one track the arrangement editor selects, MIDI or audio, with
// its name and kind icon, M and S toggles, volume, pan and gain; a MIDI track adds its sound
// source, channel, instrument and texture. Every change goes to the song model, the engine
// (unless the track is silent) and the undo history as one step per drag; UndoRedo replays the
// steps 0x80 to 0x84. An audio track shows its effect chain instead: row i of the list is
// effect i of the model's chain and of the engine's, and each edit of the chain is one undo
// step (0x70 to 0x73). User-interface thread.
#pragma once
#include <functional>

#include "CapButton.h"
#include "ComboBoxComponent.h"
#include "ListViewMove.h"
#include "PNGButton.h"
#include "SkinTrackBar.h"
#include "ToolpalPanel.h"

class TContentPanel;
class TAudioFxForm;
struct VstPluginRecord;
namespace model {
struct tagUndoLite;
struct tagAudioFx;
}

// The square "M" (Type 1) and "S" (Type 2) toggles. A click never changes Down: the owner does.
class TSMButton : public TGraphicControl {
 public:
  explicit TSMButton(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TSMButton"; }
  int Type = 0;
  bool Hovered() const { return FHovered; }
  bool Down() const { return FDown; }
  // Repaints only when the value changes.
  void SetDown(bool down);
  void Paint() override;
  void Dispatch(TMessage& m) override;

 private:
  bool FHovered = false, FDown = false;
};

class TTrackPanel : public TToolpalPanel {
 public:
  explicit TTrackPanel(TComponent* AOwner);
  ~TTrackPanel() override;
  UnicodeString ClassName() const override { return u"TTrackPanel"; }

  int ShownKind = -1;   // -1 none, TRACK_KIND_MIDI, TRACK_KIND_AUDIO
  int ShownIndex = -1;  // in the song's MIDI-track or audio-track list
  TContentPanel* Editor = nullptr;  // not owned; set by the main window

  TLabel* TrackLabel = nullptr;
  TLabel* ParamLabels[3] = {};
  TLabel* MidiLabels[4] = {};
  TLabel* EffectsLabel = nullptr;
  TSkinTrackBar* ParamSliders[3] = {};  // Tag TRACK_PARAM_*
  TBitmap* KindIcons[2] = {};           // MIDI, audio
  TImage* KindImage = nullptr;
  TSMButton* MuteButton = nullptr;
  TSMButton* SoloButton = nullptr;
  TComboBoxComponent* ChannelSelector = nullptr;
  TCapButton* SoundButtons[3] = {};  // sound source (Tag 0), instrument (2), texture (3)
  TPNGButton* AddEffectButton = nullptr;
  TListViewMove* EffectList = nullptr;
  TPngImage* EffectPictures[4] = {};  // delete, effect off, effect on, add

  // The program chooser of a plug-in effect with program entries: the entry chosen, -1 for
  // none. Null runs the chooser dialog (TVSTPluginForm) modally; tests put their own here.
  static std::function<int(const VstPluginRecord* plugin)> ChooseProgram;

  // Shows MIDI track (kind 0) or audio track (kind 1) index; any other kind shows none. The
  // track already shown is not read again.
  void ShowTrack(int kind, int index);
  void UpdateControlStates();
  // Volume (0), pan (1) or gain (2) of the shown track; with undo a drag amends its own record.
  void ApplyTrackParam(int param, int value, bool withUndo);
  // Mute (1) or solo (2) of the shown track, by the song's solo rule.
  void ToggleMuteSolo(int what, bool withUndo);
  // Re-reads the volume slider (0), the mute (1) or solo (2) button; exclusive releases the other.
  void SyncTrackControl(int what, bool exclusive);
  // One step of a record 0x80 to 0x84 (undo when true); the main window checks the record.
  void UndoRedo(bool undo);

  void TrackParamChange(TObject* sender);
  void ChannelChange(TComboBoxItem* item, int index);
  void SoundButtonClick(TObject* sender);
  void MuteSoloMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);

  // ---- The effect chain of the shown audio track ----
  void AddEffectClick(TObject* sender);
  void UMTrackEffect(TMessage& m);
  void AddEffect(int kind);
  void EditEffect(int row);
  void SetEffectState(int row, bool on);
  void DeleteEffect(int row);
  void PushEffectUndo(int row, int oldState, int newState, float* oldParameters, float* newParameters);
  // The bars of the track that hold audio, for the effect dialog's preview.
  void GetAudioRange(double& start, double& end);
  void ToggleEffectMenuClick(int tag);
  void EditEffectMenuClick(int tag);
  void DeleteEffectMenuClick(int tag);
  void BuiltInEffectMenuClick(int tag);
  void PluginEffectMenuClick(int tag);
  bool DoLstItemDBLClick(int row, bool state);
  bool DoLstItemRightClick(int row, bool state, TPoint pt);
  bool DoLstItemStateChange(int row, bool state);
  bool DoLstItemDelete(int row, int);
  bool DoLstItemMovEnd(int source, int destination);
  void EffectListMouseEnter(TObject* sender);
  // The name a row shows for an effect.
  static UnicodeString EffectDisplayName(const model::tagAudioFx& fx);
  // A plug-in's file name without folder and extension ('/' and '\\' both end a folder).
  static UnicodeString PluginFileTitle(const char* path);

  void LayoutTitleButtons(TMessage& m) override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;

 private:
  // The undo record below the cursor when it is code's for the shown track, else null.
  model::tagUndoLite* LastRecordOf(int code) const;
  void AmendOrAdd(int code, int before, int after);
  void SetSlider(int param, int value);
  // The record's step of 0x70 to 0x73 on the shown audio track.
  void UndoRedoEffect(model::tagUndoLite* r, bool undo);
  // The shown audio track's chain, null for none.
  std::vector<model::tagAudioFx*>* Chain() const;
  void StopPlayback();
  void CreateEffectControls(int y2);
  void FillEffectRows();
  // Yes on the delete question.
  static bool ConfirmDelete();
};

constexpr int TRACK_PARAM_VOLUME = 0;
constexpr int TRACK_PARAM_PAN = 1;
constexpr int TRACK_PARAM_GAIN = 2;
