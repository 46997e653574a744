/*
 * Answers system queries from sources of its own: screen figures come from the global Screen, font
 * families from fontconfig, and the program's version from build macros. The version calls form a
 * chain: ask for the size, let GetFileVersionInfoW fill a buffer of at least that size, then have
 * VerQueryValueW point into it, which it does only for a buffer carrying the tag that the fill
 * wrote. CalendarTime reads a clock that SetCalendarClock can replace and falls back to time().
 */
#include "SysInfo.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <ctime>
#include <map>

#include "Forms.h"

#ifndef HARMORA_VERSION_MAJOR
#define HARMORA_VERSION_MAJOR 0
#define HARMORA_VERSION_MINOR 0
#endif

int GetDeviceCaps(HDC, int index) {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return Screen ? Screen->PixelsPerInch() : 96;
    case HORZRES: return Screen ? Screen->Width() : 1920;
    case VERTRES: return Screen ? Screen->Height() : 1080;
    default: return 0;
  }
}

// Fontconfig can list several faces under one family, so the map merges them: a single TrueType or
// CFF outline face makes the whole family true. The callbacks run after fontconfig's objects are
// freed, in the byte order of the UTF-8 names, and the family at which the callback stops is
// counted too.
int EnumFontFamilies(const std::function<bool(const UnicodeString&, bool)>& callback) {
  std::map<std::string, bool> families;
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, FC_OUTLINE, nullptr);
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  if (fs) {
    for (int i = 0; i < fs->nfont; ++i) {
      FcChar8* fam = nullptr;
      if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch || !fam) continue;
      FcChar8* fmt = nullptr;
      FcBool outline = FcFalse;
      FcPatternGetBool(fs->fonts[i], FC_OUTLINE, 0, &outline);
      bool tt = outline && FcPatternGetString(fs->fonts[i], FC_FONTFORMAT, 0, &fmt) == FcResultMatch && fmt &&
                (std::strcmp(reinterpret_cast<const char*>(fmt), "TrueType") == 0 ||
                 std::strcmp(reinterpret_cast<const char*>(fmt), "CFF") == 0);
      families[reinterpret_cast<const char*>(fam)] |= tt;
    }
    FcFontSetDestroy(fs);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  int n = 0;
  for (const auto& [name, tt] : families) {
    ++n;
    if (!callback(vcl::FromUtf8(name), tt)) break;
  }
  return n;
}

namespace {
constexpr uint32_t kSize = sizeof(VS_FIXEDFILEINFO) + 8;
}

uint32_t GetFileVersionInfoSizeW(const UnicodeString&, uint32_t* handle) {
  if (handle) *handle = 0;
  return kSize;
}

bool GetFileVersionInfoW(const UnicodeString&, uint32_t, uint32_t size, void* data) {
  if (!data || size < kSize) return false;
  VS_FIXEDFILEINFO v{};
  v.dwSignature = 0xFEEF04BD;
  v.dwStrucVersion = 0x00010000;
  // Major goes in the high word and minor in the low one: 2 and 5 give 0x00020005.
  v.dwFileVersionMS = v.dwProductVersionMS = uint32_t(HARMORA_VERSION_MAJOR) << 16 | uint32_t(HARMORA_VERSION_MINOR);
  v.dwFileVersionLS = v.dwProductVersionLS = 0;
  v.dwFileOS = 0x40004;
  v.dwFileType = 1;
  std::memcpy(static_cast<uint8_t*>(data) + 8, &v, sizeof v);
  std::memcpy(data, "HMVI", 4);
  return true;
}

// The answer points into data itself, so it is valid only as long as the caller's buffer.
bool VerQueryValueW(const void* data, const UnicodeString& block, void** out, uint32_t* len) {
  if (!data || !out || block != u"\\" || std::memcmp(data, "HMVI", 4) != 0) return false;
  *out = const_cast<uint8_t*>(static_cast<const uint8_t*>(data) + 8);
  if (len) *len = sizeof(VS_FIXEDFILEINFO);
  return true;
}

namespace vcl {
namespace {
std::function<int64_t()> g_calendar;
}
int64_t CalendarTime() { return g_calendar ? g_calendar() : int64_t(std::time(nullptr)); }
void SetCalendarClock(std::function<int64_t()> clock) { g_calendar = std::move(clock); }
}  // namespace vcl
