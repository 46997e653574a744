// Base64 as the web's data addresses carry it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

// Strict decoding: the standard alphabet in groups of four, "=" padding only at the end, no
// blanks or line breaks, the padding's unused bits zero. False (out emptied) on anything else.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out);

}  // namespace vcl
