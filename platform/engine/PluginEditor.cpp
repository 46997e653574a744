// Plug-in editors: an instrument's or a track effect's editor in the program's window.
#include "PluginEditor.h"

#include <cstdlib>

#include "Handover.h"
#include "TrackEdits.h"
#include "VstHost.h"

namespace audiomotor {
namespace {

void EditorResized(int width, int height, void* user) {
  auto* e = static_cast<Engine*>(user);
  Post(e->editor.form.load(), UM_VST_EDITOR_SIZE, WPARAM(width), LPARAM(height));
}

// Closes the editor's window; the edited instance stays until its state is kept or dropped.
void CloseEditorWindow(Engine& e) {
  Engine::EditorSession& s = e.editor;
  if (s.open) CloseEditor(s.handle);
  s.open = false;
  s.form = 0;
}

}  // namespace

void DropEditor(Engine& e) {
  CloseEditorWindow(e);
  Engine::EditorSession& s = e.editor;
  bool playing = s.playing != nullptr;
  s.fx.reset();  // it goes once the playing chain let it go: it is gone when this returns
  s.playing.reset();
  if (playing) {
    HandOverTracks(e);
    WaitTaken(e);
    CollectAnswers(e);
  }
  s.instrument.reset();
  s.before.clear();
  s.handle = 0;
  s.track = -2;
  s.index = -1;
}

}  // namespace audiomotor

using namespace audiomotor;

extern "C" {

// Opens a plug-in's editor inside `host` (an X11 window): track -1 for the instrument with id
// `index`, else the effect at `index` of the track's chain (-1 its temporary effect). All
// windows zero closes it. Width and height both -1: no editor; both 0: the editor sizes itself.
int MM_ShowVSTEditor(HWND form, HWND host, int* width, int* height, int track, int index, const void* vstRecord) {
  return Guard("MM_ShowVSTEditor", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    if (!form && !host) {
      CloseEditorWindow(e);
      return 0;
    }
    if (width) *width = -1;
    if (height) *height = -1;
    CloseEditorWindow(e);
    DropEditor(e);
    const char* display = std::getenv("DISPLAY");
    if (!host || !display || !*display) return MM_ERR_NOTAVAIL;  // editors need an X server
    Engine::EditorSession& s = e.editor;
    if (track == -1) {
      int id = index & 0xFF;
      auto it = e.vsti.find(id);
      if ((it == e.vsti.end() || !it->second.reference) && vstRecord && MM_LoadVSTi(id, vstRecord) == 0) it = e.vsti.find(id);
      if (it == e.vsti.end() || !it->second.reference) return MM_ERR_NOTAVAIL;
      s.instrument = it->second.reference;
      s.handle = s.instrument->handle();
      s.before = s.instrument->State();
      index = id;
    } else {
      if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
      FxSetting* setting = FindFx(e.tracks[size_t(track)], index);
      if (!setting || setting->kind < 0x10000) return MM_ERR_NOTAVAIL;
      std::shared_ptr<VstEffectHost> fx = OpenFxForEditing(*setting);
      if (!fx) return MM_ERR_NOTAVAIL;
      s.handle = fx->handle();
      s.fx = std::move(fx);
      s.playing = SharedEffect(s.fx);
      s.track = track;
      s.index = index;
      HandOverTracks(e);  // the chain plays the edited instance, so the edits are heard
    }
    s.track = track;
    s.index = index;
    s.form = form;
    int w = 0, h = 0;
    if (!OpenEditor(s.handle, uintptr_t(host), w, h, &EditorResized, &e)) {
      DropEditor(e);
      return MM_ERR_NOTAVAIL;
    }
    s.open = true;
    if (width) *width = w;
    if (height) *height = h;
    return 0;
  });
}

// Keeps the edited state: an effect's always (the program passes 0), an instrument's when
// keep is set, else the instrument goes back to its state before the editor.
int MM_SaveVSTParams(int track, int index, int keep) {
  return Guard("MM_SaveVSTParams", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    Engine::EditorSession& s = e.editor;
    if (!s.handle) return MM_ERR_NOTAVAIL;
    if (track == -1) {
      if (s.track != -1 || s.index != (index & 0xFF) || !s.instrument) return MM_ERR_NOTAVAIL;
      if (keep) {
        auto it = e.vsti.find(s.index);
        if (it != e.vsti.end() && it->second.reference == s.instrument) {
          it->second.state = s.instrument->State();
          it->second.inProject = true;
        }
      } else if (!s.before.empty()) {
        s.instrument->SetState(s.before);
      }
      s.before = s.instrument->State();
      ++e.songVersion;
    } else {
      if (s.track != track || s.index != index || !s.fx) return MM_ERR_NOTAVAIL;
      PluginState st = CaptureState(s.handle);
      if (size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
      FxSetting* fx = FindFx(e.tracks[size_t(track)], index);
      if (!fx || fx->kind < 0x10000) return MM_ERR_NOTAVAIL;
      fx->program = st.program;
      fx->params = st.params;
      if (st.isChunk) fx->chunk = st.chunk;
      fx->id = 0;  // once the editor closes, an instance in the kept state plays
    }
    if (!s.open) DropEditor(e);
    return 0;
  });
}

}  // extern "C"
