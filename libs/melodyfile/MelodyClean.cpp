// Turning a track into one line of notes, answering it as arrays, and cutting it to bars.
#include <algorithm>
#include <cmath>

#include "MidiforgeFile.h"

namespace midiforge {

namespace {

// Treats a track as groups in time order, each holding the notes that start or, with velocity 0,
// end at that moment. CleanMelody snaps the groups to the grid and removes or shortens notes so
// that one line remains, which GetNotes reads out as pitches and lengths; CutRange keeps a span of
// ticks and moves it to zero. Groups hold plain pointers into the track's notes container, so its
// elements must keep their addresses as it grows, and erasing from a group only unlinks a note. A
// group's time and delta must change together, because some steps compare times and others add up
// deltas.
struct Found {
  size_t group = 0;
  MidiNote* note = nullptr;
};

void Erase(std::vector<MidiNote*>& list, MidiNote* n) {
  auto it = std::find(list.begin(), list.end(), n);
  if (it != list.end()) list.erase(it);
}

int32_t Round16(int32_t time) {
  int32_t r = time % kGrid;
  if (r == 0) return time;
  // The 8 is half a step only while kGrid is 16: then 39 goes down to 32 and 40 goes up to 48.
  return r < 8 ? time - r : time + (kGrid - r);
}

// Notes closer than this in their ends are taken as ending together.
constexpr int kEndSlack = 35;

}  // namespace

void CMidiforgeTrack::CleanMelody() {
  auto& g = groups;
  // The first note-offs of two pitches after group `from`.
  auto findOffs = [&g](size_t from, uint8_t a, uint8_t b, Found& fa, Found& fb) {
    fa = Found{};
    fb = Found{};
    for (size_t i = from; i < g.size() && (!fa.note || !fb.note); ++i) {
      for (MidiNote* n : g[i]->notes) {
        if (n->velocity != 0) continue;
        if (!fa.note && n->pitch == a) fa = Found{i, n};
        if (!fb.note && n->pitch == b) fb = Found{i, n};
      }
    }
  };

  MidiNote* sounding = nullptr;
  size_t soundingGroup = 0;
  for (size_t gi = 0; gi < g.size(); ++gi) {
    MidiGroup* group = g[gi].get();
    const int32_t rounded = Round16(group->time);
    // The shift is added to this delta and taken from the next, so later groups keep their times.
    // Moving 39 to 32 shortens this delta by 7 and lengthens the next by 7.
    const int32_t shift = rounded - group->time;
    group->time = rounded;
    group->delta += shift;
    if (gi + 1 < g.size()) g[gi + 1]->delta -= shift;

    auto& list = group->notes;
    for (size_t ni = 0; ni < list.size();) {
      MidiNote* n = list[ni];
      if (n->velocity == 0) {
        // Only the end of the sounding note stays; an end that matches nothing sounding is
        // dropped.
        if (sounding && n->pitch == sounding->pitch) {
          sounding = nullptr;
          ++ni;
        } else {
          list.erase(list.begin() + ptrdiff_t(ni));
        }
        continue;
      }
      if (!sounding) {
        sounding = n;
        soundingGroup = gi;
        ++ni;
        continue;
      }
      Found offS, offN;
      findOffs(gi + 1, sounding->pitch, n->pitch, offS, offN);
      // A missing end counts as -1, so a new note without an end is dropped if the sounding one
      // lasts 35 ticks or more. Later groups are not rounded yet, but group->time cancels out in
      // ds - dn.
      const int ds = offS.note ? g[offS.group]->time - group->time : -1;
      const int dn = offN.note ? g[offN.group]->time - group->time : -1;
      auto dropNew = [&]() {
        list.erase(list.begin() + ptrdiff_t(ni));
        if (offN.note) Erase(g[offN.group]->notes, offN.note);
      };
      if (ds - dn > kEndSlack) {
        dropNew();  // an ornament inside the sounding note
        continue;
      }
      // Two notes that start together: the new one wins if it ends more than kEndSlack later or is
      // higher. Of 60 and 64 ending at the same time, 64 stays. The loser's end is unlinked as
      // well.
      if (soundingGroup == gi) {
        if (dn - ds > kEndSlack || n->pitch > sounding->pitch) {
          auto at = std::find(list.begin(), list.end(), sounding);
          if (at != list.end()) {
            list.erase(at);
            --ni;  // the sounding note lay before this one
          }
          if (offS.note) Erase(g[offS.group]->notes, offS.note);
          sounding = n;
          ++ni;
        } else {
          dropNew();
        }
        continue;
      }
      // The sounding note ends where the new one begins.
      notes.push_back(MidiNote{sounding->pitch, 0});
      // The end goes to the front so that it comes before the new start in the same group. That
      // moves n one place on, hence the two increments of ni.
      list.insert(list.begin(), &notes.back());
      ++ni;
      sounding = n;
      soundingGroup = gi;
      ++ni;
    }
  }

  // A note left sounding ends with the track (for a recording, with the last bytes), and
  // lasts at least one step of the grid.
  if (sounding && !g.empty()) {
    double close = endTime;
    if (ticksPerSecond > 0) close = std::max(close, lastRawTime * ticksPerSecond);
    // Brings an oversized time under the limit before the cast to int32_t; the spare grid step
    // leaves room for rounding up.
    if (!(close < kMaxTicks)) close = kMaxTicks - kGrid;
    int32_t at = Round16(int32_t(close + 0.5));
    const int32_t lastTime = g.back()->time;
    const int32_t began = g[soundingGroup]->time;
    // The closing group must not come before the last one, or the groups would be out of order.
    at = std::max(at, lastTime);
    if (at - began < kGrid) at = began + kGrid;
    notes.push_back(MidiNote{sounding->pitch, 0});
    if (at == lastTime) {
      g.back()->notes.push_back(&notes.back());
    } else {
      MidiGroup* end = AppendGroup(at);
      end->notes.push_back(&notes.back());
    }
    endTime = std::max(endTime, at);
  }

  // Empty moments go; their time moves to the next one.
  std::vector<std::unique_ptr<MidiGroup>> kept;
  kept.reserve(g.size());
  int32_t carry = 0;
  for (auto& group : g) {
    if (group->Empty()) {
      carry += group->delta;
      continue;
    }
    group->delta += carry;
    carry = 0;
    kept.push_back(std::move(group));
  }
  g.swap(kept);
}

// Without both arrays it only counts, so a caller can size them first. sum is the time since the
// last entry: a note from 96 to 192 gives a rest (-1) of 96, then the pitch with 96. This works
// only with one note sounding at a time, and time after the last end is not reported.
int CMidiforgeTrack::GetNotes(int* pitches, int* lengths) const {
  const bool write = pitches && lengths;
  int count = 0;
  int64_t sum = 0;
  auto put = [&](int pitch, int64_t length) {
    if (write) {
      pitches[count] = pitch;
      lengths[count] = int(length);
    }
    ++count;
  };
  for (const auto& group : groups) {
    sum += group->delta;
    for (const MidiNote* n : group->notes) {
      if (n->velocity == 0) {
        put(n->pitch, sum);
        sum = 0;
      } else if (sum > 0) {
        put(-1, sum);
        sum = 0;
      }
    }
  }
  return count;
}

// Unlinks just the first end of the pitch from the given group on, leaving the ends of later notes
// alone.
void CMidiforgeTrack::ForgetNote(size_t from, uint8_t pitch) {
  for (size_t i = from; i < groups.size(); ++i) {
    auto& list = groups[i]->notes;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((*it)->velocity == 0 && (*it)->pitch == pitch) {
        list.erase(it);
        return;
      }
    }
  }
}

void CMidiforgeTrack::CutRange(int64_t start, int64_t end) {
  auto& g = groups;
  while (!g.empty() && g.back()->time > end) g.pop_back();

  // Notes that would begin at the cut's end have nothing left to sound.
  if (!g.empty() && g.back()->time == end) {
    auto& list = g.back()->notes;
    list.erase(std::remove_if(list.begin(), list.end(), [](MidiNote* n) { return n->velocity != 0; }),
               list.end());
    if (g.back()->Empty()) g.pop_back();
  }
  // Notes still sounding at the end end there.
  bool on[128] = {};
  // Walking in order leaves the last state of each pitch: true means started and not ended. These
  // ends must be added before the front is trimmed, since ForgetNote looks for them there.
  for (const auto& group : g)
    for (const MidiNote* n : group->notes) on[n->pitch & 0x7F] = n->velocity != 0;
  MidiGroup* closing = nullptr;
  for (int p = 0; p < 128; ++p) {
    if (!on[p]) continue;
    if (!closing) closing = (!g.empty() && g.back()->time == end) ? g.back().get() : AppendGroup(int32_t(end));
    notes.push_back(MidiNote{uint8_t(p), 0});
    closing->notes.push_back(&notes.back());
  }

  std::vector<std::unique_ptr<MidiGroup>> kept;
  kept.reserve(g.size());
  int64_t running = 0;
  for (size_t i = 0; i < g.size(); ++i) {
    MidiGroup* group = g[i].get();
    // A note that began before start loses its end too, so it disappears even if it would sound
    // into the range.
    if (group->time < start) {
      for (auto it = group->notes.rbegin(); it != group->notes.rend(); ++it)
        if ((*it)->velocity != 0) ForgetNote(i + 1, (*it)->pitch);
      group->notes.clear();
      auto& ev = group->events;
      // Program changes (0xC0) survive at time 0, so the kept part still has its instrument.
      ev.erase(std::remove_if(ev.begin(), ev.end(), [](MidiEvent* e) { return e->kind != 0xC0; }), ev.end());
      if (group->Empty()) continue;
      group->delta = 0;
      group->time = 0;
      kept.push_back(std::move(g[i]));
      continue;
    }
    // Until running leaves 0, the delta comes from the absolute time, as groups in front may be
    // gone. With start 768, a group at 960 gets delta 192; a following delta of 192 then gives
    // time 384.
    if (running == 0) group->delta = int32_t(group->time - start);
    running += group->delta;
    group->time = int32_t(running);
    kept.push_back(std::move(g[i]));
  }
  g.swap(kept);
  endTime = int32_t(std::max<int64_t>(0, end - start));
  if (ticksPerSecond > 0) lastRawTime = endTime / ticksPerSecond;
}

}  // namespace midiforge
