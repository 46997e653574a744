// SHA-256 (FIPS 180-4), for the login digest.
#pragma once
#include <cstddef>
#include <cstdint>

namespace wirelo {

struct Sha256 {
  uint32_t state[8];
  uint64_t bits;
  uint8_t block[64];
  size_t used;
};

void Sha256Init(Sha256& s);
void Sha256Update(Sha256& s, const void* data, size_t size);
void Sha256Final(Sha256& s, uint8_t out[32]);
// Digest of a zero-terminated text as 64 lower-case hexadecimal characters and a zero.
int Sha256Hex(const char* text, char out[65]);
// The login digest: the hex digest of the hex digest of the password.
void LoginDigest(const char* password, char out[65]);

}  // namespace wirelo
