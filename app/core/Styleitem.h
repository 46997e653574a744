// The style tree items: a style, its segments and the instrument parts of each segment. The
// style panels show such trees; CurrentStyleItem (the style chosen for the song, the custom
// style being edited) and SongStyleItem (the mirror of the song's arrangement) are two of them.
//
// A style item owns its segment items, a segment item its part items; a part item owns its
// part record only when OwnsPart is set (the custom-style and browser trees own copies, the
// arrangement tree borrows the song's records). The style records (tagProStyle) are the style
// lists'. User-interface thread.
#pragma once
#include <cstdint>
#include <vector>

#include "Stylvault.h"

#pragma pack(push, 1)
// One instrument part of a song stage or a style segment: where it comes from and how it
// plays. Copied as a whole; a record made without a source is zero but for port and group.
struct tagTrack {
  int32_t styleKind = 0;   // source style (StyleRef)
  int32_t styleId = 0;
  uint8_t variant = 0;     // source segment variant 0-7
  uint8_t srcChannel = 0;  // names the part within its source segment; 9 the drums
  uint8_t channel = 0;     // the MIDI channel it plays on
  uint8_t program = 0;
  uint8_t srcProgram = 0;
  int8_t volume = 0;       // 0-100; bit 7 set: switched off
  uint8_t srcVolume = 0;
  uint8_t port = 0xFF;     // instrument: 0x00-0x7F sound font, 0x80 + n VST instrument n, 0xFF none
  uint8_t group = 0xFF;    // channel group of its MIDI track; 0xFF none yet
  uint8_t reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(tagTrack) == 18, "tagTrack is 18 packed bytes");

constexpr int8_t ITEM_KIND_STYLE = -1;
constexpr int8_t ITEM_KIND_SEGMENT = 0;
constexpr int8_t ITEM_KIND_TRACK = 4;

constexpr uint16_t ITEM_FLAG_SELECTED = 0x2;
constexpr uint16_t ITEM_FLAG_UNFOLDED = 0x4;
constexpr uint16_t ITEM_FLAG_MARKED = 0x80;

// Row buttons, in the order a mask lists them (lowest bit first).
constexpr uint32_t ITEM_BUTTON_DELETE = 0x1;
constexpr uint32_t ITEM_BUTTON_DOWNLOAD = 0x2;
constexpr uint32_t ITEM_BUTTON_VOLUME = 0x4;
constexpr uint32_t ITEM_BUTTON_BRUSH = 0x8;
constexpr uint32_t ITEM_BUTTON_INSTRUMENT = 0x10;
constexpr uint32_t ITEM_BUTTON_TEXTURE = 0x20;
constexpr uint32_t ITEM_BUTTON_COLLECT = 0x40;
constexpr uint32_t ITEM_BUTTON_SCORE = 0x80;
constexpr uint32_t ITEM_BUTTON_SAVE_LOCAL = 0x100;
constexpr uint32_t ITEM_BUTTON_IMPORT_SEGMENT = 0x200;
constexpr uint32_t ITEM_BUTTON_PUBLISH = 0x400;

class TStyleItem;

class TCommonItem {
 public:
  uint16_t Flags = 0;
  int8_t ItemKind;
  uint16_t HotCode = 0;
  std::vector<int> Buttons;
  std::vector<TCommonItem*> Children;
  TCommonItem* Prev = nullptr;
  TCommonItem* Next = nullptr;
  TCommonItem* Parent = nullptr;

  // Each of the twelve lowest bits of the mask set appends its value to Buttons, lowest first.
  TCommonItem(int8_t kind, uint32_t buttonMask);
  TCommonItem(const TCommonItem&) = delete;
  TCommonItem& operator=(const TCommonItem&) = delete;
  virtual ~TCommonItem();

  virtual void ClearChildren();
  virtual int8_t GetSegmentKind() const { return -1; }
  virtual int8_t GetVariant() const { return -1; }
  virtual bool IsMuted() const { return false; }
  virtual void SetMuted(bool) {}

  bool IsUnfold() const { return Flags & ITEM_FLAG_UNFOLDED; }
  void SetUnfold(bool on) { SetFlag(ITEM_FLAG_UNFOLDED, on); }
  void SetSelected(bool on) { SetFlag(ITEM_FLAG_SELECTED, on); }
  void SetMarked(bool on) { SetFlag(ITEM_FLAG_MARKED, on); }
  void SetHotCode(uint16_t code) { HotCode = code; }
  // The button whose hot code (4 << index, index 0 to 4) this is; 0 for none.
  int ButtonAt(uint16_t hotCode) const;
  // The root: itself, the parent of a segment, the grandparent of a part.
  TStyleItem* GetStyleItem();

 protected:
  // Puts the child before position index (appends for an index outside) and links it.
  void InsertChild(size_t index, TCommonItem* child);
  // Takes the child out of Children and out of the sibling chain, without deleting it.
  void UnlinkChild(TCommonItem* child);

 private:
  void SetFlag(uint16_t bit, bool on) { Flags = on ? uint16_t(Flags | bit) : uint16_t(Flags & ~bit); }
};

class TSegmentItem;

class TStyleItem : public TCommonItem {
 public:
  tagProStyle* Style = nullptr;  // not owned; null for an empty custom style or a song without one
  int32_t TotalBars = 0;
  int32_t SegmentCount[4] = {0, 0, 0, 0};

  TStyleItem();
  TStyleItem(tagProStyle* style, uint32_t buttonMask);

  // A new segment numbered index (its variant when index is negative), placed at index or
  // after the segments of its kind and the lower kinds; with bars 0 it goes before the item
  // at that place, else at the end. Null for a kind outside 0 to 3.
  TSegmentItem* AddSegment(int8_t kind, int8_t variant, bool manageChannels, int8_t volume, int index,
                           int32_t bars, uint32_t buttonMask);
  // Puts an existing segment at index (outside: at the end), counted as AddSegment counts.
  void InsertSegment(int index, TSegmentItem* segment, int32_t bars);
  // Renumbers the later segments of its numbering group and deletes it with its parts.
  void RemoveSegment(TSegmentItem* segment);
  TSegmentItem* Segment(size_t i) const;
  size_t SegmentTotal() const { return Children.size(); }
};

class TTrackItem;

class TSegmentItem : public TCommonItem {
 public:
  int8_t SegmentKind = 0;
  int8_t Variant = 0;
  int8_t Number = 0;
  int8_t Volume = 0;
  int32_t Bars = 0;
  bool ManageChannels = false;
  uint8_t ChannelUsed[16] = {};

  TSegmentItem();
  TSegmentItem(TStyleItem* parent, int8_t kind, bool manageChannels, int8_t volume, int8_t number, int32_t bars,
               uint32_t buttonMask, int8_t variant);

  void ClearChildren() override;
  int8_t GetSegmentKind() const override { return SegmentKind; }
  int8_t GetVariant() const override { return Variant; }

  // Adds a part item for the record, whose source is looked up (FindStyle) when null; null when
  // it is not found. With index 0 or more it goes there and no rule applies; otherwise a second
  // drum part takes over the existing drum item (its instrument, channel and group), drums go
  // first, and a managed segment gives a part whose channel is taken the lowest free one.
  // With owns the item frees the record.
  TTrackItem* AddTrack(tagProStyle* source, tagTrack* part, int index, bool owns, uint32_t buttonMask);
  // A new owned record of the source's reference with both channels, programs and volumes.
  TTrackItem* AddTrackPart(tagProStyle* source, int8_t variant, uint32_t buttonMask, uint8_t volume, uint8_t program,
                           uint8_t channel);
  // The part in slot 0-15 of this segment's kind and the variant in the style's part table;
  // null for an empty slot or a source that is not found. A local style's entry is followed to
  // a style that is not published only with follow.
  TTrackItem* AddStyleTrack(tagProStyle* style, int8_t variant, bool follow, uint32_t buttonMask, int slot);
  void RemoveTrack(TTrackItem* item);
  // The kind, except that in a tree with bars fills are numbered with the accompaniments.
  int NumberGroup() const;
  TTrackItem* Track(size_t i) const;
  size_t TrackCount() const { return Children.size(); }
};

class TTrackItem : public TCommonItem {
 public:
  tagProStyle* Source = nullptr;  // not owned
  tagTrack* Part = nullptr;
  bool OwnsPart = false;

  TTrackItem();
  TTrackItem(TSegmentItem* segment, tagProStyle* source, bool ownsPart, uint32_t buttonMask, tagTrack* part);
  ~TTrackItem() override;

  int8_t GetSegmentKind() const override;
  int8_t GetVariant() const override;
  bool IsMuted() const override;
  void SetMuted(bool muted) override;
};
