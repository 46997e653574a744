// The common file dialog. There is no desktop dialog on this platform: without a chooser the
// dialog is cancelled. A program with a user interface, or a test, installs a chooser.
#pragma once
#include <cstdint>

#include "Winapi.h"

struct OPENFILENAMEA {
  uint32_t lStructSize;
  uintptr_t hwndOwner;
  const char* lpstrFilter;  // pairs of zero-terminated texts, ended by an empty one
  char* lpstrFile;          // in: the initial path; out: the chosen path
  uint32_t nMaxFile;        // characters lpstrFile holds, terminator included
  const char* lpstrTitle;
  uint32_t Flags;
};

extern "C" {

// Answers nonzero when a file was chosen (its path written into the record's buffer).
WINAPI_EXPORT int GetOpenFileNameA(OPENFILENAMEA* ofn);
WINAPI_EXPORT int GetSaveFileNameA(OPENFILENAMEA* ofn);

// save is 0 for the open dialog, 1 for the save dialog; the chooser writes the chosen path
// (at most ofn->nMaxFile - 1 characters) and answers nonzero, or answers 0 for "cancelled".
typedef int (*FileChooser)(int save, OPENFILENAMEA* ofn, void* context);
WINAPI_EXPORT void SetFileChooser(FileChooser chooser, void* context);

}  // extern "C"
