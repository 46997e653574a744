// What the arrangement panel's tests share: style records the style lists know, songs of stages
// with parts made field by field, browser trees of segments, the engine and the composition
// library noting their calls, and a snapshot of everything an edit and its undo must keep in
// step (stages and parts byte by byte, the MIDI track heads and stage lists, every audio
// track's bars, the panel's rows).
#pragma once
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "UseStylePanel.h"

namespace editortest {

struct PartPlan {
  int styleId = 1;
  uint8_t channel = 0;  // the style channel; 9 the drums
  uint8_t program = 0;
  int8_t volume = 100;
  uint8_t variant = 0;
};

struct StageSetup {
  int kind;
  int bars;
  std::vector<PartPlan> parts;
  int variant = 0;
  int key = 0;
  int volume = 100;
};

struct SegmentSetup {
  int kind;
  int variant;
  int bars;
  std::vector<PartPlan> parts;
  int volume = 100;
};

// One part of a CM_Compose request, as the stand-in saw it.
struct ComposedPart {
  int stageKind, bars, segment, channel, volume;
};

class ArrangeTest : public EditorTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // A published style record the style lists hold (id 1 up).
  tagProStyle* Style(int id);
  static tagTrack MakePart(const PartPlan& p);
  // The song's stages, each bar's chord root the bar's number mod 12 (to tell bars apart), the
  // parts given tracks, the tree shown unfolded; no undo.
  void MakeArrangement(const std::vector<StageSetup>& stages);
  // An audio track beside the song, each bar's levels telling track and bar apart.
  void AddMarkedAudio(int tag);
  // A browser tree of the style (owned by the test).
  TStyleItem* Browser(int styleId, const std::vector<SegmentSetup>& segments);

  // The bars' first roots in song order ("0,1,4,5,2,3").
  std::string BarOrder() const;
  // "kind:bars" per stage ("0:4 2:2").
  std::string Stages() const;
  // Everything an edit keeps in step, as text.
  std::string Snapshot() const;
  // The panel's tree mirrors the song: one stage row per stage with its kind, bars and part
  // records.
  ::testing::AssertionResult TreeMatchesSong() const;
  std::vector<std::string> CallsLike(const std::string& prefix) const;

  std::vector<ComposedPart> composed;
  std::vector<TStyleItem*> browsers;
};

}  // namespace editortest
