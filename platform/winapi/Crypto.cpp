/*
 * Encrypts with a ChaCha20 keystream and authenticates with a Poly1305 tag. Sealing encrypts first
 * and tags the ciphertext; opening recomputes that tag over the ciphertext and decrypts after it
 * has matched. Keystream block 0 is spent on the one-time Poly1305 key, so message data starts at
 * counter 1. No state is kept between calls, so the caller must supply a nonce that has not been
 * used before under the same key.
 */
#include "Crypto.h"

#include <cstring>
#include <vector>

namespace winapi {
namespace {

// c must lie in 1 to 31: a count of 0 would shift right by 32, which is undefined for a 32-bit
// value.
uint32_t Rotl(uint32_t v, int c) { return (v << c) | (v >> (32 - c)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Mixes a copy of the state and then adds the input words back. Without that last addition the
// mixing could be run backwards from the output to the key.
void Block(const uint32_t in[16], uint8_t out[64]) {
  uint32_t x[16];
  std::memcpy(x, in, sizeof x);
  auto qr = [&](int a, int b, int c, int d) {
    x[a] += x[b]; x[d] ^= x[a]; x[d] = Rotl(x[d], 16);
    x[c] += x[d]; x[b] ^= x[c]; x[b] = Rotl(x[b], 12);
    x[a] += x[b]; x[d] ^= x[a]; x[d] = Rotl(x[d], 8);
    x[c] += x[d]; x[b] ^= x[c]; x[b] = Rotl(x[b], 7);
  };
  // Each pass is one round over the columns and one over the diagonals of the 4x4 state, 20 rounds
  // in all.
  for (int i = 0; i < 10; ++i) {
    qr(0, 4, 8, 12); qr(1, 5, 9, 13); qr(2, 6, 10, 14); qr(3, 7, 11, 15);
    qr(0, 5, 10, 15); qr(1, 6, 11, 12); qr(2, 7, 8, 13); qr(3, 4, 9, 14);
  }
  for (int i = 0; i < 16; ++i) Put32(out + 4 * i, x[i] + in[i]);
}

}  // namespace

// XOR with the keystream is its own inverse, so the same call encrypts and decrypts. Each byte is
// read before its place is written, so in and out may be the same buffer.
void ChaCha20(const uint8_t key[32], uint32_t counter, const uint8_t nonce[12], const uint8_t* in, uint8_t* out,
              size_t n) {
  // Words 4 to 11 take the key, word 12 the block counter and words 13 to 15 the nonce.
  uint32_t st[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 8; ++i) st[4 + i] = Le32(key + 4 * i);
  st[12] = counter;
  for (int i = 0; i < 3; ++i) st[13 + i] = Le32(nonce + 4 * i);
  uint8_t ks[64];
  for (size_t off = 0; off < n; off += 64) {
    Block(st, ks);
    // The counter has 32 bits, so the keystream repeats after 2^32 blocks of 64 bytes (256 GiB).
    ++st[12];
    // The last block may be partial: with n = 100, the pass at offset 64 uses 36 keystream bytes.
    size_t k = n - off < 64 ? n - off : 64;
    for (size_t i = 0; i < k; ++i) out[off + i] = in[off + i] ^ ks[i];
  }
}

// Poly1305 with 26-bit limbs.
void Poly1305(const uint8_t key[32], const uint8_t* m, size_t n, uint8_t tag[16]) {
  // Splits r into limbs starting at bits 0, 26, 52, 78 and 104; byte 3 shifted by 2, for instance,
  // is bit 26. The masks also clear the bits that Poly1305 requires to be zero in r.
  uint32_t r0 = Le32(key) & 0x3ffffff, r1 = (Le32(key + 3) >> 2) & 0x3ffff03, r2 = (Le32(key + 6) >> 4) & 0x3ffc0ff,
           r3 = (Le32(key + 9) >> 6) & 0x3f03fff, r4 = (Le32(key + 12) >> 8) & 0x00fffff;
  // Modulo 2^130 - 5, 2^130 equals 5, so products that pass the top limb come back at the bottom
  // times 5.
  uint32_t s1 = r1 * 5, s2 = r2 * 5, s3 = r3 * 5, s4 = r4 * 5;
  uint32_t h0 = 0, h1 = 0, h2 = 0, h3 = 0, h4 = 0;
  while (n > 0) {
    uint8_t blk[17] = {0};
    size_t k = n < 16 ? n : 16;
    std::memcpy(blk, m, k);
    // The 1 after the data marks where the block ends, so a short block differs from one filled up
    // with zeros. For a full block it lands in blk[16], which is bit 128, or bit 24 of h4.
    blk[k] = 1;
    m += k;
    n -= k;
    h0 += Le32(blk) & 0x3ffffff;
    h1 += (Le32(blk + 3) >> 2) & 0x3ffffff;
    h2 += (Le32(blk + 6) >> 4) & 0x3ffffff;
    h3 += (Le32(blk + 9) >> 6) & 0x3ffffff;
    h4 += (Le32(blk + 12) >> 8) | (uint32_t(blk[16]) << 24);
    uint64_t d0 = uint64_t(h0) * r0 + uint64_t(h1) * s4 + uint64_t(h2) * s3 + uint64_t(h3) * s2 + uint64_t(h4) * s1;
    uint64_t d1 = uint64_t(h0) * r1 + uint64_t(h1) * r0 + uint64_t(h2) * s4 + uint64_t(h3) * s3 + uint64_t(h4) * s2;
    uint64_t d2 = uint64_t(h0) * r2 + uint64_t(h1) * r1 + uint64_t(h2) * r0 + uint64_t(h3) * s4 + uint64_t(h4) * s3;
    uint64_t d3 = uint64_t(h0) * r3 + uint64_t(h1) * r2 + uint64_t(h2) * r1 + uint64_t(h3) * r0 + uint64_t(h4) * s4;
    uint64_t d4 = uint64_t(h0) * r4 + uint64_t(h1) * r3 + uint64_t(h2) * r2 + uint64_t(h3) * r1 + uint64_t(h4) * r0;
    // Carries bring the limbs back to about 26 bits so the next block's products fit 64 bits. h1
    // may stay slightly larger, which the carry pass after the loop settles.
    uint32_t c = uint32_t(d0 >> 26); h0 = uint32_t(d0) & 0x3ffffff;
    d1 += c; c = uint32_t(d1 >> 26); h1 = uint32_t(d1) & 0x3ffffff;
    d2 += c; c = uint32_t(d2 >> 26); h2 = uint32_t(d2) & 0x3ffffff;
    d3 += c; c = uint32_t(d3 >> 26); h3 = uint32_t(d3) & 0x3ffffff;
    d4 += c; c = uint32_t(d4 >> 26); h4 = uint32_t(d4) & 0x3ffffff;
    h0 += c * 5; c = h0 >> 26; h0 &= 0x3ffffff;
    h1 += c;
  }
  uint32_t c = h1 >> 26; h1 &= 0x3ffffff;
  h2 += c; c = h2 >> 26; h2 &= 0x3ffffff;
  h3 += c; c = h3 >> 26; h3 &= 0x3ffffff;
  h4 += c; c = h4 >> 26; h4 &= 0x3ffffff;
  h0 += c * 5; c = h0 >> 26; h0 &= 0x3ffffff;
  h1 += c;
  // g becomes h + 5 - 2^130, that is h minus the modulus.
  uint32_t g0 = h0 + 5; c = g0 >> 26; g0 &= 0x3ffffff;
  uint32_t g1 = h1 + c; c = g1 >> 26; g1 &= 0x3ffffff;
  uint32_t g2 = h2 + c; c = g2 >> 26; g2 &= 0x3ffffff;
  uint32_t g3 = h3 + c; c = g3 >> 26; g3 &= 0x3ffffff;
  uint32_t g4 = h4 + c - (1u << 26);
  // Bit 31 of g4 is set when h was below the modulus; the mask is then 0 and h stays. Otherwise
  // the mask is all ones and g replaces h. Both cases run the same instructions.
  uint32_t mask = (g4 >> 31) - 1;
  g0 &= mask; g1 &= mask; g2 &= mask; g3 &= mask; g4 &= mask;
  mask = ~mask;
  h0 = (h0 & mask) | g0; h1 = (h1 & mask) | g1; h2 = (h2 & mask) | g2; h3 = (h3 & mask) | g3; h4 = (h4 & mask) | g4;
  // Packs five 26-bit limbs into four 32-bit words; bits from 128 up fall away.
  h0 = (h0 | (h1 << 26)) & 0xffffffff;
  h1 = ((h1 >> 6) | (h2 << 20)) & 0xffffffff;
  h2 = ((h2 >> 12) | (h3 << 14)) & 0xffffffff;
  h3 = ((h3 >> 18) | (h4 << 8)) & 0xffffffff;
  // Adds the key's second half modulo 2^128; the carry out of the last word is dropped.
  uint64_t f = uint64_t(h0) + Le32(key + 16); h0 = uint32_t(f);
  f = uint64_t(h1) + Le32(key + 20) + (f >> 32); h1 = uint32_t(f);
  f = uint64_t(h2) + Le32(key + 24) + (f >> 32); h2 = uint32_t(f);
  f = uint64_t(h3) + Le32(key + 28) + (f >> 32); h3 = uint32_t(f);
  Put32(tag, h0); Put32(tag + 4, h1); Put32(tag + 8, h2); Put32(tag + 12, h3);
}

namespace {
// Poly1305 takes the first 32 bytes of keystream block 0 as its key; the rest of otk goes unused.
void MacData(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad, size_t aadLen, const uint8_t* c,
             size_t n, uint8_t tag[16]) {
  uint8_t zeros[64] = {0}, otk[64];
  ChaCha20(key, 0, nonce, zeros, otk, 64);
  std::vector<uint8_t> mac;
  // Fills up to a multiple of 16 and adds nothing when already there: 20 bytes become 32, 16 stay
  // 16.
  auto pad = [&]() { while (mac.size() % 16) mac.push_back(0); };
  mac.insert(mac.end(), aad, aad + aadLen);
  pad();
  mac.insert(mac.end(), c, c + n);
  pad();
  uint8_t lens[16];
  // Both lengths go in as 64-bit little-endian values, so moving bytes between the associated data
  // and the ciphertext changes the tag.
  for (int i = 0; i < 8; ++i) lens[i] = uint8_t(uint64_t(aadLen) >> (8 * i));
  for (int i = 0; i < 8; ++i) lens[8 + i] = uint8_t(uint64_t(n) >> (8 * i));
  mac.insert(mac.end(), lens, lens + 16);
  Poly1305(otk, mac.data(), mac.size(), tag);
}
}  // namespace

void AeadSeal(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad, size_t aadLen, const uint8_t* plain,
              size_t n, uint8_t* out, uint8_t tag[16]) {
  ChaCha20(key, 1, nonce, plain, out, n);
  // Must follow the encryption, as the tag covers the ciphertext in out.
  MacData(key, nonce, aad, aadLen, out, n, tag);
}

bool AeadOpen(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad, size_t aadLen,
              const uint8_t* cipher, size_t n, const uint8_t tag[16], uint8_t* out) {
  uint8_t want[16];
  MacData(key, nonce, aad, aadLen, cipher, n, want);
  uint8_t diff = 0;
  // Gathers the differences of all 16 bytes instead of stopping at the first, so the time taken
  // does not tell where the tags part.
  for (int i = 0; i < 16; ++i) diff |= uint8_t(want[i] ^ tag[i]);
  if (diff) return false;
  ChaCha20(key, 1, nonce, cipher, out, n);
  return true;
}

}  // namespace winapi
