#include "Compose.h"

#include <algorithm>

#include "Bytes.h"
#include "Globalunit.h"
#include "Project.h"
#include "ProjectInput.h"

namespace model {

// Indexed by the type values of tagBar, so the order must stay in step with them.
const char* const ChordTypeCaptions[8] = {"大三 Maj", "小三 Min", "大小七  7", "小七 Min7",
                                          "挂二 Sus2", "挂四 Sus4", "挂六 Sus6", "大七 Maj7"};

TOpus SongOpus;
TTheme SongTheme;
// Points at the vector inside SongOpus, so it stays valid when the stages themselves are replaced.
TOpusStageList* const SongStageList = &SongOpus.stages;

namespace {

// Bars 4 to 7 pack to 0x00070004. The casts to 16 bits keep a negative last bar out of the low
// half: an empty stage at the song's start has the range 0 to -1, stored as 0xFFFF0000.
uint32_t MakeRange(int first, int last) { return uint32_t(uint16_t(first)) | uint32_t(uint16_t(last)) << 16; }
// Reading back through int16_t restores the sign, so an empty stage has a last bar one below its
// first and no bar number ever falls inside it.
int RangeFirst(uint32_t r) { return int16_t(r & 0xFFFF); }
int RangeLast(uint32_t r) { return int16_t(r >> 16); }
uint32_t ShiftRange(uint32_t r, int d) { return MakeRange(RangeFirst(r) + d, RangeLast(r) + d); }

tagBar* CopyBar(const tagBar* b) { return new tagBar(*b); }
tagTrack* CopyPart(const tagTrack* p) { return new tagTrack(*p); }

// Compares all four beats, including those past MeterBeats, and leaves the bar's key out.
bool SameChords(const tagBar* a, const tagBar* b) {
  return std::equal(a->root, a->root + 4, b->root) && std::equal(a->type, a->type + 4, b->type);
}

// The fields that make two parts different tracks of a compose.
bool SamePartSource(const tagTrack* a, const tagTrack* b) {
  return a->styleId == b->styleId && a->styleKind == b->styleKind && a->variant == b->variant &&
         a->srcChannel == b->srcChannel && a->group == b->group && a->port == b->port && a->channel == b->channel;
}

// A key of -1 becomes 0xFF, which is kNoKey.
uint8_t KeyByte(int key) { return uint8_t(key); }

}  // namespace

// ---- Stages ----

tagOpusStage::~tagOpusStage() {
  // The stage deletes whatever its lists still hold. Code that hands a bar or part to another
  // stage must drop the pointer here first, or it is deleted twice.
  for (tagBar* b : bars) delete b;
  for (tagTrack* p : parts) delete p;
}

// The parts are copied, not shared, because each stage deletes its own. Splits and range copies
// start from this head and add the bars themselves.
tagOpusStage* CopyStageHead(const tagOpusStage* source) {
  auto* s = new tagOpusStage;
  s->kind = source->kind;
  s->variant = source->variant;
  s->key = source->key;
  s->volume = source->volume;
  for (const tagTrack* p : source->parts) s->parts.push_back(CopyPart(p));
  return s;
}

tagOpusStage* CopyStage(const tagOpusStage* source) {
  tagOpusStage* s = CopyStageHead(source);
  for (const tagBar* b : source->bars) s->bars.push_back(CopyBar(b));
  return s;
}

void FreeStageList(TOpusStageList& list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) delete *it;
  list.clear();
}

// Parts are matched in any order, and bars are not compared at all.
bool StagesDiffer(const tagOpusStage* a, const tagOpusStage* b, bool ignoreVariant, bool ignoreGroup) {
  if (a->kind != b->kind || a->key != b->key || a->volume != b->volume) return true;
  if (!ignoreVariant && a->variant != b->variant) return true;
  if (a->parts.size() != b->parts.size()) return true;
  // Marks the parts of b already matched, so duplicates pair off one to one. If a has the same
  // part twice and b has it once beside another part, the second search fails and the stages
  // differ. With equal counts, a match for every part of a also uses up every part of b.
  std::vector<bool> taken(b->parts.size(), false);
  for (const tagTrack* pa : a->parts) {
    bool found = false;
    for (size_t j = 0; j < b->parts.size() && !found; ++j) {
      const tagTrack* pb = b->parts[j];
      if (taken[j]) continue;
      bool same = pa->styleId == pb->styleId && pa->styleKind == pb->styleKind && pa->variant == pb->variant &&
                  pa->srcChannel == pb->srcChannel && pa->port == pb->port && pa->program == pb->program &&
                  pa->volume == pb->volume &&
                  (ignoreGroup || pa->group == pb->group || pa->group == 0xFF || pb->group == 0xFF);
      if (same) taken[j] = found = true;
    }
    if (!found) return true;
  }
  return false;
}

// ---- TCompose ----

TCompose::~TCompose() { FreeStageList(stages); }

void TCompose::Clear() {
  FreeStageList(stages);
  barCount = 0;
  styleKind = styleId = -1;
}

// The old stages are freed before source is read, so source must not be this document's own list.
void TCompose::Assign(int32_t kind, int32_t id, const TOpusStageList& source) {
  FreeStageList(stages);
  styleKind = kind;
  styleId = id;
  barCount = 0;
  for (const tagOpusStage* s : source) {
    // The namespace is spelled out because the member CopyStage(int) hides the free function
    // inside the class.
    stages.push_back(model::CopyStage(s));
    barCount += s->BarCount();
  }
}

// Either pointer may be null. The copies are added behind whatever out already holds, and the
// caller has to free them.
void TCompose::GetContent(int32_t* kind, int32_t* id, TOpusStageList& out) const {
  if (kind) *kind = styleKind;
  if (id) *id = styleId;
  for (const tagOpusStage* s : stages) out.push_back(model::CopyStage(s));
}

void TCompose::Write(StyleUseList& map, hm::ByteWriter& out) {
  // A style restored from an opened file is stored as that file had it, here as in the parts.
  int32_t kind = styleKind, id = styleId;
  // Only the locals are passed, so the document keeps its own reference in memory while the file
  // gets the mapped one.
  MapTempStyleRef(kind, id);
  out.I32(kind);
  out.I32(id);
  WriteProjectSegments(stages, map, out);
}

uint32_t TCompose::Read(PendingStyleList& pending, ProjectInput& in, uint32_t version) {
  FreeStageList(stages);
  styleKind = in.I32();
  styleId = in.I32();
  uint32_t r = ReadProjectSegments(stages, pending, in, version);
  // One number carries both results: below 0x100 it is the bar count, which fits because a song
  // has at most 255 bars, and from 0x100 up it is a failure code. Clear is virtual, so a failed
  // read also empties what TOpus or TTheme adds, such as the ranges or the pickup.
  if (r >= 0x100) {
    Clear();
    return r;
  }
  barCount = int32_t(r);
  return 0;
}

tagOpusStage* TCompose::CopyStage(int index) const {
  if (index < 0 || index >= StageCount()) return nullptr;
  return model::CopyStage(stages[size_t(index)]);
}

// The qualified call bypasses the overrides: a TOpus keeps its old ranges until UpdateStageRanges
// runs, and a TTheme does not split off a pickup bar.
void TCompose::SetStages(const TOpusStageList& source) { TCompose::Assign(styleKind, styleId, source); }

// The document and its parts are checked separately, since a part can come from another style than
// the document's own.
void TCompose::ReplaceStyleRef(int32_t kind, int32_t id, int32_t newId) {
  if (styleKind == kind && styleId == id) {
    styleKind = STYLE_KIND_TEMP;
    styleId = newId;
  }
  for (tagOpusStage* s : stages)
    for (tagTrack* p : s->parts)
      if (p->styleKind == kind && p->styleId == id) {
        p->styleKind = STYLE_KIND_TEMP;
        p->styleId = newId;
      }
}

// The list is not emptied first, so several documents can be collected into one list without
// repeats.
void TCompose::CollectPorts(std::vector<uint8_t>& ports) const {
  for (const tagOpusStage* s : stages)
    for (const tagTrack* p : s->parts)
      if (p->port != 0xFF && std::find(ports.begin(), ports.end(), p->port) == ports.end()) ports.push_back(p->port);
}

void TCompose::RemapPorts(const std::vector<PortRemap>& pairs) {
  for (tagOpusStage* s : stages)
    for (tagTrack* p : s->parts) {
      if (p->port == 0xFF) continue;
      for (const PortRemap& pair : pairs)
        if (pair.oldPort == p->port) {
          p->port = pair.newPort;
          // Stopping at the first match keeps pairs from chaining: with 1 to 2 and 2 to 3, a part
          // on port 1 ends on 2, not 3.
          break;
        }
    }
}

// ---- TOpus ----

TOpus::~TOpus() { FreeStageList(snapshot); }

void TOpus::Clear() {
  TCompose::Clear();
  FreeStageList(snapshot);
  changes = 0;
  snapshotKey = -1;
  ranges.clear();
}

// The snapshot and the change bits stay, so GetChanges compares the new stages with those of the
// last snapshot.
void TOpus::Assign(int32_t kind, int32_t id, const TOpusStageList& source) {
  TCompose::Assign(kind, id, source);
  UpdateStageRanges();
}

void TOpus::Write(StyleUseList& map, hm::ByteWriter& out) {
  const tagProStyle* style = ::SongStyleItem ? ::SongStyleItem->Style : nullptr;
  // Changes the document itself, not just the file: the reference now follows SongStyleItem,
  // whatever Assign or Read had set.
  styleKind = style ? style->kind : 0;
  styleId = style ? style->id : 0;
  TCompose::Write(map, out);
}

uint32_t TOpus::Read(PendingStyleList& pending, ProjectInput& in, uint32_t version) {
  uint32_t r = TCompose::Read(pending, in, version);
  if (r == 0) UpdateStageRanges();
  return r;
}

void TOpus::TakeSnapshot() {
  FreeStageList(snapshot);
  snapshotKey = ::SongKey;
  // Deep copies are needed because edits change bars and parts in place; shared pointers would
  // never show a difference.
  for (const tagOpusStage* s : stages) snapshot.push_back(model::CopyStage(s));
  changes = 0;
}

// Clears the asked bits and finds them anew, while bits outside mask keep their earlier state.
// Programs and volumes of parts are compared only when mask also holds OPUS_CHANGE_PARTS.
uint32_t TOpus::GetChanges(uint32_t mask) {
  if (mask == 0) return changes;
  changes &= ~mask;
  if ((mask & OPUS_CHANGE_KEY) && snapshotKey != ::SongKey) changes |= OPUS_CHANGE_KEY;
  // The stage counts are compared only while no key change is noted, so the lists may still differ
  // in length further down.
  if ((mask & OPUS_CHANGE_STRUCTURE) && !(changes & OPUS_CHANGE_KEY) && snapshot.size() != stages.size())
    changes |= OPUS_CHANGE_STRUCTURE;
  if (changes & OPUS_CHANGE_STRUCTURE) return changes;
  if (!(mask & (OPUS_CHANGE_STRUCTURE | OPUS_CHANGE_PARTS | OPUS_CHANGE_CHORDS))) return changes;
  // The shorter length keeps both indexes valid when the counts differ.
  size_t n = std::min(stages.size(), snapshot.size());
  for (size_t i = 0; i < n; ++i) {
    const tagOpusStage* s = stages[i];
    const tagOpusStage* old = snapshot[i];
    if ((!(changes & OPUS_CHANGE_STRUCTURE) && (mask & OPUS_CHANGE_STRUCTURE)) ||
        (!(changes & OPUS_CHANGE_CHORDS) && (mask & OPUS_CHANGE_CHORDS))) {
      // This test also runs when only chords are asked for and can then set the structure bit. It
      // must come before the chord comparison, which indexes both bar lists with one counter and
      // relies on their equal length.
      if (s->bars.size() != old->bars.size() || s->kind != old->kind || s->volume != old->volume ||
          s->key != old->key) {
        changes |= OPUS_CHANGE_STRUCTURE;
      } else if ((mask & OPUS_CHANGE_CHORDS) && old->IsMelodyStage()) {
        for (size_t b = 0; b < s->bars.size(); ++b)
          if (!SameChords(s->bars[b], old->bars[b])) {
            changes |= OPUS_CHANGE_CHORDS;
            break;
          }
      }
    }
    if (!(changes & OPUS_CHANGE_PARTS) && (mask & OPUS_CHANGE_PARTS)) {
      if (s->parts.size() != old->parts.size()) {
        changes |= OPUS_CHANGE_PARTS;
        continue;
      }
      // Parts are compared by position, unlike in StagesDiffer, so a changed order counts as
      // changed parts. The loop ends at the first difference of any sort.
      for (size_t p = 0; p < s->parts.size(); ++p) {
        const tagTrack* a = s->parts[p];
        const tagTrack* b = old->parts[p];
        if (!SamePartSource(a, b)) {
          changes |= OPUS_CHANGE_PARTS;
          break;
        }
        if ((mask & OPUS_CHANGE_PROGRAM) && a->program != b->program) {
          changes |= OPUS_CHANGE_PROGRAM;
          break;
        }
        if ((mask & OPUS_CHANGE_VOLUME) && a->volume != b->volume) {
          changes |= OPUS_CHANGE_VOLUME;
          break;
        }
      }
    }
  }
  return changes;
}

void TOpus::InsertStage(int index, tagOpusStage* stage) {
  int n = stage->BarCount();
  if (index >= 0 && index < StageCount()) {
    // The new stage starts right after its predecessor. With two stages of 4 bars, inserting 2
    // bars at index 1 gives the range 4 to 5, and the old second stage moves from 4 to 7 to 6 to
    // 9.
    int first = index == 0 ? 0 : RangeLast(ranges[size_t(index) - 1]) + 1;
    stages.insert(stages.begin() + index, stage);
    ranges.insert(ranges.begin() + index, MakeRange(first, first + n - 1));
    for (size_t i = size_t(index) + 1; i < ranges.size(); ++i) ranges[i] = ShiftRange(ranges[i], n);
  } else {
    stages.push_back(stage);
    // barCount still holds the old total here, which is the number of the first new bar, so it may
    // grow only afterwards.
    ranges.push_back(MakeRange(barCount, barCount + n - 1));
  }
  barCount += n;
}

void TOpus::DeleteStage(int index) {
  if (index < 0 || index >= StageCount()) return;
  // The bar count has to be taken before the stage is deleted, since the later ranges move back by
  // it.
  int n = stages[size_t(index)]->BarCount();
  delete stages[size_t(index)];
  stages.erase(stages.begin() + index);
  ranges.erase(ranges.begin() + index);
  if (n > 0) {
    for (size_t i = size_t(index); i < ranges.size(); ++i) ranges[i] = ShiftRange(ranges[i], -n);
    barCount -= n;
  }
}

void TOpus::SplitStage(int index, int bar) {
  if (index < 0 || index >= StageCount()) return;
  int first = RangeFirst(ranges[size_t(index)]), last = RangeLast(ranges[size_t(index)]);
  // Leaves at least one bar on each side by the ranges. Splitting bars 8 to 15 at 12 gives a cut
  // of 4 and the ranges 8 to 11 and 12 to 15; barCount does not change.
  if (!(first < bar && bar <= last)) return;
  tagOpusStage* s = stages[size_t(index)];
  tagOpusStage* tail = CopyStageHead(s);
  size_t cut = size_t(bar - first);
  // The ranges can run ahead of the bars after ResizeStage, so the cut is held within the bars
  // that exist.
  if (cut > s->bars.size()) cut = s->bars.size();
  tail->bars.assign(s->bars.begin() + std::ptrdiff_t(cut), s->bars.end());
  // Shrinking the list drops the pointers without deleting the bars, which now belong to the tail.
  s->bars.resize(cut);
  stages.insert(stages.begin() + index + 1, tail);
  ranges[size_t(index)] = MakeRange(first, bar - 1);
  ranges.insert(ranges.begin() + index + 1, MakeRange(bar, last));
}

// Touches only the numbers. Without shiftFollowing the later ranges and barCount stay as they
// were; once the bars are in place, UpdateStageRanges can work everything out from them.
void TOpus::ResizeStage(int index, int delta, bool shiftFollowing) {
  if (index < 0 || index >= StageCount()) return;
  uint32_t& r = ranges[size_t(index)];
  r = MakeRange(RangeFirst(r), RangeLast(r) + delta);
  if (!shiftFollowing) return;
  for (size_t i = size_t(index) + 1; i < ranges.size(); ++i) ranges[i] = ShiftRange(ranges[i], delta);
  barCount += delta;
}

// A first bar outside the song copies nothing, while a last bar past the end simply stops at the
// last stage. With two stages of 4 bars, the range 2 to 5 gives two stages of 2 bars: offset 2 in
// the first, then offset 0 in the second.
void TOpus::CopyBarRange(int first, int last, TOpusStageList& out) const {
  int f = 0;
  int s = FindStageOfBar(first, &f);
  if (s < 0) return;
  for (int bar = first; bar <= last && s < StageCount(); ++s) {
    const tagOpusStage* stage = stages[size_t(s)];
    int offset = bar - GetStageFirstBar(s);
    int n = std::min(stage->BarCount() - offset, last - bar + 1);
    // A stage without bars gives no copy and leaves bar where it is for the next stage.
    if (n <= 0) continue;
    tagOpusStage* copy = CopyStageHead(stage);
    for (int i = 0; i < n; ++i) copy->bars.push_back(CopyBar(stage->bars[size_t(offset + i)]));
    out.push_back(copy);
    bar += n;
  }
}

void TOpus::TransposeBars(int first, int last, int key, const int* keys) {
  if (first < 0) first = 0;
  if (last < 0) last = barCount - 1;
  int bar = first;
  while (bar <= last) {
    int f = 0;
    int s = FindStageOfBar(bar, &f);
    if (s < 0) break;
    tagOpusStage* stage = stages[size_t(s)];
    int k = keys ? keys[bar - first] : key;
    // An intro or outro entered at its first bar takes the key for that bar and is stepped over
    // whole, even if last lies inside it. Its bars keep their roots and keys.
    if (stage->kind >= SEGMENT_KIND_INTRO && bar == f) {
      stage->key = KeyByte(k);
      bar = f + std::max(stage->BarCount(), 1);
      continue;
    }
    int end = std::min(last, f + stage->BarCount() - 1);
    for (int b = std::max(bar, f); b <= end; ++b) {
      tagBar* item = stage->bars[size_t(b - f)];
      int d = k - item->key;
      item->key = KeyByte(k);
      for (uint8_t& r : item->root) {
        // The sum wraps as a byte, so a negative root shows up as 128 or more and gets 12 added:
        // root 2 moved by -5 is 253, then 9. Root 9 moved by 5 is 14, then 2. One octave step is
        // enough only while the move is at most 12 either way.
        uint8_t v = uint8_t(r + d);
        if (v >= 128)
          v = uint8_t(v + 12);
        else if (v >= 12)
          v = uint8_t(v - 12);
        r = v;
      }
    }
    bar = std::max(end, bar) + 1;
  }
}

void TOpus::UpdateStageRanges() {
  ranges.clear();
  // Starting at -1 makes the first stage begin at bar 0, and a stage without bars gets a last bar
  // one below its first.
  int last = -1;
  for (const tagOpusStage* s : stages) {
    int first = last + 1;
    last += s->BarCount();
    ranges.push_back(MakeRange(first, last));
  }
  barCount = last + 1;
}

int TOpus::FindStageOfBar(int bar, int* stageFirst) const {
  if (bar < 0 || bar >= barCount) return -1;
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (RangeFirst(ranges[i]) <= bar && bar <= RangeLast(ranges[i])) {
      if (stageFirst) *stageFirst = RangeFirst(ranges[i]);
      return int(i);
    }
  }
  return -1;
}

int TOpus::GetStageFirstBar(int index) const {
  return index < 0 || index >= int(ranges.size()) ? -1 : RangeFirst(ranges[size_t(index)]);
}

int TOpus::GetStageLastBar(int index) const {
  return index < 0 || index >= int(ranges.size()) ? -1 : RangeLast(ranges[size_t(index)]);
}

int TOpus::GetStageRange(int index) const {
  return index < 0 || index >= int(ranges.size()) ? -1 : int(ranges[size_t(index)]);
}

int FindStageOfBar(int bar, int* stageFirst) { return SongOpus.FindStageOfBar(bar, stageFirst); }
int GetStageFirstBar(int index) { return SongOpus.GetStageFirstBar(index); }
int GetBarCount() { return SongOpus.barCount; }

// ---- TTheme ----

void TTheme::Clear() {
  TCompose::Clear();
  key = -1;
  pickup = 0;
}

void TTheme::Assign(int32_t kind, int32_t id, const TOpusStageList& source) {
  TCompose::Assign(kind, id, source);
  key = ::SongKey;
  // Uses the pickup value already set on the template, since Assign does not reset it. A first
  // stage of one bar is left alone because the pickup already stands by itself.
  if (source.empty() || !pickup || stages.empty() || stages[0]->BarCount() <= 1) return;
  tagOpusStage* first = stages[0];
  tagOpusStage* lead = CopyStageHead(first);
  lead->bars.push_back(first->bars.front());
  // The bar now belongs to the new stage; erasing only removes the pointer. The total stays the
  // same, so barCount needs no change.
  first->bars.erase(first->bars.begin());
  stages.insert(stages.begin(), lead);
}

void TTheme::Write(StyleUseList& map, hm::ByteWriter& out) {
  // Key and pickup come before the shared section, and Read must take them in the same order.
  out.I32(key);
  out.U8(pickup);
  TCompose::Write(map, out);
}

uint32_t TTheme::Read(PendingStyleList& pending, ProjectInput& in, uint32_t version) {
  key = in.I32();
  pickup = in.U8();
  return TCompose::Read(pending, in, version);
}

namespace {

// The fields of a style information record that the template reads, by style kind.
struct StyleInfoFields {
  size_t variantCount, volume, introBars, outroBars;  // volume 0: every variant at 100
};

StyleInfoFields FieldsOfKind(int32_t kind) {
  if (kind == STYLE_KIND_STORE) return {0x1C, 0, 0xE8, 0xF0};
  if (kind == STYLE_KIND_SHARED) return {0x0C, 0x20, 0x10, 0x18};
  return {0x2C, 0x40, 0x30, 0x38};
}

uint8_t InfoByte(const tagProStyle* style, size_t at) {
  if (!style->info) return 0;
  hm::ByteReader r(style->info, ::InfoSizeOfKind(style->kind));
  r.Seek(at);
  return r.U8();
}

// Gives the style item the segments of its style that hold parts, as the information record
// lists them.
void FillSegmentsFromStyle(TStyleItem* item) {
  tagProStyle* style = item->Style;
  if (!style || !style->info) return;
  StyleInfoFields at = FieldsOfKind(style->kind);
  for (int k = 0; k < 4; ++k) {
    uint8_t count = InfoByte(style, at.variantCount + size_t(k));
    bool halves = k >= SEGMENT_KIND_INTRO;
    for (int h = 0; h < (halves ? 2 : 1); ++h) {
      // For intros and outros one byte holds two counts: 0x23 means three variants from 0 and two
      // from 4. Each half is limited to four, so the lower half cannot run into variants 4 to 7.
      int n = halves ? (h == 0 ? count & 0x0F : count >> 4) : count;
      n = std::min(n, halves ? 4 : 8);
      for (int j = 0; j < n; ++j) {
        int v = j + (h == 1 ? 4 : 0);
        // Each kind has a row of eight volume bytes, so kind 2, variant 5 is read 21 bytes after
        // the start.
        int8_t volume = at.volume ? int8_t(InfoByte(style, at.volume + size_t(8 * k + v))) : int8_t(100);
        bool melody = k <= SEGMENT_KIND_FILL;
        uint32_t segmentButtons = ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME | (melody ? ITEM_BUTTON_BRUSH : 0);
        uint32_t partButtons =
            ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME | ITEM_BUTTON_INSTRUMENT | (melody ? ITEM_BUTTON_TEXTURE : 0);
        TSegmentItem* segment = item->AddSegment(int8_t(k), int8_t(v), true, volume, -1, 0, segmentButtons);
        for (int slot = 0; slot < 16; ++slot) segment->AddStyleTrack(style, int8_t(v), true, partButtons, slot);
        // Tracks can be tried only on a segment already in the tree, so one that gets none of the
        // 16 slots is taken out again.
        if (segment->TrackCount() == 0) {
          item->RemoveSegment(segment);
          continue;
        }
        // A byte of 0x80 or more turns negative as int8_t and is raised to 0.
        if (k == SEGMENT_KIND_INTRO) segment->Bars = std::max<int8_t>(int8_t(InfoByte(style, at.introBars + v)), 0);
        if (k == SEGMENT_KIND_OUTRO) segment->Bars = std::max<int8_t>(int8_t(InfoByte(style, at.outroBars + v)), 0);
      }
    }
  }
}

}  // namespace

uint32_t SegmentButtons(int kind) {
  return ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME | (kind <= SEGMENT_KIND_FILL ? ITEM_BUTTON_BRUSH : 0);
}
uint32_t PartButtons(int kind) {
  return ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME | ITEM_BUTTON_INSTRUMENT |
         (kind <= SEGMENT_KIND_FILL ? ITEM_BUTTON_TEXTURE : 0);
}

void TTheme::BuildPartsFromStyle(std::vector<tagBar*>& bars, const std::vector<int32_t>& phraseEnds) {
  Clear();
  key = ::SongKey;
  std::vector<TSegmentItem*> segments[4];
  TStyleItem* item = ::CurrentStyleItem;
  if (item) {
    styleKind = item->Style ? item->Style->kind : -1;
    styleId = item->Style ? item->Style->id : 0;
    // Segments already in the tree are used as they stand, so the information record does not
    // replace them.
    if (item->SegmentTotal() == 0) FillSegmentsFromStyle(item);
    for (size_t i = 0; i < item->SegmentTotal(); ++i) {
      TSegmentItem* s = item->Segment(i);
      // Other kinds are skipped, which keeps the index inside the four lists.
      if (s->SegmentKind >= 0 && s->SegmentKind <= 3) segments[s->SegmentKind].push_back(s);
    }
  }
  pickup = phraseEnds.size() >= 2 && phraseEnds[0] == 0 ? 1 : 0;
  const auto& accompaniments = segments[SEGMENT_KIND_ACCOMPANIMENT];
  const auto& fills = segments[SEGMENT_KIND_FILL];
  size_t b = 0, c = 0;
  for (size_t p = 0; p < phraseEnds.size(); ++p) {
    int64_t want = int64_t(phraseEnds[p]) - int64_t(b) + 1;
    // Phrase ends past the last bar, or not ascending, are held between 0 and the bars left. A
    // phrase left with none produces no stage.
    size_t n = size_t(std::clamp<int64_t>(want, 0, int64_t(bars.size() - b)));
    auto* stage = new tagOpusStage;
    stage->kind = SEGMENT_KIND_ACCOMPANIMENT;
    stage->variant = 0xFF;
    stage->key = KeyByte(::SongKey);
    stage->volume = 100;
    for (size_t i = 0; i < n; ++i) {
      stage->bars.push_back(bars[b + i]);
      // The stage owns the bar from here; the null entry keeps the cleanup at the end from
      // deleting it again.
      bars[b + i] = nullptr;
    }
    b += n;
    if (accompaniments.empty() || n == 0) {
      delete stage;
    } else {
      TSegmentItem* a = accompaniments[c];
      stage->volume = a->Volume;
      stage->variant = uint8_t(a->Variant);
      AddStyleTracksToStage(stage, a);
      stages.push_back(stage);
      barCount += int32_t(n);
      // The phrase needs more than one bar, so that its stage keeps at least one after giving its
      // last to the fill. That bar is already counted in barCount.
      if (!fills.empty() && n > 1 && p + 1 < phraseEnds.size()) {
        TSegmentItem* f = fills[c % fills.size()];
        auto* fill = new tagOpusStage;
        fill->kind = SEGMENT_KIND_FILL;
        fill->key = KeyByte(::SongKey);
        fill->variant = uint8_t(f->Variant);
        fill->volume = f->Volume;
        fill->bars.push_back(stage->bars.back());
        stage->bars.pop_back();
        AddStyleTracksToStage(fill, f);
        stages.push_back(fill);
      }
    }
    // A one-bar pickup leaves b at 1, so the first full phrase uses the same accompaniment as the
    // pickup. With ends 0, 8 and 16 and three accompaniments, the phrases take 0, 0 and 1. At the
    // last accompaniment c stops, and further phrases repeat it.
    if (b > 1 && c + 1 < accompaniments.size()) ++c;
  }
  for (tagBar* left : bars) delete left;
  bars.clear();
}

int32_t TTheme::GetFirstChord() const {
  size_t s = pickup ? 1 : 0;
  if (s >= stages.size() || stages[s]->bars.empty()) return -1;
  const tagBar* bar = stages[s]->bars.front();
  // Root 7 with type 2 gives 0x70002.
  return int32_t(bar->root[0]) << 16 | bar->type[0];
}

int32_t TTheme::GetLastChord() const {
  if (stages.empty() || stages.back()->bars.empty()) return -1;
  const tagBar* bar = stages.back()->bars.back();
  // A bar stores four beats, so a meter of 3 reads index 2 and one of 6 reads index 3.
  int beat = std::clamp(::MeterBeats, 1, 4) - 1;
  return int32_t(bar->root[beat]) << 16 | bar->type[beat];
}

// ---- Style tree and stages ----

void AddStyleTracksToStage(tagOpusStage* stage, TSegmentItem* segment) {
  for (size_t i = 0; i < segment->TrackCount(); ++i) {
    TTrackItem* t = segment->Track(i);
    // The stage gets its own copies, because it deletes its parts independently of the tree.
    // Tracks without a part record are passed over.
    if (t->Part) stage->parts.push_back(CopyPart(t->Part));
  }
}

void CheckStyleFiles(TCompose& document) {
  if (document.stages.empty()) {
    ::SongStyleItem = nullptr;
    return;
  }
  tagProStyle* own = ::FindStyle(document.styleKind, document.styleId);
  auto* item = new TStyleItem(own, 0);
  for (tagOpusStage* stage : document.stages) {
    int kind = stage->kind;
    // Accompaniments and fills share one numbering: with counts of 2 and 1, the next of either
    // gets 3. Intros and outros are each numbered by themselves.
    int number = kind <= SEGMENT_KIND_FILL ? item->SegmentCount[0] + item->SegmentCount[1]
                                           : (kind <= SEGMENT_KIND_OUTRO ? item->SegmentCount[kind] : 0);
    TSegmentItem* segment = item->AddSegment(stage->kind, int8_t(stage->variant), false, stage->volume, number,
                                             stage->BarCount(), SegmentButtons(kind));
    for (size_t i = 0; i < stage->parts.size();) {
      tagTrack* part = stage->parts[i];
      tagProStyle* source = ::FindStyle(part->styleKind, part->styleId);
      if (!source) {
        ::DebugPrint("风格文件已失效！\n");
        delete part;
        // The index stays put, because the next part moves into the freed place.
        stage->parts.erase(stage->parts.begin() + std::ptrdiff_t(i));
        continue;
      }
      if (segment) segment->AddTrack(source, part, -1, false, PartButtons(kind));
      // When the document's own style is not found, the tree takes the style of the last part
      // whose style is.
      if (!own) item->Style = source;
      ++i;
    }
  }
  ::SongStyleItem = item;
}

}  // namespace model
