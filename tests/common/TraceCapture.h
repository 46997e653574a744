// Captures the trace lines that modules send to the debugger output while an instance lives.
// One capture at a time per test program; the lines are kept in order of arrival.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "Winapi.h"

namespace hmtest {

class TraceCapture {
 public:
  TraceCapture() {
    Clear();
    SetDebugOutputHook(&Hook, nullptr);
  }
  ~TraceCapture() { SetDebugOutputHook(nullptr, nullptr); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  static std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> g(Lock());
    return Store();
  }
  static void Clear() {
    std::lock_guard<std::mutex> g(Lock());
    Store().clear();
  }
  // Lines holding text anywhere.
  static int Count(const std::string& text) {
    int n = 0;
    for (const std::string& l : Lines())
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  static bool Has(const std::string& text) { return Count(text) > 0; }
  // A line ending in text.
  static bool Saw(const std::string& text) {
    for (const std::string& l : Lines())
      if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }
  // A line that is exactly text behind the "[hh:mm:ss] " prefix.
  static bool HasLine(const std::string& text) {
    for (const std::string& l : Lines())
      if (l.size() >= 11 && l[0] == '[' && l.compare(11, std::string::npos, text) == 0) return true;
    return false;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Store() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Hook(const char* text, void*) {
    std::lock_guard<std::mutex> g(Lock());
    Store().emplace_back(text);
  }
};

}  // namespace hmtest
