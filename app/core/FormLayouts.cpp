/*
 * Finds a form's layout among the compiled-in resources by class name and passes it to the layout
 * loader.
 */
#include "FormLayouts.h"

#include "AppResources.h"
#include "Art.h"
#include "SkinControls.h"

namespace core {

bool LoadFormLayout(TCustomForm* form, vcl::TLayoutBinder& binder, std::string& error) {
  // A static initializer runs once, so the first form registers everything and later ones skip it.
  static const bool registered = (RegisterArtResources(), RegisterAppResources(), RegisterSkinControls(), true);
  (void)registered;
  std::string name = vcl::ToUtf8(form->ClassName());
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!vcl::FindResource(name, &data, &size)) {
    error = "no layout " + name;
    return false;
  }
  return vcl::LoadLayout(form, std::string(reinterpret_cast<const char*>(data), size), binder, error);
}

}  // namespace core
