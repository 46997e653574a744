/*
 * Builds one line in a fixed buffer, a 21-character local time stamp and then the formatted
 * message, and hands it to the debug output; text beyond the buffer is cut.
 */
#include "ServiceTrace.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "Winapi.h"

namespace wirelo {

int ServiceTrace(const char* format, ...) {
  char line[10240];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  size_t prefix = std::strftime(line, sizeof line, "[%Y-%m-%d %H:%M:%S]", &local);
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + prefix, sizeof line - prefix, format, args);
    va_end(args);
  }
  OutputDebugStringA(line);
  return 1;
}

}  // namespace wirelo
