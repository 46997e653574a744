// The help centre by injected input: the panel's rows from the stores (as a table of texts),
// its kept scroll positions and the wheel, the question box with its placeholder, the size
// modes, the drag by the caption band, the tabs' messages, and a question submitted to the
// local service as well as a failed submission.
#include "HelpFormUnit.h"
#include "OnlineFixture.h"

namespace {

using namespace onlinetest;

// An empty answer stands for a question nobody has answered yet; the panel then shows a fixed text
// in its place.
struct Entry {
  std::string question, answer;
};
// Plain globals, because the fakes are bound as bare functions and cannot reach the fixture. SetUp
// empties both lists, so a test fills them before it opens or refreshes the form.
std::vector<Entry> g_faq, g_own;

// Works as a count query and as a fetch. Without entries it just reports the size of the list.
// With entries, *count is read first as the capacity and then overwritten with the full size: a
// capacity of 2 over a list of 3 copies two entries and reports 3.
int32_t FakeQnA(int32_t* count, QnAEntry* entries, bool own, int32_t) {
  const std::vector<Entry>& list = own ? g_own : g_faq;
  if (entries)
    for (size_t i = 0; i < list.size() && int32_t(i) < *count; ++i) {
      hm::CopyToField(entries[i].question, sizeof entries[i].question, list[i].question);
      hm::CopyToField(entries[i].answer, sizeof entries[i].answer, list[i].answer);
    }
  *count = int32_t(list.size());
  return 0;
}

// What FakeSubmit answers. Any value but 0 is a failure and leaves g_own as it was.
int32_t g_submitStatus = 0;
std::vector<std::string> g_submitted;
// Records each question it is given, the refused ones too, so a test can tell a failed submission
// from one never sent. An accepted question joins g_own without an answer, as a later FakeQnA call
// will report it.
int32_t FakeSubmit(int32_t, const char* question) {
  g_submitted.push_back(question);
  if (g_submitStatus == 0) g_own.push_back({question, ""});
  return g_submitStatus;
}

using RowTexts = std::vector<std::string>;

class HelpTest : public OnlineTest {
 protected:
  // The base fixture is set up first, then the fakes are bound, so a test that needs the real
  // client can bind it over them in its own body.
  void SetUp() override {
    OnlineTest::SetUp();
    g_faq.clear();
    g_own.clear();
    g_submitted.clear();
    g_submitStatus = 0;
    CS_GetQnA = FakeQnA;
    CS_SubmitQnA = FakeSubmit;
  }
  void TearDown() override {
    // The form goes before the calls are unbound and before the base fixture is torn down.
    // Deleting a null form is fine for a test that opened none.
    delete form;
    CS_GetQnA = nullptr;
    CS_SubmitQnA = nullptr;
    OnlineTest::TearDown();
  }
  // Handles the pending messages before returning, so the checks see the window settled. TearDown
  // deletes the one form kept here, so a second call in the same test would lose the first form.
  THelpForm* Open() {
    form = new THelpForm(main);
    form->Show();
    Application->ProcessMessages();
    return form;
  }
  // The rows as "kind:text".
  std::vector<std::string> Rows() const {
    // The kind goes in front of the text so that one comparison covers both: 1 is a question's
    // first line, 2 an answer's, and 0 a separator or a continuation line.
    std::vector<std::string> out;
    for (const tagLineString* r : form->Panel()->Rows()) out.push_back(std::to_string(r->kind) + ":" + vcl::ToUtf8(r->text));
    return out;
  }
  THelpForm* form = nullptr;
};

TEST_F(HelpTest, TheRowsOfTheEntries) {
  Open();
  // The text is 63 pixels narrower than the panel. That is why the case with a panel width of 63
  // below has a text width of 0.
  EXPECT_EQ(form->Panel()->TextWidth(), 697 - 63);
  struct Case {
    const char* what;
    std::vector<Entry> faq;
    int panelWidth;
    RowTexts rows;
  } cases[] = {
      {"a question and its answer", {{"Q1", "A1"}}, 697, {"1:Q1", "2:A1"}},
      {"two entries and a separator", {{"a", "b"}, {"c", "d"}}, 697, {"1:a", "2:b", "0:", "1:c", "2:d"}},
      {"no answer yet", {{"q", ""}}, 697, {"1:q", "2:暂时还没有答复"}},
      {"no question", {{"", "only"}}, 697, {"2:only"}},
      // The line feed ends a line; the one after it opens the next line.
      {"A, two line feeds, B", {{"A\n\nB", "x"}}, 697, {"1:A", "0:\nB", "2:x"}},
      {"a leading line feed", {{"\nA", "x"}}, 697, {"1:", "0:A", "2:x"}},
      {"width 0: a character a line after an empty one", {{"abc", "d"}}, 63, {"1:", "0:a", "0:b", "0:c", "2:", "0:d"}},
  };
  for (const Case& c : cases) {
    g_faq = c.faq;
    // The bounds are set before Refresh because the rows are wrapped to the width the panel has at
    // that moment. Refresh also fetches the entries again, which brings in the new g_faq.
    form->Panel()->SetBounds(40, 67, c.panelWidth, 320);
    form->Panel()->Refresh();
    EXPECT_EQ(Rows(), c.rows) << c.what;
  }
  // Wrapped at the text width, each continuation line opening with a character.
  g_faq = {{std::string(200, 'w'), "z"}};
  form->Panel()->SetBounds(40, 67, 697, 320);
  form->Panel()->Refresh();
  const auto& rows = form->Panel()->Rows();
  ASSERT_GT(rows.size(), 2u);
  // A bitmap of one pixel is enough, since it serves only to measure text in the panel's own font.
  TBitmap measure;
  measure.SetSize(1, 1);
  measure.Canvas()->Font()->Assign(*form->Panel()->Font());
  size_t joined = 0;
  // Stops one short of the end: the last row is the answer "z", and the rows before it are the
  // wrapped question.
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    // A continuation line's first character is not measured.
    EXPECT_LT(measure.Canvas()->TextWidth(rows[i]->text.substr(i == 0 ? 0 : 1)), form->Panel()->TextWidth()) << i;
    joined += rows[i]->text.size();
  }
  // The pieces add up to the 200 characters put in, so wrapping neither drops nor doubles one at a
  // line break.
  EXPECT_EQ(joined, 200u);
}

TEST_F(HelpTest, TheOwnQuestionsComeLastStoredFirstUnderTheQuestionBox) {
  g_faq = {{"faq", "yes"}};
  g_own = {{"first", ""}, {"second", "ok"}};
  Open();
  EXPECT_EQ(Rows(), (RowTexts{"1:faq", "2:yes"}));
  EXPECT_EQ(form->Panel()->TopMargin(), 15);
  Click(form->Tab(1));
  EXPECT_EQ(form->Panel()->Mode(), HELP_PAGE_MY_QUESTIONS);
  // The larger margin leaves room for the controls above the rows: the box ends at 145 and the
  // button starts at 150.
  EXPECT_EQ(form->Panel()->TopMargin(), 160);
  EXPECT_EQ(Rows(), (RowTexts{"1:second", "2:ok", "0:", "1:first", "2:暂时还没有答复"}));
  EXPECT_TRUE(form->m_memMsg->Visible());
  EXPECT_TRUE(form->m_btnSubmit->Visible());
  EXPECT_EQ(form->m_memMsg->Parent(), form->Panel());
  EXPECT_EQ(form->m_memMsg->BoundsRect(), TRect(15, 15, 15 + 697 - 45, 145));
  EXPECT_EQ(form->m_btnSubmit->Top(), 150);
  // The button ends at 667, flush with the right edge of the box.
  EXPECT_EQ(form->m_btnSubmit->Left() + form->m_btnSubmit->Width(), 15 + 697 - 45);
  // The page's text is drawn: the question's colour in its first row.
  auto s = Application->WindowPixels(form);
  // The first row starts at the top margin of 160. The search covers one row height of 22 pixels
  // and 60 pixels across, and a single pixel of the colour is enough, so the exact shape of the
  // glyphs does not matter.
  int x0 = form->Panel()->Left() + 35, y0 = form->Panel()->Top() + 160;
  bool question = false;
  for (int y = y0; y < y0 + 22 && !question; ++y)
    for (int x = x0; x < x0 + 60 && !question; ++x) question = Argb(s, x, y) == Rgb(0x00CFA9CF);
  EXPECT_TRUE(question);
}

TEST_F(HelpTest, EachPageKeepsItsPlaceAndTheWheelStepsALine) {
  // Forty entries of two rows with 39 separators between them make 119 rows, far more than the
  // panel shows.
  for (int i = 0; i < 40; ++i) g_faq.push_back({"q" + std::to_string(i), "a" + std::to_string(i)});
  g_own = {{"mine", "yours"}};
  Open();
  THelpPanel* p = form->Panel();
  ASSERT_TRUE(p->ScrollBar()->Visible());
  // 280 pixels remain after the margins, which gives 12 whole rows of 22.
  EXPECT_EQ(p->ShownRows(), (320 - 15 - 25) / 22);
  Click(p);
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(p->TopRow(), 1);
  Application->InjectWheel(-480);  // one line a message, whatever the delta
  Application->ProcessMessages();
  EXPECT_EQ(p->TopRow(), 2);
  Application->InjectWheel(120);
  Application->ProcessMessages();
  EXPECT_EQ(p->TopRow(), 1);
  // The low word of the parameter is the scroll code and the high word the position, here 30.
  p->Perform(WM_VSCROLL, SB_THUMBPOSITION | (30 << 16), 0);
  EXPECT_EQ(p->TopRow(), 30);
  EXPECT_EQ(p->ScrollBar()->GetPosition(), 30);
  p->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  // The last page is full: with 119 rows and 12 shown, the top row stops at 107.
  EXPECT_EQ(p->TopRow(), int(p->Rows().size()) - p->ShownRows());
  p->Perform(WM_VSCROLL, SB_THUMBPOSITION | (30 << 16), 0);
  // Row 30 is the first line of the eleventh entry (three rows an entry).
  EXPECT_EQ(vcl::ToUtf8(p->Rows()[30]->text), "q10");
  Click(form->Tab(1));
  EXPECT_EQ(p->TopRow(), 0);
  // The own page holds a single entry of two rows, so it needs no scroll bar and starts at its own
  // position 0, not at the 30 of the other page.
  EXPECT_FALSE(p->ScrollBar()->Visible());
  Application->InjectWheel(-120);  // nothing to scroll
  Application->ProcessMessages();
  EXPECT_EQ(p->TopRow(), 0);
  Click(form->Tab(0));
  EXPECT_EQ(p->TopRow(), 30);
  // A new width keeps the entry at the top.
  form->SetSizeMode(HELP_SIZE_MAXIMISED);
  Application->ProcessMessages();
  EXPECT_EQ(p->Width(), 1000 - 80);
  // Compares the text of the top row and not its index, because another width may wrap the entries
  // into a different number of rows.
  EXPECT_EQ(vcl::ToUtf8(p->Rows()[size_t(p->TopRow())]->text), "q10");
}

TEST_F(HelpTest, TheQuestionBoxAndItsPlaceholder) {
  Open();
  Click(form->Tab(1));
  EXPECT_TRUE(form->Placeholder());
  EXPECT_EQ(form->m_memMsg->Text(), u"请在此处输入您的问题");
  EXPECT_EQ(form->m_memMsg->Font()->Color(), TColor(0x00808080));
  EXPECT_EQ(form->m_memMsg->MaxLength(), 106);
  EXPECT_FALSE(form->m_btnSubmit->Enabled());
  // Typed without a click first: still the placeholder.
  form->m_memMsg->SetFocus();
  // Focus alone does not clear the placeholder; the click further down does. Until then the typed
  // text must not count as a question.
  Application->InjectText("x");
  Application->ProcessMessages();
  EXPECT_TRUE(form->Placeholder());
  EXPECT_FALSE(form->m_btnSubmit->Enabled());
  Click(form->m_memMsg);
  EXPECT_FALSE(form->Placeholder());
  EXPECT_EQ(form->m_memMsg->Text(), u"");
  EXPECT_EQ(form->m_memMsg->Font()->Color(), TColor(0));
  Application->InjectText("   ");
  Application->ProcessMessages();
  EXPECT_FALSE(form->m_btnSubmit->Enabled());  // blanks only
  Application->InjectText("怎么办");
  Application->ProcessMessages();
  EXPECT_TRUE(form->m_btnSubmit->Enabled());
  Application->InjectText(std::string(200, 'z'));
  Application->ProcessMessages();
  // Six characters were there already, so the 200 typed now are cut off where the box reaches its
  // limit of 106.
  EXPECT_EQ(form->m_memMsg->Text().size(), 106u);
  // Leaving and coming back keeps the text in black.
  Click(form->Tab(0));
  EXPECT_FALSE(form->m_memMsg->Visible());
  Click(form->Tab(1));
  EXPECT_FALSE(form->Placeholder());
  // The three leading blanks are still there: changing tabs does not trim the text.
  EXPECT_EQ(form->m_memMsg->Text().substr(0, 6), u"   怎么办");
  EXPECT_EQ(form->m_memMsg->Font()->Color(), TColor(0));
}

TEST_F(HelpTest, TheSizeModesAndTheDragByTheBand) {
  Open();
  EXPECT_EQ(form->ClientWidth(), 777);
  // The expected bounds are worked out from a main window of 1000 by 700 at (100, 50). Restored,
  // the form is 778 by 440 around the centre (600, 400), so it starts at (211, 180). Minimised, it
  // is 150 by 24, kept 10 pixels from the right and bottom edges.
  struct Case {
    int mode;
    TRect bounds;
    bool min, max, rest;
  } cases[] = {
      {HELP_SIZE_MAXIMISED, TRect(100, 94, 1100, 750), true, false, true},
      {HELP_SIZE_RESTORED, TRect(100 + 500 - 389, 50 + 350 - 220, 100 + 500 - 389 + 778, 50 + 350 - 220 + 440), true,
       true, false},
      {HELP_SIZE_MINIMISED, TRect(100 + 1000 - 160, 50 + 700 - 34, 100 + 1000 - 10, 50 + 700 - 10), false, false, true},
  };
  for (const Case& c : cases) {
    form->SetSizeMode(c.mode);
    Application->ProcessMessages();
    EXPECT_EQ(form->BoundsRect(), c.bounds) << c.mode;
    EXPECT_EQ(form->m_btnMin->Visible(), c.min) << c.mode;
    EXPECT_EQ(form->m_btnMax->Visible(), c.max) << c.mode;
    EXPECT_EQ(form->m_btnRest->Visible(), c.rest) << c.mode;
    if (c.mode != HELP_SIZE_MINIMISED) {
      // The panel keeps fixed distances to the form's edges: 40 at the sides, 67 above and 53
      // below. Maximised to 1000 by 656 it spans (40, 67) to (960, 603).
      EXPECT_EQ(form->Panel()->BoundsRect(), TRect(40, 67, c.bounds.Width() - 40, c.bounds.Height() - 53)) << c.mode;
      EXPECT_EQ(form->m_lblGroup->Top(), c.bounds.Height() - 35) << c.mode;
    } else {
      EXPECT_EQ(form->m_lblVideo->Top(), 50);
    }
    // The band drags the window only while it is restored.
    TPoint from = form->ClientToScreen(TPoint(60, 8));
    // Taken after the mode was set and before the drag, so the comparison below shows the effect
    // of the drag alone.
    TRect before = form->BoundsRect();
    Application->InjectMouseMove(from.X, from.Y);
    Application->InjectMouseDown(mbLeft, from.X, from.Y);
    Application->InjectMouseMove(from.X + 30, from.Y + 20);
    Application->InjectMouseUp(mbLeft, from.X + 30, from.Y + 20);
    Application->ProcessMessages();
    if (c.mode == HELP_SIZE_RESTORED) {
      EXPECT_EQ(form->Left(), before.Left + 30);
      EXPECT_EQ(form->Top(), before.Top + 20);
    } else {
      EXPECT_EQ(form->BoundsRect(), before) << c.mode;
    }
  }
  // The window's buttons, kept at their distance to the right edge.
  EXPECT_EQ(form->m_btnRest->Left(), 150 - (777 - 729));
  // The loop ended minimised, and each click below uses a button its mode shows: restore while
  // minimised, maximise while restored, minimise while maximised.
  Click(form->m_btnRest);
  EXPECT_EQ(form->SizeMode(), HELP_SIZE_RESTORED);
  Click(form->m_btnMax);
  EXPECT_EQ(form->SizeMode(), HELP_SIZE_MAXIMISED);
  Click(form->m_btnMin);
  EXPECT_EQ(form->SizeMode(), HELP_SIZE_MINIMISED);
}

TEST_F(HelpTest, TheTabsAskTheMainWindowAndLeaveThePage) {
  // Collects the addresses the form asks to have opened, so they can be compared below.
  OpenedAddresses shell;
  std::vector<std::string>& opened = shell.urls;
  // The video link is built on this address, as the check of the opened page shows.
  std::strcpy(ServiceAddress, "127.0.0.1:12072");
  Open();
  EXPECT_EQ(form->Tab(0)->Caption(), u"常见问题");
  EXPECT_EQ(form->Tab(4)->Caption(), u"关于");
  EXPECT_EQ(form->Tab(3)->Left(), 78 + 210);
  EXPECT_TRUE(form->Tab(0)->Down());
  // Indexed by t - 2: tabs 2 to 4 each send the main window one message, while the first tab stays
  // down and the page does not change.
  const uint32_t asks[] = {UM_OPEN_DOWNLOAD_PAGE, UM_SHOW_MANUAL, UM_SHOW_ABOUT};
  for (int t = 2; t < 5; ++t) {
    Click(form->Tab(t));
    EXPECT_EQ(main->Count(asks[t - 2]), 1) << t;
    EXPECT_TRUE(form->Tab(0)->Down()) << t;
    EXPECT_EQ(form->Panel()->Mode(), HELP_PAGE_FAQ) << t;
  }
  EXPECT_EQ(form->m_lblGroup->Caption(), u"603417285");
  Click(form->m_lblVideo);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "http://127.0.0.1:12072/help/video.html");
  form->SetFocus();
  PressKey(VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_EQ(main->Count(UM_HELP_CLOSED), 1);
  form->Close();
  Application->ProcessMessages();
  // The count adds up over the test: one notice from Escape and one more from the explicit Close.
  EXPECT_EQ(main->Count(UM_HELP_CLOSED), 2);
}

// The main window tells the help centre the unread notices; the window has no place for them.
TEST_F(HelpTest, TheNoticeCountChangesNothingTheWindowShows) {
  g_faq = {{"怎样录音？", "点击录音按钮。"}};
  g_own = {{"我的问题", ""}};
  Open();
  Click(form->Tab(1));
  // Repaints everything before reading the pixels, so a change that was merely waiting for a
  // repaint would show in the comparison as well.
  auto pixels = [&] {
    Application->PaintAll();
    std::shared_ptr<TSurface> shot = Application->WindowPixels(form);
    std::vector<uint32_t> all;
    for (int y = 0; y < shot->height; ++y)
      for (int x = 0; x < shot->width; ++x) all.push_back(Argb(shot, x, y));
    return all;
  };
  const std::vector<uint32_t> before = pixels();
  const std::vector<std::string> rows = Rows();
  const TRect bounds = form->BoundsRect();
  const size_t posted = main->posted.size();
  // Covers an ordinary count, zero, a negative and a very large one, with both values of the
  // second argument.
  for (std::pair<int, int> told : {std::pair{7, 1}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{100000, 1}})
    form->RefreshNotices(told.first, told.second);
  Application->ProcessMessages();
  EXPECT_TRUE(pixels() == before);
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(form->BoundsRect(), bounds);
  EXPECT_EQ(form->SizeMode(), HELP_SIZE_RESTORED);
  EXPECT_EQ(form->Panel()->Mode(), HELP_PAGE_MY_QUESTIONS);
  EXPECT_TRUE(form->Tab(1)->Down());
  EXPECT_EQ(main->posted.size(), posted);
}

TEST_F(HelpTest, AFailedSubmissionSaysSoAndKeepsTheQuestion) {
  g_submitStatus = 0x8002;
  Open();
  Click(form->Tab(1));
  Click(form->m_memMsg);
  Application->InjectText("为什么？");
  Application->ProcessMessages();
  // Set up before the click, because the failure box is modal and has to be answered while the
  // click is still being handled.
  ModalDriver d;
  Click(form->m_btnSubmit);
  Application->ProcessMessages();
  ASSERT_EQ(g_submitted.size(), 1u);
  EXPECT_EQ(g_submitted[0], "为什么？");
  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0], "由于网络故障，信息提交失败。\n\n请稍后重试!");
  EXPECT_EQ(form->m_memMsg->Text(), u"为什么？");
}

TEST_F(HelpTest, ASubmittedQuestionReachesTheServiceAndTheList) {
  LocalService svc({"--user", "alice:secret:Alice"});
  // Binds the client's real calls in place of the fakes. With g_faq empty the fake would report 0
  // entries, so the count of 3 awaited below can come only from the service.
  BoundClient client;
  ASSERT_TRUE(client.Bound());
  std::string folder = home.path + "/client";
  fs::create_directories(folder);
  ASSERT_EQ(client.Start(main->Handle(), svc, folder), 0);
  hm::CopyToField(UserAccount.userName, sizeof UserAccount.userName, "alice");
  hm::CopyToField(UserAccount.password, sizeof UserAccount.password, "secret");
  int32_t login = -1;
  // Tries up to 100 times, 10 ms apart, since the service may not accept a login at once. The last
  // status stays in login for the assertion.
  for (int i = 0; i < 100 && (login = CS_Login(&UserAccount, true)) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(login, 0);
  LoggedIn = true;
  int32_t count = 0;
  // The questions arrive some time after the login, so the count is asked for again for about
  // three seconds. A null entry pointer asks for the number alone.
  for (int i = 0; i < 300 && count < 3; ++i) {
    count = 0;
    CS_GetQnA(&count, nullptr, false, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(count, 3);  // the service's common questions
  Open();
  EXPECT_EQ(form->Panel()->Rows().front()->kind, LINE_QUESTION);
  Click(form->Tab(1));
  EXPECT_TRUE(form->Panel()->Rows().empty());
  Click(form->m_memMsg);
  Application->InjectText("  如何换风格？ ");
  Application->ProcessMessages();
  Click(form->m_btnSubmit);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_memMsg->Text(), u"");
  EXPECT_FALSE(form->m_btnSubmit->Enabled());
  // The blanks typed around the question are gone from the list, and the box was emptied, which
  // also disables the button.
  EXPECT_EQ(Rows(), (RowTexts{"1:如何换风格？", "2:暂时还没有答复"}));
  // Looks in the service's own state as well, so a row added merely on the client side would not
  // pass.
  EXPECT_NE(ReadText(svc.state + "/questions").find("如何换风格？"), std::string::npos);
  CS_Logoff();
}

}  // namespace
