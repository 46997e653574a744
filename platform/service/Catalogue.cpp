#include "Service.h"

namespace svc {

void EnsureCatalogue(const std::string&) {}

Answer Service::StyleUpdate(const Request&) {
  Answer a;
  a.body = Body().u16(0).u16(0).u32(0).u32(0).u32(0).u32(0).b;
  return a;
}
Answer Service::StyleDetail(const Request&) { return Offer({}); }
Answer Service::StyleData(const Request&) { return Offer({}); }
Answer Service::Recommended(const Request&) {
  Answer a;
  a.body = Body().u32(0).b;
  return a;
}
Answer Service::StyleScore(const Request&) {
  Answer a;
  a.body = Body().u16(0).u16(0).b;
  return a;
}
Answer Service::UploadStyle(const Request&) {
  Answer a;
  a.status = 0x8007;
  return a;
}
Answer Service::QnAUpdate(const Request& q) {
  Answer a;
  a.body = Body().u32(q.U32(4)).u32(0).u32(0).b;
  return a;
}
Answer Service::Question(const Request&) {
  Answer a;
  a.status = 0x8007;
  return a;
}
Answer Service::NoticeUpdate(const Request&) { return Offer({}); }

}  // namespace svc
