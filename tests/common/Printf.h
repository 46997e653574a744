// printf into a std::string, for the tests' logs of calls (at most 1,023 bytes a line).
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

namespace hmtest {

inline std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Printf(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

}  // namespace hmtest
