/*
 * Reads, builds and writes VST 2 bank images, which hold either a list of programs or one opaque
 * chunk. Loading parses into local containers and moves them into the members only after the
 * checks have passed, and the two sizing methods likewise allocate before they swap. Image writes
 * the same layout that LoadImage reads, so a saved bank can be loaded again. The chunk_ flag
 * decides which of the two containers counts, and empty_ stays true until one load or sizing call
 * succeeds.
 */
#include "FxBank.h"

#include <cstring>
#include <new>

#include "Bytes.h"
#include "Files.h"

namespace plugvane {

namespace {

// Banks larger than this are refused rather than allocated.
constexpr size_t kMaxBankBytes = size_t(256) << 20;

}  // namespace

bool CFxBank::LoadBank(const std::string& path) {
  std::vector<uint8_t> data;
  if (!hm::ReadFile(path, data)) return false;
  return LoadImage(data.data(), data.size());
}

bool CFxBank::LoadImage(const uint8_t* data, size_t size) {
  hm::ByteReader r(data, size, hm::Endian::Big);
  // One check covers all header fields read below and the seek behind them.
  if (!r.Has(kBankHeader)) return false;
  uint32_t magic = r.U32();
  r.U32();  // byte size: not trusted
  uint32_t kind = r.U32();
  int32_t version = r.I32();
  int32_t id = r.I32();
  int32_t plugVersion = r.I32();
  int32_t count = r.I32();
  int32_t current = r.I32();
  if (magic != kMagicChunk || version > 2) return false;
  if (kind != kMagicBank && kind != kMagicChunkBank) return false;
  // The eight fields take 32 bytes. The seek passes over the remaining 124, which Image writes as
  // zeros.
  r.Seek(kBankHeader);

  std::vector<FxProgram> programs;
  std::vector<uint8_t> chunk;
  if (kind == kMagicChunkBank) {
    if (!r.Has(4)) return false;
    uint32_t bytes = r.U32();
    if (!r.Has(bytes)) return false;
    try {
      chunk.assign(r.here(), r.here() + bytes);
    } catch (...) {
      return false;
    }
  } else {
    if (count < 0) return false;
    // Every program takes at least its header: a count the file cannot hold is refused.
    if (size_t(count) > r.left() / kProgramHeader) return false;
    programs.resize(size_t(count));
    for (FxProgram& p : programs) {
      if (!r.Has(kProgramHeader)) return false;
      uint32_t pmagic = r.U32();
      r.U32();
      uint32_t pkind = r.U32();
      r.I32();  // format version
      r.I32();  // unique id
      r.I32();  // plug-in version
      int32_t params = r.I32();
      if (pmagic != kMagicChunk || pkind != kMagicProgram || params < 0) return false;
      r.Bytes(p.name, kProgramNameSize);
      if (!std::memchr(p.name, 0, kProgramNameSize)) return false;  // only terminated names
      // Dividing the bytes left, rather than multiplying the count, rules out an overflow.
      if (size_t(params) > r.left() / 4) return false;
      p.values.resize(size_t(params));
      for (float& v : p.values) v = r.F32();
      if (!r.ok()) return false;
    }
  }
  chunk_ = kind == kMagicChunkBank;
  version_ = version;
  uniqueId = id;
  pluginVersion = plugVersion;
  programCount_ = count;
  currentProgram_ = current;
  programs_.swap(programs);
  chunkData_.swap(chunk);
  empty_ = false;
  return true;
}

// Makes a regular bank of zero-valued, unnamed programs. uniqueId and pluginVersion keep their
// values.
bool CFxBank::SetRegularSize(int programs, int params) {
  if (programs < 0 || params < 0) return false;
  size_t each = kProgramHeader + size_t(params) * 4;
  // With 100 parameters a program takes 56 + 400 = 456 bytes, so the 256 MiB limit admits 588,674
  // of them. The division avoids an overflowing product.
  if (size_t(programs) > kMaxBankBytes / each) return false;
  try {
    std::vector<FxProgram> fresh(static_cast<size_t>(programs));
    for (FxProgram& p : fresh) p.values.assign(size_t(params), 0.0f);
    programs_.swap(fresh);
  } catch (...) {
    return false;
  }
  chunkData_.clear();
  chunk_ = false;
  version_ = 2;
  programCount_ = programs;
  currentProgram_ = 0;
  empty_ = false;
  return true;
}

// Makes a zero-filled chunk bank and drops any programs. The count starts at 1, and
// SetProgramCount can replace it.
bool CFxBank::SetChunkSize(int bytes) {
  if (bytes < 0 || size_t(bytes) > kMaxBankBytes) return false;
  try {
    std::vector<uint8_t> fresh(static_cast<size_t>(bytes), 0);
    chunkData_.swap(fresh);
  } catch (...) {
    return false;
  }
  programs_.clear();
  chunk_ = true;
  version_ = 2;
  programCount_ = 1;
  currentProgram_ = 0;
  empty_ = false;
  return true;
}

// Null for a chunk bank or an index out of range. The pointer leads into programs_ and is invalid
// after the next load or sizing call.
FxProgram* CFxBank::ProgramAt(int index) {
  if (empty_ || chunk_ || index < 0 || size_t(index) >= programs_.size()) return nullptr;
  return &programs_[size_t(index)];
}

std::vector<uint8_t> CFxBank::Image() const {
  hm::ByteWriter w(hm::Endian::Big);
  w.U32(kMagicChunk);
  w.U32(0);
  w.U32(chunk_ ? kMagicChunkBank : kMagicBank);
  w.I32(2);
  w.I32(uniqueId);
  w.I32(pluginVersion);
  // The count is written as it stands, while the loop below follows programs_. Both must agree for
  // a regular bank to be read back whole.
  w.I32(programCount_);
  w.I32(currentProgram_);
  w.Zeros(124);
  if (chunk_) {
    w.U32(uint32_t(chunkData_.size()));
    w.Bytes(chunkData_.data(), chunkData_.size());
  } else {
    for (const FxProgram& p : programs_) {
      w.U32(kMagicChunk);
      w.U32(0);
      w.U32(kMagicProgram);
      w.I32(1);
      w.I32(uniqueId);
      w.I32(pluginVersion);
      w.I32(int32_t(p.values.size()));
      char name[kProgramNameSize] = {};
      // Keeps 27 characters and a zero, because LoadImage refuses a name without a terminator.
      std::memcpy(name, p.name, kProgramNameSize - 1);  // always terminated
      w.Bytes(name, kProgramNameSize);
      for (float v : p.values) w.F32(v);
    }
  }
  return std::move(w.data());
}

bool CFxBank::SaveBank(const std::string& path) const {
  if (empty_ || path.empty()) return false;
  std::vector<uint8_t> image;
  try {
    image = Image();
  } catch (...) {
    return false;
  }
  return hm::WriteFileAtomic(path, image.data(), image.size());
}

}  // namespace plugvane
