/*
 * Wraps a file descriptor for positioned reads and writes, with an optional read-only mapping
 * shared between StoreFile objects. Open comes first; MapForReading may follow, and from then on
 * ReadAt copies from memory instead of calling pread. The mappings belong to the list g_mappings
 * and not to the object, so Close merely forgets its pointer and a later open of the same file can
 * use the mapping again. That list has no lock here and relies on the store lock.
 */
#include "StoreFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Bytes.h"

namespace stylvault {

bool StoreFile::Open(const std::string& path, Mode mode) {
  Close();
  path_ = path;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Read: flags |= O_RDONLY; break;
    case Update: flags |= O_RDWR; break;
    case UpdateOrCreate: flags |= O_RDWR | O_CREAT; break;
  }
  do {
    fd_ = ::open(path.c_str(), flags, 0644);
  } while (fd_ < 0 && errno == EINTR);
  error_ = fd_ < 0 ? errno : 0;
  if (fd_ >= 0) {
    struct stat st{};
    // Opening a directory for reading succeeds on Linux, so the type is checked here; anything but
    // a regular file is reported as EISDIR.
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      error_ = EISDIR;
    }
  }
  return fd_ >= 0;
}

namespace {

// Device and inode identify the file, whatever path it was opened by.
struct Mapping {
  dev_t dev;
  ino_t ino;
  size_t size;
  void* data;
};
std::vector<Mapping> g_mappings;

}  // namespace

// Close mapped StoreFile objects first, since their map_ points into the memory released here.
void UnmapAll() {
  for (const Mapping& m : g_mappings) ::munmap(m.data, m.size);
  g_mappings.clear();
}

void StoreFile::Close() {
  map_ = nullptr;
  mapSize_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t StoreFile::Size() const {
  struct stat st{};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool StoreFile::MapForReading() {
  struct stat st{};
  if (fd_ < 0 || map_ || fstat(fd_, &st) != 0 || st.st_size <= 0) return map_ != nullptr;
  for (size_t i = 0; i < g_mappings.size(); ++i) {
    Mapping& m = g_mappings[i];
    if (m.dev != st.st_dev || m.ino != st.st_ino) continue;
    // A mapping covers the size the file had when it was made; after growth it is dropped and made
    // anew.
    if (m.size == size_t(st.st_size)) {
      map_ = static_cast<const uint8_t*>(m.data);
      mapSize_ = m.size;
      return true;
    }
    ::munmap(m.data, m.size);
    g_mappings.erase(g_mappings.begin() + long(i));
    break;
  }
  void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return false;
  g_mappings.push_back({st.st_dev, st.st_ino, size_t(st.st_size), p});
  map_ = static_cast<const uint8_t*>(p);
  mapSize_ = size_t(st.st_size);
  return true;
}

size_t StoreFile::ReadAt(uint64_t offset, void* buffer, size_t size) const {
  if (fd_ < 0) return 0;
  if (map_) {
    // Bounded by the mapped size, so bytes appended since the mapping was made are not seen.
    if (offset >= mapSize_) return 0;
    size_t n = std::min<uint64_t>(size, mapSize_ - offset);
    std::memcpy(buffer, map_ + offset, n);
    return n;
  }
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < size) {
    ssize_t n = ::pread(fd_, p + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop; callers compare the count with what they
    // asked for.
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

bool StoreFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0) return false;
  size_t done = 0;
  auto* p = static_cast<const uint8_t*>(data);
  while (done < size) {
    ssize_t n = ::pwrite(fd_, p + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool StoreFile::Truncate(uint64_t size) { return fd_ >= 0 && ::ftruncate(fd_, off_t(size)) == 0; }

bool StoreFile::ReadU32(uint64_t offset, uint32_t& value) const {
  uint8_t b[4];
  if (ReadAt(offset, b, 4) != 4) return false;
  value = hm::GetLe32(b);
  return true;
}

bool StoreFile::WriteU32(uint64_t offset, uint32_t value) {
  uint8_t b[4];
  hm::PutLe32(b, value);
  return WriteAt(offset, b, 4);
}

// A file that was not there counts as removed.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace stylvault
