// The download and picture helpers and the notice list download, headless, against the local
// service: pictures recognised by their bytes, downloads cancelled by id, the link label and
// picture box, and the fetch's cases as documents the service answers.
#include <sys/stat.h>

#include <thread>

#include "NotificationFormUnit.h"
#include "NotificationThreadUnit.h"
#include "OnlineFixture.h"
#include "ShellRecorder.h"
#include "PictureFixtures.h"

namespace {

using namespace onlinetest;
using namespace picturetest;
using namespace std::chrono_literals;

class HelperTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // Ends in a slash and names the same folder that User() builds its paths from, so the tests
    // can predict where a download lands.
    UserDataFolder = vcl::FromUtf8(home.path + "/user/");
    fs::create_directories(home.path + "/user");
  }
  void TearDown() override {
    // Takes the launcher away even when a test stopped early, so that no later test calls into a
    // recorder that is gone.
    SetShellLauncher(nullptr, nullptr);
    OnlineTest::TearDown();
  }
  std::string User(const std::string& rel) const { return home.path + "/user/" + rel; }
  // Injected input is in screen coordinates, so the control's middle is converted first.
  // ProcessMessages then delivers the click before the caller checks its effect.
  static void Click(TControl* c) {
    TPoint p = c->ClientToScreen(TPoint(c->Width() / 2, c->Height() / 2));
    Application->InjectClick(p.X, p.Y);
    Application->ProcessMessages();
  }
  static void Hover(TControl* c) {
    TPoint p = c->ClientToScreen(TPoint(c->Width() / 2, c->Height() / 2));
    Application->InjectMouseMove(p.X, p.Y);
    Application->ProcessMessages();
  }
  // A point far from the test's windows, so that the control last hovered is left.
  static void Away() {
    Application->InjectMouseMove(5000, 5000);
    Application->ProcessMessages();
  }
};

TEST_F(HelperTest, PicturesAreKnownByTheirFirstBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool keepCopy;
    bool picture;
    const char* after;     // the name path ends with afterwards
    bool oldStillThere;
  } cases[] = {
      {"0.tmp", PngBytes(4, 4, 0xFF0000), false, true, "0.png", false},
      {"1.tmp", PngBytes(4, 4, 0xFF0000), true, true, "1.png", true},
      {"2.dat", GifBytes(3, 3, {0x00FF00}), false, true, "2.gif", false},
      {"3.jpg", JpegBytes(5, 5, 0x808080), false, true, "3.jpg", true},
      {"4.png", JpegBytes(5, 5, 0x808080), false, true, "4.jpg", false},
      {"5.tmp", "hello, this is text", false, false, "5.tmp", true},
      {"6.tmp", "x", false, false, "6.tmp", true},
      {"noext", PngBytes(2, 2, 0), false, true, "noext.png", false},
  };
  // The folder's name has a dot on purpose. For "noext", looking for the last dot in the whole
  // path would cut at pics.d instead of adding .png to the file name.
  fs::create_directories(User("pics.d"));
  for (const Case& c : cases) {
    std::string old = User("pics.d/") + c.name;
    WriteBytes(old, c.bytes);
    UnicodeString path = vcl::FromUtf8(old);
    EXPECT_EQ(LoadPictureFile(path, c.keepCopy), c.picture) << c.name;
    EXPECT_EQ(vcl::ToUtf8(path), User("pics.d/") + c.after) << c.name;
    EXPECT_TRUE(fs::exists(vcl::ToUtf8(path))) << c.name;
    EXPECT_EQ(fs::exists(old), c.oldStillThere) << c.name;
  }
  UnicodeString missing = vcl::FromUtf8(User("none.tmp"));
  EXPECT_FALSE(LoadPictureFile(missing, false));
}

TEST_F(HelperTest, ADownloadLandsUnderTheUserFolderOrIsReadIntoAStream) {
  LocalService svc;
  std::string base = "http://127.0.0.1:" + std::to_string(svc.httpPort);
  UnicodeString name = u"a.tmp";
  EXPECT_EQ(DownloadUrlToFile(vcl::FromUtf8(base + "/notices/pictures/item1.png"), u"temp\\X\\", name, nullptr, false,
                              DOWNLOAD_ID_COVER),
            0);
  // name goes in as a bare file name and comes back as the full path, with the backslashes of the
  // folder turned into slashes. The folder did not exist before; the download makes it.
  EXPECT_EQ(vcl::ToUtf8(name), User("temp/X/a.tmp"));
  // The first byte of a PNG file is not text; the letters PNG follow it, hence the offset of 1.
  EXPECT_EQ(ReadText(User("temp/X/a.tmp")).substr(1, 3), "PNG");
  TStringStream text;
  name = u"list.tmp";
  EXPECT_EQ(DownloadUrlToFile(vcl::FromUtf8(base + "/notices/list.json"), u"temp\\X\\", name, &text, true,
                              DOWNLOAD_ID_COVER),
            0);
  // The stream is handed back rewound, so a caller reads from the start without seeking, and no
  // list.tmp stays on the disk.
  EXPECT_EQ(text.Position(), 0);
  EXPECT_NE(text.DataString().find(u"最新消息"), UnicodeString::npos);
  EXPECT_FALSE(fs::exists(User("temp/X/list.tmp")));
  // A failure names the file it did not write.
  name = u"b.tmp";
  EXPECT_EQ(DownloadUrlToFile(vcl::FromUtf8(base + "/notices/pictures/none.png"), u"temp\\X\\", name, nullptr, false,
                              DOWNLOAD_ID_COVER),
            INET_E_OBJECT_NOT_FOUND);
  EXPECT_EQ(vcl::ToUtf8(name), User("temp/X/b.tmp"));
  EXPECT_FALSE(fs::exists(User("temp/X/b.tmp")));
  name = u"c.tmp";
  // The scheme is refused before anything is read, so a local file cannot be copied into the user
  // folder through an address.
  EXPECT_EQ(DownloadUrlToFile(u"file:///etc/hostname", u"temp\\X\\", name, nullptr, false, DOWNLOAD_ID_COVER),
            INET_E_UNKNOWN_PROTOCOL);
}

TEST_F(HelperTest, OneCancelAbortsEveryDownloadOfItsId) {
  LocalService svc;
  // The 5 second delays are far above the 1.5 second limit below, so finishing in time can only
  // come from the cancel.
  svc.Faults("delay http:notices/pictures/item1.png 5000\ndelay http:notices/pictures/item3.png 5000\n");
  std::string base = "http://127.0.0.1:" + std::to_string(svc.httpPort) + "/notices/pictures/";
  CancelDownload(DOWNLOAD_ID_COVER);  // nothing runs: nothing happens
  EXPECT_EQ(RunningDownloads(DOWNLOAD_ID_COVER), 0);
  // 1 is neither success (0) nor E_ABORT, so a thread that stored nothing would show. The threads
  // write separate elements, and both are joined before the results are read.
  int32_t results[2] = {1, 1};
  std::vector<std::thread> downloads;
  for (int i = 0; i < 2; ++i)
    downloads.emplace_back([&, i] {
      UnicodeString name = i ? u"b.png" : u"a.png";
      results[i] = DownloadUrlToFile(vcl::FromUtf8(base + (i ? "item3.png" : "item1.png")), u"temp\\C\\", name,
                                     nullptr, false, DOWNLOAD_ID_COVER);
    });
  // A cancel reaches only downloads that are already running, so both must be counted first. The
  // wait is at most 500 * 2 ms = 1 second.
  for (int i = 0; i < 500 && RunningDownloads(DOWNLOAD_ID_COVER) < 2; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(RunningDownloads(DOWNLOAD_ID_COVER), 2);
  CancelDownload(DOWNLOAD_ID_NOTICES);  // another id: untouched
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(RunningDownloads(DOWNLOAD_ID_COVER), 2);
  auto t0 = std::chrono::steady_clock::now();
  CancelDownload(DOWNLOAD_ID_COVER);
  for (auto& t : downloads) t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
  EXPECT_EQ(results[0], E_ABORT);
  EXPECT_EQ(results[1], E_ABORT);
  EXPECT_EQ(RunningDownloads(DOWNLOAD_ID_COVER), 0);
  EXPECT_FALSE(fs::exists(User("temp/C/a.png")));
}

TEST_F(HelperTest, TheLinkLabelsColoursCursorAndClick) {
  ShellRecorder shell;
  // A reference into the recorder, so the later clicks show up in it without fetching the list
  // again.
  std::vector<std::string>& opened = shell.opened;
  TForm* f = MakeForm(300, 100);
  auto* plain = new TUrlLabel(f);
  plain->SetParent(f);
  plain->SetCaption(u"作者");
  plain->SetBounds(10, 10, 80, 20);
  auto* link = new TUrlLabel(f);
  link->SetParent(f);
  link->SetCaption(u"链接");
  link->SetBounds(10, 50, 80, 20);
  EXPECT_TRUE(plain->Transparent());
  EXPECT_EQ(plain->Font()->Color(), RGB(156, 170, 189));
  // Setting an address is what turns the label into a link: its colour changes at once, and from
  // then on it reacts to the pointer, while the plain label does neither.
  link->SetStrUrl(u"https://example.org/n?id=1");
  EXPECT_EQ(link->Font()->Color(), RGB(67, 117, 233));
  Hover(plain);
  EXPECT_EQ(plain->Font()->Color(), RGB(156, 170, 189));
  EXPECT_EQ(Screen->Cursor(), crDefault);
  Hover(link);
  EXPECT_EQ(link->Font()->Color(), RGB(100, 180, 236));
  EXPECT_EQ(Screen->Cursor(), crHandPoint);
  Away();
  EXPECT_EQ(link->Font()->Color(), RGB(67, 117, 233));
  EXPECT_EQ(Screen->Cursor(), crDefault);
  int clicks = 0;
  link->OnClick = [&](TObject*) { ++clicks; };
  Click(link);
  // The label without an address opens nothing, so the count below stays at the one click on the
  // link.
  Click(plain);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://example.org/n?id=1");
  EXPECT_EQ(clicks, 0);  // the ordinary click event is not raised
  // A notice's address naming a local file opens nothing.
  WriteText(home.path + "/local.txt", "x");
  // A bare path and a file address are both tried on a file that exists, so a missing file cannot
  // be the reason that nothing opens.
  for (std::string local : {home.path + "/local.txt", "file://" + home.path + "/local.txt"}) {
    link->SetStrUrl(vcl::FromUtf8(local));
    Click(link);
  }
  EXPECT_EQ(opened.size(), 1u);
  // CloseForm closes the form after opening.
  link->SetStrUrl(u"http://127.0.0.1/a");
  link->CloseForm = true;
  Click(link);
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_FALSE(f->Visible());
  delete f;
}

TEST_F(HelperTest, ThePictureBoxDrawsAFrameOfItsStripOrAMark) {
  TForm* f = MakeForm(200, 100);
  TPngImage strip;
  std::string bytes = PngBytes(40, 10, 0);
  ASSERT_TRUE(strip.LoadFromBytes(bytes.data(), bytes.size()));
  // Left half red, right half blue.
  {
    // The pixels are written directly, so pending drawing is flushed first and the surface is
    // marked dirty afterwards; without that the box might draw from stale contents.
    auto s = strip.Surface();
    s->Flush();
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 40; ++x) s->Row(y)[x] = x < 20 ? 0xFFFF0000u : 0xFF0000FFu;
    s->MarkDirty();
  }
  auto* box = new TUrlPaintBox(f, &strip);
  box->SetParent(f);
  box->SetBounds(10, 10, 20, 10);
  // Two states split the 40 pixel strip into frames of 20 pixels, the width of the box. The form
  // is deleted at the end of the test while strip, which the box was given by address, still
  // lives.
  box->SetStateCount(2);
  box->State = 1;
  // With no strip the box fills itself with a plain colour chosen by State; the slide panel's
  // marks use this form.
  auto* mark = new TUrlPaintBox(f, nullptr);
  mark->SetParent(f);
  mark->SetBounds(50, 10, 10, 6);
  Application->ProcessMessages();
  // Repaints first so the snapshot is current, then turns the control's point into form
  // coordinates, as the snapshot covers the whole form.
  auto px = [&](TControl* c, int x, int y) {
    Application->PaintAll();
    TPoint at = f->ScreenToClient(c->ClientToScreen(TPoint(x, y)));
    return Argb(Application->WindowPixels(f), at.X, at.Y);
  };
  EXPECT_EQ(px(box, 2, 2), 0x0000FFu);  // the strip drawn at x = -20: its second frame
  EXPECT_EQ(px(box, 18, 8), 0x0000FFu);
  EXPECT_EQ(px(mark, 2, 2), 0x3F444Cu);  // RGB(63,68,76) for state 0
  mark->State = 1;
  mark->Invalidate();
  Application->ProcessMessages();
  EXPECT_EQ(px(mark, 2, 2), 0x5E6570u);  // RGB(94,101,112)
  delete f;
}

// ---- The fetch ----

class FetchTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    ASSERT_TRUE(client.Bound());
    fs::create_directories(home.path + "/client");
    ASSERT_EQ(client.Start(main->Handle(), svc, home.path + "/client"), 0);
    base = "http://127.0.0.1:" + std::to_string(svc.httpPort);
    // The page addresses come with the client's handshake.
    char url[256];
    // The call returns nonzero until the handshake has brought the addresses, and without them a
    // fetch has no list to ask for. The wait is at most 300 * 10 ms = 3 seconds.
    for (int i = 0; i < 300 && CS_GetWebPageURL(WEB_PAGE_NOTICE_LIST, url) != 0; ++i) std::this_thread::sleep_for(10ms);
  }
  // Serves the document and the named pictures (PNG unless the name says otherwise).
  void Serve(const std::string& doc, const std::vector<std::pair<std::string, std::string>>& pictures = {}) {
    // Pictures are written before the document that names them. Those of an earlier call stay in
    // the folder; only the document is replaced.
    fs::create_directories(svc.state + "/noticepictures");
    for (auto& [name, bytes] : pictures) WriteBytes(svc.state + "/noticepictures/" + name, bytes);
    WriteText(svc.state + "/noticelist.json", doc);
  }
  std::string Pic(const std::string& name) const { return base + "/notices/pictures/" + name; }
  // The values are pasted into the JSON without escaping, so they must hold no quotes or
  // backslashes.
  std::string Item(const std::string& name, const std::string& picture, const std::string& author = "a",
                   const std::string& url = "") const {
    return "{\"name\":\"" + name + "\",\"file\":\"f\",\"url\":\"" + url + "\",\"author\":\"" + author +
           "\",\"picture\":\"" + picture + "\"}";
  }
  // Kind 1 fills the slides, 2 the headlines and 3 the notices. The items form an object with
  // numbered keys, not an array: two items a and b give "items":{"0":a,"1":b}.
  static std::string Group(int kind, const std::string& title, int flag, const std::vector<std::string>& items) {
    std::string out = "{\"type\":" + std::to_string(kind) + ",\"title\":\"" + title + "\",\"flag\":" +
                      std::to_string(flag) + ",\"items\":{";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + items[i];
    return out + "}}";
  }
  // The groups become members g0, g1 and so on of one object; with no groups the result is "{}".
  static std::string Doc(const std::vector<std::string>& groups) {
    std::string out = "{";
    for (size_t i = 0; i < groups.size(); ++i) out += (i ? ",\"g" : "\"g") + std::to_string(i) + "\":" + groups[i];
    return out + "}";
  }
  // Declared before client, and therefore destroyed after it: the service is still there while the
  // client shuts down.
  LocalService svc;
  BoundClient client;
  std::string base;
};

TEST_F(FetchTest, TheServicesSampleFillsTheThreeLists) {
  TNoticeLists w;
  ASSERT_TRUE(FetchNotices(w));
  ASSERT_TRUE(VerifyNoticePictures(w));
  ASSERT_EQ(w.m_slides.size(), 2u);
  EXPECT_EQ(w.m_headlines.size(), 3u);
  ASSERT_EQ(w.m_notices.size(), 2u);
  EXPECT_EQ(w.m_notices[0].title, u"最新消息");
  EXPECT_EQ(w.m_notices[1].items.size(), 2u);
  // One counter numbers the pictures across all kinds: the slides take 0 and 1 in AD, so the first
  // notice picture is 2 in CONTENT. The extension comes from the picture and may differ from one
  // to the next.
  EXPECT_EQ(vcl::ToUtf8(w.m_slides[0].picturePath), User("temp/JSON/AD/0.png"));
  EXPECT_EQ(vcl::ToUtf8(w.m_slides[1].picturePath), User("temp/JSON/AD/1.jpg"));
  EXPECT_EQ(vcl::ToUtf8(w.m_notices[0].items[0].picturePath), User("temp/JSON/CONTENT/2.png"));
  EXPECT_TRUE(w.m_notices[1].items[1].picturePath.empty());
  // The downloaded document is only a temporary file and is gone once it has been read; the
  // pictures stay until ClearNoticeFolder removes the whole tree.
  EXPECT_FALSE(fs::exists(User("temp/JSON/json.tmp")));
  ClearNoticeFolder();
  EXPECT_FALSE(fs::exists(User("temp/JSON")));
}

// The result tells whether there is something to show, and headlines alone do not count: that case
// returns false although its headline is in the list. A group that cannot be read ends the fetch
// with false, but what was read before it stays, as with the missing author, where entry A
// remains.
TEST_F(FetchTest, TheDocumentsCases) {
  std::string png = PngBytes(6, 6, 0x336699);
  struct Case {
    const char* what;
    std::string doc;
    bool result;
    // The sizes expected of the three lists. In "empty picture by kind" the slide without a
    // picture is dropped and the other kept, giving 1, while the headline needs no picture and
    // also gives 1.
    size_t slides, headlines, entries;
  } cases[] = {
      {"flag 0", Doc({Group(1, "", 0, {Item("s", Pic("p.png"))}), Group(3, "t", 1, {Item("n", "")})}), true, 0, 0, 1},
      {"empty picture by kind",
       Doc({Group(1, "", 1, {Item("s", ""), Item("s2", Pic("p.png"))}), Group(2, "", 1, {Item("h", "")})}), true, 1, 1,
       0},
      {"empty title", Doc({Group(3, "", 1, {Item("n", "")})}), true, 0, 0, 1},
      {"{}", "{}", false, 0, 0, 0},
      {"one character", "{", false, 0, 0, 0},
      {"headlines only", Doc({Group(2, "", 1, {Item("h", "")})}), false, 0, 1, 0},
      {"two groups in order", Doc({Group(3, "A", 1, {Item("a", "")}), Group(3, "B", 1, {Item("b", "")})}), true, 0, 0, 2},
      {"missing author",
       Doc({Group(3, "A", 1, {Item("a", "")}),
            Group(3, "B", 1, {"{\"name\":\"x\",\"file\":\"\",\"url\":\"\",\"picture\":\"\"}"})}),
       false, 0, 0, 1},
      {"kind as a string", Doc({"{\"type\":\"3\",\"title\":\"t\",\"flag\":\"1\",\"items\":{\"0\":" + Item("n", "") + "}}"}),
       true, 0, 0, 1},
      {"kind not a number", Doc({"{\"type\":\"x\",\"title\":\"t\",\"flag\":1,\"items\":{\"0\":" + Item("n", "") + "}}"}),
       false, 0, 0, 0},
      {"not JSON", "<html>", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Serve(c.doc, {{"p.png", png}});
    // New lists for each case, so counts from the previous document cannot leak into this one.
    TNoticeLists w;
    EXPECT_EQ(FetchNotices(w), c.result) << c.what;
    EXPECT_EQ(w.m_slides.size(), c.slides) << c.what;
    EXPECT_EQ(w.m_headlines.size(), c.headlines) << c.what;
    EXPECT_EQ(w.m_notices.size(), c.entries) << c.what;
    // Made into a string first, as comparing two char pointers would compare addresses and not the
    // text.
    if (std::string(c.what) == "two groups in order") {
      EXPECT_EQ(w.m_notices[0].title, u"A");
      EXPECT_EQ(w.m_notices[1].title, u"B");
    }
    if (std::string(c.what) == "empty title") EXPECT_EQ(w.m_notices[0].title, u"");
  }
}

TEST_F(FetchTest, CountersSkipAFailedPictureAndATextSlideFailsTheCheck) {
  std::string png = PngBytes(6, 6, 0x336699);
  // The middle picture is not served. Its entry stays with an empty path and takes no number, so
  // the third entry's picture is named 1, not 2.
  Serve(Doc({Group(3, "t", 1, {Item("a", Pic("p.png")), Item("b", Pic("gone.png")), Item("c", Pic("q.png"))})}),
        {{"p.png", png}, {"q.png", png}});
  TNoticeLists w;
  ASSERT_TRUE(FetchNotices(w));
  ASSERT_EQ(w.m_notices[0].items.size(), 3u);
  EXPECT_EQ(vcl::ToUtf8(w.m_notices[0].items[0].picturePath), User("temp/JSON/CONTENT/0.png"));
  EXPECT_TRUE(w.m_notices[0].items[1].picturePath.empty());
  EXPECT_EQ(vcl::ToUtf8(w.m_notices[0].items[2].picturePath), User("temp/JSON/CONTENT/1.png"));
  EXPECT_TRUE(VerifyNoticePictures(w));

  // The file downloads without trouble, so the fetch succeeds; only the check looks at the content
  // and finds no picture behind the slide.
  Serve(Doc({Group(1, "", 1, {Item("s", Pic("t.png"))})}), {{"t.png", "this is no picture"}});
  TNoticeLists text;
  ASSERT_TRUE(FetchNotices(text));
  EXPECT_FALSE(VerifyNoticePictures(text));
  // Files of the earlier fetch are gone before the new list downloads.
  EXPECT_FALSE(fs::exists(User("temp/JSON/CONTENT")));
}

TEST_F(FetchTest, APicturesAddressWritesNothingOutsideTheNoticeFolder) {
  // Only the last part of the path can give an extension. Here that is "f", without a dot, so .tmp
  // is used; the dot in "x." belongs to a folder. In the next line the query is cut off first,
  // leaving JPEG and not exe.
  EXPECT_EQ(NoticePictureName(0, u"http://h/x./../../f"), u"0.tmp");
  EXPECT_EQ(NoticePictureName(3, u"http://h/a/b.JPEG?x=1.exe"), u"3.JPEG");
  EXPECT_EQ(NoticePictureName(4, u"http://h/a.b/c"), u"4.tmp");
  EXPECT_EQ(NoticePictureName(5, u"http://h/c.toolong"), u"5.tmp");
  EXPECT_EQ(NoticePictureName(6, u"http://h/c."), u"6.tmp");
  Serve(Doc({Group(3, "t", 1, {Item("a", Pic("p.png") + "/x./../../../../f")})}), {{"p.png", PngBytes(4, 4, 0)}});
  TNoticeLists w;
  // The result does not matter here; the test looks only at where files ended up.
  FetchNotices(w);
  for (auto& e : fs::recursive_directory_iterator(home.path + "/user")) {
    std::string p = e.path().string();
    // rfind with position 0 matches only at the start, so this asks whether the path begins with
    // the temp folder.
    EXPECT_EQ(p.rfind(User("temp"), 0), 0u) << p;
  }
}

TEST_F(FetchTest, ClearingFollowsNoLinkOutOfTheFolder) {
  std::string outside = home.path + "/keep";
  fs::create_directories(outside);
  WriteText(outside + "/precious", "x");
  fs::create_directories(User("temp/JSON/AD"));
  // The link stands inside a folder that is about to be cleared. It must be removed as an entry,
  // without descending into the folder it points at.
  fs::create_directory_symlink(outside, User("temp/JSON/AD/link"));
  ClearNoticeFolder();
  EXPECT_FALSE(fs::exists(User("temp/JSON")));
  EXPECT_TRUE(fs::exists(outside + "/precious"));
  // A "JSON" that is itself a link loses only the link.
  fs::create_directory_symlink(outside, User("temp/JSON"));
  ClearNoticeFolder();
  // symlink_status looks at the link itself, whereas a plain exists would follow it and report on
  // the target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(User("temp/JSON"))));
  EXPECT_TRUE(fs::exists(outside + "/precious"));
}

TEST_F(FetchTest, TheThreadReportsToTheMainWindow) {
  struct Case {
    std::string doc;
    WPARAM result;
  } cases[] = {{"", 3}, {"{}", 1}};
  for (const Case& c : cases) {
    // With no document stored the service answers with its own sample, which gives 3, the result
    // for a list ready to show. The empty object makes the fetch fail and gives 1.
    if (c.doc.empty()) fs::remove(svc.state + "/noticelist.json");
    else Serve(c.doc);
    TNoticeLists w;
    // The thread posts its result to this window, so the handle is set before Start.
    w.m_mainHandle = main->Handle();
    main->posted.clear();
    TNotificationThread t(&w);
    WPARAM got = 0;
    t.Start();
    // The message is posted before the thread ends, so after this wait a single look at the queue
    // is enough.
    t.WaitFor();
    MSG m;
    bool seen = false;
    // Takes all waiting UM_NOTICES out of the queue, so none is left to be counted in the next
    // case.
    while (PeekMessageA(&m, main->Handle(), UM_NOTICES, UM_NOTICES, PM_REMOVE)) {
      got = m.wParam;
      seen = true;
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(got, c.result);
  }
}

// ---- The notice window, on the virtual clock ----

class NoticeWindowTest : public FetchTest {
 protected:
  // The window goes first, while the client and the service that its fetch depends on are still
  // there. A test that has already deleted it sets form to null, which makes this delete harmless.
  void TearDown() override {
    delete form;
    form = nullptr;
    FetchTest::TearDown();
  }
  // The window made hidden, its fetch awaited: the main window's UM_NOTICES result.
  WPARAM Fetch() {
    form = new TNotificationForm(main);
    // The message is taken straight from the queue, so the main window does not handle it, and
    // Open calls ShowNotices itself.
    MSG m{};
    for (int i = 0; i < 500; ++i) {
      if (PeekMessageA(&m, main->Handle(), UM_NOTICES, UM_NOTICES, PM_REMOVE)) return m.wParam;
      std::this_thread::sleep_for(10ms);
    }
    // After 500 * 10 ms = 5 seconds without a message; this value matches none of the results the
    // tests expect.
    return WPARAM(-1);
  }
  void Open() {
    // A failed assertion leaves only this helper, not the test that called it. ShowNotices lays
    // the window out from the fetched lists and so comes before Show.
    ASSERT_EQ(Fetch(), 3u);
    form->ShowNotices();
    form->Show();
    Application->ProcessMessages();
  }
  // Gives "left,top widthxheight", for example "8,26 252x75", so one comparison covers all four
  // values and a failure prints them.
  static std::string Bounds(TControl* c) {
    return std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " " + std::to_string(c->Width()) + "x" +
           std::to_string(c->Height());
  }
  // Whether UM_NOTICES with w waits in the main window's queue.
  bool NoticesPosted(WPARAM w) {
    MSG m{};
    bool seen = false;
    while (PeekMessageA(&m, main->Handle(), UM_NOTICES, UM_NOTICES, PM_REMOVE)) seen = seen || m.wParam == w;
    return seen;
  }
  TNotificationForm* form = nullptr;
};

TEST_F(NoticeWindowTest, SlidesEntriesAndThreeHeadlines) {
  Open();
  EXPECT_EQ(form->ClientWidth(), 268);
  EXPECT_EQ(form->ClientHeight(), 330);
  EXPECT_EQ(form->Left(), Screen->Width() - 268 - 14);
  EXPECT_EQ(form->Top(), Screen->WorkAreaRect().Height() - 330);
  ASSERT_NE(form->m_slidePanel, nullptr);
  // The parts stack without gaps: a strip of 26, the slides to 26 + 75 = 101, the list to 101 +
  // 205 = 306, and the headline in the last 24 of the 330 pixels. The width is 268 less 8 on
  // either side.
  EXPECT_EQ(Bounds(form->m_slidePanel), "8,26 252x75");
  EXPECT_EQ(Bounds(form->m_slidePanel->PictureBox()), "0,0 252x59");
  ASSERT_EQ(form->m_slidePanel->Marks().size(), 2u);
  // The marks end at the panel's right edge, 242 + 10 = 252, and stand 15 pixels apart, so the
  // first of two starts at 227.
  EXPECT_EQ(Bounds(form->m_slidePanel->Marks()[0]), "227,64 10x6");
  EXPECT_EQ(Bounds(form->m_slidePanel->Marks()[1]), "242,64 10x6");
  ASSERT_NE(form->m_noticePanel, nullptr);
  EXPECT_EQ(Bounds(form->m_noticePanel), "8,101 252x205");
  TUrlLabel* h = form->m_headlineLabel;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Caption(), u"欢迎使用 Harmora 本地服务");
  EXPECT_GE(h->Top(), 306);
  EXPECT_LE(h->Top() + h->Height(), 330);
  EXPECT_NEAR(h->Left() + h->Width() / 2, 134, 1);
  // The ticker: the next headline every 3 seconds; hovering holds it.
  Application->AdvanceTime(3000);
  EXPECT_EQ(h->Caption(), u"本周推荐：十首流行伴奏风格");
  EXPECT_EQ(form->m_slidePanel->CurrentSlide(), 1);
  Hover(h);
  Application->AdvanceTime(6000);
  EXPECT_EQ(h->Caption(), u"本周推荐：十首流行伴奏风格");
  Away();
  // Leaving starts a full new interval: after 2900 ms the headline still stands, and the remaining
  // 100 ms change it.
  Application->AdvanceTime(2900);
  EXPECT_EQ(h->Caption(), u"本周推荐：十首流行伴奏风格");
  Application->AdvanceTime(100);
  EXPECT_EQ(h->Caption(), u"帮助中心已更新常见问题");
  // A headline without address points at the home page after a change.
  EXPECT_EQ(vcl::ToUtf8(h->StrUrl()), base + "/");
  EXPECT_NEAR(h->Left() + h->Width() / 2, 134, 1);
  // It closes itself 60 seconds after it was shown, and tells the main window.
  main->posted.clear();
  // 3000 + 6000 + 2900 + 100 = 12000 ms have passed so far, so this stops 100 ms short of the
  // minute. The time spent hovering counts too: it holds the headline but not the closing.
  Application->AdvanceTime(60000 - 12000 - 100);
  EXPECT_TRUE(form->Visible());
  Application->AdvanceTime(100);
  EXPECT_FALSE(form->Visible());
  // The closing is reported by a posted message, which reaches the main window only when the queue
  // is processed.
  Application->ProcessMessages();
  EXPECT_EQ(main->Count(UM_NOTICES), 1);  // 0: the window closed
}

TEST_F(NoticeWindowTest, FourSlidesTheirMarksAndTheirHover) {
  std::string png = PngBytes(252, 59, 0x446688);
  std::vector<std::string> slides, rows;
  for (int i = 0; i < 4; ++i) slides.push_back(Item("s" + std::to_string(i), Pic("s.png"), "", "https://s/" + std::to_string(i)));
  std::string longName(40, 'W');
  Serve(Doc({Group(1, "", 1, slides), Group(3, "一", 1, {Item(longName, Pic("s.png")), Item("b", "")}),
             Group(3, "二", 1, {Item("c", ""), Item("d", "")}), Group(3, "三", 1, {Item("e", ""), Item("f", "")})}),
        {{"s.png", png}});
  Open();
  TNotiADPanel* ad = form->m_slidePanel;
  ASSERT_EQ(ad->Marks().size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Bounds(ad->Marks()[size_t(i)]), std::to_string(197 + 15 * i) + ",64 10x6");
  EXPECT_EQ(ad->Marks()[0]->State, 1);
  // Hovering the third mark shows its slide at once; leaving resumes from there.
  Hover(ad->Marks()[2]);
  EXPECT_EQ(ad->CurrentSlide(), 2);
  EXPECT_EQ(ad->Marks()[2]->State, 1);
  EXPECT_EQ(ad->Marks()[0]->State, 0);
  EXPECT_EQ(vcl::ToUtf8(ad->PictureBox()->StrUrl()), "https://s/2");
  // Two full intervals pass under the pointer without a change. The picture holds the slide in the
  // same way as its mark, as the next lines show.
  Application->AdvanceTime(6000);
  EXPECT_EQ(ad->CurrentSlide(), 2);
  Hover(ad->PictureBox());
  Application->AdvanceTime(6000);
  EXPECT_EQ(ad->CurrentSlide(), 2);
  Away();
  Application->AdvanceTime(3000);
  EXPECT_EQ(ad->CurrentSlide(), 3);
  Application->AdvanceTime(3000);
  // After the last slide the count wraps to the first.
  EXPECT_EQ(ad->CurrentSlide(), 0);
  // The list: 3 entries of 2 rows, 18 units on a 205-pixel panel of 8.
  TNotiContenPanel* list = form->m_noticePanel;
  EXPECT_EQ(list->TotalUnits(), 18);
  EXPECT_EQ(list->VisibleUnits(), 8);
  ASSERT_NE(list->ScrollBar(), nullptr);
  int lo = -1, hi = -1;
  list->ScrollBar()->GetRange(&lo, &hi);
  EXPECT_EQ(lo, 0);
  // The range is inclusive, so 18 units run from 0 to 17. With a page of 8 the furthest position
  // is 18 - 8 = 10, and the step down from there changes nothing.
  EXPECT_EQ(hi, 17);
  EXPECT_EQ(list->ScrollBar()->GetPageSize(), 8);
  list->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(list->ScrollPosition(), 10);
  list->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(list->ScrollPosition(), 10);
  // The wheel's movement is in the high word, and 120 is one notch upwards, so the list goes back
  // by one unit, from 10 to 9.
  list->Perform(WM_MOUSEWHEEL, WPARAM(uint32_t(120) << 16), 0);
  EXPECT_EQ(list->ScrollPosition(), 9);
  // The long name, fitted to 252 - 147 = 105 pixels beside its picture.
  UnicodeString fitted = list->RowLabels(0)[0]->Caption();
  TCanvas* c = list->Canvas();
  // The list's own font is set first, so that the width measured here matches the one used for the
  // fitting.
  c->Font()->Assign(*list->Font());
  int cx = c->TextWidth(vcl::FromUtf8(longName));
  ASSERT_GE(cx, 105);
  // The share of the 40 letters that fits, less one to make room for the dots. If the name
  // measured 420 pixels, 40 * 105 / 420 = 10 would leave 9 letters and "..". The assertion above
  // ensures the name needs cutting at all.
  size_t n = size_t(40 * 105 / cx - 1);
  EXPECT_EQ(fitted, vcl::FromUtf8(longName.substr(0, n)) + u"..");
  EXPECT_EQ(list->RowLabels(1)[0]->Caption(), u"b");
}

TEST_F(NoticeWindowTest, ListEntriesOnlyAndOneHeadline) {
  Serve(Doc({Group(3, "t", 1, {Item("a", "")}), Group(2, "", 1, {Item("只有一条", "")})}));
  Open();
  EXPECT_EQ(form->m_slidePanel, nullptr);
  ASSERT_NE(form->m_noticePanel, nullptr);
  // Without slides the list moves up to the strip and takes the full width, and its height is 330
  // - 26 - 24 = 280. One entry fits, so there is no scroll bar.
  EXPECT_EQ(Bounds(form->m_noticePanel), "0,26 268x280");
  EXPECT_EQ(form->m_noticePanel->ScrollBar(), nullptr);
  // The wheel without a scroll bar does nothing.
  form->m_noticePanel->Perform(WM_MOUSEWHEEL, WPARAM(uint32_t(-120) << 16), 0);
  EXPECT_EQ(form->m_noticePanel->ScrollPosition(), 0);
  // One headline: no ticker; its empty address is the site's page.
  EXPECT_FALSE(form->m_tickerTimer->Enabled());
  EXPECT_EQ(vcl::ToUtf8(form->m_headlineLabel->StrUrl()), WebPageAddress(WEB_PAGE_SITE));
  Application->AdvanceTime(9000);
  EXPECT_EQ(form->m_headlineLabel->Caption(), u"只有一条");
}

TEST_F(NoticeWindowTest, SlidesAloneStayAndTheTitleStripDrags) {
  Serve(Doc({Group(1, "", 1, {Item("s", Pic("s.png"))})}), {{"s.png", PngBytes(20, 10, 0x808080)}});
  Open();
  EXPECT_EQ(form->m_noticePanel, nullptr);
  EXPECT_TRUE(form->m_slidePanel->Marks().empty());
  Application->AdvanceTime(3000);
  EXPECT_FALSE(form->m_slidePanel->Timer()->Enabled());  // one slide: the first tick stops it
  // Together with the 3 seconds above this is well past the minute after which the window with a
  // list closed itself; with slides alone it stays open.
  Application->AdvanceTime(70000);
  EXPECT_TRUE(form->Visible());
  auto hit = [&](int x, int y) {
    TPoint p = form->ClientToScreen(TPoint(x, y));
    // WM_NCHITTEST takes screen coordinates, x in the low word and y in the high word. The casts
    // to 16 bits keep a negative x from spilling into y.
    return form->Perform(WM_NCHITTEST, 0, LPARAM(uint16_t(p.X) | uint32_t(uint16_t(p.Y)) << 16));
  };
  EXPECT_EQ(hit(100, 10), HTCAPTION);
  EXPECT_EQ(hit(239, 10), HTCAPTION);
  EXPECT_EQ(hit(100, 30), HTCLIENT);
  main->posted.clear();
  Click(form->m_PNGButtonClose);
  EXPECT_FALSE(form->Visible());
  Application->ProcessMessages();
  EXPECT_EQ(main->Count(UM_NOTICES), 1);
}

TEST_F(NoticeWindowTest, DestroyingTheHiddenWindowMidDownloadReturnsAtOnce) {
  // The 8 second delay keeps the fetch busy, so the window is destroyed while its thread still
  // waits for a picture.
  svc.Faults("delay http:notices/pictures/item1.png 8000\n");
  form = new TNotificationForm(main);
  for (int i = 0; i < 500 && RunningDownloads(DOWNLOAD_ID_NOTICES) == 0; ++i) std::this_thread::sleep_for(5ms);
  // The slides came first; the list's first picture hangs.
  for (int i = 0; i < 500 && !fs::exists(User("temp/JSON/AD/1.jpg")); ++i) std::this_thread::sleep_for(5ms);
  // The last slide is on the disk by now; the short pause lets the next request begin, so that
  // exactly one download is running when the window goes.
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(RunningDownloads(DOWNLOAD_ID_NOTICES), 1);
  auto t0 = std::chrono::steady_clock::now();
  delete form;
  form = nullptr;
  // Far below the 8 second delay, so the destructor must have cancelled the download and not
  // waited it out. The folder is cleared as well, leaving no half-fetched pictures.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
  EXPECT_FALSE(fs::exists(User("temp/JSON")));
  EXPECT_TRUE(NoticesPosted(1));  // posted while the window went; the main window takes it later
}

}  // namespace
