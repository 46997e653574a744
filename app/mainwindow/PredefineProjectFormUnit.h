// "预设工程": a new song from presets instead of a melody. The user picks key and mode, time
// signature, tempo, one to three melody sections and, for each section, one of eight chord
// progressions of its preset group, previewed in the strip and chosen from a popup. The dialog
// changes nothing in the song: its opener builds the song from the fields after OK.
#pragma once
#include "ComboBoxComponent.h"
#include "GeneralDialogPanel.h"
#include "LineEdit.h"
#include "TextButton.h"
#include "UpDownUnit.h"

class TPrefineProjectSet;

// The preset group of section (0-based) of a song of count sections.
int PresetGroupOfSection(int section, int count);

class TPredefineProjectForm : public TForm {
 public:
  explicit TPredefineProjectForm(TComponent* AOwner);
  ~TPredefineProjectForm() override;
  UnicodeString ClassName() const override { return u"TPredefineProjectForm"; }

  TGeneralDialogPanel* GeneralDialogPanel = nullptr;
  TLabel* mTsLabel = nullptr;
  TComboBoxComponent* mTSComboBox = nullptr;
  TLabel* mTempoLabel = nullptr;
  TComboBoxComponent* mTempoComboBox = nullptr;
  TLineEdit* mTempoLineEdit = nullptr;
  TUpDown* mTempoUpDown = nullptr;
  TLabel* mKeyLabel = nullptr;
  TComboBoxComponent* mKeyComboBox = nullptr;
  TLabel* mKeyTypeLabel = nullptr;
  TComboBoxComponent* mKeyTypeComboBox = nullptr;
  TLabel* mStageLabel = nullptr;
  TComboBoxComponent* mStageComboBox = nullptr;
  TLabel* Label1 = nullptr;
  TComboBoxComponent* mStageSetComboBox = nullptr;
  TLabel* Label2 = nullptr;
  TPaintBox* mChordsBox = nullptr;
  TTextButton* mOkButton = nullptr;
  TTextButton* mCancelButton = nullptr;

  TRect mCellRects[8];
  TPrefineProjectSet* mPresetPopup = nullptr;
  TColor mPlainColor = TColor(0x4D4641);
  int mGroupPreset[3] = {};
  bool mCanOpenPopup = true;
  bool mMouseInBox = false;
  int mTimeSignature = 0;
  int mTempo = 80;
  int mKey = 0;
  int mKeyType = 0;
  int mStageCount = 2;
  int mStagePreset[3] = {};

  // The modal loop, then mStagePreset from the groups' choices by section.
  int ShowModal();

  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void DoKeyChange(int index);
  void DoKeyTypeChange(int index);
  void DoStageCountChange(int index);
  void StageSetChange(int index);
  void DoTsChange(int index);
  void DoTempoComboChange(int index);
  void DoTempoEditChange(TObject* Sender);
  void mTempoUpDownClick(TObject* Sender, TUDBtnType Button);
  void DoShowPreChordPaint(TObject* Sender);
  void DoPaintBoxMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void DoPaintBoxMouseEnter(TObject* Sender);
  void DoPaintBoxMouseLeave(TObject* Sender);
  void DoGeneraDialogPanelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // The preset group of the section being edited.
  int EditedGroup() const;

 private:
  void PopupClosed(TObject* Sender);
};
