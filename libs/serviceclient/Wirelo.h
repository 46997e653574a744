// Wirelo: the client of the online service. Flat C exports, loaded by name ("Wirelo.dll").
// Results of work done on the service thread arrive as messages posted to the notify window.
#pragma once
#include <stdint.h>

#include "WinMessages.h"

#define WIRELO_API extern "C" __attribute__((visibility("default")))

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

// Window messages the library posts.
enum : uint32_t {
  UM_JOB_FAILED = 0x505,
  UM_JOB_PROGRESS = 0x506,
  UM_JOB_DONE = 0x507,
  UM_SERVICE_RESULT = 0x530,
  UM_SERVICE_ERROR = 0x531,
};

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
WIRELO_API int32_t CS_GetVersion(void);
WIRELO_API int32_t CS_InitialService(HWND notify, int32_t clientType, VersionInfo* version,
                                     char* serverAddress, const char* baseFolder, const uint8_t* mac);
WIRELO_API int32_t CS_DestroyService(void);
WIRELO_API int32_t CS_CancelOperation(void);
WIRELO_API int32_t CS_Login(AccountInfo* account, bool wait);
WIRELO_API int32_t CS_Logoff(void);
WIRELO_API int32_t CS_Register(AccountInfo* account, int32_t value);
WIRELO_API int32_t CS_UploadStyle(int32_t kind, int32_t styleId, int32_t size, const void* record,
                                  HWND progress);
WIRELO_API int32_t CS_DownloadStyle(int32_t styleId, HWND progress);
WIRELO_API int32_t CS_AutoDownloadStyle(bool enable);
WIRELO_API int32_t CS_GetStyleNums(int32_t* total, int32_t* withData);
WIRELO_API int32_t CS_GetStyleNumsEx(int32_t* total, int32_t* withData, int32_t* shared, int32_t* local);
WIRELO_API int32_t CS_StyleScore(uint32_t userId, uint32_t styleId, uint16_t styleList, int32_t* userScore,
                                 int32_t* styleScore);
WIRELO_API int32_t CS_GetQnA(int32_t* count, QnAEntry* entries, bool own, int32_t kind);
WIRELO_API int32_t CS_SubmitQnA(int32_t kind, const char* question);
WIRELO_API int32_t CS_GetNotice(int32_t* count, NoticeEntry* entries, int32_t kind);
WIRELO_API int32_t CS_GetNewNoticeNum(int32_t kind);
WIRELO_API int32_t CS_GetWebPageURL(int32_t page, char* out);
WIRELO_API int32_t CS_UploadSong(void* a, void* b, void* c, void* d);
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
