// The small dialogs' tests on the headless screen with the real engine (SDL's dummy audio
// driver, the record test reading the stand-in file of HARMORA_RECORD_WAVE): the engine loaded
// and made for each test, and the dialogs' engine calls recorded on their way to it.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "ComboBoxComponent.h"
#include "CoreFixture.h"
#include "Module.h"

namespace dialogtest {

// The engine calls a dialog made, "MM_SetTempo(120)", in order.
std::vector<std::string>& EngineCalls();
// Those whose text starts with prefix.
std::vector<std::string> CallsOf(const std::string& prefix);

template <class T>
void Arg(std::ostringstream& o, T v) {
  if constexpr (std::is_pointer_v<T>) o << (v ? "*" : "null");
  else o << v;
}

// Bound pointer *Slot goes through a recorder to the engine's own function.
template <auto* Slot, class R, class... A>
struct Recorder {
  static inline R (*real)(A...) = nullptr;
  static inline const char* name = "";
  static R Call(A... a) {
    std::ostringstream o;
    o << name << "(";
    int i = 0;
    ((o << (i++ ? "," : ""), Arg(o, a)), ...);
    o << ")";
    EngineCalls().push_back(o.str());
    return real(a...);
  }
};
template <auto* Slot, class R, class... A>
void Record(R (*current)(A...), const char* name) {
  using W = Recorder<Slot, R, A...>;
  W::real = current;
  W::name = name;
  *Slot = &W::Call;
}
#define RECORD_ENGINE_CALL(fn) ::dialogtest::Record<&::fn>(::fn, #fn)

class EngineDialogTest : public LayerTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A tone of a few seconds as the recording input (HARMORA_RECORD_WAVE).
  void UseRecordFile();
  // The engine as the program's start-up leaves it: the settings' level and automatic level
  // (the calls are not kept).
  void EngineAsSettings();

  coretest::Home home;
  hm::ModuleHandle engine = nullptr;
  HWND window = 0;
};

// Clicks the middle of a control (or its point x, y) through the input path.
void ClickOn(TControl* c, int x = -1, int y = -1);
// Types text into the control that has the focus.
void Type(const std::string& utf8);
void Key(WORD key);
// Lets a tenth of a second of real time pass with the messages handled: the engine's first
// level message of an input test has come by then.
void SettleEngine();
// Opens the selector's list and clicks entry index (shown in the list as it opens).
void ChooseItem(TComboBoxComponent* cb, int index);

}  // namespace dialogtest
