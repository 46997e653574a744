// Decoded styles and the "KSD" style data codec.
#include <algorithm>
#include <cstring>

#include "StyleData.h"

namespace arrangix {

// Holds a style as four lists of numbered segments and turns it to and from one byte string with a
// 16-byte header. Decode uncompresses a blob into a work buffer and hands it to DecodeText, which
// reads the track blocks through CTemplateTrack::Parse. EncodeText walks the same lists in the
// same order through CTemplateTrack::Write, and Encode compresses the result. Reader and writer
// must change together, since both rely on the same byte order and counts. A failed decode leaves
// the style empty.
CStyle::~CStyle() = default;

// kind and id keep their values, so the object can be decoded into again. Pointers obtained from
// FindSegment are dangling afterwards.
void CStyle::Clear() {
  for (auto& list : segments) list.clear();
  format = 1;
  division = kTicksPerQuarter;
  tempo = 0;
  meter = kMeterNotSet;
  clocksPerClick = 24;
  thirtySecondsPerQuarter = 8;
}

// The first match wins if a number occurs twice. The style keeps ownership of the result.
StyleSegment* CStyle::FindSegment(int segmentKind, int number) const {
  if (segmentKind < 0 || segmentKind > 3) return nullptr;
  for (const auto& s : segments[segmentKind])
    if (s->number == number) return s.get();
  return nullptr;
}

// *position moves on success alone; after an error the buffer may hold part of a header.
int CStyle::WriteSongHeader(int capacity, uint8_t* buffer, uint32_t* position, int trackCount,
                            int tempoGiven) const {
  if (capacity < 0 || size_t(capacity) < *position + 26) return kErrNoRoom;
  BoundedWriter w(buffer, size_t(capacity), *position);
  w.Bytes("MThd", 4);
  w.Be32(6);
  w.Be16(format);
  // The conductor track written here counts as one more.
  w.Be16(uint16_t(trackCount + 1));
  w.Be16(division);
  w.Bytes("MTrk", 4);
  size_t lengthAt = w.pos();
  w.Be32(0);
  int32_t t = tempoGiven > 0 ? tempoGiven : tempo;
  if (t <= 0) t = 500000;
  // The tempo event has three data bytes, so a larger value would lose its top bits.
  if (t > 0xFFFFFF) t = 0xFFFFFF;
  const uint8_t tempoEvent[] = {0x00, 0xFF, 0x51, 0x03};
  w.Bytes(tempoEvent, 4);
  w.Be24(uint32_t(t));
  // kMeterNotSet is 4, so a style without a meter stops here, which also keeps the table index
  // within 0 to 3.
  if (meter > 3) return kErrBadEvent;
  static const uint8_t kNum[4] = {4, 3, 2, 6};
  // MIDI stores the denominator as a power of two: meter 3 gives 6 and 3, which is 6/8.
  static const uint8_t kPow[4] = {2, 2, 2, 3};
  const uint8_t sig[] = {0x00, 0xFF, 0x58, 0x04, kNum[meter], kPow[meter], clocksPerClick, thirtySecondsPerQuarter};
  w.Bytes(sig, sizeof sig);
  if (w.room() < 4) return kErrNoRoom;
  const uint8_t eot[] = {0x00, 0xFF, 0x2F, 0x00};
  w.Bytes(eot, 4);
  if (!w.ok()) return kErrNoRoom;
  // From position 0, lengthAt is 18 and the end is 41, so the chunk length is 41 - 18 - 4 = 19.
  w.PatchBe32(lengthAt, uint32_t(w.pos() - lengthAt - 4));
  *position = uint32_t(w.pos());
  return 0;
}

namespace {

// Reads one track block: 2-byte length, 4-byte count, the event bytes.
int ReadTrackBlock(const uint8_t* text, size_t size, size_t* pos, std::unique_ptr<CTemplateTrack>& out) {
  // The unsigned subtraction needs *pos <= size, which DecodeText keeps by testing pos before each
  // byte it takes.
  if (size - *pos < 6) return kErrBadData;
  const uint8_t* p = text + *pos;
  int32_t fieldLength = (p[0] << 8) | p[1];
  uint32_t count = (uint32_t(p[2]) << 24) | (uint32_t(p[3]) << 16) | (uint32_t(p[4]) << 8) | p[5];
  *pos += 6;
  if (count > size - *pos) return kErrBadData;
  out = std::make_unique<CTemplateTrack>();
  out->length = fieldLength;
  int start = int(*pos);
  // The next block starts at end, wherever Parse stops, so a damaged body does not shift the
  // blocks after it.
  int end = start + int(count);
  int at = start;
  out->Parse(end, text, &at, kTicksPerQuarter);  // a damaged body keeps what was read
  // Parse sets length to the tick of the last event, without the silence before the end of track.
  // With the last event at 700 and a field of 768, the 768 wins.
  out->length = std::max(out->length, fieldLength);
  *pos = size_t(end);
  return 0;
}

}  // namespace

int CStyleDecoder::DecodeText(const uint8_t* text, size_t size) {
  Clear();
  auto failed = [&](int code) {
    Clear();
    return code;
  };
  if (size < 16 || std::memcmp(text, "KSD", 3) != 0) return failed(kErrBadData);
  uint32_t rest = (uint32_t(text[4]) << 24) | (uint32_t(text[5]) << 16) | (uint32_t(text[6]) << 8) | text[7];
  // Added in 64 bits because rest + 8 could wrap in 32. Bytes beyond the stated size are then
  // ignored.
  if (uint64_t(rest) + 8 > size) return failed(kErrNoRoom);
  size = size_t(rest) + 8;
  meter = text[8];
  clocksPerClick = text[9];
  thirtySecondsPerQuarter = text[10];
  int kinds = text[11];
  int variantsLow = text[12];
  tempo = int32_t((text[13] << 16) | (text[14] << 8) | text[15]);
  // These limits match segments[4] and variants[8], which the loops below index.
  if (kinds > 4 || variantsLow > 8) return failed(kErrBadData);
  size_t pos = 16;
  for (int k = 0; k < kinds; ++k) {
    if (pos >= size) return failed(kErrBadData);
    int count = text[pos++];
    for (int i = 0; i < count; ++i) {
      if (pos >= size) return failed(kErrBadData);
      auto seg = std::make_unique<StyleSegment>();
      seg->number = text[pos++];
      // Kinds 2 and 3 have two variants whatever the header says; their lengths are kept apart as
      // length and minorLength.
      int variants = k < 2 ? variantsLow : 2;
      for (int v = 0; v < variants; ++v) {
        if (pos >= size) return failed(kErrBadData);
        int tracks = text[pos++];
        for (int t = 0; t < tracks; ++t) {
          std::unique_ptr<CTemplateTrack> track;
          if (int r = ReadTrackBlock(text, size, &pos, track)) return failed(r);
          if (k < 2 || v == 0) seg->length = std::max(seg->length, track->length);
          else seg->minorLength = std::max(seg->minorLength, track->length);
          seg->variants[v].push_back(std::move(track));
        }
      }
      // The marker is only peeked at: if it does not match, these bytes belong to the next segment
      // or the next kind's count.
      if (k < 2 && size - pos >= 2 && text[pos] == 0xFF && text[pos + 1] == 0x01) {
        pos += 2;
        std::unique_ptr<CTemplateTrack> track;
        if (int r = ReadTrackBlock(text, size, &pos, track)) return failed(r);
        if (track->program == kNotSet) track->program = 0;
        seg->length = std::max(seg->length, track->length);
        seg->drumTrack = std::move(track);
      }
      segments[k].push_back(std::move(seg));
    }
  }
  return 0;
}

int CStyleDecoder::Decode(int length, const uint8_t* blob, ZCompressFn uncompressFn) {
  Clear();
  if (!uncompressFn || !blob || length <= 0) return kErrBadData;
  // Left uninitialised: only what uncompress writes is read.
  std::unique_ptr<uint8_t[]> work(new uint8_t[kWorkBufferSize]);
  // Goes in as the room in work and comes back as the bytes written. An error code from
  // uncompressFn is returned unchanged.
  unsigned long size = kWorkBufferSize;
  int r = uncompressFn(work.get(), &size, blob, (unsigned long)length);
  if (r != 0) return r;
  return DecodeText(work.get(), size);
}

int CStyleEncoder::EncodeText(std::vector<uint8_t>& out) const {
  out.assign(kWorkBufferSize, 0);
  BoundedWriter w(out.data(), kMaxStyleText, 0);
  w.Bytes("KSD", 3);
  w.U8(1);
  w.Be32(0);
  w.U8(meter);
  w.U8(clocksPerClick);
  w.U8(thirtySecondsPerQuarter);
  w.U8(4);
  // Variants at or above this number are not written, even if they hold tracks.
  int low = std::clamp<int32_t>(variantCount, 0, 8);
  w.U8(uint8_t(low));
  w.Be24(uint32_t(std::max(tempo, 0)) & 0xFFFFFF);
  auto trackBlock = [&](const CTemplateTrack& t) {
    w.Be16(uint16_t(std::clamp<int32_t>(t.length, 0, 0xFFFF)));
    if (!w.ok()) return;
    uint32_t at = uint32_t(w.pos());
    if (t.Write(int(kMaxStyleText), out.data(), &at, false) != 0) {
      // Write uses a writer of its own on the same buffer, so w has to be rebuilt afterwards, here
      // with no room and below at the new position.
      w = BoundedWriter(out.data(), 0, 1);  // mark failed
      w.U8(0);
      return;
    }
    w = BoundedWriter(out.data(), kMaxStyleText, at);
  };
  for (int k = 0; k < 4 && w.ok(); ++k) {
    // Counts are single bytes: segments after the 255th are left out, and the loop stops there to
    // agree with the count.
    w.U8(uint8_t(std::min<size_t>(segments[k].size(), 255)));
    size_t n = 0;
    for (const auto& sp : segments[k]) {
      if (++n > 255) break;
      const StyleSegment& s = *sp;
      w.U8(s.number);
      int variants = k < 2 ? low : 2;
      for (int v = 0; v < variants; ++v) {
        size_t count = std::min<size_t>(s.variants[v].size(), 255);
        w.U8(uint8_t(count));
        for (size_t i = 0; i < count && w.ok(); ++i) trackBlock(*s.variants[v][i]);
      }
      if (k < 2 && s.drumTrack) {
        w.U8(0xFF);
        w.U8(0x01);
        trackBlock(*s.drumTrack);
      }
      if (!w.ok()) break;
    }
  }
  if (!w.ok()) {
    out.clear();
    return kErrNoRoom;
  }
  size_t size = w.pos();
  // The size field leaves out the first 8 bytes. A style without segments takes 16 + 4 = 20 bytes
  // and stores 12.
  uint32_t rest = uint32_t(size - 8);
  out[4] = uint8_t(rest >> 24);
  out[5] = uint8_t(rest >> 16);
  out[6] = uint8_t(rest >> 8);
  out[7] = uint8_t(rest);
  out.resize(size);
  return 0;
}

int CStyleEncoder::Encode(uint8_t* output, uint32_t* length, ZCompressFn compressFn) const {
  if (!length) return kErrNoRoom;
  // The capacity is saved before *length is zeroed, so every later error return reports a length
  // of 0.
  uint32_t capacity = *length;
  *length = 0;
  if (!compressFn || !output) return kErrNoRoom;
  std::vector<uint8_t> text;
  if (int r = EncodeText(text)) return r;
  unsigned long size = capacity;
  int r = compressFn(output, &size, text.data(), (unsigned long)text.size());
  if (r != 0) return r;
  *length = uint32_t(size);
  return 0;
}

}  // namespace arrangix
