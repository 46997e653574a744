// SHA-256 (libsodium) for the login digest.
#pragma once

namespace wirelo {

// Digest of a zero-terminated text (null for none) as 64 lower-case hexadecimal characters and
// a zero. Answers 0, or -1 (out empty) when the library does not start.
int Sha256Hex(const char* text, char out[65]);
// The login digest: the hex digest of the hex digest of the password.
void LoginDigest(const char* password, char out[65]);

}  // namespace wirelo
