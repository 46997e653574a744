// One whole notice fetch from the local service: the list (three groups, 30 pictures in all),
// each picture downloaded, recognised and loaded, then UM_NOTICES posted.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "BenchKit.h"
#include "LocalService.h"
#include "NotificationThreadUnit.h"
#include "PictureFixtures.h"

namespace {

// Held in a global because ListPage is installed as a plain function pointer and has no other way
// to receive the address.
std::string g_listUrl;

// Stands in for the client's page lookup. Only the notice list is answered, with 0; any other page
// returns 1 and leaves out untouched. The caller's buffer must hold 256 bytes.
int32_t ListPage(int32_t page, char* out) {
  if (page != WEB_PAGE_NOTICE_LIST) return 1;
  std::snprintf(out, 256, "%s", g_listUrl.c_str());
  return 0;
}

void BM_NoticeFetch30Pictures(benchmark::State& state) {
  setenv("HARMORA_BIN", hm::bench::BinDir().c_str(), 1);
  LocalService svc;
  std::string base = "http://127.0.0.1:" + std::to_string(svc.httpPort);
  g_listUrl = base + "/notices/list.json";
  std::filesystem::create_directories(svc.state + "/noticepictures");
  std::string doc = "{";
  const int kinds[3] = {NOTICE_GROUP_SLIDE, NOTICE_GROUP_HEADLINE, NOTICE_GROUP_LIST};
  // Groups and items are objects with numbered keys, not arrays, and a comma goes before each one
  // but the first.
  for (int g = 0; g < 3; ++g) {
    doc += std::string(g ? "," : "") + "\"g" + std::to_string(g) + "\":{\"type\":" + std::to_string(kinds[g]) +
           ",\"title\":\"组\",\"flag\":1,\"items\":{";
    for (int i = 0; i < 10; ++i) {
      // Numbered across the groups so that no two share a file: group 2, item 3 is p23.jpg. Odd
      // items are JPEG and even ones PNG, so both decoders are measured.
      std::string name = "p" + std::to_string(g * 10 + i) + (i % 2 ? ".jpg" : ".png");
      // The slide group's pictures are 252 x 59, those of the other two 45 x 45.
      picturetest::WriteBytes(svc.state + "/noticepictures/" + name,
                              i % 2 ? picturetest::JpegBytes(g == 0 ? 252 : 45, g == 0 ? 59 : 45, 0x336699)
                                    : picturetest::PngBytes(g == 0 ? 252 : 45, g == 0 ? 59 : 45, 0x996633));
      doc += std::string(i ? "," : "") + "\"" + std::to_string(i) + "\":{\"name\":\"第" + std::to_string(i) +
             "条\",\"file\":\"\",\"url\":\"" + base + "/song.html?id=1\",\"author\":\"作者\",\"picture\":\"" + base +
             "/notices/pictures/" + name + "\"}";
    }
    doc += "}}";
  }
  WriteText(svc.state + "/noticelist.json", doc + "}");
  std::string home = TempFolder("bench_user");
  UserDataFolder = vcl::FromUtf8(home + "/");
  CS_GetWebPageURL = ListPage;
  size_t slides = 0, entries = 0;
  for (auto _ : state) {
    // New lists on each pass, declared before the thread that keeps their address, so they outlive
    // it. They are read only after WaitFor returns.
    TNoticeLists lists;
    TNotificationThread thread(&lists);
    thread.Start();
    thread.WaitFor();
    slides = lists.m_slides.size();
    entries = lists.m_notices.empty() ? 0 : lists.m_notices[0].items.size();
  }
  // Checks the last pass: ten slides, and ten items in the first notice group.
  if (slides != 10 || entries != 10) state.SkipWithError("the fetch did not fill the lists");
  CS_GetWebPageURL = nullptr;
  ClearNoticeFolder();
  std::filesystem::remove_all(home);
}
// Real time, because the work is done on another thread while this one waits; its own processor
// time would show almost nothing.
BENCHMARK(BM_NoticeFetch30Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

HM_BENCH_MAIN()
