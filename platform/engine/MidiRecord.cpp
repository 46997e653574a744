#include "MidiRecord.h"

#include "Handover.h"
#include "Transport.h"

namespace audiomotor {

namespace {

// What the raw MIDI input keeps for the program to take.
constexpr size_t kMidiInCapacity = 65536;

// One message of the device, whole with its status byte: kept, and played on the first
// channel, where the chosen program is (the device's own program and bank choices are not).
void TakeFromDevice(Engine& e, const uint8_t* bytes, size_t count) {
  AddMidiIn(e, bytes, count);
  if (!e.hasMidiIn || count == 0 || bytes[0] < 0x80 || bytes[0] >= 0xF0) return;
  const uint8_t kind = bytes[0] & 0xF0;
  const uint8_t d1 = count > 1 ? bytes[1] : 0, d2 = count > 2 ? bytes[2] : 0;
  if (kind == 0xC0 || (kind == 0xB0 && (d1 == 0 || d1 == 32))) return;
  SendMidi(e, kMidiInPlayer, kind, d1, d2);
}

// The player the device's notes sound on, made once (it needs a sound font and the playback
// device); the bytes still arrive without it.
void EnsureMidiInPlayer(Engine& e) {
  if (e.hasMidiIn || e.defaultFont.empty() || !EnsurePlayback(e)) return;
  auto p = LivePlayer(e, -7);
  if (!p) return;
  Replace(e, MixOrder{MixOrder::kMidiIn, p.release()});
  e.hasMidiIn = true;
}

}  // namespace

void ListMidiInDevices(Engine& e) { e.midiPorts = ListSequencerPorts(); }

uint32_t MidiInDeviceNamed(Engine& e, const std::string& name) {
  ListMidiInDevices(e);
  for (size_t i = 0; i < e.midiPorts.size(); ++i)
    if (e.midiPorts[i].name == name) return uint32_t(MM_DEVICE_KIND_MIDI_IN | (i + 1));
  return 0;
}

int OpenMidiRecord(Engine& e, uint32_t id, int program) {
  if (e.midiPorts.empty()) ListMidiInDevices(e);
  const size_t n = id & 0xFFFF;
  if (!IsMidiInDevice(id) || n < 1 || n > e.midiPorts.size()) return MM_ERR_DEVICE;
  const SequencerPort& port = e.midiPorts[n - 1];
  EnsureMidiInPlayer(e);
  e.midiProgram = program;
  if (e.hasMidiIn) SendMidi(e, kMidiInPlayer, 0xC0, uint8_t(program), 0);
  const bool same = e.midiInput.open() && e.midiInput.port().client == port.client && e.midiInput.port().port == port.port;
  if (same) return 0;
  if (!e.midiInput.Open(port, [&e](const uint8_t* bytes, size_t count) { TakeFromDevice(e, bytes, count); }))
    return MM_ERR_NOTAVAIL;
  return 0;
}

void CloseMidiRecord(Engine& e) {
  e.midiInput.Close();  // its reader has ended: nothing sends to the player any more
  if (!e.hasMidiIn) return;
  e.hasMidiIn = false;
  Replace(e, MixOrder{MixOrder::kMidiIn});
}

void AddMidiIn(Engine& e, const uint8_t* bytes, size_t count) {
  std::lock_guard<std::mutex> g(e.midiInLock);
  const size_t keep = std::min(count, kMidiInCapacity);
  e.midiIn.insert(e.midiIn.end(), bytes + (count - keep), bytes + count);
  if (e.midiIn.size() > kMidiInCapacity) e.midiIn.erase(e.midiIn.begin(), e.midiIn.end() - kMidiInCapacity);
}

}  // namespace audiomotor
