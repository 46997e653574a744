// Sequential version requests against the local service on loopback, through the client's
// transaction procedure and, for comparison, as a bare request and reply on a socket.
#include <atomic>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchKit.h"
#include "HelpStores.h"
#include "NetService.h"
#include "Settings.h"
#include "Stylvault.h"
#include "TestSupport.h"

using namespace wirelo;

namespace {

// Measures what a client library adds to a small request and reply, by timing its transactions and
// a bare socket exchange against a service started for each benchmark. The sequential benchmarks
// run one kind at a time, and the alternating ones interleave both and report the difference.
// Round trips are collected one by one and sorted, so that medians and 99th percentiles can be
// given. A last benchmark times the filling of an empty style store, from start-up to the final
// download.
void Report(benchmark::State& state, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  // Needs at least one sample. With 1000 sorted samples the median is at index 500 and the 99th
  // percentile at index 990.
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
}

// The client's version request.
ServiceMessage VersionRequest() {
  ServiceMessage req;
  req.Clear();
  req.type = MSG_VERSION;
  req.length = 8;
  // The two words are the same values that Setup receives in the benchmarks below.
  req.PutU32(0, 0x10002);
  req.PutU32(4, 0x30004);
  return req;
}

// The same version request as bare bytes on a socket of its own, each with the next sequence
// number, waiting for the reply.
class BareLink {
 public:
  BareLink(bool tcp, int port) : tcp_(tcp), port_(uint16_t(port)), fd_(tcp ? SockOpenTcp() : SockOpenUdp()) {
    // Only TCP connects here, so its handshake stays outside the timed exchanges; UDP names the
    // loopback address on each send.
    if (tcp_) SockConnect(fd_, 0x7F000001, port_, 1000);
  }
  ~BareLink() { SockClose(fd_); }
  // The destructor closes the socket, so a copy would close the same descriptor a second time.
  BareLink(const BareLink&) = delete;
  BareLink& operator=(const BareLink&) = delete;

  void Exchange() {
    ++seq_;
    // The sequence number goes out high byte first and wraps after 65535. It is raised before
    // sending, so the first request carries 2.
    req_[4] = uint8_t(seq_ >> 8);
    req_[5] = uint8_t(seq_);
    if (tcp_) {
      SockSendAll(fd_, req_, sizeof req_);
      long got = 0;
      while (got < 10) got += SockRecv(fd_, buf_ + got, sizeof buf_ - size_t(got));
    } else {
      SockSendTo(fd_, req_, sizeof req_, 0x7F000001, port_);
      // A datagram arrives whole, so a single receive is enough here, unlike on the TCP stream.
      SockRecvFrom(fd_, buf_, sizeof buf_, nullptr, nullptr);
    }
  }

 private:
  bool tcp_;
  uint16_t port_;
  int fd_;
  uint16_t seq_ = 1;
  uint8_t req_[24] = {0x7E, 0x6E, 0, 8, 0, 1, 0, 1, 0x0D, 0x06, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 4, 0, 3, 0};
  uint8_t buf_[9000];
};

void Transactions(benchmark::State& state, const char* transportArg) {
  LocalService svc({transportArg});
  // The port is known only once the local service has started, and it must be in the environment
  // before LoadSettings runs.
  SetClientEnv(svc.port, "1");
  LoadSettings();
  StyleStoreApi store;
  NoticeStore notices;
  QnAStore qna;
  // The stores are declared before the service that gets their addresses, so they are destroyed
  // after it. The same order keeps svc alive the longest.
  CNetService service(3000, &store, &notices, &qna);
  std::atomic<AccountInfo*> account{nullptr};
  service.Setup(0, 6, 0x10002, 0x30004, nullptr, nullptr, nullptr, &account);
  std::vector<double> us;
  for (auto _ : state) {
    // The request is built and the reply cleared before the clock is read, so that only the
    // transaction falls between t0 and t1.
    ServiceMessage req = VersionRequest(), rep;
    rep.Clear();
    auto t0 = std::chrono::steady_clock::now();
    int r = service.RunTransaction(req, &rep, false);
    auto t1 = std::chrono::steady_clock::now();
    if (r != 0) state.SkipWithError("transaction failed");
    if (us.size() > 0 || r == 0) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  us.erase(us.begin());  // the first one connects
  Report(state, us);
  service.Stop();
}

void RawRoundTrip(benchmark::State& state, bool tcp) {
  LocalService svc({tcp ? "--tcp-only" : "--udp-only"});
  // The link is made before the loop, so there is no connecting sample to drop here as there is in
  // Transactions.
  BareLink link(tcp, svc.port);
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    link.Exchange();
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  Report(state, us);
}

void BM_VersionTransactionUdp(benchmark::State& s) { Transactions(s, "--udp-only"); }
void BM_VersionTransactionTcp(benchmark::State& s) { Transactions(s, "--tcp-only"); }
void BM_RawRoundTripUdp(benchmark::State& s) { RawRoundTrip(s, false); }
void BM_RawRoundTripTcp(benchmark::State& s) { RawRoundTrip(s, true); }


// Both at once, alternating against one service, so that machine noise falls on both alike.
void Alternating(benchmark::State& state, bool tcp) {
  LocalService svc({tcp ? "--tcp-only" : "--udp-only"});
  SetClientEnv(svc.port, "1");
  LoadSettings();
  StyleStoreApi store;
  NoticeStore notices;
  QnAStore qna;
  CNetService service(3000, &store, &notices, &qna);
  std::atomic<AccountInfo*> account{nullptr};
  service.Setup(0, 6, 0x10002, 0x30004, nullptr, nullptr, nullptr, &account);
  BareLink link(tcp, svc.port);
  std::vector<double> client, bare;
  ServiceMessage warm, rep;
  warm.Clear();
  warm.type = MSG_VERSION;
  warm.length = 8;
  service.RunTransaction(warm, &rep, false);  // connects
  for (auto _ : state) {
    ServiceMessage req = VersionRequest();
    auto t0 = std::chrono::steady_clock::now();
    if (service.RunTransaction(req, &rep, false) != 0) state.SkipWithError("transaction failed");
    // t1 ends the client's sample and starts the bare one, so each pair is taken back to back.
    auto t1 = std::chrono::steady_clock::now();
    link.Exchange();
    auto t2 = std::chrono::steady_clock::now();
    client.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    bare.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  std::sort(client.begin(), client.end());
  std::sort(bare.begin(), bare.end());
  state.counters["client_median_us"] = client[client.size() / 2];
  state.counters["client_p99_us"] = client[client.size() * 99 / 100];
  state.counters["bare_median_us"] = bare[bare.size() / 2];
  state.counters["bare_p99_us"] = bare[bare.size() * 99 / 100];
  // This is the difference of the two medians and not the median of the paired differences:
  // medians of 60 and 45 give 15.
  state.counters["added_median_us"] = client[client.size() / 2] - bare[bare.size() / 2];
  service.Stop();
}

void BM_AlternatingUdp(benchmark::State& s) { Alternating(s, false); }
void BM_AlternatingTcp(benchmark::State& s) { Alternating(s, true); }
}  // namespace

BENCHMARK(BM_AlternatingUdp)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlternatingTcp)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawRoundTripUdp)->Iterations(1000)->Unit(benchmark::kMicrosecond);
// One iteration more than the raw benchmark, because Transactions drops its first sample; both
// then report on 1000.
BENCHMARK(BM_VersionTransactionUdp)->Iterations(1001)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawRoundTripTcp)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VersionTransactionTcp)->Iterations(1001)->Unit(benchmark::kMicrosecond);

// A full catalogue update, then the download of every starter style, into an empty store.
namespace {

void BM_FillEmptyStore(benchmark::State& state) {
  LocalService svc({"--udp-only"});
  SetClientEnv(svc.port, "1");
  ClientApi api;
  if (!api.Load(BinDir() + "/Wirelo.so")) {
    state.SkipWithError("no Wirelo");
    return;
  }
  // The store library is opened here as well, so that the loop below can poll its counts to see
  // when the downloads are done.
  hm::ModuleHandle store = hm::LoadModule((BinDir() + "/Stylvault.so").c_str());
  PFN_SF_GetStyleNums nums = nullptr;
  hm::Bind(store, "SF_GetStyleNums", nums);
  HWND hwnd = CreateMessageWindow();
  Mailbox box;
  box.hwnd = hwnd;
  std::vector<double> catalogueMs, allMs;
  for (auto _ : state) {
    std::string base = TempFolder("bench");
    VersionInfo v{};
    v.size = sizeof v;
    char addr[256] = {0};
    // Messages from the pass before must go, or Wait could match an old result.
    box.seen.clear();
    auto t0 = std::chrono::steady_clock::now();
    api.CS_InitialService(hwnd, 6, &v, addr, base.c_str(), nullptr);
    api.CS_AutoDownloadStyle(true);
    bool catalogue = box.Wait(UM_SERVICE_RESULT, 98, nullptr, 20000);  // the catalogue list
    auto t1 = std::chrono::steady_clock::now();
    if (!catalogue) state.SkipWithError("no catalogue");
    api.CS_AutoDownloadStyle(true);
    int total = 0, withData = 0;
    // A total of 0 means that the count is not known yet; without that test 0 of 0 would pass for
    // finished. The loop gives up after 20,000 polls, at least 4 s with a sleep of 200
    // microseconds each.
    for (int i = 0; i < 20000 && (total == 0 || withData < total); ++i) {
      nums(&total, &withData);
      if (total == 0 || withData < total) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    auto t2 = std::chrono::steady_clock::now();
    api.CS_DestroyService();
    // The folder is removed only after the service has been destroyed. Each pass makes its own, so
    // each one starts with an empty store.
    fs::remove_all(base);
    catalogueMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    // Counted from t0, so this time includes the wait for the catalogue.
    allMs.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    if (total == 0 || withData < total) state.SkipWithError("not every style arrived");
    state.counters["styles"] = total;
  }
  std::sort(catalogueMs.begin(), catalogueMs.end());
  std::sort(allMs.begin(), allMs.end());
  state.counters["catalogue_ms"] = catalogueMs[catalogueMs.size() / 2];
  state.counters["all_styles_ms"] = allMs[allMs.size() / 2];
  DestroyMessageWindow(hwnd);
}

}  // namespace

BENCHMARK(BM_FillEmptyStore)->Iterations(5)->Unit(benchmark::kMillisecond);

HM_BENCH_MAIN()
