// One audition for real: a starter style put into a store of the test's own through the style
// store's exports, CM_Compose bound from the composition library, and the composed bytes handed
// first to stand-ins of the engine's demo calls (which read them as a Standard MIDI File), then
// to the engine itself, which loads and plays them.
#include <filesystem>

#include "ControlsFixture.h"
#include "ListViewPattern.h"
#include "Module.h"
#include "Neighbours.h"
#include "StarterStyles.h"

namespace {

// The answers start at -1, so a call that never came can't pass for one that answered 0.
struct Demo {
  std::vector<uint8_t> data;
  int loaded = -1, played = -1, stopped = -1, plays = 0;
} g_demo;

int StandInLoad(const uint8_t* d, uint32_t n) {
  // A copy, because the test reads the bytes after Audition has deleted the list that supplied
  // them.
  g_demo.data.assign(d, d + n);
  return 0;
}
int StandInPlay(HWND, double, int, int, int, const void*) { return ++g_demo.plays, 0; }
int StandInStop() { return 0; }

// The engine's own calls, and ones that note what they answered.
int (*g_load)(const uint8_t*, uint32_t) = nullptr;
int (*g_play)(HWND, double, int, int, int, const void*) = nullptr;
int (*g_stop)() = nullptr;
int NotedLoad(const uint8_t* d, uint32_t n) {
  g_demo.data.assign(d, d + n);
  // The answer is noted and also passed on, so the list reacts to the engine's real result.
  return g_demo.loaded = g_load(d, n);
}
int NotedPlay(HWND h, double start, int channel, int program, int instrument, const void* record) {
  ++g_demo.plays;
  return g_demo.played = g_play(h, start, channel, program, instrument, record);
}
int NotedStop() { return g_demo.stopped = g_stop(); }

// Big-endian, as MIDI files store numbers: 00 00 01 02 gives 258. The casts come before the shifts
// so that a first byte of 0x80 or more doesn't overflow a signed int.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The chunks of a Standard MIDI File image fill it exactly; answers the note-ons it holds.
::testing::AssertionResult IsStandardMidiFile(const std::vector<uint8_t>& f, int* noteOns) {
  // The size is tested first, which keeps the reads up to byte 13 inside the data.
  if (f.size() < 14 || std::memcmp(f.data(), "MThd", 4) != 0 || Be32(&f[4]) != 6)
    return ::testing::AssertionFailure() << "no header";
  const int tracks = f[10] << 8 | f[11];
  size_t at = 14;
  int seen = 0;
  *noteOns = 0;
  // Fewer than 8 bytes can't hold a chunk header; such a remainder ends the loop and fails the
  // size check below it.
  while (at + 8 <= f.size()) {
    if (std::memcmp(&f[at], "MTrk", 4) != 0) return ::testing::AssertionFailure() << "no track chunk at " << at;
    // With at 14 and a length of 20, the events run from 22 and end is 42.
    size_t len = Be32(&f[at + 4]), end = at + 8 + len;
    if (end > f.size()) return ::testing::AssertionFailure() << "a chunk runs past the end";
    // Running status starts afresh in each track chunk.
    uint8_t status = 0;
    for (size_t i = at + 8; i < end;) {
      // The condition itself consumes the last byte, the one without the high bit: 81 48 moves i
      // by two.
      while (i < end && (f[i++] & 0x80)) {
      }  // the delta time
      if (i >= end) break;
      // A byte below 0x80 is already data under running status, so the previous status stays and i
      // doesn't move.
      if (f[i] & 0x80) status = f[i++];
      if (status == 0xFF) {
        // Skips the meta event's type byte; in FF 51 03 the length is then read from 03.
        i += 1;
        size_t n = 0;
        while (i < end && (f[i] & 0x80)) n = n << 7 | (f[i++] & 0x7F);
        // The final length byte adds the low seven bits: 81 00 gives 1 * 128 + 0 = 128.
        n = n << 7 | f[i++];
        i += n;
      } else if (status == 0xF0 || status == 0xF7) {
        // A system exclusive event has no type byte, so its length follows the status directly.
        size_t n = 0;
        while (i < end && (f[i] & 0x80)) n = n << 7 | (f[i++] & 0x7F);
        n = n << 7 | f[i++];
        i += n;
      } else {
        int kind = status & 0xF0;
        // A note-on with velocity 0 means note-off and isn't counted.
        if (kind == 0x90 && i + 1 < end && f[i + 1] > 0) ++*noteOns;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        i += kind == 0xC0 || kind == 0xD0 ? 1 : 2;
      }
    }
    at = end;
    ++seen;
  }
  if (at != f.size()) return ::testing::AssertionFailure() << "bytes after the last chunk";
  if (seen != tracks) return ::testing::AssertionFailure() << seen << " chunks for " << tracks << " tracks";
  return ::testing::AssertionSuccess();
}

// Holds the store, the composer and one registered style for each test. GoogleTest runs TearDown
// even when an assertion stops SetUp halfway, so the function pointers and the folder are checked
// there before use.
class PatternAudition : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // Must come before the binding below, because Reset sets CM_Compose to null.
    neighbours::Reset();
    g_demo = Demo();
    bin = getenv("HARMORA_BIN") ? getenv("HARMORA_BIN") : ".";
    sf = hm::LoadModule((bin + "/Stylvault.so").c_str());
    cm = hm::LoadModule((bin + "/Arrangix.so").c_str());
    ASSERT_TRUE(sf && cm);
    ASSERT_TRUE(hm::Bind(sf, "SF_Initialize", SF_Initialize_));
    ASSERT_TRUE(hm::Bind(sf, "SF_Release", SF_Release_));
    ASSERT_TRUE(hm::Bind(sf, "SF_UpdateIDlist", SF_UpdateIDlist_));
    ASSERT_TRUE(hm::Bind(sf, "SF_UpdateDetail", SF_UpdateDetail_));
    ASSERT_TRUE(hm::Bind(sf, "SF_UpdateData", SF_UpdateData_));
    ASSERT_TRUE(hm::Bind(sf, "SF_GetInfo", SF_GetInfo_));
    ASSERT_TRUE(hm::Bind(cm, "CM_Initialize", CM_Initialize_));
    ASSERT_TRUE(hm::Bind(cm, "CM_Release", CM_Release_));
    ASSERT_TRUE(hm::Bind(cm, "CM_Compose", CM_Compose));
    // A writable array, since mkdtemp replaces the X's in place with the folder's name.
    char tmpl[] = "/tmp/pattern-audition-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    base = tmpl;
    SF_Initialize_(0, base.c_str());
    ASSERT_EQ(CM_Initialize_(), 0);
    // The first starter style in 4/4, into the store as the service hands it out.
    for (const starterstyles::StarterStyle& s : starterstyles::Catalogue())
      if (s.meter == starterstyles::kMeter44) {
        style = &s;
        break;
      }
    ASSERT_NE(style, nullptr);
    auto rec = starterstyles::CatalogueUpdateRecord(*style);
    CatalogueUpdate u;
    std::memcpy(&u, rec.data(), sizeof u);
    int outCount = 0;
    int32_t outIds[4];
    ASSERT_EQ(SF_UpdateIDlist_(1, &u, &outCount, outIds), 0);
    std::vector<uint8_t> detail(style->info.begin(), style->info.end());
    ASSERT_EQ(SF_UpdateDetail_(int(style->id), detail.data()), 0);
    ASSERT_EQ(SF_UpdateData_(int(style->id), int(style->blob.size()), style->blob.data()), 0);
    // The program's style lists hold the record the store answers.
    info.assign(STYLE_ORIGIN_SIZE, 0);
    // found points into info's buffer, so info must not be resized while the style is listed.
    found = tagProStyle{STYLE_KIND_STORE, int32_t(style->id), info.data()};
    ASSERT_EQ(SF_GetInfo_(STYLE_KIND_STORE, int(style->id), &found), 0);
    neighbours::AddStyle(&found);
    form = MakeForm(300, 300);
  }
  void TearDown() override {
    delete form;
    if (CM_Release_) CM_Release_();
    if (SF_Release_) SF_Release_();
    // Drops CM_Compose and the pointer to found while the libraries are still loaded.
    neighbours::Reset();
    hm::FreeModule(cm);
    hm::FreeModule(sf);
    std::error_code ignored;
    if (!base.empty()) std::filesystem::remove_all(base, ignored);
    ControlsTest::TearDown();
  }
  // The list over one texture of the style: segment kind s, variant 0, part slot 1 (slot 0 is
  // the drums), double-clicked.
  void Audition(int s) {
    // After the part slot come program 33 and volume 100; the texture isn't collected.
    texture = tagTextureInfo{STYLE_KIND_STORE, int32_t(style->id), int8_t(s), 0, 1, 33, 100, false};
    items = {&texture};
    // With a null stage list the audition makes its own single stage instead of using a song's.
    auto* list = new TListViewPattern(form, false, nullptr, 0);
    list->SetParent(form);
    list->SetBounds(10, 10, 247, 200);
    list->FItems = &items;
    list->RefreshRows(-1, 10, 0);
    list->FCurrent = &texture;
    // Without a cell the list auditions FCurrent, and the demo calls have been made by the time
    // this returns.
    list->CellLDClick(nullptr);
    delete list;
  }
  std::string bin, base;
  hm::ModuleHandle sf = nullptr, cm = nullptr;
  decltype(&::SF_Initialize) SF_Initialize_ = nullptr;
  decltype(&::SF_Release) SF_Release_ = nullptr;
  decltype(&::SF_UpdateIDlist) SF_UpdateIDlist_ = nullptr;
  decltype(&::SF_UpdateDetail) SF_UpdateDetail_ = nullptr;
  decltype(&::SF_UpdateData) SF_UpdateData_ = nullptr;
  decltype(&::SF_GetInfo) SF_GetInfo_ = nullptr;
  int (*CM_Initialize_)() = nullptr;
  int (*CM_Release_)() = nullptr;
  const starterstyles::StarterStyle* style = nullptr;
  std::vector<uint8_t> info;
  tagProStyle found{};
  tagTextureInfo texture{};
  std::vector<tagTextureInfo*> items;
  TForm* form = nullptr;
};

TEST_F(PatternAudition, AStarterTextureComposesIntoAStandardMidiFile) {
  MM_LoadDemo = StandInLoad;
  MM_PlayDemo = StandInPlay;
  MM_Stop = StandInStop;
  for (int s : {0, 1, 2, 3}) {
    // A fresh record for each segment kind, so the count of one play below belongs to this
    // audition alone.
    g_demo = Demo();
    Audition(s);
    EXPECT_EQ(g_demo.plays, 1) << "segment kind " << s;
    int notes = 0;
    EXPECT_TRUE(IsStandardMidiFile(g_demo.data, &notes)) << "segment kind " << s;
    EXPECT_GT(notes, 0) << "segment kind " << s;
  }
  // A compose error would leave a line here. The message is evaluated only on failure, so front()
  // is never called on an empty trace.
  EXPECT_TRUE(neighbours::Trace().empty()) << neighbours::Trace().front();
}

TEST_F(PatternAudition, TheEngineLoadsAndPlaysIt) {
  hm::ModuleHandle am = hm::LoadModule((bin + "/Audiomotor.so").c_str());
  ASSERT_NE(am, nullptr);
  int (*initial)(HWND, const char*) = nullptr;
  int (*fonts)(int, const char (*)[256]) = nullptr;
  int (*destroy)() = nullptr;
  ASSERT_TRUE(hm::Bind(am, "MM_InitialObjects", initial));
  ASSERT_TRUE(hm::Bind(am, "MM_SetDefaultFont", fonts));
  ASSERT_TRUE(hm::Bind(am, "MM_DestroyObjects", destroy));
  ASSERT_TRUE(hm::Bind(am, "MM_LoadDemo", g_load));
  ASSERT_TRUE(hm::Bind(am, "MM_PlayDemo", g_play));
  ASSERT_TRUE(hm::Bind(am, "MM_Stop", g_stop));
  HWND main = CreateMessageWindow();
  ASSERT_EQ(initial(main, base.c_str()), 0);
  char path[1][256] = {};
  std::snprintf(path[0], 256, "%s", "/usr/share/sounds/sf2/TimGM6mb.sf2");
  fonts(1, path);
  // The noting calls go through g_load, g_play and g_stop, so those have to be bound before an
  // audition starts.
  MM_LoadDemo = NotedLoad;
  MM_PlayDemo = NotedPlay;
  MM_Stop = NotedStop;
  Audition(0);
  EXPECT_EQ(g_demo.loaded, 0) << "the engine refused the composed data";
  EXPECT_EQ(g_demo.played, 0);
  EXPECT_FALSE(g_demo.data.empty());
  // Playback is stopped before the engine's objects, and then its window, are destroyed.
  EXPECT_EQ(NotedStop(), 0);
  destroy();
  DestroyMessageWindow(main);
  hm::FreeModule(am);
}

}  // namespace
