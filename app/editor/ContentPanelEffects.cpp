// "局部音效处理": one effect rendered into the selected range of the selected audio track. The
// engine holds the effect as the track's temporary one while the user sets it up and while the
// job renders it; the range's slots before and after make the undo step.
#include "AudioFxFormUnit.h"
#include "AudioTrack.h"
#include "ComposeDriver.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "Instruments.h"
#include "MessageFormUnit.h"
#include "ProgressFormUnit.h"
#include "Undo.h"
#include "VSTPluginFormUnit.h"

using namespace model;

namespace {

constexpr int kUnits = 120;
constexpr int32_t kJobCancelled = 0x8009;
constexpr int kStopAll = 15;

int RenderBehindProgress(double from, double to, int32_t* jobResult) {
  auto* progress = new TProgressForm(nullptr);
  const int r = progress->StartFxProcess(from, to);
  *jobResult = progress->JobResult();
  delete progress;
  return r;
}

}  // namespace

int (*RenderRangeEffects)(double from, double to, int32_t* jobResult) = RenderBehindProgress;

void TContentPanel::ProcessRangeWithBuiltinFx(int i) {
  if (i >= 0 && i < int(std::size(BuiltinFxKinds))) ProcessAudioRangeFx(BuiltinFxKinds[i]);
}

void TContentPanel::ProcessRangeWithVstFx(int i) {
  if (i >= 0) ProcessAudioRangeFx(0x10000 + i);
}

void TContentPanel::ProcessAudioRangeFx(int kind) {
  int track = ::SelectedAudioTrack;
  TAudioTrack* t = DragSelecting ? nullptr : SongAudio->Track(track);
  if (!t) return;
  SendToMain(UM_STOP_PLAYBACK, kStopAll);
  // Open ends: from the song's start, to its end.
  const int firstBar = SelFirstBar < 0 ? 0 : SelFirstBar, firstPos = SelFirstBar < 0 ? 0 : SelFirstPos;
  const int lastBar = SelLastBar < 0 ? GetBarCount() : SelLastBar, lastPos = SelLastBar < 0 ? 0 : SelLastPos;
  const double start = firstBar + firstPos / double(kUnits);
  const double end = SelLastBar < 0 ? double(BarCount) : lastBar + lastPos / double(kUnits);
  const int count = (lastBar * kUnits + lastPos) - (firstBar * kUnits + firstPos);
  const VstPluginRecord* plugin = nullptr;
  int entry = -1, value = 0;
  if (kind >= 0x10000) {
    const size_t n = size_t(kind - 0x10000);
    plugin = n < VstEffectList.size() ? VstEffectList[n] : nullptr;
    if (!plugin) return;
    if (!plugin->programs.empty()) {
      auto* choice = new TVSTPluginForm(nullptr, plugin);
      const bool ok = ShowEditorDialog(choice) == mrOk && choice->ChosenIndex() >= 0;
      entry = choice->ChosenIndex();
      delete choice;
      if (!ok || size_t(entry) >= plugin->programs.size()) return;
      value = plugin->programs[size_t(entry)].number;
    }
  }
  if (::MM_AudioAddFx(track, kind, plugin, value, 1) != 0) return;
  ComposeSong();
  auto* fx = new TAudioFxForm(nullptr, track, start, end, -1, kind, entry);
  if (ShowEditorDialog(fx) == mrOk && count > 0) {
    int32_t* before = nullptr;
    CopyAudioSlots(track, firstBar, firstPos, lastBar, lastPos, &before);
    ::MM_AddUndoBefore(1, &track);
    int32_t jobResult = 0;
    if (RenderRangeEffects(start, end, &jobResult) == mrOk) {
      ::MM_AddUndoAfter(1, &track);
      // The rendered audio as the engine measures it, slot by slot, into the track and the record.
      auto* after = static_cast<int32_t*>(NewUndoBytes(size_t(count) * sizeof(int32_t)));
      int done = 0;
      for (int bar = firstBar; done < count && bar < t->BarCount(); ++bar)
        for (int slot = bar == firstBar ? firstPos : 0; slot < kUnits && done < count; ++slot) {
          const int32_t level = ::MM_GetAudioVolume(track, bar + slot / double(kUnits));
          t->bars[size_t(bar)]->slots[slot] = level;
          after[done++] = level;
        }
      UndoHistory.Add(UNDO_LOCAL_EFFECT, track, firstBar * 65536 + firstPos, lastBar * 65536 + lastPos, before, after);
      InvalidateBars(firstBar, lastBar, ROW_TRACKS | (SelRow + 1));
    } else {
      ::MM_CancelAddUndo();
      FreeUndoBytes(before);
      if (jobResult != kJobCancelled && MessageForm)
        MessageForm->ShowMessageBox(u"局部音效处理未成功!", MB_ICONERROR, UnicodeString());
    }
  }
  delete fx;
  ::MM_AudioMoveFx(track, -1, -1);
}
