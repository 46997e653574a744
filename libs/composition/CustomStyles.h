// Editing temporary styles: segments imported from MIDI files, deleted, copied between styles.
#pragma once
#include <cstdint>

#include "StyleData.h"

namespace arrangix {

// Local information record (6,240 bytes) and catalogue information record (1,780 bytes).
constexpr int kLocalTempo = 0;
constexpr int kLocalMeter = 2;
constexpr int kLocalCounts = 44;
constexpr int kLocalVariantBytes = 48;
constexpr int kLocalLevels = 64;
constexpr int kLocalParts = 96;
inline int LocalPartOffset(int kind, int slot, int part) { return kLocalParts + kind * 1536 + slot * 192 + part * 12; }

struct LocalPart {
  int32_t kind, id;
  uint8_t segment, channel, program, volume;
};
LocalPart ReadLocalPart(const uint8_t* record, int kind, int slot, int part);

// Segment number in the callers' form: kinds 2 and 3 use 4 to 7 for the minor versions.
inline uint32_t SegmentKey(int kind, int number) { return uint32_t(kind & 0xFFFF) | (uint32_t(number & 0xFFFF) << 16); }

// Tempo and meter for an edit; a tempo of 0 or less keeps the style's (else 120 bpm).
void SetTempoMeter(CStyleCreator& style, int meter, int beatsPerMinute);
void DeleteSegment(CStyleCreator& style, int kind, int number);
void DropUnusedSegments(CStyleCreator& style, int sourceKind, int sourceId);

int ImportSegment(CStyle& style, const char* path, int group, int kind, int number);
int ImportSegmentData(CStyle& style, const uint8_t* data, size_t size, int group, int kind, int number);
void MergeTrack(CTrack& dest, const CTrack& source);
void CutDrumNotes(const CStyle& style, CTrack& drum);
int AddTrackCopy(CStyle& style, const CTemplateTrack& source, int kind, int number, int program, int volume);
CTemplateTrack* FindSourceTrack(const CStyle& style, int kind, int number, int group, int channel);

// Segment length of a group: length for group 0, minorLength for group 1.
inline int32_t& GroupLength(StyleSegment& s, int group) { return group ? s.minorLength : s.length; }

}  // namespace arrangix
