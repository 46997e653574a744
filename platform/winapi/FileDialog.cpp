/*
 * Passes open and save requests to an installed chooser and reports a cancel when there is none.
 */
#include "FileDialog.h"

#include <mutex>

namespace {
std::mutex g_lock;
FileChooser g_chooser = nullptr;
void* g_context = nullptr;

int Run(int save, OPENFILENAMEA* ofn) {
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return 0;
  FileChooser chooser;
  void* context;
  {
    // Copies the pair under the lock and calls it afterwards, so a dialog that stays open does not
    // block SetFileChooser.
    std::lock_guard<std::mutex> g(g_lock);
    chooser = g_chooser;
    context = g_context;
  }
  if (!chooser) return 0;
  int ok = chooser(save, ofn, context);
  // Ends the buffer even if the chooser filled it completely.
  ofn->lpstrFile[ofn->nMaxFile - 1] = 0;
  return ok ? 1 : 0;
}
}  // namespace

extern "C" int GetOpenFileNameA(OPENFILENAMEA* ofn) { return Run(0, ofn); }
extern "C" int GetSaveFileNameA(OPENFILENAMEA* ofn) { return Run(1, ofn); }

extern "C" void SetFileChooser(FileChooser chooser, void* context) {
  std::lock_guard<std::mutex> g(g_lock);
  g_chooser = chooser;
  g_context = context;
}
