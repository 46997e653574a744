// The recogniser module under test, loaded from a folder of its own so that every test starts
// from a fresh module state and sees the melody analysis library the test chose beside it.
#pragma once
#include <string>

#include "Module.h"
#include "Tonescan.h"

namespace tstest {

enum class KeyLibrary { None, Standin, WithoutKey, Real };

struct Api {
  PFN_MR_CreateAnalyser CreateAnalyser = nullptr;
  PFN_MR_DestroyAnalyser DestroyAnalyser = nullptr;
  PFN_MR_FrameAnalysis FrameAnalysis = nullptr;
  PFN_MR_GetPitchRevise GetPitchRevise = nullptr;
  PFN_MR_SaveProject SaveProject = nullptr;
  PFN_MR_LoadProject LoadProject = nullptr;
  PFN_MR_ClearMelody ClearMelody = nullptr;
  PFN_MR_GetMelodyInfo GetMelodyInfo = nullptr;
  PFN_MR_MidiAnalysis MidiAnalysis = nullptr;
  PFN_MR_GetMelodyBars GetMelodyBars = nullptr;
  PFN_MR_GetMelodyNotes GetMelodyNotes = nullptr;
  PFN_MR_MergeMelody MergeMelody = nullptr;
  PFN_MR_MoveMelody MoveMelody = nullptr;
  PFN_MR_AddUndo AddUndo = nullptr;
  PFN_MR_ResetUndo ResetUndo = nullptr;
  PFN_MR_Undo Undo = nullptr;
};

class ModuleCopy {
 public:
  // Real: the modules as built, from HARMORA_BIN. Otherwise a copy of Tonescan.so in a
  // temporary folder with the chosen stand-in as its Keyscope.
  explicit ModuleCopy(KeyLibrary keys);
  ~ModuleCopy();
  ModuleCopy(const ModuleCopy&) = delete;
  ModuleCopy& operator=(const ModuleCopy&) = delete;

  bool ok() const { return module_ != nullptr && bound_; }
  const Api& api() const { return api_; }
  const Api* operator->() const { return &api_; }
  // The stand-in Keyscope as the module loaded it (null unless KeyLibrary::Standin).
  hm::ModuleHandle keyLibrary() const { return keys_; }
  const std::string& folder() const { return folder_; }
  // A scratch file path inside the module's folder (or the temp folder).
  std::string Scratch(const std::string& name) const;

 private:
  std::string folder_;
  bool temporary_ = false;
  hm::ModuleHandle module_ = nullptr;
  hm::ModuleHandle keys_ = nullptr;
  bool bound_ = false;
  Api api_;
  std::string scratch_;
};

std::string BinFolder();
std::string TestFolder();

}  // namespace tstest
