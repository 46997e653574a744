// The song's melody: from a MIDI file through the melody file library, or recognised in an
// audio file or in audio track 0; and read back by the program.
#include "Melody.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Handover.h"
#include "Keyscope.h"
#include "Midiforge.h"
#include "Module.h"

namespace audiomotor {

namespace {

// Whole bars of rest before the first note leave a MIDI melody, as the recogniser drops them
// from a sung one: the notes begin in the melody's first bar.
void DropLeadingBars(MelodyData& md) {
  size_t k = 0;
  uint64_t rest = 0;
  while (k < md.pitches.size() && md.pitches[k] == 0x80) rest += md.lengths[k++];
  if (k == md.pitches.size()) return;  // no note at all
  uint64_t cut = rest / TicksPerBar(md.meter) * TicksPerBar(md.meter);
  k = 0;
  while (cut > 0) {
    if (md.lengths[k] <= cut) {
      cut -= md.lengths[k++];
    } else {
      md.lengths[k] = uint16_t(md.lengths[k] - cut);
      cut = 0;
    }
  }
  md.pitches.erase(md.pitches.begin(), md.pitches.begin() + long(k));
  md.lengths.erase(md.lengths.begin(), md.lengths.begin() + long(k));
}

}  // namespace

MelodyData MelodyOf(const RecognizedMelody& m, int meter, int tempo) {
  MelodyData md;
  md.pitches = m.pitches;
  md.lengths = m.lengths;
  md.meter = meter;
  md.tempo = tempo;
  md.key = m.key;
  md.firstBar = m.firstBar;
  md.barCount = m.barCount;
  return md;
}

int RecognizeTake(const std::vector<float>& stereo, int tempo, int meter, MelodyData& out,
                  const std::function<void(int)>& progress, const std::atomic<bool>& cancel) {
  RecognizedMelody m;
  int r = RecognizeMelody(stereo, tempo, meter, m, progress, cancel);
  if (r == 0) out = MelodyOf(m, meter, tempo);
  return r;
}

void RecognizeFirstTrack(Engine& e) {
  std::atomic<bool> never{false};
  RecognizeTake(*e.tracks[0].samples.Contiguous(), e.bpm, e.meter, e.melody, nullptr, never);
}

void FollowFirstTrackEdit(Engine& e, int mode, double from, double to) {
  MelodyData& m = e.melody;
  if (m.barCount < 0 && !m.pitches.empty()) return;  // a MIDI melody was not sung into track 0
  if (mode == 3 && m.barCount >= 0) {
    if (to < from) std::swap(from, to);
    double bars = std::round(to - from);
    // The program's own trim takes whole bars from before the melody, or the bars after it:
    // the notes it already read stay as they are.
    if (std::fabs(to - from - bars) < 1e-6 && to <= m.firstBar + 1e-6) {
      m.firstBar -= int(bars);
      return;
    }
    if (from >= m.firstBar + m.barCount - 1e-6) return;
  }
  RecognizeFirstTrack(e);
}

}  // namespace audiomotor

using namespace audiomotor;

extern "C" {

int MM_LoadMidiMelody(HWND progress, const char* path) {
  return Guard("MM_LoadMidiMelody", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    e.cancel = false;
    if (!path) return MM_ERR_ILLPARAM;
    JobReport job{progress};
    job.Range(0, 100);
    job.Progress(0);
    hm::ModuleHandle m = hm::LoadModule("Midiforge.dll");
    if (!m) { DebugTrace("Midiforge does not load.\n"); return MM_ERR_INIT; }
    PFN_SM_LoadMelody load = nullptr;
    PFN_SM_GetMelodyNotes notes = nullptr;
    PFN_SM_ReleaseFiles release = nullptr;
    if (!hm::Bind(m, "SM_LoadMelody", load) || !hm::Bind(m, "SM_GetMelodyNotes", notes) ||
        !hm::Bind(m, "SM_ReleaseFiles", release)) {
      hm::FreeModule(m);
      return MM_ERR_INIT;
    }
    int meter = 0, tempo = 120;
    int r = load(reinterpret_cast<const uint8_t*>(path), 0, &meter, &tempo);
    std::vector<int> p, l;
    if (r == 0) {
      for (int room = 4096; room <= (1 << 22); room *= 4) {
        p.assign(size_t(room), 0);
        l.assign(size_t(room), 0);
        int count = room;
        r = notes(p.data(), l.data(), &count);
        if (r == 0) { p.resize(size_t(count)); l.resize(size_t(count)); break; }
        if (r != int(0x81000003)) break;
      }
    }
    release();
    hm::FreeModule(m);
    if (r != 0) return r;
    if (e.cancel) return MM_ERR_CANCELED;
    MelodyData md;
    md.meter = meter == 4 ? e.meter : meter;
    md.tempo = tempo;
    for (size_t i = 0; i < p.size(); ++i) {
      int len = l[i];
      uint8_t pitch = p[i] < 0 || p[i] > 127 ? 0x80 : uint8_t(p[i]);
      while (len > 0) {  // a length past 16 bits becomes tied pieces
        int piece = std::min(len, 0xFFFF);
        md.pitches.push_back(pitch);
        md.lengths.push_back(uint16_t(piece));
        len -= piece;
      }
    }
    DropLeadingBars(md);
    // A file carries no key: the melody analysis names it, as the recogniser does for a take.
    if (hm::ModuleHandle k = hm::LoadModule("Keyscope.dll")) {
      PFN_MA_KeyAnalysis keyOf = nullptr;
      if (hm::Bind(k, "MA_KeyAnalysis", keyOf) && !md.pitches.empty())
        md.key = keyOf(int(md.pitches.size()), reinterpret_cast<const int8_t*>(md.pitches.data()), md.lengths.data(),
                       192, md.meter);
      hm::FreeModule(k);
    }
    e.melody = md;
    // A MIDI melody has no audio of its own.
    e.tracks[0].samples = Samples();
    HandOverTracks(e);
    ++e.songVersion;
    job.Progress(100);
    return 0;
  });
}

// The imported take becomes the first audio track, and its melody the song's melody.
int MM_LoadAudio(HWND progress, const char* path, int kind, int meter, int tempo) {
  return Guard("MM_LoadAudio", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    e.cancel = false;
    if (!path || meter < 0 || meter > 3 || tempo < 20 || tempo > 400) return MM_ERR_ILLPARAM;
    JobReport job{progress};
    job.Range(0, 30);
    job.Progress(0);
    std::vector<float> data;
    std::string why;
    if (!DecodeAudioFile(path, data, why)) {
      DebugTrace("Audio file %s: %s\n", path, why.c_str());
      return MM_ERR_FORMAT;
    }
    job.Progress(100);
    job.Range(30, 100);
    MelodyData md;
    int r = RecognizeTake(data, tempo, meter, md, [&](int p) { job.Progress(p); }, e.cancel);
    if (r != 0) return r;
    // The program builds the melody track from bar 0 of this track without trimming it, so
    // the bars before the melody (room noise, a breath) leave the audio here.
    size_t cut = size_t(BarsToFrames(std::max(0, md.firstBar), tempo, meter)) * 2;
    data.erase(data.begin(), data.begin() + long(std::min(cut, data.size())));
    md.firstBar = 0;
    Lock lk(e.api);
    e.tracks[0].samples = Samples(std::move(data));
    HandOverTracks(e);
    e.melody = md;
    ++e.songVersion;
    return 0;
  });
}

int MM_GetMelodyInfo(int* meter, int* tempo) {
  Engine& e = E();
  Lock lk(e.api);
  if (meter) *meter = e.melody.meter;
  if (tempo) *tempo = e.melody.tempo;
  return e.melody.pitches.empty() ? -1 : 0;
}

int MM_GetMelodyBars(int* firstBar, int* barCount) {
  Engine& e = E();
  Lock lk(e.api);
  if (e.melody.barCount >= 0) {
    if (firstBar) *firstBar = e.melody.firstBar;
    if (barCount) *barCount = e.melody.barCount;
    return e.melody.barCount;
  }
  uint32_t bar = TicksPerBar(e.melody.meter);
  uint64_t t = 0, first = UINT64_MAX, last = 0;
  for (size_t i = 0; i < e.melody.pitches.size(); ++i) {
    if (e.melody.pitches[i] != 0x80) {
      first = std::min(first, t);
      last = t + e.melody.lengths[i];
    }
    t += e.melody.lengths[i];
  }
  int f = first == UINT64_MAX ? 0 : int(first / bar);
  int n = first == UINT64_MAX ? 0 : int((last + bar - 1) / bar) - f;
  if (firstBar) *firstBar = f;
  if (barCount) *barCount = n;
  return n;
}

int MM_GetMelodyNotes(uint8_t* pitches, uint16_t* lengths, int* key) {
  Engine& e = E();
  Lock lk(e.api);
  int n = int(e.melody.pitches.size());
  if (key && e.melody.key >= 0) *key = e.melody.key;
  if (pitches && n > 0) std::memcpy(pitches, e.melody.pitches.data(), size_t(n));
  if (lengths && n > 0) std::memcpy(lengths, e.melody.lengths.data(), size_t(n) * 2);
  return n;
}

}  // extern "C"
