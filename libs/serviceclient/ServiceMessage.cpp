/*
 * Moves messages between the in-memory record and its wire form. Callers fill a body through the
 * Put methods, WriteMessage lays header and body into a send buffer, and ReadMessage checks
 * received bytes before the Get methods take fields out. Header numbers are big-endian while body
 * fields are little-endian, so the two kinds of access must not be mixed.
 */
#include "ServiceMessage.h"

#include <cstring>

#include "Bytes.h"
#include "ServiceTrace.h"
#include "Text.h"

namespace wirelo {

void ServiceMessage::Clear() { std::memset(this, 0, sizeof *this); }

void ServiceMessage::PutU16(size_t at, uint16_t v) {
  if (at + 2 <= kMaxBody) hm::PutLe16(body + at, v);
}
void ServiceMessage::PutU32(size_t at, uint32_t v) {
  if (at + 4 <= kMaxBody) hm::PutLe32(body + at, v);
}
// Reads stop at the body length, so nothing behind what was received is ever taken.
uint16_t ServiceMessage::GetU16(size_t at) const { return at + 2 <= length ? hm::GetLe16(body + at) : 0; }
uint32_t ServiceMessage::GetU32(size_t at) const { return at + 4 <= length ? hm::GetLe32(body + at) : 0; }

void ServiceMessage::PutText(size_t at, size_t field, const char* text) {
  if (at + field > kMaxBody) return;
  hm::CopyToField(reinterpret_cast<char*>(body + at), field, text ? text : "");
}

std::string ServiceMessage::GetText(size_t at, size_t field) const {
  // This test comes first because length - at is unsigned and would wrap for a larger at. With
  // length 10, at 6 and field 40, room becomes 4.
  if (at >= length) return {};
  size_t room = length - at < field ? length - at : field;
  return hm::FieldText(reinterpret_cast<const char*>(body + at), room);
}

bool WriteMessage(uint8_t* out, uint16_t& size, const ServiceMessage& m) {
  // The sum is taken as size_t so that it cannot wrap in 16 bits. A 20-byte body needs 36 bytes,
  // and size then reports 36 back.
  size_t need = size_t(m.length) + kRequestHeader;
  if (!out || m.length > kMaxBody || need > size) {
    ServiceTrace("写入网络消息失败：无效的缓冲区长度 len=%d size=%d\n", int(m.length), int(size));
    return false;
  }
  out[0] = 0x7E;
  out[1] = 0x6E;
  hm::PutBe16(out + 2, m.length);
  hm::PutBe16(out + 4, m.sequence);
  hm::PutBe16(out + 6, m.type);
  hm::PutBe16(out + 8, m.kindOrStatus);
  std::memcpy(out + 10, m.mac, 6);
  if (m.length) std::memcpy(out + kRequestHeader, m.body, m.length);
  size = uint16_t(need);
  return true;
}

uint16_t ReplyBodyLength(const uint8_t* header) { return header ? hm::GetBe16(header + 2) : 0; }

bool ReadMessage(const uint8_t* data, int count, ServiceMessage* reply) {
  if (!reply) return false;
  if (!data || count < int(kReplyHeader)) {
    ServiceTrace("读取网络消息失败：无效的消息体长度 len=%d size=%d\n", 0, count);
    return false;
  }
  uint16_t type = hm::GetBe16(data + 6);
  if (type < 1 || type > MSG_LAST_TYPE) {
    ServiceTrace("读取网络消息失败：无效的消息类型 %d\n", int(type));
    return false;
  }
  uint16_t length = hm::GetBe16(data + 2);
  if (length > kMaxBody) {
    ServiceTrace("读取网络消息失败：无效的消息体长度 len=%d size=%d\n", int(length), count);
    return false;
  }
  reply->sequence = hm::GetBe16(data + 4);
  reply->type = type;
  reply->kindOrStatus = hm::GetBe16(data + 8);
  reply->length = length;
  // The header fields are already stored when this fails, so false leaves a new header beside the
  // old body. A 20-byte body needs a count of at least 30.
  if (size_t(length) + kReplyHeader > size_t(count)) {
    ServiceTrace("读取网络消息失败：无效的消息体长度 len=%d size=%d\n", int(length), count);
    return false;
  }
  if (length) std::memcpy(reply->body, data + kReplyHeader, length);
  return true;
}

}  // namespace wirelo
