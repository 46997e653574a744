// The mixer: a borderless popup the main window opens above its volume button. The engine's
// playback and record levels, then one column per mixed part of the song (the accompaniment,
// the audio tracks) with its slider and its on/off box. Changes are heard as the slider moves;
// those of the columns are undo records of code 0x00, and the main window opens the mixer for
// their undo and redo too (ScheduleUndoRedo). It closes on Enter, Esc, a click outside it and
// the loss of the focus. Created with no owner and freed by the main window after it posted
// UM_SHOW_MIXER (0, 0). User-interface thread.
#pragma once
#include <vector>

#include "CKBox.h"
#include "SkinTrackBar.h"
#include "Vcl.h"

class TVolumeForm : public TForm {
 public:
  explicit TVolumeForm(TComponent* AOwner);
  ~TVolumeForm() override;
  UnicodeString ClassName() const override { return u"TVolumeForm"; }

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void DoFormShow(TObject* Sender);
  void OnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void TrackBarChange(TObject* Sender);
  void CheckBoxChange(TObject* Sender);

  // Locked while a recording runs: the columns take no change, the levels still do.
  void SetLocked(bool locked);
  bool Locked() const { return FLocked; }
  // The record level from the settings, after the engine reported a new one.
  void UpdateRecordLevel();
  // Shows the mixer modally and performs one undo (or redo) step 100 ms after.
  void ScheduleUndoRedo(bool undo);
  // One step of the record of code 0x00 at the history's cursor.
  void UndoRedo(bool undo);
  void UndoTimer(TObject* Sender);
  bool StepPending() const { return FUndoTimer != nullptr; }

  void Dispatch(TMessage& m) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;

  TSkinTrackBar* m_PlayTrackBar = nullptr;
  TSkinTrackBar* m_InputTrackBar = nullptr;
  TLabel* m_ShowPlay = nullptr;
  TLabel* m_ShowInput = nullptr;
  TLabel* m_PlayLabel = nullptr;
  TLabel* m_InputLabel = nullptr;

  // Column k: Sliders[k], Boxes[k], Labels[2k] (its value) and Labels[2k + 1] (its name).
  std::vector<TLabel*> Labels;
  std::vector<TCKBox*> Boxes;
  std::vector<TSkinTrackBar*> Sliders;
  bool MouseInside() const { return FMouseInside; }

 private:
  void AddColumn(int x, int tag, int position, bool on, const UnicodeString& name);
  int ColumnOfTag(int tag) const;
  int ColumnOf(TObject* control) const;
  void WMKillFocus(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  // The cursor in client coordinates.
  TPoint CursorInClient() const;
  bool StrictlyInside(TPoint p) const;
  void ClosePopup(int result);

  bool FMouseInside = false;
  bool FLocked = false;
  TTimer* FUndoTimer = nullptr;
  bool FFreeingColumns = false;
};

// Slider tags: the levels and the accompaniment are engine streams; 0x10 + n is audio track n.
constexpr int MIXER_TAG_PLAYBACK = 0;
constexpr int MIXER_TAG_RECORD = 1;
constexpr int MIXER_TAG_ACCOMPANIMENT = 4;
constexpr int MIXER_TAG_AUDIO_TRACK = 0x10;
