// The texture list: its columns and tags by pixels, the collect icon with its hints, the choice,
// and the auditions it asks of the composition library and the engine (faked here; one real
// compose is PatternAuditionTests.cpp). Information records are built byte by byte from the
// offsets of each kind.
#include <cstring>

#include "ControlsFixture.h"
#include "ListViewPattern.h"
#include "Neighbours.h"

namespace {

const TColor kRow[3] = {0x002F2A27, 0x00504943, 0x00000000};
const TColor kSeparator = 0x007B7B7B;

// ---- Information records, byte by byte -----------------------------------------------------

void Put32(std::vector<uint8_t>& r, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) r[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// A published style's record (12-byte header + information record): 3 bytes a part, the first
// its channel; the bars of intros at 0xE8 + v, of endings at 0xF0 + v.
std::vector<uint8_t> StoreRecord(int s, int v, int p, uint8_t channel, int8_t introBars = 2, int8_t outroBars = 3) {
  std::vector<uint8_t> r(1792, 0);
  r[size_t(0x100 + s * 0x180 + v * 0x30 + p * 3)] = channel;
  for (int i = 0; i < 8; ++i) {
    r[size_t(0xE8 + i)] = uint8_t(introBars);
    r[size_t(0xF0 + i)] = uint8_t(outroBars);
  }
  return r;
}

// A shared style's record: 8 bytes a part: the source style's id, its segment byte, its channel.
// The bars of intros and endings beside the variant counts, at 0x10 + (s - 2) * 8 + v.
std::vector<uint8_t> SharedRecord(int s, int v, int p, int32_t sourceId, uint8_t segment, uint8_t channel,
                                  int8_t bars = 2) {
  std::vector<uint8_t> r(4360, 0);
  size_t at = size_t(0x108 + s * 0x400 + v * 0x80 + p * 8);
  Put32(r, at, sourceId);
  r[at + 4] = segment;
  r[at + 5] = channel;
  for (int i = 0; i < 16; ++i) r[size_t(0x10 + i)] = uint8_t(bars);
  return r;
}

// A local style's record: 12 bytes a part: source kind, source id, segment byte, channel.
// The bars of intros at 0x30 + v, of endings at 0x38 + v; the levels from 0x40 on.
std::vector<uint8_t> LocalRecord(int s, int v, int p, int32_t kind, int32_t id, uint8_t segment, uint8_t channel,
                                 int8_t bars = 2) {
  std::vector<uint8_t> r(6240, 0);
  size_t at = size_t(0x60 + s * 0x600 + v * 0xC0 + p * 0xC);
  Put32(r, at, kind);
  Put32(r, at + 4, id);
  r[at + 8] = segment;
  r[at + 9] = channel;
  for (int i = 0; i < 16; ++i) r[size_t(0x30 + i)] = uint8_t(bars);
  for (int i = 0; i < 32; ++i) r[size_t(0x40 + i)] = 100;  // the segment levels
  return r;
}

// ---- The composition library and the engine, faked ---------------------------------------

struct Request {
  int calls = 0, meter = 0, tempo = 0;
  std::vector<tagStage> stages;
  std::vector<std::vector<uint8_t>> chords;
  std::vector<std::vector<tagComposeTrack>> parts;
};
Request g_request;
int g_answer = 0;
struct Played {
  int loads = 0, plays = 0, stops = 0;
  std::vector<uint8_t> data;
  double start = 0;
  int channel = 0, program = 0, instrument = 0;
  const void* record = nullptr;
} g_played;

int FakeCompose(uint32_t* length, uint8_t* data, int meter, int tempo, int n, tagStage* stages, uint8_t, uint32_t*,
                uint8_t*) {
  Request& q = g_request;
  ++q.calls;
  q.meter = meter;
  q.tempo = tempo;
  q.stages.assign(stages, stages + std::max(n, 0));
  q.chords.clear();
  q.parts.clear();
  for (int i = 0; i < n; ++i) {
    const tagStage& s = stages[i];
    q.chords.emplace_back(s.chords ? std::vector<uint8_t>(s.chords, s.chords + size_t(s.barCount) * 8)
                                   : std::vector<uint8_t>());
    q.parts.emplace_back(s.parts ? std::vector<tagComposeTrack>(s.parts, s.parts + s.partCount)
                                 : std::vector<tagComposeTrack>());
  }
  if (n <= 0) return -2;
  if (g_answer) return g_answer;
  std::memcpy(data, "MThd", 4);
  *length = 4;
  return 0;
}
int FakeStop() { return ++g_played.stops, 0; }
int FakeLoadDemo(const uint8_t* data, uint32_t size) {
  ++g_played.loads;
  g_played.data.assign(data, data + size);
  return 0;
}
int FakePlayDemo(HWND, double start, int channel, int program, int instrument, const void* record) {
  ++g_played.plays;
  g_played.start = start;
  g_played.channel = channel;
  g_played.program = program;
  g_played.instrument = instrument;
  g_played.record = record;
  return 0;
}

// ---- The list ----------------------------------------------------------------------------

struct Texture {
  tagTextureInfo info;
  std::vector<uint8_t> record;
  tagProStyle style;
};

class PatternTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    neighbours::Reset();
    g_request = Request();
    g_played = Played();
    g_answer = 0;
    CM_Compose = FakeCompose;
    MM_Stop = FakeStop;
    MM_LoadDemo = FakeLoadDemo;
    MM_PlayDemo = FakePlayDemo;
    vcl::SetCalendarClock([] { return int64_t(6); });
    form = MakeForm(300, 300);
  }
  void TearDown() override {
    delete form;
    vcl::SetCalendarClock(nullptr);
    neighbours::Reset();
    ControlsTest::TearDown();
  }
  Texture* Add(int32_t kind, int32_t id, int s, int v, int p, uint8_t program, bool collected,
               std::vector<uint8_t> record) {
    auto* t = new Texture;
    t->info = tagTextureInfo{kind, id, int8_t(s), int8_t(v), int8_t(p), program, 90, collected};
    t->record = std::move(record);
    t->style = tagProStyle{kind, id, t->record.data()};
    neighbours::AddStyle(&t->style);
    textures.emplace_back(t);
    items.push_back(&t->info);
    return t;
  }
  // The list at (10, 10) of the form, 247 wide, over the textures added.
  TListViewPattern* Make(bool drum = false, std::vector<tagStage*>* stages = nullptr, int start = 0) {
    list = new TListViewPattern(form, drum, stages, start);
    list->SetParent(form);
    list->SetBounds(10, 10, 247, 200);
    list->FItems = &items;
    list->RefreshRows(-1, 10, 0);
    Application->ProcessMessages();
    Application->PaintAll();
    return list;
  }
  TPoint At(int x, int y) const { return list->ClientToScreen(TPoint(x, y)); }
  void Move(int x, int y) {
    Application->InjectMouseMove(At(x, y).X, At(x, y).Y);
    Application->ProcessMessages();
  }
  void Click(int x, int y) {
    Move(x, y);
    Application->InjectMouseDown(mbLeft, At(x, y).X, At(x, y).Y);
    Application->InjectMouseUp(mbLeft, At(x, y).X, At(x, y).Y);
    Application->ProcessMessages();
  }
  void DoubleClick(int x, int y) {
    Click(x, y);
    Click(x, y);
  }
  // Whether the list shows, in columns [x0, x1) of row `row`, `text` drawn at x in the named font
  // and the row's segment colour, centred in the row, on the row's colour of `state`.
  ::testing::AssertionResult Shows(int row, int x0, int x1, const UnicodeString& text, int x, const char16_t* font,
                                   int state = 0) {
    auto* t = (*list->FItems)[size_t(row)];
    TBitmap want;
    want.SetSize(list->Width(), 18);
    TCanvas* c = want.Canvas();
    c->Brush()->Color = kRow[state];
    c->FillRect(TRect(0, 0, list->Width(), 18));
    c->Font()->Assign(*list->MemCanvas()->Font());
    c->Font()->SetName(font);
    c->Font()->SetColor(neighbours::SegmentColor(t->segmentKind));
    c->Brush()->Style = bsClear;
    if (!text.empty()) c->TextOut(x, (18 - c->TextHeight(text)) / 2, text);
    want.Surface()->Flush();
    int bad = 0;
    for (int y = 0; y < 18; ++y)
      for (int xx = x0; xx < x1; ++xx)
        if (Rgb(PixelOf(list, xx, row * 18 + y)) != (want.ScanLine(y)[xx] & 0xFFFFFF)) ++bad;
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels differ in row " << row << " at " << x0 << ".." << x1;
  }
  int Width(const UnicodeString& s, const char16_t* font) {
    TBitmap b;
    b.SetSize(1, 1);
    b.Canvas()->Font()->Assign(*list->MemCanvas()->Font());
    b.Canvas()->Font()->SetName(font);
    return b.Canvas()->TextWidth(s);
  }
  TForm* form = nullptr;
  TListViewPattern* list = nullptr;
  std::vector<std::unique_ptr<Texture>> textures;
  std::vector<tagTextureInfo*> items;
};

const char16_t* kTimes = u"Times New Roman";
const char16_t* kTahoma = u"Tahoma";

TEST_F(PatternTest, ColumnsAtTheWidthOf247ByPixels) {
  Add(STYLE_KIND_STORE, 5, 1, 2, 3, 0, false, StoreRecord(1, 2, 3, 4));
  Make();
  const int u = 40;
  ASSERT_EQ((list->Width() - 47) / 5, u);
  for (int x : {122, 172, 210}) {
    EXPECT_EQ(PixelOf(list, x, 0), kSeparator) << x;
    EXPECT_EQ(PixelOf(list, x, 17), kSeparator) << x;
    EXPECT_NE(PixelOf(list, x + 1, 9), kSeparator) << x;
  }
  // The collect icon covers x 212 to 232 (left Width - 35, 21 wide), from y 1, 15 high.
  EXPECT_EQ(InkOf(list, TRect(211, 0, 212, 18), kRow[0]), kRow[0]);
  EXPECT_EQ(InkOf(list, TRect(233, 0, 247, 18), kRow[0]), kRow[0]);
  EXPECT_NE(InkOf(list, TRect(212, 1, 233, 16), kRow[0]), kRow[0]);
  // Instrument, style and segment columns centred in theirs.
  UnicodeString name = GmInstrumentNames[0];
  EXPECT_TRUE(Shows(0, 0, 122, name, (3 * u - Width(name, kTahoma)) / 2, kTahoma));
  EXPECT_TRUE(Shows(0, 123, 172, u"[5]", 3 * u + 4 + (u + 6 - Width(u"[5]", kTimes)) / 2, kTimes));
  EXPECT_TRUE(Shows(0, 173, 210, u"[F-3]", 4 * u + 14 + (u - 6 - Width(u"[F-3]", kTimes)) / 2, kTimes));
}

TEST_F(PatternTest, TheTagsOfEveryKind) {
  Add(STYLE_KIND_SHARED, 7, 0, 0, 1, 33, false, SharedRecord(0, 0, 1, 9, 0, 2));
  Add(0x5F000000, 0x00050003, 2, 1, 0, 40, false, LocalRecord(2, 1, 0, 0, 9, 0x11, 3));
  Add(STYLE_KIND_TEMP, 2, 3, 0, 0, 52, false, LocalRecord(3, 0, 0, 0, 9, 0x10, 5));
  Make();
  const int u = 40;
  auto style = [&](int row, const UnicodeString& tag) {
    return Shows(row, 123, 172, tag, 3 * u + 4 + (u + 6 - Width(tag, kTimes)) / 2, kTimes);
  };
  auto segment = [&](int row, const UnicodeString& tag) {
    return Shows(row, 173, 210, tag, 4 * u + 14 + (u - 6 - Width(tag, kTimes)) / 2, kTimes);
  };
  EXPECT_TRUE(style(0, u"[S7]"));
  EXPECT_TRUE(segment(0, u"[V-1]"));
  EXPECT_TRUE(style(1, u"[L3] "));  // the id's low 16 bits, and a blank
  EXPECT_TRUE(segment(1, u"[I-2]"));
  EXPECT_TRUE(style(2, u""));  // a temporary style: no tag
  EXPECT_TRUE(segment(2, u"[E-1]"));
  EXPECT_TRUE(Shows(0, 0, 122, GmInstrumentNames[33], (3 * u - Width(GmInstrumentNames[33], kTahoma)) / 2, kTahoma));
  delete list;
  // In drum mode every row's instrument is "GM鼓".
  Make(true);
  for (int row = 0; row < 3; ++row)
    EXPECT_TRUE(Shows(row, 0, 122, u"GM鼓", (3 * u - Width(u"GM鼓", kTahoma)) / 2, kTahoma)) << row;
}

TEST_F(PatternTest, RowsByState) {
  Add(STYLE_KIND_STORE, 5, 0, 0, 0, 0, false, StoreRecord(0, 0, 0, 1));
  Add(STYLE_KIND_STORE, 6, 0, 0, 0, 0, false, StoreRecord(0, 0, 0, 1));
  Make();
  EXPECT_EQ(PixelOf(list, 5, 1), kRow[0]);
  Move(60, 18 + 9);
  EXPECT_EQ(PixelOf(list, 5, 18 + 1), kRow[1]);
  Click(60, 18 + 9);
  EXPECT_EQ(PixelOf(list, 5, 18 + 1), kRow[2]);
  EXPECT_EQ(PixelOf(list, 5, 1), kRow[0]);
}

TEST_F(PatternTest, CollectHintsAndTheirCancel) {
  Application->HintWindowClass = [](TComponent* o) { return new THintWindow(o); };
  Add(STYLE_KIND_STORE, 5, 0, 0, 0, 0, true, StoreRecord(0, 0, 0, 1));
  Add(STYLE_KIND_STORE, 6, 0, 0, 0, 0, false, StoreRecord(0, 0, 0, 1));
  Make();
  Move(220, 8);
  EXPECT_EQ(list->Hint(), u"点击取消收藏");
  Move(220, 18 + 8);
  EXPECT_EQ(list->Hint(), u"点击收藏");
  Application->AdvanceTime(Application->HintPause + 10);
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_TRUE(Application->HintWindow()->Visible());
  // Off the icon the hint goes, and the shown hint with it.
  Move(60, 18 + 8);
  EXPECT_EQ(list->Hint(), u"");
  EXPECT_FALSE(Application->HintWindow()->Visible());
}

TEST_F(PatternTest, CollectingTwiceAddsAndRemovesWithThePartsChannel) {
  Add(STYLE_KIND_STORE, 5, 1, 2, 3, 0, false, StoreRecord(1, 2, 3, 4));
  Add(STYLE_KIND_SHARED, 7, 2, 5, 15, 0, false, SharedRecord(2, 5, 15, 1234, 0x21, 6));
  Add(0x5F000000, 0x00050003, 3, 7, 9, 0, false, LocalRecord(3, 7, 9, 0, 9, 0x12, 11));
  Make();
  const TColor unCollected = PixelOf(list, 222, 8);
  Click(222, 8);
  EXPECT_TRUE(items[0]->collected);
  EXPECT_EQ(neighbours::Favourites(), (std::vector<std::string>{"0,5,1,2,4"}));
  EXPECT_NE(PixelOf(list, 222, 8), unCollected);  // the other strip
  Click(222, 8);
  EXPECT_FALSE(items[0]->collected);
  EXPECT_TRUE(neighbours::Favourites().empty());
  Click(222, 18 + 8);
  Click(222, 36 + 8);
  // The store keeps them in descending order of kind and id.
  EXPECT_EQ(neighbours::Favourites(), (std::vector<std::string>{"1593835520,327683,3,7,11", "1,7,2,5,6"}));
}

TEST_F(PatternTest, ACollectWithoutItsStyleOrOutsideTheRecordChangesNothing) {
  Texture* t = Add(STYLE_KIND_STORE, 5, 0, 0, 0, 0, false, StoreRecord(0, 0, 0, 1));
  Texture* bad = Add(STYLE_KIND_STORE, 6, 4, 0, 0, 0, false, StoreRecord(0, 0, 0, 1));  // segment kind 4
  Add(STYLE_KIND_STORE, 8, 0, 8, 0, 0, false, StoreRecord(0, 0, 0, 1));                 // variant 8
  Add(STYLE_KIND_STORE, 9, 0, 0, 16, 0, false, StoreRecord(0, 0, 0, 1));                // part 16
  Make();
  neighbours::ClearStyles();
  Click(222, 8);
  EXPECT_FALSE(t->info.collected);
  neighbours::AddStyle(&bad->style);
  for (int row = 1; row < 4; ++row) Click(222, row * 18 + 8);
  EXPECT_TRUE(neighbours::Favourites().empty());
  for (auto* i : items) EXPECT_FALSE(i->collected);
}

TEST_F(PatternTest, AClickChoosesAndStopsAnotherRowsAudition) {
  Add(STYLE_KIND_STORE, 5, 0, 0, 0, 0, false, StoreRecord(0, 0, 0, 1));
  Add(STYLE_KIND_STORE, 6, 0, 0, 0, 0, false, StoreRecord(0, 0, 0, 1));
  Make();
  std::vector<tagTextureInfo*> chosen;
  list->OnTextureChanged = [&](tagTextureInfo* t) { chosen.push_back(t); };
  DoubleClick(60, 9);
  EXPECT_EQ(list->PlayRow(), 0);
  EXPECT_EQ(g_played.plays, 1);
  int stops = g_played.stops;
  // The row already chosen: no event, the audition goes on.
  Click(60, 9);
  EXPECT_EQ(chosen.size(), 1u);
  EXPECT_EQ(g_played.stops, stops);
  Application->AdvanceTime(1000);
  // Another row: chosen, and the audition of row 0 stops.
  Click(60, 18 + 9);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[1], items[1]);
  EXPECT_EQ(list->FCurrent, items[1]);
  EXPECT_EQ(g_played.stops, stops + 1);
}

TEST_F(PatternTest, AnAuditionWithoutStagesComposesFourBarsInTheSongKey) {
  Add(STYLE_KIND_STORE, 5, 0, 1, 3, 48, false, StoreRecord(0, 1, 3, 7));
  SongKey = 5;
  SongMeter = METER_3_4;
  SongTempo = 96;
  Make();
  DoubleClick(60, 9);
  ASSERT_EQ(g_request.calls, 1);
  EXPECT_EQ(g_request.meter, 1);
  EXPECT_EQ(g_request.tempo, 96);
  ASSERT_EQ(g_request.stages.size(), 1u);
  const tagStage& st = g_request.stages[0];
  EXPECT_EQ(st.kind, 0);
  EXPECT_EQ(st.key, 5);
  EXPECT_EQ(st.barCount, 4);
  // Six seconds: group 1, progression 1: (9, minor), (4, minor), (5, major), (7, major).
  const uint8_t want[32] = {9, 9, 9, 9, 1, 1, 1, 1, 4, 4, 4, 4, 1, 1, 1, 1, 5, 5, 5, 5, 0, 0, 0, 0, 7, 7, 7, 7, 0, 0, 0, 0};
  EXPECT_EQ(g_request.chords[0], std::vector<uint8_t>(want, want + 32));
  ASSERT_EQ(g_request.parts[0].size(), 1u);
  const tagComposeTrack& p = g_request.parts[0][0];
  EXPECT_EQ(p.styleKind, 0);
  EXPECT_EQ(p.styleId, 5);
  EXPECT_EQ(p.segment, 1);
  EXPECT_EQ(p.sourceChannel, 7);
  EXPECT_EQ(p.outputChannel, 7);
  EXPECT_EQ(p.program, 48);
  EXPECT_EQ(p.volume, 90);
  EXPECT_EQ(p.groupKey, 0);
  // The engine's demo player takes the data and plays it from the start bar.
  EXPECT_EQ(g_played.loads, 1);
  EXPECT_EQ(g_played.data, std::vector<uint8_t>({'M', 'T', 'h', 'd'}));
  EXPECT_EQ(g_played.start, 0.0);
  EXPECT_EQ(g_played.channel, -1);
  EXPECT_EQ(g_played.program, -1);
  EXPECT_EQ(g_played.instrument, 0xFF);
  EXPECT_EQ(g_played.record, nullptr);
  // Without a song key the key is the time modulo 12.
  SongKey = 12;
  list->CellLDClick(nullptr);  // the chosen texture: row 0 since the first click
  EXPECT_EQ(g_request.stages[0].key, 6);
}

TEST_F(PatternTest, IntrosAndEndingsTakeTheirBarsAndWrapTheProgressions) {
  Add(STYLE_KIND_STORE, 5, 2, 1, 0, 0, false, StoreRecord(2, 1, 0, 3, 13, 3));
  Add(STYLE_KIND_SHARED, 7, 3, 2, 0, 0, false, SharedRecord(3, 2, 0, 77, 0x22, 4, 2));
  Add(0x5F000000, 0x00050003, 2, 0, 1, 0, false, LocalRecord(2, 0, 1, 0, 9, 0x10, 5, 6));
  Make();
  DoubleClick(60, 9);
  ASSERT_EQ(g_request.stages.size(), 1u);
  EXPECT_EQ(g_request.stages[0].kind, 2);
  EXPECT_EQ(g_request.stages[0].barCount, 13);
  // From progression (1, 1), entry 20 on: bar 4 is entry 24 (9, minor), bar 11 entry 31
  // (4, major), and bar 12 lies past the table: it wraps to entry 0 (0, major).
  ASSERT_EQ(g_request.chords[0].size(), 104u);
  EXPECT_EQ(g_request.chords[0][4 * 8], 9);
  EXPECT_EQ(g_request.chords[0][4 * 8 + 7], 1);
  EXPECT_EQ(g_request.chords[0][11 * 8 + 3], 4);
  EXPECT_EQ(g_request.chords[0][11 * 8 + 4], 0);
  EXPECT_EQ(g_request.chords[0][12 * 8], 0);
  EXPECT_EQ(g_request.chords[0][12 * 8 + 4], 0);
  Application->AdvanceTime(1000);
  DoubleClick(60, 18 + 9);
  EXPECT_EQ(g_request.stages[0].barCount, 2);
  const tagComposeTrack& shared = g_request.parts[0][0];
  EXPECT_EQ(shared.styleKind, 0);
  EXPECT_EQ(shared.styleId, 77);
  EXPECT_EQ(shared.segment, 0x22);
  EXPECT_EQ(shared.sourceChannel, 4);
  Application->AdvanceTime(1000);
  DoubleClick(60, 36 + 9);
  EXPECT_EQ(g_request.stages[0].barCount, 6);  // not the segment level at 0x40
  const tagComposeTrack& local = g_request.parts[0][0];
  EXPECT_EQ(local.styleKind, 0);
  EXPECT_EQ(local.styleId, 9);
  EXPECT_EQ(local.segment, 0x10);
  EXPECT_EQ(local.sourceChannel, 5);
}

TEST_F(PatternTest, OverTheSongsStagesOnlyItsKindGetsThePart) {
  Add(STYLE_KIND_STORE, 5, 1, 0, 0, 0, false, StoreRecord(1, 0, 0, 2));
  std::vector<uint8_t> rows[3];
  std::vector<tagComposeTrack> parts[3];
  tagStage stages[3];
  std::vector<tagStage*> list3;
  const int kinds[3] = {0, 1, 0}, bars[3] = {4, 8, 4};
  for (int i = 0; i < 3; ++i) {
    rows[i].assign(size_t(bars[i]) * 8, uint8_t(i));
    tagComposeTrack own{};
    own.styleId = 100 + i;
    parts[i] = {own, own};
    stages[i] = tagStage{uint8_t(kinds[i]), 3, {0, 0}, bars[i], rows[i].data(), 2, parts[i].data()};
    list3.push_back(&stages[i]);
  }
  struct Case {
    int startBar;
    double plays;
  } cases[] = {{0, 4}, {6, 6}, {-1, -1}};
  for (const Case& c : cases) {
    delete list;
    Make(false, &list3, c.startBar);
    list->FCurrent = items[0];
    list->CellLDClick(nullptr);
    EXPECT_EQ(list->PlayRow(), -1);  // a double click without a row leaves it
    ASSERT_EQ(g_request.stages.size(), 3u);
    EXPECT_EQ(g_request.parts[0].size(), 2u);  // the other stages keep copies of their own
    EXPECT_EQ(g_request.parts[0][1].styleId, 100);
    ASSERT_EQ(g_request.parts[1].size(), 1u);
    EXPECT_EQ(g_request.parts[1][0].styleId, 5);
    EXPECT_EQ(g_request.chords[1], rows[1]);
    EXPECT_NE(g_request.stages[1].chords, rows[1].data());  // a copy that the request owns
    EXPECT_EQ(g_played.start, c.plays) << c.startBar;
  }
  // An empty stage list: the composer answers -2; nothing plays and the trace says why.
  std::vector<tagStage*> none;
  int plays = g_played.plays;
  delete list;
  Make(false, &none, 0);
  list->FCurrent = items[0];
  list->CellLDClick(nullptr);
  EXPECT_EQ(g_played.plays, plays);
  EXPECT_EQ(neighbours::Trace().back(), "Compose error: -2");
}

TEST_F(PatternTest, TheInstrumentsRecordGoesToThePlayer) {
  Add(STYLE_KIND_STORE, 5, 0, 0, 0, 0, false, StoreRecord(0, 0, 0, 1));
  Make();
  list->FCurrent = items[0];
  int fonts[6], vsts[2];
  for (int& f : fonts) SoundFontList.push_back(reinterpret_cast<SoundFontRecord*>(&f));
  for (int& v : vsts) VstInstrumentList.push_back(reinterpret_cast<VstPluginRecord*>(&v));
  struct Case {
    uint8_t instrument, program;
    const void* record;
    int wantProgram;
  } cases[] = {{0x81, 33, &vsts[1], 33}, {0x05, 0xFF, &fonts[5], -1}, {0xFF, 12, nullptr, 12},
               {0x85, 0, nullptr, 0},  // past the end of the list
               {0x06, 0, nullptr, 0}};
  for (const Case& c : cases) {
    list->FInstrument = c.instrument;
    list->FProgram = c.program;
    list->CellLDClick(nullptr);
    EXPECT_EQ(g_played.record, c.record) << int(c.instrument);
    EXPECT_EQ(g_played.instrument, int(c.instrument));
    EXPECT_EQ(g_played.program, c.wantProgram);
  }
}

TEST_F(PatternTest, TexturesThatCannotBeAuditioned) {
  Add(STYLE_KIND_STORE, 5, 0, 0, 0, 0, false, StoreRecord(0, 0, 0, 1));
  Add(STYLE_KIND_STORE, 6, -1, 0, 0, 0, false, StoreRecord(0, 0, 0, 1));       // segment kind outside 0..3
  Add(STYLE_KIND_STORE, 7, 0, -2, 0, 0, false, StoreRecord(0, 0, 0, 1));       // variant outside 0..7
  Add(STYLE_KIND_STORE, 8, 0, 0, 20, 0, false, StoreRecord(0, 0, 0, 1));       // part outside 0..15
  Add(STYLE_KIND_STORE, 9, 2, 0, 0, 0, false, StoreRecord(2, 0, 0, 1, 0));     // an intro of 0 bars
  Add(STYLE_KIND_STORE, 10, 3, 0, 0, 0, false, StoreRecord(3, 0, 0, 1, 2, -3));  // an ending of -3
  Make();
  for (int row = 1; row < 6; ++row) {
    list->FCurrent = items[size_t(row)];
    list->CellLDClick(nullptr);
  }
  EXPECT_EQ(g_request.calls, 0);
  // A row whose style is gone only records the row.
  neighbours::ClearStyles();
  DoubleClick(60, 9);
  EXPECT_EQ(list->PlayRow(), 0);
  EXPECT_EQ(g_request.calls, 0);
  // A compose failure reaches the trace alone.
  neighbours::AddStyle(&textures[0]->style);
  g_answer = int(0x8000000B);
  list->CellLDClick(nullptr);
  EXPECT_EQ(g_request.calls, 1);
  EXPECT_EQ(g_played.loads, 0);
  EXPECT_EQ(neighbours::Trace().back(), "Compose error: -2147483637");
}

TEST_F(PatternTest, TwoListsShareTheCollectIcons) {
  Add(STYLE_KIND_STORE, 5, 0, 0, 0, 0, true, StoreRecord(0, 0, 0, 1));
  auto* first = new TListViewPattern(form, false, nullptr, 0);
  Make();
  TColor shown = PixelOf(list, 222, 8);
  delete first;  // the last of them frees the icons, not this one
  list->Invalidate();
  list->RefreshRows(-1, 10, 0);
  Application->PaintAll();
  EXPECT_EQ(PixelOf(list, 222, 8), shown);
  EXPECT_NE(shown, kRow[0]);
}

}  // namespace
