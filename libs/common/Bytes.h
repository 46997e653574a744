// Field readers and writers over byte buffers. Files are little-endian, the service protocol
// big-endian; every read is checked against what is left, and a short read sets the reader's
// failure flag and answers 0 rather than touching memory past the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hm {

// The bytes are combined by shifts, so the result doesn't depend on the machine's byte order and p
// needs no alignment. The caller must guarantee that two bytes are readable.
inline uint16_t GetLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* p) {
  // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
  // not fit a signed int. Bytes 78 56 34 12 give 0x12345678.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t GetLe64(const uint8_t* p) { return uint64_t(GetLe32(p)) | (uint64_t(GetLe32(p + 4)) << 32); }
inline uint16_t GetBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t GetBe24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
inline uint32_t GetBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void PutLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutLe64(uint8_t* p, uint64_t v) { PutLe32(p, uint32_t(v)); PutLe32(p + 4, uint32_t(v >> 32)); }
inline void PutBe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
// Bits 24 to 31 are dropped: 0x01020304 is stored as 02 03 04.
inline void PutBe24(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 16); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v); }
inline void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

enum class Endian { Little, Big };

// Bounded reader. After any short read ok() is false and every later read answers 0.
class ByteReader {
 public:
  // The reader borrows the buffer, which must outlive it. A null pointer counts as an empty buffer
  // whatever size is given.
  ByteReader(const void* data, size_t size, Endian endian = Endian::Little)
      : p_(static_cast<const uint8_t*>(data)), size_(data ? size : 0), endian_(endian) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t left() const { return ok_ ? size_ - pos_ : 0; }
  // Unchecked: confirm the length with Has before using the pointer, then call Skip to move past
  // those bytes.
  const uint8_t* here() const { return p_ + pos_; }

  // Comparing n with the remainder, not pos_ + n with size_, keeps a huge n from wrapping round. A
  // false answer doesn't set the failure flag.
  bool Has(size_t n) const { return ok_ && n <= size_ - pos_; }
  bool Seek(size_t pos) {
    // Seeking to exactly size_ is allowed and leaves nothing to read. A failed reader can't be
    // revived by seeking back.
    if (!ok_ || pos > size_) return ok_ = false;
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n)) return ok_ = false;
    pos_ += n;
    return true;
  }
  uint8_t U8() { return Has(1) ? p_[pos_++] : Fail<uint8_t>(); }
  int8_t I8() { return int8_t(U8()); }
  uint16_t U16() {
    if (!Has(2)) return Fail<uint16_t>();
    uint16_t v = endian_ == Endian::Little ? GetLe16(p_ + pos_) : GetBe16(p_ + pos_);
    pos_ += 2;
    return v;
  }
  int16_t I16() { return int16_t(U16()); }
  uint32_t U32() {
    if (!Has(4)) return Fail<uint32_t>();
    uint32_t v = endian_ == Endian::Little ? GetLe32(p_ + pos_) : GetBe32(p_ + pos_);
    pos_ += 4;
    return v;
  }
  int32_t I32() { return int32_t(U32()); }
  uint64_t U64() {
    if (!Has(8)) return Fail<uint64_t>();
    uint64_t v;
    if (endian_ == Endian::Little) {
      v = GetLe64(p_ + pos_);
    } else {
      // The high word comes first in big-endian data, so it is read from the lower address.
      v = (uint64_t(GetBe32(p_ + pos_)) << 32) | GetBe32(p_ + pos_ + 4);
    }
    pos_ += 8;
    return v;
  }
  float F32() {
    uint32_t u = U32();
    float f;
    // The bits are copied unchanged, so a short read, which yields integer 0, becomes 0.0.
    std::memcpy(&f, &u, 4);
    return f;
  }
  double F64() {
    uint64_t u = U64();
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  bool Bytes(void* out, size_t n) {
    // On failure nothing is copied and out keeps its old contents; the position stays put too.
    if (!Has(n)) return ok_ = false;
    if (n) std::memcpy(out, p_ + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  template <typename T>
  T Fail() {
    // The flag is never set back to true, so a caller can read several fields and test ok() once
    // at the end.
    ok_ = false;
    return T(0);
  }
  const uint8_t* p_;
  size_t size_;
  // Stays within 0..size_, which the subtractions in left() and Has() rely on.
  size_t pos_ = 0;
  bool ok_ = true;
  Endian endian_;
};

// Appending writer over a growing buffer.
class ByteWriter {
 public:
  explicit ByteWriter(Endian endian = Endian::Little) : endian_(endian) {}

  // This is the live buffer, not a copy; later writes may reallocate it and invalidate pointers
  // into it.
  std::vector<uint8_t>& data() { return buf_; }
  const std::vector<uint8_t>& data() const { return buf_; }
  size_t size() const { return buf_.size(); }

  void U8(uint8_t v) { buf_.push_back(v); }
  void I8(int8_t v) { U8(uint8_t(v)); }
  void U16(uint16_t v) {
    uint8_t b[2];
    endian_ == Endian::Little ? PutLe16(b, v) : PutBe16(b, v);
    Bytes(b, 2);
  }
  void I16(int16_t v) { U16(uint16_t(v)); }
  void U32(uint32_t v) {
    uint8_t b[4];
    endian_ == Endian::Little ? PutLe32(b, v) : PutBe32(b, v);
    Bytes(b, 4);
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void U64(uint64_t v) {
    // U32 orders the bytes within each half, so only the order of the halves is chosen here.
    if (endian_ == Endian::Little) {
      U32(uint32_t(v));
      U32(uint32_t(v >> 32));
    } else {
      U32(uint32_t(v >> 32));
      U32(uint32_t(v));
    }
  }
  void F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  void F64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    U64(u);
  }
  // The source must not lie inside this writer's own buffer, because inserting may move it.
  void Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  void Zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }
  // Overwrites a 32-bit field written earlier (lengths known only at the end).
  void PatchU32(size_t at, uint32_t v) {
    // The four bytes at this offset must already exist, as nothing is checked or appended. Note
    // size() before writing a placeholder U32, then pass that offset here.
    endian_ == Endian::Little ? PutLe32(&buf_[at], v) : PutBe32(&buf_[at], v);
  }

 private:
  std::vector<uint8_t> buf_;
  Endian endian_;
};

}  // namespace hm
