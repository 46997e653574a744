/*
 * Builds small songs and style trees in the program's global state and turns that state into text
 * or a verdict that tests can compare. SetUp points the engine and composer functions at lambdas
 * that note their calls, in Calls() or in composed, and must run before anything is built.
 * MakeArrangement and Browser make their parts through Style and MakePart. BarOrder, Stages,
 * Snapshot and TreeMatchesSong then read the song, its tracks and the panel's tree without
 * changing them, so they can be called between any two edits.
 */
#include "ArrangeFixture.h"

#include <algorithm>

#include "StyleLists.h"

namespace editortest {

using namespace model;

namespace {

// Two lowercase digits per byte, the high half first: 0x3A gives "3a".
std::string Hex(const void* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) s += digits[p[i] >> 4], s += digits[p[i] & 15];
  return s;
}

// A lambda stored in a plain function pointer can capture nothing, so the CM_Compose one reaches
// the running test's list through this. Null outside a test.
std::vector<ComposedPart>* g_composed = nullptr;

}  // namespace

// The base set-up comes first, so the functions set here are the ones that stay.
void ArrangeTest::SetUp() {
  EditorTest::SetUp();
  ClearStyleCatalog();
  g_composed = &composed;
  ::MM_SetTempo = [](int) { return 0; };
  ::MM_Undo = [](int undo) {
    // Calls are noted as name and arguments, such as "Undo(1)"; CallsLike finds them by the start
    // of this text.
    Calls().push_back(Format("Undo(%d)", undo));
    return 0;
  };
  ::MM_CancelAddUndo = [] {
    Calls().push_back("CancelAddUndo");
    return 0;
  };
  ::MM_SetTrackEvent = [](int type, int first, int end, int channel, int value, int group) {
    Calls().push_back(Format("SetTrackEvent(%d,%d,%d,%d,%d,%d)", type, first, end, channel, value, group));
    return 0;
  };
  ::MM_Play = [](HWND, double start, int flags) {
    Calls().push_back(Format("Play(%g,%d)", start, flags));
    return 0;
  };
  ::MM_Stop = [] {
    Calls().push_back("Stop");
    return 0;
  };
  ::MM_LoadDemo = [](const uint8_t*, uint32_t size) {
    Calls().push_back(Format("LoadDemo(%u)", size));
    return 0;
  };
  ::MM_PlayDemo = [](HWND, double start, int channel, int program, int id, const void*) {
    Calls().push_back(Format("PlayDemo(%g,%d,%d,%d)", start, channel, program, id));
    return 0;
  };
  ::CM_Compose = [](uint32_t* length, uint8_t*, int, int, int count, tagStage* stages, uint8_t, uint32_t* summary,
                    uint8_t*) {
    // Notes one record per part, stage by stage: two stages of three parts add six. It then
    // reports 16 bytes and success but writes nothing to the buffer, so a test must not read music
    // from it.
    for (int s = 0; s < count && g_composed; ++s)
      for (int p = 0; p < stages[s].partCount; ++p)
        g_composed->push_back({stages[s].kind, stages[s].barCount, stages[s].parts[p].segment,
                               stages[s].parts[p].sourceChannel, stages[s].parts[p].volume});
    *length = 16;
    // A caller may pass no summary.
    if (summary) *summary = 0;
    return 0;
  };
  ::StagePreset = 3;
}

void ArrangeTest::TearDown() {
  // Cleared first, so that a compose during the rest of the teardown is not noted.
  g_composed = nullptr;
  EditorTest::TearDown();
  ::SongStyleItem = nullptr;
  ::CurrentStyleItem = nullptr;
  // The browser trees were made on the catalogue's style records, so they go before the catalogue
  // is cleared.
  for (TStyleItem* b : browsers) delete b;
  browsers.clear();
  ClearStyleCatalog();
}

// Looks the id up before making a record, so parts and trees naming the same style share one.
tagProStyle* ArrangeTest::Style(int id) {
  if (tagProStyle* p = ::FindStyle(STYLE_KIND_STORE, id)) return p;
  tagProStyle* p = NewProStyle(STYLE_KIND_STORE, id, InfoSizeOfKind(STYLE_KIND_STORE));
  StoreStyles.push_back(p);
  return p;
}

// Source and playing values start out equal, so a part looks unedited.
tagTrack ArrangeTest::MakePart(const PartPlan& p) {
  tagTrack t;
  t.styleKind = STYLE_KIND_STORE;
  t.styleId = p.styleId;
  t.variant = p.variant;
  t.srcChannel = p.channel;
  t.channel = p.channel;
  t.program = p.program;
  t.srcProgram = p.program;
  t.volume = p.volume;
  // Keeps the low seven bits: 100 stays 100, while -28, which is 0xE4, becomes 100 as well.
  t.srcVolume = uint8_t(p.volume & 0x7F);
  t.port = 0;
  return t;
}

void ArrangeTest::MakeArrangement(const std::vector<StageSetup>& stages) {
  // Counts on across the stages: stages of 4 and 2 bars get the roots 0 to 3 and 4 to 5. The
  // thirteenth bar has root 0 again, so roots name a bar uniquely only in songs of up to 12 bars.
  int bar = 0;
  for (const StageSetup& setup : stages) {
    auto* s = new tagOpusStage;
    s->kind = int8_t(setup.kind);
    s->variant = uint8_t(setup.variant);
    s->key = uint8_t(setup.key);
    s->volume = int8_t(setup.volume);
    for (int i = 0; i < setup.bars; ++i, ++bar) {
      auto* b = new tagBar;
      for (int k = 0; k < 4; ++k) b->root[k] = uint8_t(bar % 12), b->type[k] = 0;
      b->key = uint8_t(setup.key);
      s->bars.push_back(b);
    }
    for (const PartPlan& p : setup.parts) {
      // The part carries only the style's id, so the record behind it is made here.
      Style(p.styleId);
      s->parts.push_back(new tagTrack(MakePart(p)));
    }
    SongOpus.InsertStage(-1, s);
  }
  SongOpus.styleKind = STYLE_KIND_STORE;
  // The song takes the style of the first stage's first part, or style 1 when there is no such
  // part.
  SongOpus.styleId = stages.empty() || stages[0].parts.empty() ? 1 : stages[0].parts[0].styleId;
  Style(SongOpus.styleId);
  // The tracks are worked out from the stages, so this comes after the last stage is in.
  SongMidi->SyncWithOpus();
  CheckStyleFiles(SongOpus);
  Arrange->AddStyleItem(::SongStyleItem);
  // Comes last, so a test's first undo takes back its own edit and not the building.
  UndoHistory.Clear();
}

void ArrangeTest::AddMarkedAudio(int tag) {
  // Tag 2 and bar 3 give 2004 in slot 0. The added 1 keeps tag 0, bar 0 apart from an empty slot.
  AddAudio([tag](int bar, int slot) { return slot == 0 ? tag * 1000 + bar + 1 : 0; });
}

TStyleItem* ArrangeTest::Browser(int styleId, const std::vector<SegmentSetup>& segments) {
  auto* root = new TStyleItem(Style(styleId), 0);
  // Numbers the segments within their kind: kinds 0, 0, 2 get the numbers 0, 1, 0. A kind must be
  // from 0 to 3 to index this.
  int numbers[4] = {};
  for (const SegmentSetup& setup : segments) {
    // In the order given (AddSegment would group them by kind).
    auto* seg = new TSegmentItem(root, int8_t(setup.kind), false, int8_t(setup.volume), int8_t(numbers[setup.kind]++),
                                 setup.bars, 0, int8_t(setup.variant));
    root->InsertSegment(-1, seg, setup.bars);
    for (const PartPlan& p : setup.parts) seg->AddTrack(Style(p.styleId), new tagTrack(MakePart(p)), -1, true, 0);
  }
  // Kept so that TearDown can delete it; a test must not delete the tree itself.
  browsers.push_back(root);
  return root;
}

// The root travels with its bar, so the text shows where an edit has put each one.
std::string ArrangeTest::BarOrder() const {
  std::string s;
  for (const tagOpusStage* st : SongOpus.stages)
    for (const tagBar* b : st->bars) s += (s.empty() ? "" : ",") + std::to_string(b->root[0]);
  return s;
}

std::string ArrangeTest::Stages() const {
  std::string s;
  for (const tagOpusStage* st : SongOpus.stages)
    s += (s.empty() ? "" : " ") + std::to_string(st->kind) + ":" + std::to_string(st->BarCount());
  return s;
}

// Bars and parts are written as raw bytes, so a field added to them is compared without a change
// here. Two snapshots are meant to be compared with each other, not with a written-out text.
std::string ArrangeTest::Snapshot() const {
  // The song item's style is what a project stores as the song's.
  const tagProStyle* style = ::SongStyleItem ? ::SongStyleItem->Style : nullptr;
  // Without a song item or style both numbers are -1.
  std::string s = Format("style %d/%d bars %d\n", style ? style->kind : -1, style ? style->id : -1, SongOpus.barCount);
  for (size_t i = 0; i < SongOpus.stages.size(); ++i) {
    const tagOpusStage* st = SongOpus.stages[i];
    s += Format("stage %d %d %d %d range %08x:", st->kind, st->variant, st->key, st->volume, SongOpus.ranges[i]);
    for (const tagBar* b : st->bars) s += " " + Hex(b, sizeof *b);
    s += "\n parts";
    // Groups and channels are the MIDI map's business: they are checked through the tracks.
    for (const tagTrack* p : st->parts) {
      // Works on a copy, so the two fields are blanked in the text and not in the song.
      tagTrack q = *p;
      q.group = 0, q.channel = 0;
      s += " " + Hex(&q, sizeof q);
    }
    s += "\n";
  }
  // A track made again by an undo comes last: the order of the rows is not the song's.
  std::vector<std::string> tracks;
  for (const TMidiTrack* t : SongMidi->tracks) {
    std::string line = Format("midi %d %d %d port %d ch %d prog %d stages", t->flags, t->volume, t->pan, t->port,
                              t->channel, t->program);
    for (int32_t st : t->stages) line += " " + std::to_string(st);
    // The line end is part of the entry, so the sorted lines can simply be joined.
    tracks.push_back(line + "\n");
  }
  std::sort(tracks.begin(), tracks.end());
  for (const std::string& line : tracks) s += line;
  for (int a = 0; a < SongAudio->Count(); ++a) {
    s += Format("audio %d:", a);
    // Only the first slot is written, the one AddMarkedAudio fills.
    for (const tagWaveBar* b : SongAudio->Track(a)->bars) s += " " + std::to_string(b->slots[0]);
    s += "\n";
  }
  return s;
}

::testing::AssertionResult ArrangeTest::TreeMatchesSong() const {
  // The song's item has to be the first root of the panel; with no stages the panel must have no
  // root at all.
  TStyleItem* song = Arrange->RootItems.empty() ? nullptr : Arrange->RootItems.front();
  if (SongOpus.stages.empty())
    return song ? ::testing::AssertionFailure() << "a tree without stages" : ::testing::AssertionSuccess();
  if (!song || song != ::SongStyleItem) return ::testing::AssertionFailure() << "no song item";
  if (song->Children.size() != SongOpus.stages.size())
    return ::testing::AssertionFailure() << song->Children.size() << " rows for " << SongOpus.stages.size() << " stages";
  int total = 0;
  for (size_t i = 0; i < SongOpus.stages.size(); ++i) {
    const tagOpusStage* st = SongOpus.stages[i];
    auto* row = static_cast<TSegmentItem*>(song->Children[i]);
    if (row->SegmentKind != st->kind || row->Bars != st->BarCount() || row->Volume != st->volume ||
        row->Variant != int8_t(st->variant))
      return ::testing::AssertionFailure() << "stage " << i << " row " << int(row->SegmentKind) << ":" << row->Bars;
    if (row->Children.size() != st->parts.size()) return ::testing::AssertionFailure() << "stage " << i << " parts";
    // Rows must point at the stage's own part records, so the pointers are compared and not the
    // contents. Their order is left free.
    for (TCommonItem* c : row->Children)
      if (std::find(st->parts.begin(), st->parts.end(), static_cast<TTrackItem*>(c)->Part) == st->parts.end())
        return ::testing::AssertionFailure() << "stage " << i << " shows a part it does not hold";
    total += st->BarCount();
  }
  // The song row's total is checked against the sum over the stages.
  if (song->TotalBars != total) return ::testing::AssertionFailure() << "song row bars " << song->TotalBars;
  // The other direction: each part's group and channel must lead to a track that lists the stage.
  // For stage 2 a track listing 0 and 2 passes and one listing 0 and 1 fails. The binary search
  // relies on that list being in ascending order.
  for (size_t s = 0; s < SongOpus.stages.size(); ++s)
    for (const tagTrack* p : SongOpus.stages[s]->parts) {
      const TMidiTrack* t = SongMidi->FindTrack(p->group, p->channel);
      if (!t || !std::binary_search(t->stages.begin(), t->stages.end(), int32_t(s)))
        return ::testing::AssertionFailure() << "stage " << s << " part off its track";
    }
  return ::testing::AssertionSuccess();
}

// Keeps the order of the calls. "Play" also finds "PlayDemo(...)"; "Play(" finds the plain calls
// alone.
std::vector<std::string> ArrangeTest::CallsLike(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : Calls())
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

}  // namespace editortest
