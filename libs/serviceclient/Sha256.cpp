/*
 * Hashes text with libsodium and writes it as hexadecimal; LoginDigest runs that twice.
 */
#include "Sha256.h"

#include <sodium.h>

#include <cstring>

namespace wirelo {

int Sha256Hex(const char* text, char out[65]) {
  static const bool ready = sodium_init() >= 0;
  out[0] = 0;
  if (!ready) return -1;
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(text ? text : ""), text ? std::strlen(text) : 0);
  sodium_bin2hex(out, 65, d, sizeof d);
  return 0;
}

void LoginDigest(const char* password, char out[65]) {
  char first[65];
  Sha256Hex(password, first);
  // The second pass hashes the 64 hexadecimal characters of the first, not its 32 raw bytes.
  Sha256Hex(first, out);
  sodium_memzero(first, sizeof first);
}

}  // namespace wirelo
