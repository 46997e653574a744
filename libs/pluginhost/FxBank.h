// One VST 2 bank file in memory: a regular bank (every program's name and parameter values) or a
// chunk bank (the plug-in's opaque state). Files are big-endian; a file is outside input, so
// reading checks every length before it reads a field, and a bad file leaves the bank as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plugvane {

constexpr uint32_t kMagicChunk = 0x43636E4B;    // "CcnK"
constexpr uint32_t kMagicBank = 0x4678426B;     // "FxBk"
constexpr uint32_t kMagicChunkBank = 0x46424368;  // "FBCh"
constexpr uint32_t kMagicProgram = 0x4678436B;  // "FxCk"
constexpr size_t kBankHeader = 156;   // up to the programs, or the chunk size
constexpr size_t kProgramHeader = 56;  // up to the parameter values
constexpr size_t kProgramNameSize = 28;

struct FxProgram {
  char name[kProgramNameSize] = {};
  std::vector<float> values;  // its own parameter count
};

class CFxBase {
 public:
  virtual ~CFxBase() = default;
};

class CFxBank : public CFxBase {
 public:
  CFxBank() = default;
  explicit CFxBank(const char* path) {
    if (path) LoadBank(path);
  }

  bool LoadBank(const std::string& path);
  // Parses a bank image; false (and the bank unchanged) for anything that is no valid bank.
  bool LoadImage(const uint8_t* data, size_t size);
  bool SetRegularSize(int programs, int params);
  bool SetChunkSize(int bytes);
  FxProgram* ProgramAt(int index);
  bool SaveBank(const std::string& path) const;
  std::vector<uint8_t> Image() const;

  bool Empty() const { return empty_; }
  bool IsChunk() const { return chunk_; }
  int Version() const { return version_; }
  int ProgramCount() const { return programCount_; }
  int CurrentProgram() const { return currentProgram_; }
  int FirstParamCount() const { return programs_.empty() ? 0 : int(programs_[0].values.size()); }
  const std::vector<FxProgram>& Programs() const { return programs_; }
  std::vector<uint8_t>& Chunk() { return chunkData_; }
  const std::vector<uint8_t>& Chunk() const { return chunkData_; }

  int32_t uniqueId = 0;
  int32_t pluginVersion = 0;
  void SetProgramCount(int n) { programCount_ = n; }
  void SetCurrentProgram(int n) { currentProgram_ = n; }

 private:
  bool empty_ = true;
  bool chunk_ = false;
  int version_ = 2;
  int programCount_ = 0;
  int currentProgram_ = 0;
  std::vector<FxProgram> programs_;
  std::vector<uint8_t> chunkData_;
};

}  // namespace plugvane
