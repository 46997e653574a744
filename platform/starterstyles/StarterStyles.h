// The starter catalogue of the local online service: real accompaniment styles written as
// patterns in code, each turned into its 1,780-byte information record and its compressed
// "KSD" style data exactly as the service hands them out.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace starterstyles {

// Time signature as an index, as every style list holds it.
enum MeterIndex : uint8_t { kMeter44 = 0, kMeter34 = 1, kMeter24 = 2, kMeter68 = 3 };

constexpr size_t kInfoRecordSize = 1780;

// What a part does in the accompaniment; the composer treats them alike, the tests do not.
enum class Role : uint8_t { Drums, Bass, Chords, Line };

struct PartInfo {
  uint8_t channel;  // MIDI channel index; 9 drums
  uint8_t program;  // General MIDI program (drum kit for channel 9)
  uint8_t volume;
  uint8_t pan;
  Role role;
};

struct StarterStyle {
  uint32_t id;            // catalogue style id, distinct, from 1001 on
  uint8_t meter;          // MeterIndex
  int16_t tempo;          // beats (quarter notes) per minute
  std::string name;       // UTF-8, as the users see it
  std::string description;  // UTF-8, short
  uint32_t date;          // catalogue date of its publication (yyyymmdd): a catalogue update
                          // asked for since an earlier date lists the style
  int16_t status;         // catalogue status (0 published)
  int16_t score;          // rating in hundredths of a point
  bool recommended;       // on the service's recommended list
  std::array<uint8_t, 4> segmentCounts;  // per segment kind; kinds 2, 3: minor count << 4 | major
  std::array<uint8_t, 4> introBars;      // bars of intro 0 to 3 (the minor version has as many)
  std::array<uint8_t, 4> outroBars;
  std::vector<PartInfo> parts;           // every part the style's segments play
  std::array<uint8_t, kInfoRecordSize> info;  // the information record as delivered
  std::vector<uint8_t> blob;             // the compressed style data
};

// The whole catalogue, one entry per style in ascending id order. Built on first use (and
// thread-safe); a pattern that cannot be built throws std::logic_error.
const std::vector<StarterStyle>& Catalogue();

// The style with that id, or null.
const StarterStyle* FindStyle(uint32_t id);

// The 12-byte catalogue update record of a style, little-endian as the style store takes it:
// u32 id, i16 status, i16 score, u32 extra value (0).
std::array<uint8_t, 12> CatalogueUpdateRecord(const StarterStyle& style);

}  // namespace starterstyles
