// The "关于" dialog: the program's version and whether it is a test or a release build, the
// style store's published and downloaded styles, and the online service's web address as a
// link. Modal, borderless, dragged by its top strip.
#pragma once
#include "SkinControls.h"

class TAboutForm : public TForm {
 public:
  explicit TAboutForm(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TAboutForm"; }

  void FormCreate(TObject* Sender);
  void URLClick(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void Dispatch(TMessage& m) override;

  TGeneralDialogPanel* m_panDialog = nullptr;
  TImage* PNGText = nullptr;
  TImage* PNGLogo = nullptr;
  TLabel* m_lblVersion = nullptr;
  TLabel* m_lblType = nullptr;
  TLabel* m_lblStyleNums = nullptr;
  TLabel* m_lblURL = nullptr;
};
