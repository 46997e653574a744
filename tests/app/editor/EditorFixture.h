// What the editor's tests share: a stand-in main window that routes the canvas's mouse and drags
// as the main window will and notes what the canvas asks of it, stand-ins of the engine and the
// composition library that note their calls, song builders over the model, and the pixels,
// mouse and keys of the canvas through the layer's input path.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AudioTrack.h"
#include "ChordPanel.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MidiTrack.h"
#include "Startup.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "UseStylePanel.h"
#include "Vcl.h"

namespace editortest {

// Calls of the stand-ins, one line each ("AudioMove(2,1.5,1,0,1,4)", "SelectStage(3)").
std::vector<std::string>& Calls();
std::string CallsJoined();
// printf into a string (at most 255 bytes).
std::string Format(const char* fmt, ...);
void InstallEngineStandIns();
// An empty song (one empty audio track), no undo, the program-wide values as at start-up: 4/4,
// no key, preset 2, degree names, segment colours by parts.
void ResetModel();

// The main window as far as the canvas meets it: messages noted as "0x1510(2,60)" (the program's own
// and UM_SAVE_AS), views switched
// on UM_SET_VIEW, and the canvas's moves and releases routed as panel messages or into the drag.
class TMainStandIn : public TForm {
 public:
  explicit TMainStandIn(TComponent* owner);
  TContentPanel* Canvas = nullptr;
  std::vector<std::string> Messages;
  bool Recording = false;  // the view stays while recording
  void Dispatch(TMessage& m) override;
  void PanelMouseMove(TObject* sender, TShiftState shift, int x, int y);
  void PanelMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  std::string MessagesJoined() const;
};

struct StagePlan {
  int kind;
  int bars;
  int key = 0;  // each bar's key (melody stages) or the stage's
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A song of stages; every beat holds degree I of its key, major.
  void MakeSong(const std::vector<StagePlan>& stages, int songKey = 0);
  model::tagBar* Bar(int bar) const;
  // An audio track (index 1 up; track 0 always exists) of the song's bar count, levels by a
  // function of (bar, slot); the track is shown.
  model::TAudioTrack* AddAudio(const std::function<int32_t(int bar, int slot)>& level);
  // A MIDI track of (group 0, channel, program) playing in every stage.
  model::TMidiTrack* AddMidi(uint8_t channel, uint8_t program, bool hidden = false);
  void AddNote(model::TMidiTrack* t, int pitch, int start, int end, int velocity = 100);

  // The canvas of w x h at (0, 0) of the main window, its window made (its first layout has
  // run), in the view (when the song has stages) and the layout.
  TContentPanel* OpenCanvas(int w = 965, int h = 400, bool vertical = true, int view = VIEW_TRACK);
  void Paint();
  TColor Pixel(int x, int y);
  // The mouse on the canvas, in its client coordinates, through the layer's input path.
  void Move(int x, int y);
  void Press(int x, int y);
  void Release(int x, int y);
  void Click(int x, int y);
  void Key(WORD key);
  // A click in the middle of a control, through the layer's input path.
  void ClickControl(TControl* c);
  // The palette shown beside the canvas, its buttons made.
  void ShowPalette();
  // Lets a double-click window pass.
  void Pause() { Application->AdvanceTime(1000); }

  TMainStandIn* Main = nullptr;
  TContentPanel* Canvas = nullptr;
  TChordPanel* Palette = nullptr;
  TUseStylePanel* Arrange = nullptr;
  TTrackPanel* Tracks = nullptr;
};

// Whether the canvas shows, in (x, y, w, h), what painter draws on a bitmap of w x h (whose
// (0, 0) stands for (x, y)); pixel answers the canvas's colours.
::testing::AssertionResult SameDrawing(const std::function<TColor(int, int)>& pixel, int x, int y, int w, int h,
                                       const std::function<void(TCanvas*)>& painter);
// The same for a text written in font, transparently, over background drawn first.
::testing::AssertionResult SameText(const std::function<TColor(int, int)>& pixel, int x, int y, int w, int h,
                                    const UnicodeString& text, const TFont& font,
                                    const std::function<void(TCanvas*)>& background);

}  // namespace editortest

using namespace editortest;
