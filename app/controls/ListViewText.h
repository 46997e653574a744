// The plain text list: one line of 8-bit text a row (UTF-8 here, the system's ANSI code page),
// 18 pixels high, in the dark rows of the other lists. It holds no items: its owner points it
// at a vector of texts, calls RefreshRows, and takes the clicks through the base's events.
#pragma once
#include <vector>

#include "ListViewBase.h"

class TListViewText : public TListViewBase {
 public:
  explicit TListViewText(TComponent* Owner);
  UnicodeString ClassName() const override { return u"TListViewText"; }

  // The rows in order; neither the vector nor the texts are owned. A row cell's data is its text.
  const std::vector<const char*>* FItems = nullptr;

 protected:
  intptr_t CellHeight(TTableView* Sender, int row) override;
  intptr_t RowCount(TTableView* Sender) override;
  int CellData(TStateBtn* cell) override;
  void DrawCell(TStateBtn* cell, int state, TRect r, TCanvas* canvas) override;
};

// For the layout loader (RegisterSkinControls).
void RegisterListViewTextLayout();
