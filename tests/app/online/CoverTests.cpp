// The cover picture: the type check and where its copies go, the crop dialog's fit, zoom,
// drag, drop and its 260 x 260 JPEG, and the cover thread against the local service.
#include <filesystem>
#include <fstream>

#include "ImgCopperExUnit.h"
#include "ImgCopperFormUnit.h"
#include "OnlineFixture.h"
#include "TinyHttpServer.h"

namespace fs = std::filesystem;

namespace {

using namespace onlinetest;

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A picture file of one colour (0xRRGGBB): PNG, BMP or JPEG bytes by kind, under any name.
void WritePicture(const std::string& path, int w, int h, uint32_t rgb, char kind = 'p') {
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = rgb;
  b.Surface()->MarkDirty();
  if (kind == 'p') {
    b.SaveToPngFile(path);
    return;
  }
  TMemoryStream m;
  if (kind == 'j') {
    TJPEGImage j;
    j.Assign(&b);
    j.SaveToStream(&m);
  } else {
    // A 24-bit bottom-up BMP, as the loader reads it.
    const int row = (w * 3 + 3) / 4 * 4;
    std::string bytes(size_t(54 + row * h), '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) bytes[at + size_t(i)] = char(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, uint32_t(bytes.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) put(size_t(54 + y * row + x * 3), rgb, 3);
    m.Write(bytes.data(), int64_t(bytes.size()));
  }
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(m.Memory()), std::streamsize(m.ByteCount()));
}

class CoverTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    saved = UserDataFolder;
    data = home.path + "/data/Hm_Pro/";
    user = home.path + "/pictures/";
    fs::create_directories(data);
    fs::create_directories(user);
    UserDataFolder = vcl::FromUtf8(data);
  }
  void TearDown() override {
    delete form;
    UserDataFolder = saved;
    OnlineTest::TearDown();
  }
  bool Sniff(const std::string& path, UnicodeString& out, bool rename = true) {
    TMemoryStream m;
    m.LoadFromFile(path);
    out = vcl::FromUtf8(path);
    return SniffImageFile(&m, out, rename);
  }
  TImgCopperForm* Open(const std::string& picture = "") {
    form = new TImgCopperForm(nullptr, nullptr, TRect(0, 0, 260, 260));
    form->SetBounds(200, 100, 340, 420);
    form->Show();
    Application->ProcessMessages();
    if (!picture.empty()) EXPECT_TRUE(form->LoadPicture(vcl::FromUtf8(picture)));
    return form;
  }
  // The frame's inside in paint-box coordinates.
  TRect CropArea() const {
    TRect f = form->m_rtFrame;
    f.Offset(-form->m_pPaintBoxSrc->Left() + 4, -form->m_pPaintBoxSrc->Top() + 4);
    return TRect(f.Left, f.Top, f.Left + 260, f.Top + 260);
  }
  UnicodeString saved;
  std::string data, user;
  TImgCopperForm* form = nullptr;
};

TEST_F(CoverTest, TheTypeCheckNamesPicturesByTheirFirstBytes) {
  WritePicture(user + "a.jpg", 8, 8, 0x112233, 'p');  // a PNG named .jpg
  WritePicture(user + "a.png", 8, 8, 0x445566, 'p');  // the user's own picture beside it
  WritePicture(user + "b.bmp", 8, 8, 0x778899, 'b');
  WritePicture(user + "c.jpeg", 8, 8, 0x778899, 'j');
  std::ofstream(user + "d.png") << "plain text";
  const std::string userPng = FileText(user + "a.png");
  UnicodeString p;
  ASSERT_TRUE(Sniff(user + "a.jpg", p));
  EXPECT_EQ(vcl::ToUtf8(p), data + "temp/a.png");
  EXPECT_EQ(FileText(data + "temp/a.png"), FileText(user + "a.jpg"));
  EXPECT_EQ(FileText(user + "a.png"), userPng);  // never replaced
  // The same picture again takes its earlier copy; another one of that name a name of its own.
  ASSERT_TRUE(Sniff(user + "a.jpg", p));
  EXPECT_EQ(vcl::ToUtf8(p), data + "temp/a.png");
  fs::create_directories(user + "other");
  WritePicture(user + "other/a.jpg", 9, 9, 0x010203, 'p');
  ASSERT_TRUE(Sniff(user + "other/a.jpg", p));
  EXPECT_EQ(vcl::ToUtf8(p), data + "temp/a-1.png");
  EXPECT_EQ(FileText(data + "temp/a-1.png"), FileText(user + "other/a.jpg"));
  // Named right: the file itself. A JPEG as ".jpeg" gets the ".jpg" the loader knows.
  ASSERT_TRUE(Sniff(user + "b.bmp", p));
  EXPECT_EQ(vcl::ToUtf8(p), user + "b.bmp");
  ASSERT_TRUE(Sniff(user + "c.jpeg", p));
  EXPECT_EQ(vcl::ToUtf8(p), data + "temp/c.jpg");
  // Without renaming only the answer; text is no picture and nothing changes.
  ASSERT_TRUE(Sniff(user + "a.jpg", p, false));
  EXPECT_EQ(vcl::ToUtf8(p), user + "a.jpg");
  EXPECT_FALSE(Sniff(user + "d.png", p));
  EXPECT_EQ(vcl::ToUtf8(p), user + "d.png");
  TMemoryStream empty;
  EXPECT_FALSE(SniffImageFile(&empty, p, true));
}

TEST_F(CoverTest, APictureIsFittedByItsWidth) {
  struct Case {
    int w, h;
    int shownW, shownH, total;
  } cases[] = {{520, 260, 260, 130, 10}, {100, 100, 100, 100, 5}, {260, 520, 260, 520, 5}, {1000, 500, 260, 130, 19}};
  for (const Case& c : cases) {
    std::string path = user + "fit" + std::to_string(c.w) + ".png";
    WritePicture(path, c.w, c.h, 0x336699);
    delete form;
    Open(path);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TRect area = CropArea();
    EXPECT_EQ(form->m_rtImage.Width(), c.shownW);
    EXPECT_EQ(form->m_rtImage.Height(), c.shownH);
    // Centred in the frame (a tall picture overhangs it top and bottom).
    EXPECT_EQ(form->m_rtImage.Left - area.Left, (260 - c.shownW) / 2);
    EXPECT_EQ(form->m_rtImage.Top - area.Top, (260 - c.shownH) / 2);
    EXPECT_EQ(form->m_pZoomBar->SBTotal, c.total);
    EXPECT_EQ(form->m_pZoomBar->SBShow, 2);
    EXPECT_EQ(form->m_pZoomBar->SBTop(), 0);
    EXPECT_EQ(form->m_iZoom, 1);
    EXPECT_EQ(form->m_rtBase, form->m_rtImage);
    // The largest zoom is SBTotal - 1.
    form->m_pZoomBar->SetThumbTop(1000, false, nullptr);
    EXPECT_EQ(form->m_iZoom, c.total - 1);
  }
  // The layout: view, paint box, frame and slider from the form's size.
  EXPECT_EQ(form->m_rtView, TRect(1, 26, 339, 378));
  EXPECT_EQ(form->m_pPaintBoxSrc->BoundsRect(), TRect(1, 26, 339, 378));
  EXPECT_EQ(form->m_rtFrame, TRect(36, 68, 304, 336));
  EXPECT_EQ(form->m_pZoomBar->Width(), 113);
  EXPECT_EQ(form->m_pZoomBar->Top() + form->m_pZoomBar->Height(), 378 - 8);
  EXPECT_EQ(form->m_pBtnCancel->Left() + form->m_pBtnCancel->Width(), 330);
  EXPECT_EQ(form->m_pBtnOk->Left() + form->m_pBtnOk->Width(), form->m_pBtnCancel->Left() - 10);
}

// Where the dragged picture's centre lies against the fitted place decides the point a zoom
// keeps: as a table of (drag, quarters of the picture kept).
TEST_F(CoverTest, ZoomKeepsThePointTheFrameShows) {
  WritePicture(user + "z.png", 520, 260, 0x336699);
  Open(user + "z.png");
  const TRect b = form->m_rtBase;  // 260 x 130
  struct Case {
    int dx, dy, fx, fy;  // fx, fy in quarters
  } cases[] = {
      {200, -100, 1, 3}, {200, 100, 1, 1}, {-200, 100, 3, 1}, {-200, -100, 3, 3}, {200, 0, 1, 2},
      {-200, 0, 3, 2},   {0, 100, 2, 1},   {0, -100, 2, 3},   {0, 0, 2, 2},       {130, 0, 2, 2},  // on an edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    form->FitPicture();
    form->m_rtDragStart = b;
    form->m_rtDragStart.Offset(c.dx, c.dy);
    const TRect s = form->m_rtDragStart;
    form->m_pZoomBar->SetThumbTop(2, false, nullptr);  // zoom 3
    ASSERT_EQ(form->m_iZoom, 3);
    const TRect& r = form->m_rtImage;
    EXPECT_EQ(r.Width(), 780);
    EXPECT_EQ(r.Height(), 390);
    auto q = [](int k, int n) { return k == 2 ? n / 2 : k * n / 4; };
    EXPECT_EQ(r.Left + q(c.fx, 780), s.Left + q(c.fx, s.Width()));
    EXPECT_EQ(r.Top + q(c.fy, 390), s.Top + q(c.fy, s.Height()));
    EXPECT_EQ(form->m_rtDragStart, s);  // zooming never moves the drag's start
  }
  // The same position again changes nothing.
  TRect before = form->m_rtImage;
  form->m_pZoomBar->SetThumbTop(2, false, nullptr);
  EXPECT_EQ(form->m_rtImage, before);
}

TEST_F(CoverTest, DraggingMovesThePicture) {
  WritePicture(user + "d.png", 100, 100, 0x336699);
  Open(user + "d.png");
  const TRect start = form->m_rtImage;
  TPoint p = form->m_pPaintBoxSrc->ClientToScreen(TPoint(150, 150));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Application->InjectMouseMove(p.X + 30, p.Y - 20);
  Application->ProcessMessages();
  EXPECT_TRUE(form->m_bDragging);
  TRect moved = start;
  moved.Offset(30, -20);
  EXPECT_EQ(form->m_rtImage, moved);
  Application->InjectMouseUp(mbLeft, p.X + 30, p.Y - 20);
  Application->ProcessMessages();
  EXPECT_FALSE(form->m_bDragging);
  EXPECT_EQ(form->m_rtDragStart, moved);
  // The view shows it there: the picture's colour inside, the ground outside it.
  auto s = Application->WindowPixels(form);
  TPoint at = form->ScreenToClient(form->m_pPaintBoxSrc->ClientToScreen(TPoint(moved.Left + 50, moved.Top + 50)));
  EXPECT_EQ(Argb(s, at.X, at.Y), 0x336699u);
  at = form->ScreenToClient(form->m_pPaintBoxSrc->ClientToScreen(TPoint(moved.Left - 3, moved.Top + 50)));
  EXPECT_EQ(Argb(s, at.X, at.Y), Rgb(kCropGround));
}

TEST_F(CoverTest, OkWritesA260CoverWithThePictureInTheMiddle) {
  WritePicture(user + "small.png", 100, 100, 0x20A040);
  Open(user + "small.png");
  form->m_pZoomBar->SetThumbTop(1, false, nullptr);  // zoom 2: 200 x 200 about the centre
  ModalDriver d;
  d.Then([&](TCustomForm* top) {
    if (top != form) return false;
    Click(form->m_pBtnOk);
    return true;
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(vcl::ToUtf8(form->ResultPath), data + "temp/copper.jpg");
  TPicture out;
  out.LoadFromFile(data + "temp/copper.jpg");
  ASSERT_EQ(out.Width(), 260);
  ASSERT_EQ(out.Height(), 260);
  auto px = [&](int x, int y) { return out.Graphic()->Surface()->Pixel(x, y) & 0xFFFFFF; };
  auto near = [](uint32_t a, uint32_t b) {
    for (int sh : {0, 8, 16})
      if (std::abs(int(a >> sh & 255) - int(b >> sh & 255)) > 12) return false;
    return true;
  };
  EXPECT_TRUE(near(px(130, 130), 0x20A040)) << std::hex << px(130, 130);
  EXPECT_TRUE(near(px(40, 40), 0x20A040)) << std::hex << px(40, 40);
  for (auto [x, y] : {std::pair{5, 5}, {254, 5}, {5, 254}, {254, 254}, {130, 10}, {10, 130}})
    EXPECT_TRUE(near(px(x, y), 0x000000)) << x << "," << y << " " << std::hex << px(x, y);
}

TEST_F(CoverTest, ADropTakesTheFirstPictureWholePath) {
  WritePicture(user + "first.png", 520, 260, 0x336699);
  Open(user + "first.png");
  std::ofstream(user + "notes.txt") << "no picture";
  // A path longer than 256 characters loads whole.
  std::string deep = user;
  for (int i = 0; deep.size() < 300; ++i) deep += "folder-of-pictures-" + std::to_string(i) + "/";
  fs::create_directories(deep);
  WritePicture(deep + "second.png", 100, 100, 0x20A040);
  WritePicture(user + "third.png", 50, 50, 0x20A040);
  auto* drop = new TDropFiles;
  drop->files = {vcl::FromUtf8(user + "notes.txt"), vcl::FromUtf8(deep + "second.png"), vcl::FromUtf8(user + "third.png")};
  form->Perform(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  ASSERT_NE(form->Picture(), nullptr);
  EXPECT_EQ(form->Picture()->Width(), 100);
  EXPECT_EQ(form->m_rtImage.Width(), 100);
  // A drop of text alone keeps the picture.
  drop = new TDropFiles;
  drop->files = {vcl::FromUtf8(user + "notes.txt")};
  form->Perform(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_EQ(form->Picture()->Width(), 100);
}

TEST_F(CoverTest, AnUndecodablePictureShowsAnEmptyViewAndCropsBlack) {
  std::ofstream(user + "broken.png") << "\x89PNG but nothing more";
  Open();
  EXPECT_TRUE(form->LoadPicture(vcl::FromUtf8(user + "broken.png")));
  EXPECT_EQ(form->Picture(), nullptr);
  form->m_pBtnOkClick(nullptr);
  TPicture out;
  out.LoadFromFile(data + "temp/copper.jpg");
  ASSERT_EQ(out.Width(), 260);
  EXPECT_LT(out.Graphic()->Surface()->Pixel(130, 130) & 0xFFFFFF, 0x101010u);
}

// The cover thread, run to its end (real seconds at most) with the main window as the upload
// window, the posted messages handled.
class CoverThreadTest : public CoverTest {
 protected:
  void TearDown() override {
    StopCoverThread();
    std::memset(ServiceAddress, 0, sizeof ServiceAddress);
    std::strcpy(ServiceAddress, "127.0.0.1:12072");
    CoverTest::TearDown();
  }
  void Address(const std::string& hostPort) {
    std::memset(ServiceAddress, 0, sizeof ServiceAddress);
    std::strcpy(ServiceAddress, hostPort.c_str());
  }
  void Run() {
    g_pCoverThread = new TThreadMusciCover(true, main->Handle());
    ASSERT_TRUE(g_pCoverThread->Start());
    for (int i = 0; i < 1000 && !g_pCoverThread->Finished(); ++i) Sleep(10);
    ASSERT_TRUE(g_pCoverThread->Finished());
    Application->ProcessMessages();
  }
  std::string Cover() const { return FileText(data + "MusicCover/MusicCover"); }
};

TEST_F(CoverThreadTest, TheLastCoverComesFromTheWebSide) {
  LocalService svc;
  fs::create_directories(svc.state + "/covers");
  WritePicture(svc.state + "/covers/42.jpg", 30, 30, 0x884422, 'j');
  Address("127.0.0.1:" + std::to_string(svc.httpPort));
  UserAccount.userId = 42;
  Run();
  EXPECT_EQ(g_pCoverThread->RequestAddress(),
            "http://127.0.0.1:" + std::to_string(svc.httpPort) + "/index.php/Client/getUserMusicCover/userId/42");
  EXPECT_EQ(main->Count(UM_COVER_DOWNLOADED), 1);
  EXPECT_EQ(Cover(), FileText(svc.state + "/covers/42.jpg"));
  EXPECT_FALSE(fs::exists(data + "MusicCover/tmp"));  // the reply's file is gone
  // A user without a cover: an empty reply, nothing posted, the last cover kept.
  StopCoverThread();
  UserAccount.userId = 43;
  Run();
  EXPECT_EQ(main->Count(UM_COVER_DOWNLOADED), 1);
  EXPECT_EQ(Cover(), FileText(svc.state + "/covers/42.jpg"));
}

TEST_F(CoverThreadTest, AOneCharacterReplyStartsNoSecondDownload) {
  hmtest::TinyServer web(hmtest::Reply("200 OK", "text/plain", "x"));
  Address("127.0.0.1:" + std::to_string(web.port));
  UserAccount.userId = 7;
  Run();
  EXPECT_EQ(web.Requests().size(), 1u);
  EXPECT_EQ(main->Count(UM_COVER_DOWNLOADED), 0);
  EXPECT_FALSE(fs::exists(data + "MusicCover/MusicCover"));
}

TEST_F(CoverThreadTest, AFailedSecondDownloadKeepsTheEarlierCover) {
  fs::create_directories(data + "MusicCover");
  std::ofstream(data + "MusicCover/MusicCover") << "earlier cover";
  for (const char* reply : {"http://127.0.0.1:1/covers/7.png", "ftp://127.0.0.1/covers/7.png"}) {
    SCOPED_TRACE(reply);
    hmtest::TinyServer web(hmtest::Reply("200 OK", "text/plain", reply));
    Address("127.0.0.1:" + std::to_string(web.port));
    UserAccount.userId = 7;
    StopCoverThread();
    Run();
    EXPECT_EQ(main->Count(UM_COVER_DOWNLOADED), 0);
    EXPECT_EQ(Cover(), "earlier cover");
  }
  // A picture address that answers an error page: still the earlier cover.
  LocalService svc;
  hmtest::TinyServer web(hmtest::Reply("200 OK", "text/plain",
                                       "http://127.0.0.1:" + std::to_string(svc.httpPort) + "/covers/7.png"));
  Address("127.0.0.1:" + std::to_string(web.port));
  StopCoverThread();
  Run();
  EXPECT_EQ(main->Count(UM_COVER_DOWNLOADED), 0);
  EXPECT_EQ(Cover(), "earlier cover");
}

// The thread never waits out a slow web side once it is stopped: the download is cancelled
// and nothing is posted.
TEST_F(CoverThreadTest, StoppingMidDownloadEndsTheThread) {
  hmtest::TinyServer web(hmtest::Reply("200 OK", "text/plain", "http://127.0.0.1:1/x.png"), 3000);
  Address("127.0.0.1:" + std::to_string(web.port));
  UserAccount.userId = 7;
  g_pCoverThread = new TThreadMusciCover(true, main->Handle());
  ASSERT_TRUE(g_pCoverThread->Start());
  for (int i = 0; i < 500 && RunningDownloads(DOWNLOAD_ID_COVER) == 0; ++i) Sleep(10);
  ASSERT_EQ(RunningDownloads(DOWNLOAD_ID_COVER), 1);
  auto t0 = std::chrono::steady_clock::now();
  StopCoverThread();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));  // well before the reply
  EXPECT_EQ(g_pCoverThread, nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(main->Count(UM_COVER_DOWNLOADED), 0);
}

}  // namespace
