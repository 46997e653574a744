// The composer and the note-to-chord mapping.
#pragma once
#include <memory>
#include <vector>

#include "Arrangix.h"
#include "StyleData.h"

namespace arrangix {

constexpr int kNoChord = -1;  // root or chord type not given

struct PitchClass {
  bool chordTone = false;
  int tone = 0;  // 0 root, 1 third, 2 fifth, 3 seventh
  int low = 0;
  int high = 127;
};

PitchClass ClassifyPitch(int pitch, int program, int chordType);
int TransposePitch(int pitch, int root, int chordType, const PitchClass& c);
int MapPitchToChord(int pitch, int sourceType, int destType, int root, int program);
int MakeChordVariant(CStyle& style, int chordType, int segmentKind, int segmentNumber);

struct ChordSpan {
  int32_t duration = 0;
  uint8_t type = 0;
  uint8_t root = 0;
};

struct StagePlan {
  int32_t length = 0;
  uint8_t kind = 0;
  std::vector<ChordSpan> spans;
  std::vector<tagComposeTrack> parts;
};

// One note into a track at a tick (a note-on becomes an open note).
void InsertNote(CTrack& track, int pitch, int velocity, int32_t tick, size_t& hint);
void MapSustainedNotes(CTrack& out, int32_t periodStart, int32_t periodLength, int32_t tolerance,
                       const CTemplateTrack& pattern, const std::vector<ChordSpan>& spans);

class CComposer {
 public:
  CComposer(int32_t tempo, int32_t meter);
  virtual ~CComposer();

  int Compose(const tagStage* stages, int stageCount, bool autoChannels, uint32_t* dataLength, uint8_t* data,
              uint32_t* summaryLength, uint8_t* summary);
  int Construct(const tagStage* stages, int stageCount);
  int ComposeStage(bool autoChannels, uint32_t* dataLength, uint8_t* data, uint32_t* summaryLength,
                   uint8_t* summary);
  int ComposeSingleStage(int32_t stageStart, const StagePlan& plan, bool autoChannels);
  int CopyTrackRange(int32_t outStart, CTemplateTrack& source, int32_t from, int32_t to, uint8_t groupKey, int root,
                     int chordType, int* channel);
  void AssignChannels();
  void SortTracks();
  void ResetPitchBend(int channel);

  std::shared_ptr<CStyle> mainStyle;
  int32_t tempo;
  int32_t meter;
  int32_t ticksPerBeat = kTicksPerQuarter;
  int32_t ticksPerBar;
  std::vector<std::unique_ptr<CTrack>> outputs;
  bool channelUsed[16] = {};

 private:
  std::shared_ptr<CStyle> UseStyle(int kind, int id);
  CTrack* FindOutput(int channel, uint8_t groupKey);

  std::vector<StagePlan> plans_;
  // Every style the request names stays alive until the output is written: output tracks
  // point into their note and control records.
  std::vector<std::shared_ptr<CStyle>> held_;
};

int WritePartSummary(const CTrack& track, int capacity, uint8_t* buffer, int* position);

}  // namespace arrangix
