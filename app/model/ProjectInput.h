// The project readers' input: little-endian fields read from an open project file, never past
// the end the reader is given. A read that does not fit, or a failed read of the file, sets
// the failed flag; from then on every read answers 0 and nothing more is taken from the file,
// so a reader runs to its end and reports the damage once. Files come from other machines:
// counts are to be tested with Holds before they size anything.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace model {

class ProjectInput {
 public:
  // Reads file from its current position; end is the offset no read may pass (the length of
  // the file as its header gives it).
  ProjectInput(std::FILE* file, uint64_t end);

  bool failed() const { return failed_; }
  // The offset reached: after a whole body, the end of the main program's part.
  uint64_t pos() const { return pos_; }
  uint64_t left() const { return failed_ || pos_ >= end_ ? 0 : end_ - pos_; }
  // Whether count records of each bytes fit in what is left; when not, the input fails.
  bool Holds(uint64_t count, uint64_t each);
  void Fail() { failed_ = true; }

  uint8_t U8();
  int8_t I8() { return int8_t(U8()); }
  uint16_t U16();
  int16_t I16() { return int16_t(U16()); }
  uint32_t U32();
  int32_t I32() { return int32_t(U32()); }
  float F32();
  // n bytes into out; false (and failed) when they are not there. out may be null to skip.
  bool Bytes(void* out, size_t n);
  bool Skip(uint64_t n);

 private:
  std::FILE* file_;
  uint64_t pos_;
  uint64_t end_;
  bool failed_ = false;
};

}  // namespace model
