// A MIDI input device as the recording device: its bytes kept in the raw MIDI input, its
// notes played live with the General MIDI program chosen as its recording input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine.h"

namespace audiomotor {

// The programs a MIDI input device sounds with: the melodic General MIDI programs 0-111.
constexpr int kMidiInPrograms = 112;

inline bool IsMidiInDevice(int64_t id) { return id >= 0 && (id & MM_DEVICE_KIND_MASK) == MM_DEVICE_KIND_MIDI_IN; }
// The devices anew from the sequencer (under the API lock).
void ListMidiInDevices(Engine& e);
// The device's id by its listed name; 0 when none has it.
uint32_t MidiInDeviceNamed(Engine& e, const std::string& name);
// Opens device id (kept open when it is the one open) and sounds it with program: 0, or
// MM_ERR_DEVICE for no such device, MM_ERR_NOTAVAIL when it does not open.
int OpenMidiRecord(Engine& e, uint32_t id, int program);
void CloseMidiRecord(Engine& e);
// Bytes into the raw MIDI input, the oldest dropped past its capacity.
void AddMidiIn(Engine& e, const uint8_t* bytes, size_t count);

}  // namespace audiomotor
