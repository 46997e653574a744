/*
 * Writes interleaved stereo float audio to a 16-bit WAVE file through libsndfile or to a 192
 * kbit/s MP3 file through LAME. Open picks the path, Write is called block by block, and Close
 * finishes the file and gives the final verdict. A failed write is remembered and makes later
 * writes and Close report failure.
 */
#include "AudioWriter.h"

#include <lame/lame.h>
#include <sndfile.h>

#include "Sequence.h"

namespace audiomotor {

// Frees what Close has not: after a failed Open, or when Close was not called. It does not flush
// the MP3 encoder.
AudioWriter::~AudioWriter() {
  if (snd_) sf_close(snd_);
  if (lame_) lame_close(lame_);
  if (file_) std::fclose(file_);
}

bool AudioWriter::Open(const std::string& path, Kind kind, std::string& why) {
  kind_ = kind;
  if (kind == kWave) {
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    snd_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!snd_) { why = sf_strerror(nullptr); return false; }
    // Clip rather than wrap when a loud mix goes past full scale.
    sf_command(snd_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) { why = "the file cannot be created"; return false; }
  lame_ = lame_init();
  if (!lame_) { why = "the MP3 encoder does not start"; return false; }
  lame_set_in_samplerate(lame_, kSampleRate);
  lame_set_out_samplerate(lame_, kSampleRate);
  lame_set_num_channels(lame_, 2);
  lame_set_mode(lame_, JOINT_STEREO);
  lame_set_brate(lame_, 192);
  lame_set_quality(lame_, 5);
  // The settings above take effect with this call, so they have to come before it.
  if (lame_init_params(lame_) < 0) { why = "the MP3 encoder refuses its settings"; return false; }
  return true;
}

bool AudioWriter::Write(const float* data, int frames) {
  if (failed_ || frames <= 0) return !failed_;
  if (kind_ == kWave) {
    failed_ = sf_writef_float(snd_, data, frames) != frames;
    return !failed_;
  }
  left_.resize(size_t(frames));
  right_.resize(size_t(frames));
  for (int i = 0; i < frames; ++i) {
    left_[size_t(i)] = data[2 * i];
    right_[size_t(i)] = data[2 * i + 1];
  }
  // LAME's worst case, 1.25 bytes a frame plus 7,200: 4,096 frames need 12,320 bytes.
  mp3_.resize(size_t(frames) * 5 / 4 + 7200);
  int n = lame_encode_buffer_ieee_float(lame_, left_.data(), right_.data(), frames, mp3_.data(), int(mp3_.size()));
  // A result of 0 is normal, as the encoder holds samples back until it has enough for a frame.
  if (n < 0 || (n > 0 && std::fwrite(mp3_.data(), 1, size_t(n), file_) != size_t(n))) failed_ = true;
  return !failed_;
}

bool AudioWriter::Close() {
  bool ok = !failed_;
  if (kind_ == kWave) {
    if (snd_ && sf_close(snd_) != 0) ok = false;
    // Cleared so that the destructor does not close it again.
    snd_ = nullptr;
    return ok;
  }
  if (lame_) {
    mp3_.resize(7200);
    // Has to come before the tag is fetched, since the tag describes the whole stream.
    int n = lame_encode_flush(lame_, mp3_.data(), int(mp3_.size()));
    if (n < 0 || (n > 0 && std::fwrite(mp3_.data(), 1, size_t(n), file_) != size_t(n))) ok = false;
    // The first frame was left for the encoder's tag: filled in, a decoder leaves out that
    // frame, the encoder's delay and its padding, so the audio starts where the song starts.
    size_t tag = lame_get_lametag_frame(lame_, mp3_.data(), mp3_.size());
    if (tag > 0 && tag <= mp3_.size() &&
        (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(mp3_.data(), 1, tag, file_) != tag))
      ok = false;
    lame_close(lame_);
    lame_ = nullptr;
  }
  if (file_ && std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  return ok;
}

}  // namespace audiomotor
