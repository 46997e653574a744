// The song's melody: grid rounding, tuning offset and key fitting, bars, the analyser's results,
// merging, editing and the undo list.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>

#include "Trace.h"
#include "TonescanCore.h"

namespace tonescan {

namespace {

// Longest length a 16-bit field holds that stays on both grids.
constexpr int kMaxFieldLength = 32736;

bool OutOfScale(int byte, int key) {
  // The second remainder keeps the result in 0 to 11 when byte is below key: 2 with key 5 gives 9.
  // The values refused below are the steps missing from a major scale on key.
  int rel = ((byte - key) % 12 + 12) % 12;
  return rel == 1 || rel == 3 || rel == 6 || rel == 8 || rel == 10;
}

int ClampInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

int16_t ClampField(int64_t v) { return int16_t(v > SHRT_MAX ? SHRT_MAX : (v < 0 ? 0 : v)); }

// The notes in [from, to) of a note list, cut at both ends.
NoteList Slice(const NoteList& notes, int64_t from, int64_t to) {
  NoteList out;
  int64_t c = 0;
  for (const PitchNote& n : notes) {
    int64_t end = c + n.length;
    // Each note is cut to its overlap with the range: two notes of 10 sliced from 5 to 15 give 5
    // and 5.
    int64_t a = std::max(c, from), b = std::min(end, to);
    if (b > a) out.push_back(PitchNote{n.pitch, ClampInt(b - a)});
    c = end;
    if (c >= to) break;
  }
  return out;
}

void AppendRest(NoteList& notes, int64_t length) {
  if (length > 0) notes.push_back(PitchNote{MR_REST_PITCH, ClampInt(length)});
}

void Append(NoteList& to, const NoteList& from) { to.insert(to.end(), from.begin(), from.end()); }

// A rest after the rest that ends `notes` joins it; what one entry cannot hold (more than
// `longest`) goes on in further rests.
void JoinRest(NoteList& notes, int64_t length, int64_t longest) {
  // The list must not be empty and must end in a rest. The total is 64-bit because two int lengths
  // may overflow an int.
  int64_t total = int64_t(notes.back().length) + length;
  notes.back().length = int(std::min(total, longest));
  for (total -= notes.back().length; total > 0; total -= notes.back().length)
    notes.push_back(PitchNote{MR_REST_PITCH, int(std::min(total, longest))});
}

void DropTrailingRests(NoteList& notes) {
  while (!notes.empty() && IsRest(notes.back())) notes.pop_back();
}

}  // namespace

// Written as a negation so that a NaN pitch counts as a rest too.
bool IsRest(const PitchNote& n) { return !(n.pitch >= 0.0f); }

int64_t TotalLength(const NoteList& notes) {
  int64_t t = 0;
  for (const PitchNote& n : notes) t += n.length;
  return t;
}

int64_t PositionTicks(double bars, int beatsPerBar) {
  double v = bars * beatsPerBar * kTicksPerBeat;
  // The negated test sends NaN, zero and negative positions to 0. The cap below keeps the
  // conversion to an integer in range.
  if (!(v > 0.0)) return 0;
  if (v > 1e9) return int64_t(1e9);
  return int64_t(v);
}

// Rounds each length to the grid and hands the rounding error on to later notes. With grid 8, the
// lengths 10, 10, 3 become 8, 8, 8: the first leaves 2 over, the second then leaves 4, and the
// third, now 7, is rounded up.
void QuantizeNotes(NoteList& notes, int grid) {
  if (grid < 1) grid = 1;
  const int64_t half = grid / 2;
  // The longest length an entry holds on the grid.
  const int64_t longest = INT_MAX - INT_MAX % grid;
  int64_t carry = 0;
  for (PitchNote& n : notes) {
    int64_t len = n.length > 0 ? n.length : 0;
    // The carry is taken in only when the result is more than half a step; otherwise it waits for
    // a later note.
    if (len + carry > half) {
      len += carry;
      carry = 0;
    }
    int64_t e = len % grid;
    if (e > half) {
      len += grid - e;
      carry += e - grid;
    } else if (e > 0) {
      len -= e;
      carry += e;
    }
    // An entry that would pass the int range is cut at the last grid multiple, and the excess
    // travels on in the carry.
    if (len > longest) {
      carry += len - longest;
      len = longest;
    }
    n.length = int(len);
  }
  NoteList out;
  out.reserve(notes.size());
  for (const PitchNote& n : notes) {
    // Notes rounded to nothing vanish here, which can bring two rests together; these are joined.
    if (n.length <= 0) continue;
    if (!out.empty() && IsRest(out.back()) && IsRest(n)) {
      JoinRest(out, n.length, longest);
      continue;
    }
    out.push_back(n);
  }
  DropTrailingRests(out);
  notes.swap(out);
}

// Finds how far the singing lies off the semitones, as a mean weighted by length. Notes shorter
// than minLength are left out, and without any usable note the offset is 0.
double AverageOffset(const NoteList& notes, size_t count, int minLength) {
  double sum = 0.0;
  double weight = 0.0;
  count = std::min(count, notes.size());
  for (size_t i = 0; i < count; ++i) {
    const PitchNote& n = notes[i];
    if (IsRest(n) || n.length < minLength) continue;
    double f = n.pitch - std::trunc(double(n.pitch));
    // Fractions above one half count as flat: 60.8 is 0.2 below 61, not 0.8 above 60.
    if (f > 0.5) f -= 1.0;
    sum += f * n.length;
    weight += n.length;
  }
  if (weight <= 0.0) return 0.0;
  double offset = sum / weight;
  DebugTrace("Average pt diff: %.2f\n", offset);
  return offset;
}

int8_t PitchByte(double x) {
  if (!std::isfinite(x)) return 0;
  double v = std::floor(x + 0.5);
  if (v < 0.0) v = 0.0;
  if (v > 127.0) v = 127.0;
  return int8_t(v);
}

// Starts from the measured pitch and not from the byte, so fitting again to another key does not
// build on the previous shift. A negative key leaves the bytes alone.
void FitToScale(std::vector<int8_t>& bytes, const std::vector<float>& deviations, int key) {
  if (key < 0) return;
  key %= 12;
  size_t n = std::min(bytes.size(), deviations.size());
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == MR_REST_BYTE) continue;
    double dev = deviations[i];
    // A measured pitch that does not belong to the byte (a damaged or foreign block) is not
    // trusted: the byte stands for it.
    if (!std::isfinite(dev) || std::fabs(dev - bytes[i]) > 1.5) dev = bytes[i];
    int b = PitchByte(dev);
    if (OutOfScale(b, key)) {
      // Moves to the neighbour on the side the pitch leans to. In key 0, 61.3 rounds to 61 and
      // goes up to 62, while 60.7 also rounds to 61 but goes down to 60.
      double frac = dev - std::trunc(dev);
      b += frac < 0.5 ? 1 : -1;
      b = std::clamp(b, 0, 127);
    }
    bytes[i] = int8_t(b);
  }
}

// Fills the result arrays from the first noteCount notes, with lengths still in frames, and
// returns how many are not rests. Only notes of at least a beat decide the tuning offset.
int FitAnalyserNotes(MelodyAnalyser& a) {
  size_t n = a.noteCount > 0 ? std::min(size_t(a.noteCount), a.notes.size()) : 0;
  double offset = AverageOffset(a.notes, n, a.framesPerBeat);
  a.notePitches.assign(n, 0);
  a.noteDeviations.assign(n, 0.0f);
  a.noteLengths.assign(n, 0);
  int pitched = 0;
  for (size_t i = 0; i < n; ++i) {
    const PitchNote& note = a.notes[i];
    a.noteLengths[i] = note.length;
    if (IsRest(note)) {
      a.notePitches[i] = MR_REST_BYTE;
      continue;
    }
    double dev = note.pitch - offset;
    a.noteDeviations[i] = float(dev);
    a.notePitches[i] = PitchByte(dev);
    ++pitched;
  }
  FitToScale(a.notePitches, a.noteDeviations, a.key);
  return pitched;
}

void StoredMelody::ClearArrays() {
  pitches.clear();
  lengths.clear();
  deviations.clear();
  // Marks the arrays as not fitted, so GetMelodyNotes fits the next ones again even if the key is
  // unchanged.
  fittedKey = -1;
}

void StoredMelody::Clear() {
  // No valid tempo is negative, so the next CreateAnalyser sees a difference and sets tempo and
  // meter anew.
  tempo = meter = key = -1;
  notes.clear();
  ClearArrays();
}

// Turns notes in ticks into the parallel arrays that are handed out. The notes passed in are not
// changed, and the arrays hold rounded pitches without the tuning offset.
int BuildStoredArrays(StoredMelody& m, const NoteList& notes) {
  m.ClearArrays();
  double offset = AverageOffset(notes, notes.size(), kTicksPerBeat);
  int pitched = 0;
  for (const PitchNote& n : notes) {
    bool rest = IsRest(n);
    int8_t byte = rest ? int8_t(MR_REST_BYTE) : PitchByte(n.pitch - offset);
    float dev = rest ? 0.0f : float(n.pitch - offset);
    if (!rest) ++pitched;
    // A length beyond a 16-bit field goes on in further entries of the same pitch.
    int64_t left = n.length;
    // A length of 40000 becomes entries of 32736 and 7264. The body runs at least once, so even a
    // zero length yields an entry.
    do {
      int64_t part = std::min<int64_t>(left, kMaxFieldLength);
      m.pitches.push_back(byte);
      m.lengths.push_back(int16_t(part));
      m.deviations.push_back(dev);
      left -= part;
    } while (left > 0);
  }
  return pitched;
}

// Joins neighbouring rests, gives them one common pitch value and drops those at the end. Unlike
// QuantizeNotes it leaves note lengths alone.
void MergeRests(NoteList& notes) {
  NoteList out;
  out.reserve(notes.size());
  for (const PitchNote& n : notes) {
    if (n.length <= 0) continue;
    if (!out.empty() && IsRest(out.back()) && IsRest(n)) {
      JoinRest(out, n.length, INT_MAX);
      continue;
    }
    out.push_back(IsRest(n) ? PitchNote{MR_REST_PITCH, n.length} : n);
  }
  DropTrailingRests(out);
  notes.swap(out);
}

// Replaces the ticks from s to e by given, and empties given. Callers make given last exactly e -
// s; any other length would shift what follows. With notes A and B of 10 each, s = 4 and e = 12,
// the result is 4 of A, the 8 given ticks, then 8 of B.
void InsertNotes(NoteList& stored, NoteList& given, int64_t s, int64_t e) {
  NoteList out;
  out.reserve(stored.size() + given.size() + 2);
  int64_t c = 0;
  size_t k = 0;
  bool inserted = false;
  for (; k < stored.size(); ++k) {
    PitchNote n = stored[k];
    int64_t end = c + n.length;
    if (end <= s) {
      out.push_back(n);
      c = end;
      continue;
    }
    // The note runs across s: its front part is kept, and the rest of it is treated as a note that
    // begins at s.
    if (c < s) {
      out.push_back(PitchNote{n.pitch, ClampInt(s - c)});
      n.length = ClampInt(end - s);
      c = s;
    }
    // The first note that reaches past e keeps only its tail, placed behind the given notes. Notes
    // that end between s and e are simply not copied.
    if (e > 0 && end > e) {
      n.length = ClampInt(end - std::max(c, e));
      Append(out, given);
      inserted = true;
      out.push_back(n);
      ++k;
      break;
    }
    c = end;
  }
  if (!inserted) {
    // Past the melody's end the notes keep their position behind a rest.
    if (c < s) AppendRest(out, s - c);
    Append(out, given);
  }
  for (; k < stored.size(); ++k) out.push_back(stored[k]);
  given.clear();
  stored.swap(out);
}

// ---------------------------------------------------------------------------------------------

void UndoList::Add(const StoredMelody& m) {
  // Adding after steps back discards the snapshots beyond the cursor.
  snapshots_.resize(cursor_);
  snapshots_.push_back(m);
  cursor_ = snapshots_.size();
}

void UndoList::Seed(const StoredMelody& m) {
  // The cursor stays where it is, so an Add with the cursor at 0 replaces this snapshot.
  if (snapshots_.empty()) snapshots_.push_back(m);
}

void UndoList::Reset() {
  snapshots_.clear();
  cursor_ = 0;
}

// The cursor stands between snapshots: a step back loads the one before it, a step forward the one
// after it. Returns 1, with m untouched, when there is none.
int UndoList::Step(bool back, StoredMelody& m) {
  if (back) {
    if (cursor_ == 0) return 1;
    --cursor_;
    m = snapshots_[cursor_];
    return 0;
  }
  if (cursor_ >= snapshots_.size()) return 1;
  m = snapshots_[cursor_];
  ++cursor_;
  return 0;
}

// ---------------------------------------------------------------------------------------------

Recogniser::~Recogniser() { FreeKeyscope(); }

void Recogniser::BindKeyAnalysis() {
  // A module that loaded without the function also stops here, so it is not loaded again until
  // FreeKeyscope.
  if (keyAnalysis_ || keyscope_) return;
  // Cleared so that the message below cannot report an error left by an earlier call.
  errno = 0;
  keyscope_ = hm::LoadModule("Keyscope.dll");
  if (!keyscope_) {
    DebugTrace("Load Keyscope.dll error! errcode=%d\n", errno ? errno : ENOENT);
    return;
  }
  if (!hm::Bind(keyscope_, "MA_KeyAnalysis", keyAnalysis_)) {
    DebugTrace("Get KeyAnalysis function error!\n");
  }
}

void Recogniser::FreeKeyscope() {
  // The pointer leads into the module, so it is dropped before the module is released.
  keyAnalysis_ = nullptr;
  if (keyscope_) hm::FreeModule(keyscope_);
  keyscope_ = nullptr;
}

int Recogniser::ChooseKey() {
  PFN_MA_KeyAnalysis fn = keyAnalysis_;
  hm::ModuleHandle lent = nullptr;
  if (!fn && !keyscope_) {
    // The analyser that bound Keyscope is gone: borrow it for this one choice.
    lent = hm::LoadModule("Keyscope.dll");
    if (lent) hm::Bind(lent, "MA_KeyAnalysis", fn);
  }
  int key = 0;
  if (fn) {
    int count = melody_.Count();
    key = fn(count, melody_.pitches.data(),
             reinterpret_cast<const uint16_t*>(melody_.lengths.data()), kTicksPerBeat,
             melody_.meter);
    DebugTrace("notesize = %d, tick = %d, ts = %d, selkey = %d\n", count, kTicksPerBeat,
               melody_.meter, key);
    // An answer outside the twelve keys falls back to 0, the same key that is used when the
    // function cannot be had.
    if (key < 0 || key > 11) key = 0;
  }
  hm::FreeModule(lent);
  return key;
}

// A key of 0 or more is taken as given, modulo 12. A negative one keeps a valid key the melody
// already has, and otherwise asks ChooseKey.
void Recogniser::FitNotesToKey(int k) {
  const bool pitched = std::any_of(melody_.pitches.begin(), melody_.pitches.end(),
                                   [](int8_t p) { return p != MR_REST_BYTE; });
  if (k >= 0) {
    melody_.key = k % 12;
  } else if ((melody_.key < 0 || melody_.key > 11) && pitched) {
    // Without a note there is nothing to choose from: the next notes get a key of their own.
    melody_.key = ChooseKey();
  }
  FitToScale(melody_.pitches, melody_.deviations, melody_.key);
  melody_.fittedKey = melody_.key;
}

int Recogniser::CreateAnalyser(int tempo, int meter, int fftSize, int framesPerBeat) {
  if (!ValidAnalyserArgs(tempo, meter, fftSize, framesPerBeat)) return -1;
  analyser_.reset();
  analyser_ = std::make_unique<MelodyAnalyser>(tempo, meter, fftSize, framesPerBeat);
  // Stored notes are kept only for the same tempo and meter, because bars and grid are derived
  // from both.
  if (melody_.tempo != tempo || melody_.meter != meter) {
    melody_.Clear();
    melody_.tempo = tempo;
    melody_.meter = meter;
  }
  const MelodyAnalyser& a = *analyser_;
  DebugTrace("Create analyser: TS=%d, FPB=%d, FFT=%d, BPB=%d, NPB=%d\n", meter, framesPerBeat,
             fftSize, a.beatsPerBar, a.notesPerBeat);
  BindKeyAnalysis();
  return 0;
}

// The stored melody stays, and can still be read through GetMelodyNotes.
int Recogniser::DestroyAnalyser() {
  analyser_.reset();
  FreeKeyscope();
  return 0;
}

void Recogniser::FrameAnalysis(int frameIndex, const float* spectrum) {
  if (analyser_ && spectrum) StoreFrame(*analyser_, frameIndex, spectrum);
}

void Recogniser::ClearMelody() {
  melody_.Clear();
  undo_.Reset();
  analyser_.reset();
}

int Recogniser::GetMelodyInfo(int* meter, int* tempo) const {
  if (meter) *meter = melody_.meter;
  if (tempo) *tempo = melody_.tempo;
  return 0;
}

// Appends to the analyser's notes, so several calls add up. Lengths count as frames like those of
// recorded notes. noteCount is not touched; GetMelodyNotes sets it when it fits a key.
int Recogniser::MidiAnalysis(int count, const int32_t* pitches, const int32_t* lengths) {
  if (!analyser_) return -1;
  if (count < 0 || (count > 0 && (!pitches || !lengths))) return -1;
  NoteList& notes = analyser_->notes;
  notes.reserve(notes.size() + size_t(count));
  for (int i = 0; i < count; ++i) {
    float pitch = pitches[i] < 0 ? MR_REST_PITCH : float(pitches[i]);
    notes.push_back(PitchNote{pitch, lengths[i] > 0 ? lengths[i] : 0});
  }
  return 0;
}

// Lists where the correction from sung pitch to final pitch changes, and returns the number of
// changes. Without a corrections array it only counts, and times are written only along with
// corrections.
int Recogniser::GetPitchRevise(float* corrections, int32_t* times) {
  if (!analyser_) return -1;
  const MelodyAnalyser& a = *analyser_;
  size_t n = a.noteCount > 0 ? size_t(a.noteCount) : 0;
  n = std::min({n, a.notePitches.size(), a.noteLengths.size(), a.notes.size()});
  int64_t start = 0;
  double last = 0.0;
  int reported = 0;
  for (size_t i = 0; i < n; ++i) {
    double byte = a.notePitches[i] == MR_REST_BYTE ? -1.0 : a.notePitches[i];
    double h = byte - a.notes[i].pitch;
    if (h > -0.25 && h < 0.25) h = 0.0;
    int32_t len = a.noteLengths[i];
    bool longNote = len >= a.framesPerBeat;
    bool leadsShort = i + 1 < n && h == 0.0 && a.noteLengths[i + 1] < a.framesPerBeat;
    // A change is reported against the last reported value, not the previous note's. Notes shorter
    // than a beat are passed over, unless they need no correction and another short one follows.
    if (std::fabs(h - last) > 0.5 && (longNote || leadsShort)) {
      if (corrections) corrections[reported] = float(h);
      if (corrections && times) times[reported] = ClampInt(start * kTicksPerBeat / a.framesPerBeat);
      ++reported;
      last = h;
    }
    start += len;
  }
  return reported;
}

void Recogniser::PrepareBars(int* leadingRestBars, int* barCount) {
  int lead = 0, bars = 0;
  NoteList& notes = melody_.notes;
  if (notes.size() == 1 && IsRest(notes[0])) notes.clear();
  if (notes.empty()) {
    melody_.ClearArrays();
  } else {
    const int L = TicksPerBar(melody_.meter);
    const int G = (melody_.tempo > 120 || melody_.meter == 3) ? 96 : 48;
    // Rounding and padding happen on a copy; the melody's own notes keep their exact lengths for
    // later edits.
    NoteList copy = notes;
    if (IsRest(copy[0])) {
      int d = copy[0].length;
      lead = d / L;
      int rem = d % L;
      copy[0].length = rem;
      // Less than one grid step is left before the bar line. The first note then starts on that
      // line and loses the ticks before it, so its end stays in place.
      if (copy.size() >= 2 && L < G + rem) {
        // The melody starts with the next bar line.
        copy[0].length = 0;
        copy[1].length = std::max(0, copy[1].length - (L - rem));
        ++lead;
      }
    }
    QuantizeNotes(copy, G);
    int64_t total = TotalLength(copy);
    int64_t whole = total / L, r = total % L;
    if ((whole == 1 && r == 0) || (whole == 0 && r != 0)) {
      // A melody of at most one bar that opens with half a bar of rest or more counts as no bars
      // at all. Otherwise a started bar counts as a whole one.
      if (!copy.empty() && IsRest(copy[0]) && copy[0].length >= L / 2) {
        copy.clear();
        bars = 0;
      } else {
        bars = 1;
      }
    } else {
      bars = ClampInt(whole + (r != 0 ? 1 : 0));
    }
    if (r != 0 && copy.size() >= 2) {
      if (IsRest(copy.back())) {
        copy.back().length += int(L - r);
      } else {
        AppendRest(copy, L - r);
      }
    }
    BuildStoredArrays(melody_, copy);

    // Whole bars of leading rest leave the melody itself.
    int64_t cut = int64_t(lead) * L, sum = 0;
    size_t k = 0;
    while (k < notes.size()) {
      int64_t end = sum + notes[k].length;
      if (end <= cut) {
        sum = end;
        ++k;
        continue;
      }
      notes[k].length = ClampInt(end - cut);
      break;
    }
    notes.erase(notes.begin(), notes.begin() + long(k));
    undo_.Seed(melody_);
  }
  if (leadingRestBars) *leadingRestBars = lead;
  if (barCount) *barCount = bars;
}

int Recogniser::GetMelodyBars(int* leadingRestBars, int* barCount) {
  PrepareBars(leadingRestBars, barCount);
  return 0;
}

// While an analyser exists its own notes are returned, otherwise the stored melody. Without both
// arrays only the count comes back, so a caller can size its buffers first.
int Recogniser::GetMelodyNotes(int8_t* pitches, int16_t* lengths, int* key) {
  int k = key ? *key : -1;
  if (k > 11) k %= 12;
  if (k < -1) k = -1;
  const bool both = pitches && lengths;
  if (analyser_) {
    MelodyAnalyser& a = *analyser_;
    if (k != -1 && k != a.key) {
      a.key = k;
      // If the counted notes are still the current ones, a new key needs only a new fitting;
      // otherwise recorded frames are segmented again.
      if (a.noteCount >= 0 && size_t(a.noteCount) == a.notes.size()) {
        FitAnalyserNotes(a);
      } else if (a.framesReceived > 0) {
        Resegment(a);
      } else {
        // Notes given as MIDI are the analyser's notes as they stand.
        a.noteCount = int(a.notes.size());
        FitAnalyserNotes(a);
      }
    }
    if (!both || a.noteCount < 0) return a.noteCount;
    size_t n = std::min(size_t(a.noteCount), a.notePitches.size());
    for (size_t i = 0; i < n; ++i) {
      pitches[i] = a.notePitches[i];
      // Frames become ticks in 64 bits, since the product may exceed an int, and are then limited
      // to the 16-bit field.
      lengths[i] = ClampField(int64_t(a.noteLengths[i]) * kTicksPerBeat / a.framesPerBeat);
    }
    return int(n);
  }
  if (key) {
    if ((k >= 0 && k != melody_.key) || (k < 0 && melody_.key < 0)) FitNotesToKey(k);
  } else if (melody_.key < 0) {
    FitNotesToKey(-1);
  }
  // Arrays prepared afresh since the last fitting are fitted to the melody's key.
  if (melody_.key >= 0 && melody_.fittedKey != melody_.key) {
    FitToScale(melody_.pitches, melody_.deviations, melody_.key);
    melody_.fittedKey = melody_.key;
  }
  if (key) *key = melody_.key >= 0 ? melody_.key : 0;
  const int count = melody_.Count();
  if (both) {
    std::copy(melody_.pitches.begin(), melody_.pitches.end(), pitches);
    std::copy(melody_.lengths.begin(), melody_.lengths.end(), lengths);
  }
  return count;
}

// Uses up the analyser's notes: they are scaled to ticks in place and emptied by InsertNotes.
// Recorded frames allow them to be rebuilt for another merge, notes given as MIDI do not.
void Recogniser::MergeFrom(MelodyAnalyser& a, double start, double end) {
  if (a.framesReceived > 0) BuildNoteList(a);
  if (a.notes.empty()) return;
  const bool wasEmpty = melody_.notes.empty();
  melody_.ClearArrays();
  int64_t s = PositionTicks(start, a.beatsPerBar);
  int64_t e = end > 0.0 ? PositionTicks(end, a.beatsPerBar) : 0;
  if (a.framesPerBeat != kTicksPerBeat) {
    double scale = double(kTicksPerBeat) / a.framesPerBeat;
    for (PitchNote& n : a.notes) n.length = ClampInt(int64_t(scale * n.length + 0.5));
  }
  int64_t t = s + TotalLength(a.notes);
  // Only as much as was recorded is replaced. For a range of 100 to 400 ticks, a take of 200
  // replaces 100 to 300, and a take of 500 is cut to 300.
  if (e < 1 || t < e) {
    e = t;
  } else if (e < t) {
    a.notes = Slice(a.notes, 0, e - s);
  }
  if (s < e) {
    InsertNotes(melody_.notes, a.notes, s, e);
    MergeRests(melody_.notes);
  }
  if (wasEmpty) undo_.Seed(melody_);
}

int Recogniser::MergeMelody(double start, double end) {
  if (analyser_) MergeFrom(*analyser_, start, end);
  return 0;
}

// Changes only the notes; the arrays follow at the next PrepareBars. An end of 0 or less means the
// end of the melody.
int Recogniser::MoveMelody(double start, double end, double destination, int mode) {
  if ((mode == MR_MOVE_MOVE || mode == MR_MOVE_COPY) && !(destination >= 0.0)) return -1;
  NoteList& notes = melody_.notes;
  if (notes.empty()) return 0;
  const int bpb = BeatsPerBar(melody_.meter);
  const int64_t total = TotalLength(notes);
  const int64_t s = PositionTicks(start, bpb);
  const int64_t e = end > 0.0 ? PositionTicks(end, bpb) : total;
  const int64_t d = PositionTicks(destination, bpb);
  if (e > s) {
    const int64_t inside = std::min(e, total) - s;
    switch (mode) {
      case MR_MOVE_DELETE: {
        NoteList out = Slice(notes, 0, s);
        Append(out, Slice(notes, e, total));
        notes.swap(out);
        break;
      }
      case MR_MOVE_MOVE:
      case MR_MOVE_COPY: {
        NoteList copy = Slice(notes, s, e);
        // A range reaching past the melody's end is filled up with rest, so the copy is as long as
        // the stretch InsertNotes replaces.
        AppendRest(copy, (e - s) - TotalLength(copy));
        if (mode == MR_MOVE_MOVE) {
          NoteList out = Slice(notes, 0, s);
          // A move leaves a rest of equal length behind, so later notes and the destination keep
          // their positions. A delete closes the gap instead.
          AppendRest(out, inside);
          Append(out, Slice(notes, e, total));
          notes.swap(out);
        }
        InsertNotes(notes, copy, d, d + (e - s));
        break;
      }
      case MR_MOVE_SILENCE: {
        NoteList out = Slice(notes, 0, s);
        AppendRest(out, inside);
        Append(out, Slice(notes, e, total));
        notes.swap(out);
        break;
      }
      default:
        break;
    }
  }
  MergeRests(notes);
  return 0;
}

int Recogniser::AddUndo() {
  undo_.Add(melody_);
  return 0;
}

int Recogniser::ResetUndo() {
  undo_.Reset();
  return 0;
}

// Only the low byte of back is looked at, so 256 counts as a step forward.
int Recogniser::Undo(int back) { return undo_.Step((back & 0xFF) != 0, melody_); }

}  // namespace tonescan
