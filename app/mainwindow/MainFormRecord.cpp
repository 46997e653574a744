// The main window's recording: the count-in, the take with its level envelope in the recorded
// track, the end of the take, and the melody analysis that turns the melody track into the
// song (key, chords, phrases, the template, the arrangement) with one undo step for all of it.
#include <algorithm>
#include <cmath>

#include "AudioTrack.h"
#include "ComposeDriver.h"
#include "ContentPanelUnit.h"
#include "Fxdef.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MessageFormUnit.h"
#include "PreStylePanel.h"
#include "Project.h"
#include "Settings.h"
#include "Styleitem.h"
#include "Undo.h"
#include "UseStylePanel.h"
#include "VolumeFormUnit.h"

using namespace model;

namespace {

// The room given to ComposeBacking. The same size variable then goes to MM_LoadPrebeat as the
// length to play, and is set to 0 when composing fails.
constexpr int kBackingBytes = 1000000;

// The record just before the history's cursor, or null when the cursor is at 0, so callers test
// the result before they complete a record.
tagUndoLite* LastDone() {
  return UndoHistory.cursor > 0 ? UndoHistory.records[size_t(UndoHistory.cursor - 1)] : nullptr;
}

// A position (bar, units) before another.
bool Before(int barA, double posA, int barB, double posB) { return barA < barB || (barA == barB && posA < posB); }

// The count-in's beat in ms: a dotted quarter in 6/8.
unsigned CountInBeatMs() {
  // At a SongTempo of 80 this gives 750 ms a beat, and 1125 ms when SongMeter is 3.
  const double beat = (SongMeter == 3 ? 90000.0 : 60000.0) / SongTempo;
  return unsigned(std::lround(beat));
}

void AppendEmptyBar(TAudioTrack* t) { t->bars.push_back(new tagWaveBar); }

// Deletes the bars of the half-open range from..to but leaves their pointers in the vector, so the
// caller must erase, resize or clear right after.
void FreeBars(TAudioTrack* t, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) delete t->bars[i];
}

}  // namespace

bool TMainForm::HasAccompaniment() {
  if (CurrentStyleItem && CurrentStyleItem->SegmentCount[0] > 0) return true;
  MessageForm->ShowMessageBox(u"请为预编风格添加伴奏片段！", MB_ICONERROR, UnicodeString());
  return false;
}

void TMainForm::ShowIdleButtons() {
  const bool stages = SongHasStages();
  m_btnRecord->SetDown(false);
  m_btnRecord->SetEnabled(CanRecord());
  m_btnPlay->Show();
  m_btnPlay->SetEnabled(stages);
  m_btnPause->Hide();
  m_btnStop->SetEnabled(false);
  m_btnSave->SetEnabled(stages);
  m_btnUpload->SetEnabled(stages && !OfflineMode);
  m_cbKey->SetDefaultItem(SongKey);
  m_cbKey->SetEnabled(SongKey >= 0);
}

// ---- The start of a take ----

void TMainForm::UMStartRecording(TMessage&) {
  // The end mark starts at bar 0, unit 0, and moves only when WriteRecordLevel runs.
  // UMRecordFinished compares it with the selection's start to tell whether anything was recorded.
  // A latency of -1 means not measured yet; InRecordRange measures it once per take.
  m_recordEndBar = 0;
  m_recordEndTick = 0.0;
  m_latencyUnits = -1;
  Perform(UM_STOP_PLAYBACK, 15, 0);
  if (m_panelContent && m_panelContent->CanFocus()) m_panelContent->SetFocus();
  // First bar and unit, then end bar and unit, with a negative bar for an open end. Read before a
  // track is chosen below, since SelectTrack may change the selection; coming from the style view
  // it is put back afterwards.
  int sel[4] = {-1, -1, -1, -1};
  if (m_panelContent) m_panelContent->GetTrackSelection(&sel[0], &sel[1], &sel[2], &sel[3]);

  if (SelectedAudioTrack < 0) {
    if (ViewMode == VIEW_NONE) {
      SelectedAudioTrack = 0;
    } else {
      const bool wasStyle = ViewMode == VIEW_STYLE;
      if (ViewMode != VIEW_TRACK) SetView(VIEW_TRACK, false);
      int chosen = -1;
      for (int i = 0; i < SongAudio->Count() && chosen < 0; ++i)
        if (!SongAudio->Track(i)->Hidden() && SongAudio->Track(i)->BarCount() > 0) chosen = i;
      if (chosen < 0) return;
      // The canvas numbers its rows from 1.
      if (m_panelContent) m_panelContent->SelectTrack(m_panelContent->FindShowTrack(1, chosen) - 1, -1, -1, false);
      SelectedAudioTrack = chosen;
      if (wasStyle && m_panelContent) m_panelContent->SetTrackSelection(sel[0], sel[1], sel[2], sel[3], false);
    }
  }

  // The engine takes positions in bars with a fraction, so bar 3, unit 60 is 3.5. A range end left
  // at -1 stays open.
  double start = 0.0, rangeStart = -1.0, rangeEnd = -1.0;
  int flags = 0;
  bool fromBeginning = false, pushed = false;
  if (ViewMode != VIEW_NONE) {
    flags = StagePreset > 0 ? 2 : 1;
    if (PredefinedSong || MelodyImported) flags = 0x400;
    ComposeSong();
    TAudioTrack* track = SongAudio->Track(SelectedAudioTrack);
    const int n = track ? track->BarCount() : 0;
    // No selection, or one in bar 0, has no bar before it to play as a lead-in, so the take starts
    // at the beginning and gets a count-in instead.
    if (sel[0] < 1) {
      fromBeginning = true;
      m_playBar = 0;
      m_playTick = 0.0;
      if (m_panelContent) m_panelContent->SetPlayCursor(0, 0);
    }
    // The take is preceded by the bar before the selection.
    if (m_playBar > sel[0] || (m_playBar == sel[0] && sel[1] <= m_playTick)) {
      // Only a cursor at or past the selection's start is moved: with the selection at bar 5 and
      // the cursor at bar 7, playback starts at bar 4. A cursor already earlier stays where it is.
      m_playBar = sel[0] > 0 ? sel[0] - 1 : 0;
      m_playTick = m_startTick = 0.0;
      if (m_panelContent) m_panelContent->SetPlayCursor(m_playBar, 0);
    }
    start = m_playBar + m_playTick / 120.0;
    // An open start stays -1 for the engine, while sel becomes 0,0 because the undo record needs
    // real bounds.
    if (sel[0] >= 0) rangeStart = sel[0] + sel[1] / 120.0;
    else sel[0] = sel[1] = 0;
    if (sel[2] >= 0) rangeEnd = sel[2] + sel[3] / 120.0;
    else if (SelectedAudioTrack > 0) sel[2] = n, sel[3] = 0;
    if (PredefinedSong && StagePreset == 0 && rangeStart < 0 && rangeEnd < 0) {
      rangeStart = 0.0;
      rangeEnd = n;
    }
    // A track other than the melody saves just the slots the take can overwrite. Each bound is
    // packed with the bar in the high 16 bits and the unit in the low ones, so bar 5, unit 60 is
    // 327740.
    if (SelectedAudioTrack > 0) {
      int32_t* slots = nullptr;
      CopyAudioSlots(SelectedAudioTrack, sel[0], sel[1], sel[2], sel[3], &slots);
      UndoHistory.Add(UNDO_RECORD, SelectedAudioTrack, sel[0] << 16 | (sel[1] & 0xFFFF),
                      sel[2] << 16 | (sel[3] & 0xFFFF), slots, nullptr);
    } else {
      // The melody track is saved whole together with the key, because the analysis after the take
      // can cut bars at both ends and rebuild the song. The -1 is replaced by the new key when
      // AnalyseRecording completes the record.
      UndoHistory.Add(UNDO_RECORD, 0, SongKey, -1, ExtractAudioBars(0, 0, n), nullptr);
    }
    // The program's history and the engine's undo move in pairs: an Add goes with
    // MM_AddUndoBefore, a CancelLast with MM_CancelAddUndo. Doing one without the other would put
    // them out of step.
    MM_AddUndoBefore(1, &SelectedAudioTrack);
    pushed = true;
  } else {
    if (!HasAccompaniment()) return;
    // With no song and an empty history the take adds no record, so LastDone gives null later and
    // the analysis has nothing to complete.
    if (UndoHistory.cursor > 0) {
      static const int kNoTrack = 0;
      UndoHistory.Add(UNDO_RECORD, 0, SongKey, -1, ExtractAudioBars(0, 0, 0), nullptr);
      MM_AddUndoBefore(1, &kNoTrack);
      pushed = true;
    }
  }

  // The backing the take is sung to: the arrangement in a view, the custom style before a song.
  std::vector<uint8_t> backing;
  if (Prebeat || ViewMode != VIEW_NONE) {
    backing.assign(kBackingBytes, 0);
    uint32_t size = kBackingBytes;
    TStylePanel* panel = ViewMode != VIEW_NONE ? static_cast<TStylePanel*>(m_panelUseStyle)
                                               : static_cast<TStylePanel*>(m_panelPreStyle);
    if (!panel || !panel->ComposeBacking(backing.data(), &size)) size = 0;
    MM_LoadPrebeat(backing.data(), size);
  } else {
    MM_LoadPrebeat(nullptr, 0);
  }

  const int result = MM_AudioRecord(Handle(), SelectedAudioTrack, start, rangeStart, rangeEnd, flags);
  if (result != 0) {
    ShowOperationError(result, UnicodeString());
    if (result == 3 || result == 6 || result == 23 || result == 37 || result == 46) RecordDevice = RecordInput = -1;
    // Cancels only the step this attempt added. Without the check, a failed start with an empty
    // history or no song would drop an earlier edit.
    if (pushed) {
      UndoHistory.CancelLast();
      MM_CancelAddUndo();
    }
    return;
  }
  SetBusy(true);
  m_cbKey->SetEnabled(false);
  m_btnRecord->SetEnabled(false);
  m_btnRecord->SetDown(true);
  m_btnStop->SetEnabled(true);
  m_btnPlay->Show();
  m_btnPlay->SetEnabled(false);
  m_btnPause->Hide();
  if (m_panelContent && (ViewMode == VIEW_NONE || fromBeginning)) m_panelContent->SetBeatHint(MeterBeats - 1);
  if (fromBeginning) {
    // The song timer waits for the count-in.
    if (!m_countInClock) {
      // Made on the first count-in and reused by later takes. CountInStep starts the song timer
      // when the count ends, which is why this branch returns before StartSongTimer.
      m_countInClock = new TTimer(this);
      m_countInClock->SetEnabled(false);
      m_countInClock->OnTimer = [this](TObject*) { CountInStep(); };
    }
    m_countInTimer = CountInBeatMs();
    m_countInClock->SetInterval(m_countInTimer);
    m_countInClock->SetEnabled(true);
    return;
  }
  if (ViewMode == VIEW_NONE) {
    TAudioTrack* melody = SongAudio->Track(0);
    // Before a song the melody track may have no bar, and WriteRecordLevel writes only into bars
    // that exist, so the take is given its first one here.
    AppendEmptyBar(melody);
    melody->SetFlag(TRACK_FLAG_HIDDEN, false);
    if (m_panelContent) m_panelContent->AppendRecordingBar(0);
  }
  StartSongTimer();
  IsPlaying = true;
  if (m_panelContent) m_panelContent->IsPlaying = true;
}

void TMainForm::StopCountIn() {
  if (m_countInClock) m_countInClock->SetEnabled(false);
  m_countInTimer = 0;
}

void TMainForm::CountInStep() {
  // m_countInTimer is the beat interval and also the sign that a count-in is running. StopCountIn
  // zeroes it, so a tick that arrives afterwards changes nothing.
  if (!m_countInTimer) return;
  const int step = 120 / MeterBeats;
  // The count-in borrows m_playTick as its counter. With 4 beats the step is 30: the hint starts
  // at 3, shows 2, 1 and 0 at 30, 60 and 90, and at 120 the song starts.
  m_playTick += step;
  if (m_playTick < 120.0) {
    if (m_panelContent) m_panelContent->SetBeatHint(MeterBeats - int(m_playTick / step) - 1);
    return;
  }
  // Back to 0 before the song timer starts, or the song would begin a whole bar's units late.
  m_playTick = 0.0;
  StopCountIn();
  StartSongTimer();
  if (m_panelContent) {
    m_panelContent->SetBeatHint(-1);
    m_panelContent->IsPlaying = true;
  }
  IsPlaying = true;
}

// ---- During the take ----

bool TMainForm::InRecordRange(int bar, double next) {
  // Tells whether a position lies in the part being recorded, with the selection moved later by
  // the latency. The start is included and the end is not; a negative end bar leaves it open.
  // Before a song the range starts at unit 60 of bar 0.
  int r[4] = {-1, -1, -1, -1};
  if (ViewMode == VIEW_NONE) {
    r[0] = 0;
    r[1] = 60;
  } else if (m_panelContent && m_panelContent->SelFirstBar >= 0) {
    m_panelContent->GetTrackSelection(&r[0], &r[1], &r[2], &r[3]);
  }
  // Measured when the position first passes the unshifted start, then kept for the rest of the
  // take. A latency of 100 ms with bars of 2000 ms gives 6 units.
  if (m_latencyUnits < 0 && (bar > r[0] || (bar == r[0] && r[1] < next)))
    m_latencyUnits = int(MM_GetLatency(0) / MsPerBar * 120.0 + 0.5);
  if (m_latencyUnits > 0) {
    // Units past 119 carry into the bar: bar 3, unit 110 moved by 20 becomes bar 4, unit 10.
    auto shift = [this](int& b, int& p) {
      p += m_latencyUnits;
      b += p / 120;
      p %= 120;
    };
    if (r[0] < 0) r[0] = 0, r[1] = m_latencyUnits;
    else shift(r[0], r[1]);
    if (r[2] >= 0) shift(r[2], r[3]);
  }
  return !Before(bar, next, r[0], r[1]) && (r[2] < 0 || Before(bar, next, r[2], r[3]));
}

// Writes the envelope from the previous position, m_playBar and m_playTick, to the new one, both
// moved back by the latency so a level lands where it was sung. It must therefore run before the
// play position advances. Slots passed over in between repeat m_lastLevel, and the new level goes
// into the last slot.
void TMainForm::WriteRecordLevel(int bar, double next, int level) {
  TAudioTrack* track = SongAudio->Track(SelectedAudioTrack);
  if (!track) return;
  const int row = (m_panelContent ? m_panelContent->FindShowTrack(1, SelectedAudioTrack) : 0) | 0x400;
  const int latency = m_latencyUnits < 0 ? 0 : m_latencyUnits;
  int fromBar = m_playBar, from = int(m_playTick) - latency;
  int toBar = bar, to = int(next) - latency;
  // A negative unit borrows a bar: bar 2, unit 5 less a latency of 12 is bar 1, unit 113.
  if (from < 0) from += 120, fromBar -= 1;
  if (to < 0) to += 120, toBar -= 1;
  // Null for a bar outside the track, such as bar -1 when the latency reaches back past the start,
  // so that part is not written.
  auto slots = [track](int b) -> int32_t* {
    return b >= 0 && b < track->BarCount() ? track->bars[size_t(b)]->slots : nullptr;
  };
  if (fromBar < toBar) {
    if (int32_t* s = slots(fromBar))
      for (int i = from + 1; i < 120; ++i) s[i] = m_lastLevel;
    if (m_panelContent) m_panelContent->InvalidateBar(fromBar, from, 119, row);
    from = 0;
  }
  if (int32_t* s = slots(toBar)) {
    for (int i = from + 1; i < to; ++i) s[i] = m_lastLevel;
    if (to >= 0 && to < 120) s[to] = level;
  }
  m_lastLevel = level;
  if (m_panelContent) m_panelContent->InvalidateBar(toBar, from, to, row);
  // The end mark keeps the song position before the latency is taken off.
  m_recordEndBar = bar;
  m_recordEndTick = next;
}

// ---- The end of a take ----

void TMainForm::UMRecordFinished(TMessage&) {
  // The mixer's columns open again.
  if (m_volumeForm) m_volumeForm->SetLocked(false);
  if (!m_panelContent) return;
  StopClick(this);
  int sel[4];
  m_panelContent->GetTrackSelection(&sel[0], &sel[1], &sel[2], &sel[3]);
  if (sel[0] < 0) sel[0] = sel[1] = 0;
  if (sel[2] < 0) {
    sel[3] = 0;
    sel[2] = SelectedAudioTrack == 0 ? SongAudio->Track(0)->BarCount() : GetBarCount();
  }
  // Nothing was recorded: the history and the engine as they were.
  if (!Before(sel[0], sel[1], m_recordEndBar, int(m_recordEndTick))) {
    if (UndoHistory.cursor > 0) {
      UndoHistory.CancelLast();
      MM_CancelAddUndo();
    }
    return;
  }
  // The melody's undo record is completed inside the analysis; the other tracks complete theirs
  // below.
  if (SelectedAudioTrack == 0) {
    AnalyseRecording(ANALYSE_AFTER_RECORDING);
    return;
  }
  MM_AddUndoAfter(1, &SelectedAudioTrack);
  if (tagUndoLite* r = LastDone()) {
    // A take stopped early shrinks its record to what was recorded. For a selection from bar 4 to
    // bar 8 stopped at bar 6, unit 30, count is 750 - 480 = 270 slots. The saved slots begin at
    // the selection's start, so the first 270 are the right ones.
    if (Before(m_recordEndBar, int(m_recordEndTick), sel[2], sel[3])) {
      sel[2] = m_recordEndBar;
      sel[3] = int(m_recordEndTick);
      const int count = (sel[2] * 120 + sel[3]) - (sel[0] * 120 + sel[1]);
      auto* cut = static_cast<int32_t*>(NewUndoBytes(size_t(std::max(count, 0)) * sizeof(int32_t)));
      if (r->before && count > 0) std::copy_n(static_cast<int32_t*>(r->before), count, cut);
      FreeUndoBytes(r->before);
      r->before = cut;
      r->param3 = sel[2] << 16 | (sel[3] & 0xFFFF);
    }
    // Copied with the same bounds as the saved slots, shortened or not, so undo and redo cover the
    // same stretch.
    int32_t* after = nullptr;
    CopyAudioSlots(SelectedAudioTrack, sel[0], sel[1], sel[2], sel[3], &after);
    r->after = after;
  }
  ShowIdleButtons();
}

void TMainForm::UMAnalyseTrack(TMessage& m) {
  // The end of a recording keeps SongKey, but this entry clears it before the analysis. WParam
  // carries the analysis mode.
  SongKey = -1;
  AnalyseRecording(int(m.WParam));
}

// ---- The melody analysis ----

// The bars the engine's notes cover: the composition library writes a chord row for each of
// them, which may be more than the melody track holds.
static int MelodyNoteBars() {
  if (!MM_GetMelodyNotes) return 0;
  const int count = MM_GetMelodyNotes(nullptr, nullptr, nullptr);
  if (count <= 0) return 0;
  std::vector<uint8_t> pitches(static_cast<size_t>(count));
  std::vector<uint16_t> lengths(static_cast<size_t>(count));
  MM_GetMelodyNotes(pitches.data(), lengths.data(), nullptr);
  int64_t ticks = 0;
  for (uint16_t l : lengths) ticks += l;
  // Notes are counted at 192 to a beat and rounded up to whole bars: with 4 beats a bar is 768, so
  // 1600 makes 3 bars.
  const int64_t perBar = 192 * int64_t(std::max(BarBeats, 1));
  return int((ticks + perBar - 1) / perBar);
}

int TMainForm::AutoChords() {
  const int n = SongAudio->Track(0)->BarCount();
  // CM_AutoChords is given no buffer size, so room must cover the longer of the track and the
  // notes, plus one. Each row is 8 bytes, four roots followed by four types.
  const size_t room = size_t(std::max(n, MelodyNoteBars()) + 1);
  std::vector<uint8_t> rows(room * 8);
  std::vector<int32_t> phrases(room);
  int barCount = 0, phraseCount = 0;
  const int result = CM_AutoChords(SongKey, &barCount, rows.data(), &phraseCount, phrases.data());
  // Returns before SongTheme is touched, so a failure leaves the template as it was.
  if (result != 0) return result;
  std::vector<int32_t> ends(phrases.begin(), phrases.begin() + std::clamp(phraseCount, 0, int(room)));
  std::vector<tagBar*> bars;
  bars.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    auto* b = new tagBar{};
    b->key = uint8_t(SongKey);
    std::copy_n(&rows[size_t(i) * 8], 4, b->root);
    std::copy_n(&rows[size_t(i) * 8 + 4], 4, b->type);
    bars.push_back(b);
  }
  SongTheme.BuildPartsFromStyle(bars, ends);
  return 0;
}

void TMainForm::AnalyseRecording(int mode) {
  int first = 0, barCount = 0;
  if (MM_GetMelodyBars) MM_GetMelodyBars(&first, &barCount);
  tagUndoLite* last = LastDone();
  // The range test relies on the audio undo codes being consecutive from UNDO_DELETE_AUDIO to
  // UNDO_RECORD.
  const bool audioUndo = last && last->code >= UNDO_DELETE_AUDIO && last->code <= UNDO_RECORD;
  int32_t kind = -1, id = -1;
  TOpusStageList* before = nullptr;
  TOpusStageList* after = nullptr;
  if (audioUndo) {
    if (SongStyleItem && SongStyleItem->Style) kind = SongStyleItem->Style->kind, id = SongStyleItem->Style->id;
    // The template is first loaded from the song's own stages, so the list before holds the song
    // as it stood when the analysis began.
    SongTheme.Assign(kind, id, SongOpus.stages);
    before = NewUndoStageList();
    after = NewUndoStageList();
    SongTheme.GetContent(&kind, &id, *before);
  }
  // The record completed with the stages before and after, the track as it is now.
  // The sections after are the song's as rebuilt: the template alone lacks what the stage
  // preset adds, and a redo would bring back a different song.
  auto complete = [&] {
    TAudioTrack* afterBars = ExtractAudioBars(0, 0, barCount);
    kind = SongTheme.styleKind, id = SongTheme.styleId;
    int32_t songKind = -1, songId = -1;
    SongOpus.GetContent(&songKind, &songId, *after);
    MM_AddUndoAfter(1, &SelectedAudioTrack);
    if (tagUndoLite* r = LastDone()) {
      r->after = afterBars;
      r->param3 = SongKey;
    } else {
      FreeUndoAudioTrack(afterBars);
    }
    UndoHistory.SetLastExtra(kind, id, 0, before, after);
  };
  TAudioTrack* melody = SongAudio->Track(0);

  if (barCount <= 0) {
    UnicodeString text = u"无效的主旋律输入";
    if (mode == ANALYSE_AFTER_RECORDING) text += u"\n请调整录音设备音量后重新录音！";
    MessageForm->ShowMessageBox(text, MB_ICONERROR, UnicodeString());
    if (audioUndo) {
      // With no song there is nothing to restore: the step is cancelled and both lists are freed
      // here, since no record took them. With a song the record is completed, so undo can bring
      // back what is cleared below.
      if (!SongHasStages()) {
        UndoHistory.CancelLast();
        MM_CancelAddUndo();
        FreeUndoStageList(before);
        FreeUndoStageList(after);
      } else {
        MM_AddUndoAfter(1, &SelectedAudioTrack);
        UndoHistory.SetLastExtra(kind, id, 0, before, after);
        SongTheme.Clear();
      }
    }
    m_btnPlay->SetEnabled(false);
    MelodyStartsWithRest = false;
    SongKey = -1;
    FreeBars(melody, 0, melody->bars.size());
    melody->bars.clear();
  } else {
    if (mode == ANALYSE_AFTER_IMPORT) {
      melody->SetFlag(TRACK_FLAG_HIDDEN, false);
      for (int b = 0; b < barCount; ++b) {
        auto* bar = new tagWaveBar;
        // An imported melody has no envelope recorded during a take, so each slot is read from the
        // engine at its own position: bar 2, slot 30 is 2.25.
        for (int s = 0; s < kSlotsPerBar; ++s) bar->slots[s] = MM_GetAudioVolume(0, b + s / 120.0);
        melody->bars.push_back(bar);
      }
    } else {
      // The bars before the melody go from the engine's track as from ours.
      const size_t cut = size_t(std::clamp(first, 0, melody->BarCount()));
      if (cut > 0) {
        FreeBars(melody, 0, cut);
        melody->bars.erase(melody->bars.begin(), melody->bars.begin() + long(cut));
        MM_AudioMove(-1, 0.0, 0, 0.0, double(first), AUDIO_MOVE_DELETE);
      }
      // barCount is counted from the melody's first bar, so the tail is trimmed only after the
      // leading bars are gone: 10 bars with first 2 and barCount 6 become 8, then 6.
      if (melody->BarCount() > barCount) {
        FreeBars(melody, size_t(barCount), melody->bars.size());
        melody->bars.resize(size_t(barCount));
      }
    }
    AddDefaultReverb(0, true);
    PassMelodyNotes(barCount);
    if (AutoChords() == 0) {
      if (m_panelUseStyle) m_panelUseStyle->RebuildSong(CurrentStyleItem, StagePreset);
      if (audioUndo) complete();
      // The custom-style panel shrinks to 26 and the other panel gains what it gave up: heights of
      // 300 and 200 become 474 and 26. A second run adds 0.
      m_useStyleHeight += m_preStyleHeight - 26;
      m_preStyleHeight = 26;
      if (m_panelUseStyle && m_panelPreStyle) {
        m_panelUseStyle->SetHeight(m_useStyleHeight);
        m_panelPreStyle->SetBounds(m_panelUseStyle->Left(), m_panelUseStyle->Top() + m_useStyleHeight,
                                   m_panelPreStyle->Width(), 26);
      }
      ComposeSong();
      m_playBar = 0;
      m_playTick = 0.0;
      m_lastLevel = 0;
      if (m_panelContent) m_panelContent->SetPlayCursor(0, 0);
    } else if (audioUndo) {
      // Completed as a success is, the song unchanged: undoing it must not empty the song.
      complete();
    }
  }

  if (barCount <= 0) SetView(VIEW_NONE, true);
  else if (ViewMode == VIEW_STYLE && m_panelContent) m_panelContent->InvalidateVisibleBars(0x700);
  else SetView(VIEW_STYLE, false);
  ShowIdleButtons();
}
