// A store of 20,000 catalogue styles (information and data each), 1,000 shared and 500 local
// styles: start-up and release, the catalogue list of each time signature, and one style's data.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchKit.h"
#include "Bytes.h"
#include "Stylvault.h"

namespace {

// Times a style store that is filled once, before any benchmark runs, and then read through
// function pointers bound from its library. Fill writes all three kinds of style into a temporary
// folder and reopens the store. The benchmarks share that open store, and the one that times
// opening and closing must hand it back open. At the end main releases it and deletes the folder.
struct Api {
  PFN_SF_Initialize Initialize;
  PFN_SF_Release Release;
  PFN_SF_UpdateIDlist UpdateIDlist;
  PFN_SF_UpdateDetail UpdateDetail;
  PFN_SF_UpdateData UpdateData;
  PFN_SF_UpdateSharelist UpdateSharelist;
  PFN_SF_UpdateShare UpdateShare;
  PFN_SF_SetUpdateDate SetUpdateDate;
  PFN_SF_SaveLocalStyle SaveLocalStyle;
  PFN_SF_GetOriginInfos GetOriginInfos;
  PFN_SF_GetLocalInfos GetLocalInfos;
  PFN_SF_GetShareInfos GetShareInfos;
  PFN_SF_GetData GetData;
};

constexpr int kCatalogue = 20000, kShared = 1000, kLocal = 500;

Api g;
std::string g_base;

// The type of the pointer passed in decides the cast, so each variable must be declared with the
// type that matches its name. A missing symbol ends the process, since no benchmark could go on
// without it.
template <typename T>
void BindOrDie(void* m, const char* name, T& fn) {
  fn = reinterpret_cast<T>(dlsym(m, name));
  if (!fn) {
    std::fprintf(stderr, "missing %s\n", name);
    std::exit(1);
  }
}

void Fill() {
  std::string path = hm::bench::BinDir() + "/Stylvault.so";
  void* m = dlopen(path.c_str(), RTLD_NOW);
  if (!m) {
    std::fprintf(stderr, "cannot load %s\n", path.c_str());
    std::exit(1);
  }
  BindOrDie(m, "SF_Initialize", g.Initialize);
  BindOrDie(m, "SF_Release", g.Release);
  BindOrDie(m, "SF_UpdateIDlist", g.UpdateIDlist);
  BindOrDie(m, "SF_UpdateDetail", g.UpdateDetail);
  BindOrDie(m, "SF_UpdateData", g.UpdateData);
  BindOrDie(m, "SF_UpdateSharelist", g.UpdateSharelist);
  BindOrDie(m, "SF_UpdateShare", g.UpdateShare);
  BindOrDie(m, "SF_SetUpdateDate", g.SetUpdateDate);
  BindOrDie(m, "SF_SaveLocalStyle", g.SaveLocalStyle);
  BindOrDie(m, "SF_GetOriginInfos", g.GetOriginInfos);
  BindOrDie(m, "SF_GetLocalInfos", g.GetLocalInfos);
  BindOrDie(m, "SF_GetShareInfos", g.GetShareInfos);
  BindOrDie(m, "SF_GetData", g.GetData);

  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/stylvault-bench-XXXXXX";
  if (!mkdtemp(tmpl)) std::exit(1);
  g_base = tmpl;
  g.Initialize(6, g_base.c_str());

  std::vector<CatalogueUpdate> updates;
  // The ids run 1000, 1003, 1006 and so on up to 60997. BM_GetDataRandom works out ids with the
  // same formula, so the two must change together.
  for (int i = 0; i < kCatalogue; ++i) updates.push_back({uint32_t(1000 + i * 3), 0, 0, 0});
  std::vector<int32_t> ids(updates.size());
  int n = 0;
  g.UpdateIDlist(int(updates.size()), updates.data(), &n, ids.data());
  std::vector<uint8_t> info(STYLE_INFO_SIZE), data(4000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  for (int i = 0; i < kCatalogue; ++i) {
    // One buffer serves all the styles; clearing it keeps text and fields of the previous style
    // out of this one.
    std::memset(info.data(), 0, info.size());
    hm::PutLe16(info.data() + 8, 120);
    // Spreads the styles evenly over the four time signatures, 5000 for each value that
    // BM_OriginInfos asks for.
    hm::PutLe16(info.data() + 10, uint16_t(i % 4));
    info[16] = 0x03;
    info[18] = 0x11;
    info[19] = 0x11;
    // The three texts lie one after another, at bytes 20 to 59, 60 to 99 and 100 to 219, and
    // snprintf cuts each one to its own field.
    std::snprintf(reinterpret_cast<char*>(info.data() + 20), 40, "author %d", i);
    std::snprintf(reinterpret_cast<char*>(info.data() + 60), 40, "style %d", i);
    std::snprintf(reinterpret_cast<char*>(info.data() + 100), 120, "a description of style %d", i);
    g.UpdateDetail(int(updates[size_t(i)].id), info.data());
    g.UpdateData(int(updates[size_t(i)].id), int(data.size()), data.data());
  }
  g.SetUpdateDate(1, 20261221);

  std::vector<ShareUpdate> shares;
  for (int i = 0; i < kShared; ++i) shares.push_back({uint32_t(500 + i * 70), 1, 0});
  std::vector<int32_t> sids(shares.size());
  g.UpdateSharelist(int(shares.size()), shares.data(), &n, sids.data());
  std::vector<uint8_t> share(STYLE_SHARE_SIZE);
  for (int i = 0; i < kShared; ++i) {
    std::memset(share.data(), 0, share.size());
    // The shared styles cycle in the same way, 250 to a time signature, but this record keeps the
    // value at offset 8 and not 10.
    hm::PutLe16(share.data() + 8, uint16_t(i % 4));
    std::snprintf(reinterpret_cast<char*>(share.data() + 104), 40, "shared %d", i);
    g.UpdateShare(int(shares[size_t(i)].id), share.data());
  }
  g.SetUpdateDate(3, 20261221);

  std::vector<uint8_t> local(STYLE_LOCAL_SIZE), ldata(2000, 5);
  for (int i = 0; i < kLocal; ++i) {
    std::memset(local.data(), 0, local.size());
    hm::PutLe16(local.data() + 2, uint16_t(i % 4));
    std::snprintf(reinterpret_cast<char*>(local.data() + 4), 40, "local %d", i);
    tagProStyle s{STYLE_KIND_TEMP, 0, local.data()};
    g.SaveLocalStyle(&s, int(ldata.size()), ldata.data());
  }
  // Closing and opening again makes the benchmarks read a store loaded from its folder, not the
  // state left in memory by the updates.
  g.Release();
  g.Initialize(6, g_base.c_str());
}

void BM_InitializeRelease(benchmark::State& state) {
  // The store is open on entry, so it is closed first to let each pass be one complete opening and
  // release.
  g.Release();
  for (auto _ : state) {
    g.Initialize(6, g_base.c_str());
    g.Release();
  }
  // The benchmarks that follow, and the release in main, need the store open again.
  g.Initialize(6, g_base.c_str());
}
BENCHMARK(BM_InitializeRelease)->Unit(benchmark::kMillisecond);

void BM_OriginInfos(benchmark::State& state) {
  int meter = int(state.range(0));
  int count = 0;
  // A null list asks only for the count, which then sizes the buffers.
  g.GetOriginInfos(meter, &count, nullptr);
  std::vector<uint8_t> buffers(size_t(count) * STYLE_ORIGIN_SIZE);
  std::vector<tagProStyle> list(static_cast<size_t>(count));
  // The caller owns the memory for the records: each entry must point at its own slice of
  // STYLE_ORIGIN_SIZE bytes before the list is passed in.
  for (int i = 0; i < count; ++i) list[size_t(i)].info = buffers.data() + size_t(i) * STYLE_ORIGIN_SIZE;
  for (auto _ : state) {
    // The call takes n by address, so each pass starts again from the full count.
    int n = count;
    g.GetOriginInfos(meter, &n, list.data());
    benchmark::DoNotOptimize(n);
  }
  state.counters["styles"] = count;
}
// The range includes both ends, so this makes four runs, one for each time signature.
BENCHMARK(BM_OriginInfos)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_OriginInfosCountOnly(benchmark::State& state) {
  for (auto _ : state) {
    int n = 0;
    g.GetOriginInfos(int(state.range(0)), &n, nullptr);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_OriginInfosCountOnly)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ShareInfos(benchmark::State& state) {
  int count = 0;
  g.GetShareInfos(0, &count, nullptr);
  std::vector<uint8_t> buffers(size_t(count) * STYLE_SHARE_SIZE);
  std::vector<tagProStyle> list(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) list[size_t(i)].info = buffers.data() + size_t(i) * STYLE_SHARE_SIZE;
  for (auto _ : state) {
    int n = count;
    g.GetShareInfos(0, &n, list.data());
  }
  state.counters["styles"] = count;
}
BENCHMARK(BM_ShareInfos)->Unit(benchmark::kMillisecond);

void BM_LocalInfos(benchmark::State& state) {
  int count = 0;
  g.GetLocalInfos(0, &count, nullptr);
  std::vector<uint8_t> buffers(size_t(count) * STYLE_LOCAL_SIZE);
  std::vector<tagProStyle> list(static_cast<size_t>(count));
  // Slices are sized for the local record here; each of the three listings has a record size of
  // its own.
  for (int i = 0; i < count; ++i) list[size_t(i)].info = buffers.data() + size_t(i) * STYLE_LOCAL_SIZE;
  for (auto _ : state) {
    int n = count;
    g.GetLocalInfos(0, &n, list.data());
  }
  state.counters["styles"] = count;
}
BENCHMARK(BM_LocalInfos)->Unit(benchmark::kMillisecond);

void BM_GetDataRandom(benchmark::State& state) {
  std::mt19937 random(7);
  std::vector<uint8_t> buffer(STYLE_DATA_MAX);
  for (auto _ : state) {
    // Picks one of the ids that Fill stored, so a draw of 5 reads style 1015. The fixed seed gives
    // the same sequence in each run.
    int id = 1000 + int(random() % kCatalogue) * 3;
    int length = 0;
    g.GetData(0, id, &length, buffer.data());
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_GetDataRandom)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The store has to be filled before any benchmark runs, and out of their timing.
  Fill();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The store is closed before its folder is deleted. The error code form of remove_all reports a
  // failed deletion through ec instead of throwing.
  g.Release();
  std::error_code ec;
  std::filesystem::remove_all(g_base, ec);
  return 0;
}
