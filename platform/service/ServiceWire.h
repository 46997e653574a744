// The local service's own reading and writing of the service protocol (requests: a 16-byte
// big-endian header; replies: a 10-byte one), kept apart from the client's code on purpose.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hmservice {

using Bytes = std::vector<uint8_t>;

struct Request {
  uint16_t length = 0, sequence = 0, type = 0, kind = 0;
  uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
  Bytes body;
  uint32_t U32(size_t at) const {
    if (at + 4 > body.size()) return 0;
    return uint32_t(body[at]) | uint32_t(body[at + 1]) << 8 | uint32_t(body[at + 2]) << 16 | uint32_t(body[at + 3]) << 24;
  }
  uint16_t U16(size_t at) const { return at + 2 > body.size() ? 0 : uint16_t(body[at] | body[at + 1] << 8); }
  std::string Text(size_t at, size_t field) const {
    std::string s;
    for (size_t i = at; i < body.size() && i < at + field && body[i]; ++i) s += char(body[i]);
    return s;
  }
  std::string MacHex() const {
    char b[13];
    for (int i = 0; i < 6; ++i) std::snprintf(b + 2 * i, 3, "%02x", mac[i]);
    return b;
  }
};

inline uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Parses one request from bytes; false when the header is short, the magic is wrong or the
// body is not all there. used receives the bytes the request takes.
inline bool ParseRequest(const uint8_t* p, size_t n, Request& r, size_t& used) {
  if (n < 16 || p[0] != 0x7E || p[1] != 0x6E) return false;
  r.length = Be16(p + 2);
  r.sequence = Be16(p + 4);
  r.type = Be16(p + 6);
  r.kind = Be16(p + 8);
  std::memcpy(r.mac, p + 10, 6);
  if (r.length > 8192 || n < 16u + r.length) return false;
  r.body.assign(p + 16, p + 16 + r.length);
  used = 16u + r.length;
  return true;
}

// Little-endian body builder.
struct Body {
  Bytes b;
  Body& u8(uint8_t v) { b.push_back(v); return *this; }
  Body& u16(uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); return *this; }
  Body& u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
  Body& raw(const void* p, size_t n) { auto c = static_cast<const uint8_t*>(p); b.insert(b.end(), c, c + n); return *this; }
  Body& raw(const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
  Body& field(const std::string& s, size_t width) {
    size_t n = s.size() < width - 1 ? s.size() : width - 1;
    b.insert(b.end(), s.begin(), s.begin() + long(n));
    b.insert(b.end(), width - n, 0);
    return *this;
  }
  Body& cstr(const std::string& s) { raw(s.data(), s.size()); return u8(0); }
};

inline Bytes Reply(uint16_t sequence, uint16_t type, uint16_t status, const Bytes& body, int announce = -1) {
  Bytes out(10);
  uint16_t len = announce >= 0 ? uint16_t(announce) : uint16_t(body.size());
  out[0] = 0x7E;
  out[1] = 0x6E;
  out[2] = uint8_t(len >> 8);
  out[3] = uint8_t(len);
  out[4] = uint8_t(sequence >> 8);
  out[5] = uint8_t(sequence);
  out[6] = uint8_t(type >> 8);
  out[7] = uint8_t(type);
  out[8] = uint8_t(status >> 8);
  out[9] = uint8_t(status);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// SHA-256 (libsodium) as hex, for checking login digests against the stored ones.
std::string Sha256HexOf(const std::string& text);

}  // namespace hmservice
