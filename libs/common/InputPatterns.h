// The five input checks of the login and registration window, as PCRE patterns over the bytes
// of a trimmed field. The local service checks a registration contact against the same
// e-mail and mobile patterns.
#pragma once

namespace hm {

enum InputPattern : int {
  INPUT_PATTERN_USER_NAME = 0,  // over the name's GBK bytes: two-byte characters are \xA1-\xFE pairs
  INPUT_PATTERN_EMAIL = 1,
  INPUT_PATTERN_TEXT = 2,
  INPUT_PATTERN_PASSWORD = 3,
  INPUT_PATTERN_MOBILE = 4,  // the first alternative also takes an empty text
  INPUT_PATTERN_COUNT = 5,
};

inline constexpr const char* kInputPatterns[INPUT_PATTERN_COUNT] = {
    "^[_a-zA-Z0-9\\xA1-\\xFE\\.-]{3,16}$",
    "^[_a-zA-Z0-9\\.-]+@([_a-zA-Z0-9]+\\.)+[a-zA-Z0-9]{2,3}$",
    "^[\\x21-\\x7E]{3,16}$",
    "^[\\x21-\\x7E]{6,16}$",
    "^$|^1(3\\d|4[5-9]|5[0-35-9]|6[2567]|7[0-8]|8\\d|9[0-35-9])\\d{8}$",
};

}  // namespace hm
