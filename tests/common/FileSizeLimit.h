// Limits the size of the files this test program writes while an instance lives, so that a
// write fails part way as on a full disk; the signal the limit raises is ignored meanwhile.
#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace hmtest {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = rlim_t(bytes);
    active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool active() const { return active_; }

 private:
  struct sigaction previous_ {};
  rlimit saved_{};
  bool active_ = false;
};

}  // namespace hmtest
