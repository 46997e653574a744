// The track panel, as far as the editor canvas uses it: it shows the properties of the track
// the canvas selects. The track panel defines it.
#pragma once
#include "ToolpalPanel.h"

class TTrackPanel : public TToolpalPanel {
 public:
  using TToolpalPanel::TToolpalPanel;
  // Shows MIDI track (kind 0) or audio track (kind 1) index; any other kind shows none.
  void ShowTrack(int kind, int index);
};
