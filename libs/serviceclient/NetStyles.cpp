// Style transfers into the style store, questions, notices and web page paths.
#include <algorithm>
#include <cstring>

#include "HelpStores.h"
#include "NetService.h"
#include "ServiceTrace.h"
#include "Settings.h"
#include "StylePack.h"

namespace wirelo {
namespace {

// Upper bound, in bytes, for the assembled content of a kind 1 or 2 upload: the two leading
// values, the length prefix, the packed record and the style data together.
constexpr size_t kUploadBuffer = 1000000;

// The length is the body size in bytes. The same helper also builds messages that are not sent but
// handed to PostResult, with a reply type (request type + 1) and length 0.
ServiceMessage Request(uint16_t type, uint16_t length) {
  ServiceMessage m;
  m.Clear();
  m.type = type;
  m.length = length;
  return m;
}

// A request about one style: the kind of record asked for with the client's type, then the id.
ServiceMessage StyleRequest(uint16_t type, uint32_t kind, int clientType, int32_t id) {
  ServiceMessage m = Request(type, 8);
  // The kind takes the high half and the client type the low half, so kind 3 from client type 6
  // gives 0x00030006. The client type must fit in 16 bits, or it would overwrite the kind.
  m.PutU32(0, (kind << 16) | uint32_t(clientType));
  m.PutU32(4, uint32_t(id));
  return m;
}

// Turns a status of 0xFFFF into -1 and passes other values on as they are, so 5 stays 5.
int Status(const ServiceMessage& rep) { return int16_t(rep.kindOrStatus) == -1 ? -1 : rep.kindOrStatus; }

}  // namespace

// Looks at the front without removing it. The id stays queued during its transfer, and an id whose
// request fails is met again by the next pass. With an empty queue, id is left unchanged.
bool CNetService::QueueFront(std::deque<int32_t>& q, int32_t& id) {
  std::lock_guard<std::mutex> g(queueLock_);
  if (q.empty()) return false;
  id = q.front();
  return true;
}

// Removes by value instead of popping the front, because the queue lock is not held during a
// transfer and the queue may have changed since QueueFront. An id that is no longer there is
// ignored.
void CNetService::QueueDrop(std::deque<int32_t>& q, int32_t id) {
  std::lock_guard<std::mutex> g(queueLock_);
  auto it = std::find(q.begin(), q.end(), id);
  if (it != q.end()) q.erase(it);
}

std::vector<int32_t> CNetService::QueueCopy(std::deque<int32_t>& q) {
  std::lock_guard<std::mutex> g(queueLock_);
  return std::vector<int32_t>(q.begin(), q.end());
}

// Reports how many of the store's styles have their data. It takes the store's lock itself, and
// that mutex is not recursive, so a caller must not hold it.
void CNetService::PostCatalogueProgress() {
  int32_t total = 0, withData = 0;
  if (store_->GetStyleNums) {
    std::lock_guard<std::mutex> g(store_->lock);
    store_->GetStyleNums(&total, &withData);
  }
  // An empty store counts as 0 percent, not as done, which also avoids dividing by zero. With 50
  // of 200 styles filled the window gets 25.
  if (total > 0 && withData >= total)
    Post(progress_, UM_JOB_DONE, 0, 0);
  else
    Post(progress_, UM_JOB_PROGRESS, WPARAM(total > 0 ? withData * 100 / total : 0), 0);
}

int CNetService::UpdateStyles() {
  // One style pass at a time: the service thread's, or one run on the caller's thread.
  std::unique_lock<std::mutex> pass(stylePass_, std::try_to_lock);
  // A pass already under way is not a failure, so 0 is returned and the due flags and queues are
  // left to that pass.
  if (!pass.owns_lock()) return 0;
  return StylePass();
}

// Runs the stages in a fixed order and handles at most one id from each queue per call, so a long
// list takes many passes. Without automatic download it usually returns after the first stage that
// found work. The caller must hold stylePass_ and neither the store's lock nor the queues' lock,
// since both are taken inside.
int CNetService::StylePass() {
  auto noResponse = [] {
    ServiceTrace("No response, connect again.\n");
    return -1;
  };
  int failure = 0;
  // 1. The catalogue.
  if (LinkStateNow() == LINK_UP && styleDue_.exchange(0)) {
    // Put back while the update has not finished, so that it is asked again.
    struct Again {
      // The exchange above has already cleared the flag, so a request that arrives during the
      // update sets it anew. Setting done merely stops the destructor from writing and therefore
      // cannot wipe out such a request.
      std::atomic<int>& due;
      bool done = false;
      ~Again() {
        if (!done) due = 1;
      }
    } again{styleDue_};
    ServiceTrace("Update Style.\n");
    ServiceMessage req = Request(MSG_STYLE_UPDATE, 16), rep;
    rep.Clear();
    // The second date stays at all ones for client types other than 6 and 7, which fill it from
    // different date slots of the store.
    uint32_t held1 = 0, held2 = 0xFFFFFFFFu;
    {
      std::lock_guard<std::mutex> g(store_->lock);
      held1 = uint32_t(store_->GetUpdateDate(1));
      if (clientType_ == 6) held2 = uint32_t(store_->GetUpdateDate(3));
      if (clientType_ == 7) held2 = uint32_t(store_->GetUpdateDate(2));
    }
    AccountInfo* acct = Account();
    req.PutU32(0, uint32_t(clientType_));
    // User id 0 stands in when nobody is logged in or there is no account record.
    req.PutU32(4, LoggedIn() && acct ? acct->userId : 0);
    req.PutU32(8, held1);
    req.PutU32(12, held2);
    int r = RunTransaction(req, &rep, false);
    if (r == ST_FAILED) return noResponse();
    if (r != 0 || rep.kindOrStatus != 0) {
      int status = r ? r : Status(rep);
      // For client type 7 the failure goes to the progress window and the request is given up,
      // where other types leave it due. A plain -1 is posted as ST_SOCKET_ERROR.
      if (clientType_ == 7) {
        Post(progress_, UM_JOB_FAILED, WPARAM(status == -1 ? ST_SOCKET_ERROR : status), 0);
        again.done = true;
      }
      return status;  // stays due for the others
    }
    uint16_t records = rep.GetU16(0), shares = rep.GetU16(2);
    uint32_t tid = rep.GetU32(12), size = rep.GetU32(16);
    // No transfer announced means there are no changes to fetch, so the pass can move on to the
    // recommended list, except for client type 7.
    if (tid == 0 || size == 0 || (records == 0 && shares == 0)) {
      if (clientType_ != 7) recommendDue_ = true;
    } else {
      // The new dates are held here and not yet written to the store. Writing them before the
      // queued records have arrived would make the next request claim them as held, and an
      // interrupted update would lose them.
      newCatalogueDate_ = rep.GetU32(4);
      newSecondDate_ = rep.GetU32(8);
      std::vector<uint8_t> list;
      int d = Download(tid, size, list, false);
      // A failed download with no transport left counts as a lost connection. Other errors are
      // kept in failure and returned further down with the update still due.
      if (d == ST_FAILED && Transport() == TRANSPORT_NONE) return noResponse();
      // The content must hold exactly the records announced before any is read.
      if (d == 0 && list.size() != size_t(records) * 12 + size_t(shares) * 8) {
        ServiceTrace("Catalogue content %u bytes for %u and %u records refused.\n", unsigned(list.size()), records,
                     shares);
        // 10 records and 2 shares need exactly 10 * 12 + 2 * 8 = 136 bytes. Another size is
        // handled like a failed transfer, so nothing is stored and the update stays due.
        d = ST_FAILED;
      }
      if (d == 0) {
        std::lock_guard<std::mutex> g(store_->lock);
        if (records) {
          std::vector<int32_t> ids(records);
          int32_t n = 0;
          // The content's records are the store's update records, byte for byte.
          store_->UpdateIDlist(records, reinterpret_cast<const CatalogueUpdate*>(list.data()), &n, ids.data());
          // The store reports how many ids it wrote. Clamping the count to the array's size keeps
          // the loop below inside ids.
          n = std::clamp<int32_t>(n, 0, records);
          {
            std::lock_guard<std::mutex> q(queueLock_);
            for (int i = 0; i < n; ++i) detailQueue_.push_back(ids[size_t(i)]);
          }
          // When no record needs fetching, this update queues nothing whose completion would
          // record the date in stage 2, so it is recorded here.
          if (n == 0 && newCatalogueDate_ != held1) store_->SetUpdateDate(1, int32_t(newCatalogueDate_.load()));
        }
        if (shares && store_->UpdateSharelist) {
          std::vector<int32_t> ids(shares);
          int32_t n = 0;
          // The share records follow directly after the 12-byte records, so with 10 of those they
          // start at byte 120.
          store_->UpdateSharelist(shares, reinterpret_cast<const ShareUpdate*>(list.data() + size_t(records) * 12), &n,
                                  ids.data());
          n = std::clamp<int32_t>(n, 0, shares);
          {
            std::lock_guard<std::mutex> q(queueLock_);
            for (int i = 0; i < n; ++i) shareQueue_.push_back(ids[size_t(i)]);
          }
          if (n == 0 && newSecondDate_ != held2) store_->SetUpdateDate(3, int32_t(newSecondDate_.load()));
        }
      } else {
        failure = d;
      }
    }
    if (failure) return failure;  // still due: asked again after the back-off
    if (clientType_ == 7) {
      PostCatalogueProgress();
    } else {
      // Both counts travel in one value, shares in the high half: 5 records and 2 shares give
      // 0x00020005.
      PostResult(Request(MSG_STYLE_UPDATE + 1, 0), LPARAM(records | (uint32_t(shares) << 16)));
    }
    again.done = true;
    // The ids just queued wait for a later pass unless automatic download or the recommended list
    // keeps this one going.
    if (!autoDownload_ && !recommendDue_) return 0;
  }
  // 2. Information records.
  int32_t id = 0;
  if (QueueFront(detailQueue_, id)) {
    ServiceMessage req = StyleRequest(MSG_STYLE_DETAIL, 1, clientType_, id), rep;
    rep.Clear();
    int r = RunTransaction(req, &rep, false);
    if (r == ST_FAILED) return noResponse();
    if (r == 0) {
      uint32_t tid = rep.GetU32(0), size = rep.GetU32(4);
      if (rep.kindOrStatus != 0 || tid == 0 || size == 0) {
        // With no record on offer the id is dropped, so that it does not block the ids behind it.
        QueueDrop(detailQueue_, id);
      } else {
        std::vector<uint8_t> packed;
        int d = Download(tid, size, packed, false);
        if (d == 0) {
          uint8_t record[kStyleInfoSize];
          int u = UnpackStyleInfo(record, packed.size(), packed.data());
          if (u < 0) {
            ServiceTrace("Style %d detail data error %d!\n", id, u);
          } else {
            int stored;
            {
              std::lock_guard<std::mutex> g(store_->lock);
              stored = store_->UpdateDetail(id, record);
            }
            if (stored == 0 && clientType_ == 6) {
              PostResult(Request(MSG_STYLE_DETAIL + 1, 0), LPARAM(id));
            }
          }
          // The id also goes when its record could not be unpacked or stored, since the content
          // did arrive. A failed transfer is what keeps it for another try.
          QueueDrop(detailQueue_, id);
        } else {
          failure = d;  // a failed transfer keeps the id
        }
      }
      // The store's lock is always taken before the queues', never inside them.
      bool emptied;
      {
        std::lock_guard<std::mutex> q(queueLock_);
        emptied = detailQueue_.empty();
      }
      if (emptied) {
        std::lock_guard<std::mutex> g(store_->lock);
        // The last queued record has been dealt with, so the catalogue date can now be recorded
        // and the next update asks for later changes.
        store_->SetUpdateDate(1, int32_t(newCatalogueDate_.load()));
        if (clientType_ != 7) recommendDue_ = true;
      }
    } else {
      failure = r;
    }
    if (!recommendDue_ && !autoDownload_) return failure;
  }
  // 3. The recommended list.
  if (recommendDue_) {
    recommendDue_ = false;
    ServiceMessage req = Request(MSG_RECOMMENDED, 0), rep;
    rep.Clear();
    int r = RunTransaction(req, &rep, false);
    if (r == ST_FAILED) return noResponse();
    if (r != 0) {
      recommendDue_ = true;
      return r;
    }
    if (rep.kindOrStatus != 0) return 0;
    uint32_t count = rep.GetU32(0);
    // The announced count is limited to the ids the body can hold: a length of 24 leaves room for
    // (24 - 4) / 4 = 5. The length test prevents the subtraction from wrapping on a body under 4
    // bytes.
    size_t room = rep.length >= 4 ? (rep.length - 4u) / 4 : 0;
    if (count > room) count = uint32_t(room);
    if (count) {
      std::vector<int32_t> ids(count), missing(count);
      for (uint32_t i = 0; i < count; ++i) ids[i] = int32_t(rep.GetU32(4 + 4 * i));
      int32_t n = 0;
      {
        std::lock_guard<std::mutex> g(store_->lock);
        store_->UpdateRecomlist(int32_t(count), ids.data(), &n, missing.data());
      }
      n = std::clamp<int32_t>(n, 0, int32_t(count));
      // The store's lock is released by now. Ids already waiting are skipped, so a style that is
      // still queued is not queued twice.
      std::lock_guard<std::mutex> q(queueLock_);
      for (int i = 0; i < n; ++i)
        if (std::find(dataQueue_.begin(), dataQueue_.end(), missing[size_t(i)]) == dataQueue_.end())
          dataQueue_.push_back(missing[size_t(i)]);
    }
    if (clientType_ == 6 || clientType_ == 0) {
      PostResult(Request(MSG_RECOMMENDED + 1, 0), 0);
    }
    // The pass ends here even with automatic download on; the styles just queued are fetched by
    // later passes.
    return 0;
  }
  // 4. Style data.
  if (QueueFront(dataQueue_, id)) {
    ServiceMessage req = StyleRequest(MSG_STYLE_DATA, 1, clientType_, id), rep;
    rep.Clear();
    int r = RunTransaction(req, &rep, false);
    if (r == ST_FAILED) return noResponse();
    if (r != 0) {
      if (!autoDownload_) return r;
      failure = r;
    } else {
      uint32_t tid = rep.GetU32(0), size = rep.GetU32(4);
      std::vector<uint8_t> data;
      // An error status or a reply that announces nothing gives -1, which skips the store and ends
      // in the trace line below.
      int d = rep.kindOrStatus == 0 && tid && size ? Download(tid, size, data, false) : -1;
      int stored = -1;
      if (d == 0) {
        std::lock_guard<std::mutex> g(store_->lock);
        stored = store_->UpdateData(id, int32_t(data.size()), data.data());
      }
      if (stored == 0) StoreDataPosted(id);
      else ServiceTrace("Style %d data not stored (%d, %d).\n", id, d, stored);
      // Here the id leaves the queue even when its download failed, unlike in the record stages.
      // Only a failed transaction keeps it.
      QueueDrop(dataQueue_, id);
    }
    if (!autoDownload_) return failure;
  }
  // 5. Shared-style records.
  if (QueueFront(shareQueue_, id)) {
    ServiceMessage req = StyleRequest(MSG_STYLE_DETAIL, 3, clientType_, id), rep;
    rep.Clear();
    int r = RunTransaction(req, &rep, false);
    if (r == ST_FAILED) return noResponse();
    if (r == 0) {
      uint32_t tid = rep.GetU32(0), size = rep.GetU32(4);
      if (rep.kindOrStatus != 0 || tid == 0 || size == 0) {
        QueueDrop(shareQueue_, id);
      } else {
        std::vector<uint8_t> packed;
        int d = Download(tid, size, packed, false);
        if (d == 0) {
          uint8_t record[kShareInfoSize];
          if (UnpackShareInfo(record, packed.size(), packed.data()) != 0) {
            ServiceTrace("Style share data error!\n");
          } else if (store_->UpdateShare) {
            int stored;
            {
              std::lock_guard<std::mutex> g(store_->lock);
              stored = store_->UpdateShare(id, record);
            }
            if (stored == 0 && clientType_ == 6) {
              ServiceMessage done = Request(MSG_STYLE_DETAIL + 1, 0);
              // This result has the same type as the one for an information record; the 0x100
              // tells the receiver that it concerns a share.
              done.kindOrStatus = 0x100;
              PostResult(done, LPARAM(id));
            }
          }
          QueueDrop(shareQueue_, id);
          bool emptied;
          {
            std::lock_guard<std::mutex> q(queueLock_);
            emptied = shareQueue_.empty();
          }
          if (emptied) {
            std::lock_guard<std::mutex> g(store_->lock);
            // As with the catalogue date, the share date is recorded once the last queued share
            // has been handled.
            store_->SetUpdateDate(3, int32_t(newSecondDate_.load()));
          }
        } else {
          failure = d;
        }
      }
    } else {
      failure = r;
    }
    if (!autoDownload_) return failure;
  }
  // 6. The automatic pick.
  if (autoDownload_ && LinkStateNow() == LINK_UP) {
    bool idle;
    {
      std::lock_guard<std::mutex> q(queueLock_);
      // A new style is picked only when all three queues are empty, so automatic download adds one
      // style at a time behind the work already requested.
      idle = detailQueue_.empty() && dataQueue_.empty() && shareQueue_.empty();
    }
    if (idle) {
      int32_t next;
      {
        std::lock_guard<std::mutex> g(store_->lock);
        next = store_->GetAutoDownloadStyle(1);
      }
      if (next == 0) {
        // The store answers 0 when it has no further style to offer, and that switches automatic
        // download off.
        autoDownload_ = false;
      } else {
        std::lock_guard<std::mutex> q(queueLock_);
        // The pick is only queued here; stage 4 of a later pass downloads it.
        dataQueue_.push_back(next);
        ServiceTrace("Download style %d\n", next);
      }
    }
  }
  // An error from an earlier stage is returned even though later stages ran after it.
  return failure;
}

// Announces data that the store has already accepted; it stores nothing itself. Client types 6 and
// 7 go through PostResult, others straight to the progress window with the message type in the
// high half of WPARAM. Call it without the store's lock, because the progress count for type 7
// takes that lock.
void CNetService::StoreDataPosted(int32_t id) {
  ServiceMessage done;
  done.Clear();
  done.type = MSG_STYLE_DATA + 1;
  WPARAM w = WPARAM(MSG_STYLE_DATA + 1) << 16;
  if (clientType_ == 6 || clientType_ == 7) {
    PostResult(done, LPARAM(id));
    if (clientType_ == 7) PostCatalogueProgress();
  } else {
    Post(progress_, UM_SERVICE_RESULT, w, LPARAM(id));
  }
}

// Works in two ways. With a progress window the id is queued for the service thread, and 0 means
// queued, not downloaded. Without one the whole transfer runs on the caller's thread and the
// result is the store's.
int CNetService::DownloadStyle(int32_t id, HWND progress) {
  progress_ = progress;
  if (progress) {
    {
      std::lock_guard<std::mutex> q(queueLock_);
      // An id that is already waiting counts as accepted and is not added again.
      if (std::find(dataQueue_.begin(), dataQueue_.end(), id) != dataQueue_.end()) return 0;
      dataQueue_.push_back(id);
    }
    Wake();
    return 0;
  }
  if (Stopping() || LinkStateNow() != LINK_UP) return -1;
  SetOperationAllowed(true);  // an operation of its own: an earlier cancel does not refuse it
  ServiceMessage req = StyleRequest(MSG_STYLE_DATA, 1, clientType_, id), rep;
  rep.Clear();
  // On the caller's thread: short waits, so that the user interface never hangs for long.
  t_shortWaits = true;
  int r = RunCallerTransaction(req, &rep);
  if (r == 0 && rep.kindOrStatus != 0) r = Status(rep);
  uint32_t tid = rep.GetU32(0), size = rep.GetU32(4);
  std::vector<uint8_t> data;
  if (r == 0) r = tid && size ? Download(tid, size, data, true) : -1;  // nothing announced is a failure
  // The flag belongs to the thread and would shorten its later waits too, so errors are carried in
  // r and no return happens before this reset.
  t_shortWaits = false;
  if (r != 0) return r;
  // The lock is taken after the transfer, so other users of the store are not held up by the
  // network.
  std::lock_guard<std::mutex> g(store_->lock);
  return store_->UpdateData(id, int32_t(data.size()), data.data());
}

// Switching on while nothing is pending runs one pass right here, which normally queues the first
// pick, and then wakes the service thread to fetch it. Otherwise the thread is just woken. Client
// type 8 is left unchanged.
int CNetService::SetAutoDownload(bool enable) {
  if (clientType_ == 8) return 0;
  autoDownload_ = enable;
  if (!enable) return 0;
  int ls = LoginStateNow();
  bool idle = LinkStateNow() != LINK_DOWN && ls != LOG_PENDING && ls != OFF_PENDING && !styleDue_ && !qnaDue_ &&
              !noticeDue_;
  {
    std::lock_guard<std::mutex> q(queueLock_);
    idle = idle && detailQueue_.empty() && dataQueue_.empty() && shareQueue_.empty();
  }
  std::unique_lock<std::mutex> pass(stylePass_, std::try_to_lock);
  if (idle && pass.owns_lock()) {  // a pass under way is not idle
    t_shortWaits = true;
    // StylePass is called directly because this thread already holds stylePass_; UpdateStyles
    // would try to lock the same mutex again.
    StylePass();
    t_shortWaits = false;
    std::lock_guard<std::mutex> q(queueLock_);
    if (!dataQueue_.empty()) wake_.Post();
  } else {
    Wake();
  }
  return 0;
}

int CNetService::RequestStyleUpdate(HWND progress) {
  progress_ = progress;
  if (LinkStateNow() == LINK_UP && LoggedIn()) {
    // Both flags are set before the wake-up, so the thread finds them when it runs. Automatic
    // download makes the pass continue beyond the catalogue to the queued records and data.
    styleDue_ = 1;
    autoDownload_ = true;
    Wake();
    return 0;
  }
  return ST_BAD_ARGUMENT;
}

// Builds the content in memory, announces its size and sends it in numbered chunks, all on the
// caller's thread. A kind other than 1, 2 or 3 has no content and ends after the announcement.
int CNetService::UploadStyle(int kind, int32_t id, int size, const void* record, HWND progress) {
  if (id == 0) return ST_BAD_ARGUMENT;
  if (Stopping()) return ST_NOT_SERVED;
  std::vector<uint8_t> content;
  const uint8_t* rec = static_cast<const uint8_t*>(record);
  if (kind == 1 || kind == 2) {
    // Two 16-bit values, the 1,780-byte information record, then the style data.
    if (!rec || size < int(4 + kStyleInfoSize)) return ST_BAD_ARGUMENT;
    std::vector<uint8_t> info(rec + 4, rec + 4 + kStyleInfoSize), packed;
    PackStyleInfo(info.data(), packed);
    // The rest of the caller's buffer is style data: a size of 5,784 leaves 5,784 - 4 - 1,780 =
    // 4,000 bytes.
    size_t dataLen = size_t(size) - 4 - kStyleInfoSize;
    // The 6 covers the two leading 16-bit values and the 16-bit length of the packed record.
    if (6 + packed.size() + dataLen > kUploadBuffer) return ST_BAD_ARGUMENT;
    content.insert(content.end(), rec, rec + 4);
    // The packed length goes low byte first, so 300 is written as 0x2C, 0x01. It marks where the
    // packed record ends and the style data begins.
    content.push_back(uint8_t(packed.size()));
    content.push_back(uint8_t(packed.size() >> 8));
    content.insert(content.end(), packed.begin(), packed.end());
    content.insert(content.end(), rec + 4 + kStyleInfoSize, rec + size);
  } else if (kind == 3) {
    if (!rec || size < int(kShareInfoSize)) return ST_BAD_ARGUMENT;
    std::vector<uint8_t> packed;
    PackShareInfo(rec, packed);
    content.push_back(uint8_t(packed.size()));
    content.push_back(uint8_t(packed.size() >> 8));
    content.insert(content.end(), packed.begin(), packed.end());
  }
  SetOperationAllowed(true);
  ServiceMessage req = Request(MSG_UPLOAD_STYLE, 12), rep;
  rep.Clear();
  req.PutU32(0, uint32_t(kind));
  req.PutU32(4, uint32_t(id));
  req.PutU32(8, uint32_t(content.size()));
  int r = RunCallerTransaction(req, &rep);
  if (r != 0) return r;
  if (rep.kindOrStatus != 0) return Status(rep);
  uint32_t tid = rep.GetU32(0);
  Post(progress, UM_JOB_PROGRESS, 0, 0);
  if (content.empty()) return 0;
  size_t sent = 0;
  for (uint32_t chunk = 0; sent < content.size(); ++chunk) {
    // 3,000 bytes go out as chunks 0, 1 and 2 of 1,400, 1,400 and 200 bytes, each behind a 12-byte
    // header with transfer id, chunk number and size.
    size_t n = std::min<size_t>(1400, content.size() - sent);
    ServiceMessage c = Request(MSG_UPLOAD_CHUNK, uint16_t(12 + n)), crep;
    crep.Clear();
    c.PutU32(0, tid);
    c.PutU32(4, chunk);
    c.PutU32(8, uint32_t(n));
    std::memcpy(c.body + 12, content.data() + sent, n);
    r = RunCallerTransaction(c, &crep);
    if (r != 0) return r;
    // The reply must repeat the transfer id and chunk number; otherwise it belongs to another
    // chunk and the upload stops.
    if (crep.GetU32(0) != tid || crep.GetU32(4) != chunk) return ST_OUT_OF_STEP;
    sent += n;
    // Tested before the general status check, so that completion is not returned as an error.
    if (crep.kindOrStatus == ST_UPLOAD_COMPLETE) break;
    if (crep.kindOrStatus != 0) return Status(crep);
    // The last chunk posts no percentage, because the done message follows. For 3,000 bytes the
    // window sees 46 and then 93.
    if (sent < content.size()) Post(progress, UM_JOB_PROGRESS, WPARAM(sent * 100 / content.size()), 0);
  }
  Post(progress, UM_JOB_DONE, 0, 0);
  // The result is ignored: the upload has succeeded even if no update can be requested now. The
  // call also clears the progress window and, when logged in, turns automatic download on.
  if (kind == 3 && clientType_ != 8) RequestStyleUpdate(0);
  return 0;
}

int CNetService::StyleScore(uint32_t userId, uint32_t styleId, uint16_t list, int32_t* userScore, int32_t* styleScore) {
  SetOperationAllowed(true);
  ServiceMessage req = Request(MSG_STYLE_SCORE, 12), rep;
  rep.Clear();
  req.PutU32(0, userId);
  req.PutU32(4, styleId);
  req.PutU16(8, list);
  // userScore works both ways: its value is sent, and the service's answer replaces it on success.
  // A null pointer sends -1, which travels as 0xFFFF.
  req.PutU16(10, uint16_t(userScore ? *userScore : -1));
  int r = RunCallerTransaction(req, &rep);
  if (r != 0) return r;
  if (rep.kindOrStatus != 0) return Status(rep);
  // The cast to 16 bits restores the sign, so 0xFFFF reads as -1 and not 65535.
  if (userScore) *userScore = int16_t(rep.GetU16(0));
  if (styleScore) *styleScore = int16_t(rep.GetU16(2));
  return 0;
}

int CNetService::UpdateQnA() {
  if (Stopping() || LinkStateNow() != LINK_UP || !qnaDue_) return 0;
  // Taken off before the work, so that a request made meanwhile is not lost; put back on failure.
  qnaDue_ = 0;
  int r = UpdateQnAOnce();
  if (r != 0) qnaDue_ = 1;
  return r;
}

int CNetService::UpdateQnAOnce() {
  // The body has a fixed size of 16 + 80 * 4 = 336 bytes, even when fewer than 80 ids are filled
  // in.
  ServiceMessage req = Request(MSG_QNA_UPDATE, 336), rep;
  rep.Clear();
  AccountInfo* acct = Account();
  // n goes in as the room in ids and is then used as the number of ids held.
  int32_t ids[80], n = 80;
  qna_->OwnQuestionIds(&n, ids);
  req.PutU32(0, uint32_t(clientType_));
  req.PutU32(4, qna_->ListVersion());
  req.PutU32(8, LoggedIn() && acct ? acct->userId : 0);
  req.PutU32(12, uint32_t(n));
  for (int i = 0; i < n; ++i) req.PutU32(16 + 4 * size_t(i), uint32_t(ids[i]));
  int r = RunTransaction(req, &rep, false);
  if (r != 0) return r;
  if (rep.kindOrStatus != 0) return Status(rep);
  uint32_t version = rep.GetU32(0), tid = rep.GetU32(4), size = rep.GetU32(8);
  if (size != 0) {
    std::vector<uint8_t> blob;
    int d = Download(tid, size, blob, false);
    if (d != 0) return d;
    qna_->ApplyUpdate(blob.size(), blob.data());
    // The version is recorded after the content has arrived and been applied. After a failed
    // download the old version is sent again and the same changes are asked for.
    qna_->SetListVersion(version);
  }
  ServiceTrace("Update QnA Ok.\n");
  lastQnaRefreshMs_ = ServiceNowMs();
  return 0;
}

// Without a link or a login the request is dropped silently, not kept for later.
void CNetService::RequestQnAUpdate() {
  if (LinkStateNow() == LINK_UP && LoggedIn()) {
    qnaDue_ = 1;
    Wake();
  }
}

int CNetService::RefreshNotices() {
  AccountInfo* acct = Account();
  if (Stopping() || LinkStateNow() != LINK_UP || !noticeDue_ || !LoggedIn() || !acct) return 0;
  // Cleared before the work, so that a request arriving meanwhile is kept.
  noticeDue_ = 0;
  int r = UpdateNotices(0);
  // The general notices, kind 0, come first, then those filed under the user's own id. If either
  // fails, the flag goes back and both are asked for again.
  if (r == 0) r = UpdateNotices(int32_t(acct->userId));
  if (r == 0) {
    ServiceTrace("Update Notice Ok.\n");
    return 0;
  }
  ServiceTrace("Update Notice err=%d.\n", r);
  noticeDue_ = 1;
  return r;
}

int CNetService::UpdateNotices(int32_t kind) {
  // 8 + 80 * 4 = 328 bytes, again a fixed size whatever the number of ids.
  ServiceMessage req = Request(MSG_NOTICE_UPDATE, 328), rep;
  rep.Clear();
  int32_t ids[80], n = 80;
  notices_->HeldIds(&n, ids, kind);
  req.PutU32(0, uint32_t(kind));
  req.PutU32(4, uint32_t(n));
  for (int i = 0; i < n; ++i) req.PutU32(8 + 4 * size_t(i), uint32_t(ids[i]));
  int r = RunTransaction(req, &rep, false);
  if (r != 0) return r;
  if (rep.kindOrStatus != 0) return Status(rep);
  uint32_t tid = rep.GetU32(0), size = rep.GetU32(4);
  if (size != 0) {
    std::vector<uint8_t> blob;
    int d = Download(tid, size, blob, false);
    if (d != 0) return d;
    notices_->ApplyUpdate(blob.size(), blob.data(), kind);
  }
  int unread = notices_->CountUnread(kind);
  // Posted even when nothing new came, so the window gets the current unread count. Kind 0 with 3
  // unread notices gives an LPARAM of 3.
  Post(notify_, UM_SERVICE_RESULT, WPARAM(MSG_NOTICE_UPDATE + 1) << 16,
       LPARAM((uint32_t(kind) << 16) | (uint32_t(unread) & 0xFFFF)));
  return 0;
}

int CNetService::SubmitQuestion(int32_t kind, const char* text) {
  // A null text is treated as empty and still sends its closing zero, a body of 13 bytes.
  std::string q = text ? text : "";
  if (13 + q.size() > kMaxRequestBody) return ST_BAD_ARGUMENT;  // the text with its zero must fit
  SetOperationAllowed(true);
  ServiceMessage req = Request(MSG_QUESTION, uint16_t(13 + q.size())), rep;
  rep.Clear();
  // Two version parts share each value, the earlier one in the high half: 1 and 2 give 0x00010002.
  req.PutU32(0, (uint32_t(version_[0]) << 16) | version_[1]);
  req.PutU32(4, (uint32_t(version_[2]) << 16) | version_[3]);
  req.PutU32(8, uint32_t(kind));
  std::memcpy(req.body + 12, q.c_str(), q.size() + 1);
  int r = RunCallerTransaction(req, &rep);
  if (r != 0) return r;
  if (rep.kindOrStatus != 0) return Status(rep);
  // The question is kept locally only once the service has accepted it, together with the value
  // from the reply. The result is then that of the local store.
  return qna_->KeepQuestion(rep.GetU32(0), kind, q.c_str());
}

int CNetService::FetchWebPath(int32_t page, std::string& path) {
  ServiceMessage req = Request(MSG_WEB_PAGE, 4), rep;
  rep.Clear();
  req.PutU32(0, uint32_t(page));
  t_shortWaits = true;
  int r = RunCallerTransaction(req, &rep);
  // Reset before the error returns below, so that the caller's thread does not keep the short
  // waits.
  t_shortWaits = false;
  if (r != 0) return r;
  if (rep.kindOrStatus != 0) return Status(rep);
  // path is written on success only; after an error it still holds what the caller put there.
  path = rep.GetText(0, rep.length);
  return 0;
}

}  // namespace wirelo
