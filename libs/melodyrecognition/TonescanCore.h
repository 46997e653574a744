// Inside of the melody recogniser: the analyser of one recording, the song's stored melody with
// its undo list, and the module state that the exports work on.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Keyscope.h"
#include "Module.h"
#include "Tonescan.h"

namespace tonescan {

using NoteList = std::vector<PitchNote>;

constexpr int kTicksPerBeat = 192;
constexpr int kSampleRate = 44100;
constexpr int kBarsPerBlock = 8;
// Bounds that keep frame storage and grid arithmetic inside 32 bits.
constexpr int kMaxFramesPerBeat = 1 << 20;
constexpr int kMaxFftSize = 1 << 22;
constexpr int kMaxFrames = 1 << 22;

int BeatsPerBar(int meter);
int TicksPerBar(int meter);
bool IsRest(const PitchNote& n);
int64_t TotalLength(const NoteList& notes);

// ---------------------------------------------------------------------------------------------
// The analyser of one recording (or one MIDI melody).
struct MelodyAnalyser {
  double maxStrength = 0.0;
  double a4Bin = 0.0;
  double reserved = -1.0;
  std::vector<double> strengths;
  std::vector<double> pitches;
  std::vector<double> frequencies;
  std::vector<int8_t> notePitches;
  std::vector<float> noteDeviations;
  std::vector<int32_t> noteLengths;
  int noteCount = -1;
  int key = -1;
  int tempo = 0;
  int meter = 0;
  int beatCount = 0;
  int blocks = 0;
  int framesReceived = 0;
  int barCount = 0;
  int lowBin = 0;
  int highBin = 0;
  int fftSize = 0;
  int barsPerBlock = kBarsPerBlock;
  int beatsPerBar = 4;
  int framesPerBeat = 1;
  int framesPerBlock = 1;
  int notesPerBeat = 4;
  NoteList notes;

  MelodyAnalyser(int tempo, int meter, int fftSize, int framesPerBeat);
  int Allocated() const { return int(strengths.size()); }
  // Frames of one grid step (never 0).
  int GridStep() const;
  // Makes room for frames 0..frame; false when storage cannot grow.
  bool Reserve(int frame);
};

// Whether the creation arguments make a usable analyser.
bool ValidAnalyserArgs(int tempo, int meter, int fftSize, int framesPerBeat);

// Fundamental's fractional bin, 0 for an unvoiced frame; *strength the strongest magnitude.
double EstimatePitch(const MelodyAnalyser& a, const float* spectrum, double* strength);
bool IsPeak(const MelodyAnalyser& a, const float* spectrum, int k, double threshold);
void StoreFrame(MelodyAnalyser& a, int index, const float* spectrum);

// ---------------------------------------------------------------------------------------------
// Note segmentation of the pitch track.
struct PitchSegment {
  int kind = 0;  // 0 steady or note, 1 rising glide, -1 falling glide
  int first = 0;
  int last = 0;
  int count = 0;
  double high = -1.0;
  double low = -1.0;
  double average = -1.0;
};
using SegmentList = std::vector<PitchSegment>;

void BuildNotes(MelodyAnalyser& a, SegmentList& out);
int SegmentNotes(MelodyAnalyser& a, int start, double threshold, SegmentList& out);
void BuildNoteList(MelodyAnalyser& a);
void Resegment(MelodyAnalyser& a);

// ---------------------------------------------------------------------------------------------
// Grid rounding and key fitting.
void QuantizeNotes(NoteList& notes, int grid);
// The melody's overall tuning offset over the pitched notes at least minLength long.
double AverageOffset(const NoteList& notes, size_t count, int minLength);
// Pitch byte of a measured pitch after the offset, within MIDI's range.
int8_t PitchByte(double pitchMinusOffset);
// Moves the notes outside the key's scale to the scale tone nearest to their measured pitch,
// starting from the measured pitch so that the result does not depend on earlier fittings.
void FitToScale(std::vector<int8_t>& bytes, const std::vector<float>& deviations, int key);
int FitAnalyserNotes(MelodyAnalyser& a);

// ---------------------------------------------------------------------------------------------
// The song's melody.
struct StoredMelody {
  int tempo = -1;
  int meter = -1;
  int key = -1;
  NoteList notes;
  std::vector<int8_t> pitches;
  std::vector<int16_t> lengths;
  std::vector<float> deviations;
  // The key the pitch bytes were fitted to, -1 while they are not fitted.
  int fittedKey = -1;

  int Count() const { return int(pitches.size()); }
  void ClearArrays();
  void Clear();  // tempo, meter, key -1, arrays and note list empty
};

class UndoList {
 public:
  void Add(const StoredMelody& m);
  void Seed(const StoredMelody& m);
  void Reset();
  // 0 after restoring into m; 1 when there is nothing to step to.
  int Step(bool back, StoredMelody& m);
  size_t Size() const { return snapshots_.size(); }
  size_t Cursor() const { return cursor_; }

 private:
  std::vector<StoredMelody> snapshots_;
  size_t cursor_ = 0;
};

// Replaces the stored notes between tick positions s and e (e 0: no end) by the given notes; a
// gap between the melody's end and s becomes a rest.
void InsertNotes(NoteList& stored, NoteList& given, int64_t s, int64_t e);
void MergeRests(NoteList& notes);
// Derives the fitted arrays from a note list on the grid; the number of pitched notes.
int BuildStoredArrays(StoredMelody& m, const NoteList& notes);

// Tick position of a song position in bars.
int64_t PositionTicks(double bars, int beatsPerBar);

// ---------------------------------------------------------------------------------------------
// The module state behind the exports.
class Recogniser {
 public:
  Recogniser() = default;
  ~Recogniser();
  Recogniser(const Recogniser&) = delete;
  Recogniser& operator=(const Recogniser&) = delete;

  int CreateAnalyser(int tempo, int meter, int fftSize, int framesPerBeat);
  int DestroyAnalyser();
  void FrameAnalysis(int frameIndex, const float* spectrum);
  int GetPitchRevise(float* corrections, int32_t* times);
  int SaveProject(const char* path);
  int LoadProject(const char* path, int32_t offset, uint32_t version);
  void ClearMelody();
  int GetMelodyInfo(int* meter, int* tempo) const;
  int MidiAnalysis(int count, const int32_t* pitches, const int32_t* lengths);
  int GetMelodyBars(int* leadingRestBars, int* barCount);
  int GetMelodyNotes(int8_t* pitches, int16_t* lengths, int* key);
  int MergeMelody(double start, double end);
  int MoveMelody(double start, double end, double destination, int mode);
  int AddUndo();
  int ResetUndo();
  int Undo(int back);

  const StoredMelody& Melody() const { return melody_; }
  const MelodyAnalyser* Analyser() const { return analyser_.get(); }
  // For the library's own tests: the state as it stands.
  StoredMelody& MutableMelody() { return melody_; }
  MelodyAnalyser* MutableAnalyser() { return analyser_.get(); }
  const UndoList& Undos() const { return undo_; }

 private:
  void BindKeyAnalysis();
  void FreeKeyscope();
  int ChooseKey();
  void FitNotesToKey(int key);
  void MergeFrom(MelodyAnalyser& a, double start, double end);
  void PrepareBars(int* leadingRestBars, int* barCount);
  std::vector<uint8_t> EncodeBlock() const;
  bool DecodeCurrentBlock(const uint8_t* data, size_t size);
  bool DecodeOlderBlock(const uint8_t* data, size_t size);

  StoredMelody melody_;
  std::unique_ptr<MelodyAnalyser> analyser_;
  UndoList undo_;
  hm::ModuleHandle keyscope_ = nullptr;
  PFN_MA_KeyAnalysis keyAnalysis_ = nullptr;
};

}  // namespace tonescan
