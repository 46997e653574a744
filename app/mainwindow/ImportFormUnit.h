// The file of two main-window commands. Melody mode ("导入单旋律文件"): an MP3, WAVE or MIDI
// melody and, for the two audio kinds, the time signature and tempo the take was sung at (a
// MIDI file carries its own). Clip mode ("插入音频片段"): an MP3 or WAVE clip for an audio track,
// without tempo controls. The dialog only checks that the file exists; it opens nothing.
#pragma once
#include "GeneralDialogPanel.h"
#include "LineEdit.h"
#include "SkinTrackBar.h"
#include "TextButton.h"
#include "UpDownUnit.h"

enum : int { IMPORT_MODE_MELODY = 0, IMPORT_MODE_CLIP = 1 };

class TImportForm : public TForm {
 public:
  // meter and tempo: the song clock's for a melody; -1 for a clip.
  TImportForm(TComponent* AOwner, const UnicodeString& path, int meter, int tempo, int mode);
  UnicodeString ClassName() const override { return u"TImportForm"; }

  TGeneralDialogPanel* m_panGeneral = nullptr;
  TLabel* m_MediaFilePathLabel = nullptr;
  TLineEdit* m_MediaFilePath = nullptr;
  TTextButton* m_BrowsButton = nullptr;
  TLabel* ts_44 = nullptr;
  TLabel* ts_34 = nullptr;
  TLabel* ts_24 = nullptr;
  TLabel* ts_68 = nullptr;
  TLabel* m_TSLabel = nullptr;
  TSkinTrackBar* m_TSTrackBar = nullptr;
  TLabel* m_TempoLabel = nullptr;
  TLabel* m_ShowTempoMin = nullptr;
  TLabel* m_ShowTempoMax = nullptr;
  TSkinTrackBar* m_TempoTrackBar = nullptr;
  TLineEdit* m_ShowTempo = nullptr;
  TUpDown* m_TempoUpDown = nullptr;
  TLabel* m_TipsLabel = nullptr;
  TTextButton* m_OKButton = nullptr;
  TTextButton* m_CancelButton = nullptr;

  int mMode = IMPORT_MODE_MELODY;
  UnicodeString mFileName;
  int mTimeSignature = 0;
  int mTempo = 0;

  // The modal loop, then the fields from the sliders and the edit.
  int ShowModal();

  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void DoFilePathChange(TObject* Sender);
  void DoBrows(TObject* Sender);
  void DoTempoTrackBar(TObject* Sender);
  void DoShowTempoChange(TObject* Sender);
  void DoTempoUpDown(TObject* Sender, TUDBtnType Button);
  void DoTSTrackBar(TObject* Sender);
  // The tempo and time-signature controls are shown (a melody recording is chosen).
  bool ShowsTempo() const { return m_TempoTrackBar->Visible(); }
};
