#include <sodium.h>

#include <cstdlib>
#include <string>

#include "ServiceWire.h"

namespace hmservice {

std::string Sha256HexOf(const std::string& text) {
  // Without its library the service could check no password: it stops rather than let one in.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

}  // namespace hmservice
