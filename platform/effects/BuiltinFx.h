// The engine's ten built-in audio effects: echo, distortion, rotation, reverb, compressor,
// auto-wah, chorus, equaliser, phaser and pitch shift, one object per effect of a track chain.
//
// A static library linked into the audio engine; nothing here is exported from a module.
// The engine makes an effect with CreateEffect for the track's channel layout (mono, or
// interleaved stereo of 32-bit floats), hands it the parameter array that the program keeps
// for the chain entry, switches it on or off, and runs Process on every block it mixes.
//
// Threads: SetParams, SetOn, ApplySetFxParam and GetParams may be called from one control
// thread (the user-interface thread) while the mixing thread calls Process; the new values
// take effect at the start of the next block. Process allocates nothing, takes no lock and
// blocks on nothing. CreateEffect allocates everything an effect will ever need. Reset must
// not run concurrently with Process (call it from the mixing thread, or while it is idle).
// With the values unchanged, the output does not depend on how the stream is cut into
// blocks. A NaN or infinity in the input enters an effect as silence, so it cannot stay
// circulating in its delays.
//
// Latency: only the pitch shift has one (Latency(), one analysis frame: 2048 frames at
// 44.1 kHz, whatever the shift and the block size); with no shift it is a pure delay of that
// length.
//
// Parameters travel as one array of floats in the program's order, each clamped into its
// range on arrival:
//   echo        0 wet/dry mix %  0..100   1 feedback % 0..100    2 left delay ms 1..2000
//               3 right delay ms 1..2000
//   distortion  0 pre-gain dB -60..0 (0 = the curve driven 60 dB hard, -60 = unity)
//               1 edge % 0..100 (soft to hard bend)                2 post-EQ centre Hz 100..8000
//               3 post-EQ bandwidth Hz 100..8000                 4 pre-lowpass cutoff Hz 100..8000
//   rotation    0 rate Hz 0..5
//   reverb      0 input gain dB -96..0    1 reverb mix dB -96..0 2 reverb time ms 0.001..3000
//               3 high-frequency time ratio 0.001..0.999
//   compressor  0 output gain dB -60..60  1 threshold dB -60..0  2 ratio 1..20
//               3 attack ms 0.01..1000    4 release ms 0.01..5000
//   auto-wah    0 dry level -2..2         1 wet level -2..2      2 feedback -1..1
//               3 follow rate Hz 0.001..9.999  4 sweep range octaves 0.001..9.999
//               5 base frequency Hz 1..999
//   chorus      0 wet/dry mix % 0..100    1 depth % 0..100       2 feedback % -99..99
//               3 LFO rate Hz 0..10       4 delay ms 0..20
//   equaliser   0 centre Hz 80..16000     1 bandwidth semitones 1..36  2 gain dB -15..15
//   phaser      0 dry level -2..2         1 wet level -2..2      2 feedback -1..1
//               3 LFO rate Hz 0.001..9.999  4 sweep range octaves 0.001..9.999
//               5 base frequency Hz 1..999
//   pitch shift 0 semitones -36..36
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

namespace builtinfx {

// Effect kinds as the program stores them in a chain entry.
enum Kind : int32_t {
  FX_ECHO = 0,
  FX_DISTORTION = 1,
  FX_ROTATION = 2,
  FX_REVERB = 3,
  FX_COMPRESSOR = 4,
  FX_AUTOWAH = 5,
  FX_CHORUS = 6,
  FX_EQUALISER = 7,
  FX_PHASER = 8,
  FX_PITCHSHIFT = 256,
};

constexpr int kMaxParams = 6;          // no kind has more parameters
constexpr int kDefaultSampleRate = 44100;
constexpr int kDefaultMaxBlock = 4096; // frames Process handles at once; longer blocks are split

struct ParamRange {
  float min;
  float max;
};

// True for the ten built-in kinds.
bool IsBuiltinKind(int kind);
// Parameters of a kind: 1 to 6 for a built-in kind, 0 for any other value.
int ParamCount(int kind);
// Range of parameter `param` of a kind; {0, 0} where the kind has no such parameter.
ParamRange GetParamRange(int kind, int param);
// Writes the kind's starting values (its first preset; the echo's delays at 120 beats a
// minute in 4/4) into out[0 .. ParamCount(kind)-1]; returns the count written.
int DefaultParams(int kind, float* out);
// Clamps one value into its range; NaN gives the range's minimum.
float ClampParam(int kind, int param, float value);

class Effect {
public:
  virtual ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  int Kind() const { return kind_; }
  int Channels() const { return channels_; }
  int SampleRate() const { return sampleRate_; }
  int ParamCount() const { return paramCount_; }

  // Control thread. Takes the first `count` values (0 means the kind's own count; more than
  // the kind has are ignored), clamps each into its range (a NaN keeps the value it
  // replaces); the others keep their values.
  // Does not change on/off. A null `values` changes nothing.
  void SetParams(const float* values, int count);
  // Control thread. Copies up to `max` current (clamped) values into out; returns the count.
  int GetParams(float* out, int max) const;
  // Control thread. Off passes the signal through untouched; switching on starts from silence
  // (the delays and filters are cleared), so no stale tail sounds.
  void SetOn(bool on);
  bool IsOn() const { return on_.load(std::memory_order_relaxed); }

  // Mixing thread, real-time safe. Processes `frames` frames in place (`frames` x Channels()
  // floats, interleaved when stereo). A null buffer or a count of 0 or less does nothing.
  void Process(float* samples, int frames);
  // Clears delays, filters, envelopes and modulation phases, as if just made.
  void Reset();

  // Frames by which the output lags the input (0 except for the pitch shift).
  virtual int Latency() const { return 0; }
  // Frames the effect keeps sounding after its input falls silent, for the values last set
  // (an estimate for the -60 dB point; what a renderer should run on past a range's end).
  int Tail() const;

protected:
  Effect(int kind, int channels, int sampleRate, int maxBlock);
  // Mixing thread (also called once at creation): turns the clamped values into the
  // coefficients the processing uses. Must not allocate.
  virtual void Configure(const float* values) = 0;
  // Mixing thread: processes at most maxBlock_ frames in place.
  virtual void Run(float* samples, int frames) = 0;
  // Clears the processing state; must not allocate.
  virtual void Clear() = 0;
  // Tail in frames for the given (clamped) values.
  virtual int TailFor(const float* values) const { return 0; }
  // Called by CreateEffect once the derived object is complete.
  void Start();
  friend std::unique_ptr<Effect> CreateEffect(int, int, int, int);

  const int kind_;
  const int channels_;
  const int sampleRate_;
  const int maxBlock_;
  const int paramCount_;

private:
  void PickUp();

  // Parameter mailbox: the control thread writes under an odd sequence number, the mixing
  // thread copies when the number is even and unchanged across the copy.
  std::atomic<float> staged_[kMaxParams];
  std::atomic<uint32_t> seq_{0};
  uint32_t seenSeq_ = 0;
  std::atomic<bool> on_{true};
  bool runningOn_ = true;
  float current_[kMaxParams] = {};
};

// Makes an effect of a built-in kind for `channels` (1 or 2) at `sampleRate`, handling blocks
// of up to `maxBlock` frames without splitting, on and set to DefaultParams. Null for any
// other kind, channel count, a sample rate outside 8000..192000, or when set-up fails.
std::unique_ptr<Effect> CreateEffect(int kind, int channels, int sampleRate = kDefaultSampleRate,
                                     int maxBlock = kDefaultMaxBlock);

// The engine's parameter call for a built-in effect: values switch it on with those values
// (count 0 = the kind's count); null values switch it off and keep the values.
void ApplySetFxParam(Effect& effect, const float* values, int count);

}  // namespace builtinfx
