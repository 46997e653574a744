// Plug-in editors embedded in the caller's X11 windows.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Internal.h"
#include "Text.h"
#include "XDisplay.h"

using namespace plugvane;

extern "C" {

int VM_HasEditor(uint32_t handle) {
  PluginInfo info{};
  if (!VM_GetInfo(handle, &info)) return 0;
  return info.hasEditor ? 1 : 0;
}

// Appends "width height" to the text already in the caller's buffer, which must be terminated
// within VM_TEXT_SIZE bytes.
int VM_EditorInfo(uint32_t handle, char* text) {
  if (!handle || !text) return 0;
  PluginInfo info{};
  if (!VM_GetInfo(handle, &info) || !info.hasEditor) return 0;
  size_t have = strnlen(text, VM_TEXT_SIZE);
  if (have >= VM_TEXT_SIZE) return 0;  // not a text of the agreed size
  char size[32];
  std::snprintf(size, sizeof size, "%d %d", int(info.editorWidth), int(info.editorHeight));
  // Clips to the room left before the terminator: with three characters free, "640 480" is added
  // as "640".
  size_t keep = std::min(std::strlen(size), VM_TEXT_SIZE - 1 - have);
  std::memcpy(text + have, size, keep);
  text[have + keep] = 0;
  return 1;
}

// A nonzero window opens the editor in it and zero closes the open one. Opening twice, or closing
// what is not open, reports VM_ERR_ALREADY.
int VM_EmbedEditor(uint32_t handle, uintptr_t parentWindow) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  HandleRef h(handle);
  if (!h) return Report(VM_ERR_HANDLE), 0;
  if (parentWindow == 0) {
    if (!h->editorOpen) return h.Release(), Report(VM_ERR_ALREADY), 0;
    // The editor's idle bit goes before the editor closes and is set only after it has opened, so
    // it never stands for a closed editor. Bit 2, the plug-in's own idle request, is kept.
    h->idleFlags &= ~1u;
    UpdateIdleList(h.get());
    {
      PluginGuard g(h->pluginLock);
      Dispatch(h.get(), vst2::effEditClose);
      h->editorOpen = false;
    }
    h.Release();
    UpdateScopeChains();
    Report(VM_OK);
    return 1;
  }
  if (h->editorOpen) return h.Release(), Report(VM_ERR_ALREADY), 0;
  PluginInfo info{};
  if (!VM_GetInfo(handle, &info)) return 0;
  if (!info.hasEditor || !hm::XServerAnswers()) return h.Release(), Report(VM_ERR_NOT_AVAILABLE), 0;
  {
    PluginGuard g(h->pluginLock);
    vst2::Effect* e = h->effect;
    if (e && e->getParameter) {
      // The refresh comes first because cachedCount bounds the loop that stores the current
      // values.
      RefreshParamCache(h.get());
      for (uint32_t i = 0; i < h->cachedCount; ++i) h->cached[i] = e->getParameter(e, int32_t(i));
    }
    Dispatch(h.get(), vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(parentWindow));
    h->editorOpen = true;
  }
  h->idleFlags |= 1u;
  UpdateIdleList(h.get());
  h.Release();
  UpdateScopeChains();
  Report(VM_OK);
  return 1;
}

}  // extern "C"
