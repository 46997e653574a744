/*
 * Holds the rows of a style tree: a style item, segment items below it and track items below
 * those, linked by Parent, Prev and Next. Segments are added to the style and tracks to a segment,
 * either as ready parts or from a slot of a style record, and the segment counts, bar total and
 * channel table are updated on the way. Captions, hints, colours and download states are worked
 * out on demand from the records and parts, some by first walking up to the root style, and Paint
 * draws a row from these answers. A parent deletes its children, and a track deletes its part only
 * if it owns it.
 */
#include "Styleitem.h"

#include <algorithm>

#include "Bytes.h"
#include "FavorTextures.h"
#include "Globalunit.h"
#include "SkinKit.h"
#include "StyleLists.h"
#include "StyleRecords.h"

namespace {

bool IsLocalKind(int32_t kind) { return kind != STYLE_KIND_STORE && kind != STYLE_KIND_SHARED; }

// The program and volume of the first slot of the published style's [kind][variant] that
// plays on channel; false when none does.
bool FindPublishedOriginal(const tagProStyle* style, int kind, int variant, uint8_t channel, uint8_t& program,
                           uint8_t& volume) {
  for (int slot = 0; slot < 16; ++slot) {
    stylerecord::Slot e;
    if (stylerecord::ReadSlot(style, kind, variant, slot, e) && e.channel == channel) {
      program = e.program;
      volume = e.volume;
      return true;
    }
  }
  // On a miss, program and volume keep what the caller put in; AddStyleTrack relies on this.
  return false;
}

// The original program and volume of a local style's entry in the local source it names:
// the source's entry equal to it, over the variants of one key group as the shown style
// counts them, each variant's slots up to the first empty one.
bool FindLocalOriginal(const tagProStyle* shown, const tagProStyle* source, int kind, int variant,
                       const stylerecord::Slot& want, uint8_t& program, uint8_t& volume) {
  const uint8_t count = stylerecord::SegmentCount(shown, kind);
  int from = 0, to = (count & 0x0F) - 1;
  // Kinds 2 and 3 count major variants (0-3) in the low nibble and minor ones (4-7) in the high
  // one. A count of 0x23 gives the range 0 to 2 for a major variant and 4 to 5 for a minor one.
  if ((kind == 2 || kind == 3) && variant >= 4) {
    from = 4;
    to = 3 + (count >> 4);
  }
  for (int w = from; w <= to && w < 8; ++w) {
    for (int slot = 0; slot < 16; ++slot) {
      stylerecord::Slot e;
      // A slot ends the variant only if its kind is 0 as well; one that names a kind is still
      // compared.
      if (!stylerecord::ReadSlot(source, kind, w, slot, e) && e.kind == 0) break;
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
  // Lowest bit first. Paint puts the first button at the right edge, so the bit values decide the
  // order on screen.
  for (int bit = 0; bit < 12; ++bit)
    if (buttonMask & (1u << bit)) Buttons.push_back(int(1u << bit));
}

TCommonItem::~TCommonItem() { TCommonItem::ClearChildren(); }

void TCommonItem::ClearChildren() {
  for (TCommonItem* child : Children) delete child;
  Children.clear();
}

// Hot codes 4, 8, 16, 32 and 64 stand for the first five buttons: 16 gives Buttons[2]. Any other
// code, or one past the item's last button, gives 0.
int TCommonItem::ButtonAt(uint16_t hotCode) const {
  for (size_t i = 0; i < 5; ++i)
    if (hotCode == (4u << i) && i < Buttons.size()) return Buttons[i];
  return 0;
}

// Climbs to the topmost item, which is a style only while the item hangs in a style's tree; for a
// detached branch the answer is null.
TStyleItem* TCommonItem::GetStyleItem() {
  TCommonItem* item = this;
  while (item->Parent) item = item->Parent;
  return item->ItemKind == ITEM_KIND_STYLE ? static_cast<TStyleItem*>(item) : nullptr;
}

// Takes ownership of the child, since ClearChildren deletes whatever is in Children. The
// neighbours are read before the vector grows, while Children[index] is still the item that will
// follow. An index past the end appends.
void TCommonItem::InsertChild(size_t index, TCommonItem* child) {
  if (index > Children.size()) index = Children.size();
  child->Parent = this;
  child->Prev = index > 0 ? Children[index - 1] : nullptr;
  child->Next = index < Children.size() ? Children[index] : nullptr;
  if (child->Prev) child->Prev->Next = child;
  if (child->Next) child->Next->Prev = child;
  Children.insert(Children.begin() + std::ptrdiff_t(index), child);
}

// Takes the child out without deleting it, so the caller has to keep or delete it. Its Parent
// pointer is left set.
void TCommonItem::UnlinkChild(TCommonItem* child) {
  auto it = std::find(Children.begin(), Children.end(), child);
  if (it == Children.end()) return;
  Children.erase(it);
  if (child->Prev) child->Prev->Next = child->Next;
  if (child->Next) child->Next->Prev = child->Prev;
  child->Prev = child->Next = nullptr;
}

// ---- TStyleItem ----

TStyleItem::TStyleItem() : TCommonItem(ITEM_KIND_STYLE, 0) {}

TStyleItem::TStyleItem(tagProStyle* style, uint32_t buttonMask) : TCommonItem(ITEM_KIND_STYLE, buttonMask), Style(style) {}

TSegmentItem* TStyleItem::Segment(size_t i) const {
  return i < Children.size() ? static_cast<TSegmentItem*>(Children[i]) : nullptr;
}

// Without bars and index, segments stay grouped by kind: with counts of 2, 1, 1 and 0, a new
// segment of kind 1 goes to position 3, after the last of its kind. With bars the segment goes to
// the end, whatever the index. Number is the index if one is given, otherwise the variant.
TSegmentItem* TStyleItem::AddSegment(int8_t kind, int8_t variant, bool manageChannels, int8_t volume, int index,
                                     int32_t bars, uint32_t buttonMask) {
  if (kind < 0 || kind > 3) return nullptr;
  int8_t number = int8_t(index >= 0 ? index : variant);
  auto* segment = new TSegmentItem(this, kind, manageChannels, volume, number, bars, buttonMask, variant);
  size_t position = 0;
  if (index >= 0) {
    position = size_t(index);
  } else {
    for (int k = 0; k <= kind; ++k) position += size_t(SegmentCount[k]);
  }
  InsertChild(bars == 0 && position < Children.size() ? position : Children.size(), segment);
  ++SegmentCount[kind];
  TotalBars += bars;
  return segment;
}

// Links in a segment made elsewhere and keeps its Number. The bars go into the total only; the
// segment's own Bars are not touched.
void TStyleItem::InsertSegment(int index, TSegmentItem* segment, int32_t bars) {
  InsertChild(index < 0 ? Children.size() : size_t(index), segment);
  if (segment->SegmentKind >= 0 && segment->SegmentKind <= 3) ++SegmentCount[segment->SegmentKind];
  TotalBars += bars;
}

void TStyleItem::RemoveSegment(TSegmentItem* segment) {
  auto it = std::find(Children.begin(), Children.end(), segment);
  if (it == Children.end()) return;
  if (segment->SegmentKind >= 0 && segment->SegmentKind <= 3) --SegmentCount[segment->SegmentKind];
  int group = segment->NumberGroup();
  // This walk must come before UnlinkChild, which clears Next. The numbers close up: with 0, 1 and
  // 2 in a group, removing 1 turns 2 into 1.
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
  Parent = parent;
}

void TSegmentItem::ClearChildren() {
  TCommonItem::ClearChildren();
  // With no tracks left every channel is free again for AddTrack to hand out.
  std::fill(std::begin(ChannelUsed), std::end(ChannelUsed), uint8_t(0));
}

TTrackItem* TSegmentItem::Track(size_t i) const {
  return i < Children.size() ? static_cast<TTrackItem*>(Children[i]) : nullptr;
}

// In a style with a bar total, kinds 0 and 1 are numbered in one sequence, to match the 旋律 caption
// they share in GetCaption. Without one, each kind has its own.
int TSegmentItem::NumberGroup() const {
  auto* style = Parent && Parent->ItemKind == ITEM_KIND_STYLE ? static_cast<const TStyleItem*>(Parent) : nullptr;
  if (SegmentKind == 1 && style && style->TotalBars > 0) return 0;
  return SegmentKind;
}

// Null means that the part was not taken and still belongs to the caller. A part given with an
// index is inserted as it is, without the drum merge and the channel assignment below.
TTrackItem* TSegmentItem::AddTrack(tagProStyle* source, tagTrack* part, int index, bool owns, uint32_t buttonMask) {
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
    // On this path a segment keeps one drum track: a second drum part replaces the first inside
    // the existing item and takes over its port, channel and group. The button mask then goes
    // unused.
    for (TCommonItem* child : Children) {
      auto* existing = static_cast<TTrackItem*>(child);
      if (!existing->Part || existing->Part->srcChannel != 9) continue;
      existing->Source = source;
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
    // The part keeps its channel if that is free, otherwise it gets the lowest free one: with 0
    // and 1 taken, a part on 1 moves to 2. With all 16 taken it keeps its own. srcChannel is not
    // changed, so the original channel stays known.
    if (part->channel < 16 && !ChannelUsed[part->channel]) {
      ChannelUsed[part->channel] = 1;
    } else {
      for (uint8_t c = 0; c < 16; ++c) {
        if (!ChannelUsed[c]) {
          ChannelUsed[c] = 1;
          part->channel = c;
          break;
        }
      }
    }
  }
  // Drums go first; the segment's GetColor looks only at Track(0) to find them.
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
  // Current and source values start out equal. A caller with a changed program or volume
  // overwrites the current ones afterwards, as AddStyleTrack does.
  part->srcChannel = part->channel = channel;
  part->program = part->srcProgram = program;
  part->volume = int8_t(volume);
  part->srcVolume = volume;
  TTrackItem* item = AddTrack(source, part, -1, true, buttonMask);
  // No item took the part over, so it is freed here.
  if (!item) delete part;
  return item;
}

// Adds the part found in a slot of the style's record for this segment's kind. A published style's
// slot is its own original. In other styles the slot names a source style, whose values are looked
// up so that the track knows both what it plays and what it came from.
TTrackItem* TSegmentItem::AddStyleTrack(tagProStyle* style, int8_t variant, bool follow, uint32_t buttonMask,
                                        int slot) {
  const int kind = SegmentKind;
  stylerecord::Slot e;
  if (!style || !stylerecord::ReadSlot(style, kind, variant, slot, e) || e.variant < 0 || e.variant > 7) return nullptr;
  if (style->kind == STYLE_KIND_STORE) return AddTrackPart(style, variant, buttonMask, e.volume, e.program, e.channel);
  // A shared style's entries name published styles; a local style's, any style, followed past
  // the published ones only when asked.
  if (style->kind != STYLE_KIND_SHARED && !follow && e.kind != STYLE_KIND_STORE) return nullptr;
  tagProStyle* source = ::FindStyle(e.kind, e.id);
  if (!source) return nullptr;
  // Start values for the lookup below: if the source has no matching slot, the original is taken
  // to be the same as the entry.
  uint8_t program = e.program, volume = e.volume;
  if (source != style) {
    if (source->kind == STYLE_KIND_STORE)
      FindPublishedOriginal(source, kind, e.variant, e.channel, program, volume);
    else if (IsLocalKind(source->kind))
      FindLocalOriginal(style, source, kind, variant, e, program, volume);
  }
  TTrackItem* item = AddTrackPart(source, e.variant, buttonMask, volume, program, e.channel);
  if (item) {
    // AddTrackPart made the original the current value too, so the entry's own goes back here. An
    // entry with program 5 whose source has 0 ends up with srcProgram 0 and program 5, and its
    // caption gets a star.
    item->Part->program = e.program;
    item->Part->volume = int8_t(e.volume);
  }
  return item;
}

void TSegmentItem::RemoveTrack(TTrackItem* item) {
  if (std::find(Children.begin(), Children.end(), item) == Children.end()) return;
  if (item->Part) {
    // The channel is released before the item is deleted, since it has to be read from the part.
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
  // Bit 7 is the mute flag and the low seven bits keep the volume: 100 becomes 0xE4 when muted and
  // 100 again afterwards.
  if (Part) Part->volume = int8_t(muted ? (Part->volume | 0x80) : (Part->volume & 0x7F));
}

// ---- Names, pictures ----

const UnicodeString SegmentKindLetters[4] = {u"V", u"F", u"I", u"E"};
// The index is the genre code found in the records, so entries must not be reordered.
const UnicodeString StyleGenreNames[24] = {u"流行", u"民谣", u"摇滚", u"舞曲", u"爵士", u"蓝调", u"桑巴", u"古典",
                                           u"圆舞曲", u"独立", u"乡村", u"R&B", u"电子", u"小夜曲", u"进行曲", u"叙事曲",
                                           u"说唱", u"拉丁", u"曼波", u"雷鬼", u"萨尔萨", u"摇摆", u"波萨", u"FUNKY"};

TPngImage *imgFold = nullptr, *imgUnfold = nullptr, *imgTrackOn = nullptr, *imgTrackOff = nullptr,
          *imgDelete = nullptr, *imgBrush = nullptr, *imgDownload = nullptr, *imgProg = nullptr,
          *imgTexture = nullptr, *imgVolume = nullptr, *imgCollect = nullptr, *imgUnCollect = nullptr,
          *imgStar = nullptr, *imgStyleSave = nullptr, *imgAddSegment = nullptr, *imgStyleUpload = nullptr;

namespace {

struct NamedImage {
  TPngImage** image;
  const char* name;
};
const NamedImage kRowImages[] = {
    {&imgFold, "imgFold"},         {&imgUnfold, "imgUnfold"},         {&imgTrackOn, "imgTrackOn"},
    {&imgTrackOff, "imgTrackOff"}, {&imgDelete, "imgDelete"},         {&imgBrush, "imgBrush"},
    {&imgDownload, "imgDownload"}, {&imgProg, "imgProg"},             {&imgTexture, "imgTexture"},
    {&imgVolume, "imgVolume"},     {&imgCollect, "imgCollect"},       {&imgUnCollect, "imgUnCollect"},
    {&imgStar, "imgStar"},         {&imgStyleSave, "imgStyleSave"},   {&imgAddSegment, "imgAddSegment"},
    {&imgStyleUpload, "imgStyleUpload"},
};

}  // namespace

// Sets the pointers back to null, so a second call deletes nothing and DrawFrame skips the missing
// strips.
void FreeStylePanelImages() {
  for (const NamedImage& n : kRowImages) {
    delete *n.image;
    *n.image = nullptr;
  }
}

void LoadStylePanelImages() {
  FreeStylePanelImages();
  for (const NamedImage& n : kRowImages) {
    *n.image = new TPngImage;
    controls::LoadArt(**n.image, n.name);
  }
}

// ---- Reading the information records ----

namespace {

// " 流行 民谣" of the style's genre codes up to the first negative one; "未知类型" for none.
UnicodeString GenreText(const tagProStyle* style) {
  int8_t codes[4];
  const int n = stylerecord::Genres(style, codes);
  UnicodeString s;
  // A code of 24 or more is passed over, since the name table ends at 23; if no name results, the
  // text falls back to the unknown type.
  for (int i = 0; i < n && codes[i] >= 0; ++i)
    if (codes[i] < 24) s += u" " + StyleGenreNames[codes[i]];
  return s.empty() ? UnicodeString(u"未知类型") : s;
}

UnicodeString Decimal(long long v) { return vcl::FromUtf8(std::to_string(v)); }

bool IsPublished(const tagProStyle* s) { return s && s->kind == STYLE_KIND_STORE; }

}  // namespace

UnicodeString ScoreText(unsigned hundredths) {
  // Rounds to tenths with halves going up: 455 gives 46 and prints as 4.6, 454 gives 45 and prints
  // as 4.5.
  long long n = static_cast<long long>(double(hundredths) / 10.0 + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", double(n) / 10.0);
  return vcl::FromUtf8(buf);
}

unsigned StyleScore(const tagProStyle* style) { return stylerecord::Score(style); }
UnicodeString StyleName(const tagProStyle* style) { return stylerecord::Name(style); }
int StyleTempo(const tagProStyle* style) { return stylerecord::Tempo(style); }

// ---- Id prefixes and instrument names ----

void StyleIdTag(const tagProStyle* style, UnicodeString& s) {
  if (!style) return;
  char buf[32];
  // Temporary and local ids show only their low 16 bits: a local id of 0x10007 reads as [L7].
  if (style->kind == STYLE_KIND_STORE) std::snprintf(buf, sizeof buf, "[%d] ", style->id);
  else if (style->kind == STYLE_KIND_SHARED) std::snprintf(buf, sizeof buf, "[S%d] ", style->id);
  else if (style->kind == STYLE_KIND_TEMP) std::snprintf(buf, sizeof buf, "[T%u] ", unsigned(style->id) & 0xFFFFu);
  else std::snprintf(buf, sizeof buf, "[L%u] ", unsigned(style->id) & 0xFFFFu);
  s += vcl::FromUtf8(buf);
}

void StyleIdTag(TTrackItem* part, UnicodeString& s) {
  if (part) StyleIdTag(part->Source, s);
}

void StyleIdTagShort(TStyleItem* item, UnicodeString& s) {
  const tagProStyle* style = item ? item->Style : nullptr;
  if (!style || style->kind == STYLE_KIND_TEMP || (style->kind == STYLE_KIND_STORE && style->id == 0)) return;
  StyleIdTag(style, s);
}

namespace {

const SoundFontRecord* FontOf(int index) {
  return index >= 0 && size_t(index) < SoundFontList.size() ? SoundFontList[size_t(index)] : nullptr;
}

// An id that names nothing on this machine reads as the song's sound library.
int KnownInstrument(int id) {
  // One byte holds three ranges: below 0x80 an index into SoundFontList, from 0x80 an index into
  // VstInstrumentList, and 0xFF for the song's library. With two plug-ins loaded 0x81 stands,
  // while 0x82 becomes 0xFF.
  id &= 0xFF;
  if (id == 0xFF) return id;
  if (id >= 0x80) return size_t(id - 0x80) < VstInstrumentList.size() ? id : 0xFF;
  return size_t(id) < SoundFontList.size() ? id : 0xFF;
}

UnicodeString PresetName(const std::vector<SoundFontPreset>& presets, int program) {
  for (const SoundFontPreset& p : presets)
    if (p.program == program) {
      // The name may fill its field without a closing zero, so the field's size limits the scan.
      size_t n = 0;
      while (n < sizeof p.name && p.name[n]) ++n;
      return AnsiToWide(std::string(p.name, n));
    }
  return UnicodeString();
}

bool NamedLikeDefault(const SoundFontRecord* f) {
  return f && (std::strcmp(f->name, "Pro default") == 0 || std::strcmp(f->name, "Pop default") == 0);
}

}  // namespace

UnicodeString GetInstrumentName(int instrument, int channel, int program) {
  int id = KnownInstrument(instrument);
  // Keeps the program within 0-127, so that program >> 3 below stays within the sixteen family
  // slots 0-15.
  program &= 0x7F;
  if (id != 0xFF && id >= 0x80) {
    const VstPluginRecord* vst = VstInstrumentList[size_t(id - 0x80)];
    for (const VstProgramEntry& e : vst->programs)
      if (e.number == program) {
        size_t n = 0;
        while (n < sizeof e.name && e.name[n]) ++n;
        return AnsiToWide(std::string(e.name, n));
      }
    return u"ch " + Decimal(channel + 1) + u": " + AnsiToWide(vst->name);
  }
  const SoundFontRecord* font = nullptr;
  if (id == 0xFF) {
    // The extended set is laid out as the engine takes it: a font per General MIDI family of
    // eight programs, then the drums.
    font = !ExtendFont ? FontOf(DefaultFontIndex) : ExtendedFontSlots[channel == 9 ? 16 : program >> 3];
  } else {
    font = FontOf(id);
  }
  // Drums are settled before the General MIDI names, which are those of melodic programs.
  if (channel == 9) return font ? PresetName(font->drums, program) : UnicodeString();
  if (id == 0xFF || (ExtendedFontsComplete && id < 16) || NamedLikeDefault(font)) return GmInstrumentNames[program];
  return font ? PresetName(font->melodic, program) : UnicodeString();
}

// ---- Download state and buttons ----

uint32_t TCommonItem::GetDownloadState() {
  // A published style has one state for its whole tree. A shared style has none of its own: a
  // track answers for its source, while segments and the style combine their children. One missing
  // part outweighs parts in progress, and those outweigh finished ones. Without children the
  // answer is downloaded.
  TStyleItem* root = GetStyleItem();
  const tagProStyle* style = root ? root->Style : nullptr;
  if (!style || !style->info) return STYLE_DOWNLOADED;
  if (style->kind == STYLE_KIND_STORE) return stylerecord::DownloadState(style);
  if (style->kind != STYLE_KIND_SHARED) return STYLE_DOWNLOADED;
  if (ItemKind == ITEM_KIND_TRACK) {
    auto* part = static_cast<TTrackItem*>(this);
    return stylerecord::DownloadState(part->Source);
  }
  bool downloading = false;
  for (TCommonItem* child : Children) {
    uint32_t s = child->GetDownloadState();
    if (s == STYLE_NOT_DOWNLOADED) return s;
    if (s == STYLE_DOWNLOADING) downloading = true;
  }
  return downloading ? STYLE_DOWNLOADING : STYLE_DOWNLOADED;
}

void TCommonItem::SetDownloadState(uint32_t state) {
  TStyleItem* root = GetStyleItem();
  tagProStyle* style = root ? root->Style : nullptr;
  if (!style) return;
  if (style->kind == STYLE_KIND_STORE) return stylerecord::SetDownloadState(style, state);
  // In a shared style only a track can be set; a call on a segment or on the style itself does
  // nothing, since their state is derived from the tracks.
  if (style->kind == STYLE_KIND_SHARED && ItemKind == ITEM_KIND_TRACK) {
    auto* part = static_cast<TTrackItem*>(this);
    stylerecord::SetDownloadState(part->Source, state);
  }
}

void TStyleItem::ReplaceDownloadButton() {
  if (!Style) return;
  if (Style->kind == STYLE_KIND_SHARED) {
    for (TCommonItem* segment : Children)
      for (TCommonItem* child : segment->Children) {
        auto* part = static_cast<TTrackItem*>(child);
        // One published part that is not yet downloaded is enough to keep the download button.
        if (IsPublished(part->Source) && stylerecord::DownloadState(part->Source) != STYLE_DOWNLOADED) return;
      }
  } else if (Style->kind != STYLE_KIND_STORE) {
    return;
  }
  auto it = std::find(Buttons.begin(), Buttons.end(), int(ITEM_BUTTON_DOWNLOAD));
  if (it != Buttons.end()) *it = int(ITEM_BUTTON_COLLECT);
}

void TStyleItem::UpdateImportButton() {
  bool room = false;
  for (int k = 0; k < 4; ++k) room = room || SegmentCount[k] < MAX_SEGMENTS_PER_KIND;
  auto it = std::find(Buttons.begin(), Buttons.end(), int(ITEM_BUTTON_IMPORT_SEGMENT));
  if (room && it == Buttons.end()) Buttons.push_back(int(ITEM_BUTTON_IMPORT_SEGMENT));
  else if (!room && it != Buttons.end()) Buttons.erase(it);
}

// ---- Captions ----

UnicodeString TStyleItem::GetCaption() {
  UnicodeString s;
  StyleIdTagShort(this, s);
  if (!Style) {
    // Without a style the row is known only by its identity with one of the two global items; any
    // other gets no name.
    if (this == ::CurrentStyleItem) s += u"新建自定义风格";
    else if (this == ::SongStyleItem) s += u"无";
  } else if (Style->kind == STYLE_KIND_TEMP) {
    s += u"未知风格";
  } else {
    s += StyleName(Style);
  }
  if (TotalBars > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " (%d段 %d小节)", int(Children.size()), TotalBars);
    s += vcl::FromUtf8(buf);
  }
  return s;
}

void TStyleItem::AppendIdTag(UnicodeString& s) { StyleIdTagShort(this, s); }

UnicodeString TSegmentItem::GetCaption() {
  auto* style = static_cast<TStyleItem*>(Parent);
  int kind = SegmentKind & 3;
  UnicodeString s;
  if (!style || style->TotalBars < 1) {
    s = SegmentKindNames[kind] + u"-" + Decimal(Number + 1);
  } else {
    if (kind <= 1) {
      s = u"旋律-" + Decimal(Number + 1) + u" " + SegmentKindNames[kind];
    } else if (kind == 2) {
      // If the style opens with an intro, number 0 is the 前奏 and number 1 is 间奏-1; if it opens
      // with another kind, number 0 is already 间奏-1.
      int n = Number;
      TSegmentItem* first = style->Segment(0);
      if (first && first->SegmentKind != 2) ++n;
      s = n == 0 ? UnicodeString(u"前奏") : u"间奏-" + Decimal(n);
    } else {
      s = u"尾奏";
    }
    if (kind >= 2) s += Variant < 4 ? u" 大调" : u" 小调";
  }
  if (Bars > 0) s += u" (" + Decimal(Bars) + u"小节)";
  return s;
}

bool TTrackItem::DiffersFromSource() const {
  if (!Part) return false;
  // The mute bit is masked off, so muting alone does not count as a difference, unlike in GetHint.
  return Part->port != 0xFF || Part->program != Part->srcProgram ||
         (uint8_t(Part->volume) & 0x7F) != (Part->srcVolume & 0x7F);
}

UnicodeString TTrackItem::GetCaption() {
  if (!Part) return UnicodeString();
  UnicodeString s = DiffersFromSource() ? u"* " : u"";
  if ((Part->port == 0xFF || Part->port < 0x80) && Part->srcChannel == 9) s += u"GM鼓";
  else s += GetInstrumentName(Part->port, Part->srcChannel, Part->program);
  AppendIdTag(s);
  return s;
}

void TTrackItem::AppendIdTag(UnicodeString& s) {
  TStyleItem* root = GetStyleItem();
  // A part taken from the style at the root of the tree needs no tag; the tag marks parts borrowed
  // from elsewhere.
  if (root && Source == root->Style) return;
  s += u" ";
  StyleIdTag(this, s);
}

// ---- Tooltips ----

UnicodeString TStyleItem::GetHint() {
  // A style without its information record (a stand-in) shows empty fields.
  const tagProStyle* p = Style;
  if (!p) return u"新建自定义风格\n";
  if (p->kind == STYLE_KIND_STORE) {
    const uint32_t state = stylerecord::DownloadState(p);
    return u"发布风格\n\n名称：" + stylerecord::Name(p) + u"\n作者：" + stylerecord::Author(p) + u"\n简介：" +
           stylerecord::Description(p) + u"\n类型：" + GenreText(p) + u"\n原速：" + Decimal(stylerecord::Tempo(p)) +
           u"\n评分：" + ScoreText(stylerecord::Score(p)) + u"\n状态：" +
           (state == STYLE_NOT_DOWNLOADED ? u"未下载" : state == STYLE_DOWNLOADING ? u"正在下载" : u"已下载");
  }
  if (p->kind == STYLE_KIND_SHARED)
    return u"分享风格\n\n名称：" + stylerecord::Name(p) + u"\n作者：" + stylerecord::Author(p) + u"\n简介：" +
           stylerecord::Description(p) + u"\n类型：" + GenreText(p) + u"\n原速：" + Decimal(stylerecord::Tempo(p)) +
           u"\n评分：" + ScoreText(stylerecord::Score(p));
  return u"本地风格\n\n名称：" + stylerecord::Name(p) + u"\n原速：" + Decimal(stylerecord::Tempo(p));
}

UnicodeString TTrackItem::GetHint() {
  if (!Part) return UnicodeString();
  UnicodeString s = u"织体：";
  StyleIdTag(this, s);
  int kind = GetSegmentKind();
  s += (kind >= 0 && kind < 4 ? SegmentKindLetters[kind] : UnicodeString()) + u" - " + Decimal(Part->variant + 1);
  s += u"\n\n音源：";
  int source = KnownInstrument(Part->port);
  // The song's library is named by the default font unless the extended set is in use. If that
  // font is missing the id stays 0xFF, which the next line catches before the lists are indexed.
  if (source == 0xFF && !ExtendFont) source = FontOf(DefaultFontIndex) ? DefaultFontIndex : 0xFF;
  if (source == 0xFF) s += u"扩展音色库";
  else if (source < 0x80) s += AnsiToWide(SoundFontList[size_t(source)]->name);
  else s += AnsiToWide(VstInstrumentList[size_t(source - 0x80)]->name);
  bool programChanged = Part->program != Part->srcProgram;
  s += u"\n";
  if (programChanged) s += u"当前";
  s += u"乐器：" + GetInstrumentName(Part->port, Part->srcChannel, Part->program);
  if (programChanged) s += u"\n原始乐器：" + GetInstrumentName(0xFF, Part->srcChannel, Part->srcProgram);
  // The mute bit counts here: a muted part of volume 100 holds 0xE4, so the hint shows 静音 and the
  // original 100 as well.
  bool volumeChanged = uint8_t(Part->volume) != Part->srcVolume;
  s += u"\n\n";
  if (volumeChanged) s += u"当前";
  s += u"音量：" + (IsMuted() ? UnicodeString(u"静音") : Decimal(uint8_t(Part->volume) & 0x7F));
  if (volumeChanged) s += u"\n原始音量：" + Decimal(Part->srcVolume);
  return s;
}

// ---- Collected, colours ----

bool TStyleItem::IsCollected() { return Style && ::IsCollectedStyle(Style->kind, Style->id); }

bool TTrackItem::IsCollected() {
  if (!Part) return false;
  int32_t kind = Source ? Source->kind : Part->styleKind, id = Source ? Source->id : Part->styleId;
  return ::IsFavorTexture(kind, id, GetSegmentKind(), int8_t(Part->variant), int8_t(Part->srcChannel));
}

TColor TSegmentItem::GetColor() {
  if (SegColorMode == 0) return GetSegmentColor(SegmentKind & 3, Variant, true);
  // In this mode the colour follows the number of tracks and whether the first is a drum part; an
  // empty segment counts as having no drums.
  TTrackItem* first = Track(0);
  return GetSegmentColor(SegmentKind & 3, int(Children.size()), first && first->Part && first->Part->srcChannel == 9);
}

TColor TTrackItem::GetColor() {
  if (Part && Part->port != 0xFF) return ITEM_COLOR_OWN_INSTRUMENT;
  // A track without a parent has kind -1, and -1 & 3 is 3, so the kind passed on stays within 0-3.
  return GetSegmentColor(GetSegmentKind() & 3, 0, false);
}

// ---- Painting ----

namespace {

// Frame `frame` of a strip of `frames`, centred in the cell and clipped to it.
void DrawFrame(TCanvas* c, TPngImage* strip, int frames, int frame, const TRect& cell) {
  if (!strip || strip->Empty() || frames < 1) return;
  // Draws the whole strip shifted left and lets the clip show one frame. Take a strip 48 wide with
  // 3 frames and a cell 20 wide at 100: a frame is 16 wide and lands at 102, and for frame 1 the
  // strip is drawn at 86.
  int fw = strip->Width() / frames, fh = strip->Height();
  int x = cell.Left + (cell.Width() - fw) / 2, y = cell.Top + (cell.Height() - fh) / 2;
  c->IntersectClipRect(TRect(std::max(x, cell.Left), std::max(y, cell.Top), std::min(x + fw, cell.Right),
                             std::min(y + fh, cell.Bottom)));
  c->Draw(x - frame * fw, y, strip);
  // Lifts the clip, or the rest of the row would be confined to this cell.
  c->SelectClipRect(nullptr);
}

TPngImage* ButtonImage(TCommonItem* item, int button) {
  switch (button) {
    case ITEM_BUTTON_DELETE: return imgDelete;
    // No picture during a download: DrawFrame skips null, so the button is not drawn.
    case ITEM_BUTTON_DOWNLOAD: return item->GetDownloadState() == STYLE_DOWNLOADING ? nullptr : imgDownload;
    case ITEM_BUTTON_VOLUME: return imgVolume;
    case ITEM_BUTTON_BRUSH: return imgBrush;
    case ITEM_BUTTON_INSTRUMENT: return imgProg;
    case ITEM_BUTTON_TEXTURE: return imgTexture;
    case ITEM_BUTTON_COLLECT: return item->IsCollected() ? imgCollect : imgUnCollect;
    case ITEM_BUTTON_SCORE: return imgStar;
    case ITEM_BUTTON_SAVE_LOCAL: return imgStyleSave;
    case ITEM_BUTTON_IMPORT_SEGMENT: return imgAddSegment;
    case ITEM_BUTTON_PUBLISH: return imgStyleUpload;
    default: return nullptr;
  }
}

}  // namespace

// Each round takes two more characters off the caption until it fits. The dots are added after the
// measuring and are not counted in the room. If nothing fits, the result is empty, without dots.
UnicodeString FitRowCaption(TCanvas* c, const UnicodeString& caption, int room) {
  UnicodeString s = caption;
  int n = controls::CharacterCount(s);
  bool cut = false;
  while (n > 0 && c->TextWidth(s) > room) {
    n = std::max(n - 2, 0);
    s = controls::FirstCharacters(caption, n);
    cut = true;
  }
  return cut && n > 0 ? s + u"..." : s;
}

void TCommonItem::Paint(TCanvas* canvas, int parts, int left, int top, int right, int bottom) {
  if (!canvas) return;
  int x = left + (ItemKind == ITEM_KIND_SEGMENT ? STYLE_CELL_WIDTH : ItemKind == ITEM_KIND_TRACK ? 2 * STYLE_CELL_WIDTH : 0);
  const int cell = STYLE_CELL_WIDTH;
  const bool selected = Flags & ITEM_FLAG_SELECTED, hot = HotCode > 1;
  canvas->Brush()->Style = bsSolid;
  if (parts == PAINT_ALL) {
    canvas->Brush()->Color = ITEM_COLOR_BACK;
    canvas->FillRect(TRect(0, top, x + cell, bottom));
  }
  TColor brush = selected ? ITEM_COLOR_SELECTED : (Flags & ITEM_FLAG_MARKED) || hot ? ITEM_COLOR_HOT : ITEM_COLOR_BACK;
  if (parts & PAINT_ICON) {
    TPngImage* icon = nullptr;
    // An item with children shows its fold state, and a track without any its mute state; a style
    // or segment without children gets a blank cell.
    if (!Children.empty()) icon = IsUnfold() ? imgUnfold : imgFold;
    else if (ItemKind == ITEM_KIND_TRACK) icon = IsMuted() ? imgTrackOff : imgTrackOn;
    TRect r(x, top, x + cell, std::min(top + STYLE_ROW_HEIGHT, bottom));
    canvas->Brush()->Color = ITEM_COLOR_BACK;
    canvas->FillRect(r);
    DrawFrame(canvas, icon, 2, HotCode == HOT_ZONE_ICON ? 1 : 0, r);
  }
  if (parts >= PAINT_CAPTION) {
    TColor ink;
    uint32_t state = GetDownloadState();
    // Hovering decides first, then an unfinished download; only a downloaded item shows its own
    // colour.
    if (hot) ink = ITEM_COLOR_HOT_CAPTION;
    else if (state == STYLE_NOT_DOWNLOADED) ink = ITEM_COLOR_NOT_DOWNLOADED;
    else if (state == STYLE_DOWNLOADING) ink = ItemKind == ITEM_KIND_STYLE ? ITEM_COLOR_DOWNLOADING : ITEM_COLOR_NOT_DOWNLOADED;
    else ink = GetColor();
    int room = right - (x + cell) - 12;
    // Buttons are drawn at the right end of a hot or selected row, so the caption gives up one
    // cell for each and two pixels more.
    if (hot || selected) room -= int(Buttons.size()) * cell + 2;
    UnicodeString text = FitRowCaption(canvas, GetCaption(), room);
    TRect body(x + cell, top, right, bottom);
    canvas->Brush()->Color = brush;
    // Fills up to the right edge, under the buttons, so they have to be drawn after it.
    canvas->FillRect(body);
    canvas->Font()->SetColor(ink);
    canvas->Brush()->Style = bsClear;
    int th = canvas->TextHeight(text.empty() ? UnicodeString(u" ") : text);
    canvas->TextRect(body, x + cell + 4, top + (STYLE_ROW_HEIGHT - th) / 2, text);
    canvas->Brush()->Style = bsSolid;
  }
  if (hot || selected) {
    for (size_t i = 0; i < Buttons.size(); ++i) {
      TRect r(right - int(i + 1) * cell, top, right - int(i) * cell, std::min(top + STYLE_ROW_HEIGHT, bottom));
      // These are the codes ButtonAt maps back to buttons; from the sixth button on none lights
      // up.
      bool lit = i < 5 && HotCode == (4u << i);
      DrawFrame(canvas, ButtonImage(this, Buttons[i]), 3, lit ? 1 : 0, r);
    }
  }
}
