// The song management window that ends a song upload: after an upload it shows the song's page
// as a QR code (when the encoder is loaded) and links to the page where the song is heard and
// shared; in its limit form it says the user's unpublished songs reached the service's limit
// and links to the page where they are managed. Modal result OK when the link was used.
#pragma once
#include "QRcodePanel.h"
#include "SkinControls.h"

class TManageSongForm : public TForm {
 public:
  TManageSongForm(TComponent* AOwner, uint32_t songId, bool uploaded);
  ~TManageSongForm() override;
  UnicodeString ClassName() const override { return u"TManageSongForm"; }

  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormDestroy(TObject* Sender);
  void GoManageClick(TObject* Sender);
  void GoManageMouseEnter(TObject* Sender);
  void GoManageMouseLeave(TObject* Sender);

  TGeneralDialogPanel* m_pGenenalBKG = nullptr;
  TImage* m_ImgFlag = nullptr;
  TLabel* m_lbMsg = nullptr;
  TLabel* m_lbGoManage = nullptr;

  uint8_t* m_pQRBuffer = nullptr;  // QR_BUFFER_SIZE bytes while a code shows
  UnicodeString m_strLink;         // empty: no link

 private:
  // The page's QR code at the window's right, the window widened by its height; false (nothing
  // shown) when the text does not fit the address buffer or the encoder gives no code.
  bool ShowQRcode(const std::string& text);
};

// The one song management window's QR panel, null when none shows.
extern TQRcodePanel* g_pSongQRPanel;
