// The notice window's picture slideshow: one slide's picture over a row of position marks,
// changing every 3 seconds; hovering the picture stops the change, hovering a mark shows its
// slide, a click on the picture opens the slide's address.
#pragma once
#include <memory>

#include "NotificationThreadUnit.h"

class TNotiADPanel : public TPanel {
 public:
  // slides: the window's list (not owned; it must not change while the panel lives).
  TNotiADPanel(TComponent* AOwner, const std::vector<tagJson>* slides);
  ~TNotiADPanel() override;
  UnicodeString ClassName() const override { return u"TNotiADPanel"; }

  int CurrentSlide() const { return FCurrent; }
  TUrlPaintBox* PictureBox() const { return FPictureBox; }
  const std::vector<TUrlPaintBox*>& Marks() const { return FMarks; }
  TTimer* Timer() const { return FTimer; }
  // The slide change; sender null when a mark asks for its slide.
  void SlideTimerTick(TObject* Sender);
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;

 private:
  void BuildSlides();
  void PictureEnter(TObject*);
  void PictureLeave(TObject*);
  void MarkEnter(TObject* Sender);
  void MarkLeave(TObject*);

  const std::vector<tagJson>* FSlides;
  int FCurrent = 0;
  std::vector<std::unique_ptr<TPicture>> FPictures;
  TUrlPaintBox* FPictureBox = nullptr;
  std::vector<TUrlPaintBox*> FMarks;
  TTimer* FTimer = nullptr;
  bool FBuilt = false;
};
