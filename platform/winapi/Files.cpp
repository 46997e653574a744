// The system's file copy: bytes, permission bits and the last-write time of the source.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "WinServices.h"

// Writes a temporary file beside the target and renames it into place, so a failed copy leaves an
// existing target as it was.
extern "C" BOOL CopyFileA(const char* source, const char* target, BOOL failIfExists) {
  if (!source || !target || !*source || !*target) return 0;
  int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return 0;
  }
  struct stat existing {};
  // lstat does not follow links, so a dangling symbolic link counts as existing too.
  if (failIfExists && lstat(target, &existing) == 0) {
    close(in);
    return 0;
  }
  std::string tmp = std::string(target) + ".copy-tmp";
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777);
  if (out < 0) {
    close(in);
    return 0;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // write may take fewer bytes than asked, so the rest is offered again.
    for (ssize_t off = 0; off < n && ok;) {
      ssize_t w = write(out, buf + off, size_t(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else off += w;
    }
    if (!ok) break;
  }
  close(in);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  // The umask may have trimmed the mode given to open, so it is set again. The times come after
  // the last write, which would otherwise change them.
  ok = ok && fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0;
  // close stands first so that it runs even when ok is already false.
  ok = close(out) == 0 && ok;
  // Looks again because the target may have appeared during the copy.
  if (ok && failIfExists && lstat(target, &existing) == 0) ok = false;
  if (!ok || rename(tmp.c_str(), target) != 0) {
    unlink(tmp.c_str());
    return 0;
  }
  return 1;
}
