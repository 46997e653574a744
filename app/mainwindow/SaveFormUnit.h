// "导出为": asks for the type (project, MP3, WAVE, MIDI) and the path of a file to save or
// export, and for the audio types whether the accompaniment and the recordings are included.
// It only collects the choice; the main window's export command performs it.
#pragma once
#include "CKBox.h"
#include "ComboBoxComponent.h"
#include "GeneralDialogPanel.h"
#include "LineEdit.h"
#include "TextButton.h"

class TSaveForm : public TForm {
 public:
  // flags: EXPORT_PROJECT offers the project row, EXPORT_ACCOMPANIMENT or EXPORT_RECORDINGS the
  // media rows (online only).
  TSaveForm(TComponent* AOwner, int flags);
  UnicodeString ClassName() const override { return u"TSaveForm"; }

  TGeneralDialogPanel* DialogPanel = nullptr;
  TLabel* m_SaveTypeLabel = nullptr;
  TComboBoxComponent* m_SaveTypeCombo = nullptr;
  TLabel* m_sdFileNameLabel = nullptr;
  TLineEdit* m_editFileName = nullptr;
  TTextButton* m_btnBrowse = nullptr;
  TCKBox* m_ComposeCheck = nullptr;
  TCKBox* m_SongCheck = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnCancel = nullptr;

  int mTypes[4] = {-1, -1, -1, -1};
  int mContentFlags = 0;
  int mSelectedType = -1;
  UnicodeString mFileName;
  UnicodeString mMediaPath;
  UnicodeString mProjectPath;
  UnicodeString mDefaultName;

  // No type to offer (a track export while offline): the opener does not show it.
  bool HasRows() const { return mTypes[0] >= 0; }

  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void DoComboChange(int row);
  void FileNameChange(TObject* Sender);
  void DoComposeCheck(TObject* Sender);
  void DoSongCheck(TObject* Sender);
  void BtnBrowseClick(TObject* Sender);

 private:
  static bool SongHasRecordings();
};

// path with its extension (the part after the last '.' of the file name) replaced by ext.
UnicodeString ChangeFileExt(const UnicodeString& path, const UnicodeString& ext);
// The extension of path in lower case, with its dot; empty without one.
UnicodeString LowerFileExt(const UnicodeString& path);
UnicodeString ExtractFileName(const UnicodeString& path);
UnicodeString ExtractFilePath(const UnicodeString& path);  // with its last '/'
