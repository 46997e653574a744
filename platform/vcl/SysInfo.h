// System facts the program asks for: screen resolution, installed fonts, its own version.
#pragma once
#include <functional>

#include "Graphics.h"

enum : int { LOGPIXELSX = 88, LOGPIXELSY = 90, HORZRES = 8, VERTRES = 10 };
// Of the screen (the context is not looked at).
int GetDeviceCaps(HDC dc, int index);

// Calls back once per installed family with whether it is a TrueType/OpenType outline font;
// stops when the callback answers false. Answers the number of families reported.
int EnumFontFamilies(const std::function<bool(const UnicodeString& family, bool trueType)>& callback);

// The program's version as four 16-bit parts (major, minor, release, build), compiled in.
struct VS_FIXEDFILEINFO {
  uint32_t dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS, dwProductVersionMS, dwProductVersionLS;
  uint32_t dwFileFlagsMask, dwFileFlags, dwFileOS, dwFileType, dwFileSubtype, dwFileDateMS, dwFileDateLS;
};
uint32_t GetFileVersionInfoSizeW(const UnicodeString& path, uint32_t* handle);
bool GetFileVersionInfoW(const UnicodeString& path, uint32_t handle, uint32_t size, void* data);
// Only the root block ("\\") is known: it answers the VS_FIXEDFILEINFO inside data.
bool VerQueryValueW(const void* data, const UnicodeString& block, void** out, uint32_t* len);

namespace vcl {
// Calendar seconds since 1970, as time() answers; tests may put a clock of their own in.
int64_t CalendarTime();
void SetCalendarClock(std::function<int64_t()> clock);
}  // namespace vcl
