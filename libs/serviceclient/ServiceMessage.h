// The service's request and reply records and their wire form: a 16-byte request header and
// a 10-byte reply header, both big-endian, in front of a body of at most 8,192 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace wirelo {

constexpr uint16_t kServicePort = 12071;
constexpr size_t kMaxBody = 8192;
constexpr size_t kRequestHeader = 16;
constexpr size_t kReplyHeader = 10;
constexpr size_t kSendBuffer = 8192;
constexpr size_t kMaxRequestBody = kSendBuffer - kRequestHeader;  // 8,176
constexpr uint16_t kProbeKind = 0x0D01;
constexpr uint16_t kKindBase = 0x0D00;

enum MessageType : uint16_t {
  MSG_VERSION = 1,
  MSG_PROBE = 17,
  MSG_LOGIN = 33,
  MSG_REGISTER = 39,
  MSG_AVATAR = 45,
  MSG_LOGOFF = 47,
  MSG_WEB_PAGE = 49,
  MSG_UPLOAD_CHUNK = 65,
  MSG_DOWNLOAD_CHUNK = 67,
  MSG_STYLE_UPDATE = 97,
  MSG_STYLE_DETAIL = 99,
  MSG_STYLE_DATA = 101,
  MSG_RECOMMENDED = 105,
  MSG_STYLE_SCORE = 107,
  MSG_UPLOAD_STYLE = 129,
  MSG_QNA_UPDATE = 145,
  MSG_QUESTION = 147,
  MSG_NOTICE_UPDATE = 149,
  MSG_LAST_TYPE = 150,
};

struct ServiceMessage {
  uint8_t mac[6];
  uint16_t sequence;
  uint16_t type;
  uint16_t kindOrStatus;
  uint16_t length;
  uint8_t body[kMaxBody];

  void Clear();
  // Little-endian body fields; writes past the body are ignored; reads past the body length
  // answer 0.
  void PutU16(size_t at, uint16_t v);
  void PutU32(size_t at, uint32_t v);
  uint16_t GetU16(size_t at) const;
  uint32_t GetU32(size_t at) const;
  // Copies a text into a fixed field of the body, cut on a character boundary and terminated.
  void PutText(size_t at, size_t field, const char* text);
  // A zero-terminated text of a field, bounded by the field and the body length.
  std::string GetText(size_t at, size_t field) const;
};

// Request into out (size in: room, out: bytes written). False when it does not fit.
bool WriteMessage(uint8_t* out, uint16_t& size, const ServiceMessage& request);
// Reply from the bytes received. The client address is left untouched.
bool ReadMessage(const uint8_t* data, int count, ServiceMessage* reply);
// The body length a reply header announces, for reading a stream (0 when the header is short).
uint16_t ReplyBodyLength(const uint8_t* header);

}  // namespace wirelo
