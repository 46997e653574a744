// Every control class and published property through the layout loader: the gallery's layout
// builds, every value arrives, and the named handlers are bound.
#include "ControlsFixture.h"
#include "Gallery.h"
#include "Layout.h"
#include "ListsGallery.h"

namespace {

// The tests build whole forms from layouts, read the loaded values back as literals, then drive
// the forms with injected mouse, wheel and text input and read the counters that the bound
// handlers raise. The order inside a test matters: the form is shown and its messages processed
// before the first click, and later expectations rest on what earlier clicks and drags left
// behind. One test goes the other way and feeds small faulty layouts, which must be refused with
// the line of the fault. The gallery forms have no owner, so each test deletes its own.
class Layouts : public ControlsTest {};

TEST_F(Layouts, TheGalleryBuildsWithEveryValue) {
  auto* g = new TGalleryForm(nullptr);
  std::string err;
  ASSERT_TRUE(g->Load(err)) << err;
  EXPECT_EQ(g->BoundsRect(), TRect(40, 30, 600, 296));
  ASSERT_NE(g->m_panDialog, nullptr);
  EXPECT_EQ(g->m_panDialog->Caption(), u"控件一览");
  EXPECT_EQ(g->m_panDialog->Font()->Size(), 9);
  EXPECT_EQ(g->m_btnNew->ImgStates(), 3);
  // The width follows from the state count: 60 / 3 = 20, so the right edge is 84 + 20 = 104.
  EXPECT_EQ(g->m_btnNew->BoundsRect(), TRect(84, 34, 104, 54));  // one frame of the 60 x 20 strip
  EXPECT_TRUE(g->m_btnNewUp->Up());
  EXPECT_TRUE(g->m_btnNewDown->Down());
  EXPECT_FALSE(g->m_btnMenuOff->Enabled());
  EXPECT_EQ(g->m_btnSub->ImgStates(), 2);
  EXPECT_EQ(g->m_btnCap->Caption(), u"4/4");
  EXPECT_EQ(g->m_btnCap->GetFontSize(), 8);
  EXPECT_EQ(g->m_btnCap->BorderColor(), TColor(0x0083807D));
  EXPECT_TRUE(g->m_btnCapDown->Down());
  EXPECT_TRUE(g->m_btnCapPng->EnablePNG());
  EXPECT_EQ(g->m_btnCapPng->Width(), 20);
  EXPECT_EQ(g->m_btnOk->ModalResult, mrOk);
  EXPECT_EQ(g->m_btnOk->Text(), u"确定");
  EXPECT_EQ(g->m_btnCancel->ModalResult, mrCancel);
  EXPECT_FALSE(g->m_btnApply->Enabled());
  EXPECT_TRUE(g->m_ckAgree->Checked());
  EXPECT_EQ(g->m_ckAgree->BoxColor(), TColor(0x00393430));
  EXPECT_EQ(g->m_ckAgree->GetTextFont()->Color(), TColor(0x00DACBBF));
  EXPECT_FALSE(g->m_ckNoMore->Enabled());
  EXPECT_FALSE(g->m_ckSquare->AutoBox);
  EXPECT_TRUE(g->m_rbDirect->Checked());
  EXPECT_EQ(g->m_rbWasapi->TabOrder, 2);
  EXPECT_EQ(g->m_tbTempo->Position(), 120);
  EXPECT_EQ(g->m_tbTempo->Min(), 50);
  EXPECT_EQ(g->m_tbTempo->PageSize, 5);
  EXPECT_FALSE(g->m_tbVolume->Orientation());
  EXPECT_FALSE(g->m_tbOff->Enabled());
  EXPECT_EQ(g->m_edtUser->HintText(), u"请输入用户名");
  EXPECT_EQ(g->m_edtUser->MaxLength(), 31);
  EXPECT_EQ(g->m_edtUser->ShadowColor(), TColor(0x004C463F));
  EXPECT_EQ(g->m_edtPass->PasswordChar(), u'*');
  EXPECT_EQ(g->m_edtTempo->NumberMax(), 200);
  EXPECT_EQ(g->m_edtTempo->NumberMin(), 50);
  EXPECT_TRUE(g->m_edtTempo->NumbersOnly());
  EXPECT_EQ(g->m_edtName->GetText(), u"Harmora");
  EXPECT_EQ(g->m_udTempo->Max, 200);
  EXPECT_EQ(g->m_udTempo->Position, 120);
  EXPECT_EQ(g->m_udBars->Orientation, udHorizontal);
  EXPECT_EQ(g->m_udTempo->ClassName(), u"TUpDown");

  // The handlers are bound, and the modal result reaches the form.
  g->Show();
  Application->ProcessMessages();
  // Takes a point in the control's own client coordinates and turns it into the screen point the
  // injectors need. The pointer moves there before the press, and the clock runs on afterwards so
  // that successive clicks lie apart in time.
  auto click = [&](TControl* c, int x, int y) {
    TPoint p = c->ClientToScreen(TPoint(x, y));
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectClick(p.X, p.Y);
    Application->AdvanceTime(1000);
  };
  // The form is open through Show, not modally, so the result is stored on it and it stays usable
  // for the clicks that follow.
  click(g->m_btnOk, 10, 10);
  EXPECT_EQ(g->okClicks, 1);
  EXPECT_EQ(g->ModalResult(), mrOk);
  // The layout loads this box checked, so a single click clears it and counts one change.
  click(g->m_ckAgree, 5, 9);
  EXPECT_EQ(g->agreeChanges, 1);
  EXPECT_FALSE(g->m_ckAgree->Checked());
  // m_rbDirect held the check since loading. It loses it to the clicked button, and the count of 1
  // shows that this loss is not reported as a second click.
  click(g->m_rbAsio, 5, 8);
  EXPECT_EQ(g->radioClicks, 1);
  EXPECT_FALSE(g->m_rbDirect->Checked());
  click(g->m_tbTempo, 150, 15);
  EXPECT_EQ(g->tempoChanges, 1);
  click(g->m_udTempo, 8, 5);
  EXPECT_EQ(g->tempoSteps, 1);
  g->m_edtName->SetFocus();
  Application->InjectText("!");
  Application->ProcessMessages();
  // At least one, not exactly one: a line edit also reports a change when a text it already keeps
  // goes into its first window, so the loaded name may have been counted before the typing.
  EXPECT_GE(g->nameChanges, 1);
  // m_btnCancel is not clicked in this test, so the single count comes from the close button of
  // the dialog frame.
  click(g->m_panDialog->CloseButton(), 10, 8);
  EXPECT_EQ(g->canceled, 1);
  delete g;
}

TEST_F(Layouts, FaultsOfAControlsValueNameTheLine) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"object F: TForm\n  object B: TPNGButton\n    PngImg = resource 'NoSuchArt'\n  end\nend\n",
       "line 3: cannot set PngImg"},
      {"object F: TForm\n  object B: TTextButton\n    ModalResult = mrMaybe\n  end\nend\n",
       "line 3: cannot set ModalResult"},
      {"object F: TForm\n  object E: TLineEdit\n    CharCase = ecTitle\n  end\nend\n", "line 3: cannot set CharCase"},
      {"object F: TForm\n  object E: TLineEdit\n    PasswordChar = '**'\n  end\nend\n",
       "line 3: cannot set PasswordChar"},
  };
  for (const Case& c : cases) EXPECT_TRUE(LayoutRefused(c.text, c.want));
}

TEST_F(Layouts, TheListsGalleryBuildsFilledAndWorks) {
  auto* g = new TListsGalleryForm(nullptr);
  std::string err;
  ASSERT_TRUE(g->Load(err)) << err;
  g->Show();
  // The lists place their rows while painting, so the messages run before top rows and scroll bars
  // are read.
  Application->ProcessMessages();
  EXPECT_TRUE(g->m_lvEffects->RightCellChange);
  EXPECT_EQ(g->m_lvEffects->GetTopRow(), 1);
  EXPECT_EQ(g->m_lvEffects->IndSel, 3);
  EXPECT_TRUE(g->m_lvEffects->ScrollBar()->Visible());
  EXPECT_EQ(g->m_lvTextures->GetTopRow(), 2);
  EXPECT_EQ(g->m_lpPlugins->ItemHeight, 20);
  EXPECT_EQ(g->m_lpPlugins->FirstRow(), 2);
  EXPECT_EQ(g->m_sbPages->Kind, sbHorizontal);
  EXPECT_EQ(g->m_sbPages->BoundsRect(), TRect(224, 236, 384, 250));
  EXPECT_EQ(g->m_sbBars->BoundsRect(), TRect(398, 232, 412, 318));
  EXPECT_FALSE(g->m_tsbZoom->Vertial());
  EXPECT_EQ(g->m_tsbZoom->ThumbWidth, 12);
  EXPECT_EQ(g->m_tsbZoom->SBTotal, 11);
  EXPECT_EQ(g->m_tsbZoom->SBShow, 1);
  EXPECT_EQ(g->m_tsbZoom->SBTop(), 5);
  // The thumb covers x 46 to 58 (46 + 12), so the press at x 93 further down lands to the right of
  // it and moves SBTop from 5 to 6.
  EXPECT_EQ(g->m_tsbZoom->Thumb()->Left, 46);
  EXPECT_EQ(g->m_pdbLine->Color(), TColor(0x00171717));
  // The bound handlers: a toggle of the effect chain, a step of the zoom slider.
  TPoint toggle = g->m_lvEffects->ClientToScreen(TPoint(12, 1 + 9));
  // Rows are 18 pixels high below a 1 pixel edge, so y = 1 + 9 is the middle of the first visible
  // row.
  Application->InjectMouseMove(toggle.X, toggle.Y);
  Application->InjectMouseDown(mbLeft, toggle.X, toggle.Y);
  Application->InjectMouseUp(mbLeft, toggle.X, toggle.Y);
  TPoint plus = g->m_tsbZoom->ClientToScreen(TPoint(93, 7));
  Application->InjectMouseMove(plus.X, plus.Y);
  Application->InjectMouseDown(mbLeft, plus.X, plus.Y);
  Application->InjectMouseUp(mbLeft, plus.X, plus.Y);
  Application->ProcessMessages();
  EXPECT_EQ(g->effectToggles, 1);
  EXPECT_EQ(g->zoomChanges, 1);
  EXPECT_EQ(g->m_tsbZoom->SBTop(), 6);
  // The wheel over the text list, and a row of the chain dragged down two places.
  TPoint list = g->m_lvTextures->ClientToScreen(TPoint(60, 60));
  // InjectWheel takes no position, so the pointer has to rest over the list first. One notch of
  // -120 then moves the top row from 2 to 3.
  Application->InjectMouseMove(list.X, list.Y);
  Application->ProcessMessages();
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(g->m_lvTextures->GetTopRow(), 3);
  Application->AdvanceTime(1000);
  // Answers true for any pair of rows, and the dragged row then stands at its new place.
  g->m_lvEffects->OnItemMoveEnd = [](int, int) { return true; };
  // The chain's top row is 1, so the second visible row, where the drag begins, is item 2. The
  // drop lies three rows lower, over item 5; with the dragged row taken out, the place before that
  // one is index 4.
  UnicodeString moved = g->m_lvEffects->Item(2)->Caption;
  TPoint from = g->m_lvEffects->ClientToScreen(TPoint(100, 1 + 18 + 9)), to = from;
  to.Y += 3 * 18;
  Application->InjectMouseMove(from.X, from.Y);
  Application->InjectMouseDown(mbLeft, from.X, from.Y);
  // A first move of 4 pixels stays within the same row, and the second covers the distance to the
  // target.
  Application->InjectMouseMove(from.X, from.Y + 4);
  Application->InjectMouseMove(to.X, to.Y);
  Application->InjectMouseUp(mbLeft, to.X, to.Y);
  Application->ProcessMessages();
  EXPECT_EQ(g->m_lvEffects->Item(4)->Caption, moved);
  delete g;
}

}  // namespace
