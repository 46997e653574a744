// Another instrument or texture for a MIDI track, over the selected bars or the whole song, and
// a texture added to stages: the dialogs' inputs gathered from the stages, their results made
// into the arrangement panel's part edits (each one undo step). The arrangement panel's own
// instrument and texture buttons do the same for one part of one stage.
#include <memory>

#include "ComposeDriver.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "Messages.h"
#include "MidiTrack.h"
#include "StyleLists.h"
#include "SwitchProgFormUnit.h"
#include "SwitchTextureForm.h"
#include "UseStylePanel.h"

using namespace model;

namespace {

// The audition buffer's size in bytes, also handed to the composer as the room it has.
constexpr uint32_t kAuditionRoom = 100000;
// Zero-based, so it is MIDI channel 10, the drum channel.
constexpr uint8_t kDrumChannel = 9;
constexpr uint32_t kStopAll = 15;

TModalResult ShowModally(TForm* form) { return form->ShowModal(); }

// The dialog's stage list: one record a stage, its chords copied for melody stages.
struct StageList {
  // The list owns the records and their chords, so it must not be copied: both copies would delete
  // the same records. It must also outlive the dialog, which is given a pointer to this vector.
  std::vector<tagStage*> stages;
  ~StageList() {
    for (tagStage* s : stages) {
      delete[] s->chords;
      delete s;
    }
  }
  // The kind is passed separately because TextureClick puts the part's segment kind in place of
  // the stage's own.
  tagStage* Add(const tagOpusStage* from, int8_t kind) {
    auto* s = new tagStage{};
    s->kind = uint8_t(kind);
    s->key = from->key;
    s->barCount = from->BarCount();
    if (from->IsMelodyStage() && !from->bars.empty()) {
      // Eight bytes a bar, four roots and then four types: bar 2 has its roots from byte 16 and
      // its types from byte 20.
      s->chords = new uint8_t[from->bars.size() * 8];
      for (size_t b = 0; b < from->bars.size(); ++b) {
        std::copy(from->bars[b]->root, from->bars[b]->root + 4, s->chords + b * 8);
        std::copy(from->bars[b]->type, from->bars[b]->type + 4, s->chords + b * 8 + 4);
      }
    }
    stages.push_back(s);
    return s;
  }
};

// The song's sound library as the instrument dialog names it stands for port 0xFF.
uint8_t StoredPort(uint8_t chosen) { return chosen == TSwitchProgForm::SongLibraryPort() ? 0xFF : chosen; }

// A part record from the texture dialog's result; keep: the old sound's channel, program, port
// and group stay.
tagTrack PartOfChoice(const TTextureChoice& c, const tagTrack* old, bool keep) {
  // The style and src fields describe where the texture comes from and always follow the choice;
  // only the four fields at the end depend on keep. old is read only when keep is set.
  tagTrack p{};
  p.styleKind = c.style->kind;
  p.styleId = c.style->id;
  p.variant = c.variant;
  p.srcChannel = c.channel;
  p.srcProgram = c.styleProgram;
  p.volume = int8_t(c.volume);
  p.srcVolume = c.styleVolume;
  p.channel = keep ? old->channel : c.channel;
  p.program = keep ? old->program : c.program;
  // A new sound gets port 0xFF, the song's own library, and no group of the old part.
  p.port = keep ? old->port : 0xFF;
  p.group = keep ? old->group : 0xFF;
  p.reserved = 0;
  return p;
}

}  // namespace

// The dialogs of this file are all opened through this pointer, so replacing it replaces the way
// they are run.
TModalResult (*ShowEditorDialog)(TForm* form) = ShowModally;

// WParam 0 opens the instrument dialog and 1 the texture dialog, both for the whole song; other
// values do nothing.
void TContentPanel::UMReplaceTrackSound(TMessage& m) {
  if (m.WParam == 0) ChangeInstrument(0);
  else if (m.WParam == 1) ReplaceTexture(0);
}

TMidiTrack* TContentPanel::SelectedMidiRow(int* index) const {
  // Kind 0 is a MIDI row, which is what makes the cast below valid. On null, index is left
  // untouched.
  if (SelRow < 0 || SelRow >= int(ShownRows.size()) || ShownRows[size_t(SelRow)]->kind != 0) return nullptr;
  if (index) *index = ShownRows[size_t(SelRow)]->index;
  return static_cast<TMidiTrack*>(ShownRows[size_t(SelRow)]->track);
}

// Lets the user audition and choose another sound for the selected MIDI row, then hands the change
// to the arrangement panel.
void TContentPanel::ChangeInstrument(int useSelection) {
  int index = -1;
  // Nothing is opened while a selection is still being dragged.
  TMidiTrack* t = DragSelecting ? nullptr : SelectedMidiRow(&index);
  if (!t || !ArrangePanelRef) return;
  SendToMain(UM_STOP_PLAYBACK, kStopAll);
  std::unique_ptr<TSwitchProgForm> form(new TSwitchProgForm(this, t->port, t->program, t->channel));
  // -1 for both stands for the whole song. With useSelection set but nothing selected, the fields
  // are -1 and the result is the same.
  const int first = useSelection ? SelFirstBar : -1, last = useSelection ? SelLastBar : -1;
  std::vector<uint8_t> audition(kAuditionRoom);
  uint32_t length = kAuditionRoom;
  // length goes in as the room and is then passed on as the size of the demo. Only a result of 0
  // loads one.
  if (ComposeTrack(&length, audition.data(), index, first, last, &form->AuditionStart, &form->AuditionLength) == 0)
    ::MM_LoadDemo(audition.data(), length);
  if (ShowEditorDialog(form.get()) == mrOk) {
    const uint8_t port = StoredPort(form->ChosenPort);
    // The stored port is compared, not the chosen one, since the track holds 0xFF for the song's
    // library. OK without a change makes no edit and so no undo step.
    if (port != t->port || form->ChosenProgram != t->program || form->ChosenChannel != t->channel)
      ArrangePanelRef->SetPartSound(first, last, 0, form->ChosenChannel, form->ChosenProgram, port, index);
  }
  // The dialog goes first, then the demo is unloaded; the audition buffer lives until the method
  // returns.
  form.reset();
  ::MM_LoadDemo(nullptr, 0);
}

void TContentPanel::ChangeTrackInstrument() { ChangeInstrument(0); }

void TContentPanel::ReplaceTexture(int useSelection) {
  int index = -1;
  if (DragSelecting || !SelectedMidiRow(&index)) return;
  ChangeTextureOrInstrument(index, useSelection ? SelFirstBar : -1, useSelection ? SelLastBar : -1);
}

void TContentPanel::ReplaceTrackTexture() { ReplaceTexture(0); }

// Replaces the texture of a track, or adds a new track when track is -1. The stages crossed are
// searched for the texture in use, which the dialog then opens with.
void TContentPanel::ChangeTextureOrInstrument(int track, int firstFlag, int lastFlag) {
  if (!ArrangePanelRef) return;
  SendToMain(UM_STOP_PLAYBACK, STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  TMidiTrack* t = track >= 0 && size_t(track) < SongMidi->tracks.size() ? SongMidi->tracks[size_t(track)] : nullptr;
  // Only a negative index means a new track; one past the end of the list does nothing.
  if (track >= 0 && !t) return;
  int variant = -1, channel = -1, program = t ? t->program : -1;
  tagProStyle* style = nullptr;
  // True while the parts seen so far share one texture; a new track has none to compare, so it
  // starts false.
  bool same = t != nullptr;
  // Set: no drum textures are offered.
  bool noDrums = t && !IsDrumTrack(t);
  if (t && IsDrumTrack(t)) channel = kDrumChannel;
  // A flag only tells whether the range is open: the bars themselves come from the selection, so a
  // caller must pass SelFirstBar and SelLastBar or -1.
  const int last = lastFlag < 0 ? GetBarCount() - 1 : SelLastBar;
  const int first = firstFlag < 0 ? 0 : SelFirstBar;
  int stageFirst = 0;
  const int from = FindStageOfBar(first, &stageFirst);
  if (from < 0 || last < first) return;
  StageList list;
  // One bit for each kind of melody stage crossed, and 0x80 when drum textures are offered.
  uint8_t mask = 0;
  bool found = false;
  // The number of the bar after the stages counted so far.
  int running = stageFirst;
  for (int i = from; i < SongOpus.StageCount(); ++i) {
    const tagOpusStage* stage = SongOpus.stages[size_t(i)];
    tagStage* entry = list.Add(stage, stage->kind);
    if (stage->IsMelodyStage()) {
      // For a new track, a stage whose first part is already drums rules drum textures out.
      if (!same && !noDrums && !stage->parts.empty() && stage->parts.front()->srcChannel == kDrumChannel) noDrums = true;
      if (t && same) {
        for (const tagTrack* p : stage->parts) {
          // The track's part in a stage is the first with its group and channel; the break below
          // skips the rest.
          if (p->group != t->group || p->channel != t->channel) continue;
          tagProStyle* s = FindStyle(p->styleKind, p->styleId);
          if (!found) {
            found = true;
            style = s;
            variant = p->variant;
            channel = p->srcChannel;
            program = p->srcProgram;
          } else if (s != style || variant != p->variant || channel != p->srcChannel || program != p->srcProgram) {
            // The stages disagree, so no texture is preselected. A drum channel is kept. Comparing
            // ends here, but the loop goes on to complete the list and the mask.
            style = nullptr;
            variant = program = -1;
            if (channel != kDrumChannel) channel = -1;
            same = false;
          }
          break;
        }
      }
      mask |= uint8_t(1u << stage->kind);
    }
    running += stage->BarCount();
    if (running > last) {
      // Cuts the last stage at the end of the range: with 8 bars from bar 8 and last at 11,
      // running is 16, so 4 bars are taken off and 4 remain. The first stage stays whole, and the
      // dialog gets the offset of the first bar in it instead.
      entry->barCount -= running - (last + 1);
      break;
    }
  }
  if (!noDrums) mask |= 0x80;
  std::unique_ptr<TSwitchTextureForm> form(new TSwitchTextureForm(this, first - stageFirst, &list.stages, variant, channel,
                                                                  style, t ? t->program : -1, t ? t->port : -1, program,
                                                                  mask));
  // OK without a chosen style counts as a cancel.
  if (ShowEditorDialog(form.get()) != mrOk || !form->Result.style) return;
  const TTextureChoice& c = form->Result;
  // The track's sound stays unless the texture brings its own; the song's library with the same
  // program is the same sound.
  const bool keep = t && (!c.replaceProgram || (t->port == 0xFF && c.program == t->program));
  // For a new track this stays zeroed and unread, because keep is then false.
  tagTrack old{};
  if (t) {
    old.channel = t->channel;
    old.program = t->program;
    old.port = t->port;
    old.group = t->group;
  }
  const tagTrack part = PartOfChoice(c, &old, keep);
  ArrangePanelRef->EditParts(firstFlag, lastFlag, VerticalLayout ? ITEM_KIND_TRACK : 0, &part, track, c.segmentKind);
}

// ---- The arrangement panel's row buttons ----

namespace {

// The selected part item of the arrangement panel with its stage's index and bars.
struct SelectedPart {
  // Null when no usable part is selected; the other fields count only when it is set.
  TTrackItem* item = nullptr;
  int stage = -1, first = 0, last = 0;
};

SelectedPart PartOf(TUseStylePanel* panel, TCommonItem* selected) {
  SelectedPart s;
  // The cast gives null for no selection and for items of another type.
  auto* item = dynamic_cast<TTrackItem*>(selected);
  if (!item || !item->Part) return s;
  s.stage = panel->StageIndexOfItem(item->Parent);
  // The item is filled in only after this check, so callers that test it can index the stages
  // without a check of their own.
  if (s.stage < 0 || s.stage >= SongOpus.StageCount()) return s;
  s.item = item;
  s.first = SongOpus.GetStageFirstBar(s.stage);
  s.last = SongOpus.GetStageLastBar(s.stage);
  return s;
}

}  // namespace

void TUseStylePanel::InstrumentClick(intptr_t selectFirst) {
  StopAudition(kStopAll);
  // A click on a row's button first selects the row under the mouse, as PartOf reads the
  // selection.
  if (selectFirst) SelectItem(HotItem, HotRow);
  const SelectedPart s = PartOf(this, SelectedItem);
  if (!s.item) return;
  tagTrack* part = s.item->Part;
  // Here the dialog opens with the part's srcChannel, and the result is compared with that too;
  // ChangeInstrument uses the track's channel.
  std::unique_ptr<TSwitchProgForm> form(new TSwitchProgForm(nullptr, part->port, part->program, part->srcChannel));
  // The part over its stage, auditioned from the stage's start.
  const int bars = s.last - s.first + 1;
  std::vector<uint8_t> audition(kAuditionRoom);
  uint32_t length = kAuditionRoom;
  if (ComposePart(s.item, &length, audition.data(), 0, bars) == 0) ::MM_LoadDemo(audition.data(), length);
  form->AuditionStart = 0;
  form->AuditionLength = bars;
  if (ShowEditorDialog(form.get()) == mrOk) {
    const uint8_t port = StoredPort(form->ChosenPort);
    if (port != part->port || form->ChosenProgram != part->program || form->ChosenChannel != part->srcChannel)
      SetPartSound(s.first, s.last, ITEM_KIND_TRACK, form->ChosenChannel, form->ChosenProgram, port,
                   SongMidi->IndexOfTrack(part->group, part->channel));
  }
  form.reset();
  ::MM_LoadDemo(nullptr, 0);
}

// The result is written only when true is returned; after a cancel the caller's choice is
// unchanged.
bool OpenPartTextureDialog(int variant, int channel, tagProStyle* style, int trackProgram, int trackPort, int program,
                           uint8_t mask, TTextureChoice* choice) {
  // No song stages: the list auditions over bars of its own.
  std::unique_ptr<TSwitchTextureForm> form(
      new TSwitchTextureForm(nullptr, 0, nullptr, variant, channel, style, trackProgram, trackPort, program, mask));
  if (ShowEditorDialog(form.get()) != mrOk || !form->Result.style) return false;
  *choice = form->Result;
  return true;
}

void TUseStylePanel::TextureClick(intptr_t selectFirst) {
  StopAudition(kStopAll);
  if (selectFirst) SelectItem(HotItem, HotRow);
  const SelectedPart s = PartOf(this, SelectedItem);
  if (!s.item) return;
  // A copy by value: the new part and the track lookup below are both made from it after the
  // dialog has closed.
  const tagTrack old = *s.item->Part;
  const int8_t kind = s.item->GetSegmentKind();
  StageList list;
  list.Add(SongOpus.stages[size_t(s.stage)], kind);
  // The mask has the part's own kind as its single bit, so kind 2 gives 4, and the drum bit 0x80
  // is not set.
  std::unique_ptr<TSwitchTextureForm> form(new TSwitchTextureForm(nullptr, 0, &list.stages, old.variant, old.srcChannel,
                                                                  s.item->Source, old.program, old.port, old.srcProgram,
                                                                  uint8_t(1u << kind)));
  if (ShowEditorDialog(form.get()) != mrOk || !form->Result.style) return;
  const tagTrack part = PartOfChoice(form->Result, &old, !form->Result.replaceProgram);
  EditParts(s.first, s.last, ITEM_KIND_TRACK, &part, SongMidi->IndexOfTrack(old.group, old.channel), kind);
}
