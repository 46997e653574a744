// The style sharing and publishing window: the name, author, up to two genres and the
// description of a custom style, with the system score of a share (a share below 6.0 can never
// be confirmed). After OK the caller has the window fill its record.
#pragma once
#include "SkinControls.h"
#include "StyleSharing.h"

class TStyleUploadForm : public TForm {
 public:
  // share: true to share (all parts published), false to publish (all local).
  TStyleUploadForm(TComponent* AOwner, bool share, tagProStyle* style);
  UnicodeString ClassName() const override { return u"TStyleUploadForm"; }

  const bool IsShare;
  uint8_t GenreTags[2] = {0xFF, 0xFF};  // 0xFF: a free slot
  int GenreCount = 0;
  int32_t SystemScore = 0;  // 500 + the part points for a share; 0 for a publish

  void FillShareInfo(tagStyleShare* record);
  void FillPublishInfo(tagMakeStyleInfo* record);

  // The genres of the share's sources, ticked; the part points with the low-score tip.
  void PreselectGenres();
  int ComputeSystemScore();
  bool CheckInput();

  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void EditNameChange(TObject* Sender);
  void AuthorChange(TObject* Sender);
  void MemoChange(TObject* Sender);
  void CheckBoxClick(TObject* Sender);
  void ProtocolClick(TObject* Sender);

  TGeneralDialogPanel* m_GPanelBKG = nullptr;
  TLabel* m_lblStyleName = nullptr;
  TLineEdit* m_editStyleName = nullptr;
  TLabel* m_lblAuthor = nullptr;
  TLineEdit* m_editAuthor = nullptr;
  TLabel* m_lblScoreCaption = nullptr;
  TLabel* m_lblScore = nullptr;
  TLabel* m_lblType = nullptr;
  TCKBox* m_ckGenre[12] = {};  // in tag order: 0 to 10, then GENRE_OTHERS
  TLabel* m_lblDescription = nullptr;
  TMemo* m_memoDescription = nullptr;
  TLabel* m_lblTips = nullptr;
  TLabel* m_lblProtocol = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnCancel = nullptr;

 private:
  // Cuts a field's text until its record form fits limit bytes, then re-judges OK.
  void HoldToBytes(TWinControl* field, size_t limit);
  void SetTip(const UnicodeString& text, TColor color);
  // The ticked genres in tag order, then 0xFF.
  void TickedTags(uint8_t* out, int n) const;
  tagProStyle* FStyle;
  TColor FTipColor = 0;  // the tip's colour but for the low score's red
};

// The box of a genre tag, 0 to 11 (GENRE_OTHERS is 11).
int GenreBoxIndex(uint8_t tag);
