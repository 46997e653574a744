// UTF-16 names and addresses handed to the layer, as the UTF-8 the system below takes.
#pragma once
#include <cstdint>
#include <string>

#include "Utf16.h"
#include "WinServices.h"

namespace winapi {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. Null stays null (false).
inline bool Narrow(const WCHAR* w, std::string& out) {
  out = hm::Utf16ToUtf8(w);
  return w != nullptr;
}

}  // namespace winapi
