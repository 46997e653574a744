#include "SplashFormUnit.h"

#include <stdexcept>

#include "Backend.h"
#include "FormLayouts.h"
#include "Globalunit.h"

TSplashForm* SplashForm = nullptr;

TSplashForm::TSplashForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = core::FieldMap(std::pair{"m_imgBk", &m_imgBk}, std::pair{"m_lblProgress", &m_lblProgress});
  std::string err;
  if (!core::LoadFormLayout(this, b, err)) throw std::runtime_error("TSplashForm: " + err);
  m_lblProgress->Font()->SetSize(core::FontSize9);
  m_lblProgress->ControlStyle >> csOpaque;
}

void TSplashForm::SetStatusText(const UnicodeString& text) {
  m_lblProgress->SetCaption(text);
  // The start-up blocks the loop: the new line is painted and shown here.
  Repaint();
  if (!Application) return;
  if (IBackend* b = Application->Backend()) b->PumpEvents(0);  // lets the window system map it
  Application->PaintAll();
}
