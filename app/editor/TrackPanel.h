// The track panel "轨道属性": the one track the arrangement editor selects, MIDI or audio, with
// its name and kind icon, M and S toggles, volume, pan and gain; a MIDI track adds its sound
// source, channel, instrument and texture. Every change goes to the song model, the engine
// (unless the track is silent) and the undo history as one step per drag; UndoRedo replays the
// steps 0x80 to 0x84. User-interface thread.
#pragma once
#include "CapButton.h"
#include "ComboBoxComponent.h"
#include "SkinTrackBar.h"
#include "ToolpalPanel.h"

class TContentPanel;
namespace model {
struct tagUndoLite;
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

  void LayoutTitleButtons(TMessage& m) override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;

 private:
  // The undo record below the cursor when it is code's for the shown track, else null.
  model::tagUndoLite* LastRecordOf(int code) const;
  void AmendOrAdd(int code, int before, int after);
  void SetSlider(int param, int value);
};

constexpr int TRACK_PARAM_VOLUME = 0;
constexpr int TRACK_PARAM_PAN = 1;
constexpr int TRACK_PARAM_GAIN = 2;
