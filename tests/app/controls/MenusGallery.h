// A window of the message box, the menus, the drop-down selector, the hint, the side panel and
// the texture list, every popup open at once: the message box shows modally, and inside its
// loop the selector's list opens, a popup menu opens with a sub-menu, and a hint shows. Built
// the same way headless and on a real display, so that the two can be compared.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SkinControls.h"

// The side panel of the gallery: the base with a caption and two title buttons.
class TGalleryPanel : public TToolpalPanel {
 public:
  explicit TGalleryPanel(TComponent* owner);
};

class TMenusGalleryForm : public TForm {
 public:
  explicit TMenusGalleryForm(TComponent* owner) : TForm(owner) {}
  ~TMenusGalleryForm() override;
  // Builds the layout and what it holds; false with the loader's message.
  bool Load(std::string& error);
  // Shows the form and the message box, opens every popup inside the box's loop, runs `look`
  // with them all on screen, then closes them. The top-level windows, the topmost first.
  void ShowEverything(const std::function<void(const std::vector<TWinControl*>&)>& look);

  TGeneralDialogPanel* m_panDialog = nullptr;
  TComboBoxComponent* m_cbStyle = nullptr;
  TComboBoxComponent* m_cbKey = nullptr;
  TLabel* m_lblStyle = nullptr;
  TGalleryPanel* m_panTextures = nullptr;
  TListViewPattern* m_lvTextures = nullptr;
  TMenuPanel* m_mnuPopup = nullptr;
  TSkinHintWindow* m_hint = nullptr;

 private:
  std::vector<std::unique_ptr<tagTextureInfo>> FTextures;
  std::vector<tagTextureInfo*> FItems;
  TPngImage FIcon;
};
