// The exported interface. One melody object at a time; no exception crosses it.
#include "Midiforge.h"

#include <algorithm>
#include <vector>

#include "Files.h"
#include "MidiforgeFile.h"

using midiforge::CMidiforgeFile;

namespace {

// The one melody object, owned here and shared by the exports. It is null until a load or a
// recording creates it.
CMidiforgeFile* g_file = nullptr;

void DropObject() {
  delete g_file;
  g_file = nullptr;
}

// Each exported body but SM_ReleaseFiles runs in here, so that an exception such as a failed
// allocation becomes SM_NO_OBJECT. The SM_ERR_ codes are unsigned constants, so the lambdas cast
// them to int to keep one return type.
template <typename Fn>
int Guard(Fn fn) {
  try {
    return fn();
  } catch (...) {
    return SM_NO_OBJECT;
  }
}

// What the writer can put into a file.
bool WritableMelody(int meter, int tempo, int division, const int8_t* pitches, const uint16_t* lengths,
                    int count) {
  if (meter < 0 || meter > 3) return false;
  if (midiforge::TempoMicros(tempo) == 0) return false;
  if (division < 1 || division > 0x7FFF) return false;
  if (count < 0 || (count > 0 && (!pitches || !lengths))) return false;
  // 64 bits, because a long array of 16-bit lengths can add up past the range of int.
  int64_t total = 0;
  for (int i = 0; i < count; ++i) {
    // An int8_t cannot exceed 127, so only the negative values need a check, and the rest value is
    // the one allowed among them.
    if (pitches[i] < 0 && pitches[i] != SM_REST_IN) return false;
    total += lengths[i];
  }
  return total <= midiforge::kMaxTicks;
}

}  // namespace

extern "C" {

HM_EXPORT int SM_ReleaseFiles(void) {
  DropObject();
  return 0;
}

HM_EXPORT int SM_LoadMelody(const uint8_t* data, int length, int* meter, int* tempo) {
  return Guard([&]() {
    DropObject();
    // The object is made before the input is checked, so after a refused load there is still an
    // object, not the previous melody.
    g_file = new CMidiforgeFile();
    if (length < 0) return int(SM_ERR_FORMAT);
    if (length == 0) {
      std::vector<uint8_t> bytes;
      if (!data || !hm::ReadFile(reinterpret_cast<const char*>(data), bytes)) return int(SM_ERR_OPEN);
      return g_file->Load(bytes.data(), bytes.size(), meter, tempo);
    }
    return g_file->Load(data, size_t(length), meter, tempo);
  });
}

HM_EXPORT int SM_GetMelodyNotes(int* pitches, int* lengths, int* count) {
  return Guard([&]() {
    if (!g_file) return 0;
    if (!count) return int(SM_ERR_ROOM);
    if (g_file->melody) g_file->melody->CleanMelody();
    // Called without arrays, GetNotes only counts. The room is thus checked before anything is
    // written, and cleaning has to come first because it changes the number of entries.
    const int n = g_file->melody ? g_file->melody->GetNotes(nullptr, nullptr) : 0;
    if (n > *count) return int(SM_ERR_ROOM);
    if (g_file->melody) g_file->melody->GetNotes(pitches, lengths);
    *count = n;
    return 0;
  });
}

HM_EXPORT int SM_GenerateMidiFile(char* out, int* size, int meter, int tempo, int division,
                                  const int8_t* pitches, const uint16_t* lengths, int count) {
  return Guard([&]() {
    if (!WritableMelody(meter, tempo, division, pitches, lengths, count)) return int(SM_ERR_VALUE);
    // A local object, so writing a file leaves the loaded or recorded melody alone.
    CMidiforgeFile file;
    file.SetTiming(meter, tempo, division, -1);
    file.MakeMelodyTrack(pitches, lengths, count);
    return file.OutputFile(out, size);
  });
}

HM_EXPORT int SM_GetMelodyFile(char* out, int* size) {
  return Guard([&]() {
    if (!g_file) return int(SM_NO_OBJECT);
    if (g_file->melody) g_file->melody->CleanMelody();
    return g_file->OutputFile(out, size);
  });
}

HM_EXPORT int SM_NewMidi(int meter, int tempo, int program) {
  return Guard([&]() {
    // The old object goes before the tempo is checked, so a refused tempo leaves none.
    DropObject();
    // A tempo the file cannot hold would give a recording without a time base.
    if (midiforge::TempoMicros(tempo) == 0) return int(SM_ERR_VALUE);
    g_file = new CMidiforgeFile();
    g_file->SetTiming(meter, tempo, midiforge::kDivision, program);
    return 0;
  });
}

HM_EXPORT int SM_DecodeRaw(int length, const uint8_t* bytes, double time) {
  return Guard([&]() {
    if (!g_file) return int(SM_NO_OBJECT);
    if (!g_file->melody) return int(SM_ERR_NO_MELODY);
    return g_file->melody->DecodeRaw(length, bytes, time);
  });
}

HM_EXPORT int SM_Cutoff(int firstBar, int barCount) {
  return Guard([&]() {
    if (!g_file) return int(SM_NO_OBJECT);
    if (!g_file->melody) return int(SM_ERR_NO_MELODY);
    // Quarter notes per bar: a 6/8 bar is six eighths, as long as three quarters.
    const int64_t beats = g_file->meter == 0 ? 4 : g_file->meter == 2 ? 2 : 3;
    const int64_t perBar = int64_t(g_file->division) * beats;
    const int64_t first = firstBar > 0 ? firstBar : 0;
    const int64_t bars = barCount > 0 ? barCount : 0;
    // Worked in 64 bits, then capped to the tick range. In 4/4 at 192 ticks a bar is 768, so
    // firstBar 2 and barCount 4 keep ticks 1536 to 4608.
    const int64_t start = std::min<int64_t>(first * perBar, midiforge::kMaxTicks);
    const int64_t end = std::min<int64_t>((first + bars) * perBar, midiforge::kMaxTicks);
    g_file->melody->CutRange(start, end);
    return 0;
  });
}

}  // extern "C"
