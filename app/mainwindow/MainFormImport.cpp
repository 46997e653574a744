// The other two ways to a new song, a melody file and the predefined project, and the audio
// clip inserted into a track from the editor.
#include <algorithm>

#include "AudioTrack.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "ImportFormUnit.h"
#include "MainFormUnit.h"
#include "PredefineProjectFormUnit.h"
#include "PredefineProjectSetUnit.h"
#include "ProgressFormUnit.h"
#include "Project.h"
#include "SaveFormUnit.h"
#include "Settings.h"
#include "Undo.h"
#include "UseStylePanel.h"

using namespace model;

namespace {

// Job kinds of the melody load.
enum : int { MELODY_MP3 = 1, MELODY_WAVE = 2, MELODY_MIDI = 3 };

}  // namespace

// Starts a blank project, asks for a file and loads it in a progress window, then has the result
// analysed. A MIDI file supplies its own meter and tempo after loading; for audio they come from
// the dialog and are set before. Cancelling the dialog leaves the blank project in place.
void TMainForm::ImportMelody() {
  if (!HasAccompaniment()) return;
  NewBlankProject();
  if (SongTheme.StageCount() > 0) return;  // the save question was cancelled
  UnicodeString path;
  int meter = 0, tempo = 0;
  {
    TImportForm dialog(nullptr, LastImportFile, int(SongMeter), SongTempo, IMPORT_MODE_MELODY);
    if (dialog.ShowModal() != mrOk) return;
    path = dialog.mFileName;
    meter = dialog.mTimeSignature;
    tempo = dialog.mTempo;
  }
  if (path.empty()) return;
  // Must come before MelodyImported is set, since entering the empty view clears that flag. With
  // the view already empty, the SetTempoOrMeter calls below return early from SetView and leave it
  // alone.
  SetView(VIEW_NONE, false);
  const UnicodeString ext = LowerFileExt(path);
  int kind = MELODY_MIDI;
  if (ext == u".mid") {
    MelodyImported = true;
  } else {
    MelodyImported = false;
    SetTempoOrMeter(meter, true);
    SetTempoOrMeter(tempo, false);
    kind = ext == u".wav" ? MELODY_WAVE : ext == u".mp3" ? MELODY_MP3 : MELODY_MIDI;
  }
  auto* p = new TProgressForm(nullptr);
  const int r = p->StartLoadMelody(path, kind);
  // Read before the form is deleted, as the job's result lives in it.
  const int32_t result = p->JobResult();
  delete p;
  if (r != mrOk) {
    // A cancelled load ends silently; other failures are reported.
    if (result != JOB_CANCELED) ShowOperationError(result, u"导入旋律失败！");
    MelodyImported = false;
    return;
  }
  LastImportFile = path;
  if (MelodyImported) {
    int fileMeter = 0, fileTempo = 0;
    MM_GetMelodyInfo(&fileMeter, &fileTempo);
    SetTempoOrMeter(fileMeter, true);
    SetTempoOrMeter(fileTempo, false);
  }
  AnalyseRecording(ANALYSE_AFTER_IMPORT);
}

// Builds a song from the chord presets chosen in the dialog: eight bars for each pass of a
// section, one tagBar per bar, then hands the bars to SongTheme and has the chosen style applied.
void TMainForm::NewPredefinedProject() {
  if (!HasAccompaniment()) return;
  NewBlankProject();
  if (SongTheme.StageCount() > 0) return;
  TPredefineProjectForm dialog(nullptr);
  if (dialog.ShowModal() != mrOk) return;
  SetTempoOrMeter(dialog.mTimeSignature, true);
  SetTempoOrMeter(dialog.mTempo, false);
  SongKey = dialog.mKey;
  std::vector<tagBar*> bars;
  std::vector<int32_t> phrases;
  for (int i = 0; i < dialog.mStageCount; ++i) {
    const int g = PresetGroupOfSection(i, dialog.mStageCount);
    const uint8_t* chords = ChordPresetTable[g][dialog.mKeyType][dialog.mStagePreset[i] & 7];
    // Groups 0 and 1 are sung twice.
    for (int pass = 0; pass < (g == 2 ? 1 : 2); ++pass) {
      for (int b = 0; b < 8; ++b) {
        // A preset byte holds the chord type in its low two bits and the root's distance from the
        // key above them. Byte 29 is root 7, type 1; in key 7 the sum 14 wraps to 2. One
        // subtraction is enough while both parts are at most 11.
        int root = (chords[b] >> 2) + SongKey;
        if (root > 11) root -= 12;
        auto* bar = new tagBar{};
        for (int k = 0; k < 4; ++k) bar->root[k] = uint8_t(root), bar->type[k] = uint8_t(chords[b] & 3);
        bar->key = uint8_t(SongKey);
        bars.push_back(bar);
      }
      // Stores the index of the phrase's last bar: a first section of two passes gives 7 and 15.
      phrases.push_back(int32_t(bars.size()) - 1);
    }
  }
  SongTheme.BuildPartsFromStyle(bars, phrases);
  ViewMode = VIEW_STYLE;
  if (m_panelUseStyle) m_panelUseStyle->RebuildSong(CurrentStyleItem, StagePreset);
  RefreshSongView();
  // Set at the end, because a pass through the empty view, which a new meter can cause above,
  // clears it.
  PredefinedSong = true;
}

// Inserts an audio file at the bar in WParam and slot in LParam, 120 slots to a bar. A selected
// track of 0 or below counts as the melody, whose bars are saved for undo before the load; other
// tracks get one record at the end with the slot levels before and after.
void TMainForm::UMInsertAudioFile(TMessage& m) {
  UnicodeString path;
  {
    TImportForm dialog(nullptr, LastImportFile, -1, -1, IMPORT_MODE_CLIP);
    if (dialog.ShowModal() == mrOk) path = dialog.mFileName;
  }
  if (path.empty()) return;
  int bar = int(m.WParam), slot = int(m.LParam);
  if (bar < 0) bar = 0, slot = 0;
  if (slot < 0) slot = 0;
  // Positions go to the engine in bars: bar 2, slot 30 is 2.25.
  const double start = bar + slot / 120.0;
  double end = 0.0;
  int sel[4] = {-1, -1, -1, -1};
  if (m_panelContent) m_panelContent->GetTrackSelection(&sel[0], &sel[1], &sel[2], &sel[3]);
  const int track = SelectedAudioTrack < 0 ? 0 : SelectedAudioTrack;
  const bool melody = SelectedAudioTrack <= 0;
  int32_t* before = nullptr;
  int beforeCount = 0;
  if (melody) {
    UndoHistory.Add(UNDO_IMPORT_AUDIO_CLIP, 0, SongKey, -1, ExtractAudioBars(0, 0, GetBarCount()), nullptr);
  } else {
    // Without a selection the saved range runs to the end of the song.
    if (sel[2] < 0) sel[2] = GetBarCount(), sel[3] = 0;
    beforeCount = CopyAudioSlots(track, bar, slot, sel[2], sel[3], &before);
  }
  // Has to precede the load, which changes the track; the failure path below withdraws it.
  MM_AddUndoBefore(1, &SelectedAudioTrack);
  if (sel[2] >= 0) end = sel[2] + sel[3] / 120.0;
  const double length = MM_AudioLoad(track, start, end, WideToAnsi(path).c_str());
  if (length <= 0.0) {
    FreeUndoBytes(before);
    if (melody) UndoHistory.CancelLast();
    MM_CancelAddUndo();
    return;
  }
  const int count = int(length * 120.0);
  int32_t* after = nullptr;
  if (!melody) {
    // Brings the saved levels to exactly count slots, so that before and after match entry by
    // entry.
    if (beforeCount > count) {
      auto* cut = static_cast<int32_t*>(NewUndoBytes(size_t(count) * sizeof(int32_t)));
      std::copy_n(before, count, cut);
      FreeUndoBytes(before);
      before = cut;
    } else if (beforeCount < count) {
      // The file reaches past the track's end: the slots it fills there held silence.
      auto* grown = static_cast<int32_t*>(NewUndoBytes(size_t(count) * sizeof(int32_t)));
      if (before) std::copy_n(before, beforeCount, grown);
      FreeUndoBytes(before);
      before = grown;
    }
    after = static_cast<int32_t*>(NewUndoBytes(size_t(count) * sizeof(int32_t)));
  }
  TAudioTrack* t = SongAudio->Track(track);
  if (t->BarCount() < start + length) {
    // With 8 bars, a start of 6.5 and a length of 3, 1.5 is missing, which truncates to 1 and
    // gives 2 new bars.
    const int add = int(start + length - t->BarCount()) + 1;
    for (int i = 0; i < add; ++i) t->bars.push_back(new tagWaveBar);
  }
  int written = 0;
  for (int b = bar; written < count && b < t->BarCount(); ++b)
    for (int s = b == bar ? slot : 0; s < kSlotsPerBar && written < count; ++s) {
      const int level = MM_GetAudioVolume(track, b + s / 120.0);
      t->bars[size_t(b)]->slots[s] = level;
      if (after) after[written] = level;
      ++written;
    }
  if (melody) {
    AnalyseRecording(ANALYSE_AFTER_AUDIO_FILE);
  } else {
    if (m_panelContent)
      m_panelContent->InvalidateBars(bar, int(start + length) + 1, m_panelContent->FindShowTrack(1, track) | 0x400);
    // Undo positions pack the bar above the low 16 bits and the slot in them. Bar 2, slot 30 and
    // 300 slots give 570, which is bar 4, slot 90.
    const int endPos = bar * 120 + slot + count;
    UndoHistory.Add(UNDO_IMPORT_AUDIO_CLIP, track, bar << 16 | slot, (endPos / 120) << 16 | (endPos % 120), before,
                    after);
    MM_AddUndoAfter(1, &SelectedAudioTrack);
    if (m_panelContent) m_panelContent->SetTrackSelection(bar, slot, endPos / 120, endPos % 120, false);
  }
  // Reached only after a successful load, so a failed file is not offered next time.
  LastImportFile = path;
}
