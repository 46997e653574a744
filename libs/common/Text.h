// 8-bit text is UTF-8 here (the system code page). Fixed-width fields are cut on a character
// boundary and always terminated.
#pragma once
#include <cstddef>
#include <string>

namespace hm {

// Length of the longest prefix of text[0..len) that ends on a UTF-8 character boundary and
// is at most max bytes.
size_t Utf8CutLength(const char* text, size_t len, size_t max);

// Copies text into a field of fieldSize bytes: cut on a character boundary to fieldSize - 1
// bytes, then NUL-filled to the end of the field. Answers the bytes of text kept.
size_t CopyToField(char* field, size_t fieldSize, const char* text);
size_t CopyToField(char* field, size_t fieldSize, const std::string& text);

// Reads a field that may lack its terminator: the text up to the first NUL or the field's end.
std::string FieldText(const char* field, size_t fieldSize);

}  // namespace hm
