// The libraries' debug trace: one line per call, "[hh:mm:ss] " and the text, to the debugger
// output. The trace never fails its caller.
#pragma once

namespace hm {

constexpr int kTraceBufferSize = 10240;

}  // namespace hm

// printf-style; the whole line is cut at kTraceBufferSize bytes. Answers 1. Any thread.
int DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
