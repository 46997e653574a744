// The URL download service against the local service's web side and a server of the test's
// own: what is fetched, what is refused, and that a failed or aborted download leaves no file
// and keeps the earlier one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LocalService.h"
#include "TinyHttpServer.h"
#include "UrlMon.h"

namespace {

// Widens byte by byte without decoding UTF-8, so it is right for ASCII only; the URLs and the
// temporary folder's path must stay within that.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Keeps the binding it is handed and what it was told.
class Recorder final : public IBindStatusCallback {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  // The counts are dummies: a recorder lives on the test's stack and its scope alone ends it, so
  // it has to outlive the download it is passed to.
  ULONG AddRef() override { return 0; }
  ULONG Release() override { return 0; }
  // Takes a reference of its own before publishing the pointer, because another thread may be
  // polling `binding` and a test may still call it after the download has returned.
  HRESULT OnStartBinding(DWORD, IBinding* b) override {
    b->AddRef();
    binding = b;
    ++starts;
    return S_OK;
  }
  HRESULT GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT OnLowResource(DWORD) override { return E_NOTIMPL; }
  HRESULT OnProgress(ULONG, ULONG, ULONG, const WCHAR*) override { return E_NOTIMPL; }
  HRESULT OnStopBinding(HRESULT r, const WCHAR*) override {
    stopResult = r;
    ++stops;
    return S_OK;
  }
  HRESULT GetBindInfo(DWORD*, void*) override { return E_NOTIMPL; }
  HRESULT OnDataAvailable(DWORD, DWORD, void*, void*) override { return E_NOTIMPL; }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }
  // Gives back the single reference taken at the start; where no binding started, as with a
  // refused address, there is none to give back.
  ~Recorder() {
    if (binding) binding.load()->Release();
  }
  std::atomic<IBinding*> binding{nullptr};
  std::atomic<int> starts{0}, stops{0};
  // Starts at a value other than S_OK, so a stop that never came can't pass for success.
  HRESULT stopResult = 1;
};

class UrlDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TempFolder("dl");
    target = folder + "/pic.bin";
  }
  // The limits are set by a free function and outlive the fixture, so a small bound from one test
  // would otherwise reach the next.
  void TearDown() override {
    SetUrlDownloadLimits(10000, 30000, 20 * 1024 * 1024);
    fs::remove_all(folder);
  }
  // The wide strings are named locals so that their pointers stay valid for the whole call.
  HRESULT Fetch(const std::string& url, Recorder* r = nullptr) {
    std::u16string u = Wide(url), f = Wide(target);
    return URLDownloadToFileW(nullptr, u.c_str(), f.c_str(), 0, r);
  }
  std::string Picture(const std::string& name) {
    return "http://127.0.0.1:" + std::to_string(svc.httpPort) + "/notices/pictures/" + name;
  }
  // Only the target, never a half-written file beside it.
  size_t FilesInFolder() {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder)) ++n;
    return n;
  }
  // The test framework builds a new fixture for each test, so faults set on the service end with
  // the test that set them.
  LocalService svc;
  std::string folder, target;
};

TEST_F(UrlDownload, FetchesAFileAndTellsTheCallback) {
  Recorder r;
  ASSERT_EQ(Fetch(Picture("slide1.png"), &r), S_OK);
  std::string png = ReadText(target);
  ASSERT_GT(png.size(), 8u);
  // A PNG begins with the byte 0x89 and then these three letters, hence the offset of 1.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(r.starts, 1);
  EXPECT_EQ(r.stops, 1);
  EXPECT_EQ(r.stopResult, S_OK);
  EXPECT_EQ(FilesInFolder(), 1u);
  EXPECT_TRUE(DeleteUrlCacheEntryW(Wide(Picture("slide1.png")).c_str()));
}

TEST_F(UrlDownload, RefusesAddressesOtherThanWebOnes) {
  WriteText(target, "earlier");
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "FILE:///etc/passwd", "gopher://x", "",
                          "/etc/hostname"}) {
    Recorder r;
    EXPECT_EQ(Fetch(url, &r), INET_E_UNKNOWN_PROTOCOL) << url;
    // The refusal comes before any binding starts; a new recorder for each address keeps this
    // count its own.
    EXPECT_EQ(r.starts, 0) << url;
  }
  EXPECT_EQ(ReadText(target), "earlier");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(UrlDownload, RedirectsStayOnTheWebAndAreBounded) {
  WriteText(target, "earlier");
  hmtest::TinyServer server("HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n");
  EXPECT_EQ(Fetch(server.Url() + "/a"), INET_E_REDIRECT_FAILED);
  EXPECT_EQ(ReadText(target), "earlier");
  // A loop of redirects ends after five.
  server.SetReply("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(Fetch(server.Url() + "/a"), INET_E_REDIRECT_FAILED);
  // The server's list spans both replies: one request for the refused file address, then the first
  // request of the loop plus five followed redirects.
  EXPECT_EQ(server.Requests().size(), 1u + 6u);
  // One to the service's picture is followed.
  server.SetReply("HTTP/1.1 301 Moved\r\nLocation: " + Picture("item1.png") +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(Fetch(server.Url() + "/b"), S_OK);
  EXPECT_EQ(ReadText(target).substr(1, 3), "PNG");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(UrlDownload, AFailedAnswerKeepsTheEarlierFile) {
  WriteText(target, "earlier");
  Recorder r;
  EXPECT_EQ(Fetch(Picture("nothing.png"), &r), INET_E_OBJECT_NOT_FOUND);
  EXPECT_EQ(r.stopResult, INET_E_OBJECT_NOT_FOUND);
  EXPECT_EQ(Fetch(Picture("..%2F..%2Fports")), INET_E_OBJECT_NOT_FOUND);
  // This picture loads in other tests, so the injected 500 alone makes it fail, and with a
  // different code from a missing one.
  svc.Faults("status http:notices/pictures/slide1.png 500\n");
  EXPECT_EQ(Fetch(Picture("slide1.png")), INET_E_DOWNLOAD_FAILURE);
  EXPECT_EQ(Fetch("http://127.0.0.1:1/x"), INET_E_CANNOT_CONNECT);
  EXPECT_EQ(ReadText(target), "earlier");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(UrlDownload, AnAbortFromAnotherThreadEndsTheTransferAtOnce) {
  WriteText(target, "earlier");
  svc.Faults("delay http:notices/pictures/slide1.png 5000\n");
  Recorder r;
  // Fetch blocks the test's thread, so the abort needs another; it waits for the binding to be
  // published, then a little longer to land in the delayed transfer.
  std::thread aborter([&] {
    while (!r.binding) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r.binding.load()->Abort();
  });
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Fetch(Picture("slide1.png"), &r), E_ABORT);
  // Measured before the join, so it covers the download call alone.
  auto took = std::chrono::steady_clock::now() - t0;
  aborter.join();
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_EQ(r.stopResult, E_ABORT);
  EXPECT_EQ(ReadText(target), "earlier");
  EXPECT_EQ(FilesInFolder(), 1u);
  // Aborting a transfer that has ended does nothing harmful.
  EXPECT_EQ(r.binding.load()->Abort(), S_OK);
}

TEST_F(UrlDownload, TheSizeBoundEndsALargerBody) {
  SetUrlDownloadLimits(0, 0, 200);
  // The picture must be larger than the 200 bytes allowed here.
  EXPECT_EQ(Fetch(Picture("slide1.png")), INET_E_DATA_NOT_AVAILABLE);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(FilesInFolder(), 0u);
  // A body without a length announced is cut as it comes.
  hmtest::TinyServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'x'));
  EXPECT_EQ(Fetch(server.Url() + "/big"), INET_E_DATA_NOT_AVAILABLE);
  // The same 5000-byte body passes once the bound is 20 MiB, which shows that the bound alone
  // ended it before.
  SetUrlDownloadLimits(0, 0, 20 * 1024 * 1024);
  EXPECT_EQ(Fetch(server.Url() + "/big"), S_OK);
  EXPECT_EQ(ReadText(target).size(), 5000u);
}

}  // namespace
