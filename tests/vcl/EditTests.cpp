#include "WindowTestSupport.h"

namespace {

// A control on the system's edit window, as the line edit makes one.
class Field : public TWinControl {
 public:
  explicit Field(TComponent* o) : TWinControl(o) { TabStop = true; }
  int Changes = 0;
  void CreateParams(TCreateParams& p) override {
    TWinControl::CreateParams(p);
    p.SubclassName = u"EDIT";
    p.Style |= ES_AUTOHSCROLL | ES_MULTILINE | Extra;
  }
  void Dispatch(TMessage& m) override {
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == EN_CHANGE) ++Changes;
    TWinControl::Dispatch(m);
  }
  uint32_t Extra = 0;
};

TEST_F(LayerTest, EditTakesTypingSelectionAndUndo) {
  TForm* f = MakeForm();
  auto* e = new Field(f);
  e->SetParent(f);
  e->SetBounds(10, 10, 120, 24);
  e->SetFocus();
  Application->InjectText("ab中");
  Application->InjectKeyDown(VK_BACK);
  Application->InjectText("c");
  Application->ProcessMessages();
  EXPECT_EQ(e->Text(), u"abc");
  EXPECT_EQ(e->Changes, 5);
  // Text the program sets sends no change notice.
  e->SetText(u"hello");
  EXPECT_EQ(e->Changes, 5);
  e->Perform(EM_SETSEL, 1, 3);
  DWORD a = 0, b = 0;
  e->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  Application->InjectText("X");
  Application->ProcessMessages();
  EXPECT_EQ(e->Text(), u"hXlo");
  EXPECT_EQ(e->Perform(EM_CANUNDO), 1);
  e->Perform(EM_UNDO);
  EXPECT_EQ(e->Text(), u"hello");
  // Copy and paste through the clipboard; return inserts nothing in one line.
  e->Perform(EM_SETSEL, 0, -1);
  e->Perform(WM_COPY);
  e->Perform(EM_SETSEL, 5, 5);
  e->Perform(WM_PASTE);
  Application->InjectKeyDown(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(e->Text(), u"hellohello");
  // A new window for new styles keeps the text.
  e->Extra = ES_PASSWORD;
  e->RecreateWnd();
  EXPECT_EQ(e->Text(), u"hellohello");
  EXPECT_TRUE(e->Focused());
  delete f;
}

TEST_F(LayerTest, EditNumberStyleAndPassword) {
  TForm* f = MakeForm();
  auto* e = new Field(f);
  e->Extra = ES_NUMBER;
  e->SetParent(f);
  e->SetBounds(10, 10, 120, 24);
  int beeps = 0;
  vcl::SetBeepHook([&](uint32_t) { ++beeps; });
  e->SetFocus();
  Application->InjectText("1a2");
  Application->ProcessMessages();
  EXPECT_EQ(e->Text(), u"12");
  EXPECT_EQ(beeps, 1);
  vcl::SetBeepHook(nullptr);
  e->Perform(EM_SETPASSWORDCHAR, 0x25CF);
  e->Perform(EM_SETSEL, 0, -1);
  e->Perform(WM_COPY);  // a password is never copied
  EXPECT_EQ(Application->Backend()->ClipboardText() == "12", false);
  // Clicking places the caret; the press focuses the field first.
  auto* other = new Field(f);
  other->SetParent(f);
  other->SetBounds(10, 50, 120, 24);
  Application->InjectClick(115, 155);
  Application->ProcessMessages();
  EXPECT_TRUE(other->Focused());
  delete f;
}

// A window made again for other styles is a new edit window: the old one's password
// character goes with it, the text stays.
TEST_F(LayerTest, ARecreatedEditStartsAfresh) {
  TForm* f = MakeForm();
  auto* e = new Field(f);
  e->Extra = ES_PASSWORD;
  e->SetParent(f);
  e->SetBounds(10, 10, 120, 24);
  e->SetText(u"secret");
  Application->Backend()->SetClipboardText("");
  e->Perform(EM_SETSEL, 0, -1);
  e->Perform(WM_COPY);
  EXPECT_EQ(Application->Backend()->ClipboardText(), "");
  e->Extra = 0;
  e->RecreateWnd();
  EXPECT_EQ(e->Text(), u"secret");
  e->Perform(EM_SETSEL, 0, -1);
  e->Perform(WM_COPY);
  EXPECT_EQ(Application->Backend()->ClipboardText(), "secret");
  delete f;
}

}  // namespace
