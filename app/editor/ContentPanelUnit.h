// The arrangement editor's canvas: the song as columns of bars, 120 pixels a bar (a position in
// 1/120 bar is a pixel inside the cell). Above every run of bars lie the play cursor's band, the
// bar row (numbers and key labels) and, when the song has stages, the chord row (stage colour
// and chord labels); below them one row per shown track. The vertical layout wraps the bars
// into lines and shows only audio tracks; the horizontal layout is one band that scrolls
// sideways, with every shown track and a header column of icons, names and mute and solo
// toggles.
//
// The canvas keeps one selection per view (whole bars in the style view, beats in the chord
// view, a time range of one row in the track view, which is also the recording range) and one
// marked clipboard range. It reads and edits the song model directly and records every edit in
// the undo history; what it asks of the main window goes there as messages.
//
// Bars count from 0 over the song; rows in arguments are indexes into ShownRows unless said
// otherwise (outside callers and repaint masks count rows from 1). Everything runs on the
// user-interface thread. The owner creates the canvas, sets the three panel references, and
// forwards mouse moves and releases as UM_PANEL_MOUSE_MOVE / UM_PANEL_MOUSE_UP.
#pragma once
#include <cstdint>
#include <vector>

#include "Messages.h"
#include "SkinScrollBarUnit.h"
#include "Vcl.h"

class TChordPanel;
class TCommonItem;
class TTrackPanel;
class TUseStylePanel;
namespace model {
struct TBaseTrack;
class TMidiTrack;
struct tagUndoLite;
}  // namespace model

// The editor's views.
enum : int { VIEW_NONE = 0, VIEW_TRACK = 1, VIEW_CHORD = 2, VIEW_STYLE = 3 };

// What the canvas asks of the main window (UM_SET_STAGE_PRESET, UM_SEEK, UM_STOP_PLAYBACK,
// UM_SYNC_KEY, UM_SET_VIEW; sent, but UM_SET_STAGE_PRESET is posted) is in the program's
// message header, with the STOP_* bits.

// The shift number of the panel messages, under the canvas's own names.
enum : int {
  SHIFT_SHIFT = int(PANEL_SHIFT_SHIFT),
  SHIFT_ALT = int(PANEL_SHIFT_ALT),
  SHIFT_CTRL = int(PANEL_SHIFT_CTRL),
  SHIFT_LEFT = int(PANEL_SHIFT_LEFT),
  SHIFT_RIGHT = int(PANEL_SHIFT_RIGHT),
};

// Repaint masks: 0x100 bar row, 0x200 chord row, 0x400 track rows; with 0x400 the low 8 bits
// name one row counted from 1 (0 all).
enum : int { ROW_BAR = 0x100, ROW_CHORD = 0x200, ROW_TRACKS = 0x400, ROW_ALL = 0x700 };

// Hit-test areas; the track and header areas add the row's index.
enum : int {
  AREA_NONE = -1,
  AREA_RULER = 0,
  AREA_BAR_ROW = 0x100,
  AREA_CHORD_ROW = 0x200,
  AREA_TRACK = 0x400,
  AREA_HEADER = 0x1000,
  AREA_MUTE = 0x10000,
  AREA_SOLO = 0x20000,
};

// Drag kinds of the editor (1 and 2 are the side panels', MainFormUnit.h; 3, a style tree
// item, the style panels', StylePanel.h).
enum : int { DRAG_TOOL_EDGE = 1, DRAG_BARS = 4, DRAG_AUDIO = 5, DRAG_HEADER_EDGE = 6 };

// One shown row.
struct tagShowTrack {
  uint8_t kind;   // 0 MIDI track, 1 audio track
  uint8_t index;  // in the song's MIDI or audio track list
  uint8_t flags;  // 0x10 the mute toggle hovered, 0x20 the solo toggle
  model::TBaseTrack* track;  // the TMidiTrack or TAudioTrack; null for the placeholder row
};
constexpr uint8_t ROW_HOVER_MUTE = 0x10;
constexpr uint8_t ROW_HOVER_SOLO = 0x20;

class TContentPanel : public TPanel {
 public:
  explicit TContentPanel(TComponent* AOwner);
  ~TContentPanel() override;
  UnicodeString ClassName() const override { return u"TContentPanel"; }

  // ---- Layout, rows, scrolling ----
  bool VerticalLayout = true;
  int ViewMode = VIEW_NONE;
  int BarCount = 0;      // the song's bars at the last rebuild
  int BarsPerLine = 0;   // vertical: bars a line; horizontal: columns that fit (rounded up)
  int LineCount = 0;     // vertical: lines of BarCount; horizontal: 1
  int VisibleLines = 0;  // vertical: lines that fit; horizontal: 1
  int VisibleRows = 0;   // horizontal: track rows that fit (rounded up); vertical: every row
  int FirstLine = 0, FirstBar = 0, FirstRow = 0;
  const int BarWidth = 120, BarUnits = 120;
  int BeatWidth = 30;  // BarUnits / chord beats a bar
  const int CursorBandHeight = 14, BarRowHeight = 17, ChordRowHeight = 27, TrackRowHeight = 31;
  int ContentHeight = 48;  // bar row, chord row (with stages) and the rows
  int LineHeight = 62;     // the cursor band and the content
  int HeaderWidth = 120;
  int BarsLeft = 4;        // x of the first bar column
  const int MarginLeft = 4, MarginRight = 1, MarginTop = 1, MarginBottom = 1;
  std::vector<tagShowTrack*> ShownRows;  // owned
  TSkinScrollBar* VScrollBar = nullptr;
  TSkinScrollBar* HScrollBar = nullptr;
  TUseStylePanel* ArrangePanelRef = nullptr;
  TChordPanel* ChordPanelRef = nullptr;
  TTrackPanel* TrackPanelRef = nullptr;
  int PlayCursorBar = 0, PlayCursorPos = 0;
  int BeatHint = -1;  // the count-in image shown (0-3), -1 none
  int BeatHintX = 0, BeatHintY = 0, BeatHintWidth = 0, BeatHintHeight = 0;
  HRGN ClipRegion = nullptr;  // the client area less the right and bottom margins
  const int ChordLabelHeight = 18;
  TApplicationEvents* AppEvents = nullptr;

  // ---- Selection, clipboard, press and drag state (-1 none) ----
  int SelFirstBar = -1, SelLastBar = -1, SelFirstPos = -1, SelLastPos = -1, SelFirstBeat = -1, SelLastBeat = -1;
  int SelRow = -1;
  int CursorBar = -1, CursorPos = -1;
  int ClipFirstBar = -1, ClipLastBar = -1, ClipFirstBeat = -1, ClipLastBeat = -1, ClipFirstPos = -1, ClipLastPos = -1;
  int ClipTrack = -1;
  bool ClipIsCut = false;
  int InsertMarkBar = -1;
  int ChordDragFirstBar = -1, ChordDragLastBar = -1;
  int PressBar = -1, PressPos = -1, PressX = 0, PressY = 0;
  bool PressInSelection = false, DragSelecting = false, BrushDragActive = false;
  int DragSourceTrack = -1;
  TCommonItem* BrushItem = nullptr;
  bool IsPlaying = false;  // the main window's transport moves the song
  TTimer* ScrollTimer = nullptr;

  // ---- Views and layout ----
  void SetViewMode(int mode);
  void SetVerticalLayout(bool vertical);
  // Rebuilds the rows and the geometry, or with clear empties the view.
  void UpdateLayout(bool clear);
  // Deselects the row and frees every row.
  void ClearRows();
  void UpdateVisibleCounts();
  // First bar taken, first row 0, both scroll bars set; true when the first line changed.
  bool UpdateScrollBars(int firstBar);
  // The first line (vertical), track row (vertical in the horizontal layout) or bar.
  void ScrollTo(int position, bool vertical, bool moveScrollBar);
  // The row number (from 1) of the first row showing that track; 0 when none does.
  int FindShowTrack(int kind, int index) const;
  // Horizontal layout: brings the selected row into view (above: the first row; below: the last).
  void ScrollToSelectedRow();

  // ---- Play cursor and count-in ----
  void SetPlayCursor(int bar, int x);
  void ScrollToPlayCursor();
  // 0-3 draws that count-in image at once; any other value hides it.
  void SetBeatHint(int index);
  // Grows the view by one bar while recording.
  void AppendRecordingBar(int bar);

  // ---- Repaints through the row masks ----
  void InvalidateBar(int bar, int xFrom, int xTo, int mask);
  void InvalidateBars(int firstBar, int lastBar, int mask);
  void InvalidateStage(int stage, int mask);
  void InvalidateVisibleBars(int mask);

  // ---- Hit test ----
  // The bar in the low 16 bits and the x inside it in the high 16, or -1; *area the AREA_ code.
  int HitTest(int x, int y, int* area, bool includeHeaders) const;
  int BeatAtX(int x) const;

  // ---- Recording range, as the transport reads and sets it ----
  void SetTrackSelection(int firstBar, int firstPos, int lastBar, int lastPos, bool repaintAlways);
  void GetTrackSelection(int* firstBar, int* firstPos, int* lastBar, int* lastPos) const;

  // ---- Selection ----
  void SetBarSelection(int first, int last);
  void SetChordSelection(int firstBar, int firstBeat, int lastBar, int lastBeat);
  void SetTrackRange(int firstBar, int firstPos, int lastBar, int lastPos, bool repaintAlways);
  void SelectTrack(int row, int bar, int pos, bool clearRange);
  void SelectStage(int stage);
  void MarkBarClipboard(int first, int last, bool isCut);
  void MarkChordClipboard(int firstBar, int firstBeat, int lastBar, int lastBeat);
  void MarkAudioClipboard(int firstBar, int firstPos, int lastBar, int lastPos);
  void SetInsertMarker(int bar);
  void SelectAll();
  void CancelSelection();
  // The one chord of the chord selection, or -1 three times.
  void GetSelectionChord(int* key, int* root, int* type) const;
  static bool IsDrumTrack(const model::TMidiTrack* track);
  void CanvasDblClick(TObject* sender);

  // ---- Keys and chords ----
  // After a change of the song's stages or bars: 0 rebuilt, 1 styles changed, 2 bars inserted,
  // 3 deleted, 4 moved, 5 copied bars pasted.
  void RefreshAfterEdit(int fromStage, int reason);
  void SetSongKey(int key);
  void ApplyKeyToBars(int firstBar, int lastBar, int key, const int* keys);
  void SetBarKey(int key);
  void GetBarKeys(int firstBar, int lastBar, int* keys) const;
  // Writes the chord into the selected beats (one beat widens over its equal neighbours).
  bool ApplyChord(int root, int type);
  void FillChords(const int* roots, const int* types, int count, bool withUndo);
  void CopyChords();
  void PasteChords();
  void SameAsPreviousChord();
  // The degree (0-6, -1 for no root) and accidental of a root in the key, by the chord names
  // shown; answers the interval (or the root, with letter names).
  static int ChordToDegree(int root, int key, int* degree, int* accidental);
  // 768 + i MIDI track i, 512 + i audio track i, 0 all MIDI tracks, 1 all audio tracks.
  void ShowTracks(int tag);
  // The selected row's mute and solo, through the track panel so that they are undone.
  void MuteSelectedTrack();
  void SoloSelectedTrack();
  // 256 + row: that row's track; 1 every shown audio track, 0 every shown MIDI track.
  void HideTracks(int what);
  // One undo (true) or redo (false) step of the record the history's cursor would take, moving
  // the cursor itself. Handles the audio ranges of the tracks above the first (0x30 to 0x35
  // with arg1 1 or more) and the showing and hiding of tracks (0x93 to 0x96, 0xA3 to 0xA6); any
  // other record is left with the cursor unmoved.
  void UndoRedo(bool undo);
  void UndoAudioRange(const model::tagUndoLite* r, bool undo);

  // ---- The track view's audio commands (each returns at once during a gesture) ----
  // Silences the selected range of the selected audio track (an open start from bar 0, an
  // open end to the last bar's last unit) as one undo step with the engine's.
  void DeleteAudio();
  // The selection becomes the clip, moved (cut) or copied by the paste.
  void CopyAudio();
  void CutAudio();
  // The clip at the paste position of the selected audio track; a cut clip is pasted once.
  void PasteAudio();
  // The main window chooses and inserts the file at the paste position.
  void InsertAudioFile();
  // The main window exports the selected audio track, else the selected MIDI track.
  void ExportTrack();
  // Effect menu positions: the built-in kinds by BuiltinFxKinds, VST effects 0x10000 + i.
  void AddBuiltinTrackFx(int i);
  void AddVstTrackFx(int i);
  // Removes the selected MIDI row's parts from the stages of the selection, through the
  // arrangement panel (one undo step). force 0 (the keyboard) first checks that the selection
  // ends after bar 0 and that the track plays in one of its stages; any other force skips that.
  void DeleteTexture(int force);

  // ---- The style view's bar commands, through the arrangement panel ----
  void CopyBars();
  void CutBars();
  // Moves the cut bars, or inserts a copy of the copied ones, before the selection's first bar.
  void PasteBars();
  void DeleteBars();
  // One empty bar before the selected one, as one undo step with the engine's.
  void InsertEmptyBar();

  // ---- Audio ----
  void SetRecordStart();
  void SetRecordEnd();
  void ClearRecordStart();
  void ClearRecordEnd();
  void SelectAudioClipAt(int bar, int pos);
  void TransferAudio(int sourceTrack, int firstBar, int firstPos, int lastBar, int lastPos, bool move);
  void UpdateAutoScroll(int x, int y);
  void AutoScrollTimer(TObject* sender);
  bool UpdateDropFeedback(int x, int y);
  void DropOnCanvas(int shift);
  // Kinds 3 and 4: a segment or the selected bars over the bar and chord rows.
  bool UpdateBarDropFeedback(int x, int y);
  void DropBars(int shift);

  // ---- Drags the main window drives ----
  void BeginDragImage(int kind);
  // Repaints under the moving image (moving) or performs the drop; whether a drop may happen.
  bool UpdateDropTarget(bool moving, int shift);

  // ---- Painting ----
  void Paint() override;
  void PaintContent();
  void PaintBarRowCell(int xFrom, int xTo, int y, bool selected);
  void PaintChordCell(int bar, int stage, int stageFirst, int x, int y);
  void PaintChordLabel(const TRect& box, int key, int root, int type);
  void PaintTrackRow(int firstBar, int count, int x, int y, int row);
  void PaintAudioCells(int firstBar, int count, int x, int y, int track);
  void PaintMidiCells(int firstBar, int count, int x, int y, int track, int row);
  // A track name as the header shows it: cut two characters at a time to fit, then "...".
  // Measured in the canvas's font (the header's Tahoma at the scaled size 9).
  UnicodeString FitHeaderName(TCanvas* canvas, const UnicodeString& name) const;

  // ---- Messages ----
  void Dispatch(TMessage& m) override;
  void AppMessage(MSG& msg, bool& handled);
  void KeyScroll(WORD key);
  void HandleMouseDown(TMessage& m);
  // Drag kind 4: the selected bars (an outro not with the bars before it).
  void BeginBarDrag();
  // The brush of a style panel's segment or part (UM_BEGIN_BRUSH_DRAG): held over presses until
  // a release applies it to the bars it selected.
  void BeginBrushDrag(TCommonItem* item);
  void EndDrag();
  void ApplyBrush();
  void UMPanelMouseMove(TMessage& m);
  void UMPanelMouseUp(TMessage& m);
  void WMSize(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void WMVScroll(TMessage& m);
  void WMHScroll(TMessage& m);
  void WMMouseWheel(TMessage& m);
  void DoScroll(TMessage& m, bool vertical);

  // Pictures by name, as CreateWnd loads them.
  enum Glyph { GlyphUp, GlyphDown, Glyph2, Glyph4, Glyph6, Glyph7, GlyphI, GlyphV, GlyphMaj, GlyphMin, GlyphSus,
               GlyphCount };

 protected:
  void CreateWnd() override;

 private:
  // Geometry of bars and lines.
  bool HasStages() const;
  int RowCount() const { return int(ShownRows.size()); }
  int ColumnOf(int bar) const;
  int LineOf(int bar) const;  // counted from FirstLine
  int BarLeft(int bar) const { return BarsLeft + ColumnOf(bar) * BarWidth; }
  int LineTop(int line) const { return MarginTop + line * LineHeight; }
  int RowsTop(int lineTop) const;  // the first track row's top of a line
  int Columns() const;             // horizontal scroll range: bars, one more for a partial column
  int ScrollRows() const;          // vertical scroll range of the horizontal layout
  // The placeholder row alone in VIEW_NONE: always, or (UpdateLayout) only for a song without bars.
  void RebuildRows(bool placeholderInNoView);
  void SetEmptyRange(TSkinScrollBar* bar);
  void SetScrollRange(TSkinScrollBar* bar, int count, int page);
  void InvalidateCursorAt(int bar, int x);
  void InvalidateRowCells(int row);
  void InvalidateRowHeader(int row);
  void InvalidateToggle(int x, int y);
  // The key in force at a bar: the bar's own in a melody stage, else its stage's.
  int KeyAtBar(int bar) const;
  bool ChordAt(int bar, int beat, int* root, int* type) const;
  void WriteChord(int bar, int beat, int root, int type);
  // Chord beats from (bar, beat) on over the melody stages, stopping after the last stage.
  int BeatsBetween(int firstBar, int firstBeat, int lastBar, int lastBeat) const;
  int MinRecordSpan() const;
  void SendToMain(uint32_t msg, WPARAM w = 0, LPARAM l = 0);
  void PostToMain(uint32_t msg, WPARAM w = 0, LPARAM l = 0);
  void StopPlaybackIfPlaying(int mask);
  void ClearViewSelections();
  void FreeScrollTimer();
  void DrawEditCursorLine(int bar, int pos, bool erase);
  void UpdateToggleHover(int x, int y);
  // The press and release rules of the chord and track views.
  bool InsideTrackRange(int bar, int x, bool openEndsInside) const;
  void PressRows(int area, int bar, int x, int row);
  void ReleaseInSelection();

  // Drawing helpers on the paint canvas.
  void VLine(int x, int y0, int y1, TColor c);
  void HLine(int x0, int x1, int y, TColor c);
  void PenLine(int x0, int y0, int x1, int y1, TColor c, bool dotted, TColor gaps);

  TBitmap* m_imgPlayCursor = nullptr;
  TBitmap* m_imgMidiIcon = nullptr;
  TBitmap* m_imgWaveIcon = nullptr;
  TPngImage* m_beatHints[4] = {};
  TPngImage* m_glyphs[GlyphCount] = {};
  // The track-view range of the paint running now, open ends closed over the song.
  int m_paintSelStart = -1, m_paintSelEnd = -1;
};
