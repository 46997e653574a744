/*
 * Decides whether a field's bytes match one of the numbered patterns: it compiles the pattern anew
 * on each call, turns a user name into GBK first, and answers false both for a plain mismatch and
 * for a failure on the way.
 */
#include "InputChecks.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <iconv.h>
#include <pcre2.h>

#include <cerrno>

#include "Globalunit.h"

namespace {

// The GBK bytes of a UTF-8 text; false when a character has none.
bool ToGbk(const std::string& utf8, std::string& out) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == iconv_t(-1)) return false;
  // A character takes at least one byte in UTF-8 and at most two in GBK, so twice the input and a
  // little more cannot run out.
  out.assign(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (r == size_t(-1) || inLeft) return false;
  out.resize(out.size() - outLeft);
  return true;
}

}  // namespace

bool MatchInputPattern(int index, const std::string& ansi) {
  if (index < 0 || index >= hm::INPUT_PATTERN_COUNT) return false;
  std::string subject = ansi;
  if (index == hm::INPUT_PATTERN_USER_NAME && !ToGbk(ansi, subject)) {
    DebugPrint("pattern %d: no GBK form\n", index);
    return false;
  }
  int err = 0;
  PCRE2_SIZE at = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(hm::kInputPatterns[index]), PCRE2_ZERO_TERMINATED, 0,
                                 &err, &at, nullptr);
  if (!re) {
    DebugPrint("pattern %d does not compile (%d)\n", index, err);
    return false;
  }
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  // Without match data the result is -1, which counts as no match just as PCRE2's own negative
  // codes do.
  int rc = md ? pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, md, nullptr) : -1;
  pcre2_match_data_free(md);
  pcre2_code_free(re);
  // Never the text: it may be a password.
  DebugPrint("pattern %d %s\n", index, rc >= 0 ? "matches" : "does not match");
  return rc >= 0;
}
