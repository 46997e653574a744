// Songs with the real composition library, style store and engine, loaded from bin/: a style
// store of the test's own with the first 4/4 starter style in it, the engine on Debian's small
// General MIDI font, and the style catalogue read.
#pragma once
#include <string>

#include "Module.h"
#include "ProjectFixture.h"
#include "StarterStore.h"

namespace projecttest {

class ProjectModuleTest : public ProjectTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A style store of its own under the test's folder, with the first 4/4 starter style in it.
  void Profile(const std::string& name);
  // The composition library and the store again on another profile, as on another machine.
  void FreshProfile();
  // The starter style as the current style and the theme's parts built from it over bars of
  // C and G alternating, the phrases ending at the bars given; the style, null when missing.
  tagProStyle* StarterTheme(int bars, const std::vector<int32_t>& phraseEnds);

  std::string bin;
  hm::ModuleHandle sf = nullptr, cm = nullptr, am = nullptr;
  decltype(&::SF_Initialize) SF_Initialize_ = nullptr;
  decltype(&::SF_Release) SF_Release_ = nullptr;
  decltype(&::SF_UpdateIDlist) SF_UpdateIDlist_ = nullptr;
  decltype(&::SF_UpdateDetail) SF_UpdateDetail_ = nullptr;
  decltype(&::SF_UpdateData) SF_UpdateData_ = nullptr;
  const starterstyles::StarterStyle* starter = nullptr;
  SoundFontRecord* font = nullptr;
  HWND window = 0;
};

}  // namespace projecttest
