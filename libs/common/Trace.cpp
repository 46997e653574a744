/*
 * Builds a time-stamped line in a fixed stack buffer and hands it to the debugger output.
 */
#include "Trace.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "Winapi.h"

int DebugTrace(const char* format, ...) {
  char line[hm::kTraceBufferSize];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int prefix = std::snprintf(line, sizeof line, "[%02d:%02d:%02d] ", local.tm_hour, local.tm_min,
                             local.tm_sec);
  // snprintf answers a negative count on error; taken as an offset it would point before the
  // buffer.
  if (prefix < 0) prefix = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + prefix, sizeof line - size_t(prefix), format, args);
    va_end(args);
  }
  OutputDebugStringA(line);
  return 1;
}
