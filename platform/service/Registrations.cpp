/*
 * Issues captchas, trades a solved one for a code sent to a contact, and trades that code for a
 * mark that one registration may use. Each step consumes the entry of the step before: NewCaptcha
 * fills captchas_, SendCode moves on to codes_, VerifyCode to verified_, and UseVerification
 * erases the mark. One mutex guards the three maps, and these four methods drop expired entries
 * before they look anything up. Keys, answers and codes all draw on the kernel's randomness
 * through RandomFill.
 */
#include "Registrations.h"

// Must stand before pcre2.h, which uses it to map the plain function names to their 8-bit forms.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <fcntl.h>
#include <pcre2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "InputPatterns.h"

namespace hmservice {
namespace {

// Letters and digits a person cannot mistake for one another.
constexpr char kCaptchaAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr size_t kMaxCaptchas = 4096;  // open captchas beyond this push out the oldest

// A uniform number below n from the kernel's randomness.
bool RandomBelow(uint32_t n, uint32_t& out) {
  // The limit is a multiple of n, so v % n favours no value. For n = 10 it is 4294967290, and the
  // six values from there up are drawn again. n must not be 0.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % n;
  for (int tries = 0; tries < 64; ++tries) {
    uint32_t v;
    if (!RandomFill(&v, sizeof v)) return false;
    if (v < limit) {
      out = v % n;
      return true;
    }
  }
  return false;
}

// Finds the pattern anywhere in the text unless the pattern anchors itself. A pattern that does
// not compile, or a lack of memory, counts as no match.
bool Matches(int pattern, const std::string& text) {
  int err = 0;
  PCRE2_SIZE at = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(hm::kInputPatterns[pattern]), PCRE2_ZERO_TERMINATED, 0,
                                 &err, &at, nullptr);
  if (!re) return false;
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  int rc = md ? pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md, nullptr) : -1;
  pcre2_match_data_free(md);
  pcre2_code_free(re);
  return rc >= 0;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool RandomFill(void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // until the buffer is full.
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= size_t(got);
  }
  return true;
}

Registrations::Registrations(std::string outbox, double timeScale, bool revealCaptcha)
    : outbox_(std::move(outbox)), scale_(timeScale > 0 ? timeScale : 1.0), reveal_(revealCaptcha) {}

Registrations::Clock::time_point Registrations::Later(double minutes) const {
  // With a time scale of 0.001, 5 minutes become 300000 microseconds, or 300 ms.
  return Clock::now() + std::chrono::microseconds(int64_t(minutes * 60e6 * scale_));
}

// Both callers hold lock_. The mode given to open counts only when the file is created, so fchmod
// sets it on an existing one too.
void Registrations::Post(const std::string& line) {
  // Opened for each line, so that a test may read or remove it between two sends; never
  // readable by others, as it stands for the user's own mailbox.
  int fd = ::open(outbox_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  std::string text = line + "\n";
  ssize_t w = ::write(fd, text.data(), text.size());
  (void)w;
  ::close(fd);
}

// The caller must hold lock_. Since this runs before each lookup, an entry that is found needs no
// expiry check of its own.
void Registrations::DropExpired(Clock::time_point now) {
  for (auto it = captchas_.begin(); it != captchas_.end();) it = it->second.expires <= now ? captchas_.erase(it) : ++it;
  for (auto it = codes_.begin(); it != codes_.end();) it = it->second.expires <= now ? codes_.erase(it) : ++it;
  for (auto it = verified_.begin(); it != verified_.end();) it = it->second <= now ? verified_.erase(it) : ++it;
}

bool Registrations::NewCaptcha(Captcha& out) {
  uint8_t key[16];
  if (!RandomFill(key, sizeof key)) return false;
  static const char hex[] = "0123456789abcdef";
  out.key.clear();
  for (uint8_t b : key) {
    out.key += hex[b >> 4];
    out.key += hex[b & 15];
  }
  out.answer.clear();
  for (int i = 0; i < 4; ++i) {
    uint32_t k;
    // sizeof counts the closing zero byte; less that, 32 characters remain.
    if (!RandomBelow(sizeof kCaptchaAlphabet - 1, k)) return false;
    out.answer += kCaptchaAlphabet[k];
  }
  if (!DrawCaptcha(out.answer, out.png)) return false;
  // Taken only now, so that drawing the picture does not hold up other requests.
  std::lock_guard<std::mutex> g(lock_);
  Clock::time_point now = Clock::now();
  DropExpired(now);
  // Leaves at most 4095 entries, so the new one makes 4096. All captchas get the same lifetime, so
  // the earliest expiry is the oldest.
  while (captchas_.size() >= kMaxCaptchas) {
    auto oldest = captchas_.begin();
    for (auto it = captchas_.begin(); it != captchas_.end(); ++it)
      if (it->second.expires < oldest->second.expires) oldest = it;
    captchas_.erase(oldest);
  }
  captchas_[out.key] = {Lower(out.answer), Later(5)};
  if (reveal_) Post("captcha " + out.key + " " + out.answer);
  return true;
}

Registrations::Result Registrations::SendCode(const std::string& contact, const std::string& key,
                                              const std::string& answer) {
  std::lock_guard<std::mutex> g(lock_);
  Clock::time_point now = Clock::now();
  DropExpired(now);
  auto it = captchas_.find(key);
  if (key.empty() || it == captchas_.end()) return EXPIRED;
  // Copied because the erase below ends the entry's life. A wrong answer or a bad contact
  // therefore costs the captcha too.
  std::string want = it->second.answer;
  captchas_.erase(it);  // one try per picture
  if (Lower(answer) != want) return WRONG;
  // The window's mobile pattern also takes an empty text; no code goes to nobody.
  if (contact.empty() || !(Matches(hm::INPUT_PATTERN_EMAIL, contact) || Matches(hm::INPUT_PATTERN_MOBILE, contact)))
    return BAD_CONTACT;
  std::string digits;
  // Built as text, digit by digit, so leading zeros stay: "004217" is a full code.
  for (int i = 0; i < 6; ++i) {
    uint32_t d;
    if (!RandomBelow(10, d)) return FAILED;
    digits += char('0' + d);
  }
  // Replacing the entry also sets the count of wrong tries back to 0.
  codes_[contact] = {digits, Later(15), 0};
  Post("code " + contact + " " + digits);
  return OK;
}

Registrations::Result Registrations::VerifyCode(const std::string& contact, const std::string& code) {
  std::lock_guard<std::mutex> g(lock_);
  Clock::time_point now = Clock::now();
  DropExpired(now);
  auto it = codes_.find(contact);
  if (it == codes_.end()) return EXPIRED;
  if (code != it->second.digits) {
    // The fifth wrong try still answers WRONG but erases the code; after that even the right
    // digits get EXPIRED.
    if (++it->second.wrong >= kMaxWrongTries) codes_.erase(it);
    return WRONG;
  }
  codes_.erase(it);
  verified_[contact] = Later(30);
  return OK;
}

bool Registrations::UseVerification(const std::string& name) {
  std::lock_guard<std::mutex> g(lock_);
  DropExpired(Clock::now());
  // Test and removal are one step under the lock, so two registrations cannot both use the same
  // mark.
  return verified_.erase(name) != 0;
}

}  // namespace hmservice
