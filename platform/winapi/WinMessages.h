// Window handles and posted messages. A window handle is an opaque id; any thread may post to
// it, and the thread that runs the window's loop takes the messages out, in order of posting.
#pragma once
#include <cstdint>

#include "Winapi.h"

typedef uintptr_t HWND;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef int BOOL;

struct POINT {
  int32_t x;
  int32_t y;
};

struct MSG {
  HWND hwnd;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t time;
  POINT pt;
};

enum : uint32_t {
  WM_NULL = 0x0000,
  WM_QUIT = 0x0012,
  WM_TIMER = 0x0113,
  WM_USER = 0x0400,
  PM_NOREMOVE = 0,
  PM_REMOVE = 1,
};

// The program's own messages (WM_USER + n), which the libraries post to the windows the
// program hands them; each library's header says which it posts.
enum : uint32_t {
  UM_PLAYBACK_ENDED = 0x501,   // the song or the audition has played to its end
  UM_JOB_FAILED = 0x505,       // a job ended; wParam its error code
  UM_JOB_PROGRESS = 0x506,     // wParam: percent within the range last given
  UM_JOB_DONE = 0x507,         // a job ended well
  UM_RECORD_FINISHED = 0x509,  // a take is in its track
  UM_RECORD_VOLUME = 0x50A,    // wParam: the input volume 0..100
  UM_JOB_RANGE = 0x521,        // wParam, lParam: the part of the bar the next percents fill
  UM_SERVICE_RESULT = 0x530,   // a reply of the online service
  UM_SERVICE_ERROR = 0x531,    // a failed request to the online service
  UM_VST_EDITOR_SIZE = 0x532,  // wParam, lParam: a plug-in editor's new width and height
};

extern "C" {

// Makes a window handle with no window behind it (a message target); never 0.
WINAPI_EXPORT HWND CreateMessageWindow(void);
// Forgets the handle and drops its queued messages.
WINAPI_EXPORT BOOL DestroyMessageWindow(HWND hwnd);
WINAPI_EXPORT BOOL IsWindow(HWND hwnd);

// Queues a message for hwnd; false for a handle that is not a window. Any thread.
WINAPI_EXPORT BOOL PostMessageA(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT for the loop (hwnd 0).
WINAPI_EXPORT void PostQuitMessage(int exitCode);

// Takes (PM_REMOVE) or looks at the oldest message for hwnd (0: any window) with a number in
// [min, max] (both 0: any number). False when there is none.
WINAPI_EXPORT BOOL PeekMessageA(MSG* out, HWND hwnd, uint32_t min, uint32_t max, uint32_t remove);
// Waits until a message for hwnd (0: any) is queued or the time-out passes; true when one is.
// A time-out of 0xFFFFFFFF waits for ever.
WINAPI_EXPORT BOOL WaitForMessage(HWND hwnd, uint32_t timeoutMs);

// Called after every post, from the posting thread, so a loop that sleeps elsewhere (the
// user-interface layer's event wait) can be woken. Null removes it.
typedef void (*PostHook)(void* context);
WINAPI_EXPORT void SetPostMessageHook(PostHook hook, void* context);

}  // extern "C"
