// The line edit: typing rules, placeholder, password, paste, and the frame by pixels, through
// the layer's key and text input.
#include "ControlsFixture.h"

namespace {

// These tests put line edits on one shared form, feed them characters, keys and clipboard text
// through the application, and compare text, selection, change count and pixels. Field makes the
// form on its first call, stacks the fields below each other and ties their OnChange to one common
// counter, so a test with several fields counts them together and zeroes the counter where only
// the next step matters. TearDown deletes the form before the base class cleans up.
class LineEdits : public ControlsTest {
 protected:
  // A field at (10, 10) on a black form at (100, 100).
  TLineEdit* Field(int w = 124, int h = 24) {
    if (!form) form = MakeForm(300, 120);
    auto* e = new TLineEdit(form);
    e->SetParent(form);
    // The first field has its top at 10, the second at 50 and the third at 90; a fourth would
    // start at 130, below the 120 given as the form's height.
    e->SetBounds(10, 10 + 40 * fields++, w, h);
    e->OnChange = [this, e](TObject* s) {
      if (s == e) ++changes;
    };
    return e;
  }
  void TearDown() override {
    delete form;
    // The hook set in EnterBeeps refers to a local variable of that test, so it must not stay in
    // place for the next one.
    vcl::SetBeepHook(nullptr);
    ControlsTest::TearDown();
  }
  TForm* form = nullptr;
  int fields = 0, changes = 0;
};

// One row of the typing table. A limit of -1 means none. maxLength counts UTF-16 units, so U+1D11E
// needs room for two: after "ab" it is refused whole at a limit of 3, and at 4 it goes in and
// counts two changes.
struct Typing {
  const char* what;
  int maxLength, numberMax, numberMin;
  bool numbersOnly;
  const char16_t* start;  // set before typing
  int caret;              // -1: at the end
  const char* typed;
  const char16_t* shown;
  int changes;  // by the typing alone
};

TEST_F(LineEdits, TypingRules) {
  // Each character is judged against the text it would produce, and a refused one does not stop
  // those after it. Typing "250" with a maximum of 200 accepts 2 and 25, then refuses 250, which
  // leaves "25" and two changes. The minimum of 50 plays no part while typing. With a maximum set,
  // a zero may not go in front of other digits or after a lone zero; without one, "007123" is only
  // cut by the length.
  const Typing cases[] = {
      {"tempo field", 3, 200, 50, true, u"", -1, "250", u"25", 2},
      {"first zero", 500, 9999, -1, true, u"", -1, "00", u"0", 1},
      {"zero in front", 500, 9999, -1, true, u"12", 0, "0", u"12", 0},
      {"zero after zero", 500, 9999, -1, true, u"0", -1, "07", u"07", 1},
      {"past the maximum", 500, 999, -1, true, u"999", -1, "9", u"999", 0},
      {"no maximum, no zero rule", 5, -1, -1, true, u"", -1, "007123", u"00712", 5},
      {"digits only", 500, -1, -1, true, u"", -1, "1a 2-", u"12", 2},
      {"plain text to the limit", 4, -1, -1, false, u"", -1, "abcdef", u"abcd", 4},
      {"spaces count too", 4, -1, -1, false, u"ab", -1, "    ", u"ab  ", 2},
      {"a character stays whole", 3, -1, -1, false, u"ab", -1, "\xF0\x9D\x84\x9E", u"ab", 0},
      {"a whole character fits", 4, -1, -1, false, u"ab", -1, "\xF0\x9D\x84\x9E", u"ab\U0001D11E", 2},
      {"not a number: digits refused", 500, 100, -1, true, u"1x", -1, "5", u"1x", 0},
      {"past 32 bits: refused", 500, 9999, -1, true, u"99999999999", -1, "1", u"99999999999", 0},
      {"no limit past 32 bits", 500, -1, -1, true, u"99999999999", -1, "1", u"999999999991", 1},
  };
  for (const Typing& t : cases) {
    TLineEdit* e = Field();
    e->SetMaxLength(t.maxLength);
    e->SetNumbersOnly(t.numbersOnly);
    e->SetNumberMax(t.numberMax);
    // The maximum has to be set first, because a minimum given while there is no maximum is stored
    // as -1.
    e->SetNumberMin(t.numberMin);
    e->SetText(t.start);
    e->SetFocus();
    e->SetSelStart(t.caret < 0 ? int(e->GetText().size()) : t.caret);
    // Zeroed only now, since SetText on a field with a window can itself count as a change.
    changes = 0;
    Application->InjectText(t.typed);
    Application->ProcessMessages();
    EXPECT_EQ(e->GetText(), UnicodeString(t.shown)) << t.what;
    EXPECT_EQ(changes, t.changes) << t.what;
    delete e;
    // Puts the next case's field back at the top; otherwise the later ones would be placed below
    // the form's edge.
    fields = 0;
  }
}

TEST_F(LineEdits, LeavingRaisesToTheMinimum) {
  TLineEdit* tempo = Field();
  TLineEdit* other = Field();
  tempo->SetMaxLength(3);
  tempo->SetNumbersOnly(true);
  tempo->SetNumberMax(200);
  tempo->SetNumberMin(50);
  tempo->SetFocus();
  Application->InjectText("250");
  Application->ProcessMessages();
  EXPECT_EQ(tempo->GetText(), u"25");
  EXPECT_EQ(changes, 2);
  // The minimum is applied as the focus leaves, before any messages are processed. The 25 becomes
  // 50, which counts as the third change after the two from typing.
  other->SetFocus();
  EXPECT_EQ(tempo->GetText(), u"50");
  EXPECT_EQ(changes, 3);
  // A text that is no number is left alone.
  tempo->SetText(u"4x");
  tempo->SetFocus();
  other->SetFocus();
  EXPECT_EQ(tempo->GetText(), u"4x");
}

TEST_F(LineEdits, LimitsAsStored) {
  TLineEdit* e = Field();
  // Lengths outside 1 to 500 are stored as 500: both 0 and 501 end there, while 16 is kept.
  e->SetMaxLength(0);
  EXPECT_EQ(e->MaxLength(), 500);
  e->SetMaxLength(501);
  EXPECT_EQ(e->MaxLength(), 500);
  e->SetMaxLength(16);
  EXPECT_EQ(e->MaxLength(), 16);
  e->SetNumberMin(50);
  EXPECT_EQ(e->NumberMin(), -1);  // no maximum: no minimum either
  e->SetNumberMax(200);
  e->SetNumberMin(300);
  // A minimum above the maximum is lowered to it, here from 300 to 200.
  EXPECT_EQ(e->NumberMin(), 200);
}

TEST_F(LineEdits, PastePassesTheTypingRules) {
  TLineEdit* e = Field();
  e->SetMaxLength(4);
  e->SetNumbersOnly(true);
  e->SetNumberMax(5000);
  e->SetFocus();
  // Unlike typing, a paste is taken or refused as a whole. "12a" leaves nothing, although typing
  // it would keep 12. "123456" is cut to four characters first, and 1234 is within 5000; "9999"
  // fits the length but not the maximum.
  struct Paste {
    const char* clip;
    const char16_t* shown;
  } pastes[] = {
      {"12a", u""},         // not all digits
      {"123456", u"1234"},  // cut to what MaxLength leaves, then within the maximum
      {"9999", u""},        // above the maximum
      {"", u""},
  };
  for (const Paste& p : pastes) {
    e->SetText(u"");
    Application->Backend()->SetClipboardText(p.clip);
    Application->InjectKeyDown('V', ssCtrl);
    Application->InjectKeyUp('V');
    Application->ProcessMessages();
    EXPECT_EQ(e->GetText(), UnicodeString(p.shown)) << p.clip;
  }
  // Shift+Insert and the method take the same way; a plain field cuts to what is left.
  TLineEdit* plain = Field();
  plain->SetMaxLength(5);
  plain->SetText(u"ab");
  plain->SetFocus();
  plain->SetSelStart(2);
  // There is room for 5 - 2 = 3 characters. The result "abcde" shows that the line break is
  // dropped before the cut, as it would otherwise have used up two of the three places.
  Application->Backend()->SetClipboardText("c\r\nde\xF0\x9D\x84\x9E");
  Application->InjectKeyDown(VK_INSERT, ssShift);
  Application->InjectKeyUp(VK_INSERT);
  Application->ProcessMessages();
  EXPECT_EQ(plain->GetText(), u"abcde");
  plain->SetText(u"ab");
  plain->SetSelStart(2);
  Application->Backend()->SetClipboardText("cd\xF0\x9D\x84\x9E");
  plain->PasteFromClipboard();
  EXPECT_EQ(plain->GetText(), u"abcd");  // the last character would be split: left out
  plain->SetText(u"ab");
  plain->SetSelStart(0);
  // Selected text is about to be replaced, so it does not use up room: all five characters of
  // "xyz12" fit. The paste counts as one change, not one per character.
  plain->SetSelLength(2);
  EXPECT_EQ(plain->GetSelText(), u"ab");
  Application->Backend()->SetClipboardText("xyz12");
  changes = 0;
  plain->PasteFromClipboard();
  EXPECT_EQ(plain->GetText(), u"xyz12");
  EXPECT_EQ(changes, 1);
}

TEST_F(LineEdits, CtrlASelectsAndCtrlCAlsoCopies) {
  TLineEdit* e = Field();
  e->SetText(u"hello");
  e->SetFocus();
  e->SetSelStart(2);
  // A marker that shows whether Ctrl+A touches the clipboard; it must still be there afterwards.
  Application->Backend()->SetClipboardText("before");
  Application->InjectKeyDown('A', ssCtrl);
  Application->InjectKeyUp('A');
  Application->ProcessMessages();
  EXPECT_EQ(e->GetSelStart(), 0);
  EXPECT_EQ(e->GetSelLength(), 5);
  EXPECT_EQ(Application->Backend()->ClipboardText(), "before");
  // Leaves only a caret and no selection, so the five selected characters found after Ctrl+C were
  // selected by the key itself before it copied.
  e->SetSelStart(2);
  Application->InjectKeyDown('C', ssCtrl);
  Application->InjectKeyUp('C');
  Application->ProcessMessages();
  EXPECT_EQ(e->GetSelLength(), 5);
  EXPECT_EQ(Application->Backend()->ClipboardText(), "hello");
  EXPECT_EQ(e->GetText(), u"hello");
  // Nothing leaves a password field.
  TLineEdit* pass = Field();
  pass->SetPasswordChar(u'*');
  pass->SetText(u"secret");
  pass->SetFocus();
  Application->InjectKeyDown('C', ssCtrl);
  Application->InjectKeyUp('C');
  Application->ProcessMessages();
  // Ctrl+C still selects the whole password, but the clipboard keeps the text copied from the
  // other field.
  EXPECT_EQ(pass->GetSelLength(), 6);
  EXPECT_EQ(Application->Backend()->ClipboardText(), "hello");
}

TEST_F(LineEdits, APasswordShowsDots) {
  TLineEdit* pass = Field();
  TLineEdit* dots = Field();
  // The character only switches the password look on; what is drawn is U+25CF, not the asterisk
  // given here.
  pass->SetPasswordChar(u'*');
  pass->SetText(u"ab");
  dots->SetText(u"\u25CF\u25CF");
  auto s = Application->WindowPixels(form);
  // Both fields sit in the same picture of the form, 40 pixels apart, and neither was given the
  // focus. A password of two characters must match two typed dots at every pixel.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 124; ++x)
      ASSERT_EQ(s->Pixel(10 + x, 10 + y), s->Pixel(10 + x, 50 + y)) << x << "," << y;
  EXPECT_EQ(pass->GetText(), u"ab");
}

TEST_F(LineEdits, ThePlaceholder) {
  TLineEdit* e = Field();
  TLineEdit* other = Field();
  e->SetHintText(u"请输入用户名");
  e->SetHintColor(0x00594D43);
  TLabel* hint = e->HintLabel();
  EXPECT_EQ(hint->Parent(), e);
  EXPECT_EQ(hint->Caption(), u"请输入用户名");
  EXPECT_TRUE(hint->Visible());
  EXPECT_TRUE(InkedWith(e, TRect(4, 2, 120, 22), 0x00C4B4A8, 0x00594D43));
  // Gaining the focus hides the placeholder, but setting a text decides anew by whether that text
  // is empty, so an empty text brings it back even while the field has the focus.
  e->SetFocus();
  EXPECT_FALSE(hint->Visible());
  e->SetText(u"");  // with the focus: shown over the caret
  EXPECT_TRUE(hint->Visible());
  e->SetText(u"x");
  EXPECT_FALSE(hint->Visible());
  e->SetText(u"");
  other->SetFocus();
  EXPECT_TRUE(hint->Visible());
  // A press on the placeholder focuses the field.
  Application->InjectClick(110 + hint->Left() + 2, 110 + hint->Top() + 2);
  // The click used screen coordinates: 100 for the form plus 10 for the field, then the label's
  // own offset inside the field.
  Application->ProcessMessages();
  EXPECT_TRUE(e->Focused());
  EXPECT_FALSE(hint->Visible());
}

TEST_F(LineEdits, TextKeptWithoutAndOverWindows) {
  auto* e = new TLineEdit(nullptr);
  e->OnChange = [this](TObject*) { ++changes; };
  e->SetText(u"kept");
  // Without a window the field only keeps the text and reports nothing. The change is reported
  // when a parent brings the first window and the text goes into it.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(e->GetText(), u"kept");
  if (!form) form = MakeForm(300, 120);
  e->SetParent(form);
  EXPECT_TRUE(e->HandleAllocated());
  EXPECT_EQ(e->GetText(), u"kept");
  EXPECT_EQ(changes, 1);  // put into the first window
  EXPECT_FALSE(e->HintLabel()->Visible());
  e->SetFocus();
  e->SetSelStart(4);
  Application->InjectText("!");
  Application->ProcessMessages();
  e->SetNumbersOnly(true);  // a new window
  // The text survives the new window although it is not all digits, as the digit rule judges input
  // and not what is already there. Focus is kept as well.
  EXPECT_EQ(e->GetText(), u"kept!");
  EXPECT_TRUE(e->Focused());
  e->SetPasswordChar(u'*');
  e->SetPasswordChar(0);
  EXPECT_EQ(e->Text(), u"kept!");
  // One change from the first window and one from the typed "!"; the later switches of digits and
  // password character add none.
  EXPECT_EQ(changes, 2);
}

TEST_F(LineEdits, EnterBeeps) {
  TLineEdit* e = Field();
  int beeps = 0;
  // Any type other than 0 adds 100, so a total of 1 proves exactly one beep of type 0.
  vcl::SetBeepHook([&](uint32_t type) { beeps += type == 0 ? 1 : 100; });
  e->SetText(u"12");
  e->SetFocus();
  Application->InjectKeyDown(VK_RETURN);
  Application->InjectKeyUp(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(e->GetText(), u"12");
  // Characters that break the rules go silently.
  e->SetNumbersOnly(true);
  Application->InjectText("a");
  Application->ProcessMessages();
  // A read-only field takes Enter without a beep, so the count stays at the 1 from the first
  // press.
  e->SetReadOnly(true);
  Application->InjectKeyDown(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(beeps, 1);
}

TEST_F(LineEdits, FrameCornersAndShadowRamp) {
  TLineEdit* e = Field();
  // The ramp runs from the shadow colour at step 0 to the field's colour at step 3. Step 1 lies
  // just under half way: the highest byte goes from 0x4C to 0x85, which is 57 of the 120 up to
  // 0xC4.
  EXPECT_EQ(e->ShadowRamp(0), TColor(0x004C463F));
  EXPECT_EQ(e->ShadowRamp(1), TColor(0x00857A71));
  EXPECT_EQ(e->ShadowRamp(3), TColor(0x00C4B4A8));
  EXPECT_EQ(PixelOf(e, 0, 0), TColor(clBlack));  // the rounded corner shows the form
  // Of the four corners only the top left one shows the form; the other three carry the border
  // colour.
  EXPECT_EQ(PixelOf(e, 1, 0), TColor(0x005F5954));
  EXPECT_EQ(PixelOf(e, 123, 0), TColor(0x005F5954));
  EXPECT_EQ(PixelOf(e, 0, 23), TColor(0x005F5954));
  EXPECT_EQ(PixelOf(e, 123, 23), TColor(0x005F5954));
  EXPECT_EQ(PixelOf(e, 1, 1), e->ShadowRamp(0));
  EXPECT_EQ(PixelOf(e, 60, 1), e->ShadowRamp(0));
  EXPECT_EQ(PixelOf(e, 122, 22), e->ShadowRamp(0));
  EXPECT_EQ(PixelOf(e, 2, 2), e->ShadowRamp(1));
  EXPECT_EQ(PixelOf(e, 60, 2), e->ShadowRamp(1));
  EXPECT_EQ(PixelOf(e, 2, 21), e->ShadowRamp(1));
  EXPECT_EQ(PixelOf(e, 121, 2), e->ShadowRamp(1));
  EXPECT_EQ(PixelOf(e, 3, 3), e->ShadowRamp(2));
  EXPECT_EQ(PixelOf(e, 60, 3), e->ShadowRamp(2));
  EXPECT_EQ(PixelOf(e, 3, 21), e->ShadowRamp(2));
  // The ramp falls inwards from the top and left. On the right only the ring next to the border is
  // shaded, so x 121 has the plain field colour once it is below the top rows.
  EXPECT_EQ(PixelOf(e, 121, 5), TColor(0x00C4B4A8));
  EXPECT_EQ(PixelOf(e, 60, 12), TColor(0x00C4B4A8));
  // New colours make a new ramp.
  e->SetShadowColor(0x00000000);
  e->SetColor(0x00EDE8E4);
  EXPECT_EQ(e->ShadowRamp(0), TColor(0x00000000));
  EXPECT_EQ(e->ShadowRamp(3), TColor(0x00EDE8E4));
  EXPECT_EQ(PixelOf(e, 1, 1), TColor(0x00000000));
  // The border colour is separate from the ramp and changes only the outer line.
  e->SetBorderColor(0x000000FF);
  EXPECT_EQ(PixelOf(e, 1, 0), TColor(0x000000FF));
}

TEST_F(LineEdits, TheLineIsCentredAndTheSizeHasAMinimum) {
  TLineEdit* e = Field();
  TEXTMETRIC tm{};
  GetTextMetricsOf(*e->Font(), &tm);
  TRect r;
  e->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r, TRect(4, (24 - tm.tmHeight) / 2, 120, 24));
  EXPECT_EQ(e->HintLabel()->Top(), (24 - tm.tmHeight) / 2);
  e->SetBounds(10, 10, 10, 5);
  // The requested 10 by 5 is raised to a width of 20 and to the line height plus 4.
  EXPECT_EQ(e->Height(), tm.tmHeight + 4);
  EXPECT_EQ(e->Width(), 20);
}

}  // namespace
