// The recogniser module under test, loaded from a folder of its own so that every test starts
// from a fresh module state and sees the melody analysis library the test chose beside it.
#pragma once
#include <string>

#include "Module.h"
#include "Tonescan.h"

namespace tstest {

enum class KeyLibrary { None, Standin, WithoutKey, Real };

struct Api {
  MR_CreateAnalyserFn CreateAnalyser = nullptr;
  MR_DestroyAnalyserFn DestroyAnalyser = nullptr;
  MR_FrameAnalysisFn FrameAnalysis = nullptr;
  MR_GetPitchReviseFn GetPitchRevise = nullptr;
  MR_SaveProjectFn SaveProject = nullptr;
  MR_LoadProjectFn LoadProject = nullptr;
  MR_ClearMelodyFn ClearMelody = nullptr;
  MR_GetMelodyInfoFn GetMelodyInfo = nullptr;
  MR_MidiAnalysisFn MidiAnalysis = nullptr;
  MR_GetMelodyBarsFn GetMelodyBars = nullptr;
  MR_GetMelodyNotesFn GetMelodyNotes = nullptr;
  MR_MergeMelodyFn MergeMelody = nullptr;
  MR_MoveMelodyFn MoveMelody = nullptr;
  MR_AddUndoFn AddUndo = nullptr;
  MR_ResetUndoFn ResetUndo = nullptr;
  MR_UndoFn Undo = nullptr;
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
