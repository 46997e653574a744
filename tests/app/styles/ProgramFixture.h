// What the style panels' end-to-end tests share: the program's libraries loaded as the start-up
// loads them, the local service with its starter styles, an empty profile, automatic download
// off, and a window standing in for the main window.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "StylesFixture.h"
#include "TestSupport.h"

namespace styles_test {

// What the main window does for the style panels here: it forwards the service's style results
// to the library and stops what plays when asked.
class ProgramHost : public TForm {
 public:
  ProgramHost() : TForm(nullptr) {}
  void Dispatch(TMessage& m) override;
  TAudStylePanel* library = nullptr;
};

class ProgramTest : public LayerTest {
 protected:
  // Everything up to the panels, with host (owned from here) as the main window; home is a
  // temporary folder named after folder. Call through ASSERT_NO_FATAL_FAILURE.
  void StartProgram(const char* folder, ProgramHost* host, int width);
  // After the test's own panels are gone.
  void StopProgram();
  // Runs the loop in real time until done holds (false after ms).
  template <class Done>
  bool Await(Done done, int ms = 20000) {
    return AwaitInRealTime(done, ms);
  }

  std::string home, user;
  std::unique_ptr<LocalService> service;
  ProgramHost* programHost = nullptr;
};

}  // namespace styles_test
