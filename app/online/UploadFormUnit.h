// The song upload form: the user describes a song before it is published (name, origin,
// people, up to four genres, notes, lyrics, cover, whether it is published on the site and
// whether the accompaniment project goes along). It edits g_infoSong: opening writes the
// defaults and a changed style list at once, the genre boxes write at every change, OK writes
// the rest; what was typed and cancelled is lost.
#pragma once
#include "ImgCopperExUnit.h"
#include "SkinControls.h"

class TUploadForm : public TForm {
 public:
  explicit TUploadForm(TComponent* AOwner);
  ~TUploadForm() override;
  UnicodeString ClassName() const override { return u"TUploadForm"; }

  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void CheckBoxClick(TObject* Sender);
  void EditNameChange(TObject* Sender);
  void MemoChange(TObject* Sender);
  void m_pcbOriAmendChange(TComboBoxItem* Sender, int Index);
  void m_memoLyricesChange(TObject* Sender);
  void m_ImgCoverClick(TObject* Sender);
  // Writes g_infoSong from the controls.
  void OkClick(TObject* Sender);
  // Shows a cover file (path follows the type check); false for a missing file or one that is
  // no BMP, PNG or JPEG. A picture that does not decode leaves the image empty.
  bool LoadCover(UnicodeString& path);
  void UMCoverDownloaded(TMessage& m);
  void Dispatch(TMessage& m) override;

  TGeneralDialogPanel* m_GPanelBKG = nullptr;
  TLabel *m_lblSongName = nullptr, *m_lblSinger = nullptr, *m_lblSex = nullptr, *m_lblArranger = nullptr;
  TLabel *m_lblOriginal = nullptr, *m_lblLyricist = nullptr, *m_lblComposer = nullptr, *m_lblMusicType = nullptr;
  TLabel *m_lblDescription = nullptr, *m_lbLyrices = nullptr;
  TLineEdit *m_editSongName = nullptr, *m_editSinger = nullptr, *m_editArranger = nullptr;
  TLineEdit *m_editOriginal = nullptr, *m_editLyricist = nullptr, *m_editComposer = nullptr;
  TComboBoxComponent *m_pcbOriAmend = nullptr, *m_pCBSex = nullptr;
  TImage* m_ImgCover = nullptr;
  TMemo *m_memoDescription = nullptr, *m_memoLyrices = nullptr;
  TCKBox *m_checkProject = nullptr, *m_checkSubmit = nullptr;
  TTextButton *m_btnOk = nullptr, *m_btnCancel = nullptr;

  int32_t m_iMusicStyleCount = 0;
  TCKBox* m_pMusicStyle[12] = {};  // in the order of the genre tags, 其它 last
  UnicodeString m_strLyrics;
  UnicodeString m_strCopperCover;  // the cropped cover, empty until one is cropped
  UnicodeString m_strCover;        // the cover shown, empty until one is loaded

 private:
  void StartCoverThread();
};

// A song name made safe as a file name in one folder: the characters / \ : * ? " < > |,
// control characters and leading dots become "_"; an empty name "_". The record keeps the
// name as typed; the project copy and the exported MP3 take this one.
UnicodeString SongFileName(const UnicodeString& songName);

// The song's published styles (kind 0) in stage and part order, each once, at most 32, then 0.
void CollectSongStyleIds(int32_t ids[32]);
