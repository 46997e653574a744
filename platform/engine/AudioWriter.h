// Writes rendered stereo audio at 44,100 Hz to a WAVE (16-bit PCM) or MP3 file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct sf_private_tag;
struct lame_global_struct;

namespace audiomotor {

class AudioWriter {
 public:
  enum Kind { kWave, kMp3 };
  ~AudioWriter();
  bool Open(const std::string& path, Kind kind, std::string& why);
  bool Write(const float* interleaved, int frames);
  bool Close();  // flushes; false when the file could not be finished

 private:
  Kind kind_ = kWave;
  sf_private_tag* snd_ = nullptr;
  lame_global_struct* lame_ = nullptr;
  FILE* file_ = nullptr;
  std::vector<uint8_t> mp3_;
  std::vector<float> left_, right_;
  bool failed_ = false;
};

}  // namespace audiomotor
