/*
 * Turns positions in bars into frames, edits a track's samples, measures levels, decodes takes,
 * stores tracks in a project file and mixes them. The edits answer new sample data and leave their
 * input alone, clamping negative positions to frame 0. Decoding tries libsndfile, then mpg123, and
 * both paths meet in one conversion to stereo at the engine's rate. Saving and loading mirror one
 * another: what the writer caps or clamps, the reader checks before it allocates or accepts it.
 * Mixing takes effect chains owned by the caller, which carry over from block to block.
 */
#include "AudioTracks.h"

#include <mpg123.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Bytes.h"
#include "Mixer.h"
#include "Sequence.h"
#include "Text.h"
#include "Trace.h"

namespace audiomotor {

// Gain is in units of 12 dB: 1 gives 10^0.6, about 3.98 times. Pan is a balance that turns down
// the far side and does not boost the near one: at 0.5 left is halved and right stays whole, at 0
// both are at unity.
void AudioTrack::Factors(float& left, float& right) const {
  float g = volume * stream * float(std::pow(10.0, gain * 12.0 / 20.0));
  left = g * std::min(1.0f, 1.0f - pan);
  right = g * std::min(1.0f, 1.0f + pan);
}

// Positions before bar 0 count as bar 0. With four quarters to the bar, 2 bars at 120 bpm are 4
// seconds, or 176,400 frames. The tempo is a divisor here and must be above zero.
int64_t BarsToFrames(double bars, int bpm, int meter) {
  double seconds = std::max(0.0, bars) * QuartersPerBar(meter) * 60.0 / bpm;
  return int64_t(std::llround(seconds * kSampleRate));
}

// The inverse of BarsToFrames, but without its clamp: negative frames give negative bars. A round
// trip is exact to the nearest frame at best, since the other direction rounds.
double FramesToBars(int64_t frames, int bpm, int meter) {
  return double(frames) / kSampleRate * bpm / 60.0 / QuartersPerBar(meter);
}

namespace {

// Clamps before the cast, because a negative frame turned straight into size_t would become a huge
// index.
size_t FrameIndex(int64_t frame) { return size_t(std::max<int64_t>(0, frame)); }

}  // namespace

Samples SliceOf(const Samples& s, int64_t from, int64_t to) { return s.Slice(from, to); }

// The range to replace runs from pos to pos, so no old frame is lost and those after it move later
// by the length of the inserted piece.
Samples InsertAt(const Samples& s, int64_t at, const Samples& what) {
  const int64_t pos = int64_t(FrameIndex(at));
  return s.Spliced(pos, what, pos);
}

// Both ends are held to the track's length, so on 100 frames the range 80 to 200 removes 80 to
// 100. An empty or reversed range gives the samples back unchanged.
Samples RemoveRange(const Samples& s, int64_t from, int64_t to) {
  const size_t a = std::min(s.frames(), FrameIndex(from)), b = std::min(s.frames(), FrameIndex(to));
  return b > a ? s.Spliced(int64_t(a), Samples(), int64_t(b)) : s;
}

// Unlike removal, the end is not held to the track's length, so a piece that reaches past the end
// makes the track longer.
Samples OverwriteAt(const Samples& s, int64_t at, const Samples& what) {
  const int64_t pos = int64_t(FrameIndex(at));
  return s.Spliced(pos, what, pos + int64_t(what.frames()));
}

// Clamped like RemoveRange, and the silence put in is exactly as long as what it replaces, so the
// track keeps its length and later frames stay in time.
Samples SilenceRange(const Samples& s, int64_t from, int64_t to) {
  const size_t a = std::min(s.frames(), FrameIndex(from)), b = std::min(s.frames(), FrameIndex(to));
  return b > a ? s.Spliced(int64_t(a), Samples::Silence(int64_t(b - a)), int64_t(b)) : s;
}

// Measures the mean of the two channels, so sides in opposite phase cancel out. Both peaks start
// at 0: a stretch that stays positive has a lower peak of 0. Peaks of 0.5 and -0.25 become 16384
// and 8192, packed as 0x40002000.
uint32_t LevelOf(const AudioTrack& t, int64_t from, int64_t to) {
  float hi = 0, lo = 0;
  t.samples.ForEach(from, to, [&](const float* v, size_t n) {
    // A null v stands for a silent stretch and leaves the peaks as they are.
    for (size_t f = 0; v && f < n; ++f) {
      float m = 0.5f * (v[f * 2] + v[f * 2 + 1]);
      hi = std::max(hi, m);
      lo = std::min(lo, m);
    }
  });
  // Capped at 1 before scaling, so that samples over full scale cannot spill out of their 16 bits.
  uint32_t u = uint32_t(std::lround(std::min(1.0f, hi) * 32767));
  uint32_t l = uint32_t(std::lround(std::min(1.0f, -lo) * 32767));
  return (u << 16) | l;
}

// To stereo at the engine's rate. Another rate goes through libsoxr's very-high-quality filter
// (28 bits, linear phase): a whole take at once, so its delay is taken out and the take keeps
// its timing and its length. False when the rate cannot be converted.
static bool ToEngineFormat(const std::vector<float>& in, int channels, long rate, std::vector<float>& out) {
  // Rounds down, so an incomplete last frame is dropped. Mono is copied to both sides; of more
  // than two channels, the first two are kept.
  size_t frames = channels > 0 ? in.size() / size_t(channels) : 0;
  std::vector<float> st(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    float l = in[f * size_t(channels)];
    float r = channels > 1 ? in[f * size_t(channels) + 1] : l;
    st[f * 2] = l;
    st[f * 2 + 1] = r;
  }
  // Nothing to convert counts as success whatever the rate, so this comes before the check of the
  // rate.
  if (rate == kSampleRate || frames == 0) { out = std::move(st); return true; }
  if (rate <= 0) return false;
  // Whole frames, reckoned in integers: two seconds at 48,000 Hz are 88,200 frames, not one fewer.
  size_t n = size_t((uint64_t(frames) * kSampleRate + uint64_t(rate) / 2) / uint64_t(rate));
  // Filled with zeros first: should the filter deliver less than n frames, the rest stays silent
  // and the length still holds.
  out.assign(n * 2, 0.0f);
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
  soxr_error_t error = nullptr;
  soxr_t conv = soxr_create(double(rate), kSampleRate, 2, &error, &io, &quality, nullptr);
  if (error || !conv) {
    soxr_delete(conv);
    DebugTrace("Rate conversion from %ld Hz does not start: %s\n", rate, error ? error : "no memory");
    return false;
  }
  // Once the input is all in, its end (null) lets out what the filter still holds.
  size_t fed = 0, done = 0;
  // The converter may take or give less than it is offered, so both counts move by what it
  // reports. The loop ends when the output is full.
  while (done < n) {
    size_t used = 0, made = 0;
    bool end = fed >= frames;
    soxr_process(conv, end ? nullptr : st.data() + fed * 2, frames - fed, &used, out.data() + done * 2, n - done,
                 &made);
    fed += used;
    done += made;
    // Without this a converter that makes no more progress would keep the loop running for good.
    if (made == 0 && (end || used == 0)) break;
  }
  soxr_delete(conv);
  return true;
}

static bool DecodeMp3(const std::string& path, std::vector<float>& out, std::string& why) {
  static std::once_flag once;
  // The library's global set-up runs once per process, even when several threads decode their
  // first file together.
  std::call_once(once, [] { mpg123_init(); });
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) { why = "the MP3 decoder does not start"; return false; }
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Clears the decoder's own list of formats and allows 32-bit float alone, which is what lets the
  // bytes read below be taken as floats.
  mpg123_format_none(h);
  for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  long rate = 0;
  int ch = 0, enc = 0;
  bool ok = mpg123_open(h, path.c_str()) == MPG123_OK && mpg123_getformat(h, &rate, &ch, &enc) == MPG123_OK;
  std::vector<float> raw;
  std::vector<unsigned char> buf(65536);
  while (ok) {
    size_t done = 0;
    int r = mpg123_read(h, buf.data(), buf.size(), &done);
    const float* f = reinterpret_cast<const float*>(buf.data());
    // Takes the bytes before looking at the result, since a call that reports the end or an error
    // can still have delivered audio.
    raw.insert(raw.end(), f, f + done / sizeof(float));
    if (r == MPG123_DONE) break;
    if (r == MPG123_NEW_FORMAT) { mpg123_getformat(h, &rate, &ch, &enc); continue; }
    // A damaged file keeps what was decoded up to the error; it fails if there was nothing by
    // then.
    if (r != MPG123_OK) { ok = !raw.empty(); break; }
  }
  mpg123_close(h);
  mpg123_delete(h);
  if (!ok || raw.empty()) { why = "not an MP3 file it can read"; return false; }
  if (!ToEngineFormat(raw, ch, rate, out)) { why = "the take's sample rate cannot be converted"; return false; }
  return true;
}

bool DecodeAudioFile(const std::string& path, std::vector<float>& out, std::string& why) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  // A file that libsndfile opens is judged here and not passed on to the MP3 decoder, even when
  // its contents are refused.
  if (f) {
    // The limit is 158,760,000 frames, checked before the buffer is allocated. That is an hour at
    // 44,100 Hz but half an hour at 88,200 Hz.
    if (info.channels < 1 || info.channels > 8 || info.frames <= 0 || info.frames > int64_t(kSampleRate) * 3600) {
      sf_close(f);
      why = "no usable audio in the file";
      return false;
    }
    std::vector<float> raw(size_t(info.frames) * size_t(info.channels));
    sf_count_t got = sf_readf_float(f, raw.data(), info.frames);
    sf_close(f);
    // The header may promise more frames than can be read, so the take is cut to what arrived.
    raw.resize(size_t(std::max<sf_count_t>(0, got)) * size_t(info.channels));
    if (!ToEngineFormat(raw, info.channels, info.samplerate, out)) {
      why = "the take's sample rate cannot be converted";
      return false;
    }
    return true;
  }
  return DecodeMp3(path, out, why);
}

namespace {

constexpr uint32_t kPartVersion = 2;
constexpr uint32_t kMaxInstruments = 127;
constexpr uint32_t kMaxPluginParams = 4096;
constexpr uint32_t kMaxChunk = 16u << 20;
constexpr size_t kPluginFixed = 4 + 256 + 1 + 3 + 4 + 4;  // up to the parameter values

// Writes the layout that ReadPluginState reads back. Values are clamped to 0..1 and non-finite
// ones become 0, because the reader turns down the whole part for one bad value.
void WritePluginState(hm::ByteWriter& w, const PluginState& s) {
  w.I32(s.uniqueId);
  char path[256];
  std::memset(path, 0, sizeof path);
  hm::CopyToField(path, sizeof path, s.path);
  w.Bytes(path, sizeof path);
  w.U8(s.isChunk ? 2 : 1);
  w.Zeros(3);
  w.I32(s.program);
  uint32_t n = uint32_t(std::min<size_t>(s.params.size(), kMaxPluginParams));
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) w.F32(std::isfinite(s.params[i]) ? std::clamp(s.params[i], 0.0f, 1.0f) : 0.0f);
  // For a state kept as values the chunk length is 0, even if chunk data is left over: the reader
  // demands that pairing.
  uint32_t c = s.isChunk ? uint32_t(std::min<size_t>(s.chunk.size(), kMaxChunk)) : 0;
  w.U32(c);
  if (c) w.Bytes(s.chunk.data(), c);
}

// Reads exactly n bytes at pos, never past end.
bool ReadAt(FILE* f, int64_t pos, int64_t end, size_t n, std::vector<uint8_t>& out) {
  // Compares n with the room left rather than adding it to pos, so a large length from the file
  // cannot overflow. The test of pos against end comes first and keeps that room from being
  // negative.
  if (pos < 0 || pos > end || int64_t(n) > end - pos) return false;
  out.resize(n);
  if (n == 0) return true;
  return std::fseek(f, long(pos), SEEK_SET) == 0 && std::fread(out.data(), 1, n, f) == n;
}

// A plug-in state at pos; advances pos. Null text for a good one, else the fault.
const char* ReadPluginState(FILE* f, int64_t& pos, int64_t end, PluginState& s) {
  std::vector<uint8_t> b;
  if (!ReadAt(f, pos, end, kPluginFixed, b)) return "plug-in state cut off";
  hm::ByteReader r(b.data(), b.size());
  s.uniqueId = r.I32();
  char path[256];
  r.Bytes(path, sizeof path);
  s.path = hm::FieldText(path, sizeof path);
  uint8_t kind = r.U8();
  r.Skip(3);
  s.program = r.I32();
  uint32_t n = r.U32();
  if ((kind != 1 && kind != 2) || n > kMaxPluginParams || s.path.empty() || s.program < 0) return "bad plug-in state";
  s.isChunk = kind == 2;
  pos += int64_t(kPluginFixed);
  // The values and the chunk length after them are fetched together: 3 values take 16 bytes.
  if (!ReadAt(f, pos, end, size_t(n) * 4 + 4, b)) return "plug-in values cut off";
  hm::ByteReader v(b.data(), b.size());
  s.params.clear();
  for (uint32_t i = 0; i < n; ++i) {
    float x = v.F32();
    if (!std::isfinite(x) || x < 0.0f || x > 1.0f) return "bad plug-in value";
    s.params.push_back(x);
  }
  uint32_t c = v.U32();
  pos += int64_t(n) * 4 + 4;
  // The length has to agree with the kind, and its limit is checked before memory is taken for the
  // chunk.
  if (c > kMaxChunk || (s.isChunk ? c == 0 : c != 0)) return "bad plug-in chunk length";
  if (!ReadAt(f, pos, end, c, s.chunk)) return "plug-in chunk cut off";
  pos += c;
  return nullptr;
}

}  // namespace

int64_t AppendProjectPart(const std::string& path, const std::vector<AudioTrack>& tracks,
                          const std::vector<InstrumentState>& instruments) {
  // Everything but the samples is laid out first, so the part's length is known up front.
  std::vector<std::vector<uint8_t>> records;
  // Starts with the 32-byte header. One track of 1,000 frames without effects, and no instruments,
  // comes to 32 + 36 + 8,000 + 4 = 8,072 bytes.
  uint64_t total = 32;
  for (const AudioTrack& t : tracks) {
    hm::ByteWriter r;
    // The record size leaves out its own 4 bytes and the effects that follow, so it stays 32
    // however long the chain is.
    r.U32(32);
    r.F32(t.volume);
    r.F32(t.pan);
    r.F32(t.gain);
    r.F32(t.stream);
    r.U32(uint32_t(std::min<size_t>(t.fx.size(), 16)));
    r.U64(t.frames());
    r.U32(0);
    for (size_t i = 0; i < t.fx.size() && i < 16; ++i) {
      const FxSetting& fx = t.fx[i];
      bool plugin = fx.kind >= 0x10000;
      r.I32(fx.kind);
      r.U8(fx.on ? 1 : 0);
      r.Zeros(3);
      // A plug-in's values travel in its state instead, and the reader insists on a count of 0
      // here.
      uint32_t n = plugin ? 0 : uint32_t(std::min<size_t>(fx.params.size(), 16));
      r.U32(n);
      for (uint32_t k = 0; k < n; ++k) r.F32(fx.params[k]);
      if (plugin) WritePluginState(r, FxState(fx));
    }
    total += r.size() + uint64_t(t.frames()) * 8;
    // The size has to be added to the total first, as this moves the bytes out of the writer.
    records.push_back(std::move(r.data()));
  }
  hm::ByteWriter tail;
  uint32_t count = uint32_t(std::min<size_t>(instruments.size(), kMaxInstruments));
  tail.U32(count);
  for (uint32_t i = 0; i < count; ++i) {
    tail.I32(instruments[i].id);
    WritePluginState(tail, instruments[i].state);
  }
  total += tail.size();

  // Appending puts the part behind whatever the file already holds; the reader is later given that
  // offset.
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return -1;
  hm::ByteWriter w;
  w.Bytes("AMEP", 4);
  w.U32(kPartVersion);
  w.U32(32);
  w.U32(uint32_t(tracks.size()));
  w.U32(kSampleRate);
  w.U32(2);
  w.U64(total);
  bool ok = std::fwrite(w.data().data(), 1, w.size(), f) == w.size();
  std::vector<uint8_t> block;
  for (size_t ti = 0; ok && ti < tracks.size(); ++ti) {
    ok = std::fwrite(records[ti].data(), 1, records[ti].size(), f) == records[ti].size();
    // Silence is written as the zeros it stands for.
    tracks[ti].samples.ForEach(0, int64_t(tracks[ti].frames()), [&](const float* v, size_t frames) {
      // Goes out in blocks of 16,384 values, 64 KiB, so a long track needs no second full copy in
      // memory.
      for (size_t i = 0; ok && i < frames * 2; i += 16384) {
        size_t n = std::min<size_t>(16384, frames * 2 - i);
        block.assign(n * 4, 0);
        for (size_t k = 0; v && k < n; ++k) {
          uint32_t u;
          std::memcpy(&u, &v[i + k], 4);
          hm::PutLe32(block.data() + k * 4, u);
        }
        ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
      }
    });
  }
  if (ok) ok = std::fwrite(tail.data().data(), 1, tail.size(), f) == tail.size();
  // Closing flushes buffered data, so a full disk may first show up here and has to count as a
  // failed write.
  if (std::fclose(f) != 0) ok = false;
  return ok ? int64_t(total) : -1;
}

bool ReadProjectPart(const std::string& path, int64_t offset, std::vector<AudioTrack>& tracks, std::string& why,
                     int64_t* partLength, std::vector<InstrumentState>* instruments) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) { why = "the file cannot be opened"; return false; }
  // Closes the file as well as setting the reason, so every early return after this point has to
  // go through it.
  auto fail = [&](const char* w) { why = w; std::fclose(f); return false; };
  std::fseek(f, 0, SEEK_END);
  int64_t size = std::ftell(f);
  if (offset < 0 || offset + 32 > size) return fail("no engine part");
  std::fseek(f, long(offset), SEEK_SET);
  uint8_t head[32];
  if (std::fread(head, 1, 32, f) != 32) return fail("header cut off");
  hm::ByteReader r(head, 32);
  char magic[4];
  r.Bytes(magic, 4);
  uint32_t version = r.U32(), hsize = r.U32(), count = r.U32(), rate = r.U32(), channels = r.U32();
  uint64_t total = r.U64();
  if (std::memcmp(magic, "AMEP", 4) != 0) return fail("not an engine part");
  if (version < 1 || version > kPartVersion) return fail("a later layout");
  if (hsize < 32 || count > kMaxAudioTracks || rate != kSampleRate || channels != 2) return fail("bad header");
  // Holds the part inside the file. The checks below then measure against the part's end and need
  // not look at the file size again.
  if (total < hsize || total > uint64_t(size - offset)) return fail("length does not fit the file");
  int64_t pos = offset + hsize, end = offset + int64_t(total);
  std::vector<AudioTrack> out;
  std::vector<InstrumentState> plugins;
  std::vector<uint8_t> block;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadAt(f, pos, end, 36, block)) return fail("track record cut off");
    hm::ByteReader t(block.data(), 36);
    uint32_t rsize = t.U32();
    AudioTrack at;
    at.volume = t.F32();
    at.pan = t.F32();
    at.gain = t.F32();
    at.stream = t.F32();
    uint32_t fx = t.U32();
    uint64_t frames = t.U64();
    if (rsize < 32 || fx > 16) return fail("bad track record");
    for (float v : {at.volume, at.pan, at.gain, at.stream})
      if (!std::isfinite(v)) return fail("bad track value");
    // Steps by the size in the file, not by the 36 bytes read, so a longer record has its extra
    // fields skipped.
    pos += 4 + int64_t(rsize);
    if (pos > end) return fail("track record past the part's end");
    for (uint32_t k = 0; k < fx; ++k) {
      if (!ReadAt(f, pos, end, 12, block)) return fail("effect cut off");
      hm::ByteReader q(block.data(), 12);
      FxSetting setting;
      setting.kind = q.I32();
      setting.on = q.U8() != 0;
      q.Skip(3);
      uint32_t n = q.U32();
      bool plugin = version >= 2 && setting.kind >= 0x10000;
      // A built-in effect carries exactly its kind's values: its dialog and chain read them all.
      if (plugin ? n != 0 : (FxParamCount(setting.kind) < 0 || n != uint32_t(FxParamCount(setting.kind))))
        return fail("bad effect");
      pos += 12;
      if (!ReadAt(f, pos, end, 4 * size_t(n), block)) return fail("effect cut off");
      hm::ByteReader pr(block.data(), block.size());
      for (uint32_t j = 0; j < n; ++j) {
        float v = pr.F32();
        if (!std::isfinite(v)) return fail("bad effect value");
        setting.params.push_back(v);
      }
      pos += 4 * int64_t(n);
      if (plugin) {
        PluginState s;
        if (const char* bad = ReadPluginState(f, pos, end, s)) return fail(bad);
        setting.vstPath = s.path;
        setting.uniqueId = s.uniqueId;
        setting.program = s.program;
        setting.params = s.params;
        if (s.isChunk) setting.chunk = s.chunk;
      }
      at.fx.push_back(setting);
    }
    // Dividing the room avoids an overflow in frames * 8, and it happens before the allocation: 80
    // bytes left allow at most 10 frames.
    if (frames > uint64_t(end - pos) / 8) return fail("samples past the part's end");
    std::vector<float> data(size_t(frames) * 2);
    // The last read need not have stopped at pos, for instance after a longer track record.
    std::fseek(f, long(pos), SEEK_SET);
    for (size_t k = 0; k < data.size(); k += 16384) {
      size_t n = std::min<size_t>(16384, data.size() - k);
      block.resize(n * 4);
      if (std::fread(block.data(), 1, block.size(), f) != block.size()) return fail("samples cut off");
      for (size_t j = 0; j < n; ++j) {
        uint32_t u = hm::GetLe32(block.data() + j * 4);
        std::memcpy(&data[k + j], &u, 4);
      }
    }
    pos += int64_t(frames) * 8;
    at.samples = Samples(std::move(data));
    out.push_back(at);
  }
  if (version >= 2) {
    if (!ReadAt(f, pos, end, 4, block)) return fail("instrument count cut off");
    uint32_t n = hm::GetLe32(block.data());
    if (n > kMaxInstruments) return fail("bad instrument count");
    pos += 4;
    for (uint32_t i = 0; i < n; ++i) {
      if (!ReadAt(f, pos, end, 4, block)) return fail("instrument cut off");
      InstrumentState is;
      is.id = int32_t(hm::GetLe32(block.data()));
      if (is.id < 0x80 || is.id > 0xFE) return fail("bad instrument id");
      pos += 4;
      if (const char* bad = ReadPluginState(f, pos, end, is.state)) return fail(bad);
      plugins.push_back(std::move(is));
    }
    // A version 2 part must be used up to its last byte. Version 1 parts skip this block, so bytes
    // after their tracks are tolerated.
    if (pos != end) return fail("part length does not match its contents");
  }
  std::fclose(f);
  // The results are handed over after the last check, which is what keeps the caller's lists
  // untouched on failure. A version 1 part empties the instrument list.
  tracks = std::move(out);
  if (instruments) *instruments = std::move(plugins);
  if (partLength) *partLength = int64_t(total);
  return true;
}

void MixTracks(const std::vector<AudioTrack>& tracks, std::vector<std::unique_ptr<FxChain>>& chains,
               std::vector<float>& buf, int solo, int64_t at, float* out, int frames) {
  // Chains are rebuilt when the number of tracks differs, not when effects change. For another
  // song or changed effects, pass an empty list.
  if (chains.size() != tracks.size()) {
    chains.clear();
    for (const AudioTrack& t : tracks) chains.push_back(std::make_unique<FxChain>(t.fx, t.temporary ? &*t.temporary : nullptr));
  }
  buf.resize(size_t(frames) * 2);
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (solo >= 0 && int(i) != solo) continue;
    // A solo track keeps these factors of 1, so its volume, pan, gain and mute do not apply,
    // though its effects still do.
    float l = 1.0f, r = 1.0f;
    if (solo < 0) tracks[i].Factors(l, r);
    AddTrackRt(tracks[i].samples, l, r, chains[i].get(), buf.data(), at, out, frames);
  }
}

}  // namespace audiomotor
