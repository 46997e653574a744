// The Windows services the program uses, on Linux: the registry as a settings store, the
// per-user folders, a protected store for secrets, the single-instance check with hand-over of
// a path, the multimedia timer, opening files and web addresses, and events.
#pragma once
#include <cstddef>
#include <cstdint>

#include "WinMessages.h"

typedef uint32_t DWORD;
typedef long LONG;
typedef uintptr_t DWORD_PTR;
typedef unsigned UINT;
typedef void* HANDLE;

// ---- Registry: kept in files under the user's configuration folder ($XDG_CONFIG_HOME). ----
typedef struct HKEY__* HKEY;
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

enum : LONG { ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_ACCESS_DENIED = 5, ERROR_INVALID_HANDLE = 6,
              ERROR_INVALID_PARAMETER = 87, ERROR_MORE_DATA = 234, ERROR_CANTWRITE = 1013 };
enum : DWORD { REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4,
               REG_DWORD_BIG_ENDIAN = 5, REG_MULTI_SZ = 7, REG_QWORD = 11 };
enum : DWORD { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };
enum : DWORD { KEY_READ = 0x20019, KEY_WRITE = 0x20006, KEY_ALL_ACCESS = 0xF003F, REG_OPTION_NON_VOLATILE = 0 };

extern "C" {

WINAPI_EXPORT LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* cls, DWORD options,
                                   DWORD access, void* security, HKEY* result, DWORD* disposition);
WINAPI_EXPORT LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, DWORD access, HKEY* result);
WINAPI_EXPORT LONG RegCloseKey(HKEY key);
// With data null, answers the size; a buffer too small answers ERROR_MORE_DATA and the size.
WINAPI_EXPORT LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, uint8_t* data,
                                    DWORD* size);
WINAPI_EXPORT LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const uint8_t* data,
                                  DWORD size);
WINAPI_EXPORT LONG RegDeleteValueA(HKEY key, const char* name);
// Deletes a key that has no sub-keys.
WINAPI_EXPORT LONG RegDeleteKeyA(HKEY key, const char* subKey);
WINAPI_EXPORT LONG RegFlushKey(HKEY key);
// The same store through UTF-16 key and value names (an unpaired surrogate stands for U+FFFD);
// the data bytes go in and out unchanged, text values too.
typedef char16_t WCHAR;
WINAPI_EXPORT LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* cls, DWORD options,
                                   DWORD access, void* security, HKEY* result, DWORD* disposition);
WINAPI_EXPORT LONG RegQueryValueExW(HKEY key, const WCHAR* name, DWORD* reserved, DWORD* type, uint8_t* data,
                                    DWORD* size);
WINAPI_EXPORT LONG RegSetValueExW(HKEY key, const WCHAR* name, DWORD reserved, DWORD type, const uint8_t* data,
                                  DWORD size);
WINAPI_EXPORT LONG RegDeleteValueW(HKEY key, const WCHAR* name);

// ---- Folders ----
enum : int { CSIDL_PERSONAL = 0x05, CSIDL_APPDATA = 0x1a, CSIDL_LOCAL_APPDATA = 0x1c, CSIDL_PROFILE = 0x28,
             CSIDL_FLAG_CREATE = 0x8000 };
enum : int { MAX_PATH = 260 };
typedef int32_t HRESULT;
enum : HRESULT { S_OK = 0, E_FAIL = int32_t(0x80004005u), E_INVALIDARG = int32_t(0x80070057u) };
// "Local application data" is $XDG_DATA_HOME (~/.local/share), "application data"
// $XDG_CONFIG_HOME (~/.config), "personal" the documents folder. path holds MAX_PATH bytes.
WINAPI_EXPORT HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE token, DWORD flags, char* path);
WINAPI_EXPORT DWORD GetTempPathA(DWORD size, char* buffer);
// The running program's path (module null) in UTF-8.
WINAPI_EXPORT DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);

// ---- Protected store: the desktop's secret store where there is one, else an encrypted file
// readable only by the user. Names are short texts; data is any bytes up to 64 KB. ----
// 1 stored, 0 failed.
WINAPI_EXPORT int ProtectedStoreWrite(const char* name, const void* data, uint32_t size);
// Answers the size of the secret (-1 when there is none); copies at most capacity bytes.
WINAPI_EXPORT int ProtectedStoreRead(const char* name, void* data, uint32_t capacity);
WINAPI_EXPORT int ProtectedStoreDelete(const char* name);
// "secret-service" or "file": where secrets go now (HARMORA_SECRET_STORE=file forces the file).
WINAPI_EXPORT const char* ProtectedStoreKind(void);

// ---- Data protection for the current user (CryptProtectData): bytes sealed with
// ChaCha20-Poly1305 under a key of the user's, kept in the protected store and made on first
// use. Bytes sealed under another key, or changed, do not open. The output is the caller's to
// give back with LocalFree. ----
typedef struct _DATA_BLOB {
  DWORD cbData;
  uint8_t* pbData;
} DATA_BLOB;
enum : DWORD { CRYPTPROTECT_UI_FORBIDDEN = 0x1 };
// TRUE with out filled; description, entropy, reserved and prompt are not used.
WINAPI_EXPORT BOOL CryptProtectData(const DATA_BLOB* in, const WCHAR* description, const DATA_BLOB* entropy,
                                    void* reserved, void* prompt, DWORD flags, DATA_BLOB* out);
WINAPI_EXPORT BOOL CryptUnprotectData(const DATA_BLOB* in, WCHAR** description, const DATA_BLOB* entropy,
                                      void* reserved, void* prompt, DWORD flags, DATA_BLOB* out);
WINAPI_EXPORT void* LocalFree(void* memory);

// ---- Files ----
// Copies a file's bytes, permission bits and last-write time, as the system's copy does; with
// failIfExists an existing target is refused. Through a temporary file beside the target, so a
// failed copy leaves the old target whole.
WINAPI_EXPORT BOOL CopyFileA(const char* source, const char* target, BOOL failIfExists);

// ---- Single instance: a per-user socket in a folder only the user can open ----
// 1: this process is the first and listens; each path a later start hands over is queued and
// announced to target with msg. 0: another instance runs. -1: the check could not be made.
WINAPI_EXPORT int SingleInstanceAcquire(const char* name, HWND target, uint32_t msg);
// Hands a path (may be empty) to the running instance; 1 when it took it.
WINAPI_EXPORT int SingleInstanceHandOver(const char* name, const char* path);
// Takes the oldest handed-over path; answers its length (-1 when none), copies at most capacity-1
// bytes and a terminating zero.
WINAPI_EXPORT int SingleInstanceTakePath(char* buffer, uint32_t capacity);
WINAPI_EXPORT void SingleInstanceRelease(void);

// ---- Multimedia timer: a thread per timer calls back on time ----
typedef void (*LPTIMECALLBACK)(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);
enum : UINT { TIME_ONESHOT = 0, TIME_PERIODIC = 1, TIMERR_NOERROR = 0, TIMERR_NOCANDO = 97 };
// The periods a timer may have, in ms.
typedef struct timecaps_tag {
  UINT wPeriodMin;
  UINT wPeriodMax;
} TIMECAPS;
// TIMERR_NOERROR with caps filled (1 to 1,000,000), TIMERR_NOCANDO for no record or a size
// other than its own.
WINAPI_EXPORT UINT timeGetDevCaps(TIMECAPS* caps, UINT size);
WINAPI_EXPORT UINT timeBeginPeriod(UINT ms);
WINAPI_EXPORT UINT timeEndPeriod(UINT ms);
WINAPI_EXPORT UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Stops the timer; once it returns the callback no longer runs (unless called from it).
WINAPI_EXPORT UINT timeKillEvent(UINT id);
WINAPI_EXPORT DWORD timeGetTime(void);

// ---- Opening files and web addresses ----
// Only an http or https address, or a file or folder that exists, is opened, through xdg-open
// with that one argument; verb null, "open" or "Open"; parameters must be empty.
// Answers more than 32 on success, else SE_ERR_ codes.
enum : intptr_t { SE_ERR_FNF = 2, SE_ERR_PNF = 3, SE_ERR_ACCESSDENIED = 5, SE_ERR_NOASSOC = 31 };
WINAPI_EXPORT intptr_t ShellExecuteA(HWND hwnd, const char* verb, const char* file, const char* params,
                                     const char* dir, int show);
// 1 when target may be opened: an http(s) address without spaces or control characters, or an
// existing file or folder.
WINAPI_EXPORT int IsOpenableTarget(const char* target);
// Opens a web address in the browser, never a file: only an http or https address that
// IsOpenableTarget takes. Answers more than 32 on success, SE_ERR_ACCESSDENIED for anything
// else, SE_ERR_NOASSOC when the browser could not be started.
WINAPI_EXPORT intptr_t OpenWebAddress(HWND hwnd, const char* url);
// Replaces the launcher (tests); null restores xdg-open. Answers 1 when it started.
typedef int (*ShellLauncher)(const char* target, void* context);
WINAPI_EXPORT void SetShellLauncher(ShellLauncher launcher, void* context);

// ---- Events ----
WINAPI_EXPORT HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, const char* name);
WINAPI_EXPORT BOOL SetEvent(HANDLE h);
WINAPI_EXPORT BOOL ResetEvent(HANDLE h);
enum : DWORD { WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 258, WAIT_FAILED = 0xFFFFFFFFu, INFINITE = 0xFFFFFFFFu };
WINAPI_EXPORT DWORD WaitForSingleObject(HANDLE h, DWORD ms);
WINAPI_EXPORT BOOL CloseHandle(HANDLE h);

}  // extern "C"
