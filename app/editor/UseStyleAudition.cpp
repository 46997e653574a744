// The arrangement panel's auditions, the count-in, and stage and part volumes.
#include <algorithm>
#include <memory>

#include "ComposeDriver.h"
#include "ContentPanelUnit.h"
#include "Undo.h"
#include "UseStylePanel.h"
#include "UseStyleSteps.h"

using namespace model;
using namespace usestyle;

namespace {

// Plays the song, one stage or one part from the panel, composes a drum count-in, and sets stage
// and part volumes. The song and its stages are played from the composed song, while a part is
// composed alone by ComposePart and played as a demo. Audition first stops what is running, and
// StopAudition, called by the user's next action or by the timer, resets the shared Auditioning
// and AuditionItem. Volume edits run from SetItemVolume through SetTrackEvent to SetVolume, which
// updates row, stage, engine, notes and undo together.
constexpr uint32_t kPartAuditionBuffer = 100000;
constexpr int kChannelVolumeEvent = 12;
constexpr uint8_t kCountInVolume = 110;

HWND HandleOf(TWinControl* c) { return c->HandleAllocated() ? c->Handle() : HWND(0); }

// Ports below 0x80 index SoundFontList, higher ones VstInstrumentList from 0x80 on, so 0x82 is
// entry 2 there. 0xFF and indexes past the end give null.
const void* InstrumentRecord(uint8_t port) {
  if (port == 0xFF) return nullptr;
  if (port < 0x80) return port < SoundFontList.size() ? SoundFontList[port] : nullptr;
  const size_t n = size_t(port - 0x80);
  return n < VstInstrumentList.size() ? VstInstrumentList[n] : nullptr;
}

tagComposeTrack ComposeEntry(const tagTrack& p, uint8_t segment, uint8_t volume) {
  tagComposeTrack t{};
  t.styleKind = p.styleKind;
  t.styleId = p.styleId;
  t.segment = segment;
  t.sourceChannel = p.srcChannel;
  t.outputChannel = p.channel;
  t.program = p.program;
  t.volume = volume;
  return t;
}

// Returns -1 when the engine function is not there, otherwise the engine's code; callers take 0 as
// success.
int ComposeOne(uint32_t* length, uint8_t* data, tagStage& stage) {
  if (!::CM_Compose) return -1;
  return ::CM_Compose(length, data, ::SongMeter, ::SongTempo, 1, &stage, 0, nullptr, nullptr);
}

}  // namespace

// The stage volume is a percentage of the part's: 100 at 80 gives 80, and 120 at 120 gives 144,
// cut to 127.
int PartLevel(int8_t partVolume, int8_t stageVolume) {
  // A switched-off stage or part is silent; the engine refuses values outside 0-127.
  if (partVolume < 0 || stageVolume < 0) return 0;
  return std::min(int(double(partVolume) * double(stageVolume) / 100.0), 127);
}

int ComposePart(TCommonItem* item, uint32_t* length, uint8_t* data, int, int count) {
  if (!item || item->ItemKind != ITEM_KIND_TRACK) return 0;
  auto* part = static_cast<TTrackItem*>(item);
  auto* stageItem = static_cast<TSegmentItem*>(item->Parent);
  if (!part->Part || !stageItem || !stageItem->Parent) return 0;
  // Stage item i of the song's tree stands for song stage i.
  const auto& rows = stageItem->Parent->Children;
  const tagOpusStage* stage = StageAt(int(std::find(rows.begin(), rows.end(), stageItem) - rows.begin()));
  if (!stage) return 0;
  const int k = stageItem->SegmentKind;
  const uint8_t v = part->Part->variant;
  std::vector<uint8_t> chords;
  // Melody kinds alone get chords, 8 bytes a bar: four roots, then four types. The vector has to
  // outlive ComposeOne, because the stage record points into it.
  if (k < 2)
    for (int b = 0; b < count && b < stage->BarCount(); ++b) {
      const tagBar* bar = stage->bars[size_t(b)];
      chords.insert(chords.end(), bar->root, bar->root + 4);
      chords.insert(chords.end(), bar->type, bar->type + 4);
    }
  // Outside the melody kinds the variant is repacked, groups of four going into steps of 16:
  // variant 5 becomes (5 / 4 + 1) * 16 + 1 = 33.
  tagComposeTrack entry = ComposeEntry(*part->Part, k < 2 ? v : uint8_t((v / 4 + 1) * 16 + v % 4),
                                       uint8_t(part->Part->volume < 0 ? 0 : int(part->Part->volume * stageItem->Volume / 100.0)));
  tagStage s{};
  s.kind = uint8_t(k);
  s.key = stage->key;
  s.barCount = count;
  s.chords = chords.empty() ? nullptr : chords.data();
  s.partCount = 1;
  s.parts = &entry;
  return ComposeOne(length, data, s);
}

void TUseStylePanel::Audition(TCommonItem* item, int) {
  if (!item || StageCount() == 0) return;
  StopAudition(STOP_SONG | STOP_ARRANGEMENT_AUDITION | STOP_CUSTOM_STYLE_AUDITION | STOP_BROWSER_AUDITION);
  if (item->ItemKind != ITEM_KIND_TRACK) {
    ComposeSong();
    ApplyTrackParams(false);
  }
  // The whole song gets no timer and returns here; it plays until something stops it.
  if (item == Song()) {
    if (::MM_Play) ::MM_Play(HandleOf(this), 0.0, 2);
    Auditioning = true;
    AuditionItem = item;
    return;
  }
  const int s = StageIndexOfItem(item);
  if (s < 0) return;
  const int first = GetStageFirstBar(s), count = StageAt(s)->BarCount();
  if (item->ItemKind == ITEM_KIND_TRACK) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPartAuditionBuffer]);
    // Goes in as the buffer's capacity and comes back as the composed length, which MM_LoadDemo
    // then receives.
    uint32_t length = kPartAuditionBuffer;
    const int error = ComposePart(item, &length, buffer.get(), first, count);
    if (error != 0) {
      DebugPrint("Compose error: %d", error);
      return;
    }
    const uint8_t port = static_cast<TTrackItem*>(item)->Part->port;
    if (::MM_LoadDemo) ::MM_LoadDemo(buffer.get(), length);
    if (::MM_PlayDemo) ::MM_PlayDemo(HandleOf(this), 0.0, -1, -1, port, InstrumentRecord(port));
  } else {
    if (::MM_Play) ::MM_Play(HandleOf(this), double(first), 2);
  }
  Auditioning = true;
  if (!AuditionTimer) {
    AuditionTimer = new TTimer(this);
    AuditionTimer->SetOnTimer([this](TObject*) { AuditionTimerTick(); });
  }
  AuditionTimer->SetEnabled(false);
  // Playback is started without an end bar, so the timer stops it, 100 ms before the bars run out:
  // 4 bars of 2000 ms give 7900.
  AuditionTimer->SetInterval(unsigned(double(count) * ::MsPerBar - 100.0));
  AuditionTimer->SetEnabled(true);
  AuditionItem = item;
}

void TUseStylePanel::AuditionTimerTick() { StopAudition(0); }

// A running audition is stopped directly and mask is ignored; otherwise a mask other than 0 is
// passed to the main window to stop other playback. AuditionItem is tested because ApplySegment
// clears it when the part being heard is replaced.
void TUseStylePanel::StopAudition(uint32_t mask) {
  delete AuditionTimer;
  AuditionTimer = nullptr;
  if (Auditioning) {
    mask = 0;
    if (AuditionItem && AuditionItem->ItemKind != ITEM_KIND_TRACK) ApplyTrackParams(true);
  }
  if (mask == 0) {
    if (Auditioning && ::MM_Stop) ::MM_Stop();
  } else {
    SendToMain(UM_STOP_PLAYBACK, mask, 0);
  }
  AuditionItem = nullptr;
  Auditioning = false;
}

bool TUseStylePanel::MakeCountIn(uint8_t* data, uint32_t* length) {
  TStyleItem* song = Song();
  if (!song) return false;
  const tagTrack* drum = nullptr;
  // Searches from the last stage back, passing over outros, for a part on source channel 9, the
  // MIDI percussion channel counted from 0. Without one there is no count-in.
  for (auto it = song->Children.rbegin(); it != song->Children.rend() && !drum; ++it) {
    auto* stage = static_cast<TSegmentItem*>(*it);
    if (stage->SegmentKind == SEGMENT_KIND_OUTRO) continue;
    for (TCommonItem* c : stage->Children) {
      const tagTrack* p = static_cast<TTrackItem*>(c)->Part;
      if (p && p->srcChannel == 9) {
        drum = p;
        break;
      }
    }
  }
  if (!drum) return false;
  uint8_t chords[4 * 8] = {};
  tagComposeTrack entry = ComposeEntry(*drum, drum->variant, kCountInVolume);
  tagStage s{};
  s.kind = 0;
  s.key = 0;
  s.barCount = 4;
  s.chords = chords;
  s.partCount = 1;
  s.parts = &entry;
  return ComposeOne(length, data, s) == 0;
}

// ---- Volumes ----

void TUseStylePanel::SetItemVolume(TCommonItem* item, int value) {
  SetTrackEvent(item, value == 0x80 ? int8_t(-128) : int8_t(value));
}

// The sign bit means muted and the low seven bits keep the level: muting 100 (0x64) stores 0xE4,
// or -28, and unmuting gives 100 back. The value -128 asks for that switch; another value given to
// a muted item changes the level and leaves it muted.
void TUseStylePanel::SetTrackEvent(TCommonItem* item, int8_t value) {
  if (!item) return;
  int8_t current = 0;
  if (item->ItemKind == ITEM_KIND_TRACK) {
    const tagTrack* p = static_cast<TTrackItem*>(item)->Part;
    if (!p) return;
    current = p->volume;
  } else if (item->ItemKind == ITEM_KIND_SEGMENT) {
    current = static_cast<TSegmentItem*>(item)->Volume;
  } else {
    return;
  }
  int8_t v = value;
  if (value == -128)
    v = item->IsMuted() ? int8_t(current & 0x7F) : int8_t(current | 0x80);
  else if (current < 0)
    v = int8_t(value | 0x80);
  const int s = StageIndexOfItem(item);
  if (s >= 0) SetVolume(s, item, v, true);
}

void TUseStylePanel::SetVolume(int s, TCommonItem* item, int8_t value, bool withUndo) {
  tagOpusStage* stage = StageAt(s);
  TSegmentItem* stageItem = StageItem(s);
  if (!stage || !stageItem || !item) return;
  const int first = GetStageFirstBar(s), end = first + stage->BarCount();
  auto send = [&](const tagTrack* p, int v, bool auditioned) {
    if (::MM_SetTrackEvent) ::MM_SetTrackEvent(kChannelVolumeEvent, first, end, p->channel, v, p->group);
    // An auditioned part plays as a piece of its own from bar 0, so its bars are counted from
    // there and not from the stage.
    if (auditioned && ::MM_SetTrackEvent) ::MM_SetTrackEvent(kChannelVolumeEvent, 0, end - first, p->channel, v, -1);
    const int track = SongMidi->IndexOfTrack(p->group, p->channel);
    if (track >= 0) SongMidi->SetNoteVolume(track, first, end, uint8_t(v));
    if (!Vertical() && track >= 0) {
      const int row = Content->FindShowTrack(TRACK_KIND_MIDI, track);
      if (row > 0) Content->InvalidateBars(first, end - 1, row | ROW_TRACKS);
    }
  };
  int32_t code = 0, arg1 = 0;
  int8_t old = 0;
  tagTrack* copy = nullptr;
  if (item->ItemKind == ITEM_KIND_SEGMENT) {
    code = UNDO_SET_STAGE_VOLUME;
    arg1 = int32_t(uint32_t(s) | 0xFFFF0000u);
    old = stage->volume;
    stageItem->Volume = value;
    stage->volume = value;
    const bool auditioned = Auditioning && SelectedItem && SelectedItem->ItemKind == ITEM_KIND_TRACK &&
                            SelectedItem->Parent == stageItem;
    for (const tagTrack* p : stage->parts)
      if (p->volume > 0) send(p, PartLevel(p->volume, value), auditioned);
  } else if (item->ItemKind == ITEM_KIND_TRACK) {
    tagTrack* p = static_cast<TTrackItem*>(item)->Part;
    if (!p || std::find(stage->parts.begin(), stage->parts.end(), p) == stage->parts.end()) return;
    code = UNDO_SET_TEXTURE_VOLUME;
    // The low word is the stage and the high word the part: stage 2, group 1, channel 9 give
    // 0x01090002. A whole stage has 0xFFFF there, so the two kinds of edit do not merge below.
    arg1 = int32_t(uint32_t(s & 0xFFFF) | uint32_t(p->group * 0x100 + p->channel) << 16);
    old = p->volume;
    if (withUndo) {
      copy = static_cast<tagTrack*>(NewUndoRecord(sizeof(tagTrack)));
      *copy = *p;
    }
    p->volume = value;
    send(p, PartLevel(value, stageItem->Volume), Auditioning && SelectedItem == item);
  } else {
    return;
  }
  if (withUndo) {
    tagUndoLite* top = UndoHistory.cursor > 0 ? UndoHistory.records[size_t(UndoHistory.cursor) - 1] : nullptr;
    auto muted = [](intptr_t v) { return int8_t(v) < 0; };
    // Successive changes of one target share a record if both switch the mute or both do not.
    // Dragging 100 to 90 to 85 leaves one record from 100 to 85, and dragging back to 100 cancels
    // it.
    if (top && top->code == code && top->param1 == arg1 &&
        (muted(intptr_t(top->before)) != muted(intptr_t(top->after))) == ((old < 0) != (value < 0))) {
      if (int8_t(intptr_t(top->before) & 0xFF) == value) UndoHistory.CancelLast();
      else top->after = reinterpret_cast<void*>(intptr_t(value));
      FreeUndoRecord(copy);
    } else {
      UndoHistory.Add(code, arg1, first, end, reinterpret_cast<void*>(intptr_t(old)),
                      reinterpret_cast<void*>(intptr_t(value)));
      if (copy) UndoHistory.SetLastExtra(0, 0, 0, copy, nullptr);
    }
  }
  // With preset 0 RebuildSong takes the song from SongTheme, so the new volume must be written
  // there or a rebuild would lose it.
  if (::StagePreset == 0) AssignTemplate();
}

void TUseStylePanel::AssignTemplate() {
  TStyleItem* song = Song();
  const tagProStyle* style = song ? song->Style : nullptr;
  SongTheme.Assign(style ? style->kind : 0, style ? style->id : 0, SongOpus.stages);
}
