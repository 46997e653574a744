// The transfer forms of style records: the 1,780-byte information record of a published
// style and the 4,360-byte shared-style record, packed without their empty space.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wirelo {

constexpr size_t kStyleInfoSize = 1780;
constexpr size_t kShareInfoSize = 4360;

// Cuts a text in a field of size bytes to at most limit bytes of whole UTF-8 characters.
void CutUtf8Field(uint8_t* field, size_t limit);
// Packs (cutting the record's texts in place); answers which text was cut last, or 0.
int PackStyleInfo(uint8_t* record, std::vector<uint8_t>& out);
// Unpacks into a 1,780-byte record; -1 when the bytes do not make a whole record.
int UnpackStyleInfo(uint8_t* record, size_t size, const uint8_t* bytes);
int PackShareInfo(const uint8_t* record, std::vector<uint8_t>& out);
// 0 when the bytes make a whole record, -1 otherwise.
int UnpackShareInfo(uint8_t* record, size_t size, const uint8_t* bytes);

}  // namespace wirelo
