// A window of the lists and scrolling controls, filled and scrolled: the effect chain
// (reorderable list), a text list, the item list, a double-buffered panel of cell buttons in
// their looks, skinned bars on their own, and the see-through zoom slider over a picture.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "SkinControls.h"

class TListsGalleryForm : public TForm {
 public:
  explicit TListsGalleryForm(TComponent* owner) : TForm(owner) {}
  ~TListsGalleryForm() override;
  // Builds the layout and fills the controls; false with the loader's message.
  bool Load(std::string& error);
  // Where the pointer rests for the hover looks (a row of the text list), in client coordinates.
  TPoint HoverPoint() const;

  TGeneralDialogPanel* m_panDialog = nullptr;
  TListViewMove* m_lvEffects = nullptr;
  TListViewText* m_lvTextures = nullptr;
  TListPanel* m_lpPlugins = nullptr;
  TPanelDB* m_pdbCells = nullptr;
  TPanelDB* m_pdbLine = nullptr;
  TSkinScrollBar *m_sbPages = nullptr, *m_sbBars = nullptr;
  TPaintBox* m_pbCover = nullptr;
  TTransSkinScollBar* m_tsbZoom = nullptr;

  int effectToggles = 0, pluginClicks = 0, zoomChanges = 0;

 private:
  void Fill();
  std::vector<const char*> FTextures;
  std::unique_ptr<TPngImage> FEffectOn, FEffectOff, FDelete;
};
