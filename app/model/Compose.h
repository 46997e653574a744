// The song's arrangement and its style template: a list of stages (song sections), each with a
// segment kind, key, volume, its bars of four chords and its instrument parts.
//
// TOpus is what the editor shows and the compose driver turns into requests; it keeps a copy of
// its stages as they were composed last (the snapshot) and every stage's first and last bar.
// TTheme is the layout built from the melody's phrases and the chosen style. Both own their
// stages; a stage owns its bars and parts. Bar numbers count from 0 over the whole song; a song
// has at most 255 bars. User-interface thread (and the open and save jobs behind the modal
// progress dialog).
#pragma once
#include <cstdint>
#include <vector>

#include "Styleitem.h"
namespace hm {
class ByteWriter;
}

namespace model {

class ProjectInput;
// The project writer's record of the styles a song uses, and the project reader's list of the
// styles it has still to find; both belong to the project file.
struct StyleUse;
using StyleUseList = std::vector<StyleUse*>;
using PendingStyleList = std::vector<tagProStyle*>;

// The segment kinds (SEGMENT_KIND_*) are the style tree items'.
constexpr int kMaxSongBars = 255;
constexpr uint8_t kNoKey = 0xFF;

// One bar: the chord of each beat (only the first MeterBeats are used) and the bar's key.
struct tagBar {
  uint8_t root[4] = {0, 0, 0, 0};  // pitch class 0-11
  uint8_t type[4] = {0, 0, 0, 0};  // 0 Maj, 1 Min, 2 7, 3 Min7, 4 Sus2, 5 Sus4, 6 Sus6, 7 Maj7
  uint8_t key = kNoKey;
};
static_assert(sizeof(tagBar) == 9, "tagBar");

// The chord captions of the palette, by chord type.
extern const char* const ChordTypeCaptions[8];

// One instrument part of a stage (the style trees carry the same record).
using ::tagTrack;

// One stage. Deleting it deletes its bars and parts.
struct tagOpusStage {
  int8_t kind = -1;        // SEGMENT_KIND_*; 0xFF none
  uint8_t variant = 0xFF;  // segment variant of the song's style (kinds 2, 3: 4-7 minor)
  uint8_t key = kNoKey;    // intro and outro stages carry their key here, the others per bar
  int8_t volume = 100;     // percent
  std::vector<tagBar*> bars;
  std::vector<tagTrack*> parts;

  tagOpusStage() = default;
  tagOpusStage(const tagOpusStage&) = delete;
  tagOpusStage& operator=(const tagOpusStage&) = delete;
  ~tagOpusStage();
  int BarCount() const { return int(bars.size()); }
  bool IsMelodyStage() const { return kind == SEGMENT_KIND_ACCOMPANIMENT || kind == SEGMENT_KIND_FILL; }
};

using TOpusStageList = std::vector<tagOpusStage*>;

// Deep copy of a stage: header, bars, parts.
tagOpusStage* CopyStage(const tagOpusStage* source);
// A stage with the same four header bytes and copies of the parts, without bars.
tagOpusStage* CopyStageHead(const tagOpusStage* source);
// Deletes every stage of the list and empties it.
void FreeStageList(TOpusStageList& list);
// Whether two stages compose differently; channels never count, and a group 0xFF matches any.
bool StagesDiffer(const tagOpusStage* a, const tagOpusStage* b, bool ignoreVariant, bool ignoreGroup);

struct PortRemap {
  uint8_t oldPort;
  uint8_t newPort;
};

// The base of the two documents. Virtual slots in this order: Clear, Assign, GetContent,
// Write, Read.
class TCompose {
 public:
  int32_t styleKind = -1;
  int32_t styleId = -1;
  int32_t barCount = 0;
  TOpusStageList stages;

  TCompose() = default;
  TCompose(const TCompose&) = delete;
  TCompose& operator=(const TCompose&) = delete;
  virtual ~TCompose();

  // Frees every stage, last first; reference (-1, -1), no bars.
  virtual void Clear();
  // Replaces the stages by deep copies of source and takes the reference.
  virtual void Assign(int32_t kind, int32_t id, const TOpusStageList& source);
  // The reference and deep copies of every stage appended to out (the caller's).
  virtual void GetContent(int32_t* kind, int32_t* id, TOpusStageList& out) const;
  // The document's section of the project file.
  virtual void Write(StyleUseList& map, hm::ByteWriter& out);
  // Reads the section; 0, or an open failure code (0x100 and up) with the document cleared.
  virtual uint32_t Read(PendingStyleList& pending, ProjectInput& in, uint32_t version);

  // Deep copy of stage index, null outside the list.
  tagOpusStage* CopyStage(int index) const;
  // TCompose::Assign with the document's own reference, without what a subclass adds.
  void SetStages(const TOpusStageList& source);
  // Where the document or a part refers to (kind, id), it now refers to (STYLE_KIND_TEMP, newId).
  void ReplaceStyleRef(int32_t kind, int32_t id, int32_t newId);
  // Appends every part's port (not 0xFF, not yet listed), in stage and part order.
  void CollectPorts(std::vector<uint8_t>& ports) const;
  // Gives every part with a port the new port of the first pair whose old port matches.
  void RemapPorts(const std::vector<PortRemap>& pairs);
  int StageCount() const { return int(stages.size()); }
};

// Change bits of TOpus::GetChanges.
constexpr uint32_t OPUS_CHANGE_STRUCTURE = 0x01;
constexpr uint32_t OPUS_CHANGE_PARTS = 0x02;
constexpr uint32_t OPUS_CHANGE_CHORDS = 0x04;
constexpr uint32_t OPUS_CHANGE_KEY = 0x08;
constexpr uint32_t OPUS_CHANGE_PROGRAM = 0x10;
constexpr uint32_t OPUS_CHANGE_VOLUME = 0x20;

// The song's arrangement. After every operation ranges has one entry per stage, covering its
// bars without gaps (first bar in the low 16 bits, last in the high 16), and barCount is the
// sum of the stages' bars.
class TOpus : public TCompose {
 public:
  uint32_t changes = 0;
  TOpusStageList snapshot;
  int32_t snapshotKey = -1;
  std::vector<uint32_t> ranges;

  ~TOpus() override;
  void Clear() override;
  void Assign(int32_t kind, int32_t id, const TOpusStageList& source) override;
  // Stores the reference of SongStyleItem's style ((0, 0) without one) first.
  void Write(StyleUseList& map, hm::ByteWriter& out) override;
  uint32_t Read(PendingStyleList& pending, ProjectInput& in, uint32_t version) override;

  // The stages as they are now, and SongKey, become the snapshot; no changes are left.
  void TakeSnapshot();
  // Compares the stages with the snapshot for the bits of mask and answers every change bit
  // found since the snapshot; mask 0 answers them without comparing.
  uint32_t GetChanges(uint32_t mask);

  // The stage (owned from now) goes before stage index, or at the end for an index outside.
  void InsertStage(int index, tagOpusStage* stage);
  void DeleteStage(int index);
  // Cuts the stage before bar (a song bar inside it, not its first); else nothing happens.
  void SplitStage(int index, int bar);
  // Moves the stage's last bar by delta; with shiftFollowing the later stages move along. The
  // caller adds or removes the bars themselves.
  void ResizeStage(int index, int delta, bool shiftFollowing);
  // For each stage the range first..last touches, a stage with its header, its parts and the
  // bars inside the range, appended to out.
  void CopyBarRange(int first, int last, TOpusStageList& out) const;
  // Gives bars first..last (negative: from the start, to the end) the key (or keys[bar - first])
  // and moves their roots with it; an intro or outro stage takes the key itself.
  void TransposeBars(int first, int last, int key, const int* keys);
  void UpdateStageRanges();

  // The first stage that holds the bar, writing its first bar; -1 outside the song.
  int FindStageOfBar(int bar, int* stageFirst) const;
  int GetStageFirstBar(int index) const;
  int GetStageLastBar(int index) const;
  // last << 16 | first; -1 outside.
  int GetStageRange(int index) const;
};

// The layout of stages and parts built from the melody's phrases and the chosen style.
class TTheme : public TCompose {
 public:
  uint8_t pickup = 0;  // 1: the melody opens with a one-bar pickup phrase
  int32_t key = -1;    // SongKey when it was built or assigned

  void Clear() override;
  // With a pickup, a first stage of more than one bar gives its first bar to a new one-bar stage.
  void Assign(int32_t kind, int32_t id, const TOpusStageList& source) override;
  void Write(StyleUseList& map, hm::ByteWriter& out) override;
  uint32_t Read(PendingStyleList& pending, ProjectInput& in, uint32_t version) override;

  // One accompaniment stage per phrase (phraseEnds: the last bar of each, ascending), with a
  // one-bar fill cut from the end of every phrase but the last when the style has fills; the
  // bars pass to the template (those of no stage are freed). Fills CurrentStyleItem's segments
  // from its style's information record when it has none.
  void BuildPartsFromStyle(std::vector<tagBar*>& bars, const std::vector<int32_t>& phraseEnds);
  // root << 16 | type of the first chord (of stage 1 after a pickup); -1 when there is none.
  int32_t GetFirstChord() const;
  // root << 16 | type of the last beat of the last bar; -1 when there is none.
  int32_t GetLastChord() const;
};

// Copies of the part records of every track item of the segment, appended to the stage.
void AddStyleTracksToStage(tagOpusStage* stage, TSegmentItem* segment);
// A new style tree mirroring the document's stages and parts becomes SongStyleItem (null for a
// document without stages); parts whose style is gone are deleted from the document. The
// previous tree is the caller's.
void CheckStyleFiles(TCompose& document);

// The two documents, from start-up to exit, and the arrangement's stage list.
extern TOpus SongOpus;
extern TTheme SongTheme;
extern TOpusStageList* const SongStageList;

// The same lookups on SongOpus.
int FindStageOfBar(int bar, int* stageFirst);
int GetStageFirstBar(int index);
int GetBarCount();

}  // namespace model
