// Style data ("KSD"): a compressed style blob restored by Arrangix as a project's style and
// composed, or the uncompressed style string decoded and encoded again by the codec itself.
// Choice byte: bit 0 clear the blob, set the string; bits 1-2 the segment kind composed.
#include <zlib.h>

#include "Compose.h"
#include "FuzzTarget.h"
#include "StarterStyles.h"
#include "StyleData.h"

namespace fuzz {

namespace {

int Uncompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen) {
  return uncompress(dest, destLen, source, sourceLen);
}

// The style's first segment of a kind played by every part it has.
std::vector<tagComposeTrack> PartsOf(const cm::CStyle& style, int32_t id, int kind) {
  std::vector<tagComposeTrack> parts;
  if (style.segments[kind].empty()) return parts;
  const cm::StyleSegment& seg = *style.segments[kind][0];
  if (seg.drumTrack) parts.push_back(StylePart(CM_STYLE_KIND_TEMP, id, kind, seg.number, 9));
  for (const auto& t : seg.variants[0])
    if (parts.size() < 16) parts.push_back(StylePart(CM_STYLE_KIND_TEMP, id, kind, seg.number, t->channel));
  return parts;
}

}  // namespace

void Start() { StartComposer(); }

void Seeds(SeedSink& out) {
  uint8_t kind = 0;
  for (const starter::StarterStyle& s : starter::Catalogue()) {
    out.Add(uint8_t((kind++ % 4) << 1), s.blob);
    cm::CStyleEncoder style(0, int32_t(s.id));
    if (style.Decode(int(s.blob.size()), s.blob.data(), &Uncompress) != 0) continue;
    std::vector<uint8_t> text;
    if (style.EncodeText(text) == 0) out.Add(uint8_t(1 | (kind % 4) << 1), text);
  }
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  if (size < 2 || size > (1 << 20)) return 0;
  const int kind = (data[0] >> 1) & 3;
  if (data[0] & 1) {
    cm::CStyleEncoder style(0, 1);
    if (style.DecodeText(data + 1, size - 1) == 0) {
      std::vector<uint8_t> text;
      style.EncodeText(text);
    }
    return 0;
  }
  const int id = CM_ProjRestoreStyle(int(size - 1), data + 1);
  if (id < 0) return 0;
  cm::CStyleDecoder mine(CM_STYLE_KIND_TEMP, id);
  if (mine.Decode(int(size - 1), data + 1, &Uncompress) == 0) {
    std::vector<tagComposeTrack> parts = PartsOf(mine, id, kind);
    if (!parts.empty()) ComposeSection(uint8_t(kind), mine.meter < 4 ? mine.meter : 0, 2, parts);
  }
  CM_DeleteTempStyle(id);
  return 0;
}
