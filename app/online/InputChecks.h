// The login and registration window's field checks: the five PCRE patterns of InputPatterns.h
// over the bytes of a trimmed field, and the kind of contact a registration names.
#pragma once
#include <string>

#include "InputPatterns.h"

// Whether the 8-bit text matches pattern `index`; false for a pattern that does not compile.
// The user-name pattern is matched against the name's GBK bytes, for which its two-byte range
// is written; a name without a GBK form does not match. Traces only the index and the result.
bool MatchInputPattern(int index, const std::string& ansi);

// How a registration reaches its contact, by the pattern the contact matched.
enum RegisterKind : int { REGISTER_NONE = 0, REGISTER_EMAIL = 1, REGISTER_MOBILE = 2 };
