/*
 * Turns Base64 text into bytes: each group of four characters is packed into a 24-bit value and
 * cut into up to three bytes. Empty text succeeds with no bytes.
 */
#include "NetEncoding.h"

namespace vcl {

bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  if (text.size() % 4) return false;
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  out.reserve(text.size() / 4 * 3);
  for (size_t at = 0; at < text.size(); at += 4) {
    bool last = at + 4 == text.size();
    int pad = 0;
    // Only the final group may carry padding; an "=" anywhere else reaches digit() and fails.
    // "QQ==" has pad 2 and packs to 0x410000, so the single byte 0x41 comes out.
    if (last) pad = text[at + 3] == '=' ? (text[at + 2] == '=' ? 2 : 1) : 0;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      int d = k >= 4 - pad ? 0 : digit(text[at + size_t(k)]);
      if (d < 0) {
        out.clear();
        return false;
      }
      v = v << 6 | uint32_t(d);
    }
    // The bits the padding leaves over must be zero, so each text has one decoding.
    if ((pad == 1 && (v & 0xFF)) || (pad == 2 && (v & 0xFFFF))) {
      out.clear();
      return false;
    }
    out.push_back(uint8_t(v >> 16));
    if (pad < 2) out.push_back(uint8_t(v >> 8));
    if (pad < 1) out.push_back(uint8_t(v));
  }
  return true;
}

}  // namespace vcl
