// The real HM_Pro under a private X server, as the program tests drive it: the local service,
// the first start that fetches the starter catalogue, the plug-in folder dialog a start shows,
// message boxes answered by keys, what the screen shows in a rectangle, and the close button.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "CoreFixture.h"

namespace programtest {

void Settle(int ms = 500);

// The local service with its state under the home (which outlives it); its port once it
// listens, "" when it did not start.
struct Service {
  explicit Service(const std::string& home);
  // Until the request log stood still for a second and a half: the program's start-up requests
  // (the starter catalogue among them) are answered.
  void AwaitQuiet() const;
  std::string port, state;
  std::unique_ptr<coretest::Child> child;
};

// The plug-in folder dialog a start shows while no folder is set holds the rest back; Esc
// closes it.
void PassFolderDialog(const std::string& log);

// A first start fetches the starter catalogue from the service and is closed by its button; a
// song needs the catalogue's styles.
void FirstStart(const Service& service, const std::string& log);

// Waits for the message box, reads nothing of it (its texts are the headless tests' part),
// and answers it with the key (Enter: yes or OK); then the main window has the keyboard again.
::testing::AssertionResult AnswerBox(int seconds, const char* key = "Return");

// What the screen shows in a rectangle, as the bytes of its picture, to tell whether it changed.
std::string Picture(const std::string& folder, int x, int y, int w, int h);

// Polls what until it is true, every 100 ms for at most seconds.
bool AwaitTrue(const std::function<bool()>& what, int seconds);

// The close button of the main window at (mx, my); a song not saved is left so (the question
// answered with N). The exit status as waitpid gives it, -1 when the program did not end.
int CloseWithoutSaving(coretest::Child& program, int mx, int my);

}  // namespace programtest
