// The exported interface: module state, start-up and shutdown, the binding of the style store.
#include "Wirelo.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Files.h"
#include "HelpStores.h"
#include "Module.h"
#include "NetService.h"
#include "ServiceTrace.h"
#include "Settings.h"
#include "Sha256.h"
#include "Text.h"

using namespace wirelo;

namespace {

// The state behind the exported functions. lock guards service and changes of account, webLock
// guards webCache, and store carries its own lock. The service receives pointers to store,
// notices, qna and account, so these must keep their addresses.
struct Module {
  std::mutex lock;
  std::shared_ptr<CNetService> service;
  VersionInfo* version = nullptr;
  std::atomic<AccountInfo*> account{nullptr};  // read by the service thread
  char baseFolder[256] = {0};
  StyleStoreApi store;
  bool storeBound = false;
  NoticeStore notices;
  QnAStore qna;
  std::mutex webLock;
  std::map<int32_t, std::string> webCache;  // kept until the library is unloaded
};

Module& M() {
  static Module* m = new Module;  // outlives every thread that might still call in
  return *m;
}

// Answers a copy of the pointer, so the object survives while the caller uses it even if another
// thread takes it out of the module. DestroyLocked counts these copies to see when calls have
// ended.
std::shared_ptr<CNetService> Service() {
  std::lock_guard<std::mutex> g(M().lock);
  return M().service;
}

std::shared_ptr<CNetService> Running() {
  auto s = Service();
  return s && !s->IsStopped() ? s : nullptr;
}

template <typename Fn>
bool BindOne(hm::ModuleHandle h, const char* name, Fn& fn) {
  if (hm::Bind(h, name, fn)) return true;
  ServiceTrace("Stylvault has no %s\n", name);
  return false;
}

void ReleaseStyleStore() {
  StyleStoreApi& s = M().store;
  if (s.module) {
    // The store is released before its library is unloaded. Afterwards the pointers are cleared,
    // since they would lead into code no longer loaded. Without a completed binding storeBound is
    // false and Release is left out.
    if (M().storeBound && s.Release) {
      std::lock_guard<std::mutex> g(s.lock);
      s.Release();
    }
    hm::FreeModule(s.module);
  }
  s.module = nullptr;
  s.GetVersion = nullptr;
  s.Initialize = nullptr;
  s.Release = nullptr;
  s.GetUpdateDate = nullptr;
  s.SetUpdateDate = nullptr;
  s.UpdateIDlist = nullptr;
  s.UpdateDetail = nullptr;
  s.UpdateData = nullptr;
  s.GetAutoDownloadStyle = nullptr;
  s.GetStyleNums = nullptr;
  s.UpdateRecomlist = nullptr;
  s.UpdateSharelist = nullptr;
  s.UpdateShare = nullptr;
  s.GetStyleNumsEx = nullptr;
  M().storeBound = false;
}

bool BindStyleStore(int clientType, const char* baseFolder) {
  StyleStoreApi& s = M().store;
  if (!s.module) s.module = hm::LoadModule("Stylvault.dll");
  if (!s.module) {
    ServiceTrace("Load Stylvault.dll error! errcode=%d\n", 2);
    return false;
  }
  hm::ModuleHandle h = s.module;
  // The single & evaluates each operand, unlike &&, so one start traces all missing functions
  // instead of just the first.
  bool ok = BindOne(h, "SF_Initialize", s.Initialize) & BindOne(h, "SF_Release", s.Release) &
            BindOne(h, "SF_GetVersion", s.GetVersion) & BindOne(h, "SF_GetUpdateDate", s.GetUpdateDate) &
            BindOne(h, "SF_SetUpdateDate", s.SetUpdateDate) & BindOne(h, "SF_UpdateIDlist", s.UpdateIDlist) &
            BindOne(h, "SF_UpdateDetail", s.UpdateDetail) & BindOne(h, "SF_UpdateData", s.UpdateData) &
            BindOne(h, "SF_GetAutoDownloadStyle", s.GetAutoDownloadStyle) &
            BindOne(h, "SF_GetStyleNums", s.GetStyleNums) & BindOne(h, "SF_UpdateRecomlist", s.UpdateRecomlist);
  // Other client types can start without the share functions; CS_GetStyleNumsEx answers zeros
  // while its pointer is null.
  if (clientType == 6 || clientType == 8) {
    ok = ok & BindOne(h, "SF_UpdateSharelist", s.UpdateSharelist) & BindOne(h, "SF_UpdateShare", s.UpdateShare) &
         BindOne(h, "SF_GetStyleNumsEx", s.GetStyleNumsEx);
  }
  if (!ok) return false;  // the library stays loaded until the service is destroyed
  if (s.GetVersion() != STYLE_STORE_VERSION_REQUIRED) return false;
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.Initialize(clientType, baseFolder);
  }
  M().storeBound = true;
  ServiceTrace("Stylvault initialized\n");
  return true;
}

// Takes the service over after the caller has moved it out of the module. M().lock must be free
// here, because a running call such as CS_GetWebPageURL may need it to finish, and new calls
// should find no service.
void DestroyLocked(std::shared_ptr<CNetService> service) {
  if (service) {
    if (!service->IsStopped()) {
      service->FlushLogoff();  // a log-off the thread has not sent yet goes out now
      service->SetOperationAllowed(false);
      service->Stop();
    }
    // Exported calls still running on other threads end quickly once stopped; wait for them.
    for (int i = 0; i < 2000 && service.use_count() > 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait lasts about 10 seconds at most, 2000 times 5 ms. A call still holding a copy then
    // keeps the object alive, and the last copy destroys it.
    service.reset();
  }
}

}  // namespace

HM_EXPORT int32_t CS_GetVersion(void) { return WIRELO_VERSION; }

// Replaces an existing service, then reads the settings, binds the store, loads notices and
// questions and starts the new service. Answers 0 on success, or -1 when the store cannot be bound
// or an exception occurs; the earlier service is not brought back.
HM_EXPORT int32_t CS_InitialService(HWND notify, int32_t clientType, VersionInfo* version, char* serverAddress,
                                     const char* baseFolder, const uint8_t* mac) {
  try {
    Module& m = M();
    std::shared_ptr<CNetService> old;
    {
      std::lock_guard<std::mutex> g(m.lock);
      old = std::move(m.service);
    }
    if (old) {
      DestroyLocked(std::move(old));
      {
        std::lock_guard<std::mutex> g(m.lock);
        m.account = nullptr;
      }
      // The old service was given pointers to these stores, so they are released after it has been
      // stopped.
      m.notices.Release();
      m.qna.Release();
      ReleaseStyleStore();
    }
    LoadSettings();
    hm::CopyToField(m.baseFolder, sizeof m.baseFolder, baseFolder ? baseFolder : "");
    if (!BindStyleStore(clientType, m.baseFolder)) {
      ServiceTrace("load Stylvault failed.\n");
      return -1;
    }
    m.version = version;
    m.notices.Load(m.baseFolder);
    m.qna.Load(m.baseFolder);
    bool socketsStarted = true;  // nothing to start on this platform
    if (version)
      ServiceTrace("Major=%d, Minor=%d, Modify=%d, Build=%d\n", version->major, version->minor, version->modify,
                   version->build);
    auto service = std::make_shared<CNetService>(3000, &m.store, &m.notices, &m.qna);
    ServiceTrace("netservice created.\n");
    service->baseFolder = m.baseFolder;
    // Packs two numbers into one value, the first above bit 16: major 2 and minor 5 give 0x20005.
    // A missing version counts as 0.
    uint32_t v1 = version ? (uint32_t(version->major) << 16) + version->minor : 0;
    uint32_t v2 = version ? (uint32_t(version->modify) << 16) + version->build : 0;
    service->Setup(notify, clientType, v1, v2, serverAddress, mac, version, &m.account);
    {
      std::lock_guard<std::mutex> g(m.lock);
      m.service = service;
    }
    if (socketsStarted) {
      ServiceTrace("resume netservice.");
      service->Resume();
      return 0;
    }
    service->Stop();
    return 1;
  } catch (...) {
    return -1;
  }
}

// May be called without a service or twice; the result is 0 either way. Order matters: the service
// is stopped first, and the stores it was given are released afterwards.
HM_EXPORT int32_t CS_DestroyService(void) {
  try {
    Module& m = M();
    std::shared_ptr<CNetService> service;
    {
      std::lock_guard<std::mutex> g(m.lock);
      service = std::move(m.service);
    }
    DestroyLocked(std::move(service));
    {
      // The caller's record may go with the client: the account pages must not read it.
      std::lock_guard<std::mutex> g(m.lock);
      m.account = nullptr;
    }
    m.qna.Release();
    m.notices.Release();
    ReleaseStyleStore();
    ServiceTrace("Wirelo destroy.\n");
  } catch (...) {
  }
  return 0;
}

// CS_Login, CS_Register and a CS_GetWebPageURL that has to fetch a path set the permission again.
HM_EXPORT int32_t CS_CancelOperation(void) {
  if (auto s = Running()) s->SetOperationAllowed(false);
  return 0;
}

HM_EXPORT int32_t CS_Login(AccountInfo* account, bool wait) {
  try {
    {
      std::lock_guard<std::mutex> g(M().lock);
      // The pointer is stored before the checks, so a null account also clears the previous one.
      // The record is not copied here and must stay valid until it is replaced or the service is
      // destroyed.
      M().account = account;
    }
    auto s = Running();
    if (!s || s->UpdateRequired()) return ST_NOT_SERVED;
    if (!account) return ST_BAD_ARGUMENT;
    s->SetOperationAllowed(true);
    return s->RequestLogin(wait);
  } catch (...) {
    return ST_FAILED;
  }
}

HM_EXPORT int32_t CS_Logoff(void) {
  if (auto s = Running()) s->Logoff();
  return 0;
}

// The account is stored only when a service is running, unlike in CS_Login. value is narrowed to
// 16 bits, so 65537 arrives as 1.
HM_EXPORT int32_t CS_Register(AccountInfo* account, int32_t value) {
  try {
    auto s = Running();
    if (!s) return ST_NOT_SERVED;
    {
      std::lock_guard<std::mutex> g(M().lock);
      M().account = account;
    }
    s->SetOperationAllowed(true);
    return s->Register(uint16_t(value));
  } catch (...) {
    return ST_FAILED;
  }
}

HM_EXPORT int32_t CS_UploadStyle(int32_t kind, int32_t styleId, int32_t size, const void* record, HWND progress) {
  try {
    if (styleId == 0) return ST_BAD_ARGUMENT;
    auto s = Running();
    if (!s) return ST_NOT_SERVED;
    return s->UploadStyle(kind, styleId, size, record, progress);
  } catch (...) {
    return ST_FAILED;
  }
}

HM_EXPORT int32_t CS_DownloadStyle(int32_t styleId, HWND progress) {
  try {
    auto s = Running();
    if (!s || s->ClientType() == 8 || s->UpdateRequired()) return ST_NOT_SERVED;
    return s->DownloadStyle(styleId, progress);
  } catch (...) {
    return ST_FAILED;
  }
}

HM_EXPORT int32_t CS_AutoDownloadStyle(bool enable) {
  try {
    if (auto s = Running()) s->SetAutoDownload(enable);
  } catch (...) {
  }
  return 0;
}

// Asks the store directly, so it works with the service stopped. An unbound store gives zeros, and
// either output pointer may be null.
HM_EXPORT int32_t CS_GetStyleNums(int32_t* total, int32_t* withData) {
  StyleStoreApi& s = M().store;
  int32_t a = 0, b = 0;
  if (M().storeBound && s.GetStyleNums) {
    std::lock_guard<std::mutex> g(s.lock);
    s.GetStyleNums(&a, &b);
  }
  if (total) *total = a;
  if (withData) *withData = b;
  return 0;
}

HM_EXPORT int32_t CS_GetStyleNumsEx(int32_t* total, int32_t* withData, int32_t* shared, int32_t* local) {
  StyleStoreApi& s = M().store;
  int32_t v[4] = {0, 0, 0, 0};
  if (M().storeBound && s.GetStyleNumsEx) {
    std::lock_guard<std::mutex> g(s.lock);
    s.GetStyleNumsEx(&v[0], &v[1], &v[2], &v[3]);
  }
  if (total) *total = v[0];
  if (withData) *withData = v[1];
  if (shared) *shared = v[2];
  if (local) *local = v[3];
  return 0;
}

HM_EXPORT int32_t CS_StyleScore(uint32_t userId, uint32_t styleId, uint16_t styleList, int32_t* userScore,
                                 int32_t* styleScore) {
  try {
    auto s = Running();
    if (!s) return ST_NOT_SERVED;
    return s->StyleScore(userId, styleId, styleList, userScore, styleScore);
  } catch (...) {
    return ST_FAILED;
  }
}

HM_EXPORT int32_t CS_GetQnA(int32_t* count, QnAEntry* entries, bool own, int32_t kind) {
  try {
    // The room is saved first because CopyQuestions may change count. With room for 5 and a count
    // of 8, just 5 entries are looked at, and one without an answer is enough to request an
    // update.
    int32_t room = count ? *count : 0;
    int r = M().qna.CopyQuestions(count, entries, own, kind);
    if (own && entries && count && *count > 0) {
      auto s = Running();
      if (s) {
        int n = *count < room ? *count : room;  // the count may pass the entries filled
        for (int i = 0; i < n; ++i) {
          if (entries[i].answer[0] == 0) {
            s->RequestQnAUpdate();
            break;
          }
        }
      }
    }
    return r;
  } catch (...) {
    return ST_FAILED;
  }
}

HM_EXPORT int32_t CS_SubmitQnA(int32_t kind, const char* question) {
  try {
    auto s = Running();
    if (!s) return ST_NOT_SERVED;
    return s->SubmitQuestion(kind, question);
  } catch (...) {
    return ST_FAILED;
  }
}

HM_EXPORT int32_t CS_GetNotice(int32_t* count, NoticeEntry* entries, int32_t kind) {
  try {
    return M().notices.CopyNotices(count, entries, kind);
  } catch (...) {
    return ST_FAILED;
  }
}

HM_EXPORT int32_t CS_GetNewNoticeNum(int32_t kind) {
  try {
    return M().notices.CountUnread(kind);
  } catch (...) {
    return 0;
  }
}

// Writes a page address into out, which must hold 256 bytes. The address comes from the cache or
// is built from the base address and a path fetched by the service. Pages 1, 4, 8 and 9 also get
// an account query. 0 means a complete address; 1 means none, a cut one, or no account with a user
// id.
HM_EXPORT int32_t CS_GetWebPageURL(int32_t page, char* out) {
  try {
    if (!out) return ST_BAD_ARGUMENT;
    std::memset(out, 0, 256);
    Module& m = M();
    std::string address;
    {
      std::lock_guard<std::mutex> g(m.webLock);
      auto it = m.webCache.find(page);
      if (it != m.webCache.end()) address = it->second;
    }
    // Service is used rather than Running because a cached address can still be given after the
    // service has stopped.
    auto service = Service();
    if (address.empty()) {
      if (!service) return 1;
      std::string base;
      {
        std::lock_guard<std::mutex> g(m.webLock);
        // The base address is cached under page 0, so a request for page 0 and the building of
        // other pages share one entry.
        auto it = m.webCache.find(0);
        if (it == m.webCache.end()) {
          base = service->GetBaseAddress();
          m.webCache[0] = base;
        } else {
          base = it->second;
        }
      }
      if (page == 0) {
        address = base;
      } else {
        if (service->IsStopped()) return ST_NOT_SERVED;
        service->SetOperationAllowed(true);
        std::string path;
        // webLock is not held during the fetch, so calls for cached pages do not wait for it. A
        // failure is returned and not cached.
        int r = service->FetchWebPath(page, path);
        if (r != 0) return r;
        address = base + "/" + path;
        if (page == 12) {
          int type = service->ClientType();
          address += "&id=" + std::to_string(type == 6 ? 3 : type == 0 ? 2 : 0);
        }
        std::lock_guard<std::mutex> g(m.webLock);
        // Cached without the account query, which is built anew on each call and so follows a
        // change of account.
        m.webCache[page] = address;
      }
    }
    if (address.empty()) return 1;
    bool fits = address.size() < 256;
    auto put = [&](const std::string& text) {
      hm::CopyToField(out, 256, text);
      return text.size() < 256;
    };
    if (page == 1 || page == 4 || page == 8 || page == 9) {
      AccountInfo* acct;
      {
        std::lock_guard<std::mutex> g(m.lock);
        acct = m.account;
      }
      // The plain address is written before the account test, so a caller without an account gets
      // it along with result 1.
      put(address);
      if (!acct || acct->userId == 0) return 1;
      int action = page == 1 ? 1 : page == 4 ? 3 : page == 8 ? 4 : 5;
      std::string name = hm::FieldText(acct->userName, sizeof acct->userName);
      char digest[65];
      LoginDigest(hm::FieldText(acct->password, sizeof acct->password).c_str(), digest);
      std::string enc;
      // Encodes byte by byte, so a space becomes %20. The unsigned type matters: isalnum is
      // undefined for most negative values, and bytes of UTF-8 text may be negative as char.
      for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
          enc += char(c);
        } else {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%%%02X", c);
          enc += hex;
        }
      }
      std::string full = address + "?action=" + std::to_string(action) + "&username=" + enc + "&password=" + digest;
      return put(full) ? 0 : 1;
    }
    return put(address) && fits ? 0 : 1;
  } catch (...) {
    return ST_FAILED;
  }
}

HM_EXPORT int32_t CS_UploadSong(void*, void*, void*, void*) { return ST_NOT_SERVED; }
