// Top-level windows and their owners: a form belongs to the main form unless it names another
// owner or the desktop (0), in which case it belongs to no window; an owned window stays in
// front of its owner when the owner comes forward, one owned by no window does not.
#include <algorithm>

#include "WindowTestSupport.h"

namespace {

// A form that asks for the desktop as its parent, as a notice window does.
class DesktopForm : public TForm {
 public:
  DesktopForm() : TForm(nullptr) {}

 protected:
  void CreateParams(TCreateParams& p) override {
    TForm::CreateParams(p);
    p.WndParent = 0;
  }
};

class OwnerTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    mainForm = MakeForm(400, 300);
    Application->SetMainForm(mainForm);
  }
  void TearDown() override {
    Application->SetMainForm(nullptr);
    delete mainForm;
    LayerTest::TearDown();
  }
  // Index in the front-to-back order of the screen's windows.
  static int Place(TWinControl* w) {
    const auto& order = Application->TopWindows();
    return int(std::find(order.begin(), order.end(), w) - order.begin());
  }
  static void Show(TForm* f) {
    f->SetBounds(150, 150, 100, 80);
    f->Show();
    Application->ProcessMessages();
  }
  TForm* mainForm = nullptr;
};

TEST_F(OwnerTest, AFormBelongsToTheMainFormAndOneWithTheDesktopParentToNone) {
  TForm owned(nullptr);
  DesktopForm loose;
  TForm named(nullptr);
  named.ParentWindow = owned.Handle();
  Show(&owned);
  Show(&loose);
  Show(&named);
  EXPECT_EQ(GetWindow(owned.Handle(), GW_OWNER), mainForm->Handle());
  EXPECT_EQ(GetWindow(loose.Handle(), GW_OWNER), HWND(0));
  EXPECT_EQ(GetWindow(named.Handle(), GW_OWNER), owned.Handle());
  EXPECT_EQ(GetParent(loose.Handle()), HWND(0));
  EXPECT_EQ(GetParent(owned.Handle()), mainForm->Handle());
  // The main form itself, and a child control, belong to no window.
  EXPECT_EQ(GetWindow(mainForm->Handle(), GW_OWNER), HWND(0));
  TPanel child(&owned);
  child.SetParent(&owned);
  EXPECT_EQ(GetWindow(child.Handle(), GW_OWNER), HWND(0));
  EXPECT_EQ(GetWindow(owned.Handle(), 5 /* GW_CHILD */), HWND(0));
}

TEST_F(OwnerTest, TheOwnerComingForwardLeavesOnlyItsOwnWindowsInFront) {
  TForm owned(nullptr);
  TForm ownedByOwned(nullptr);
  ownedByOwned.ParentWindow = owned.Handle();
  DesktopForm loose;
  Show(&owned);
  Show(&ownedByOwned);
  Show(&loose);
  ASSERT_LT(Place(&loose), Place(mainForm));
  mainForm->BringToFront();
  // Front to back: the owned windows in their order, the main form, then the loose one.
  EXPECT_LT(Place(&ownedByOwned), Place(&owned));
  EXPECT_LT(Place(&owned), Place(mainForm));
  EXPECT_LT(Place(mainForm), Place(&loose));
  loose.BringToFront();
  EXPECT_EQ(Place(&loose), 0);
  // An owned window coming forward takes nothing with it.
  owned.BringToFront();
  EXPECT_LT(Place(&ownedByOwned), Place(&owned));
  EXPECT_LT(Place(&owned), Place(&loose));
  EXPECT_LT(Place(&loose), Place(mainForm));
}

}  // namespace
