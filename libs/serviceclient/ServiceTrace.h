// The library's own trace: a full date and time stamp, then the message as given (it brings
// its own line end). Never carries a password or a password digest.
#pragma once

namespace wirelo {
int ServiceTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
