#include "ListViewText.h"

namespace {
// Row backgrounds by state (normal, hover, selected) and the text in every state.
const TColor kRow[3] = {0x002F2A27, 0x00504943, 0x00000000};
const TColor kText = 0x00BDAA9C;
const int kRowHeight = 18, kTextLeft = 4;
}  // namespace

TListViewText::TListViewText(TComponent* Owner) : TListViewBase(Owner) {}

intptr_t TListViewText::CellHeight(TTableView*, int) { return kRowHeight; }

intptr_t TListViewText::RowCount(TTableView*) { return FItems ? intptr_t(FItems->size()) : 0; }

int TListViewText::CellData(TStateBtn* cell) {
  cell->SetData(const_cast<char*>((*FItems)[size_t(cell->Index)]));
  return 0;
}

// A long text is not shortened: it runs on to the right edge of the off-screen surface.
void TListViewText::DrawCell(TStateBtn* cell, int state, TRect r, TCanvas* canvas) {
  if (state < 0 || state > 2) return;
  canvas->Brush()->Style = bsSolid;
  canvas->Brush()->Color = kRow[state];
  canvas->FillRect(r);
  canvas->Brush()->Style = bsClear;
  canvas->Font()->SetColor(kText);
  const char* text = static_cast<const char*>(cell->Data());
  UnicodeString s = vcl::FromUtf8(text ? text : "");
  canvas->TextOut(r.Left + kTextLeft, r.Top + (r.Height() - canvas->TextHeight(s)) / 2, s);
  canvas->Brush()->Style = bsSolid;
}

void RegisterListViewTextLayout() {
  vcl::RegisterLayoutClass("TListViewText", [](TComponent* o) { return new TListViewText(o); });
}
