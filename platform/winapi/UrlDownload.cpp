// The URL download service on libcurl. One multi handle per transfer, so that an abort from
// another thread wakes the transfer's wait at once instead of at its next progress call.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "UrlMon.h"
#include "WideText.h"

namespace {

// Atomic because SetUrlDownloadLimits may run while another thread sets up a download. Each
// download reads them during its setup, so a change does not reach one already running.
std::atomic<int32_t> g_connectMs{10000}, g_stallMs{30000};
std::atomic<int64_t> g_maxBytes{20 * 1024 * 1024};

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool WebScheme(const std::string& url) {
  std::string lower;
  for (char ch : url.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(ch)));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// The transfer as the callback sees it. Counted: the callback may keep it past the transfer's
// end, when Abort no longer has anything to wake.
class CBinding final : public IBinding {
 public:
  explicit CBinding(CURLM* multi) : multi_(multi) {}
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  ULONG AddRef() override { return ULONG(++refs_); }
  ULONG Release() override {
    // The count is kept in a local because the members are gone after delete.
    long left = --refs_;
    if (left == 0) delete this;
    return ULONG(left);
  }
  HRESULT Abort() override {
    // The flag is set before the wake-up, so the woken loop in Run finds it. The lock keeps
    // Detach, and the clean-up of the multi handle after it, from overtaking a wake-up in
    // progress.
    aborted_ = true;
    std::lock_guard<std::mutex> g(lock_);
    if (multi_) curl_multi_wakeup(multi_);
    return S_OK;
  }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  bool Aborted() const { return aborted_; }
  // The transfer has ended: later aborts wake nothing.
  void Detach() {
    std::lock_guard<std::mutex> g(lock_);
    multi_ = nullptr;
  }

 private:
  ~CBinding() = default;
  // Starts at 1 for URLDownloadToFileW's own reference, which it releases at its end.
  std::atomic<long> refs_{1};
  std::atomic<bool> aborted_{false};
  std::mutex lock_;
  CURLM* multi_;
};

// What OnBody needs to store the body, and the reason it stopped, which ResultOf reads afterwards.
// It owns neither the descriptor nor the binding.
struct Sink {
  int fd = -1;
  int64_t written = 0, cap = 0;
  bool tooLarge = false, writeFailed = false;
  CBinding* binding = nullptr;
};

// Returning fewer bytes than were offered makes curl end the transfer with a write error; the
// flags in Sink preserve the actual reason.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<Sink*>(user);
  size_t bytes = size * n;
  if (s->binding->Aborted()) return 0;
  // This also bounds a body whose length the server did not announce. With a cap of 100 and 90
  // written, a block of 10 still passes and one of 11 stops the transfer before any of it is
  // written.
  if (s->written + int64_t(bytes) > s->cap) {
    s->tooLarge = true;
    return 0;
  }
  for (size_t at = 0; at < bytes;) {
    ssize_t put = ::write(s->fd, data + at, bytes - at);
    if (put <= 0) {
      s->writeFailed = true;
      return 0;
    }
    at += size_t(put);
  }
  s->written += int64_t(bytes);
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<CBinding*>(user)->Aborted() ? 1 : 0;
}

// The reasons from this side are tested first, because curl would report them only as a general
// write or callback error. The handle must still be alive, since the status and redirect count are
// read from it.
HRESULT ResultOf(CURLcode rc, CURL* c, const Sink& sink, bool aborted) {
  if (aborted) return E_ABORT;
  if (sink.tooLarge) return INET_E_DATA_NOT_AVAILABLE;
  if (sink.writeFailed) return INET_E_CANNOT_WRITE_FILE;
  long redirects = 0, status = 0;
  curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  switch (rc) {
    case CURLE_OK:
      // An answer can end well for curl and still bring no file, such as a 304; only the 2xx range
      // counts as success.
      return status >= 200 && status < 300 ? HRESULT(S_OK) : HRESULT(INET_E_DOWNLOAD_FAILURE);
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The starting address has passed WebScheme, so a redirect count above zero puts the refused
      // scheme on a redirect.
      return redirects > 0 ? INET_E_REDIRECT_FAILED : INET_E_UNKNOWN_PROTOCOL;
    case CURLE_TOO_MANY_REDIRECTS: return INET_E_REDIRECT_FAILED;
    case CURLE_URL_MALFORMAT: return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT: return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return INET_E_CONNECTION_TIMEOUT;
    case CURLE_FILESIZE_EXCEEDED: return INET_E_DATA_NOT_AVAILABLE;
    case CURLE_HTTP_RETURNED_ERROR:
      return status == 404 || status == 410 ? INET_E_OBJECT_NOT_FOUND : INET_E_DOWNLOAD_FAILURE;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return INET_E_SECURITY_PROBLEM;
    default: return INET_E_DOWNLOAD_FAILURE;
  }
}

// Runs the transfer on its own multi handle until it ends or is aborted.
CURLcode Run(CURLM* multi, CURL* c, CBinding* binding) {
  curl_multi_add_handle(multi, c);
  CURLcode rc = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (!running) {
      int left = 0;
      // The transfer's own result comes only through the message queue; curl_multi_perform reports
      // just the state of the multi handle.
      while (CURLMsg* m = curl_multi_info_read(multi, &left))
        if (m->msg == CURLMSG_DONE) rc = m->data.result;
      break;
    }
    if (binding->Aborted()) {
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Sleeps until there is network activity, a curl timer is due, a second has passed or Abort
    // wakes it. A wake-up sent between the test above and this call is not lost: curl makes the
    // next poll return at once.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  curl_multi_remove_handle(multi, c);
  return rc;
}

}  // namespace

extern "C" void SetUrlDownloadLimits(int32_t connectMs, int32_t stallMs, int64_t maxBytes) {
  if (connectMs > 0) g_connectMs = connectMs;
  if (stallMs > 0) g_stallMs = stallMs;
  if (maxBytes > 0) g_maxBytes = maxBytes;
}

extern "C" BOOL DeleteUrlCacheEntryW(const WCHAR*) { return 1; }

extern "C" HRESULT URLDownloadToFileW(IUnknown*, const WCHAR* url, const WCHAR* file, DWORD,
                                      IBindStatusCallback* callback) {
  std::string address, target;
  if (!winapi::Narrow(url, address) || !winapi::Narrow(file, target) || target.empty()) return E_INVALIDARG;
  if (!WebScheme(address)) return INET_E_UNKNOWN_PROTOCOL;
  GlobalInit();

  // The body goes beside the target first, so that the rename at the end is one step.
  std::string partial = target + ".partXXXXXX";
  // mkstemp replaces the X characters in place, so partial holds the real file name from here on,
  // for the rename and the unlink.
  int fd = mkstemp(partial.data());
  if (fd < 0) return INET_E_CANNOT_WRITE_FILE;
  mode_t mask = umask(0);
  umask(mask);
  // mkstemp creates the file readable by its owner only. This gives it the mode of an ordinarily
  // created file: with a umask of 022, 0644.
  fchmod(fd, 0666 & ~mask);

  CURLM* multi = curl_multi_init();
  CURL* c = curl_easy_init();
  if (!multi || !c) {
    if (c) curl_easy_cleanup(c);
    if (multi) curl_multi_cleanup(multi);
    ::close(fd);
    unlink(partial.c_str());
    return E_OUTOFMEMORY;
  }
  auto* binding = new CBinding(multi);
  Sink sink;
  sink.fd = fd;
  sink.cap = g_maxBytes;
  sink.binding = binding;
  // curl takes this limit in whole seconds, so it is rounded up: 1500 ms becomes 2. Rounding down
  // would turn values below 1000 into 0, which switches the check off.
  long stallSeconds = (long(g_stallMs) + 999) / 1000;
  // curl does not copy the list, so it is freed only after the handle is cleaned up.
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Answers of 400 and above then end as CURLE_HTTP_RETURNED_ERROR, and their error page is not
  // stored as the file.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(g_connectMs));
  // Together with the next option: less than one byte per second over stallSeconds counts as a
  // time-out.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink.cap));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Harmora");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  // OnProgress is called only while this is 0; it lets an abort stop the transfer even when no
  // body data arrives.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, binding);

  if (callback) callback->OnStartBinding(0, binding);
  // The callback may already have aborted inside OnStartBinding; the transfer is then not started
  // at all.
  CURLcode rc = binding->Aborted() ? CURLE_ABORTED_BY_CALLBACK : Run(multi, c, binding);
  HRESULT hr = ResultOf(rc, c, sink, binding->Aborted());
  // Must come before the multi handle is cleaned up: a callback that kept the binding may still
  // call Abort, which then finds no handle to wake.
  binding->Detach();
  curl_easy_cleanup(c);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);

  // Closing can report a write error that was held back, so its result is known before the file
  // may replace the target.
  bool closed = ::close(fd) == 0;
  if (hr == S_OK && !closed) hr = INET_E_CANNOT_WRITE_FILE;
  if (hr == S_OK && rename(partial.c_str(), target.c_str()) != 0) hr = INET_E_CANNOT_WRITE_FILE;
  if (hr != S_OK) unlink(partial.c_str());
  // Called after the rename or the removal, so on success the callback finds the finished file in
  // place.
  if (callback) callback->OnStopBinding(hr, nullptr);
  binding->Release();
  return hr;
}
