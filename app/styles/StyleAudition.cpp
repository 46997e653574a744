// Listening to a style, a segment or a part before it is used: a small compose request of its
// own over a four-bar progression from a table, composed on the spot and played by the engine's
// audition player; volume and mute changes reach the running audition at once.
#include <ctime>
#include <memory>

#include "StylePanel.h"

// Indexed by mode, progression and bar. AddSection splits an entry in two: the bits above the
// lowest two are a shift added to the key modulo 12, and the lowest two bits are passed on
// unchanged.
const uint8_t AuditionChords[2][4][4] = {
    {{0x00, 0x25, 0x09, 0x1E}, {0x00, 0x25, 0x14, 0x1C}, {0x00, 0x09, 0x14, 0x1C}, {0x00, 0x11, 0x25, 0x1E}},
    {{0x25, 0x09, 0x1C, 0x10}, {0x25, 0x11, 0x14, 0x1C}, {0x25, 0x00, 0x09, 0x11}, {0x25, 0x1C, 0x14, 0x10}},
};

namespace {

int64_t SystemSeconds() { return int64_t(std::time(nullptr)); }

constexpr uint32_t kAuditionBuffer = 1000000;
constexpr int kChannelVolumeEvent = 12;
constexpr int kAuditionGroup = -1;

// The part's volume in its segment: 0 muted, else the product of the two.
uint8_t PartLevel(const tagTrack* p, int segmentVolume) {
  // Bit 7 is the mute flag and the low seven bits keep the level, so unmuting brings the old level
  // back.
  if (uint8_t(p->volume) & 0x80) return 0;
  // The division rounds down: a part at 85 in a segment at 70 gives 5950 / 100 = 59.
  return uint8_t((int(uint8_t(p->volume)) * segmentVolume) / 100);
}

tagComposeTrack PartEntry(const tagTrack* p, int kind, int segmentVolume) {
  tagComposeTrack t{};
  t.styleKind = p->styleKind;
  t.styleId = p->styleId;
  // For kinds 2 and above, v >> 2 selects the key group and v & 3 the number within it: variant 5
  // gives (1 + 1) * 16 + 1 = 0x21.
  const int v = p->variant;
  // Intros and outros name their key group: 0x10-0x13 major, 0x20-0x23 minor.
  t.segment = kind >= 2 ? uint8_t(((v >> 2) + 1) * 16 + (v & 3)) : uint8_t(v);
  t.sourceChannel = p->srcChannel;
  t.outputChannel = p->channel;
  t.program = p->program;
  t.volume = PartLevel(p, segmentVolume);
  return t;
}

// Appends one entry to stages, parts and chords alike, so one index serves the three vectors. A
// progression must hold at least bars entries; without one an empty chord list is pushed to keep
// the indexes aligned. The stage's pointers wait for Link.
void AddSection(AuditionRequest& r, int kind, int key, int bars, const uint8_t* progression,
                const std::vector<tagComposeTrack>& parts) {
  tagStage st{};
  st.kind = uint8_t(kind);
  st.key = uint8_t(key);
  st.barCount = bars;
  r.stages.push_back(st);
  r.parts.push_back(parts);
  std::vector<uint8_t> chords;
  if (progression) {
    for (int b = 0; b < bars; ++b) {
      const uint8_t c = progression[b];
      // A bar takes eight bytes: four copies of the transposed root, then four of the low bits. A
      // shift of 9 in key 5 gives 14 % 12 = 2.
      for (int i = 0; i < 4; ++i) chords.push_back(uint8_t(((c >> 2) + key) % 12));
      for (int i = 0; i < 4; ++i) chords.push_back(uint8_t(c & 3));
    }
  }
  r.chords.push_back(std::move(chords));
}

std::vector<tagComposeTrack> SegmentParts(const TSegmentItem* s) {
  std::vector<tagComposeTrack> v;
  for (const TCommonItem* c : s->Children) {
    const auto* p = static_cast<const TTrackItem*>(c);
    // Slots without a part are left out; muted parts stay in, at volume 0.
    if (p->Part) v.push_back(PartEntry(p->Part, s->SegmentKind, s->Volume));
  }
  return v;
}

}  // namespace

// A replaceable pointer, because the clock's value is the seed for key and progression: a fixed
// clock gives a repeatable audition.
int64_t (*AuditionClock)() = SystemSeconds;

// Points the stages into this request's own chord and part vectors, so it has to run after the
// last AddSection and again if those vectors change.
void AuditionRequest::Link() {
  for (size_t i = 0; i < stages.size(); ++i) {
    stages[i].chords = chords[i].empty() ? nullptr : chords[i].data();
    stages[i].partCount = int32_t(parts[i].size());
    stages[i].parts = parts[i].empty() ? nullptr : parts[i].data();
  }
}

// Key, mode and progression come from different uses of the seed. Seed 22 without a usable song
// key gives key 22 % 12 = 10, mode (22 >> 1) & 1 = 1 and, for the first accompaniment, progression
// (22 >> 2) & 3 = 1. A negative tempo means the style's own.
AuditionRequest BuildAudition(TCommonItem* item, int64_t seed, int songKey, int tempo) {
  AuditionRequest r;
  if (!item) return r;
  if (seed < 0) seed = -seed;
  const int key = songKey >= 0 && songKey <= 11 ? songKey : int(seed % 12);
  const int mode = int((seed >> 1) & 1);
  TStyleItem* root = item->GetStyleItem();
  r.tempo = tempo >= 0 ? tempo : StyleTempo(root ? root->Style : nullptr);
  if (item->ItemKind == ITEM_KIND_STYLE) {
    std::vector<TSegmentItem*> acc, fills;
    for (TCommonItem* c : item->Children) {
      auto* s = static_cast<TSegmentItem*>(c);
      if (s->SegmentKind == SEGMENT_KIND_ACCOMPANIMENT) acc.push_back(s);
      else if (s->SegmentKind == SEGMENT_KIND_FILL) fills.push_back(s);
    }
    // An accompaniment fills a block of four bars: alone when there are no fills, else three bars
    // plus one bar of fill on the progression's fourth chord. Fills are reused in turn, and
    // AuditionSpans depends on this layout.
    for (size_t i = 0; i < acc.size(); ++i) {
      const uint8_t* progression = AuditionChords[mode][(seed >> (i + 2)) & 3];
      AddSection(r, acc[i]->SegmentKind, key, fills.empty() ? 4 : 3, progression, SegmentParts(acc[i]));
      if (!fills.empty()) {
        TSegmentItem* f = fills[i % fills.size()];
        AddSection(r, f->SegmentKind, key, 1, progression + 3, SegmentParts(f));
      }
    }
  } else {
    auto* segment = static_cast<TSegmentItem*>(item->ItemKind == ITEM_KIND_SEGMENT ? item : item->Parent);
    if (!segment) return r;
    const int kind = segment->SegmentKind;
    // Other kinds get no progression and run for the segment's own number of bars.
    const bool melodic = kind == SEGMENT_KIND_ACCOMPANIMENT || kind == SEGMENT_KIND_FILL;
    std::vector<tagComposeTrack> parts;
    if (item->ItemKind == ITEM_KIND_TRACK) {
      if (const tagTrack* p = static_cast<TTrackItem*>(item)->Part) parts.push_back(PartEntry(p, kind, segment->Volume));
    } else {
      parts = SegmentParts(segment);
    }
    AddSection(r, kind, key, melodic ? 4 : segment->Bars, melodic ? AuditionChords[mode][(seed >> 2) & 3] : nullptr,
               parts);
  }
  r.Link();
  return r;
}

// Composes synchronously, so request and buffer must live until the calls return. If composing
// fails, the earlier playback is already stopped and no audition is recorded.
void TStylePanel::Audition(TCommonItem* item, int tempo) {
  if (!item) return;
  StopAudition(STOP_SONG | STOP_ARRANGEMENT_AUDITION | STOP_CUSTOM_STYLE_AUDITION | STOP_BROWSER_AUDITION);
  AuditionRequest request = BuildAudition(item, AuditionClock(), SongKey, tempo);
  if (!CM_Compose) return;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kAuditionBuffer]);
  uint32_t size = kAuditionBuffer;
  int result = CM_Compose(&size, buffer.get(), SongMeter, request.tempo, int(request.stages.size()),
                          request.stages.empty() ? nullptr : request.stages.data(), 0, nullptr, nullptr);
  if (result != 0) {
    DebugPrint("Compose error: %d", result);
    return;
  }
  if (MM_LoadDemo) MM_LoadDemo(buffer.get(), size);
  if (MM_PlayDemo) MM_PlayDemo(HandleAllocated() ? Handle() : 0, -1.0, -1, -1, -1, nullptr);
  // Set last, because the StopAudition call above clears both fields.
  AuditionItem = item;
  Auditioning = true;
}

// Mask 0 stops the panel's own audition directly; other masks are sent to the parent window, and
// SendMessage returns after they are handled. Either way the audition state is reset.
void TStylePanel::StopAudition(uint32_t mask) {
  if (mask == 0) {
    // The Auditioning test keeps a mere selection change from stopping playback that this panel
    // did not start.
    if (Auditioning && MM_Stop) MM_Stop();
  } else if (Parent() && Parent()->HandleAllocated()) {
    SendMessage(Parent()->Handle(), UM_STOP_PLAYBACK, mask, 0);
  }
  AuditionItem = nullptr;
  Auditioning = false;
}

void TStylePanel::DblClick() {
  if (SelectedItem && HotZone == HOT_ZONE_ROW) Audition(SelectedItem, SongTempo);
}

namespace {

// The bars [start, end) of the running audition that a segment plays, as BuildAudition laid
// them out for the selected item.
std::vector<std::pair<int, int>> AuditionSpans(TCommonItem* selected, TSegmentItem* segment) {
  std::vector<std::pair<int, int>> spans;
  if (selected->ItemKind != ITEM_KIND_STYLE) {
    // A segment or part audition is a single section starting at bar 0.
    const bool melodic = segment->SegmentKind <= SEGMENT_KIND_FILL;
    spans.push_back({0, melodic ? 4 : segment->Bars});
    return spans;
  }
  int na = 0, nf = 0;
  for (TCommonItem* c : selected->Children) {
    auto* s = static_cast<TSegmentItem*>(c);
    if (s->SegmentKind == SEGMENT_KIND_ACCOMPANIMENT) ++na;
    else if (s->SegmentKind == SEGMENT_KIND_FILL) ++nf;
  }
  const int n = segment->Number;
  if (segment->SegmentKind == SEGMENT_KIND_ACCOMPANIMENT) {
    spans.push_back({4 * n, 4 * n + (nf ? 3 : 4)});
  } else if (segment->SegmentKind == SEGMENT_KIND_FILL && nf > 0) {
    // With four accompaniments and two fills, fill 1 sounds in bar 7 and, eight bars later, in bar
    // 15.
    int start = 4 * n + 3;
    for (int k = 0; k < na / nf; ++k, start += 4 * nf) spans.push_back({start, start + 1});
  }
  return spans;
}

}  // namespace

// Value 0x80 is a command that toggles a part's mute; segments ignore it. The item is updated
// first, whether or not an audition is running, and the engine is told afterwards.
void TStylePanel::SetItemVolume(TCommonItem* item, int value) {
  if (!item) return;
  TSegmentItem* segment = nullptr;
  std::vector<TTrackItem*> parts;
  if (item->ItemKind == ITEM_KIND_TRACK) {
    auto* part = static_cast<TTrackItem*>(item);
    if (!part->Part) return;
    if (value == 0x80) part->SetMuted(!part->IsMuted());
    else part->Part->volume = int8_t((uint8_t(part->Part->volume) & 0x80) | (value & 0x7F));
    segment = static_cast<TSegmentItem*>(part->Parent);
    parts.push_back(part);
  } else if (item->ItemKind == ITEM_KIND_SEGMENT) {
    if (value == 0x80) return;
    segment = static_cast<TSegmentItem*>(item);
    segment->Volume = int8_t(value);
    for (TCommonItem* c : segment->Children) parts.push_back(static_cast<TTrackItem*>(c));
  } else {
    return;
  }
  if (!Auditioning || !SelectedItem || !segment || !MM_SetTrackEvent) return;
  // Covers the selected item, its children and its grandchildren, which is the full depth from
  // style to part.
  const bool underSelection = item == SelectedItem || item->Parent == SelectedItem ||
                              (item->Parent && item->Parent->Parent == SelectedItem);
  if (!underSelection) return;
  // Single precision, as the engine's callers always had it: 100 x 0.7f comes out at 69.
  const float f = float(segment->Volume) / 100.0f;
  for (const auto& span : AuditionSpans(SelectedItem, segment))
    for (TTrackItem* p : parts) {
      if (!p->Part) continue;
      const int v = p->IsMuted() ? 0 : int(double(uint8_t(p->Part->volume) & 0x7F) * double(f));
      MM_SetTrackEvent(kChannelVolumeEvent, span.first, span.second, p->Part->channel, v, kAuditionGroup);
    }
}
