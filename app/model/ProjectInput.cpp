/*
 * Fields of every width go through Bytes, which has Holds check the room before fread and moves
 * pos_ by what arrived, so pos_ and the file position advance together.
 */
#include "ProjectInput.h"

#include <algorithm>
#include <cstring>

#include "Bytes.h"

namespace model {

ProjectInput::ProjectInput(std::FILE* file, uint64_t end) : file_(file), end_(end) {
  long at = file ? std::ftell(file) : -1;
  pos_ = at < 0 ? 0 : uint64_t(at);
  if (at < 0) failed_ = true;
}

bool ProjectInput::Holds(uint64_t count, uint64_t each) {
  uint64_t room = left();
  // Dividing the room avoids an overflow of count * each: with 10 bytes left, 10 / 4 is 2, so
  // three 4-byte records fail.
  bool fits = !failed_ && (each == 0 || count <= room / each);
  if (!fits) failed_ = true;
  return fits;
}

bool ProjectInput::Bytes(void* out, size_t n) {
  if (n == 0) return !failed_;
  if (!Holds(n, 1)) return false;
  uint8_t scratch[256];
  size_t done = 0;
  while (done < n) {
    // Without out, the bytes pass through scratch: 600 go as 256, 256 and 88.
    size_t chunk = out ? n - done : std::min(n - done, sizeof scratch);
    uint8_t* to = out ? static_cast<uint8_t*>(out) + done : scratch;
    size_t got = std::fread(to, 1, chunk, file_);
    done += got;
    pos_ += got;
    if (got != chunk) {
      failed_ = true;
      return false;
    }
  }
  return true;
}

bool ProjectInput::Skip(uint64_t n) {
  if (!Holds(n, 1)) return false;
  // fseek can succeed past the file's real end; a later read then fails.
  if (std::fseek(file_, long(n), SEEK_CUR) != 0) {
    failed_ = true;
    return false;
  }
  pos_ += n;
  return true;
}

uint8_t ProjectInput::U8() {
  uint8_t b = 0;
  return Bytes(&b, 1) ? b : 0;
}

uint16_t ProjectInput::U16() {
  uint8_t b[2];
  return Bytes(b, 2) ? hm::GetLe16(b) : 0;
}

uint32_t ProjectInput::U32() {
  uint8_t b[4];
  return Bytes(b, 4) ? hm::GetLe32(b) : 0;
}

float ProjectInput::F32() {
  uint32_t u = U32();
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace model
