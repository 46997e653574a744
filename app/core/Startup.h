// The program's entry: one instance per user (a second start hands its path to the first and
// ends), the screen-scaled font sizes, the splash, the user folder, the libraries, the message
// box and the main window, the message loop, and the libraries freed at the end.
#pragma once
#include <functional>

#include "Messages.h"
#include "Vcl.h"

// The name the running instance is found by.
extern const char kInstanceName[];  // "HM_Pro"
extern const char16_t kMainWindowTitle[];  // u"Harmora专业版"

// Always 0. argv[1], when given, is the project to open (UTF-8).
int WinMain(int argc, char** argv);

// What WinMain creates the main window with (owner: the application object); the program sets it.
extern std::function<TCustomForm*(TComponent* owner)> MainFormFactory;
extern TCustomForm* MainForm;
// The project named on the command line (its first argument), empty without one.
extern UnicodeString CommandLineProject;

// The path a second start handed over with UM_OPEN_PROJECT_FILE; the receiver takes it here
// (empty when none waits).
UnicodeString TakeHandedOverPath();
// What later starts handed over, performed on the main window once it exists: each activates it,
// each path then opens (the core's window runs this when the layer's listener announces one).
void DeliverHandOvers();

// An exception escaped the start-up or the loop and was shown: the program ends at once then,
// without tearing the libraries down under their own threads.
extern bool StartupExceptionShown;

