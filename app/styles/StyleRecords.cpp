/*
 * Reads and edits the raw information bytes of a style, which are laid out differently for store,
 * shared and local records. The style's kind picks a table of byte offsets, and a reader bounded
 * by that kind's record size fetches the value, so most queries share one path for all three.
 * Missing styles or indexes out of range mostly yield zero, false or empty text instead of an
 * error. The writing functions change the caller's bytes in place and allocate nothing.
 */
#include "StyleRecords.h"

#include <cstring>

#include "Bytes.h"
#include "Globalunit.h"

namespace stylerecord {

namespace {

// Where each field lies, by kind. A published record is the store's 12-byte head, then the
// catalogue information record.
struct Layout {
  size_t score, tempo, meter, genres, genreCount, counts, intro, outro, volumes, author, name, description, table,
      entry;
};
constexpr size_t kHead = offsetof(tagStyleOrigin, info);
constexpr Layout kPublished{2,   kHead + offsetof(tagStyleInfo, tempo), kHead + offsetof(tagStyleInfo, meter), 24, 4,
                            kHead + offsetof(tagStyleInfo, variantCounts), kHead + offsetof(tagStyleInfo, introBytes),
                            kHead + offsetof(tagStyleInfo, endingBytes), 0, kHead + offsetof(tagStyleInfo, author),
                            kHead + offsetof(tagStyleInfo, name), kHead + offsetof(tagStyleInfo, description),
                            kHead + offsetof(tagStyleInfo, segments), 3};
// A shared record's score, tempo and genres lie in bytes the store passes through unnamed.
constexpr Layout kShared{4,  6,  offsetof(tagStyleShare, meter), 10, 2, offsetof(tagStyleShare, variantCounts), 16, 24, 32,
                         offsetof(tagStyleShare, author), offsetof(tagStyleShare, name),
                         offsetof(tagStyleShare, description), offsetof(tagStyleShare, parts), 8};
constexpr Layout kLocal{0, offsetof(tagStyleLocal, tempo), offsetof(tagStyleLocal, meter), 0, 0,
                        offsetof(tagStyleLocal, variantCounts), offsetof(tagStyleLocal, introBytes),
                        offsetof(tagStyleLocal, endingBytes), offsetof(tagStyleLocal, levels), 0,
                        offsetof(tagStyleLocal, name), 0, offsetof(tagStyleLocal, parts), sizeof(StylePartRef)};
static_assert(offsetof(tagStyleOrigin, score) == 2 && offsetof(tagStyleOrigin, dataState) == 8);
// The offsets are applied to raw bytes, so a struct change that moves a part table stops the build
// here instead of misreading records.
static_assert(kPublished.table == 256 && kShared.table == 264 && kLocal.table == 96);
constexpr size_t kState = offsetof(tagStyleOrigin, dataState);
constexpr size_t kNameField = 40, kDescriptionField = 120;

bool Published(const tagProStyle* s) { return s && s->kind == STYLE_KIND_STORE; }
bool Shared(const tagProStyle* s) { return s && s->kind == STYLE_KIND_SHARED; }

// Every kind other than store and shared, and a null style too, falls through to the local layout.
const Layout& LayoutOf(const tagProStyle* s) { return Published(s) ? kPublished : Shared(s) ? kShared : kLocal; }

hm::ByteReader At(const tagProStyle* s, size_t offset) {
  // A missing style or record gives a reader over zero bytes, so callers need no null check of
  // their own before reading.
  hm::ByteReader r(s ? s->info : nullptr, s && s->info ? ::InfoSizeOfKind(s->kind) : 0);
  r.Seek(offset);
  return r;
}

// A field of the kind's layout that this kind has (offset 0 stands for none, but for a local
// record's tempo).
bool Has(const tagProStyle* s, size_t Layout::*field) {
  return s && s->info && (LayoutOf(s).*field != 0 || field == &Layout::tempo);
}

UnicodeString Text(const tagProStyle* s, size_t Layout::*field, size_t width) {
  if (!Has(s, field)) return UnicodeString();
  hm::ByteReader r = At(s, LayoutOf(s).*field);
  if (!r.ok()) return UnicodeString();
  const char* p = reinterpret_cast<const char*>(r.here());
  size_t n = 0;
  // Stops at the field's width or the record's end, so text that fills its field without a
  // terminating zero does not run into the next one.
  const size_t limit = std::min(width, r.left());
  while (n < limit && p[n]) ++n;
  return AnsiToWide(Utf8ToAnsi(std::string(p, n).c_str()));
}

}  // namespace

bool ReadSlot(const tagProStyle* style, int kind, int variant, int slot, Slot& out) {
  if (!style || kind < 0 || kind > 3 || variant < 0 || variant > 7 || slot < 0 || slot > 15) return false;
  const Layout& l = LayoutOf(style);
  // The table runs by kind, then 8 variants, then 16 slots. Kind 1, variant 2, slot 3 is entry (8
  // + 2) * 16 + 3 = 163; in a store record with 3-byte entries it starts at 256 + 489 = 745.
  hm::ByteReader r = At(style, l.table + ((size_t(kind) * 8 + size_t(variant)) * 16 + size_t(slot)) * l.entry);
  out = Slot();
  if (Published(style)) {
    // A store entry holds just channel, program and volume, since its parts come from the style
    // itself. A negative channel marks an empty slot; out is filled in even then, so the result
    // must be checked.
    const int8_t channel = r.I8();
    out.kind = style->kind;
    out.id = style->id;
    out.variant = int8_t(variant);
    out.channel = uint8_t(channel);
    out.program = r.U8();
    out.volume = r.U8();
    return r.ok() && channel >= 0;
  }
  // A shared entry stores only an id and implies the store kind, while a local one stores both. In
  // either, id 0 means an empty slot.
  if (Shared(style)) {
    out.kind = STYLE_KIND_STORE;
    out.id = r.I32();
  } else {
    out.kind = r.I32();
    out.id = r.I32();
  }
  out.variant = r.I8();
  out.channel = r.U8();
  out.program = r.U8();
  out.volume = r.U8();
  return r.ok() && out.id != 0;
}

bool NamesSource(const tagProStyle* style, int32_t kind, int32_t id) {
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v < 8; ++v)
      for (int slot = 0; slot < 16; ++slot) {
        Slot e;
        // Tries up to 4 * 8 * 16 = 512 slots and stops at the first match; empty slots never
        // count.
        if (ReadSlot(style, k, v, slot, e) && e.kind == kind && e.id == id) return true;
      }
  return false;
}

uint8_t SegmentCount(const tagProStyle* style, int kind) {
  if (!style || kind < 0 || kind > 3) return 0;
  return At(style, LayoutOf(style).counts + size_t(kind)).U8();
}

int SegmentVolume(const tagProStyle* style, int kind, int variant) {
  // Store records have no volume table, so their segments play at full.
  if (Published(style)) return 100;
  if (!style || kind < 0 || kind > 3 || variant < 0 || variant > 7) return 0;
  return At(style, LayoutOf(style).volumes + size_t(kind) * 8 + size_t(variant)).I8();
}

int EdgeBars(const tagProStyle* style, int kind, int variant) {
  if (!style || (kind != 2 && kind != 3) || variant < 0 || variant > 7) return 0;
  const Layout& l = LayoutOf(style);
  // Only kinds 2 and 3, the intro and the ending, store their length in bars; the others return 0
  // above.
  return At(style, (kind == 2 ? l.intro : l.outro) + size_t(variant)).I8();
}

int Meter(const tagProStyle* style) { return style ? At(style, LayoutOf(style).meter).U16() : 0; }

int Tempo(const tagProStyle* style) { return style ? At(style, LayoutOf(style).tempo).I16() : 0; }

unsigned Score(const tagProStyle* style) {
  if (!style) return 0;
  return At(style, Published(style) ? kPublished.score : kShared.score).U16();
}

int Genres(const tagProStyle* style, int8_t codes[4]) {
  if (!Has(style, &Layout::genres)) return 0;
  const Layout& l = LayoutOf(style);
  hm::ByteReader r = At(style, l.genres);
  int n = 0;
  // Writes at most four codes for a store style and two for a shared one; a local style returns 0.
  // Entries of codes past the returned count are left as they were.
  for (size_t i = 0; i < l.genreCount; ++i) {
    const int8_t g = r.I8();
    if (!r.ok()) break;
    codes[n++] = g;
  }
  return n;
}

uint32_t DownloadState(const tagProStyle* style) {
  if (!Published(style)) return STYLE_DOWNLOADED;
  hm::ByteReader r = At(style, kState);
  const uint32_t s = r.U32();
  if (!r.ok()) return STYLE_DOWNLOADED;
  // Only store records carry a state. Unknown values, like unreadable records, count as
  // downloaded.
  return s == STYLE_NOT_DOWNLOADED || s == STYLE_DOWNLOADING ? s : STYLE_DOWNLOADED;
}

void SetDownloadState(tagProStyle* style, uint32_t state) {
  if (Published(style) && style->info) hm::PutLe32(style->info + kState, state);
}

UnicodeString Name(const tagProStyle* style) { return Text(style, &Layout::name, kNameField); }
UnicodeString Author(const tagProStyle* style) { return Text(style, &Layout::author, kNameField); }
UnicodeString Description(const tagProStyle* style) { return Text(style, &Layout::description, kDescriptionField); }

std::string CutUtf8(const std::string& s, size_t bytes) {
  if (s.size() <= bytes) return s;
  // s[n] is the first byte to be dropped. Cutting the bytes 61 C3 A9 to 2 finds A9, a continuation
  // byte, so n falls to 1 and only 61 remains, not half a character.
  size_t n = bytes;
  // Back to the first byte of a character.
  while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

bool SetLocalName(tagProStyle* style, const std::string& utf8) {
  if (!style || !style->info || Published(style) || Shared(style)) return false;
  const std::string name = CutUtf8(utf8, kLocalNameBytes);
  // Clearing the whole field removes the tail of a longer old name. The copy below has no other
  // bound, so kLocalNameBytes must not exceed the field's 40 bytes.
  std::memset(style->info + kLocal.name, 0, kNameField);
  std::memcpy(style->info + kLocal.name, name.data(), name.size());
  return true;
}

void InitialiseRecord(int32_t kind, uint8_t* info) {
  const size_t size = ::InfoSizeOfKind(kind);
  // The caller supplies a buffer of at least InfoSizeOfKind(kind) bytes.
  std::memset(info, 0, size);
  if (kind != STYLE_KIND_STORE) return;
  hm::PutLe32(info + kHead, STYLE_INFO_SIZE);
  std::memset(info + kPublished.genres, 0xFF, kPublished.genreCount);
  // Fills from the reserved bytes to the record's end. In a table slot 0xFF reads as channel -1,
  // which ReadSlot reports as empty, whereas zero would name channel 0.
  std::memset(info + kHead + offsetof(tagStyleInfo, reserved), 0xFF, size - kHead - offsetof(tagStyleInfo, reserved));
}

}  // namespace stylerecord
