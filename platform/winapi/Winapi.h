// The Windows services the modules use, on Linux. Every module links this library, as a
// Windows module links the system's; the names are the Windows names where one exists.
#pragma once
#include <cstdint>

#define WINAPI_EXPORT __attribute__((visibility("default")))

extern "C" {

// Sends one line of text to the debugger output: the installed hook if there is one,
// else stderr while the environment variable HARMORA_TRACE is set, else nowhere.
WINAPI_EXPORT void OutputDebugStringA(const char* text);

// Debugger-output hook for tests and tools; null removes it. Called on the tracing thread.
typedef void (*DebugOutputHook)(const char* text, void* context);
WINAPI_EXPORT void SetDebugOutputHook(DebugOutputHook hook, void* context);

// Milliseconds since an arbitrary start, monotonic (wraps as on Windows).
WINAPI_EXPORT uint32_t GetTickCount(void);
WINAPI_EXPORT uint64_t GetTickCount64(void);
WINAPI_EXPORT void Sleep(uint32_t milliseconds);

}  // extern "C"
