// The start-up splash: the background picture and one status line that names each step of the
// start-up while the message loop is not yet running.
#pragma once
#include "Vcl.h"

class TSplashForm : public TForm {
 public:
  explicit TSplashForm(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TSplashForm"; }

  // Sets the status line and paints the splash at once.
  void SetStatusText(const UnicodeString& text);

  TImage* m_imgBk = nullptr;
  TLabel* m_lblProgress = nullptr;
};

// The splash while it exists (WinMain's), else null.
extern TSplashForm* SplashForm;
