#include "NetService.h"
#include "ServiceTrace.h"

namespace wirelo {

int CNetService::UpdateStyles() {
  styleDue_ = 0;
  return 0;
}
int CNetService::DownloadStyle(int32_t, HWND) { return ST_NOT_SERVED; }
int CNetService::SetAutoDownload(bool enable) {
  autoDownload_ = enable;
  return 0;
}
int CNetService::RequestStyleUpdate(HWND) { return ST_BAD_ARGUMENT; }
int CNetService::UploadStyle(int, int32_t, int, const void*, HWND) { return ST_NOT_SERVED; }
int CNetService::StyleScore(uint32_t, uint32_t, uint16_t, int32_t*, int32_t*) { return ST_NOT_SERVED; }
int CNetService::UpdateQnA() {
  qnaDue_ = 0;
  return 0;
}
void CNetService::RequestQnAUpdate() {}
int CNetService::RefreshNotices() {
  noticeDue_ = 0;
  return 0;
}
int CNetService::UpdateNotices(int32_t) { return 0; }
int CNetService::SubmitQuestion(int32_t, const char*) { return ST_NOT_SERVED; }
int CNetService::FetchWebPath(int32_t, std::string&) { return ST_NOT_SERVED; }

}  // namespace wirelo
