// UTF-16 to UTF-8, header-only so that the system layer below the common archive can use it too.
// An unpaired surrogate becomes U+FFFD.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace hm {

inline void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The n units of s, or up to its first NUL when n is npos.
inline std::string Utf16ToUtf8(const char16_t* s, size_t n = std::string::npos) {
  std::string out;
  if (!s) return out;
  const bool toNul = n == std::string::npos;
  for (size_t i = 0; toNul ? s[i] != 0 : i < n; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && (toNul || i + 1 < n) && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace hm
