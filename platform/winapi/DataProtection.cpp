// Data protection for the current user: bytes sealed with ChaCha20-Poly1305 (IETF, libsodium)
// under a key of the user's own, which lives in the protected store.
//
// Sealed bytes: "HDP1", 12-byte nonce, the sealed bytes, 16-byte tag; "HDP1" is bound in as
// associated data.
#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "WinServices.h"

namespace {

constexpr size_t kKeyBytes = crypto_aead_chacha20poly1305_IETF_KEYBYTES;
constexpr size_t kNonceBytes = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_chacha20poly1305_IETF_ABYTES;
constexpr size_t kHead = 4 + kNonceBytes;
const char kMagic[4] = {'H', 'D', 'P', '1'};
const char kKeyName[] = "data-protection-key";

std::mutex g_lock;

// The user's key; made and stored on first use when `make` is set. The caller wipes it.
bool UserKey(uint8_t key[kKeyBytes], bool make) {
  if (sodium_init() < 0) return false;
  int n = ProtectedStoreRead(kKeyName, key, kKeyBytes);
  if (n == int(kKeyBytes)) return true;
  if (!make || n >= 0) return false;  // a key of another size is not ours to replace
  randombytes_buf(key, kKeyBytes);
  if (ProtectedStoreWrite(kKeyName, key, kKeyBytes)) return true;
  sodium_memzero(key, kKeyBytes);
  return false;
}

bool Valid(const DATA_BLOB* b) { return b && (b->cbData == 0 || b->pbData); }

}  // namespace

extern "C" BOOL CryptProtectData(const DATA_BLOB* in, const WCHAR*, const DATA_BLOB*, void*, void*, DWORD,
                                 DATA_BLOB* out) {
  if (!Valid(in) || !out || in->cbData > (1u << 24)) return 0;
  std::lock_guard<std::mutex> g(g_lock);
  uint8_t key[kKeyBytes];
  if (!UserKey(key, true)) return 0;
  size_t total = kHead + in->cbData + kTagBytes;
  auto* o = static_cast<uint8_t*>(std::malloc(total));
  if (!o) {
    sodium_memzero(key, sizeof key);
    return 0;
  }
  std::memcpy(o, kMagic, 4);
  randombytes_buf(o + 4, kNonceBytes);
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(o + kHead, o + kHead + in->cbData, nullptr, in->pbData,
                                                     in->cbData, reinterpret_cast<const uint8_t*>(kMagic), 4,
                                                     nullptr, o + 4, key);
  sodium_memzero(key, sizeof key);
  out->cbData = DWORD(total);
  out->pbData = o;
  return 1;
}

extern "C" BOOL CryptUnprotectData(const DATA_BLOB* in, WCHAR** description, const DATA_BLOB*, void*, void*, DWORD,
                                   DATA_BLOB* out) {
  if (description) *description = nullptr;
  if (!Valid(in) || !out || in->cbData < kHead + kTagBytes || std::memcmp(in->pbData, kMagic, 4) != 0) return 0;
  std::lock_guard<std::mutex> g(g_lock);
  uint8_t key[kKeyBytes];
  if (!UserKey(key, false)) return 0;
  size_t n = in->cbData - kHead - kTagBytes;
  auto* o = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  bool ok = o && crypto_aead_chacha20poly1305_ietf_decrypt_detached(
                     o, nullptr, in->pbData + kHead, n, in->pbData + kHead + n,
                     reinterpret_cast<const uint8_t*>(kMagic), 4, in->pbData + 4, key) == 0;
  sodium_memzero(key, sizeof key);
  if (!ok) {
    std::free(o);
    return 0;
  }
  out->cbData = DWORD(n);
  out->pbData = o;
  return 1;
}

extern "C" void* LocalFree(void* memory) {
  std::free(memory);
  return nullptr;
}
