/*
 * Builds and edits the trees of styles, segments and instrument parts, and decodes the part tables
 * of the three style record formats to fill them. AddStyleTrack reads one table entry, finds the
 * style the part came from, and passes through AddTrackPart to AddTrack, which settles drums and
 * MIDI channels before InsertChild links the item. Each parent deletes its children, while style
 * records are only borrowed and must outlive the items. Segment counts, segment numbers and the
 * used-channel table are kept in step by the add and remove methods, so changing Children directly
 * would break them.
 */
#include "Styleitem.h"

#include <algorithm>

#include "Bytes.h"
#include "StyleLists.h"

namespace {

// Where the part tables start in the information records, and their entry sizes.
constexpr size_t kPublishedTable = 256, kPublishedEntry = 3;
// Each table holds 4 segment kinds of 8 variants with 16 slots, 512 entries in all. The shared one
// thus ends at 264 + 4,096 = 4,360 and the published one at 256 + 1,536 = 1,792, the sizes of
// their records.
constexpr size_t kSharedTable = 264, kSharedEntry = 8;
constexpr size_t kLocalTable = 96, kLocalEntry = 12;
constexpr size_t kLocalVariantCounts = 44;

bool IsLocalKind(int32_t kind) { return kind != STYLE_KIND_STORE && kind != STYLE_KIND_SHARED; }

// The style's information record, bounded by its kind's size.
hm::ByteReader InfoReader(const tagProStyle* style) {
  if (!style || !style->info) return hm::ByteReader(nullptr, 0);
  return hm::ByteReader(style->info, ::InfoSizeOfKind(style->kind));
}

// Kind 2, variant 3, slot 5 gives (16 + 3) * 16 + 5 = 309, which in a published record is byte 256
// + 927 = 1,183.
size_t TableIndex(int kind, int variant, int slot) { return (size_t(kind) * 8 + size_t(variant)) * 16 + size_t(slot); }

// The channel is signed because a negative value marks an empty slot.
struct PublishedEntry {
  int8_t channel;
  uint8_t program;
  uint8_t volume;
};

// A reader at entry [kind][variant][slot] of the table at `table`, entries of `size` bytes.
hm::ByteReader EntryReader(const tagProStyle* style, size_t table, size_t size, int kind, int variant, int slot) {
  hm::ByteReader r = InfoReader(style);
  r.Seek(table + TableIndex(kind, variant, slot) * size);
  return r;
}

bool ReadPublished(const tagProStyle* style, int kind, int variant, int slot, PublishedEntry& e) {
  hm::ByteReader r = EntryReader(style, kPublishedTable, kPublishedEntry, kind, variant, slot);
  e.channel = r.I8();
  e.program = r.U8();
  e.volume = r.U8();
  return r.ok();
}

// The program and volume of the first slot of the published style's [kind][variant] that
// plays on channel; false when none does.
bool FindPublishedOriginal(const tagProStyle* style, int kind, int variant, uint8_t channel, uint8_t& program,
                           uint8_t& volume) {
  // When no slot matches, program and volume are left untouched, so a caller can fill them with
  // fallback values beforehand and ignore the result.
  for (int slot = 0; slot < 16; ++slot) {
    PublishedEntry e;
    if (!ReadPublished(style, kind, variant, slot, e)) return false;
    if (e.channel >= 0 && uint8_t(e.channel) == channel) {
      program = e.program;
      volume = e.volume;
      return true;
    }
  }
  return false;
}

struct LocalEntry {
  int32_t kind;
  int32_t id;
  int8_t variant;
  uint8_t channel;
  uint8_t program;
  uint8_t volume;
};

bool ReadLocal(const tagProStyle* style, int kind, int variant, int slot, LocalEntry& e) {
  hm::ByteReader r = EntryReader(style, kLocalTable, kLocalEntry, kind, variant, slot);
  e.kind = r.I32();
  e.id = r.I32();
  e.variant = r.I8();
  e.channel = r.U8();
  e.program = r.U8();
  e.volume = r.U8();
  return r.ok();
}

uint8_t LocalVariantCount(const tagProStyle* style, int kind) {
  hm::ByteReader r = InfoReader(style);
  r.Seek(kLocalVariantCounts + size_t(kind));
  return r.U8();
}

// The original program and volume of a local style's entry in the local source it names:
// the source's entry equal to it, over the variants of one key group as the shown style
// counts them, each variant's slots up to the first empty one.
bool FindLocalOriginal(const tagProStyle* shown, const tagProStyle* source, int kind, int variant,
                       const LocalEntry& want, uint8_t& program, uint8_t& volume) {
  // The low half of the count byte covers the variants from 0, the high half those from 4. With
  // 0x32 in kind 2, variant 1 searches variants 0 and 1, and variant 5 searches 4 to 6. A half of
  // zero leaves an empty range and nothing is searched.
  uint8_t count = LocalVariantCount(shown, kind);
  int from = 0, to = (count & 0x0F) - 1;
  if ((kind == 2 || kind == 3) && variant >= 4) {
    from = 4;
    to = 3 + (count >> 4);
  }
  for (int w = from; w <= to && w < 8; ++w) {
    for (int slot = 0; slot < 16; ++slot) {
      LocalEntry e;
      // Ends this variant's slots only; the next variant is still searched.
      if (!ReadLocal(source, kind, w, slot, e) || (e.kind == 0 && e.id == 0)) break;
      // Program and volume are not compared, since they are what the caller wants to learn and may
      // differ from the shown style's.
      if (e.kind == want.kind && e.id == want.id && e.variant == want.variant && e.channel == want.channel) {
        program = e.program;
        volume = e.volume;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// ---- TCommonItem ----

TCommonItem::TCommonItem(int8_t kind, uint32_t buttonMask) : ItemKind(kind) {
  // A mask of 0x15 gives 1, 4 and 16: delete, volume and instrument.
  for (int bit = 0; bit < 12; ++bit)
    if (buttonMask & (1u << bit)) Buttons.push_back(int(1u << bit));
}

TCommonItem::~TCommonItem() { TCommonItem::ClearChildren(); }

void TCommonItem::ClearChildren() {
  for (TCommonItem* child : Children) delete child;
  Children.clear();
}

int TCommonItem::ButtonAt(uint16_t hotCode) const {
  // With the buttons 1, 4 and 16, hot code 8 is 4 << 1 and returns the second button, 4. Buttons
  // after the fifth have no hot code.
  for (size_t i = 0; i < 5; ++i)
    if (hotCode == (4u << i) && i < Buttons.size()) return Buttons[i];
  return 0;
}

TStyleItem* TCommonItem::GetStyleItem() {
  TCommonItem* item = this;
  while (item->Parent) item = item->Parent;
  return item->ItemKind == ITEM_KIND_STYLE ? static_cast<TStyleItem*>(item) : nullptr;
}

void TCommonItem::InsertChild(size_t index, TCommonItem* child) {
  // The neighbours are read before the insertion below, which shifts the positions. A negative
  // index cast to size_t is huge and so appends.
  if (index > Children.size()) index = Children.size();
  child->Parent = this;
  child->Prev = index > 0 ? Children[index - 1] : nullptr;
  child->Next = index < Children.size() ? Children[index] : nullptr;
  if (child->Prev) child->Prev->Next = child;
  if (child->Next) child->Next->Prev = child;
  Children.insert(Children.begin() + std::ptrdiff_t(index), child);
}

void TCommonItem::UnlinkChild(TCommonItem* child) {
  auto it = std::find(Children.begin(), Children.end(), child);
  if (it == Children.end()) return;
  Children.erase(it);
  if (child->Prev) child->Prev->Next = child->Next;
  if (child->Next) child->Next->Prev = child->Prev;
  // Parent stays set; the item no longer belongs to the tree, and the caller must delete it or
  // place it again.
  child->Prev = child->Next = nullptr;
}

// ---- TStyleItem ----

TStyleItem::TStyleItem() : TCommonItem(ITEM_KIND_STYLE, 0) {}

TStyleItem::TStyleItem(tagProStyle* style, uint32_t buttonMask) : TCommonItem(ITEM_KIND_STYLE, buttonMask), Style(style) {}

TSegmentItem* TStyleItem::Segment(size_t i) const {
  return i < Children.size() ? static_cast<TSegmentItem*>(Children[i]) : nullptr;
}

TSegmentItem* TStyleItem::AddSegment(int8_t kind, int8_t variant, bool manageChannels, int8_t volume, int index,
                                     int32_t bars, uint32_t buttonMask) {
  if (kind < 0 || kind > 3) return nullptr;
  int8_t number = int8_t(index >= 0 ? index : variant);
  auto* segment = new TSegmentItem(this, kind, manageChannels, volume, number, bars, buttonMask, variant);
  size_t position = 0;
  if (index >= 0) {
    position = size_t(index);
  } else {
    // Sums the counts up to and including this kind: with counts 1, 0, 2, 1 a new segment of kind
    // 1 goes to position 1, after the one of kind 0. Its own count is raised only afterwards, or
    // the place would be one too far.
    for (int k = 0; k <= kind; ++k) position += size_t(SegmentCount[k]);
  }
  InsertChild(bars == 0 && position < Children.size() ? position : Children.size(), segment);
  ++SegmentCount[kind];
  TotalBars += bars;
  return segment;
}

void TStyleItem::InsertSegment(int index, TSegmentItem* segment, int32_t bars) {
  // The segment keeps the Number it came with; nothing is renumbered here.
  InsertChild(index < 0 ? Children.size() : size_t(index), segment);
  if (segment->SegmentKind >= 0 && segment->SegmentKind <= 3) ++SegmentCount[segment->SegmentKind];
  TotalBars += bars;
}

void TStyleItem::RemoveSegment(TSegmentItem* segment) {
  auto it = std::find(Children.begin(), Children.end(), segment);
  if (it == Children.end()) return;
  if (segment->SegmentKind >= 0 && segment->SegmentKind <= 3) --SegmentCount[segment->SegmentKind];
  int group = segment->NumberGroup();
  // Must run before the unlinking, which clears Next. Removing number 1 from 0, 1, 2 of a group
  // turns the later 2 into 1, so the numbers stay without a gap.
  for (TCommonItem* later = segment->Next; later; later = later->Next) {
    auto* s = static_cast<TSegmentItem*>(later);
    if (s->NumberGroup() == group) --s->Number;
  }
  UnlinkChild(segment);
  delete segment;
}

// ---- TSegmentItem ----

TSegmentItem::TSegmentItem() : TCommonItem(ITEM_KIND_SEGMENT, 0) {}

TSegmentItem::TSegmentItem(TStyleItem* parent, int8_t kind, bool manageChannels, int8_t volume, int8_t number,
                           int32_t bars, uint32_t buttonMask, int8_t variant)
    : TCommonItem(ITEM_KIND_SEGMENT, buttonMask),
      SegmentKind(kind),
      Variant(variant),
      Number(number),
      Volume(volume),
      Bars(bars),
      ManageChannels(manageChannels) {
  // Sets the parent only; the segment joins the style's children when InsertChild is called.
  Parent = parent;
}

void TSegmentItem::ClearChildren() {
  TCommonItem::ClearChildren();
  // With the parts gone their channels are free again, so parts added later can have them.
  std::fill(std::begin(ChannelUsed), std::end(ChannelUsed), uint8_t(0));
}

TTrackItem* TSegmentItem::Track(size_t i) const {
  return i < Children.size() ? static_cast<TTrackItem*>(Children[i]) : nullptr;
}

int TSegmentItem::NumberGroup() const {
  auto* style = Parent && Parent->ItemKind == ITEM_KIND_STYLE ? static_cast<const TStyleItem*>(Parent) : nullptr;
  // In a tree with bars, kinds 0 and 1 share one run of numbers, so removing a fill also lowers
  // the numbers of later accompaniments.
  if (SegmentKind == 1 && style && style->TotalBars > 0) return 0;
  return SegmentKind;
}

TTrackItem* TSegmentItem::AddTrack(tagProStyle* source, tagTrack* part, int index, bool owns, uint32_t buttonMask) {
  // On a null result no item has taken the record, so it still belongs to the caller even with
  // owns set.
  if (!part) return nullptr;
  if (!source) source = ::FindStyle(part->styleKind, part->styleId);
  if (!source) return nullptr;
  if (SegmentKind == 0 || SegmentKind == 1) buttonMask |= ITEM_BUTTON_BRUSH;
  if (index >= 0) {
    auto* item = new TTrackItem(this, source, owns, buttonMask, part);
    InsertChild(size_t(index), item);
    return item;
  }
  bool drum = part->srcChannel == 9;
  if (drum) {
    for (TCommonItem* child : Children) {
      auto* existing = static_cast<TTrackItem*>(child);
      if (!existing->Part || existing->Part->srcChannel != 9) continue;
      existing->Source = source;
      // Instrument, channel and group have to be copied before the old record is deleted below. No
      // new item is made, so the drum row keeps its place.
      part->port = existing->Part->port;
      part->channel = existing->Part->channel;
      part->group = existing->Part->group;
      if (owns) delete existing->Part;
      existing->Part = part;
      return existing;
    }
  }
  auto* item = new TTrackItem(this, source, owns, buttonMask, part);
  if (drum) {
    ChannelUsed[9] = 1;
  } else if (ManageChannels) {
    if (part->channel < 16 && !ChannelUsed[part->channel]) {
      ChannelUsed[part->channel] = 1;
    } else {
      // With channels 0 and 1 used, a part asking for 1 gets 2. Only channel changes, as
      // srcChannel still names the part in its source. If all 16 are used, the part keeps the
      // channel it asked for.
      for (uint8_t c = 0; c < 16; ++c) {
        if (!ChannelUsed[c]) {
          ChannelUsed[c] = 1;
          part->channel = c;
          break;
        }
      }
    }
  }
  InsertChild(drum ? 0 : Children.size(), item);
  return item;
}

TTrackItem* TSegmentItem::AddTrackPart(tagProStyle* source, int8_t variant, uint32_t buttonMask, uint8_t volume,
                                       uint8_t program, uint8_t channel) {
  auto* part = new tagTrack;
  if (source) {
    part->styleKind = source->kind;
    part->styleId = source->id;
  }
  part->variant = uint8_t(variant);
  part->srcChannel = part->channel = channel;
  part->program = part->srcProgram = program;
  part->volume = int8_t(volume);
  part->srcVolume = volume;
  // Without a source the record's reference stays 0, 0, for which FindStyle returns null, so no
  // item is made and the record is freed here.
  TTrackItem* item = AddTrack(source, part, -1, true, buttonMask);
  if (!item) delete part;
  return item;
}

TTrackItem* TSegmentItem::AddStyleTrack(tagProStyle* style, int8_t variant, bool follow, uint32_t buttonMask,
                                        int slot) {
  int kind = SegmentKind;
  if (!style || kind < 0 || kind > 3 || variant < 0 || variant > 7 || slot < 0 || slot > 15) return nullptr;
  TTrackItem* item = nullptr;
  uint8_t program = 0, volume = 0;
  if (style->kind == STYLE_KIND_STORE) {
    PublishedEntry e;
    if (!ReadPublished(style, kind, variant, slot, e) || e.channel < 0) return nullptr;
    // A published entry is its own original, so one program and one volume serve both the playing
    // and the source fields.
    return AddTrackPart(style, variant, buttonMask, e.volume, e.program, uint8_t(e.channel));
  }
  if (style->kind == STYLE_KIND_SHARED) {
    hm::ByteReader r = EntryReader(style, kSharedTable, kSharedEntry, kind, variant, slot);
    uint32_t publishedId = r.U32();
    int8_t entryVariant = r.I8();
    uint8_t channel = r.U8(), entryProgram = r.U8(), entryVolume = r.U8();
    if (!r.ok() || publishedId == 0 || entryVariant < 0 || entryVariant > 7) return nullptr;
    tagProStyle* published = ::FindStyle(STYLE_KIND_STORE, int32_t(publishedId));
    if (!published) return nullptr;
    // The entry's own values stand in as the originals if the published style has no slot on that
    // channel. Otherwise, with an entry of program 30 and an original of 25, srcProgram becomes 25
    // and program is set back to 30 below.
    program = entryProgram;
    volume = entryVolume;
    FindPublishedOriginal(published, kind, entryVariant, channel, program, volume);
    item = AddTrackPart(published, entryVariant, buttonMask, volume, program, channel);
    if (item) {
      item->Part->program = entryProgram;
      item->Part->volume = int8_t(entryVolume);
    }
    return item;
  }
  LocalEntry e;
  // An id of 0 marks an empty slot. The variant is checked because it becomes a table index in the
  // searches below.
  if (!ReadLocal(style, kind, variant, slot, e) || e.id == 0 || e.variant < 0 || e.variant > 7) return nullptr;
  if (!follow && e.kind != STYLE_KIND_STORE) return nullptr;
  tagProStyle* source = ::FindStyle(e.kind, e.id);
  if (!source) return nullptr;
  program = e.program;
  volume = e.volume;
  // An entry that names the shown style itself already holds the originals. For a shared source no
  // search is made and the entry's values are used too.
  if (source != style) {
    if (source->kind == STYLE_KIND_STORE)
      FindPublishedOriginal(source, kind, e.variant, e.channel, program, volume);
    else if (IsLocalKind(source->kind))
      FindLocalOriginal(style, source, kind, variant, e, program, volume);
  }
  item = AddTrackPart(source, e.variant, buttonMask, volume, program, e.channel);
  if (item) {
    item->Part->program = e.program;
    item->Part->volume = int8_t(e.volume);
  }
  return item;
}

void TSegmentItem::RemoveTrack(TTrackItem* item) {
  if (std::find(Children.begin(), Children.end(), item) == Children.end()) return;
  // The channel is released first because deleting the item may free the record it is read from.
  if (item->Part) {
    if (item->Part->srcChannel == 9)
      ChannelUsed[9] = 0;
    else if (ManageChannels && item->Part->channel < 16)
      ChannelUsed[item->Part->channel] = 0;
  }
  UnlinkChild(item);
  delete item;
}

// ---- TTrackItem ----

TTrackItem::TTrackItem() : TCommonItem(ITEM_KIND_TRACK, 0) {}

TTrackItem::TTrackItem(TSegmentItem* segment, tagProStyle* source, bool ownsPart, uint32_t buttonMask, tagTrack* part)
    : TCommonItem(ITEM_KIND_TRACK, buttonMask), Source(source), Part(part), OwnsPart(ownsPart) {
  Parent = segment;
}

TTrackItem::~TTrackItem() {
  if (OwnsPart) delete Part;
}

int8_t TTrackItem::GetSegmentKind() const { return Parent ? Parent->GetSegmentKind() : -1; }
int8_t TTrackItem::GetVariant() const { return Part ? int8_t(Part->variant) : -1; }
bool TTrackItem::IsMuted() const { return Part && (Part->volume & 0x80); }
void TTrackItem::SetMuted(bool muted) {
  // The volume survives muting: 100 (0x64) becomes 0xE4, which reads as -28 in the signed field,
  // and clearing bit 7 gives 100 again.
  if (Part) Part->volume = int8_t(muted ? (Part->volume | 0x80) : (Part->volume & 0x7F));
}
