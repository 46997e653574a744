// What the arrangement panel's source files share: short ways to the song's stages and audio
// tracks and the part-row buttons. Private to the panel's unit.
#pragma once
#include <functional>

#include "AudioTrack.h"
#include "Compose.h"
#include "MidiTrack.h"
#include "Styleitem.h"

namespace usestyle {

inline model::tagOpusStage* StageAt(int i) {
  return i >= 0 && i < model::SongOpus.StageCount() ? model::SongOpus.stages[size_t(i)] : nullptr;
}
inline int StageCount() { return model::SongOpus.StageCount(); }
inline bool IsMelodyKind(int kind) { return kind == SEGMENT_KIND_ACCOMPANIMENT || kind == SEGMENT_KIND_FILL; }
// Every audio track from the second on: the first holds the sung take and never follows edits.
inline void ForEachFollowingTrack(const std::function<void(int)>& f) {
  for (int t = 1; t < model::SongAudio->Count(); ++t) f(t);
}
inline uint32_t StageButtons(int kind) {
  return IsMelodyKind(kind) ? ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME | ITEM_BUTTON_BRUSH
                            : ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME;
}
// Part rows filled from the song carry the instrument button; rows made by an edit do not.
inline uint32_t PartButtons(int kind, bool filled) {
  uint32_t m = ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME | (filled ? ITEM_BUTTON_INSTRUMENT : 0);
  return IsMelodyKind(kind) ? m | ITEM_BUTTON_TEXTURE : m;
}
inline model::tagBar* NewEmptyBar() { return new model::tagBar; }
// The numbering class of a stage kind: melody stages count together.
inline int NumberClass(int kind) { return IsMelodyKind(kind) ? 0 : kind; }

// MIDI tracks made again have no notes: the next compose must run even for equal stages.
inline void ForgetComposed() { model::FreeStageList(model::SongOpus.snapshot); }

// The part row that shows the record in the stage row; null for none.
TTrackItem* PartItemOf(TSegmentItem* stage, const tagTrack* part);

}  // namespace usestyle
