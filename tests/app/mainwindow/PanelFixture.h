// The main window made and shown with its editing panels on the headless screen, the libraries'
// functions put in place by the test, and drags begun as the panels begin them.
#pragma once
#include "CoreFixture.h"
#include "MainWindowFixture.h"
#include "MessageFormUnit.h"
#include "Instruments.h"
#include "Startup.h"
#include "Undo.h"

namespace mainwindowtest {

class MainPanelTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    MessageForm = new TMessageForm(Application);
    InstallStandIns(home.path);
    CommandLineProject.clear();
    ToolPanelShow = 0;
    std::vector<std::string> boxes;
    form = MakeMainForm(boxes);
    TakePosted(form);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete DragImage;
    DragImage = nullptr;
    DragActive = false;
    CloseMainForm(form);
    FreeSoundFonts();
    DeviceRecords.clear();
    ComposerInitialized = EngineObjectsCreated = ServiceStarted = false;
    model::UndoHistory.Clear();
    delete MessageForm;
    MessageForm = nullptr;
    LayerTest::TearDown();
  }
  // A drag of kind begun from sender as the panels begin it, the bar at the pointer.
  void BeginDrag(TControl* sender, int kind, int x, int y) {
    delete DragImage;
    DragImage = new TImage(nullptr);
    DragImage->SetBounds(0, 0, 4, 4);
    DragActive = true;
    DragKind = kind;
    DragPos = DragPrevPos = sender->ClientToScreen(TPoint(x, y));
    DragOffset = TPoint(0, 0);
  }
  coretest::Home home;
  TMainForm* form = nullptr;
};

}  // namespace mainwindowtest
