// ChaCha20-Poly1305 (RFC 8439), for the protected store's file.
#pragma once
#include <cstddef>
#include <cstdint>

namespace winapi {
void ChaCha20(const uint8_t key[32], uint32_t counter, const uint8_t nonce[12], const uint8_t* in, uint8_t* out,
              size_t n);
void Poly1305(const uint8_t key[32], const uint8_t* msg, size_t n, uint8_t tag[16]);
// Seals plain into out (same length) and writes the tag.
void AeadSeal(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad, size_t aadLen, const uint8_t* plain,
              size_t n, uint8_t* out, uint8_t tag[16]);
// False (and out untouched) when the tag does not match.
bool AeadOpen(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* aad, size_t aadLen,
              const uint8_t* cipher, size_t n, const uint8_t tag[16], uint8_t* out);
}  // namespace winapi
