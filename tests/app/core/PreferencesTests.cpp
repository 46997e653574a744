// The preferences dialog on the headless screen, used as a person uses it: its rows, the
// messages the main window gets while it is open, the example chord, the close button that is
// no way out, the working values after OK, and the scroll bar of a panel too low for its rows.
#include "CustomerSettingFormUnit.h"
#include "JobFixture.h"

namespace {

using namespace jobtest;

class Preferences : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    saved_ = {AutoOpenProject, AutoDownloadStyle, Prebeat, ChordDisplayType, SegColorMode, PreStageMode};
    AutoOpenProject = true;
    AutoDownloadStyle = false;
    Prebeat = true;
    ChordDisplayType = false;
    SegColorMode = 0;
    PreStageMode = 2;
    // The main window's side: what it is told, as "wParam:lParam".
    auto keep = main->WindowProc;
    main->WindowProc = [this, keep](TMessage& m) {
      if (m.Msg == UM_PREFERENCE_CHANGED) told.push_back(std::to_string(m.WParam) + ":" + std::to_string(m.LParam));
      else keep(m);
    };
    keep_ = keep;
  }
  void TearDown() override {
    main->WindowProc = keep_;
    AutoOpenProject = saved_.open;
    AutoDownloadStyle = saved_.download;
    Prebeat = saved_.prebeat;
    ChordDisplayType = saved_.chord;
    SegColorMode = saved_.color;
    PreStageMode = saved_.stage;
    JobTest::TearDown();
  }
  std::string Told() const {
    std::string s;
    for (const auto& t : told) s += (s.empty() ? "" : " ") + t;
    return s;
  }
  // Shows the dialog; each step runs on an idle pass of its loop (true ends the steps, with the
  // last one's clicks still to come).
  int Show(TCustomerSettingForm& f, std::vector<std::function<void()>> steps) {
    size_t next = 0;
    return Drive(f, [&] { return f.ShowModal(); }, [&] {
      if (next < steps.size()) steps[next++]();
      return false;
    });
  }
  // A click of its own, not the second of a double click.
  static void Click(TControl* c, int x, int y) {
    Application->AdvanceTime(Application->DoubleClickTime + 1);
    Press(c->ClientToScreen(TPoint(x, y)));
  }
  static void ClickBox(TCKBox* b) { Click(b, 8, b->Height() / 2); }
  static void Choose(TComboBoxComponent* combo, int item) {
    Click(combo, 20, 12);
    Application->ProcessMessages();
    Click(combo->DropList(), 10, item * combo->ItemHeight + combo->ItemHeight / 2);
  }
  // The panel's pixels of a rectangle, as a hash of what is drawn there.
  static uint64_t Look(TCustomerSettingForm& f, TRect r) {
    Application->PaintAll();
    auto s = Application->WindowPixels(&f);
    TPoint o = f.ScreenToClient(f.Panel()->ClientToScreen(TPoint(0, 0)));
    uint64_t h = 1469598103934665603ull;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) h = (h ^ Argb(s, o.X + x, o.Y + y)) * 1099511628211ull;
    return h;
  }

  std::vector<std::string> told;

 private:
  struct {
    bool open, download, prebeat, chord;
    int color, stage;
  } saved_{};
  std::function<void(TMessage&)> keep_;
};

TEST_F(Preferences, SixRowsOnTheDialogFrameWithoutAScrollBar) {
  TCustomerSettingForm f(nullptr);
  EXPECT_EQ(f.ClientWidth(), 433);
  EXPECT_EQ(f.ClientHeight(), 351);
  EXPECT_EQ(f.m_pBKGGeneralDialogPanel->Caption(), u"偏好设置");
  EXPECT_EQ(f.m_pTextButtonOK->BoundsRect(), TRect(149, 315, 205, 340));
  EXPECT_EQ(f.m_pTextButtonCancel->BoundsRect(), TRect(224, 315, 280, 340));
  TCustmerSettingPanel* p = f.Panel();
  EXPECT_EQ(p->BoundsRect(), TRect(10, 40, 423, 300));
  EXPECT_EQ(p->RowsFit(), 6);
  EXPECT_EQ(p->ScrollBar(), nullptr);
  EXPECT_EQ(p->Color(), TColor(0x0038322F));
  // The boxes at 34, centred in their rows (the first 2 pixels lower), with their captions.
  TCKBox* boxes[4] = {p->m_pOpenLastBox, p->m_pDownloadBox, p->m_pPrebeatBox, p->m_pColorBox};
  const char16_t* captions[4] = {u"启动时自动打开上次工程", u"自动下载风格", u"录音时使用预设风格节拍提示",
                                 u"按乐器数显示段落颜色"};
  const int widths[4] = {180, 120, 180, 180};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(boxes[r]->GetCaption(), captions[r]);
    EXPECT_EQ(boxes[r]->Left(), 34);
    EXPECT_EQ(boxes[r]->Width(), widths[r]);
    EXPECT_EQ(boxes[r]->Top(), 40 * r + (40 - boxes[r]->Height()) / 2 + (r == 0 ? 2 : 0));
    EXPECT_EQ(boxes[r]->GetTextFont()->Color(), TColor(0x00CFBAAB));
  }
  EXPECT_EQ(p->m_pChordCombo->GetItemsCount(), 2);
  EXPECT_EQ(p->m_pChordCombo->GetItem(1)->m_text, u"英文");
  EXPECT_EQ(p->m_pStructureCombo->GetItemsCount(), 3);
  EXPECT_EQ(p->m_pStructureCombo->GetItem(2)->m_text, u"IMIME");
  EXPECT_EQ(p->m_pChordCombo->Top(), 160 + 8);
  EXPECT_EQ(p->m_pStructureCombo->Top(), 200 + 8);
  EXPECT_EQ(p->m_pChordCombo->Left(), 39 + p->Canvas()->TextWidth(u"和弦显示方式：") + 10);
}

TEST_F(Preferences, ShowingTheValuesSendsOnlyWhatTheColourBoxChanges) {
  {
    TCustomerSettingForm f(nullptr);
    EXPECT_EQ(Show(f, {[&] { Click(f.m_pTextButtonCancel, 20, 12); }}), mrCancel);
    EXPECT_EQ(Told(), "");  // Cancel alone: nothing
    TCustmerSettingPanel* p = f.Panel();
    EXPECT_TRUE(p->m_pOpenLastBox->Checked());
    EXPECT_FALSE(p->m_pDownloadBox->Checked());
    EXPECT_TRUE(p->m_pPrebeatBox->Checked());
    EXPECT_FALSE(p->m_pColorBox->Checked());
    EXPECT_EQ(p->m_pChordCombo->GetDefaultItem(), 0);
    EXPECT_EQ(p->m_pStructureCombo->GetDefaultItem(), 2);
  }
  // Colours by instruments: ticking the box on showing tells the main window what it has.
  SegColorMode = 1;
  TCustomerSettingForm f(nullptr);
  EXPECT_EQ(Show(f, {[&] { Click(f.m_pTextButtonCancel, 20, 12); }}), mrCancel);
  EXPECT_EQ(Told(), "0:1");
  EXPECT_EQ(f.m_nSegColorMode, 1);
}

TEST_F(Preferences, TheColourBoxTellsTheMainWindowAtOnce) {
  TCustomerSettingForm f(nullptr);
  int r = Show(f, {[&] { ClickBox(f.Panel()->m_pColorBox); }, [&] { ClickBox(f.Panel()->m_pColorBox); },
                   [&] { Click(f.m_pTextButtonCancel, 20, 12); }});
  EXPECT_EQ(r, mrCancel);
  EXPECT_EQ(Told(), "0:1 0:0");
  EXPECT_EQ(f.m_nSegColorMode, SegColorMode);  // nothing to set back
}

TEST_F(Preferences, TheChordNamesChangeTheExampleAndTheMainWindow) {
  TCustomerSettingForm f(nullptr);
  uint64_t degrees = 0, english = 0, back = 0;
  TRect example(250, 160, 400, 200);  // the example's end of row 4
  int r = Show(f, {[&] { degrees = Look(f, example); },
                   [&] { Choose(f.Panel()->m_pChordCombo, 1); },
                   [&] { english = Look(f, example); },
                   [&] { Choose(f.Panel()->m_pChordCombo, 0); },
                   [&] { back = Look(f, example); },
                   [&] { Click(f.m_pTextButtonOK, 20, 12); }});
  EXPECT_EQ(r, mrYes);
  EXPECT_EQ(Told(), "1:1 1:0");
  EXPECT_NE(degrees, english);
  EXPECT_EQ(degrees, back);
  EXPECT_EQ(f.Panel()->Value(PREF_CHORD_DISPLAY_TYPE), 0);
}

TEST_F(Preferences, TheCaptionsCloseButtonIsNoWayOut) {
  TCustomerSettingForm f(nullptr);
  bool open = false;
  int r = Show(f, {[&] { Press(f.m_pBKGGeneralDialogPanel->CloseButton()->ClientToScreen(TPoint(10, 8))); },
                   [&] {},
                   [&] {
                     open = f.Visible();
                     Click(f.m_pTextButtonCancel, 20, 12);
                   }});
  EXPECT_TRUE(open);
  EXPECT_EQ(r, mrCancel);
}

TEST_F(Preferences, OkLeavesTheWorkingValuesForTheMainWindow) {
  TCustomerSettingForm f(nullptr);
  TCustmerSettingPanel* p = f.Panel();
  int r = Show(f, {[&] { ClickBox(p->m_pOpenLastBox); }, [&] { ClickBox(p->m_pDownloadBox); },
                   [&] { Choose(p->m_pStructureCombo, 0); }, [&] { Click(f.m_pTextButtonOK, 20, 12); }});
  EXPECT_EQ(r, mrYes);
  EXPECT_EQ(p->Value(PREF_AUTO_OPEN_PROJECT), 0);
  EXPECT_EQ(p->Value(PREF_AUTO_DOWNLOAD_STYLE), 1);
  EXPECT_EQ(p->Value(PREF_PREBEAT), 1);
  EXPECT_EQ(p->Value(PREF_CHORD_DISPLAY_TYPE), 0);
  EXPECT_EQ(p->Value(PREF_COLOR_SCHEME), 0);
  EXPECT_EQ(p->Value(PREF_STAGE_MODE), 0);
  EXPECT_EQ(Told(), "");
  // The dialog itself writes no setting.
  EXPECT_TRUE(AutoOpenProject);
  EXPECT_FALSE(AutoDownloadStyle);
  EXPECT_EQ(PreStageMode, 2);
}

TEST_F(Preferences, APanelTooLowScrollsToItsLastRow) {
  TForm host(nullptr);
  host.SetBounds(100, 100, 440, 200);
  auto* p = new TCustmerSettingPanel(&host);
  p->SetBounds(0, 0, 413, 120);  // three rows
  p->SetParent(&host);
  host.Show();
  p->ShowValues();
  Application->ProcessMessages();
  ASSERT_NE(p->ScrollBar(), nullptr);
  TSkinScrollBar* bar = p->ScrollBar();
  EXPECT_EQ(p->RowsFit(), 3);
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(bar->BoundsRect(), TRect(413 - bar->Width() - 1, 1, 412, 119));
  int lo = -1, hi = -1;
  bar->GetRange(&lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 5);
  EXPECT_EQ(bar->GetPageSize(), 3);
  // The wheel, a line at a time, down to the page that ends with the sixth row.
  for (int i = 0; i < 5; ++i) {
    TPoint at = p->ClientToScreen(TPoint(200, 60));
    Application->InjectMouseMove(at.X, at.Y);
    Application->ProcessMessages();
    Application->InjectWheel(-120);
    Application->ProcessMessages();
  }
  EXPECT_EQ(p->FirstRow(), 3);
  EXPECT_EQ(bar->GetPosition(), 3);
  EXPECT_EQ(p->m_pStructureCombo->Top(), 80 + 8);  // row 5 is the third on show
  EXPECT_EQ(p->m_pOpenLastBox->Top(), -120 + 11 + 2);
  p->Perform(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(p->FirstRow(), 0);
  EXPECT_EQ(bar->GetPosition(), 0);
  EXPECT_EQ(p->Perform(WM_VSCROLL, SB_BOTTOM, 0), 1);
  EXPECT_EQ(p->FirstRow(), 3);
}

}  // namespace
