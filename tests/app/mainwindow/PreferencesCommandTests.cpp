// The main window's preferences on the headless screen, its start-up on stand-ins: Tools >
// 偏好设置... opens the dialog, its live preview of the section colours and the chord names, what
// leaving it without confirming puts back, and what confirming takes.
#include "ChordPanel.h"
#include "CustomerSettingFormUnit.h"
#include "EngineDialogFixture.h"
#include "MainFormUnit.h"
#include "MainWindowFixture.h"
#include "MenuBar.h"
#include "MessageFormUnit.h"
#include "PreStylePanel.h"
#include "WindowTestSupport.h"

namespace {

using dialogtest::ClickOn;
using namespace mainwindowtest;

std::vector<bool> g_downloadCalls;

class PreferencesCommandTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    MessageForm = new TMessageForm(Application);
    InstallStandIns(home.path);
    form = ShowMainForm();
    ASSERT_TRUE(form);
    AutoOpenProject = false;
    AutoDownloadStyle = false;
    Prebeat = false;
    PreStageMode = 2;
    ChordDisplayType = false;
    SegColorMode = 0;
    SetSegmentColorScheme();
    g_downloadCalls.clear();
    CS_AutoDownloadStyle = [](bool on) {
      g_downloadCalls.push_back(on);
      return int32_t(0);
    };
  }
  void TearDown() override {
    Application->SetMainForm(nullptr);
    if (form) CloseMainForm(form);
    delete MessageForm;
    MessageForm = nullptr;
    SegColorMode = 1;  // the settings' default
    SetSegmentColorScheme();
    LayerTest::TearDown();
  }
  // Tools > 偏好设置..., with the steps done in the dialog, one an idle pass, once it shows; the
  // last step closes it. Whether it showed.
  bool InThePreferences(std::vector<std::function<void(TCustomerSettingForm*)>> steps) {
    TTextMenu* tools = form->m_menuBar->Item(4);
    ClickOn(form, tools->x + 10, 12);
    EXPECT_TRUE(form->m_openMenu);
    if (!form->m_openMenu) return false;
    const CMenuItem* item = (*form->m_openMenu->Items())[4];
    EXPECT_EQ(item->m_caption, u"偏好设置...");
    size_t next = 0;
    bool shown = false;
    Application->OnIdle = [&](TObject*) {
      for (TWinControl* w : Application->TopWindows())
        if (auto* d = dynamic_cast<TCustomerSettingForm*>(w); d && d->Visible()) {
          shown = true;
          if (next < steps.size()) steps[next++](d);
          return;
        }
    };
    ClickOn(form->m_openMenu, 40, PreferencesItemY());
    Application->OnIdle = nullptr;
    return shown;
  }
  // The middle of the entry: below the menu's top margin, three entries and a separator.
  int PreferencesItemY() const {
    const int h = form->m_openMenu->ItemHeight();
    return 5 + 3 * h + 5 + h / 2;
  }

  coretest::Home home;
  TMainForm* form = nullptr;
};

void Tick(TCKBox* box) {
  Application->AdvanceTime(1000);  // a click of its own, not the second of a double click
  ClickOn(box, 8);
}
void Ok(TCustomerSettingForm* d) { ClickOn(d->m_pTextButtonOK); }
void Cancel(TCustomerSettingForm* d) { ClickOn(d->m_pTextButtonCancel); }

TEST_F(PreferencesCommandTest, ThePreviewShowsAtOnceAndCancelPutsItBack) {
  const TColor plain = SegmentColors[0][2];
  SegColorMode = 1;
  SetSegmentColorScheme();
  const TColor byInstruments = SegmentColors[0][2];
  SegColorMode = 0;
  SetSegmentColorScheme();
  ASSERT_NE(plain, byInstruments);
  struct Seen {
    int mode = -1;
    TColor color = 0;
    bool letters = false;
  } afterBox, afterCombo;
  bool shown = InThePreferences({
      [&](TCustomerSettingForm* d) {
        EXPECT_EQ(d->m_pBKGGeneralDialogPanel->Caption(), u"偏好设置");
        Tick(d->Panel()->m_pColorBox);
        afterBox = {SegColorMode, SegmentColors[0][2], ChordDisplayType};
      },
      [&](TCustomerSettingForm* d) {
        dialogtest::ChooseItem(d->Panel()->m_pChordCombo, 1);  // 英文
        afterCombo = {SegColorMode, SegmentColors[0][2], ChordDisplayType};
      },
      Cancel,
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(afterBox.mode, 1);
  EXPECT_EQ(afterBox.color, byInstruments);
  EXPECT_FALSE(afterBox.letters);
  EXPECT_TRUE(afterCombo.letters);
  // Cancel: both as they were, the colour table too.
  EXPECT_EQ(SegColorMode, 0);
  EXPECT_EQ(SegmentColors[0][2], plain);
  EXPECT_FALSE(ChordDisplayType);
  EXPECT_FALSE(Application->ModalLevel());
}

TEST_F(PreferencesCommandTest, ColoursSwitchedThereAndBackAreLeftAloneByCancel) {
  // Cancel rebuilding the colour table would put back the entry the test marks.
  const TColor mark = 0x00123456;
  std::vector<int> modes;
  bool shown = InThePreferences({
      [&](TCustomerSettingForm* d) {
        Tick(d->Panel()->m_pColorBox);
        modes.push_back(SegColorMode);
      },
      [&](TCustomerSettingForm* d) {
        Tick(d->Panel()->m_pColorBox);
        modes.push_back(SegColorMode);
        SegmentColors[0][0] = mark;
      },
      Cancel,
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(modes, (std::vector<int>{1, 0}));
  EXPECT_EQ(SegColorMode, 0);
  EXPECT_EQ(SegmentColors[0][0], mark);
}

TEST_F(PreferencesCommandTest, OkTakesThePanelsValuesAndTellsTheServiceOnlyOfAChange) {
  struct Case {
    const char* name;
    bool download;  // the download box clicked
    std::vector<bool> calls;
  } cases[] = {
      {"download unchanged", false, {}},
      {"download switched on", true, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoOpenProject = AutoDownloadStyle = Prebeat = false;
    PreStageMode = 2;
    g_downloadCalls.clear();
    bool shown = InThePreferences({
        [&](TCustomerSettingForm* d) {
          Tick(d->Panel()->m_pOpenLastBox);
          Tick(d->Panel()->m_pPrebeatBox);
          if (c.download) Tick(d->Panel()->m_pDownloadBox);
        },
        [&](TCustomerSettingForm* d) { dialogtest::ChooseItem(d->Panel()->m_pStructureCombo, 0); },  // M
        [&](TCustomerSettingForm* d) { dialogtest::ChooseItem(d->Panel()->m_pChordCombo, 1); },
        Ok,
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(AutoOpenProject);
    EXPECT_TRUE(Prebeat);
    EXPECT_EQ(PreStageMode, 0);
    EXPECT_EQ(AutoDownloadStyle, c.download);
    EXPECT_EQ(g_downloadCalls, c.calls);
    // The chord names stay as the preview left them.
    EXPECT_TRUE(ChordDisplayType);
    ChordDisplayType = false;
  }
}

TEST_F(PreferencesCommandTest, CancelLeavesTheConfirmedSettingsAlone) {
  bool shown = InThePreferences({
      [&](TCustomerSettingForm* d) {
        Tick(d->Panel()->m_pOpenLastBox);
        Tick(d->Panel()->m_pDownloadBox);
        Tick(d->Panel()->m_pPrebeatBox);
      },
      [&](TCustomerSettingForm* d) { dialogtest::ChooseItem(d->Panel()->m_pStructureCombo, 0); },
      Cancel,
  });
  ASSERT_TRUE(shown);
  EXPECT_FALSE(AutoOpenProject);
  EXPECT_FALSE(AutoDownloadStyle);
  EXPECT_FALSE(Prebeat);
  EXPECT_EQ(PreStageMode, 2);
  EXPECT_TRUE(g_downloadCalls.empty());
}

TEST_F(PreferencesCommandTest, TheMessageChangesOnlyWhatDiffers) {
  const TColor mark = 0x00123456;
  struct Case {
    WPARAM what;
    LPARAM value;
    int mode;
    bool letters, rebuilt;
  } cases[] = {
      {0, 0, 0, false, false},  // the same mode: no new table
      {0, 1, 1, false, true},
      {1, 1, 1, true, false},
      {1, 0, 1, false, false},
      {2, 0, 1, false, false},  // no such setting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ":" << c.value);
    SegmentColors[0][0] = mark;
    form->Perform(UM_PREFERENCE_CHANGED, c.what, c.value);
    EXPECT_EQ(SegColorMode, c.mode);
    EXPECT_EQ(ChordDisplayType, c.letters);
    EXPECT_EQ(SegmentColors[0][0] != mark, c.rebuilt);
  }
}

// The chord palette shows the previewed names at once and the old ones after Cancel.
TEST_F(PreferencesCommandTest, TheChordPaletteFollowsThePreviewAndCancel) {
  TChordPanel* palette = form->m_panelChord;
  ASSERT_TRUE(palette && palette->DegreeButtons[0]);
  const UnicodeString degree = palette->DegreeButtons[0]->Caption();
  UnicodeString previewed;
  bool shown = InThePreferences({
      [&](TCustomerSettingForm* d) {
        dialogtest::ChooseItem(d->Panel()->m_pChordCombo, 1);  // 英文
        previewed = palette->DegreeButtons[0]->Caption();
      },
      Cancel,
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(previewed, ChordLetterNames[0]);
  EXPECT_NE(previewed, degree);
  EXPECT_EQ(palette->DegreeButtons[0]->Caption(), degree);
  EXPECT_FALSE(ChordDisplayType);
}

// A new colour mode is on the screen when the message returns, without waiting for a paint.
TEST_F(PreferencesCommandTest, TheSectionColoursAreRepaintedAtOnce) {
  auto* root = new TStyleItem(nullptr, 0);
  root->Children.push_back(new TSegmentItem(root, 0, false, 100, 0, 4, 0, 2));
  TPreStylePanel* custom = form->m_panelPreStyle;
  custom->AddStyleItem(root);
  Application->ProcessMessages();
  Application->PaintAll();
  const TRect row = custom->RowRect(1);
  auto pixels = [&] {
    std::shared_ptr<TSurface> s = Application->WindowPixels(form);
    const TPoint at = form->ScreenToClient(custom->ClientToScreen(TPoint(row.Left, row.Top)));
    std::vector<uint32_t> out;
    for (int y = 0; y < row.Height(); ++y)
      for (int x = 0; x < row.Width(); ++x) out.push_back(Argb(s, at.X + x, at.Y + y));
    return out;
  };
  const std::vector<uint32_t> before = pixels();
  form->Perform(UM_PREFERENCE_CHANGED, 0, 1);
  EXPECT_NE(pixels(), before);
  form->Perform(UM_PREFERENCE_CHANGED, 0, 0);
  EXPECT_EQ(pixels(), before);
  custom->Clear();
  CurrentStyleItem = nullptr;
}

}  // namespace
