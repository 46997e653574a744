// The service object: one thread that keeps the link, the login and the local copies of the
// service's lists current, and the transaction procedure every request goes through.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Connection.h"
#include "ServiceMessage.h"
#include "StyleStore.h"
#include "Wirelo.h"

namespace wirelo {

class NoticeStore;

// Set on the caller's thread around calls that the user interface makes directly: their
// waits are short, so that the interface is never held up for long.
extern thread_local bool t_shortWaits;
class QnAStore;

enum LoginState { LOG_OFF = 0, LOG_PENDING = 1, LOG_ON = 2, OFF_PENDING = 4 };
enum LinkState { LINK_DOWN = 1, LINK_UP = 2, LINK_REFUSED = 3 };

// The account values of a login reply travel rotated: the service rotates each 32-bit value
// left by (reply sequence mod 32) bits, and the client rotates it right by as many.
inline uint32_t UnrotateAccountValue(uint32_t v, uint16_t sequence) {
  unsigned n = sequence & 31u;
  return n ? (v >> n) | (v << (32 - n)) : v;
}

class CNetService : public CThread {
 public:
  CNetService(size_t stackBytes, StyleStoreApi* store, NoticeStore* notices, QnAStore* qna);
  ~CNetService() override;

  bool Setup(HWND notify, int clientType, uint32_t version1, uint32_t version2, char* serverAddress,
             const uint8_t* mac, VersionInfo* versionInfo, const std::atomic<AccountInfo*>* account);
  void Run() override;
  void Stop() override;

  int RunTransaction(ServiceMessage& request, ServiceMessage* reply, bool cancellable);
  int RunCallerTransaction(ServiceMessage& request, ServiceMessage* reply);
  void SetOperationAllowed(bool flag);
  bool OperationAllowed() const { return allowed_.load(); }
  bool UpdateRequired() const { return updateRequired_.load(); }
  int ClientType() const { return clientType_; }

  // Account (issue of the link and the login).
  int Handshake();
  int RequestLogin(bool wait);
  int Login(bool wait);
  int Register(uint16_t value);
  void Logoff();
  // Sends a pending log-off at once with a short time-out (shutting down).
  void FlushLogoff();

  // Style transfers, questions, notices, web pages.
  int UpdateStyles();
  int StylePass();
  int DownloadStyle(int32_t id, HWND progress);
  int SetAutoDownload(bool enable);
  int RequestStyleUpdate(HWND progress);
  int UploadStyle(int kind, int32_t id, int size, const void* record, HWND progress);
  int StyleScore(uint32_t userId, uint32_t styleId, uint16_t list, int32_t* userScore, int32_t* styleScore);
  int UpdateQnA();
  int UpdateQnAOnce();
  void RequestQnAUpdate();
  int RefreshNotices();
  int UpdateNotices(int32_t kind);
  int SubmitQuestion(int32_t kind, const char* text);
  std::string GetBaseAddress() const;
  int FetchWebPath(int32_t page, std::string& path);

  // Chunked download of a transfer announced by an opening reply.
  int Download(uint32_t transferId, uint32_t size, std::vector<uint8_t>& out, bool cancellable);

  void PostResult(const ServiceMessage& reply, LPARAM lParam);
  void Post(HWND window, uint32_t msg, WPARAM w, LPARAM l);

  // State seen by tests and the exports.
  int LoginStateNow();
  int LinkStateNow();
  bool LoggedIn() { return LoginStateNow() == LOG_ON; }
  AccountInfo* Account() const { return account_ ? account_->load() : nullptr; }
  int Transport() const { return conn_ ? conn_->transport.load() : TRANSPORT_NONE; }

  std::string baseFolder;  // the avatars go to its folder "header"

 private:
  bool Connect();
  void DropConnection();
  int Attempt(ServiceMessage& request, ServiceMessage* reply, bool cancellable, bool& retry);
  int ReadReply(ServiceMessage& request, ServiceMessage* reply, bool cancellable);
  void LoginLost();
  void HandleLogoff();
  bool SendLogoff(uint32_t userId);
  bool PendingWork();
  void Wake() { wake_.Post(); }
  bool Stopping() const { return IsStopped(); }
  uint16_t NextSequence();
  std::vector<int32_t> QueueCopy(std::deque<int32_t>& q);
  bool QueueFront(std::deque<int32_t>& q, int32_t& id);
  void QueueDrop(std::deque<int32_t>& q, int32_t id);
  void StoreDataPosted(int32_t id);
  void PostCatalogueProgress();

  StyleStoreApi* store_;
  NoticeStore* notices_;
  QnAStore* qna_;

  int clientType_ = -1;
  uint16_t version_[4] = {0, 0, 0, 0};
  HWND notify_ = 0;
  std::atomic<HWND> progress_{0};
  std::unique_ptr<ServiceConnection> conn_;
  CSemaphore wake_{0};
  CSemaphore txLock_{1};
  std::atomic<bool> updateRequired_{false};
  std::atomic<bool> allowed_{true};
  std::atomic<bool> shuttingDown_{false};  // last requests: short lock wait, no new connection

  // Login and link change together under this lock, so that no change is lost between them.
  std::mutex stateLock_;
  int loginState_ = LOG_OFF;
  int linkState_ = LINK_DOWN;
  std::string loggedName_;
  uint32_t loggedUserId_ = 0;
  bool loginInFlight_ = false;
  int lastLoginStatus_ = 0;
  int postedRefusal_ = 0;  // a refusal the thread meets pass after pass is posted once
  std::atomic<bool> logoffInFlight_{false};

  std::atomic<int> styleDue_{0}, qnaDue_{0}, noticeDue_{0};
  std::mutex seqLock_;
  uint16_t nextSeq_ = 0;
  std::atomic<uint32_t> newCatalogueDate_{0}, newSecondDate_{0};
  std::atomic<uint64_t> loginTimeMs_{0}, lastQnaRefreshMs_{0};
  uint8_t mac_[6] = {0, 0, 0, 0, 0, 0};
  std::atomic<bool> autoDownload_{false};
  std::mutex queueLock_;
  std::mutex stylePass_;
  std::deque<int32_t> detailQueue_, shareQueue_, dataQueue_;
  std::string host_;
  std::string suffix_;
  uint32_t serverAddr_ = 0;  // resolved by this object, so a new start resolves again
  uint16_t port_ = kServicePort;
  VersionInfo* versionInfo_ = nullptr;
  const std::atomic<AccountInfo*>* account_ = nullptr;
  int lastPostedHandshake_ = 0;
  bool recommendDue_ = false;
};

}  // namespace wirelo
