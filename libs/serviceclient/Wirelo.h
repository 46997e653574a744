// Wirelo: the client of the online service. Flat C exports, loaded by name ("Wirelo.dll").
// Results of work done on the service thread arrive as messages posted to the notify window.
#pragma once
#include <stdint.h>

#include "WinMessages.h"

#include "HmExport.h"

enum : int32_t {
  WIRELO_VERSION = 0x40003,
  STYLE_STORE_VERSION_REQUIRED = 0x30003,
};

// Statuses of replies and transactions.
enum ServiceStatus : int32_t {
  ST_OK = 0,
  ST_NEWER_VERSION = 2,
  ST_UPDATE_REQUIRED = 3,
  ST_UPLOAD_COMPLETE = 5,
  ST_SEND_FAILED = 0x8000,
  ST_SOCKET_ERROR = 0x8001,
  ST_NO_REPLY = 0x8002,
  ST_BAD_ARGUMENT = 0x8007,
  ST_CANCELLED = 0x8009,
  ST_NOT_SERVED = 0x800A,
  ST_OUT_OF_STEP = 0x800C,
  ST_FAILED = -1,
};

// The library posts UM_JOB_FAILED, UM_JOB_PROGRESS, UM_JOB_DONE, UM_SERVICE_RESULT and
// UM_SERVICE_ERROR (WinMessages.h).

// The caller's version record: the client's version in, the offered version out.
struct VersionInfo {
  uint32_t size;  // 1,044
  uint16_t major;
  uint16_t minor;
  uint16_t modify;
  uint16_t build;
  uint32_t sizeKB;
  uint32_t releaseDate;  // year << 16 | month << 8 | day
  char description[1024];
};
static_assert(sizeof(VersionInfo) == 1044, "VersionInfo layout");

// The caller's account record.
struct AccountInfo {
  char userName[32];
  char password[80];
  char nickName[32];
  char avatarFile[32];
  uint32_t userId;
  uint32_t authFlags;
  uint32_t reserved;
  uint32_t further[3];
};
static_assert(sizeof(AccountInfo) == 200, "AccountInfo layout");

struct NoticeEntry {
  char title[320];
  char text[640];
};
static_assert(sizeof(NoticeEntry) == 960, "NoticeEntry layout");

struct QnAEntry {
  char question[320];
  char answer[640];
};
static_assert(sizeof(QnAEntry) == 960, "QnAEntry layout");

// A program that binds the exports into pointers of the same names defines WIRELO_TYPES_ONLY
// and takes the records and function types alone.
#ifndef WIRELO_TYPES_ONLY
// 0x40003; the program refuses any other value.
HM_EXPORT int32_t CS_GetVersion(void);
// Starts the service thread over the style store in baseFolder. version: the client's in, the
// offered one out; serverAddress: a host[:port] in, the base web address out. 0 running; 1 the
// sockets did not start (the service exists, stopped); -1 the style store is missing or wrong.
HM_EXPORT int32_t CS_InitialService(HWND notify, int32_t clientType, VersionInfo* version,
                                     char* serverAddress, const char* baseFolder, const uint8_t* mac);
// Stops and deletes the service, releases the stores and the style store. 0.
HM_EXPORT int32_t CS_DestroyService(void);
// A cancellable transaction under way ends with ST_CANCELLED at its next check. 0.
HM_EXPORT int32_t CS_CancelOperation(void);
// Keeps the account pointer (the caller's record, read and written by the library) and logs in:
// with wait on this thread, answering the status; else 0 now and UM_SERVICE_RESULT type 34 later.
HM_EXPORT int32_t CS_Login(AccountInfo* account, bool wait);
// Ends the login; UM_SERVICE_RESULT type 48 follows. 0.
HM_EXPORT int32_t CS_Logoff(void);
// Keeps the account pointer and registers it on this thread (value sent as a 16-bit number); the
// status; registered means logged in.
HM_EXPORT int32_t CS_Register(AccountInfo* account, int32_t value);
// Uploads a packed record of size bytes (kind 1, 2 information with data, 3 a shared style) in
// chunks, with UM_JOB_PROGRESS to progress; the status (ST_BAD_ARGUMENT for style id 0).
HM_EXPORT int32_t CS_UploadStyle(int32_t kind, int32_t styleId, int32_t size, const void* record,
                                  HWND progress);
// With a progress window: queued for the service thread, 0; without: downloaded into the style
// store now, the status.
HM_EXPORT int32_t CS_DownloadStyle(int32_t styleId, HWND progress);
// Switches the automatic style download (and runs one pass when idle). 0.
HM_EXPORT int32_t CS_AutoDownloadStyle(bool enable);
// The style store's style count and how many have their data. 0.
HM_EXPORT int32_t CS_GetStyleNums(int32_t* total, int32_t* withData);
// As CS_GetStyleNums, with the shared and local counts. 0.
HM_EXPORT int32_t CS_GetStyleNumsEx(int32_t* total, int32_t* withData, int32_t* shared, int32_t* local);
// Submits (*userScore 0 or more) or reads the user's score of a style of a list (1 published,
// 3 shared); *userScore and *styleScore out. The status.
HM_EXPORT int32_t CS_StyleScore(uint32_t userId, uint32_t styleId, uint16_t styleList, int32_t* userScore,
                                 int32_t* styleScore);
// Copies questions of a kind (own: the user's) into entries; *count: in the room, out the
// number. The store's result.
HM_EXPORT int32_t CS_GetQnA(int32_t* count, QnAEntry* entries, bool own, int32_t kind);
// Sends a question (UTF-8, zero-terminated); the status.
HM_EXPORT int32_t CS_SubmitQnA(int32_t kind, const char* question);
// Copies the notices of a kind into entries; *count: in the room, out the number. The store's
// result.
HM_EXPORT int32_t CS_GetNotice(int32_t* count, NoticeEntry* entries, int32_t kind);
// The number of unread notices of a kind.
HM_EXPORT int32_t CS_GetNewNoticeNum(int32_t kind);
// The address of web page number page into out (256 bytes). 0 done, 1 none, or a status.
HM_EXPORT int32_t CS_GetWebPageURL(int32_t page, char* out);
// Song upload is not served: always ST_NOT_SERVED; nothing is read.
HM_EXPORT int32_t CS_UploadSong(void* a, void* b, void* c, void* d);
#endif

// Function types of the exports, for binding by name.
typedef int32_t (*PFN_CS_GetVersion)(void);
typedef int32_t (*PFN_CS_InitialService)(HWND notify, int32_t clientType, VersionInfo* version,
                                         char* serverAddress, const char* baseFolder,
                                         const uint8_t* mac);
typedef int32_t (*PFN_CS_DestroyService)(void);
typedef int32_t (*PFN_CS_CancelOperation)(void);
typedef int32_t (*PFN_CS_Login)(AccountInfo* account, bool wait);
typedef int32_t (*PFN_CS_Logoff)(void);
typedef int32_t (*PFN_CS_Register)(AccountInfo* account, int32_t value);
typedef int32_t (*PFN_CS_UploadStyle)(int32_t kind, int32_t styleId, int32_t size,
                                      const void* record, HWND progress);
typedef int32_t (*PFN_CS_DownloadStyle)(int32_t styleId, HWND progress);
typedef int32_t (*PFN_CS_AutoDownloadStyle)(bool enable);
typedef int32_t (*PFN_CS_GetStyleNums)(int32_t* total, int32_t* withData);
typedef int32_t (*PFN_CS_GetStyleNumsEx)(int32_t* total, int32_t* withData, int32_t* shared,
                                         int32_t* local);
typedef int32_t (*PFN_CS_StyleScore)(uint32_t userId, uint32_t styleId, uint16_t styleList,
                                     int32_t* userScore, int32_t* styleScore);
typedef int32_t (*PFN_CS_GetQnA)(int32_t* count, QnAEntry* entries, bool own, int32_t kind);
typedef int32_t (*PFN_CS_SubmitQnA)(int32_t kind, const char* question);
typedef int32_t (*PFN_CS_GetNotice)(int32_t* count, NoticeEntry* entries, int32_t kind);
typedef int32_t (*PFN_CS_GetNewNoticeNum)(int32_t kind);
typedef int32_t (*PFN_CS_GetWebPageURL)(int32_t page, char* out);
typedef int32_t (*PFN_CS_UploadSong)(void* a, void* b, void* c, void* d);
