// The bodies of the project files the earlier versions wrote (nothing writes them any more):
// each is turned into the current song, which is then saved in the current layout. Every field
// is little-endian; counts are i32, 0 or less meaning none. These files come from other
// machines: every count is tested against the bytes left, every stored value used as an index
// against its table, and a song holds at most 255 bars; anything else is ProjOpenDamaged.
//
// 4.2 to 4.4, after the header: time signature, tempo, key (i32 each), font name (i32 n, n bytes),
// record, speaker, audio and accompaniment volume (f32), the melody (count, bars), the phrase
// ends (count, i32 each), the stages (count, stages), ten effect slots, two style trees, stage
// preset i32, reserved i32, tempo given u8, melody from MIDI u8 (4.4), embedded styles (count;
// kind, id, size i32, data).
//   bar: 120 i32 audio slots, four roots, four types, key u8 (4.3 up).
//   stage: kind, variant (i32 each before 4.3, u8 from 4.3), key u8 (4.3 up), bar count, bars,
//     part count, parts of 14 bytes: style kind i32, style id i32, variant, source channel,
//     channel, program, volume, reserved.
//   effect slot (kinds in catalogue order): count, records: start, reserved, end, reserved,
//     preset (i32 each), on u8, when on six f32.
//   tree: style kind i32, style id i32, item kind u8, total bars i32, four segment counts i32,
//     reserved list (i32 k, k i32), segment count, segments.
//   segment: item kind, segment kind, variant, number, volume (u8 each), bars i32, channel
//     table 16 bytes, reserved list, part count, parts.
//   tree part: item kind u8, style kind i32, style id i32, reserved u8, then variant, source
//     channel, channel, program, source program, volume, source volume, off (u8 each),
//     reserved list.
// 3.2 and 3.3: style id i32, then as 4.x from the time signature to the trees (bars without
// key, stages with a reserved i32 before kind and variant as i32, parts of 10 bytes: style id
// i32, style kind u8, variant, source channel, channel, program, volume), stage preset i32,
// reserved i32, tempo given u8 (3.3). The tree lacks the style kind and has the item kind
// first; a segment has its style id i32 after the item kind; a tree part has the segment kind
// u8 in place of the style kind and the reserved byte. Intro and outro variants interleave
// major and minor: stored v is v / 2 when even, (v - 1) / 2 + 4 when odd.
// 2.2 to 2.8: reserved i32, style id i32, melody from MIDI u8 (not in 2.3), time signature,
// tempo, key, font name and the four volumes as 3.x, the melody (count; bars of two chord
// codes i8, reserved u8 and 120 audio slots, absent in 2.8 upload copies), the phrases (count;
// three i32 each, the second the phrase's last bar), the song form (count; code, bar count,
// variant, style id, mark count i32, marks u32: fill variant << 16 | bar offset), reserved
// i32, stage audio (count, 120 slots each), reserved i32, effect presets (count, i32 each),
// tempo given u8 (from 2.5).
#include <algorithm>
#include <cstring>
#include <memory>

#include "AudioTrack.h"
#include "Fxdef.h"
#include "Project.h"
#include "ProjectInput.h"

namespace model {

namespace {

constexpr uint32_t kMelodyBarBytes = 488;  // audio and chords; the key byte follows from 4.3
constexpr uint32_t kEffectRecordBytes = 21;
constexpr uint32_t kPartTable = 256;  // of a published style's information record
constexpr uint32_t kIntroBarCounts = 232, kOutroBarCounts = 240;

// The styles still to be restored from the embedded ones; owned until then or the read's end.
struct PendingStyles {
  PendingStyleList list;
  ~PendingStyles() {
    for (tagProStyle* p : list) ::DeleteProStyle(p);
  }
};

// What a body keeps until the template is built from it.
struct MelodyParts {
  std::vector<tagBar*> bars;  // the melody's chords
  std::vector<int32_t> phraseEnds;
  ~MelodyParts() {
    for (tagBar* b : bars) delete b;
  }
};

uint8_t KeyOfSong() { return uint8_t(::SongKey); }

TAudioTrack* SecondTrack() { return SongAudio->Count() > 1 ? SongAudio->Track(1) : nullptr; }

// v / 2 for even v, (v - 1) / 2 + 4 for odd v, truncating toward zero.
int OldVariant(int v) { return v % 2 == 0 ? v / 2 : (v - 1) / 2 + 4; }

void AddButtons(TCommonItem* item, uint32_t mask) {
  for (int bit = 0; bit < 12; ++bit)
    if (mask & (1u << bit)) item->Buttons.push_back(int(1u << bit));
}

bool SkipReservedList(ProjectInput& in) {
  const int32_t k = in.I32();
  return k <= 0 || in.Skip(uint64_t(k) * 4);
}

// A count of records of at least `each` bytes: 0 for none, false when they cannot be there.
bool ReadCount(ProjectInput& in, uint64_t each, uint32_t& count) {
  const int32_t n = in.I32();
  count = n > 0 ? uint32_t(n) : 0;
  return !in.failed() && in.Holds(count, each);
}

// The entry of pending for (kind, id), added when there is none.
tagProStyle* PendingStyle(int32_t kind, int32_t id, PendingStyleList& pending) {
  for (tagProStyle* p : pending)
    if (p->kind == kind && p->id == id) return p;
  pending.push_back(::NewProStyle(kind, id, 0));
  return pending.back();
}

// A bar's 120 audio slots into a new bar record.
tagWaveBar* ReadWaveBar(ProjectInput& in) {
  auto* w = new tagWaveBar;
  for (int32_t& s : w->slots) s = in.I32();
  return w;
}

tagBar* ReadChordBar(ProjectInput& in, bool withKey) {
  auto* b = new tagBar;
  in.Bytes(b->root, 4);
  in.Bytes(b->type, 4);
  b->key = withKey ? in.U8() : KeyOfSong();
  return b;
}

// Time signature to the volumes. styleId: the song's published style of 3.x and 2.x, which
// must be there before the tempo is taken (-1: none to check); *style gets its record.
uint32_t ReadSongSettings(ProjectInput& in, uint32_t meter, uint32_t tempo, int32_t key, bool checkStyle,
                          int32_t styleId, tagProStyle** style, float* audioVolume) {
  if (in.failed() || meter > uint32_t(METER_6_8)) return ProjOpenDamaged;
  TakeFileTimeSignature(meter);
  if (checkStyle) {
    *style = FindStyleOrDownload(STYLE_KIND_STORE, styleId);
    if (!*style) return ProjOpenStyleUnavailable;
  }
  ::SetTempo(int(tempo), false);
  ::SongKey = key;
  if (uint32_t r = ReadFontName(in)) return r;
  const float record = in.F32(), speaker = in.F32(), audio = in.F32(), accompaniment = in.F32();
  if (in.failed()) return ProjOpenDamaged;
  TakeFileLevels(record, speaker, accompaniment, false);
  *audioVolume = Level(audio);
  return 0;
}

uint8_t TrackVolume(float audioVolume) { return uint8_t(int(audioVolume * 100.0f)); }

// After the melody's bars: the first track's default reverb and its volume.
void FinishMelodyTrack(uint32_t bars, float audioVolume) {
  if (bars == 0) return;
  AddDefaultReverb(0, false);
  SongAudio->Track(0)->volume = TrackVolume(audioVolume);
}

// The melody of 3.x and 4.x: audio to the first track, chords kept for the template.
uint32_t ReadMelody(ProjectInput& in, bool withKey, float audioVolume, MelodyParts& melody) {
  uint32_t count = 0;
  if (!ReadCount(in, kMelodyBarBytes + (withKey ? 1 : 0), count) || count > uint32_t(kMaxSongBars))
    return ProjOpenDamaged;
  TAudioTrack* first = SongAudio->Track(0);
  for (uint32_t i = 0; i < count; ++i) {
    first->bars.push_back(ReadWaveBar(in));
    melody.bars.push_back(ReadChordBar(in, withKey));
  }
  if (in.failed()) return ProjOpenDamaged;
  FinishMelodyTrack(count, audioVolume);
  return 0;
}

uint32_t ReadPhraseEnds(ProjectInput& in, MelodyParts& melody) {
  uint32_t count = 0;
  if (!ReadCount(in, 4, count)) return ProjOpenDamaged;
  for (uint32_t i = 0; i < count; ++i) melody.phraseEnds.push_back(in.I32());
  return in.failed() ? uint32_t(ProjOpenDamaged) : 0u;
}

// Keeps the arrangement's ranges whole at every stage, so that a read that fails leaves a song
// the reset can take apart.
void AppendStage(std::unique_ptr<tagOpusStage> stage) {
  SongOpus.stages.push_back(stage.release());
  SongOpus.UpdateStageRanges();
}

// The track the stages' audio plays from; the melody's take is hidden behind it.
void MakeSecondTrack(float audioVolume) {
  auto* second = new TAudioTrack;
  second->volume = TrackVolume(audioVolume);
  SongAudio->tracks.push_back(second);
  SongAudio->Track(0)->SetFlag(TRACK_FLAG_HIDDEN, true);
}

struct StageLayout {
  bool v4;
  bool wideHead;  // kind and variant as i32 (before 4.3, and 3.x)
  bool withKey;   // the stage's key and a key byte per bar (4.3 up)
};

// One part record of a stage (14 bytes in 4.x, 10 in 3.x).
uint32_t ReadStagePart(ProjectInput& in, const StageLayout& l, const tagOpusStage& stage, tagTrack*& made) {
  auto part = std::make_unique<tagTrack>();
  if (l.v4) {
    part->styleKind = in.I32();
    part->styleId = in.I32();
  } else {
    part->styleId = in.I32();
    part->styleKind = in.U8();
  }
  uint8_t b[5];
  in.Bytes(b, sizeof b);
  if (l.v4) in.Skip(1);
  part->variant = !l.v4 && stage.kind >= SEGMENT_KIND_INTRO ? uint8_t(OldVariant(b[0])) : b[0];
  part->srcChannel = b[1];
  part->channel = b[2];
  part->program = b[3];
  part->volume = int8_t(b[4]);
  // A channel is a bit of a channel group's mask.
  if (in.failed() || part->channel > 15) return ProjOpenDamaged;
  // Published styles must be here; 4.x files' local and shared ones come with the trees.
  if ((!l.v4 || part->styleKind == STYLE_KIND_STORE) && !FindStyleOrDownload(STYLE_KIND_STORE, part->styleId))
    return ProjOpenStyleUnavailable;
  made = part.release();
  return 0;
}

uint32_t ReadStages(ProjectInput& in, const StageLayout& l, float audioVolume) {
  uint32_t count = 0;
  // A stage takes at least its head, its bar count and its part count.
  const uint64_t head = l.v4 ? (l.wideHead ? 8 : 3) : 12;
  if (!ReadCount(in, head + 8, count)) return ProjOpenDamaged;
  if (count == 0) return 0;
  MakeSecondTrack(audioVolume);
  TAudioTrack* second = SecondTrack();
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    auto stage = std::make_unique<tagOpusStage>();
    if (!l.v4) in.Skip(4);
    stage->kind = int8_t(l.wideHead ? in.I32() : in.U8());
    const int variant = l.wideHead ? int8_t(in.I32()) : in.U8();
    stage->variant = uint8_t(!l.v4 && stage->kind >= SEGMENT_KIND_INTRO ? OldVariant(variant) : variant);
    stage->key = l.withKey ? in.U8() : KeyOfSong();
    stage->volume = 100;
    uint32_t bars = 0;
    if (!ReadCount(in, kMelodyBarBytes + (l.withKey ? 1 : 0), bars) || stage->kind < SEGMENT_KIND_ACCOMPANIMENT ||
        stage->kind > SEGMENT_KIND_OUTRO || bars > uint32_t(kMaxSongBars) - total)
      return ProjOpenDamaged;
    total += bars;
    for (uint32_t b = 0; b < bars; ++b) {
      second->bars.push_back(ReadWaveBar(in));
      stage->bars.push_back(ReadChordBar(in, l.withKey));
    }
    uint32_t parts = 0;
    if (!ReadCount(in, l.v4 ? 14 : 10, parts)) return ProjOpenDamaged;
    for (uint32_t p = 0; p < parts; ++p) {
      tagTrack* part = nullptr;
      if (uint32_t r = ReadStagePart(in, l, *stage, part)) return r;
      stage->parts.push_back(part);
    }
    AppendStage(std::move(stage));
  }
  return 0;
}

// Ten slots of effects with a bar range each; those that cover the whole second track become
// its chain. Answers 0, ProjOpenWarnEffectsInvalid or ProjOpenDamaged.
uint32_t ReadEffectSlots(ProjectInput& in) {
  uint32_t result = 0;
  TAudioTrack* second = SecondTrack();
  for (int slot = 0; slot < kEffectKinds; ++slot) {
    const int32_t kind = EffectKindOrder[slot];
    uint32_t count = 0;
    if (!ReadCount(in, kEffectRecordBytes, count)) return ProjOpenDamaged;
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t start = in.I32();
      in.Skip(4);
      const uint32_t end = in.U32();
      in.Skip(4);
      int32_t preset = in.I32();
      const bool on = in.U8() != 0;
      float stored[kMaxEffectParams] = {};
      if (on)
        for (float& f : stored) f = in.F32();
      if (in.failed()) return ProjOpenDamaged;
      // Taken as unsigned: a track without bars takes only an end of -1.
      if (!second || start != 0 || end < uint32_t(second->BarCount()) - 1u) {
        result |= ProjOpenWarnEffectsInvalid;
        continue;
      }
      if (kind == EFFECT_KIND_PITCH_SHIFT) continue;
      const int n = EffectParamCount(kind);
      float values[kMaxEffectParams] = {};
      if (on) {
        std::copy(stored, stored + n, values);
      } else {
        if (preset < 0 || preset >= EffectPresetCount(kind)) preset = 0;
        EffectPreset(kind, preset, values);
      }
      second->effects.push_back(NewAudioFx(kind, preset, on ? 0 : 1, int16_t(n), values));
    }
  }
  return result;
}

// ---- The style trees of 3.x and 4.x ----

struct TreeReader {
  bool v4;
  bool access;  // style-maker access: local and shared styles are looked up in the user's store
  int tree;     // 0 the first (the current style), 1 the second (the arrangement's)
  PendingStyleList* pending;

  // The style of a part: null when none is to be had.
  tagProStyle* PartStyle(int32_t kind, int32_t id) const {
    if (!v4) return FindStyleOrDownload(STYLE_KIND_STORE, id);
    tagProStyle* record = access || kind == STYLE_KIND_STORE ? FindStyleOrDownload(kind, id) : nullptr;
    if (!record && tree == 1 && kind != STYLE_KIND_STORE && kind != STYLE_KIND_TEMP)
      record = PendingStyle(kind, id, *pending);
    return record;
  }

  // One tree part into segment j; 0, or the failure of the read.
  uint32_t ReadPart(ProjectInput& in, TSegmentItem* segment, size_t j) const {
    const int8_t itemKind = in.I8();
    int32_t kind = STYLE_KIND_STORE;
    if (v4) kind = in.I32();
    const int32_t id = in.I32();
    const uint8_t partKind = in.U8();  // 3.x: the segment kind the variant belongs to
    uint8_t b[8];
    in.Bytes(b, sizeof b);
    if (!SkipReservedList(in) || in.failed() || b[2] > 15) return ProjOpenDamaged;
    auto part = std::make_unique<tagTrack>();
    part->variant = !v4 && partKind >= 2 ? uint8_t(OldVariant(b[0])) : b[0];
    part->srcChannel = b[1];
    part->channel = b[2];
    part->program = b[3];
    part->srcProgram = b[4];
    part->volume = int8_t(b[7] ? b[5] | 0x80 : b[5]);
    part->srcVolume = b[6];
    tagProStyle* source = PartStyle(kind, id);
    if (!source) return tree == 1 ? uint32_t(ProjOpenStyleUnavailable) : 0u;
    part->styleKind = source->kind;
    part->styleId = source->id;
    uint32_t buttons = ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME;
    if (segment->SegmentKind < SEGMENT_KIND_INTRO) buttons |= ITEM_BUTTON_TEXTURE;
    tagTrack* record = part.get();
    bool owns = true;
    if (tree == 0) {
      buttons |= ITEM_BUTTON_INSTRUMENT;
    } else if (j < SongOpus.stages.size() && segment->TrackCount() < SongOpus.stages[j]->parts.size()) {
      // The arrangement's tree shows the stage's own part, which the tree fills in.
      tagTrack* stagePart = SongOpus.stages[j]->parts[segment->TrackCount()];
      stagePart->srcProgram = v4 ? part->program : part->srcProgram;
      stagePart->srcVolume = part->srcVolume;
      stagePart->volume = part->volume;
      record = stagePart;
      owns = false;
    }
    TTrackItem* item = segment->AddTrack(source, record, int(segment->TrackCount()), owns, buttons);
    if (!item) return tree == 1 ? uint32_t(ProjOpenStyleUnavailable) : 0u;
    item->ItemKind = itemKind;
    if (owns) part.release();
    return 0;
  }

  static tagProStyle* FirstPartStyle(const TCommonItem& parent) {
    for (const TCommonItem* s : parent.Children)
      if (!s->Children.empty()) return static_cast<const TTrackItem*>(s->Children.front())->Source;
    return nullptr;
  }

  // 3.x: a segment stored without bars takes its variant's from its style.
  static uint32_t TakeBarsFromStyle(TSegmentItem* segment, int32_t styleId) {
    tagProStyle* style = FindStyleOrDownload(STYLE_KIND_STORE, styleId);
    if (!style) style = segment->TrackCount() ? segment->Track(0)->Source : nullptr;
    if (!style || !style->info || InfoSizeOfKind(style->kind) < CM_ORIGIN_INFO_SIZE) return 0;
    if (segment->SegmentKind < SEGMENT_KIND_INTRO) return 0;
    if (segment->Variant < 0 || segment->Variant > 7) return ProjOpenDamaged;
    const uint32_t table = segment->SegmentKind == SEGMENT_KIND_INTRO ? kIntroBarCounts : kOutroBarCounts;
    segment->Bars = int8_t(style->info[table + uint32_t(segment->Variant)]);
    return 0;
  }

  uint32_t ReadSegment(ProjectInput& in, TStyleItem& root, size_t j) const {
    auto segment = std::make_unique<TSegmentItem>();
    segment->ManageChannels = tree == 0;
    const int8_t itemKind = in.I8();
    const int32_t styleId = v4 ? 0 : in.I32();
    segment->ItemKind = itemKind;
    segment->SegmentKind = in.I8();
    const int8_t variant = in.I8();
    segment->Variant = int8_t(!v4 && segment->SegmentKind >= SEGMENT_KIND_INTRO ? OldVariant(variant) : variant);
    segment->Number = in.I8();
    segment->Volume = in.I8();
    segment->Bars = in.I32();
    in.Bytes(segment->ChannelUsed, sizeof segment->ChannelUsed);
    if (!SkipReservedList(in) || in.failed() || segment->SegmentKind < SEGMENT_KIND_ACCOMPANIMENT ||
        segment->SegmentKind > SEGMENT_KIND_OUTRO)
      return ProjOpenDamaged;
    if (tree == 1 && j < SongOpus.stages.size()) SongOpus.stages[j]->volume = segment->Volume;
    uint32_t parts = 0;
    if (!ReadCount(in, v4 ? 22 : 18, parts)) return ProjOpenDamaged;
    for (uint32_t p = 0; p < parts; ++p)
      if (uint32_t r = ReadPart(in, segment.get(), j)) return r;
    if (!v4 && segment->Bars == 0 && itemKind >= 2)
      if (uint32_t r = TakeBarsFromStyle(segment.get(), styleId)) return r;
    if (tree == 0 && segment->TrackCount() == 0) return 0;
    AddButtons(segment.get(), ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME | (itemKind < 2 ? ITEM_BUTTON_BRUSH : 0));
    root.InsertSegment(-1, segment.release(), 0);
    return 0;
  }

  // The tree, or null for a first tree that keeps nothing; 0 or the failure of the read.
  uint32_t Read(ProjectInput& in, std::unique_ptr<TStyleItem>& out) const {
    auto root = std::make_unique<TStyleItem>();
    int32_t kind = STYLE_KIND_STORE;
    if (v4) kind = in.I32();
    int8_t itemKind = 0;
    if (!v4) itemKind = in.I8();
    const int32_t id = in.I32();
    if (v4) itemKind = in.I8();
    root->ItemKind = itemKind;
    const int32_t totalBars = in.I32();
    int32_t counts[4];
    for (int32_t& c : counts) c = in.I32();
    uint32_t segments = 0;
    if (!SkipReservedList(in) || !ReadCount(in, v4 ? 33 : 37, segments)) return ProjOpenDamaged;
    for (uint32_t j = 0; j < segments; ++j)
      if (uint32_t r = ReadSegment(in, *root, j)) return r;
    root->TotalBars = totalBars;
    std::copy(counts, counts + 4, root->SegmentCount);
    tagProStyle* style = nullptr;
    if (!v4 || access || kind == STYLE_KIND_STORE || kind == STYLE_KIND_SHARED)
      style = FindStyleOrDownload(v4 ? kind : STYLE_KIND_STORE, id);
    if (!style && v4 && tree == 1 && kind != STYLE_KIND_STORE && kind != STYLE_KIND_SHARED && kind != STYLE_KIND_TEMP)
      style = PendingStyle(kind, id, *pending);
    if (!style) style = FirstPartStyle(*root);
    if (!style) return tree == 1 ? uint32_t(ProjOpenStyleUnavailable) : 0u;
    if (tree == 0 && root->SegmentTotal() == 0) return 0;
    root->Style = style;
    if (tree == 0) AddButtons(root.get(), ITEM_BUTTON_INSTRUMENT | ITEM_BUTTON_SAVE_LOCAL);
    out = std::move(root);
    return 0;
  }
};

// Both trees; they become the song's only when both were read.
uint32_t ReadStyleTrees(ProjectInput& in, bool v4, PendingStyleList& pending) {
  const bool access = ::LoggedIn && ::StyleMakerRight;
  std::unique_ptr<TStyleItem> trees[2];
  for (int t = 0; t < 2; ++t)
    if (uint32_t r = TreeReader{v4, access, t, &pending}.Read(in, trees[t])) return r;
  if (::CurrentStyleItem != ::SongStyleItem) delete ::CurrentStyleItem;
  delete ::SongStyleItem;
  ::CurrentStyleItem = trees[0].release();
  ::SongStyleItem = trees[1].release();
  return 0;
}

void DropStyleTrees() {
  delete ::CurrentStyleItem;
  delete ::SongStyleItem;
  ::CurrentStyleItem = ::SongStyleItem = nullptr;
}

// ---- 2.x ----

struct SongFormStage {
  int8_t kind;
  int variant;
  uint32_t bars;
};

// The stages of one song-form entry; false when it names what is not there.
bool PlanEntry(int32_t code, int32_t bars, int32_t variant, const std::vector<uint32_t>& marks,
               const MelodyParts& melody, std::vector<SongFormStage>& plan, uint32_t& firstBar) {
  const uint32_t count = bars > 0 ? uint32_t(bars) : 0;
  firstBar = 0;
  if (code >= 0x110) {
    plan.push_back({SEGMENT_KIND_OUTRO, code - 0x110, count});
  } else if (code >= 0x100) {
    plan.push_back({SEGMENT_KIND_INTRO, code - 0x100, count});
  } else {
    if (code > 0) {
      if (uint32_t(code) > melody.phraseEnds.size()) return false;
      firstBar = uint32_t(melody.phraseEnds[size_t(code - 1)]) + 1u;
    }
    if (marks.empty()) plan.push_back({SEGMENT_KIND_ACCOMPANIMENT, variant, count});
    uint32_t p = 0;
    for (uint32_t mark : marks) {
      const uint32_t offset = mark & 0xFFFF;
      if (offset > p) plan.push_back({SEGMENT_KIND_ACCOMPANIMENT, variant, offset - p});
      plan.push_back({SEGMENT_KIND_FILL, int(mark >> 16), 1});
      p = offset + 1;
    }
  }
  // The variant picks a row of its kind in the style's part table.
  return std::all_of(plan.begin(), plan.end(), [](const SongFormStage& s) { return s.variant >= 0 && s.variant <= 7; });
}

bool IsMinorChord(const tagOpusStage* s) {
  return !s->bars.empty() && (s->bars.front()->type[0] == 1 || s->bars.front()->type[0] == 3);
}

// Intros before a minor phrase, and intros and outros after one, take their minor variants.
void MinorStep(tagOpusStage* stage) {
  auto& stages = SongOpus.stages;
  if (stage->IsMelodyStage()) {
    if (!IsMinorChord(stage)) return;
    for (auto it = stages.rbegin(); it != stages.rend() && (*it)->kind == SEGMENT_KIND_INTRO; ++it) {
      if ((*it)->variant >= 4) continue;
      (*it)->variant = uint8_t((*it)->variant + 4);
      for (tagTrack* p : (*it)->parts) p->variant = uint8_t(p->variant + 4);
    }
    return;
  }
  if (stages.empty()) return;
  const tagOpusStage* last = stages.back();
  if ((last->IsMelodyStage() && IsMinorChord(last)) || (!last->IsMelodyStage() && last->variant >= 4))
    stage->variant = uint8_t(stage->variant + 4);
}

// The parts of a published style's row (kind, variant), up to its first empty slot.
uint32_t AddTableParts(tagOpusStage* stage, const SongFormStage& planned, const tagProStyle* style) {
  if (!style->info || InfoSizeOfKind(style->kind) < CM_ORIGIN_INFO_SIZE) return 0;
  const uint8_t* row = style->info + kPartTable + (uint32_t(planned.kind) * 8 + uint32_t(planned.variant)) * 48;
  for (int s = 0; s < 16 && int8_t(row[s * 3]) >= 0; ++s) {
    const uint8_t channel = row[s * 3], program = row[s * 3 + 1], volume = row[s * 3 + 2];
    if (channel > 15) return ProjOpenDamaged;
    auto* part = new tagTrack;
    part->styleKind = STYLE_KIND_STORE;
    part->styleId = style->id;
    part->variant = stage->variant;
    part->srcChannel = part->channel = channel;
    part->program = part->srcProgram = program;
    part->volume = int8_t(volume);
    part->srcVolume = volume;
    stage->parts.push_back(part);
  }
  return 0;
}

// Every entry of the song form becomes its stages, those of a phrase with the melody's chords
// and audio. Answers 0, ProjOpenWarnStylesReplaced or ProjOpenDamaged.
uint32_t ReadSongForm(ProjectInput& in, bool upload, tagProStyle* songStyle, float audioVolume,
                      const MelodyParts& melody) {
  uint32_t count = 0;
  if (!ReadCount(in, 20, count)) return ProjOpenDamaged;
  if (count > 0 && !upload) MakeSecondTrack(audioVolume);
  TAudioTrack* first = SongAudio->Track(0);
  TAudioTrack* second = SecondTrack();
  uint32_t result = 0, total = 0;
  for (uint32_t e = 0; e < count; ++e) {
    const int32_t code = in.I32(), bars = in.I32(), variant = in.I32(), styleId = in.I32();
    uint32_t markCount = 0;
    if (!ReadCount(in, 4, markCount)) return ProjOpenDamaged;
    std::vector<uint32_t> marks(markCount);
    for (uint32_t& m : marks) m = in.U32();
    if (in.failed()) return ProjOpenDamaged;
    tagProStyle* style = FindStyleOrDownload(STYLE_KIND_STORE, styleId);
    if (!style) {
      style = songStyle;
      result |= ProjOpenWarnStylesReplaced;
    }
    std::vector<SongFormStage> plan;
    uint32_t m = 0;
    if (!PlanEntry(code, bars, variant, marks, melody, plan, m)) return ProjOpenDamaged;
    for (const SongFormStage& planned : plan) {
      if (planned.bars > uint32_t(kMaxSongBars) - total) return ProjOpenDamaged;
      total += planned.bars;
      auto stage = std::make_unique<tagOpusStage>();
      stage->kind = planned.kind;
      stage->variant = uint8_t(planned.variant);
      stage->key = KeyOfSong();
      stage->volume = 100;
      for (uint32_t b = 0; b < planned.bars; ++b) {
        auto* bar = new tagBar;
        bar->key = KeyOfSong();
        stage->bars.push_back(bar);
        tagWaveBar* audio = second ? new tagWaveBar : nullptr;
        if (audio) second->bars.push_back(audio);
        if (!stage->IsMelodyStage()) continue;
        if (m < melody.bars.size()) *bar = *melody.bars[m];
        if (audio && m < first->bars.size()) *audio = *first->bars[m];
        ++m;
      }
      MinorStep(stage.get());
      if (uint32_t r = AddTableParts(stage.get(), planned, style)) return r;
      AppendStage(std::move(stage));
    }
  }
  return result;
}

// The beats' chords of a 2.x bar: code c holds the root (c / 4 + key) % 12 and the type c % 4.
void SetChord(tagBar* bar, int beat, int code) {
  bar->root[beat] = uint8_t((code / 4 + ::SongKey) % 12);
  bar->type[beat] = uint8_t(code % 4);
}

uint32_t ReadMelodyV2(ProjectInput& in, bool withAudio, bool upload, float audioVolume, MelodyParts& melody) {
  uint32_t count = 0;
  if (!ReadCount(in, 3 + (withAudio ? 480 : 0), count) || count > uint32_t(kMaxSongBars)) return ProjOpenDamaged;
  for (uint32_t i = 0; i < count; ++i) {
    auto* bar = new tagBar;
    melody.bars.push_back(bar);
    const int first = in.I8(), second = in.I8();
    for (int beat = 0; beat < 4; ++beat) SetChord(bar, beat, beat < 2 || second == -1 ? first : second);
    bar->key = KeyOfSong();
    in.Skip(1);
    std::unique_ptr<tagWaveBar> audio(withAudio ? ReadWaveBar(in) : new tagWaveBar);
    if (!upload) SongAudio->Track(0)->bars.push_back(audio.release());
  }
  if (in.failed()) return ProjOpenDamaged;
  FinishMelodyTrack(count, audioVolume);
  return 0;
}

uint32_t ReadPhrasesV2(ProjectInput& in, MelodyParts& melody) {
  uint32_t count = 0;
  if (!ReadCount(in, 12, count)) return ProjOpenDamaged;
  for (uint32_t i = 0; i < count; ++i) {
    in.Skip(4);
    melody.phraseEnds.push_back(in.I32());
    in.Skip(4);
  }
  return in.failed() ? uint32_t(ProjOpenDamaged) : 0u;
}

uint32_t ReadStageAudioV2(ProjectInput& in) {
  in.Skip(4);
  uint32_t count = 0;
  if (!ReadCount(in, 480, count)) return ProjOpenDamaged;
  TAudioTrack* second = SecondTrack();
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<tagWaveBar> audio(ReadWaveBar(in));
    if (second && i < second->bars.size()) *second->bars[i] = *audio;
  }
  return in.failed() ? uint32_t(ProjOpenDamaged) : 0u;
}

// One preset number per effect slot, for the second track's chain.
uint32_t ReadEffectPresetsV2(ProjectInput& in) {
  in.Skip(4);
  uint32_t count = 0;
  if (!ReadCount(in, 4, count)) return ProjOpenDamaged;
  int32_t values[kEffectKinds] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t v = in.I32();
    if (i < uint32_t(kEffectKinds)) values[i] = v;
  }
  if (in.failed()) return ProjOpenDamaged;
  TAudioTrack* second = SecondTrack();
  if (!second) return 0;
  if (count == 0) {
    AddDefaultReverb(1, false);
    return 0;
  }
  for (int slot = 0; slot < kEffectKinds; ++slot) {
    const int32_t kind = EffectKindOrder[slot];
    if (values[slot] <= 0 || kind == EFFECT_KIND_PITCH_SHIFT) continue;
    int preset = values[slot] - 1;
    if (preset >= EffectPresetCount(kind)) preset = 0;
    float params[kMaxEffectParams] = {};
    EffectPreset(kind, preset, params);
    second->effects.push_back(NewAudioFx(kind, preset, 0, int16_t(EffectParamCount(kind)), params));
  }
  return 0;
}

}  // namespace

uint32_t ReadProjectBodyV4(ProjectInput& in, uint32_t v, HWND) {
  const uint32_t minor = v & 0xFFFF;
  const bool withKey = minor >= 3;
  const uint32_t meter = in.U32(), tempo = in.U32();
  const int32_t key = in.I32();
  float audioVolume = 0;
  if (uint32_t r = ReadSongSettings(in, meter, tempo, key, false, 0, nullptr, &audioVolume)) return r;
  MelodyParts melody;
  if (uint32_t r = ReadMelody(in, withKey, audioVolume, melody)) return r;
  if (uint32_t r = ReadPhraseEnds(in, melody)) return r;
  if (uint32_t r = ReadStages(in, StageLayout{true, !withKey, withKey}, audioVolume)) return r;
  const uint32_t result = ReadEffectSlots(in);
  if (IsProjOpenFailure(result)) return result;
  PendingStyles pending;
  if (uint32_t r = ReadStyleTrees(in, true, pending.list)) return r;
  const int32_t preset = in.I32();
  in.Skip(4);
  const bool tempoGiven = in.U8() != 0;
  const bool fromMidi = minor >= 4 && in.U8() != 0;
  if (in.failed() || preset < 0 || preset > 3) return ProjOpenDamaged;
  ::StagePreset = preset;
  ::TempoGiven = tempoGiven;
  MelodyFromMidi = fromMidi;
  if (uint32_t r = ReadEmbeddedStyles(in, pending.list)) return r;
  if (!pending.list.empty()) {
    // The trees' items point at the entries that go now.
    DropStyleTrees();
    return ProjOpenStyleUnavailable;
  }
  SongTheme.BuildPartsFromStyle(melody.bars, melody.phraseEnds);
  return result;
}

uint32_t ReadProjectBodyV3(ProjectInput& in, uint32_t v, HWND) {
  const uint32_t minor = v & 0xFFFF;
  const int32_t styleId = in.I32();
  const uint32_t meter = in.U32(), tempo = in.U32();
  const int32_t key = in.I32();
  tagProStyle* style = nullptr;
  float audioVolume = 0;
  if (uint32_t r = ReadSongSettings(in, meter, tempo, key, true, styleId, &style, &audioVolume)) return r;
  MelodyParts melody;
  if (uint32_t r = ReadMelody(in, false, audioVolume, melody)) return r;
  if (uint32_t r = ReadPhraseEnds(in, melody)) return r;
  if (uint32_t r = ReadStages(in, StageLayout{false, true, false}, audioVolume)) return r;
  const uint32_t result = ReadEffectSlots(in);
  if (IsProjOpenFailure(result)) return result;
  PendingStyles pending;
  if (uint32_t r = ReadStyleTrees(in, false, pending.list)) return r;
  SongTheme.BuildPartsFromStyle(melody.bars, melody.phraseEnds);
  const int32_t preset = in.I32();
  in.Skip(4);
  const bool tempoGiven = minor >= 3 && in.U8() != 0;
  if (in.failed() || preset < 0 || preset > 3) return ProjOpenDamaged;
  ::StagePreset = preset;
  if (minor >= 3) ::TempoGiven = tempoGiven;
  return result;
}

uint32_t ReadProjectBodyV2(ProjectInput& in, uint32_t v, HWND, int saveKind) {
  const uint32_t minor = v & 0xFFFF;
  const bool upload = saveKind == SAVE_KIND_UPLOAD;
  in.Skip(4);
  const int32_t styleId = in.I32();
  if (minor != 3) MelodyFromMidi = in.U8() != 0;
  const uint32_t meter = in.U32(), tempo = in.U32();
  const int32_t key = in.I32();
  tagProStyle* style = nullptr;
  float audioVolume = 0;
  if (uint32_t r = ReadSongSettings(in, meter, tempo, key, true, styleId, &style, &audioVolume)) return r;
  MelodyParts melody;
  if (uint32_t r = ReadMelodyV2(in, !(upload && minor >= 8), upload, audioVolume, melody)) return r;
  if (uint32_t r = ReadPhrasesV2(in, melody)) return r;
  const uint32_t result = ReadSongForm(in, upload, style, audioVolume, melody);
  if (IsProjOpenFailure(result)) return result;
  if (uint32_t r = ReadStageAudioV2(in)) return r;
  if (::CurrentStyleItem != ::SongStyleItem) delete ::CurrentStyleItem;
  delete ::SongStyleItem;
  ::CurrentStyleItem = new TStyleItem(style, ITEM_BUTTON_INSTRUMENT | ITEM_BUTTON_SAVE_LOCAL);
  ::SongStyleItem = new TStyleItem(style, 0);
  SongTheme.BuildPartsFromStyle(melody.bars, melody.phraseEnds);
  ::StagePreset = 3;
  if (uint32_t r = ReadEffectPresetsV2(in)) return r;
  if (minor >= 5) {
    const bool tempoGiven = in.U8() != 0;
    if (in.failed()) return ProjOpenDamaged;
    ::TempoGiven = tempoGiven;
  }
  return result;
}

}  // namespace model
