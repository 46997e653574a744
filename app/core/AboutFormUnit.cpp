/*
 * Builds the dialog from its compiled-in layout and then fills in its texts. The constructor only
 * prepares the binder; LoadFormLayout sets the fields, connects the handlers and runs FormCreate
 * at its end, so the labels exist by then. After that the form reacts to the link, to two keys and
 * to hit tests.
 */
#include "AboutFormUnit.h"

#include <cstdio>
#include <stdexcept>

#include "FormLayouts.h"
#include "Globalunit.h"
#include "Text.h"

namespace {
// The form's own font colour, as the dialog's texts are drawn over it.
constexpr TColor kAboutFontColor = 1518396;
}  // namespace

TAboutForm::TAboutForm(TComponent* AOwner) : TForm(AOwner) {
  Font()->SetColor(kAboutFontColor);
  vcl::TLayoutBinder b;
  b.fields = core::FieldMap(std::pair{"m_panDialog", &m_panDialog}, std::pair{"PNGText", &PNGText},
                            std::pair{"PNGLogo", &PNGLogo}, std::pair{"m_lblVersion", &m_lblVersion},
                            std::pair{"m_lblType", &m_lblType}, std::pair{"m_lblStyleNums", &m_lblStyleNums},
                            std::pair{"m_lblURL", &m_lblURL});
  // Each branch assigns the handler and then yields true through the comma operator; false means
  // that the form knows no such pairing.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    if (target == m_lblURL && event == "OnClick" && handler == "URLClick")
      return m_lblURL->OnClick = [this](TObject* s) { URLClick(s); }, true;
    return false;
  };
  std::string err;
  if (!core::LoadFormLayout(this, b, err)) throw std::runtime_error("TAboutForm: " + err);
}

void TAboutForm::FormCreate(TObject*) {
  m_lblVersion->SetCaption(core::AnsiToWide(core::VersionText));
  int first = 0;
  std::sscanf(core::VersionText.c_str(), "%d", &first);
  m_lblType->SetCaption(first == 0 ? u"测试版" : u"正式版");
  m_lblType->SetLeft(m_lblVersion->Left() + m_lblVersion->Width() + 3);
  int published = 0, downloaded = 0, shared = 0, local = 0;
  // The pointer is null while the service library is not bound; the label then reads 0/0.
  if (core::CS_GetStyleNumsEx) core::CS_GetStyleNumsEx(&published, &downloaded, &shared, &local);
  char nums[64];
  std::snprintf(nums, sizeof nums, "%d/%d", published, downloaded);
  m_lblStyleNums->SetCaption(u"发布/下载风格数：" + core::AnsiToWide(nums));
  m_lblURL->SetCaption(core::AnsiToWide(hm::FieldText(core::ServiceAddress, sizeof core::ServiceAddress)));
  core::MakeLabelsTransparent(this);
}

void TAboutForm::URLClick(TObject*) {
  std::string url = core::WideToAnsi(m_lblURL->Caption());
  // Only a web address goes to the browser: the text comes from the service.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return;
  ShellExecuteA(Handle(), nullptr, url.c_str(), nullptr, nullptr, 1);
}

void TAboutForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN || Key == VK_ESCAPE) SetModalResult(mrCancel);
}

void TAboutForm::Dispatch(TMessage& m) {
  // The base class goes first because the test below needs its hit-test result; only points it
  // calls client area are changed.
  TForm::Dispatch(m);
  if (m.Msg != WM_NCHITTEST || m.Result != HTCLIENT) return;
  // The top strip, short of its right 50 pixels (the close button), moves the window.
  TPoint p(m.XPos(), m.YPos());
  // The message carries screen coordinates, hence the form's own Top and Left in the comparison.
  if (p.Y < Top() + 24 && p.X < Left() + 275) m.Result = HTCAPTION;
}
