// A file opened the ways the store needs (read, update, update-or-create), with positioned
// reads and writes so that no shared file position is involved.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace stylvault {

class StoreFile {
 public:
  enum Mode { Read, Update, UpdateOrCreate };

  StoreFile() = default;
  ~StoreFile() { Close(); }
  StoreFile(const StoreFile&) = delete;
  StoreFile& operator=(const StoreFile&) = delete;

  bool Open(const std::string& path, Mode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // errno of the last failed open.
  int Error() const { return error_; }
  const std::string& Path() const { return path_; }

  int64_t Size() const;
  // Bytes read (fewer at the end of the file).
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) const;
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  bool Truncate(uint64_t size);
  bool ReadU32(uint64_t offset, uint32_t& value) const;
  // Reads through a mapping of the file, so that many small reads cost no system call each.
  // The mapping is kept for later queries while the file stays the same (UnmapAll drops
  // them). Only for files that nothing truncates (the containers, under the store lock).
  bool MapForReading();
  bool WriteU32(uint64_t offset, uint32_t value);

 private:
  int fd_ = -1;
  const uint8_t* map_ = nullptr;
  size_t mapSize_ = 0;
  int error_ = 0;
  std::string path_;
};

// Drops every mapping kept by MapForReading.
void UnmapAll();

// Removes a file; true when it is gone.
bool RemoveFile(const std::string& path);

}  // namespace stylvault
