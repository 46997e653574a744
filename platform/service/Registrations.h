// What stands between a new name and its account: single-use captchas, the registration code
// sent to the contact (through the outbox, our stand-in for mail and texts) and the short-lived
// mark that the contact was verified, which one registration uses up.
//
// Lifetimes are scaled by the time scale (tests make minutes into milliseconds). Thread-safe.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace hmservice {

// Random bytes from the kernel (getrandom); false when it could not give them.
bool RandomFill(void* out, size_t n);

class Registrations {
 public:
  // outbox: the file codes are appended to (made 0600); revealCaptcha: the captcha answers go
  // there too (tests only).
  Registrations(std::string outbox, double timeScale, bool revealCaptcha);

  // The web side's answers, as the windows read them.
  enum Result { OK, EXPIRED, WRONG, BAD_CONTACT, FAILED };

  struct Captcha {
    std::string key;     // 32 hex digits: 128 random bits
    std::string answer;  // 4 characters
    std::vector<uint8_t> png;
  };
  // A new captcha, valid 5 minutes; false when no randomness or picture could be had.
  bool NewCaptcha(Captcha& out);
  // Uses up the captcha the key names (whatever the answer), then sends a 6-digit code valid
  // 15 minutes to the contact, replacing an older one. EXPIRED: unknown, expired or used key;
  // WRONG: the answer (case-insensitive) differs; BAD_CONTACT: neither an e-mail address nor a
  // mobile number.
  Result SendCode(const std::string& contact, const std::string& key, const std::string& answer);
  // EXPIRED: no code (or an expired one, or one voided by five wrong tries); WRONG: another
  // code, counted. OK marks the contact verified for 30 minutes and uses the code up.
  Result VerifyCode(const std::string& contact, const std::string& code);
  // Whether the name was verified in the last 30 minutes; a true answer uses the mark up.
  bool UseVerification(const std::string& name);

  static constexpr int kMaxWrongTries = 5;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point Later(double minutes) const;
  void Post(const std::string& line);
  void DropExpired(Clock::time_point now);

  struct CaptchaEntry {
    std::string answer;
    Clock::time_point expires;
  };
  struct CodeEntry {
    std::string digits;
    Clock::time_point expires;
    int wrong = 0;
  };
  std::mutex lock_;
  std::string outbox_;
  double scale_;
  bool reveal_;
  std::map<std::string, CaptchaEntry> captchas_;  // by key; a used key is erased
  std::map<std::string, CodeEntry> codes_;        // by contact
  std::map<std::string, Clock::time_point> verified_;
};

// Draws the captcha's four characters into a 120 x 36 PNG; false when cairo fails.
bool DrawCaptcha(const std::string& text, std::vector<uint8_t>& png);

}  // namespace hmservice
