// The style tree items: a style, its segments and the instrument parts of each segment. The
// style panels show such trees; CurrentStyleItem (the style chosen for the song, the custom
// style being edited) and SongStyleItem (the mirror of the song's arrangement) are two of them.
//
// A style item owns its segment items, a segment item its part items; a part item owns its
// part record only when OwnsPart is set (the custom-style and browser trees own copies, the
// arrangement tree borrows the song's records). The style records (tagProStyle) are the style
// lists'. User-interface thread.
//
// Each item also knows how it looks: its caption, its tooltip, its colour and its row, painted
// from its state (flags, hot code, the style's download state) into an 18-pixel row of a panel.
#pragma once
#include <cstdint>
#include <vector>

#include "StyleRecords.h"
#include "Stylvault.h"
#include "Vcl.h"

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

constexpr int8_t SEGMENT_KIND_ACCOMPANIMENT = 0;
constexpr int8_t SEGMENT_KIND_FILL = 1;
constexpr int8_t SEGMENT_KIND_INTRO = 2;  // intro or interlude
constexpr int8_t SEGMENT_KIND_OUTRO = 3;
constexpr int MAX_SEGMENTS_PER_KIND = 8;
constexpr int MAX_PARTS_PER_SEGMENT = 16;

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

// What of a row is under the mouse; 4 << i is the i-th row button.
constexpr uint16_t HOT_ZONE_NONE = 0, HOT_ZONE_ICON = 1, HOT_ZONE_ROW = 2;

// A row, and its icon and button cells.
constexpr int STYLE_ROW_HEIGHT = 18;
constexpr int STYLE_CELL_WIDTH = 21;
// What Paint draws: everything, the icon (bit 0), the caption (2 or more); buttons always.
constexpr int PAINT_ALL = 0xFFFF, PAINT_ICON = 1, PAINT_CAPTION = 2;

// The rows' colours.
constexpr TColor ITEM_COLOR_BACK = 0x39322F;
constexpr TColor ITEM_COLOR_SELECTED = 0x231F1D;
constexpr TColor ITEM_COLOR_HOT = 0x504943;          // hot or marked
constexpr TColor ITEM_COLOR_HOT_CAPTION = 0xFFECE1;  // caption under the mouse
constexpr TColor ITEM_COLOR_NOT_DOWNLOADED = 0x89837E;
constexpr TColor ITEM_COLOR_DOWNLOADING = 0xEBC569;
constexpr TColor ITEM_COLOR_DEFAULT = 0xE5D6C9;
constexpr TColor ITEM_COLOR_OWN_INSTRUMENT = 0xBBE8E2;

extern const UnicodeString SegmentKindLetters[4];  // "V", "F", "I", "E"
extern const UnicodeString StyleGenreNames[24];   // by genre code

// The row pictures, loaded by LoadStylePanelImages (again: the old ones go first); null until then.
extern TPngImage *imgFold, *imgUnfold, *imgTrackOn, *imgTrackOff, *imgDelete, *imgBrush, *imgDownload, *imgProg,
    *imgTexture, *imgVolume, *imgCollect, *imgUnCollect, *imgStar, *imgStyleSave, *imgAddSegment, *imgStyleUpload;
void LoadStylePanelImages();
void FreeStylePanelImages();

class TStyleItem;
class TTrackItem;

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

  // The row at (left, top)-(right, bottom) of the canvas: parts PAINT_ALL, PAINT_ICON or a
  // caption value; the buttons of a hot or selected row are drawn every time.
  virtual void Paint(TCanvas* canvas, int parts, int left, int top, int right, int bottom);
  virtual void ClearChildren();
  virtual UnicodeString GetCaption() { return UnicodeString(); }
  // Appends the id prefix this row shows after (a part) or before (a style) its name.
  virtual void AppendIdTag(UnicodeString&) {}
  virtual int8_t GetSegmentKind() const { return -1; }
  virtual int8_t GetVariant() const { return -1; }
  virtual bool IsMuted() const { return false; }
  virtual void SetMuted(bool) {}
  virtual TColor GetColor() { return ITEM_COLOR_DEFAULT; }
  virtual UnicodeString GetHint() { return UnicodeString(); }
  virtual bool IsCollected() { return false; }

  bool IsUnfold() const { return Flags & ITEM_FLAG_UNFOLDED; }
  void SetUnfold(bool on) { SetFlag(ITEM_FLAG_UNFOLDED, on); }
  void SetSelected(bool on) { SetFlag(ITEM_FLAG_SELECTED, on); }
  void SetMarked(bool on) { SetFlag(ITEM_FLAG_MARKED, on); }
  void SetHotCode(uint16_t code) { HotCode = code; }
  // The button whose hot code (4 << index, index 0 to 4) this is; 0 for none.
  int ButtonAt(uint16_t hotCode) const;
  // The root: itself, the parent of a segment, the grandparent of a part.
  TStyleItem* GetStyleItem();
  // STYLE_NOT_DOWNLOADED, STYLE_DOWNLOADING or STYLE_DOWNLOADED, from the root's style (a
  // shared style: its parts' published sources combined); 4 for every other style.
  uint32_t GetDownloadState();
  // Into the published style's record, or a shared style's part's published source.
  void SetDownloadState(uint32_t state);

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

  UnicodeString GetCaption() override;
  void AppendIdTag(UnicodeString& s) override;
  UnicodeString GetHint() override;
  bool IsCollected() override;
  // When a download ended: the download button becomes the collect button (a shared style's
  // only once every published source is downloaded).
  void ReplaceDownloadButton();
  // The import-segment button while some kind has room for another segment.
  void UpdateImportButton();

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
  UnicodeString GetCaption() override;
  int8_t GetSegmentKind() const override { return SegmentKind; }
  int8_t GetVariant() const override { return Variant; }
  TColor GetColor() override;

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

  UnicodeString GetCaption() override;
  void AppendIdTag(UnicodeString& s) override;
  int8_t GetSegmentKind() const override;
  int8_t GetVariant() const override;
  bool IsMuted() const override;
  void SetMuted(bool muted) override;
  TColor GetColor() override;
  UnicodeString GetHint() override;
  bool IsCollected() override;
  // The part plays otherwise than its source: its own instrument, program or volume.
  bool DiffersFromSource() const;
};

// Appends the part's source style prefix: "[%d] ", "[S%d] ", "[T%d] " or "[L%d] " (the last two
// with the id's low 16 bits).
void StyleIdTag(TTrackItem* part, UnicodeString& s);
void StyleIdTag(const tagProStyle* style, UnicodeString& s);
// Appends a style row's own prefix: none for a published style with id 0, a temporary style
// or no style.
void StyleIdTagShort(TStyleItem* item, UnicodeString& s);
// The instrument of a part: instrument id (0xFF the song's sound library, below 0x80 a sound
// font, 0x80 + n VST instrument n), channel (9 the drums) and program. An id beyond the font
// or plug-in list (a project from another machine) reads as 0xFF.
UnicodeString GetInstrumentName(int instrument, int channel, int program);
// A caption cut to `room` pixels of the canvas's font: two characters off at a time, never
// half a surrogate pair, "..." after a cut (not counted in the room); empty when nothing fits.
UnicodeString FitRowCaption(TCanvas* canvas, const UnicodeString& caption, int room);
// A score in hundredths as the rows show it: "%.1f" of the tenths rounded half up.
UnicodeString ScoreText(unsigned hundredths);
// The published style's score, or the shared style's for other kinds; 0 without a record.
unsigned StyleScore(const tagProStyle* style);
// A style's name (UTF-8 in its record) and tempo; empty and 0 without a record.
UnicodeString StyleName(const tagProStyle* style);
int StyleTempo(const tagProStyle* style);
