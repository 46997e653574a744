// What the melody-to-song tests share: the main window made on the start-up's stand-ins, then
// the real engine (SDL's dummy driver, the take read from the WAVE of HARMORA_RECORD_WAVE), the
// real composition library and style store with the first 4/4 starter style as the custom
// style, and the editor canvas, the arrangement panel and the custom-style panel in the window.
#pragma once
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ContentPanelUnit.h"
#include "CoreFixture.h"
#include "HummedWave.h"
#include "MainFormUnit.h"
#include "MelodyPanels.h"
#include "Module.h"
#include "PreStylePanel.h"
#include "StarterSong.h"
#include "UseStylePanel.h"

namespace melodytest {

class MelodyTest : public LayerTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The window, engine, libraries and panels; call through ASSERT_NO_FATAL_FAILURE.
  void Make();
  // A song of bars bars from the starter style with the melody track holding as many bars of
  // level, in the style view.
  void MakeSong(int bars);
  // Runs the loop in real time until done holds (false after ms).
  template <class Done>
  bool Await(Done done, int ms = 20000) {
    return AwaitInRealTime(done, ms);
  }
  // The texts of the message boxes shown while run runs, each answered with Enter.
  std::vector<std::string> Boxes(const std::function<void()>& run);
  // The take runs until bars bars of the song timer passed (real time), then Stop.
  void RecordFor(int bars);
  std::string Wave(const char* name) const { return home.path + "/" + name; }

  coretest::Home home;
  TMainForm* form = nullptr;
  MelodyPanels panels;
  TContentPanel* canvas = nullptr;
  TUseStylePanel* arrange = nullptr;
  TPreStylePanel* custom = nullptr;
  hm::ModuleHandle engine = nullptr;
  editortest::StarterSong starter;
};

}  // namespace melodytest
