// The captcha window: a picture from the service's web side, the characters the user reads in
// it, and on OK the picture's key and the typed text for the registration-code request. A click
// on the picture fetches a new one; the key that goes out is always the one of the picture shown.
#pragma once
#include "OnlineKit.h"
#include "SkinControls.h"

class TVerifyCodeForm : public TForm {
 public:
  // baseUrl: the registration requests' base address (web page 14).
  TVerifyCodeForm(TComponent* AOwner, const UnicodeString& baseUrl);
  UnicodeString ClassName() const override { return u"TVerifyCodeForm"; }

  UnicodeString CaptchaKey;   // the key of the picture shown, empty until one loaded
  UnicodeString CaptchaCode;  // the text confirmed with OK

  // Fetches a picture; only a picture that loaded replaces the shown one and its key.
  void LoadCaptcha();
  void FormCreate(TObject* Sender);
  void CodeImgClick(TObject* Sender);
  void OkClick(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

  TGeneralDialogPanel* m_panDialog = nullptr;
  TLineEdit* m_editCode = nullptr;
  TImage* m_imgCode = nullptr;
  TTextButton* m_btnOk = nullptr;
  TRESTClient* RESTClient = nullptr;
  TRESTRequest* RESTRequest = nullptr;
  TRESTResponse* RESTResponse = nullptr;

 private:
  UnicodeString FBaseUrl;
};
