// The sound devices the program chooses, their lists, latency and the stream volumes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Engine.h"
#include "GmNames.h"
#include "Handover.h"
#include "MidiRecord.h"
#include "Text.h"

using namespace audiomotor;

extern "C" {

// Both sides are looked up independently: 0x101 means both were found, 0x100 only the recording
// device. An id is left untouched when its name is not found.
int MM_CheckIODevice(int* playDevice, const char* playName, int* recordDevice, const char* recordName) {
  return Guard("MM_CheckIODevice", 0, [&] {
    Engine& e = E();
    Lock lk(e.api);
    e.devices.Start();
    auto find = [&](bool capture, const char* name, int* id) {
      std::string n = name ? name : "";
      // No name, or "Default", counts as found and answers -1, which MM_SetIODevice takes as the
      // system default.
      if (n.empty() || n == "Default") { if (id) *id = -1; return true; }
      for (const DeviceEntry& d : e.devices.List(capture)) {
        if (d.name == n) { if (id) *id = int(d.id); return true; }
      }
      // MIDI inputs are tried only for recording and only after the capture devices, so a capture
      // device wins when both have the same name.
      const uint32_t midi = capture ? MidiInDeviceNamed(e, n) : 0;
      if (midi && id) *id = int(midi);
      return midi != 0;
    };
    int r = 0;
    if (find(false, playName, playDevice)) r |= 1;
    if (find(true, recordName, recordDevice)) r |= 0x100;
    return r;
  });
}

// The playback code sits in the high 16 bits and the recording code in the low 16: MM_ERR_DEVICE
// (23) for playback alone gives 0x170000. A null pointer leaves that setting as it is. A failure
// code does not mean silence, since the default device may have been opened instead.
int MM_SetIODevice(int* playDevice, int* playOutput, int* recordDevice, int* recordInput) {
  return Guard("MM_SetIODevice", (MM_ERR_UNKNOWN & 0xFFFF) << 16, [&] {
    Engine& e = E();
    Lock lk(e.api);
    e.devices.Start();
    int playCode = 0, recCode = 0;
    if (playDevice) {
      int want = *playDevice < 0 ? 0 : *playDevice;
      size_t count = e.devices.List(false).size();
      // An id past the end of the list falls back to the default device, but the error code stays,
      // so -1 remains written back.
      if (size_t(want) >= count) { playCode = MM_ERR_DEVICE; *playDevice = -1; want = 0; }
      // Asking again for the device that is already open does not reopen it, so playback is not
      // interrupted.
      if (uint32_t(want) != e.playDevice || !e.devices.playbackOpen()) {
        e.playDevice = uint32_t(want);
        int r = OpenPlayback(e, e.playDevice);
        if (r != 0 && want != 0) {  // back to the default device, and say so
          e.playDevice = 0;
          *playDevice = -1;
          r = OpenPlayback(e, 0);
          if (playCode == 0) playCode = MM_ERR_DEVICE;
        }
        // Reached with an error only when the default device failed too; its code then replaces
        // the earlier one.
        if (r != 0) playCode = r;
      }
      // The system's default, asked for as none, is named by the device it opened.
      if (*playDevice < 0 && playCode == 0) *playDevice = int(e.playDevice);
    }
    // Output 0 is the only one there is. An earlier playback code is kept, as it tells more than
    // the output's.
    if (playOutput && *playOutput > 0) { playCode = playCode ? playCode : MM_ERR_NOTAVAIL; *playOutput = 0; }
    if (recordDevice && IsMidiInDevice(*recordDevice)) {
      // Its input is the program it sounds with; none is the first.
      int program = recordInput ? std::max(*recordInput, 0) : 0;
      // A program past the last one is reported, yet the device still opens, with program 0.
      if (program >= kMidiInPrograms) { recCode = MM_ERR_NOTAVAIL; program = 0; }
      if (recordInput) *recordInput = program;
      int r = OpenMidiRecord(e, uint32_t(*recordDevice), program);
      if (r == 0) {
        e.recordDevice = uint32_t(*recordDevice);
      } else {  // back to the system's capture device, and say so
        CloseMidiRecord(e);
        recCode = r;
        *recordDevice = -1;
        e.recordDevice = 0;
      }
      return (playCode << 16) | recCode;
    }
    if (recordDevice) {
      // Choosing a capture device, or the default, ends any MIDI input, so the two are not active
      // together.
      CloseMidiRecord(e);
      int want = *recordDevice < 0 ? 0 : *recordDevice;
      if (size_t(want) >= e.devices.List(true).size()) { recCode = MM_ERR_DEVICE; *recordDevice = -1; want = 0; }
      // The capture device is only checked against the list and remembered here; it is not opened,
      // so a device that fails to open is not noticed in this call.
      e.recordDevice = uint32_t(want);
      if (*recordDevice < 0 && recCode == 0) *recordDevice = want;
    }
    if (recordInput && *recordInput > 0) { recCode = recCode ? recCode : MM_ERR_NOTAVAIL; *recordInput = 0; }
    return (playCode << 16) | recCode;
  });
}

}  // extern "C"

static int FillDevices(bool capture, int max, tagDeviceInfo* out) {
  if (max <= 0 || !out) return 0;
  Engine& e = E();
  Lock lk(e.api);
  e.devices.Start();
  auto list = e.devices.List(capture);
  // Port i gets the id 0x40000 | (i + 1), so the first is 0x40001. The kind bits keep these ids
  // apart from the small numbers of the capture devices.
  if (capture) {  // the MIDI input devices after the capture devices
    ListMidiInDevices(e);
    for (size_t i = 0; i < e.midiPorts.size(); ++i)
      list.push_back({uint32_t(MM_DEVICE_KIND_MIDI_IN | (i + 1)), e.midiPorts[i].name, false});
  }
  // A list longer than max is cut at its end, so for recording the MIDI inputs are the first to
  // drop out.
  int n = int(std::min<size_t>(list.size(), size_t(max)));
  for (int i = 0; i < n; ++i) {
    // The record is cleared first, so the caller gets no old bytes behind a short name.
    std::memset(&out[i], 0, sizeof out[i]);
    out[i].id = list[size_t(i)].id;
    hm::CopyToField(out[i].name, sizeof out[i].name, list[size_t(i)].name);
    out[i].flags = MM_DEVICE_ENABLED | (list[size_t(i)].isDefault ? MM_DEVICE_DEFAULT : 0);
  }
  return n;
}

static int FillChannels(const char* const* names, int count, int max, AudioChannelInfo* out) {
  if (max <= 0 || !out) return 0;
  int n = std::min(count, max);
  for (int i = 0; i < n; ++i) hm::CopyToField(out[i].name, sizeof out[i].name, names[i]);
  return n;
}

extern "C" {

int MM_GetPlaybackDeviceInfo(int max, tagDeviceInfo* devices) {
  return Guard("MM_GetPlaybackDeviceInfo", 0, [&] { return FillDevices(false, max, devices); });
}

int MM_GetPlaybackOutputInfo(int max, AudioChannelInfo* channels) {
  static const char* const names[] = {"1 + 2"};
  return FillChannels(names, 1, max, channels);
}

int MM_GetRecordDeviceInfo(int max, tagDeviceInfo* devices) {
  return Guard("MM_GetRecordDeviceInfo", 0, [&] { return FillDevices(true, max, devices); });
}

// The answer follows the recording device last set: one stereo input for a capture device, program
// names for a MIDI input.
int MM_GetRecordInputInfo(int max, AudioChannelInfo* channels) {
  static const char* const names[] = {"1 + 2"};
  Engine& e = E();
  Lock lk(e.api);
  if (!IsMidiInDevice(e.recordDevice)) return FillChannels(names, 1, max, channels);
  // The table is built on the first call that needs it and kept, so later calls only copy names.
  static const auto programs = [] {
    std::array<const char*, kMidiInPrograms> p{};
    for (int i = 0; i < kMidiInPrograms; ++i) p[size_t(i)] = hm::GmProgramName(i);
    return p;
  }();
  return FillChannels(programs.data(), kMidiInPrograms, max, channels);
}

int MM_ShowAsioPanel(void) { return MM_ERR_NOTAVAIL; }   // no ASIO on this system
int MM_RestartAsioDevice(void) { return MM_ERR_NOTAVAIL; }

// Volumes are answered in percent, 0.5 as 50, and levels as packed peaks. An unknown stream or a
// missing track gives -1.
int MM_GetStreamVolume(int stream) {
  Engine& e = E();
  auto pct = [](float v) { return int(std::lround(v * 100)); };
  switch (stream) {
    case MM_STREAM_PLAYBACK: return pct(e.volPlayback);
    // While recording, this stream answers the packed input level instead of the volume, so the
    // caller must know which state it is in.
    case MM_STREAM_RECORD: return e.recording ? int(e.inputLevel.load()) : pct(e.volRecord);
    case MM_STREAM_ACCOMPANIMENT: return pct(e.volAccompaniment);
    case MM_STREAM_LEVEL: return int(e.recording ? e.inputLevel.load() : e.outputLevel.load());
    case MM_STREAM_INPUT_LEVEL: return int(e.inputLevel.load());
    case MM_STREAM_OUTPUT_LEVEL: return int(e.outputLevel.load());
  }
  // Stream 0x12 is audio track 2. The lock is needed here because the track list is read.
  if (stream >= MM_STREAM_AUDIO_TRACK) {
    Lock lk(e.api);
    size_t n = size_t(stream - MM_STREAM_AUDIO_TRACK);
    if (n < e.tracks.size()) return pct(e.tracks[n].stream);
  }
  return -1;
}

int MM_SetStreamVolume(int stream, float volume) {
  Engine& e = E();
  // Tested before clamping, because std::clamp would let a NaN through to the volumes.
  if (!std::isfinite(volume)) return MM_ERR_ILLPARAM;
  float v = std::clamp(volume, 0.0f, 1.0f);
  switch (stream) {
    case MM_STREAM_PLAYBACK: e.volPlayback = v; return 0;
    // The recording volume is also kept in whole percent, 0.756 as 76.
    case MM_STREAM_RECORD: e.volRecord = v; e.recordVolume = int(std::lround(v * 100)); return 0;
    case MM_STREAM_ACCOMPANIMENT: e.volAccompaniment = v; return 0;
  }
  if (stream >= MM_STREAM_AUDIO_TRACK) {
    Lock lk(e.api);
    size_t n = size_t(stream - MM_STREAM_AUDIO_TRACK);
    if (n < e.tracks.size()) {
      e.tracks[n].stream = v;
      HandOverTracks(e);
      return 0;
    }
  }
  // The level streams can only be read, so setting one ends here, as does a track that does not
  // exist.
  return -1;
}

double MM_GetLatency(int stream) {
  Engine& e = E();
  Lock lk(e.api);
  // Every stream other than MM_STREAM_RECORD gets the playback latency.
  return stream == MM_STREAM_RECORD ? e.devices.CaptureLatencyMs() : e.devices.PlaybackLatencyMs();
}

}  // extern "C"
