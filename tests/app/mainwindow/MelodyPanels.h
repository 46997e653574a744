// The editor canvas, the arrangement panel and the custom-style panel put into the main window
// as its start-up will, with a style as the custom style: for the melody tests and benchmark.
#pragma once
#include "ContentPanelUnit.h"
#include "MainFormUnit.h"
#include "PreStylePanel.h"
#include "Styleitem.h"
#include "UseStylePanel.h"

namespace melodytest {

struct MelodyPanels {
  TContentPanel* canvas = nullptr;
  TUseStylePanel* arrange = nullptr;
  TPreStylePanel* custom = nullptr;

  // The custom style is the store's style styleId (which the style lists know).
  void Make(TMainForm* form, int styleId) {
    LoadStylePanelImages();
    canvas = new TContentPanel(form);
    canvas->SetParent(form);
    canvas->SetBounds(0, 120, 1000, 520);
    arrange = new TUseStylePanel(form);
    arrange->SetParent(form);
    arrange->SetBounds(1010, 120, 263, form->m_useStyleHeight);
    custom = new TPreStylePanel(form);
    custom->SetParent(form);
    custom->SetBounds(1010, 120 + form->m_useStyleHeight, 263, form->m_preStyleHeight);
    canvas->ArrangePanelRef = arrange;
    arrange->Content = canvas;
    form->m_panelContent = canvas;
    form->m_panelUseStyle = arrange;
    form->m_panelPreStyle = custom;
    custom->LoadStyle(STYLE_KIND_STORE, styleId);
  }
  void Free(TMainForm* form) {
    if (form) form->m_panelContent = nullptr, form->m_panelUseStyle = nullptr, form->m_panelPreStyle = nullptr;
    delete custom;
    delete arrange;
    delete canvas;
    custom = nullptr, arrange = nullptr, canvas = nullptr;
    FreeStylePanelImages();
  }
};

}  // namespace melodytest
