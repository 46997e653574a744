/*
 * Cuts and copies text for fixed-size fields and reads it back: both CopyToField forms cut through
 * Utf8CutLength, and FieldText leaves the padding out again.
 */
#include "Text.h"

#include <cstring>

namespace hm {

// With the bytes 'a', 0xC3, 0xA9 and max 2, text[2] is a continuation byte, so the cut falls back
// to 1 and the split character is dropped whole.
size_t Utf8CutLength(const char* text, size_t len, size_t max) {
  if (len <= max) return len;
  size_t cut = max;
  // Step back over continuation bytes so the cut falls before a lead byte.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

size_t CopyToField(char* field, size_t fieldSize, const char* text) {
  if (!field || fieldSize == 0) return 0;
  size_t len = text ? std::strlen(text) : 0;
  size_t keep = Utf8CutLength(text ? text : "", len, fieldSize - 1);
  if (keep) std::memcpy(field, text, keep);
  std::memset(field + keep, 0, fieldSize - keep);
  return keep;
}

size_t CopyToField(char* field, size_t fieldSize, const std::string& text) {
  return CopyToField(field, fieldSize, text.c_str());
}

std::string FieldText(const char* field, size_t fieldSize) {
  if (!field) return {};
  const void* nul = std::memchr(field, 0, fieldSize);
  size_t len = nul ? size_t(static_cast<const char*>(nul) - field) : fieldSize;
  return std::string(field, len);
}

}  // namespace hm
