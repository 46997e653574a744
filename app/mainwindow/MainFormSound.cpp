// The song-wide selectors of the toolbar and the bottom row: the key, the section preset and the
// sound library (with their undo records), and the mixer's button.
#include "AudioTrack.h"
#include "ComposeDriver.h"
#include "ContentPanelUnit.h"
#include "Project.h"
#include "Globalunit.h"
#include "Instruments.h"
#include "MainFormUnit.h"
#include "Settings.h"
#include "Undo.h"
#include "UseStylePanel.h"

using namespace model;

namespace {

// The template's stages now, deep copies in a list the history may own.
TOpusStageList* TemplateStages() {
  // The caller must pass the list to the history or free it with FreeUndoStageList. The kind and
  // id are read only because GetContent returns them.
  TOpusStageList* list = NewUndoStageList();
  int32_t kind = 0, id = 0;
  SongTheme.GetContent(&kind, &id, *list);
  return list;
}

}  // namespace

void TMainForm::KeyChange(TObject*, TComboBoxItem*, int k) {
  if (k < 0 || k == SongKey) return;
  StopClick(this);
  // With a stage preset chosen the content panel handles the key change. With none, the chords are
  // worked out again from the melody and the song is rebuilt.
  if (StagePreset != 0) {
    if (m_panelContent) m_panelContent->SetSongKey(k);
  } else {
    const int old = SongKey;
    // Taken before AutoChords, which replaces the template's parts. The second call, in the Add
    // below, then captures the new ones.
    TOpusStageList* before = TemplateStages();
    // Set before the next two calls because AutoChords reads SongKey for the composition library
    // and for each bar.
    SongKey = k;
    PassMelodyNotes(SongTheme.barCount);
    if (AutoChords() == 0) {
      UndoHistory.Add(UNDO_SET_SONG_KEY, 0, old, k, before, TemplateStages());
      if (m_panelUseStyle) m_panelUseStyle->RebuildSong(CurrentStyleItem, StagePreset);
    } else {
      FreeUndoStageList(before);
    }
  }
  m_playBar = 0;
  m_playTick = 0.0;
  m_lastLevel = 0;
  SetPlayCursor(0, 0);
  UpdatePlayTime();
}

void TMainForm::FontSelectChange(TObject*, TComboBoxItem* item, int) {
  if (item && item->m_data != DefaultFontIndex) SetSoundLibrary(item->m_data, ExtendFont, true);
}

void TMainForm::ExtFontClick(TObject* Sender) {
  // The button shown reflects the current state, so a click on the off button asks for the
  // extended fonts.
  const bool extended = Sender == m_btnExtFontOff;
  if (extended != ExtendFont) SetSoundLibrary(DefaultFontIndex, extended, true);
}

// Changes one thing per call: if the extended switch differs, index is ignored. Globals change
// only once the engine accepts the fonts, and a call that changed nothing adds no undo step.
void TMainForm::SetSoundLibrary(int index, bool extended, bool addUndo) {
  const int oldIndex = DefaultFontIndex;
  const bool oldExtended = ExtendFont;
  bool changed = false;
  if (extended != oldExtended) {
    std::vector<std::array<char, 256>> paths;
    if (extended) {
      for (const SoundFontRecord* f : ExtendedFontSlots) {
        paths.emplace_back();
        // An empty slot still takes an entry, so the count and order of ExtendedFontSlots are
        // kept.
        std::memcpy(paths.back().data(), f ? f->path : "", f ? sizeof f->path : 1);
      }
    } else if (oldIndex >= 0 && oldIndex < int(SoundFontList.size())) {
      paths.emplace_back();
      std::memcpy(paths.back().data(), SoundFontList[size_t(oldIndex)]->path, 256);
    }
    if (!paths.empty() &&
        MM_SetDefaultFont(int(paths.size()), reinterpret_cast<const char(*)[256]>(paths.data())) == 0) {
      ExtendFont = extended;
      changed = true;
    }
    // Set from ExtendFont and not from the request, so a refused switch leaves the buttons as they
    // were.
    m_btnExtFontOn->SetVisible(ExtendFont);
    m_btnExtFontOff->SetVisible(!ExtendFont);
    m_cbFontSelect->SetEnabled(!ExtendFont);
  } else if (index != oldIndex && index >= 0 && index < int(SoundFontList.size())) {
    const SoundFontRecord* f = SoundFontList[size_t(index)];
    const char(*path)[256] = reinterpret_cast<const char(*)[256]>(f->path);
    // Searches by the font index stored in each item, since an item's position in the selector
    // need not equal it.
    auto selectItemOf = [this](int font) {
      for (int i = 0; i < m_cbFontSelect->GetItemsCount(); ++i)
        if (m_cbFontSelect->GetItem(i)->m_data == font) return m_cbFontSelect->SetDefaultItem(i);
    };
    if (MM_SetDefaultFont(1, path) >= 0) {
      DefaultFontIndex = index;
      std::snprintf(DefaultFontName, sizeof DefaultFontName, "%s", f->name);
      const int shown = m_cbFontSelect->GetDefaultItem();
      if (shown < 0 || m_cbFontSelect->GetItem(shown)->m_data != index) selectItemOf(index);
      changed = true;
    } else {
      // The selector shows the font that plays (SetDefaultItem fires no change).
      selectItemOf(oldIndex);
    }
  }
  if (!addUndo || !changed) return;
  TUndo& h = UndoHistory;
  tagUndoLite* last = h.cursor > 0 ? h.records[size_t(h.cursor - 1)] : nullptr;
  if (last && last->code == UNDO_SET_SOUND_LIBRARY) {
    // A change that exactly reverses the last one removes that record. After a step from font 2 to
    // 5 (param2 2, param3 5), going back to 2 matches and cancels it. A font step and an extended
    // switch can't be mistaken for each other, as each test needs its own pair of values to
    // differ.
    const bool reverses = ExtendFont == oldExtended
                              ? last->param2 == DefaultFontIndex && last->param3 == oldIndex
                              : (last->before != nullptr) == ExtendFont && (last->after != nullptr) == oldExtended;
    if (reverses) return h.CancelLast();
  }
  // For this code, before and after hold the extended switch as 0 or 1 and not addresses, so they
  // must not be freed or followed.
  h.Add(UNDO_SET_SOUND_LIBRARY, 0, oldIndex, DefaultFontIndex, reinterpret_cast<void*>(intptr_t(oldExtended)),
        reinterpret_cast<void*>(intptr_t(ExtendFont)));
}

void TMainForm::PreStageChange(TObject* Sender, int index) {
  if (m_cbPreStage->GetDefaultItem() != index) m_cbPreStage->SetDefaultItem(index);
  if (index == StagePreset) return;
  if (SongTheme.stages.empty()) {
    StagePreset = index;
    return;
  }
  StopClick(this);
  if (Sender && SongHasStages()) {
    TOpusStageList* stages = nullptr;
    TAudioTrackList* audio = nullptr;
    // Going from a preset above 0 to one below 3 rebuilds the song from the template further down,
    // so its bars and audio are saved first. From preset 0, or to preset 3, the lists stay null.
    if (StagePreset > 0 && index < 3) {
      stages = NewUndoStageList();
      audio = NewUndoAudioTrackList();
      CopySongBars(0, GetBarCount() - 1, stages, audio, false);
      if (SongAudio->Count() > 1 && MM_AddUndoBefore) MM_AddUndoBefore(-1, nullptr);
    }
    UndoHistory.Add(UNDO_SET_STAGE_PRESET, 0, StagePreset, index, stages, nullptr);
    UndoHistory.SetLastExtra(0, 0, 0, audio, nullptr);
  }
  if (index == 0) {
    if (TAudioTrack* t = SongAudio->Track(0)) t->flags &= uint8_t(~TRACK_FLAG_HIDDEN);
  } else if (index == 3 && StagePreset == 0) {
    SplitFirstAudioTrack();
  }
  StagePreset = index;
  // Presets below 3 build the song anew from the template, so the key returns to the template's.
  // Preset 3 keeps the song's current stages and key.
  if (!SongTheme.stages.empty() && StagePreset < 3) {
    if (SongTheme.key != SongKey) {
      SongKey = SongTheme.key;
      m_cbKey->SetDefaultItem(SongKey);
    }
    if (m_panelUseStyle) m_panelUseStyle->RebuildSong(CurrentStyleItem, StagePreset);
    SetView(VIEW_STYLE, true);
    ComposeSong();
  }
  m_btnPlay->SetEnabled(SongHasStages());
}

// Takes over a preset without rebuilding the song or adding an undo step, unlike PreStageChange;
// only the selector, StagePreset and the buttons follow.
void TMainForm::UMSetStagePreset(TMessage& m) {
  const int preset = int(m.WParam);
  if (m_cbPreStage->GetDefaultItem() != preset) {
    m_cbPreStage->SetDefaultItem(preset);
    StagePreset = preset;
  }
  const bool stages = SongHasStages();
  m_btnPlay->SetEnabled(stages);
  m_btnSave->SetEnabled(stages);
  m_btnUpload->SetEnabled(stages && !OfflineMode);
  m_btnRecord->SetEnabled(stages && CanRecord());
}

void TMainForm::VolSetClick(TObject*) {
  HideKeyboard();
  Perform(UM_SHOW_MIXER, 1, 0);
}
