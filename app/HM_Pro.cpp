// HM_Pro: the program. Its windows run on the desktop's display (SDL), else headless.
#include <unistd.h>

#include "Backend.h"
#include "ImgCopperExUnit.h"
#include "MainFormUnit.h"
#include "Startup.h"

int main(int argc, char** argv) {
  Application->SetBackend(vcl::CreateDefaultBackend());
  MainFormFactory = [](TComponent* owner) -> TCustomForm* { return new TMainForm(owner); };
  int code = WinMain(argc, argv);
  // After a shown exception nothing is torn down: the libraries may still run threads of their own.
  if (StartupExceptionShown) _exit(0);
  // The cover download may still block in a transfer: cancelled and joined before exit.
  StopCoverThread();
  return code;
}
