/*
 * Reads a local style's part table by byte offsets and derives from it the rule mask, the share
 * points and the genres, then writes the share and publish records. The table has 4 kinds of 8
 * variants with 16 slots each; LocalPartAt decodes one slot, and ForEachPart walks the used ones
 * for the rules and the genres. Points and genres also need the published source, which OriginOf
 * looks up and which may be absent. Each record is written in two halves that touch separate
 * bytes, but InitPublishInfo clears its record and so must run before PutPublishTexts.
 */
#include "StyleSharing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Bytes.h"
#include "OnlineKit.h"
#include "Text.h"

namespace {

// tagStyleLocal.
constexpr size_t kLocalTempo = 0, kLocalMeter = 2, kLocalName = 4, kLocalCounts = 44, kLocalSegmentBytes = 48,
                 kLocalLevels = 64, kLocalParts = 96;
// A variant takes 16 * 12 = 192 bytes and a kind 8 * 192 = 1536, so the four kinds end at 96 +
// 6144 = 6240, the size of the record.
constexpr size_t kLocalPartSize = 12, kLocalVariantSize = 16 * kLocalPartSize, kLocalKindSize = 8 * kLocalVariantSize;
// tagStyleOrigin: the catalogue record behind a 12-byte head.
constexpr size_t kOriginGenres = 24, kOriginParts = 256, kOriginKindSize = 384, kOriginVariantSize = 48;
// tagStyleShare.
constexpr size_t kShareUser = 0, kShareScore = 4, kShareTempo = 6, kShareMeter = 8, kShareGenres = 10,
                 kShareCounts = 12, kShareSegmentBytes = 16, kShareLevels = 32, kShareAuthor = 64, kShareName = 104,
                 kShareDescription = 144, kShareParts = 264;
constexpr size_t kSharePartSize = 8, kShareVariantSize = 16 * kSharePartSize, kShareKindSize = 8 * kShareVariantSize;
// tagMakeStyleInfo: two words, then the 1,780-byte information record.
constexpr size_t kMakeRecordSize = 4, kMakeUser = 8, kMakeTempo = 12, kMakeMeter = 14, kMakeGenres = 16,
                 kMakeAuthor = 24, kMakeName = 64, kMakeDescription = 104, kMakeZeros = 224, kMakeMarks = 240,
                 kMakeParts = 248;
constexpr size_t kMakePartsSize = 1536;
// These tie the offsets to the record sizes: a changed part size or table start stops the build
// instead of shifting every later field.
static_assert(kShareParts + 4 * kShareKindSize == sizeof(tagStyleShare));
static_assert(kLocalParts + 4 * kLocalKindSize == sizeof(tagStyleLocal));
static_assert(kMakeParts + kMakePartsSize == sizeof(tagMakeStyleInfo));

const uint8_t* Bytes(const tagStyleLocal& s) { return reinterpret_cast<const uint8_t*>(&s); }

void PutText(uint8_t* at, size_t field, const std::string& utf8) {
  hm::CopyToField(reinterpret_cast<char*>(at), field, utf8);
}

// The segments a share is scored on: four accompaniments, two fills, and the first two major
// and minor intros and outros.
constexpr int kScoredSegments[14][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {2, 0},
                                        {2, 1}, {2, 4}, {2, 5}, {3, 0}, {3, 1}, {3, 4}, {3, 5}};

// A published style's record, or null when the catalogue lacks it.
const uint8_t* OriginOf(int32_t id) {
  tagProStyle* s = FindStyle(0, id);
  return s ? s->info : nullptr;
}

struct OriginPart {
  int8_t channel;
  uint8_t program, volume;
};
OriginPart OriginPartAt(const uint8_t* origin, int kind, int variant, int slot) {
  // Entries are three bytes: kind 1, variant 2, slot 3 lies at 256 + 384 + 96 + 9 = 745.
  const uint8_t* p = origin + kOriginParts + size_t(kind) * kOriginKindSize + size_t(variant) * kOriginVariantSize +
                     size_t(slot) * 3;
  return {int8_t(p[0]), p[1], p[2]};
}

// Parts of a published segment: entries before the first negative channel, at most 16.
int OriginPartCount(const uint8_t* origin, int kind, int variant) {
  // A source the catalogue lacks counts as having no parts, so ShareStylePoints finds nothing left
  // out and adds nothing for it.
  if (!origin) return 0;
  int n = 0;
  while (n < 16 && OriginPartAt(origin, kind, variant, n).channel >= 0) ++n;
  return n;
}

}  // namespace

LocalPart LocalPartAt(const tagStyleLocal& style, int kind, int variant, int slot) {
  // Kind 1, variant 2, slot 3 lies at 96 + 1536 + 384 + 36 = 2052. The indexes are not checked
  // here; callers keep them below 4, 8 and 16.
  const uint8_t* p = Bytes(style) + kLocalParts + size_t(kind) * kLocalKindSize + size_t(variant) * kLocalVariantSize +
                     size_t(slot) * kLocalPartSize;
  LocalPart part;
  part.sourceKind = int32_t(hm::GetLe32(p));
  part.sourceId = int32_t(hm::GetLe32(p + 4));
  part.sourceVariant = p[8];
  part.channel = p[9];
  part.program = p[10];
  part.volume = p[11];
  return part;
}

int8_t LocalCountByte(const tagStyleLocal& style, int kind) { return int8_t(Bytes(style)[kLocalCounts + kind]); }

int8_t LocalLevel(const tagStyleLocal& style, int kind, int variant) {
  return int8_t(Bytes(style)[kLocalLevels + size_t(kind) * 8 + size_t(variant)]);
}

std::string LocalName(const tagStyleLocal& style) {
  return hm::FieldText(reinterpret_cast<const char*>(Bytes(style) + kLocalName), 40);
}

namespace {

// Walks the parts in table order until visit answers false.
template <class Visit>
void ForEachPart(const tagStyleLocal& style, Visit visit) {
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v < 8; ++v)
      for (int s = 0; s < 16; ++s) {
        LocalPart p = LocalPartAt(style, k, v, s);
        // An end mark closes only this segment's list, and the walk goes on with the next variant;
        // a false from visit ends the whole walk.
        if (p.End()) break;
        if (!visit(p)) return;
      }
}

}  // namespace

uint8_t StyleRuleMask(const tagStyleLocal& style) {
  uint8_t mask = 0;
  int8_t counts[4];
  for (int k = 0; k < 4; ++k) counts[k] = LocalCountByte(style, k);
  if (counts[0] < 4) mask |= 0x01;
  if (counts[1] < 2) mask |= 0x02;
  // Intro and outro counts share one byte, major in the low four bits and minor in the high four:
  // 0x32 means 2 major and 3 minor, which keeps both rules.
  if ((counts[2] & 0x0F) < 2) mask |= 0x04;
  if (((uint8_t(counts[2]) >> 4) & 0x0F) < 2) mask |= 0x08;
  if ((counts[3] & 0x0F) < 2) mask |= 0x10;
  if (((uint8_t(counts[3]) >> 4) & 0x0F) < 2) mask |= 0x20;
  int first = -1;  // 1 published, 0 local
  ForEachPart(style, [&](const LocalPart& p) {
    int published = p.sourceKind == 0 ? 1 : 0;
    // The first part decides what the style should consist of. A later local part in a published
    // style sets 0x40, a published one in a local style 0x80. The walk stops at the first
    // mismatch, so at most one of the two bits is set.
    if (first < 0) first = published;
    if (published == first) return true;
    mask |= published ? 0x80 : 0x40;
    return false;
  });
  return mask;
}

bool StyleIsShare(const tagStyleLocal& style) {
  // A style without parts never reaches the visitor and so counts as a share.
  bool share = true;
  ForEachPart(style, [&](const LocalPart& p) {
    share = p.sourceKind == 0;
    return false;
  });
  return share;
}

int ShareStylePoints(const tagStyleLocal& style) {
  struct Source {
    int32_t id;
    uint8_t variant;
    int count;
  };
  std::vector<int32_t> credited;  // the source styles earlier segments were credited for
  int total = 0;
  for (const auto& seg : kScoredSegments) {
    int k = seg[0], v = seg[1], p = 0;
    std::vector<Source> sources;
    // Once the segment reaches its cap, further parts cannot raise its result, so the loop stops
    // early. The counts are then partial, but the step that measures parts left out is skipped at
    // the cap.
    for (int s = 0; s < 16 && p < STYLE_SHARE_PART_CAP; ++s) {
      LocalPart part = LocalPartAt(style, k, v, s);
      if (part.sourceId == 0) break;
      // A source is a style together with a variant, so two variants of one published style count
      // as two sources.
      auto it = std::find_if(sources.begin(), sources.end(), [&](const Source& x) {
        return x.id == part.sourceId && x.variant == part.sourceVariant;
      });
      if (it != sources.end()) {
        ++it->count;
        // A part changed from its source's part on the same channel.
        if (const uint8_t* origin = OriginOf(part.sourceId))
          for (int e = 0; e < 16; ++e) {
            OriginPart o = OriginPartAt(origin, k, part.sourceVariant, e);
            if (o.channel < 0) break;
            if (uint8_t(o.channel) != part.channel) continue;
            if (o.program != part.program || o.volume != part.volume) p += 5;
            break;
          }
      } else {
        // The first source is free and each further one earns 5: parts from three source segments
        // give 10.
        if (!sources.empty()) p += 5;  // one more source segment
        sources.push_back({part.sourceId, part.sourceVariant, 1});
      }
    }
    if (sources.empty()) continue;
    // The source with the most parts stands for the segment; the strict comparison keeps the
    // earlier one on a tie.
    const Source* main = &sources[0];
    for (const Source& x : sources)
      if (x.count > main->count) main = &x;
    if (p < STYLE_SHARE_PART_CAP) {
      // If the source segment has 6 parts and 4 were taken, the 2 left out earn 10. A negative
      // difference earns nothing.
      int left = OriginPartCount(OriginOf(main->id), k, main->variant) - main->count;
      if (left > 0) p += 5 * left;  // parts of the source segment left out
    }
    bool newStyle = false;
    // Only the style id counts here, not the variant. The first scored segment's main source is
    // recorded without a bonus; a later segment with a main source not yet credited earns 10. The
    // id is recorded even when the cap withholds the bonus, so it cannot earn it in a later
    // segment.
    if (std::find(credited.begin(), credited.end(), main->id) == credited.end()) {
      if (p < STYLE_SHARE_PART_CAP && !credited.empty()) {
        p += 10;
        newStyle = true;
      }
      credited.push_back(main->id);
    }
    int level = LocalLevel(style, k, v);
    // The level bonus needs 51 to 99 percent and is not given on top of the new style bonus.
    if (!newStyle && level > 50 && level < 100) p += 5;
    // A segment at 20 that gains 10 for a new style still adds only 25. Fourteen segments at 25
    // make exactly the 350 of the share cap.
    total += std::min(p, STYLE_SHARE_PART_CAP);
  }
  return std::min(total, STYLE_SHARE_POINTS_CAP);
}

int ShareStyleGenres(const tagStyleLocal& style, uint8_t tags[2]) {
  std::vector<int32_t> ids;
  ForEachPart(style, [&](const LocalPart& p) {
    if (std::find(ids.begin(), ids.end(), p.sourceId) == ids.end()) ids.push_back(p.sourceId);
    // The walk ends once 16 different sources are collected; sources the catalogue lacks take up
    // places too.
    return ids.size() < 16;
  });
  int n = 0;
  tags[0] = tags[1] = 0xFF;
  for (int32_t id : ids) {
    const uint8_t* origin = OriginOf(id);
    if (!origin) continue;
    for (int g = 0; g < 2 && n < 2; ++g) {
      int8_t genre = int8_t(origin[kOriginGenres + size_t(g)]);
      if (genre < 0) continue;
      // Genres past the known tags all become GENRE_OTHERS, so two different ones of that sort
      // fill one tag, as the next line drops repeats.
      uint8_t tag = genre >= GENRE_TAG_COUNT ? GENRE_OTHERS : uint8_t(genre);
      if (std::find(tags, tags + n, tag) != tags + n) continue;
      tags[n++] = tag;
    }
    if (n == 2) break;
  }
  return n;
}

void PutShareStyle(tagStyleShare* record, uint32_t userId, const tagStyleLocal& style) {
  auto* r = reinterpret_cast<uint8_t*>(record);
  const uint8_t* s = Bytes(style);
  hm::PutLe32(r + kShareUser, userId);
  hm::PutLe16(r + kShareTempo, hm::GetLe16(s + kLocalTempo));
  hm::PutLe16(r + kShareMeter, hm::GetLe16(s + kLocalMeter));
  std::memcpy(r + kShareCounts, s + kLocalCounts, 4);
  std::memcpy(r + kShareSegmentBytes, s + kLocalSegmentBytes, 16);
  std::memcpy(r + kShareLevels, s + kLocalLevels, 32);
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v < 8; ++v)
      for (int slot = 0; slot < 16; ++slot) {
        LocalPart p = LocalPartAt(style, k, v, slot);
        // Slots after the end mark are not written, which is why the record must come in zeroed:
        // old bytes there would remain as parts. The source kind is not stored, so only a style
        // made of published parts can be told from its ids.
        if (p.End()) break;
        uint8_t* at = r + kShareParts + size_t(k) * kShareKindSize + size_t(v) * kShareVariantSize +
                      size_t(slot) * kSharePartSize;
        hm::PutLe32(at, uint32_t(p.sourceId));
        at[4] = p.sourceVariant;
        at[5] = p.channel;
        at[6] = p.program;
        at[7] = p.volume;
      }
}

void PutShareTexts(tagStyleShare* record, uint16_t score, const uint8_t genres[2], const std::string& name,
                   const std::string& author, const std::string& description) {
  auto* r = reinterpret_cast<uint8_t*>(record);
  hm::PutLe16(r + kShareScore, score);
  r[kShareGenres] = genres[0];
  r[kShareGenres + 1] = genres[1];
  PutText(r + kShareAuthor, 40, author);
  PutText(r + kShareName, 40, name);
  PutText(r + kShareDescription, 120, description);
}

void InitPublishInfo(tagMakeStyleInfo* record, uint32_t userId, const tagStyleLocal& style) {
  auto* r = reinterpret_cast<uint8_t*>(record);
  const uint8_t* s = Bytes(style);
  std::memset(r, 0, sizeof *record);
  // The size leaves out the first four bytes of the record: 1784 - 4 = 1780.
  hm::PutLe32(r + kMakeRecordSize, 1780);
  hm::PutLe32(r + kMakeUser, userId);
  hm::PutLe16(r + kMakeTempo, hm::GetLe16(s + kLocalTempo));
  hm::PutLe16(r + kMakeMeter, hm::GetLe16(s + kLocalMeter));
  std::memset(r + kMakeGenres, 0xFF, 4);
  std::memset(r + kMakeZeros, 0, 16);
  std::memset(r + kMakeMarks, 0xFF, 8);
  std::memset(r + kMakeParts, 0xFF, kMakePartsSize);
}

void PutPublishTexts(tagMakeStyleInfo* record, const uint8_t genres[4], const std::string& name,
                     const std::string& author, const std::string& description) {
  auto* r = reinterpret_cast<uint8_t*>(record);
  std::memcpy(r + kMakeGenres, genres, 4);
  PutText(r + kMakeAuthor, 40, author);
  PutText(r + kMakeName, 40, name);
  PutText(r + kMakeDescription, 120, description);
}
