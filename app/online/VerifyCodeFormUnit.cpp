/*
 * Asks the user to type the text of a captcha picture fetched from the service. Loading the layout
 * runs FormCreate, which sets up the REST components and requests the first picture; a click on
 * the picture requests another. A picture and its key are replaced together or not at all. Closing
 * with OK leaves the trimmed text in CaptchaCode, to go with the key in CaptchaKey.
 */
#include "VerifyCodeFormUnit.h"

#include <stdexcept>

#include "FormFields.h"
#include "NetEncoding.h"

namespace {
// What a captcha picture's address begins with.
constexpr char kPngDataPrefix[] = "data:image/png;base64,";
}  // namespace

TVerifyCodeForm::TVerifyCodeForm(TComponent* AOwner, const UnicodeString& baseUrl) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_panDialog", &m_panDialog}, std::pair{"m_editCode", &m_editCode},
                      std::pair{"m_imgCode", &m_imgCode}, std::pair{"m_btnOk", &m_btnOk},
                      std::pair{"RESTClient", &RESTClient}, std::pair{"RESTRequest", &RESTRequest},
                      std::pair{"RESTResponse", &RESTResponse});
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    if (target == m_imgCode && event == "OnClick" && handler == "CodeImgClick")
      return m_imgCode->OnClick = [this](TObject* s) { CodeImgClick(s); }, true;
    if (target == m_btnOk && event == "OnClick" && handler == "OkClick")
      return m_btnOk->OnClick = [this](TObject* s) { OkClick(s); }, true;
    return false;
  };
  // The base address is there before the layout's OnCreate fetches the first picture.
  FBaseUrl = baseUrl;
  std::string err;
  if (!controls::LoadFormLayout(this, "TVerifyCodeForm", b, err)) throw std::runtime_error("TVerifyCodeForm: " + err);
  MakeLabelsTransparent(this);
}

void TVerifyCodeForm::FormCreate(TObject*) {
  m_editCode->SetTextFont(u"Tahoma", FontSize9);
  m_btnOk->SetFontSize(FontSize9);
  // The client, request and response have to be linked before LoadCaptcha sends anything through
  // them.
  RESTClient->BaseURL = FBaseUrl;
  RESTRequest->Client = RESTClient;
  RESTRequest->Response = RESTResponse;
  LoadCaptcha();
}

void TVerifyCodeForm::LoadCaptcha() {
  RESTRequest->Resource = u"captcha";
  // The request object is reused for each picture, so parameters of an earlier run are cleared
  // first.
  RESTRequest->ClearParams();
  RunWebRequest(this, RESTRequest);
  if (RESTResponse->StatusCode() != 200) {
    ShowOnlineError(u"访问服务器异常，请稍后重试");
    return;
  }
  std::optional<std::string> code = ReplyCode(RESTResponse);
  // With no reply code the old picture and key stay in place, and no message is shown from here.
  if (!code) return;
  if (*code != "00000") {
    ShowOnlineError(u"获取验证码图片失败，请稍后重试");
    return;
  }
  TJSONObject* data = nullptr;
  if (TJSONValue* d = RESTResponse->JSONValue()->AsObject()->GetValue(std::string("data"))) data = d->AsObject();
  TJSONValue* key = data ? data->GetValue(std::string("captchaKey")) : nullptr;
  TJSONValue* pic = data ? data->GetValue(std::string("captchaBase64")) : nullptr;
  if (!key || !pic || key->Utf8Value().empty()) return;
  // The key goes with the picture: taken only once the picture has loaded, so that a bad
  // picture leaves the old picture under its own key.
  const std::string& text = pic->Utf8Value();
  // rfind with position 0 tests only the beginning of the text, so other image types are turned
  // away here.
  if (text.rfind(kPngDataPrefix, 0) != 0) return;
  std::vector<uint8_t> bytes;
  // sizeof counts the closing zero too: 23 - 1 skips the 22 characters of the prefix and leaves
  // the bare Base64.
  if (!vcl::DecodeBase64(text.substr(sizeof kPngDataPrefix - 1), bytes)) return;
  // Decoded into an object of its own, so a failure does not touch the picture on screen.
  auto png = std::make_unique<TPngImage>();
  if (!png->LoadFromBytes(bytes.data(), bytes.size())) return;
  m_imgCode->Picture()->SetGraphic(std::move(png));
  m_imgCode->Invalidate();
  CaptchaKey = key->Value();
}

void TVerifyCodeForm::CodeImgClick(TObject*) { LoadCaptcha(); }

void TVerifyCodeForm::OkClick(TObject*) {
  UnicodeString code = TrimText(m_editCode->GetText());
  // The trimmed text goes back into the edit, so the user sees what is taken. If nothing is left,
  // the form stays open with the focus in the edit.
  m_editCode->SetText(code);
  if (code.empty()) {
    m_editCode->SetFocus();
    return;
  }
  CaptchaCode = code;
  SetModalResult(mrOk);
}

void TVerifyCodeForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  // Enter takes the same path as the button, so an empty code is not accepted that way either.
  if (Key == VK_RETURN) OkClick(this);
  else if (Key == VK_ESCAPE) SetModalResult(mrCancel);
}
