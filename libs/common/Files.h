// Whole-file helpers and folder tests with stat and mkdir; the current folder never changes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hm {

bool ReadFile(const std::string& path, std::vector<uint8_t>& out);
// Writes to a temporary file beside path and renames it over path, so a failed write
// leaves the old file whole.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Makes the folder and its missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);
// Size of a file, -1 when it cannot be read.
int64_t FileSize(const std::string& path);

}  // namespace hm
