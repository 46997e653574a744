// Audio track edits: tracks made and removed, ranges moved, files put in, undo steps, effect
// chains and their parameters. Every edit holds the API lock and ends by handing the tracks
// over to the mixing thread, which never waits for it.
#include "TrackEdits.h"

#include <algorithm>
#include <cmath>

#include "Engine.h"
#include "Handover.h"
#include "Melody.h"
#include "VstHost.h"

namespace audiomotor {

FxSetting* FindFx(AudioTrack& t, int index) {
  if (index == -1) return t.temporary ? &*t.temporary : nullptr;
  if (index < 0 || size_t(index) >= t.fx.size()) return nullptr;
  return &t.fx[size_t(index)];
}

}  // namespace audiomotor

using namespace audiomotor;

extern "C" {

int MM_GetAudioVolume(int track, double positionBars) {
  Engine& e = E();
  Lock lk(e.api);
  if (track < 0 || size_t(track) >= e.tracks.size()) return 0;
  int64_t from = BarsToFrames(positionBars, e.bpm, e.meter);
  int64_t to = BarsToFrames(positionBars + 1.0 / 120, e.bpm, e.meter);
  return int(LevelOf(e.tracks[size_t(track)], from, std::max(to, from + 1)));
}

int MM_AudioNewTrack(void) {
  Engine& e = E();
  Lock lk(e.api);
  if (e.tracks.size() >= kMaxAudioTracks) return -1;
  e.tracks.emplace_back();
  HandOverTracks(e);
  ++e.songVersion;
  return int(e.tracks.size() - 1);
}

// Track 0 is never removed, only emptied: the program keeps a first track at all times.
int MM_AudioDeleteTrack(int track) {
  Engine& e = E();
  Lock lk(e.api);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  if (track == 0) e.tracks[0] = AudioTrack();
  else e.tracks.erase(e.tracks.begin() + track);
  HandOverTracks(e);
  ++e.songVersion;
  return 0;
}

int MM_AudioMove(int target, double targetPos, int source, double sourceStart, double sourceEnd, int mode) {
  return Guard("MM_AudioMove", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    // The old samples go once the mixing thread let go of the tracks that had them.
    Lock lk(e.api);
    auto put = [&](int t, Samples next) { e.tracks[size_t(t)].samples = std::move(next); };
    auto valid = [&](int t) { return t >= 0 && size_t(t) < e.tracks.size(); };
    int64_t f0 = BarsToFrames(sourceStart, e.bpm, e.meter), f1 = BarsToFrames(sourceEnd, e.bpm, e.meter);
    int64_t at = BarsToFrames(targetPos, e.bpm, e.meter);
    if (f1 < f0) std::swap(f0, f1);
    // Without a source the range is silence.
    auto range = [&] { return SliceOf(valid(source) ? e.tracks[size_t(source)].samples : Samples(), f0, f1); };
    switch (mode) {
      case 2:  // insert the source range (silence without a source) at the target
        if (!valid(target)) return MM_ERR_ILLPARAM;
        put(target, InsertAt(e.tracks[size_t(target)].samples, at, range()));
        break;
      case 3:  // remove the source range, later audio moves forward
        if (!valid(source)) return MM_ERR_ILLPARAM;
        put(source, RemoveRange(e.tracks[size_t(source)].samples, f0, f1));
        break;
      case 4:  // move: the source range goes to the target, silence stays behind
      case 5: {  // copy over the target
        if (!valid(source) || !valid(target)) return MM_ERR_ILLPARAM;
        if (source == target && f0 == at) return 0;
        Samples what = range();
        if (mode == 4) put(source, SilenceRange(e.tracks[size_t(source)].samples, f0, f1));
        put(target, OverwriteAt(e.tracks[size_t(target)].samples, at, what));
        break;
      }
      case 6:
        if (!valid(source)) return MM_ERR_ILLPARAM;
        put(source, SilenceRange(e.tracks[size_t(source)].samples, f0, f1));
        break;
      default:
        return MM_ERR_ILLPARAM;
    }
    HandOverTracks(e);
    ++e.songVersion;
    bool intoFirst = target == 0 && (mode == 2 || mode == 4 || mode == 5);
    bool fromFirst = source == 0 && (mode == 3 || mode == 4 || mode == 6);
    if (intoFirst || fromFirst) FollowFirstTrackEdit(e, mode, sourceStart, sourceEnd);
    return 0;
  });
}

int MM_AudioFx(int track, int index, int on) {
  Engine& e = E();
  Lock lk(e.api);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  AudioTrack& t = e.tracks[size_t(track)];
  FxSetting* fx = index == -1 ? (t.temporary ? &*t.temporary : nullptr)
                           : (index >= 0 && size_t(index) < t.fx.size() ? &t.fx[size_t(index)] : nullptr);
  if (!fx) return MM_ERR_ILLPARAM;
  fx->on = on != 0;
  HandOverTracks(e);
  return 0;
}

double MM_AudioLoad(int track, double start, double end, const char* path) {
  try {
    Engine& e = E();
    if (!path) return -1.0;
    std::vector<float> data;
    std::string why;
    if (!DecodeAudioFile(path, data, why)) {
      DebugTrace("Audio file %s: %s\n", path, why.c_str());
      return -1.0;
    }
    Lock lk(e.api);
    if (track < 0 || size_t(track) >= e.tracks.size()) return -1.0;
    int64_t at = BarsToFrames(start, e.bpm, e.meter);
    if (end > start) {
      size_t room = size_t(BarsToFrames(end, e.bpm, e.meter) - at) * 2;
      if (data.size() > room) data.resize(room);
    }
    if (data.empty()) return -1.0;
    const int64_t frames = int64_t(data.size() / 2);
    e.tracks[size_t(track)].samples = OverwriteAt(e.tracks[size_t(track)].samples, at, Samples(std::move(data)));
    HandOverTracks(e);
    ++e.songVersion;
    if (track == 0) RecognizeFirstTrack(e);  // the file replaces the melody
    return FramesToBars(frames, e.bpm, e.meter);
  } catch (...) {
    DebugTrace("MM_AudioLoad failed.\n");
    return -1.0;
  }
}

double MM_AudioGetLength(int track) {
  Engine& e = E();
  Lock lk(e.api);
  if (track < 0 || size_t(track) >= e.tracks.size() || e.tracks[size_t(track)].frames() == 0) return -1.0;
  return FramesToBars(int64_t(e.tracks[size_t(track)].frames()), e.bpm, e.meter);
}

// The engine's undo keeps whole snapshots of the track list; sample data is shared between
// snapshots, so a step costs little more than the audio it changed.
int MM_AddUndoBefore(int count, const int* tracks) {
  Engine& e = E();
  Lock lk(e.api);
  e.undoBefore = e.tracks;
  e.undoOpen = true;
  return 0;
}

int MM_AddUndoAfter(int count, const int* tracks) {
  Engine& e = E();
  Lock lk(e.api);
  if (!e.undoOpen) return -1;
  e.undo.resize(e.undoCursor);
  e.undo.push_back({std::move(e.undoBefore), e.tracks});
  e.undoCursor = e.undo.size();
  e.undoOpen = false;
  const size_t kSteps = 100;
  if (e.undo.size() > kSteps) {
    e.undo.erase(e.undo.begin());
    --e.undoCursor;
  }
  return 0;
}

int MM_CancelAddUndo(void) {
  Engine& e = E();
  Lock lk(e.api);
  e.undoOpen = false;
  e.undoBefore.clear();
  return 0;
}

int MM_Undo(int undo) {
  Engine& e = E();
  Lock lk(e.api);
  if (undo) {
    if (e.undoCursor == 0) return -1;
    e.tracks = e.undo[--e.undoCursor].before;
  } else {
    if (e.undoCursor >= e.undo.size()) return -1;
    e.tracks = e.undo[e.undoCursor++].after;
  }
  if (e.tracks.empty()) e.tracks.emplace_back();
  HandOverTracks(e);
  ++e.songVersion;
  return 0;
}


int MM_AudioAddFx(int track, int kind, const void* vstRecord, int program, int temporary) {
  Engine& e = E();
  Lock lk(e.api);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  FxSetting setting{kind, FxDefaults(kind), true, std::string(), 0, 0, {}};
  if (kind >= 0x10000) {  // a VST effect: its parameters as the plug-in starts
    setting.vstPath = RecordPath(vstRecord);
    KnowPluginFile(setting.vstPath);
    setting.program = program;
    VstFileInfo info;
    VstEffectHost probe;
    if (setting.vstPath.empty() || !VstCheckFile(setting.vstPath, info) || info.kind != 1 || !probe.Open(setting.vstPath, program)) {
      DebugTrace("VST effect %s is not usable.\n", setting.vstPath.c_str());
      return MM_ERR_NOTAVAIL;
    }
    setting.params = probe.Params();
    setting.uniqueId = info.uniqueId;
  } else if (FxParamCount(kind) < 0) {
    return MM_ERR_ILLPARAM;
  }
  AudioTrack& t = e.tracks[size_t(track)];
  if (temporary) t.temporary = setting;
  else if (t.fx.size() >= 16) return MM_ERR_MEM;
  else t.fx.push_back(setting);
  HandOverTracks(e);  // the effect opens here, never on the mixing thread
  return 0;
}

int MM_AudioGetFxParam(int track, int index, float* values, int count) {
  Engine& e = E();
  Lock lk(e.api);
  // A count answers, so a failure is negative.
  if (track < 0 || size_t(track) >= e.tracks.size()) return -MM_ERR_ILLPARAM;
  FxSetting* fx = FindFx(e.tracks[size_t(track)], index);
  if (!fx) return -1;
  int n = int(fx->params.size());
  if (!values || count <= 0) return n;
  n = std::min(n, count);
  std::copy(fx->params.begin(), fx->params.begin() + n, values);
  return n;
}

// (values, count) sets the values and switches the effect on; (null, 0) switches it off;
// ((float*)1, 0) switches it on. A real pointer with count 0 carries the kind's own number of
// values (the effect dialog calls it so for built-in kinds).
int MM_AudioSetFxParam(int track, int index, const float* values, int count) {
  Engine& e = E();
  Lock lk(e.api);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  FxSetting* fx = FindFx(e.tracks[size_t(track)], index);
  if (!fx || count < 0) return MM_ERR_ILLPARAM;
  if (!values && count == 0) {
    fx->on = false;
  } else if (values == reinterpret_cast<const float*>(1)) {
    if (count != 0) return MM_ERR_ILLPARAM;
    fx->on = true;
  } else if (values) {
    int n = fx->kind >= 0x10000 ? int(fx->params.size()) : FxParamCount(fx->kind);
    if (count > 0) n = std::min(n, count);
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(values[i])) return MM_ERR_ILLPARAM;
    std::copy(values, values + n, fx->params.begin());
    fx->on = true;
    if (fx->kind >= 0x10000) fx->id = 0;  // a plug-in takes new values as a new instance
  } else {
    return MM_ERR_ILLPARAM;
  }
  HandOverTracks(e);
  return 0;
}

int MM_AudioMoveFx(int track, int index, int newIndex) {
  Engine& e = E();
  Lock lk(e.api);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  AudioTrack& t = e.tracks[size_t(track)];
  if (index == -1 && newIndex == -1) {
    t.temporary.reset();
  } else {
    if (index < 0 || size_t(index) >= t.fx.size()) return MM_ERR_ILLPARAM;
    FxSetting fx = t.fx[size_t(index)];
    t.fx.erase(t.fx.begin() + index);
    if (newIndex >= 0) t.fx.insert(t.fx.begin() + std::min<long>(newIndex, long(t.fx.size())), fx);
  }
  HandOverTracks(e);
  return 0;
}

// Renders the track's temporary effect (or, without one, its chain) into its audio over
// [from, to); the effect starts fresh at `from` and its tail past `to` is cut.
int MM_AudioFxProcess(int track, double from, double to, HWND progress) {
  return Guard("MM_AudioFxProcess", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    e.cancel = false;
    JobReport job{progress};
    AudioTrack t;
    int64_t f0, f1;
    {
      Lock lk(e.api);
      if (track < 0 || size_t(track) >= e.tracks.size() || !(to > from)) return MM_ERR_ILLPARAM;
      t = e.tracks[size_t(track)];
      f0 = BarsToFrames(from, e.bpm, e.meter);
      f1 = std::min<int64_t>(BarsToFrames(to, e.bpm, e.meter), int64_t(t.frames()));
    }
    if (f1 <= f0) return MM_ERR_NOTAVAIL;
    FxChain chain = t.temporary ? FxChain({}, &*t.temporary) : FxChain(t.fx);
    std::vector<float> range = t.samples.Copy(f0, f1);
    job.Range(0, 100);
    const int block = 8192;
    size_t frames = range.size() / 2;
    for (size_t i = 0; i < frames; i += block) {
      if (e.cancel) return MM_ERR_CANCELED;
      int n = int(std::min<size_t>(block, frames - i));
      chain.Process(range.data() + i * 2, n);
      job.Progress(int((i + size_t(n)) * 100 / frames));
    }
    Lock lk(e.api);
    if (size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
    e.tracks[size_t(track)].samples = OverwriteAt(e.tracks[size_t(track)].samples, f0, Samples(std::move(range)));
    HandOverTracks(e);
    ++e.songVersion;
    return 0;
  });
}

int MM_SetAudioTrackParam(int track, int param, float value) {
  Engine& e = E();
  Lock lk(e.api);
  if (track < 0 || size_t(track) >= e.tracks.size() || !std::isfinite(value)) return MM_ERR_ILLPARAM;
  AudioTrack& t = e.tracks[size_t(track)];
  switch (param) {
    case 0: t.volume = std::clamp(value, 0.0f, 1.0f); break;
    case 1: t.pan = std::clamp(value, -1.0f, 1.0f); break;
    case 2: t.gain = std::clamp(value, -1.0f, 1.0f); break;
    default: return MM_ERR_ILLPARAM;
  }
  HandOverTracks(e);
  return 0;
}

}  // extern "C"
