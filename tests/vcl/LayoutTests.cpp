/*
 * Feeds layout text to vcl::LoadLayout and checks the controls that come out, by their properties,
 * their behaviour and the pixels they paint. A TLayoutBinder links text to code: its fields map
 * tells the loader which member pointer receives a named object, and its connect callback attaches
 * event handlers by name. A test fills the binder, loads into a form it has made, then reads the
 * bound pointers. Refused layouts are judged by the error text, which names the faulty line where
 * there is one.
 */
#include "Art.h"
#include "Layout.h"
#include "WindowTestSupport.h"

namespace {

// The first line is a comment in the layout language, and the doubled quote in the label's caption
// stands for a single one. Nesting gives the parent: the image and the label sit in the panel, the
// panel in the form.
const char* kBox = R"(# The message box, every value written out.
object MessageForm: TForm
  ClientWidth = 314
  ClientHeight = 140
  BorderStyle = bsNone
  BorderIcons = []
  KeyPreview = True
  Scaled = False
  ShowHint = True
  DoubleBuffered = True
  Position = poScreenCenter
  Font.Name = 'Tahoma'
  Font.Height = -11
  Font.Color = 1518396
  OnCreate = FormCreate
  OnKeyDown = FormKeyDown
  object m_panGeneral: TPanel
    Align = alClient
    Color = 5064257
    ParentBackground = False
    Caption = ''
    object m_iconError: TImage
      Left = 6
      Top = 6
      Width = 28
      Height = 28
      AutoSize = True
      Picture = resource 'IconError'
    end
    object m_lblMessage: TLabel
      Left = 23
      Top = 34
      Width = 273
      Height = 65
      AutoSize = False
      Alignment = taCenter
      Layout = tlCenter
      WordWrap = True
      ShowAccelChar = False
      Caption = '确定要放弃恢复工程吗？ It''s kept.'
      Font.Name = 'Tahoma'
      Font.Height = -11
      Font.Color = 12429980
    end
  end
end
)";

struct BoxForm : TForm {
  explicit BoxForm(TComponent* o) : TForm(o) {}
  TPanel* m_panGeneral = nullptr;
  TImage* m_iconError = nullptr;
  TLabel* m_lblMessage = nullptr;
  int created = 0;
  // The slots point into this form and connect captures it, so the binder must not be used after
  // the form is gone. The casts adjust no address: the loader writes a TComponent pointer straight
  // into a member of a derived type.
  vcl::TLayoutBinder Binder() {
    vcl::TLayoutBinder b;
    b.fields["m_panGeneral"] = reinterpret_cast<TComponent**>(&m_panGeneral);
    b.fields["m_iconError"] = reinterpret_cast<TComponent**>(&m_iconError);
    b.fields["m_lblMessage"] = reinterpret_cast<TComponent**>(&m_lblMessage);
    b.connect = [this](TComponent* t, const std::string& ev, const std::string& h) {
      if (t == this && ev == "OnCreate" && h == "FormCreate") {
        OnCreate = [this](TObject*) { ++created; };
        return true;
      }
      if (t == this && ev == "OnKeyDown" && h == "FormKeyDown") {
        OnKeyDown = [this](TObject*, WORD& k, TShiftState) {
          if (k == VK_ESCAPE) SetModalResult(mrCancel);
        };
        return true;
      }
      // False tells the loader that no handler has this name, which makes the load fail.
      return false;
    };
    return b;
  }
};

TEST_F(LayerTest, LayoutBuildsTheFormWithEveryValue) {
  // Must come before the load, because the layout's Picture line looks up IconError by name.
  RegisterArtResources();
  auto* f = new BoxForm(nullptr);
  auto binder = f->Binder();
  std::string err;
  ASSERT_TRUE(vcl::LoadLayout(f, kBox, binder, err)) << err;
  // The load itself has already fired OnCreate, so the AfterConstruction call below must not fire
  // it a second time.
  EXPECT_EQ(f->created, 1);
  f->AfterConstruction();
  EXPECT_EQ(f->created, 1);  // once only
  EXPECT_EQ(f->ClientWidth(), 314);
  EXPECT_TRUE(f->KeyPreview);
  EXPECT_EQ(f->Font()->Color(), 1518396);
  ASSERT_NE(f->m_panGeneral, nullptr);
  // The panel has no bounds in the text; alClient stretches it over the form's 314 x 140 client
  // area.
  EXPECT_EQ(f->m_panGeneral->BoundsRect(), TRect(0, 0, 314, 140));
  ASSERT_NE(f->m_lblMessage, nullptr);
  EXPECT_EQ(f->m_lblMessage->Parent(), f->m_panGeneral);
  EXPECT_EQ(f->m_lblMessage->Caption(), u"确定要放弃恢复工程吗？ It's kept.");
  EXPECT_EQ(f->m_lblMessage->Width(), 273);
  EXPECT_EQ(f->m_lblMessage->Alignment, taCenter);
  EXPECT_EQ(f->m_lblMessage->Name, u"m_lblMessage");
  ASSERT_NE(f->m_iconError, nullptr);
  EXPECT_EQ(f->m_iconError->Picture()->Width(), 28);
  EXPECT_EQ(f->Name, u"MessageForm");
  // Queued before ShowModal, which blocks until a modal result is set: its loop delivers the key,
  // FormKeyDown sets mrCancel, and the loop ends.
  Application->InjectKeyDown(VK_ESCAPE);
  EXPECT_EQ(f->ShowModal(), mrCancel);
  delete f;
}

TEST(Layout, FaultsNameTheLine) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"object F: TForm\n  Widht = 3\nend\n", "line 2: cannot set Widht"},
      {"object F: TForm\n  object X: TNoSuch\n  end\nend\n", "line 2: unknown class TNoSuch"},
      {"object F: TForm\n  OnClick = Nowhere\nend\n", "line 2: no handler Nowhere"},
      {"object F: TForm\n  Caption = 'open\nend\n", "line 2: bad value"},
      {"object F: TForm\n  Align = alSideways\nend\n", "line 2: cannot set Align"},
      {"object F: TForm\n", "missing end"},
      {"object F: TForm\n  object L: TLabel\n    object M: TLabel\n    end\n  end\nend\n", "line 3: M has no window"},
  };
  for (const Case& c : cases) EXPECT_TRUE(LayoutRefused(c.text, c.want));
}

// The layer's up-down goes by its namespace, leaving "TUpDown" to the program's own class.
TEST(Layout, TheLayersUpDownIsNamedByItsNamespace) {
  const char* text =
      "object F: TForm\n  object m_udTempo: vcl::TUpDown\n    Width = 16\n    Max = 200\n"
      "    Position = 75\n    Orientation = udHorizontal\n  end\nend\n";
  auto* f = new TForm(nullptr);
  vcl::TUpDown* ud = nullptr;
  vcl::TLayoutBinder b;
  b.fields["m_udTempo"] = reinterpret_cast<TComponent**>(&ud);
  std::string err;
  ASSERT_TRUE(vcl::LoadLayout(f, text, b, err)) << err;
  ASSERT_NE(ud, nullptr);
  EXPECT_EQ(ud->Max, 200);
  EXPECT_EQ(ud->Position, 75);
  EXPECT_EQ(ud->Orientation, udHorizontal);
  EXPECT_EQ(ud->Width(), 16);
  delete f;
  f = new TForm(nullptr);
  std::string plain = "object F: TForm\n  object U: TUpDown\n  end\nend\n";
  // A refused load leaves the form with the caller, who still deletes it.
  EXPECT_FALSE(vcl::LoadLayout(f, plain, b, err));
  EXPECT_NE(err.find("unknown class TUpDown"), std::string::npos) << err;
  delete f;
}

}  // namespace

// A column head: a box in its brush, framed by its pen, named with the layout's values.
TEST_F(LayerTest, ShapeDrawsItsBoxWithItsBrushAndPen) {
  const char* text = R"(object F: TForm
  ClientWidth = 80
  ClientHeight = 40
  Color = 0
  object m_shpHead: TShape
    Left = 10
    Top = 5
    Width = 50
    Height = 21
    Brush.Color = 2433053
    Pen.Color = 8092539
  end
end
)";
  struct ShapeForm : TForm {
    explicit ShapeForm(TComponent* o) : TForm(o) {}
    TShape* m_shpHead = nullptr;
  };
  auto* f = new ShapeForm(nullptr);
  vcl::TLayoutBinder b;
  b.fields["m_shpHead"] = reinterpret_cast<TComponent**>(&f->m_shpHead);
  std::string err;
  ASSERT_TRUE(vcl::LoadLayout(f, text, b, err)) << err;
  ASSERT_NE(f->m_shpHead, nullptr);
  EXPECT_EQ(f->m_shpHead->Shape(), stRectangle);
  EXPECT_EQ(f->m_shpHead->Brush()->Color, 2433053);
  f->SetBounds(100, 100, 80, 40);
  f->Show();
  Application->ProcessMessages();
  auto px = Application->WindowPixels(f);
  EXPECT_EQ(Argb(px, 10, 5), Rgb(8092539));   // the frame's corner
  // The far edges are exclusive: 10 + 50 - 1 = 59 and 5 + 21 - 1 = 25. Columns 9 and 60 therefore
  // already belong to the form.
  EXPECT_EQ(Argb(px, 59, 25), Rgb(8092539));  // and the opposite one
  EXPECT_EQ(Argb(px, 30, 15), Rgb(2433053));  // inside, the brush
  EXPECT_EQ(Argb(px, 9, 15), Rgb(0));         // outside, the form
  EXPECT_EQ(Argb(px, 60, 15), Rgb(0));
  // A brush changed in code shows at the next paint; a clear pen leaves no frame.
  f->m_shpHead->Brush()->Color = clRed;
  f->m_shpHead->Pen()->Style = psClear;
  // Called once after both edits and before the messages run, so the repaint shows the new brush
  // and pen together.
  f->m_shpHead->Changed();
  Application->ProcessMessages();
  px = Application->WindowPixels(f);
  // This corner held the pen's colour before; with the pen clear the brush fills the box to its
  // edge.
  EXPECT_EQ(Argb(px, 10, 5), Rgb(clRed));
  EXPECT_EQ(Argb(px, 30, 15), Rgb(clRed));
  delete f;
}

TEST(Layout, AShapeRefusesAFigureItDoesNotDraw) {
  EXPECT_TRUE(LayoutRefused("object F: TForm\n  object S: TShape\n    Shape = stStar\n  end\nend\n", "line 3: cannot set Shape"));
}
