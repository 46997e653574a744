// The melody's own block at the end of the project file, in the current layout and in the older
// one that kept the recording's pitch track.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>

#include "Bytes.h"
#include "TonescanCore.h"

namespace tonescan {

namespace {

bool ValidHeader(int tempo, int meter) { return meter >= 0 && meter <= 3 && tempo >= 50 && tempo <= 220; }

// write may take only part of the bytes, so the loop goes on from where it stopped. An interrupted
// call is repeated; a result of 0 counts as failure, as it could otherwise loop forever.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Reads at an explicit position, without moving the descriptor's own. Reaching the end of the file
// before n bytes is a failure.
bool ReadAll(int fd, int64_t at, uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, off_t(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
    at += r;
  }
  return true;
}

float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A stored frame pitch that no spectrum gives (not finite, below 0 or far above the highest
// bin's) is an unvoiced frame.
double FramePitch(double v) { return v >= 0.0 && v < 256.0 ? v : -1.0; }

// Both fields are read before either is corrected, so a bad note still uses up its 8 bytes and the
// next one stays aligned. A pitch that is not finite or is negative becomes a rest, a negative
// length 0.
PitchNote ReadNote(hm::ByteReader& r) {
  PitchNote n;
  n.pitch = r.F32();
  n.length = r.I32();
  if (!std::isfinite(n.pitch) || n.pitch < 0.0f) n.pitch = MR_REST_PITCH;
  if (n.length < 0) n.length = 0;
  return n;
}

}  // namespace

// Layout: byte count, tempo, meter, key, n, then n pitches (1 byte each), n lengths (2) and n
// deviations (4), then the note count and 8 bytes per note. The three arrays must each hold
// Count() entries, or DecodeCurrentBlock will refuse the block or misread it.
std::vector<uint8_t> Recogniser::EncodeBlock() const {
  hm::ByteWriter w;
  w.I32(0);
  w.I32(melody_.tempo);
  w.I32(melody_.meter);
  w.I32(melody_.key);
  const int n = melody_.Count();
  w.I32(n);
  for (int8_t p : melody_.pitches) w.I8(p);
  for (int16_t l : melody_.lengths) w.I16(l);
  for (float d : melody_.deviations) w.F32(d);
  w.I32(int32_t(melody_.notes.size()));
  for (const PitchNote& note : melody_.notes) {
    w.F32(note.pitch);
    w.I32(note.length);
  }
  // The count leaves out its own 4 bytes. With n = 10 and 3 notes it is 16 + 70 + 4 + 24 = 114, in
  // a block of 118 bytes.
  w.PatchU32(0, uint32_t(w.size() - 4));
  return std::move(w.data());
}

// Appends the block to a file that must already exist. Answers the bytes written, 0 without a path
// or when the file cannot be opened, and -1 when a later step fails.
int Recogniser::SaveProject(const char* path) {
  if (!path || !*path) return 0;
  std::vector<uint8_t> block = EncodeBlock();
  if (block.size() > size_t(INT_MAX)) return -1;
  int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  // Gives the old size, needed to undo a failed write, and also places the descriptor at the end
  // for the write.
  off_t old = ::lseek(fd, 0, SEEK_END);
  if (old < 0) {
    ::close(fd);
    return -1;
  }
  if (!WriteAll(fd, block.data(), block.size())) {
    // Never leave half a block behind.
    if (::ftruncate(fd, old) != 0) {
    }
    ::close(fd);
    return -1;
  }
  // close can still report a failed write. The descriptor is no longer usable then, so the file is
  // cut back by its path.
  if (::close(fd) != 0) {
    if (::truncate(path, old) != 0) {
    }
    return -1;
  }
  return int(block.size());
}

// Takes the block without its leading byte count. Everything is read into a local melody, and
// melody_ is replaced only once the whole block has been accepted.
bool Recogniser::DecodeCurrentBlock(const uint8_t* data, size_t size) {
  hm::ByteReader r(data, size);
  const int tempo = r.I32(), meter = r.I32(), key = r.I32(), n = r.I32();
  if (!r.ok() || n < 0 || !ValidHeader(tempo, meter) || key < -1 || key > 11) return false;
  const int64_t arrays = 16 + 7 * int64_t(n);
  if (int64_t(size) < arrays + 4) return false;
  // The note count lies behind the arrays, so a second reader looks ahead to it. The exact size is
  // then known before any memory is reserved, and a damaged count cannot cause a huge allocation.
  hm::ByteReader counted(data + arrays, size - size_t(arrays));
  const int m = counted.I32();
  if (m < 0 || int64_t(size) != arrays + 4 + 8 * int64_t(m)) return false;

  StoredMelody loaded;
  loaded.tempo = tempo;
  loaded.meter = meter;
  loaded.key = key;
  loaded.pitches.resize(size_t(n));
  loaded.lengths.resize(size_t(n));
  loaded.deviations.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    int8_t p = r.I8();
    if (p < 0 && p != MR_REST_BYTE) return false;
    loaded.pitches[size_t(i)] = p;
  }
  for (int i = 0; i < n; ++i) {
    int16_t l = r.I16();
    if (l < 0) return false;
    loaded.lengths[size_t(i)] = l;
  }
  for (int i = 0; i < n; ++i) loaded.deviations[size_t(i)] = FiniteOr(r.F32(), 0.0f);
  // Steps over the note count, already read as m.
  r.I32();
  loaded.notes.reserve(size_t(m));
  for (int i = 0; i < m; ++i) loaded.notes.push_back(ReadNote(r));
  if (!r.ok()) return false;
  loaded.fittedKey = key;
  melody_ = std::move(loaded);
  return true;
}

bool Recogniser::DecodeOlderBlock(const uint8_t* data, size_t size) {
  hm::ByteReader r(data, size);
  const int tempo = r.I32(), meter = r.I32(), fft = r.I32(), fpb = r.I32(), frames = r.I32();
  if (!r.ok() || !ValidHeader(tempo, meter) || fft < 0 || fpb <= 0) return false;
  if (frames < 0 || fpb > kMaxFramesPerBeat || fft > kMaxFftSize) return false;
  // Three doubles per frame and two single ones after them; without frames the two are missing as
  // well. For 100 frames that is 2416 bytes, so the notes part starts at 2436, and with 5 notes
  // the block must be 2436 + 8 + 40 = 2484 bytes.
  const int64_t frameBytes = frames > 0 ? 24 * int64_t(frames) + 16 : 0;
  const int64_t notesAt = 20 + frameBytes;
  if (int64_t(size) < notesAt + 8) return false;
  hm::ByteReader counted(data + notesAt, size - size_t(notesAt));
  const int c = counted.I32();
  if (c < 0 || int64_t(size) != notesAt + 8 + 8 * int64_t(c)) return false;

  MelodyAnalyser a(tempo, meter, fft, fpb);
  if (frames > 0) {
    a.strengths.resize(size_t(frames));
    a.frequencies.resize(size_t(frames));
    a.pitches.resize(size_t(frames));
    for (double& v : a.strengths) v = r.F64();
    for (double& v : a.frequencies) v = r.F64();
    for (double& v : a.pitches) v = FramePitch(r.F64());
    a.maxStrength = r.F64();
    a.reserved = r.F64();
    a.framesReceived = frames;
    a.beatCount = frames / a.framesPerBeat;
    // Rounded up, so a last, partly filled block counts too, while beatCount above takes whole
    // beats only.
    a.blocks = int((int64_t(frames) + a.framesPerBlock - 1) / a.framesPerBlock);
  }
  r.I32();
  int key = r.I32();
  // An out-of-range key becomes -1 here, whereas the current layout refuses the block for it.
  a.key = key >= -1 && key <= 11 ? key : -1;
  a.notes.reserve(size_t(c));
  for (int i = 0; i < c; ++i) a.notes.push_back(ReadNote(r));
  if (!r.ok()) return false;

  // Nothing is refused from here on, so melody_ is touched only after the whole block was read.
  melody_.tempo = tempo;
  melody_.meter = meter;
  melody_.key = a.key;
  MergeFrom(a, 0.0, 0.0);
  PrepareBars(nullptr, nullptr);
  return true;
}

// The melody is cleared first, so a failed load does not keep the previous one. Answers 0 without
// a path or when the file cannot be opened, -1 when no complete block lies at offset, otherwise
// the block's size with its 4-byte count.
int Recogniser::LoadProject(const char* path, int32_t offset, uint32_t version) {
  ClearMelody();
  if (!path || !*path) return 0;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int result = -1;
  struct stat st {};
  uint8_t head[4];
  if (::fstat(fd, &st) == 0 && offset >= 0 && int64_t(offset) + 4 <= int64_t(st.st_size) &&
      ReadAll(fd, offset, head, 4)) {
    const int32_t s = int32_t(hm::GetLe32(head));
    // A block that runs past the end of the file is a short read: nothing of it counts.
    if (s > 0 && s <= INT_MAX - 4 && int64_t(offset) + 4 + s <= int64_t(st.st_size)) {
      std::vector<uint8_t> block(static_cast<size_t>(s));
      if (ReadAll(fd, int64_t(offset) + 4, block.data(), block.size())) {
        if (version >= MR_PROJECT_VERSION_CURRENT_LAYOUT) {
          DecodeCurrentBlock(block.data(), block.size());
        } else {
          DecodeOlderBlock(block.data(), block.size());
        }
        // Seeded after decoding, so that undo starts from the melody just loaded.
        undo_.Seed(melody_);
        result = s + 4;
      }
    }
  }
  ::close(fd);
  return result;
}

}  // namespace tonescan
