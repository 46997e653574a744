// The URL download service: one web address fetched into one file, with a status callback
// that is handed the running transfer (IBinding) at its start, so another thread can abort it,
// and told the result at its end. There is no cache.
//
// Only http and https addresses are fetched, redirects included (at most 5, each again http or
// https); certificate checks are always on. The body goes into a temporary file beside the
// target, renamed over the target only when the whole transfer succeeded: a failed or aborted
// download leaves no file and keeps an earlier one. Connecting, a stalled transfer and the body's
// size are bounded (SetUrlDownloadLimits).
#pragma once
#include <cstdint>

#include "WinServices.h"

typedef unsigned long ULONG;

struct GUID {
  uint32_t Data1;
  uint16_t Data2, Data3;
  uint8_t Data4[8];
};
typedef const GUID& REFIID;

enum : HRESULT {
  E_NOTIMPL = int32_t(0x80004001u),
  E_ABORT = int32_t(0x80004004u),
  E_OUTOFMEMORY = int32_t(0x8007000Eu),
  INET_E_INVALID_URL = int32_t(0x800C0002u),
  INET_E_CANNOT_CONNECT = int32_t(0x800C0004u),
  INET_E_RESOURCE_NOT_FOUND = int32_t(0x800C0005u),  // the host has no address
  INET_E_OBJECT_NOT_FOUND = int32_t(0x800C0006u),    // the server answered 404 or 410
  INET_E_DATA_NOT_AVAILABLE = int32_t(0x800C0007u),  // the body passed the size bound
  INET_E_DOWNLOAD_FAILURE = int32_t(0x800C0008u),    // any other failed answer or transfer
  INET_E_CONNECTION_TIMEOUT = int32_t(0x800C000Bu),  // no connection in time, or the transfer stalled
  INET_E_UNKNOWN_PROTOCOL = int32_t(0x800C000Du),    // not an http or https address
  INET_E_SECURITY_PROBLEM = int32_t(0x800C000Eu),    // the certificate did not pass
  INET_E_CANNOT_WRITE_FILE = int32_t(0x800C000Cu),   // the target's folder takes no file
  INET_E_REDIRECT_FAILED = int32_t(0x800C0014u),     // too many redirects, or one to another scheme
};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// A running transfer. Abort may be called from any thread while the callback holds a
// reference; the blocked URLDownloadToFileW then returns E_ABORT at once.
struct IBinding : IUnknown {
  virtual HRESULT Abort() = 0;
  virtual HRESULT Suspend() = 0;  // E_NOTIMPL
  virtual HRESULT Resume() = 0;   // E_NOTIMPL

 protected:
  ~IBinding() = default;
};

// The caller's side, called on the downloading thread: OnStartBinding before the first byte
// (AddRef the binding to keep it), OnStopBinding with the result once the transfer has ended.
// The other methods are called by nobody here and may answer E_NOTIMPL.
struct IBindStatusCallback : IUnknown {
  virtual HRESULT OnStartBinding(DWORD reserved, IBinding* binding) = 0;
  virtual HRESULT GetPriority(LONG* priority) = 0;
  virtual HRESULT OnLowResource(DWORD reserved) = 0;
  virtual HRESULT OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode, const WCHAR* text) = 0;
  virtual HRESULT OnStopBinding(HRESULT result, const WCHAR* error) = 0;
  virtual HRESULT GetBindInfo(DWORD* flags, void* info) = 0;
  virtual HRESULT OnDataAvailable(DWORD flags, DWORD size, void* format, void* medium) = 0;
  virtual HRESULT OnObjectAvailable(REFIID iid, IUnknown* object) = 0;

 protected:
  ~IBindStatusCallback() = default;
};

extern "C" {

// Fetches url into file (both UTF-16; file a full path whose folder exists), blocking the
// calling thread. caller and reserved are not used; callback may be null. 0 on success, else
// E_ABORT or an INET_E_ code.
WINAPI_EXPORT HRESULT URLDownloadToFileW(IUnknown* caller, const WCHAR* url, const WCHAR* file, DWORD reserved,
                                         IBindStatusCallback* callback);
// There is no cache: always TRUE.
WINAPI_EXPORT BOOL DeleteUrlCacheEntryW(const WCHAR* url);

// The bounds of every later download: connecting (ms), a transfer without a byte for stallMs,
// and the body's size. Zero or negative values leave that bound as it is. Defaults: 10 s, 30 s,
// 20 MB.
WINAPI_EXPORT void SetUrlDownloadLimits(int32_t connectMs, int32_t stallMs, int64_t maxBytes);

}  // extern "C"
