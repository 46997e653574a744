// Standard MIDI Files read as melodies by Midiforge, then cleaned, cut and written again.
// The whole input is the file.
#include "FuzzTarget.h"
#include "MidiSeeds.h"
#include "Midiforge.h"

namespace fuzz {

namespace {

// The note count is taken from pitches alone, so lengths must hold at least as many entries.
Bytes Generated(int meter, int tempo, int division, const std::vector<int8_t>& pitches,
                const std::vector<uint16_t>& lengths) {
  Bytes out(65536);
  // Goes in as the room in the buffer and comes back as the bytes written, which the resize then
  // cuts to.
  int size = int(out.size());
  if (SM_GenerateMidiFile(reinterpret_cast<char*>(out.data()), &size, meter, tempo, division, pitches.data(),
                          lengths.data(), int(pitches.size())) != SM_OK)
    std::abort();
  out.resize(size_t(size));
  return out;
}

}  // namespace

void Start() {}

void Seeds(SeedSink& out) {
  for (const Bytes& f : MidiSeedFiles()) out.Add(f);
  out.Add(Generated(0, 120, 192, {60, 62, SM_REST_IN, 64}, {192, 192, 96, 480}));
  out.Add(Generated(1, 90, 480, {67, 69, 71}, {480, 960, 480}));
  out.Add(Generated(3, 150, 96, {72, SM_REST_IN, 74}, {144, 48, 288}));
  // A recording made from raw MIDI bytes, written out by the library.
  SM_NewMidi(0, 100, 0);
  // The two notes end in MIDI's two ways: a note-off status, 0x80, and a note-on, 0x90, with
  // velocity 0.
  const uint8_t on[] = {0x90, 60, 100}, off[] = {0x80, 60, 0}, on2[] = {0x90, 64, 90}, off2[] = {0x90, 64, 0};
  SM_DecodeRaw(3, on, 0.0);
  SM_DecodeRaw(3, off, 0.6);
  SM_DecodeRaw(3, on2, 0.6);
  SM_DecodeRaw(3, off2, 1.2);
  Bytes rec(65536);
  int size = int(rec.size());
  if (SM_GetMelodyFile(reinterpret_cast<char*>(rec.data()), &size) == SM_OK) {
    rec.resize(size_t(size));
    out.Add(rec);
  }
  SM_ReleaseFiles();
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  int meter = 0, tempo = 0;
  if (SM_LoadMelody(data, int(size), &meter, &tempo) == SM_OK) {
    // Static, so the buffers are allocated once and reused by later inputs.
    static std::vector<int> pitches(1 << 16), lengths(1 << 16);
    int count = int(pitches.size());
    SM_GetMelodyNotes(pitches.data(), lengths.data(), &count);
    static std::vector<char> file(1 << 20);
    int room = int(file.size());
    SM_GetMelodyFile(file.data(), &room);
    SM_Cutoff(1, 2);
    // The first write may have lowered room to the size of its file, so the full capacity is set
    // again for the melody after the cut.
    room = int(file.size());
    SM_GetMelodyFile(file.data(), &room);
  }
  // Reached after a failed load too, so both paths end by releasing the files.
  SM_ReleaseFiles();
  return 0;
}
