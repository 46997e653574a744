/*
 * Loads Tonescan.so and binds its exports into one table of function pointers for the tests. The
 * constructor makes a scratch folder, fills it with library copies unless the built modules are
 * wanted, then loads and binds; the destructor clears the module's state, unloads and deletes the
 * folder. A failed folder, load or bind leaves ok() false, so callers check that before calling
 * through the table.
 */
#include "ModuleCopy.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace tstest {

namespace fs = std::filesystem;

std::string BinFolder() {
  const char* bin = getenv("HARMORA_BIN");
  return bin ? bin : ".";
}

std::string TestFolder() { return TONESCAN_TEST_DIR; }

ModuleCopy::ModuleCopy(KeyLibrary keys) {
  // Beside the test programs rather than in /tmp, which may not allow loading modules.
  std::string pattern = TestFolder() + "/tonescan-scratch-XXXXXX";
  // mkdtemp writes the final name over the six X characters, so it needs the string's own writable
  // buffer.
  const char* made = mkdtemp(pattern.data());
  if (!made) return;
  scratch_ = made;
  if (keys == KeyLibrary::Real) {
    folder_ = BinFolder();
  } else {
    folder_ = scratch_;
    temporary_ = true;
    // With an error_code the copies do not throw; a Tonescan.so that was not copied shows up as a
    // failed load.
    std::error_code ec;
    fs::copy_file(BinFolder() + "/Tonescan.so", folder_ + "/Tonescan.so", ec);
    if (keys == KeyLibrary::Standin)
      fs::copy_file(TestFolder() + "/KeyscopeStandin.so", folder_ + "/Keyscope.so", ec);
    if (keys == KeyLibrary::WithoutKey)
      fs::copy_file(TestFolder() + "/KeyscopeWithoutKey.so", folder_ + "/Keyscope.so", ec);
  }
  module_ = hm::LoadModule((folder_ + "/Tonescan.so").c_str());
  if (!module_) return;
  if (keys == KeyLibrary::Standin) keys_ = hm::LoadModule((folder_ + "/Keyscope.so").c_str());
  // The chain stops at the first export that is missing, which leaves the later pointers null and
  // bound_ false.
  bound_ = hm::Bind(module_, "MR_CreateAnalyser", api_.CreateAnalyser) &&
           hm::Bind(module_, "MR_DestroyAnalyser", api_.DestroyAnalyser) &&
           hm::Bind(module_, "MR_FrameAnalysis", api_.FrameAnalysis) &&
           hm::Bind(module_, "MR_GetPitchRevise", api_.GetPitchRevise) &&
           hm::Bind(module_, "MR_SaveProject", api_.SaveProject) &&
           hm::Bind(module_, "MR_LoadProject", api_.LoadProject) &&
           hm::Bind(module_, "MR_ClearMelody", api_.ClearMelody) &&
           hm::Bind(module_, "MR_GetMelodyInfo", api_.GetMelodyInfo) &&
           hm::Bind(module_, "MR_MidiAnalysis", api_.MidiAnalysis) &&
           hm::Bind(module_, "MR_GetMelodyBars", api_.GetMelodyBars) &&
           hm::Bind(module_, "MR_GetMelodyNotes", api_.GetMelodyNotes) &&
           hm::Bind(module_, "MR_MergeMelody", api_.MergeMelody) &&
           hm::Bind(module_, "MR_MoveMelody", api_.MoveMelody) &&
           hm::Bind(module_, "MR_AddUndo", api_.AddUndo) &&
           hm::Bind(module_, "MR_ResetUndo", api_.ResetUndo) &&
           hm::Bind(module_, "MR_Undo", api_.Undo);
  if (bound_) api_.ClearMelody();
}

ModuleCopy::~ModuleCopy() {
  // The exports must run while the module is still loaded, and they may be null unless all were
  // bound.
  if (module_ && bound_) {
    api_.DestroyAnalyser();
    api_.ClearMelody();
  }
  hm::FreeModule(keys_);
  hm::FreeModule(module_);
  std::error_code ec;
  if (!scratch_.empty()) fs::remove_all(scratch_, ec);
}

std::string ModuleCopy::Scratch(const std::string& name) const { return scratch_ + "/" + name; }

}  // namespace tstest
