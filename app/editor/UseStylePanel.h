// The arrangement panel, as far as the editor canvas uses it: its tree keeps the stage the
// canvas selects in step. The arrangement panel defines it.
#pragma once
#include "ToolpalPanel.h"

class TUseStylePanel : public TToolpalPanel {
 public:
  using TToolpalPanel::TToolpalPanel;
  // Selects stage index's item and scrolls it into view; -1 selects none.
  void SelectStage(int index);
};
