// The editor canvas at 1600 x 900 in the horizontal layout over a 255-bar song with 17 audio
// tracks full of peaks and 16 MIDI tracks of notes: one full paint, and one step of the play
// cursor with the paint of its two rectangles (the song timer's tick is 25 ms).
#include <benchmark/benchmark.h>

#include <cmath>

#include "AudioTrack.h"
#include "BenchKit.h"
#include "Compose.h"
#include "EditorStandIns.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MidiTrack.h"
#include "TrackPanel.h"
#include "UseStylePanel.h"

namespace {

using namespace model;

struct BigSong {
  BigSong() {
    QuietEngine();
    ::StagePreset = 2;
    for (int s = 0; s < 15; ++s) {
      auto* stage = new tagOpusStage;
      stage->kind = s % 4 == 3 ? SEGMENT_KIND_FILL : SEGMENT_KIND_ACCOMPANIMENT;
      stage->key = 0;
      for (int b = 0; b < 17; ++b) {
        auto* bar = new tagBar;
        for (int k = 0; k < 4; ++k) bar->root[k] = uint8_t((b + k / 2) % 12), bar->type[k] = uint8_t(k % 8);
        bar->key = 0;
        stage->bars.push_back(bar);
      }
      SongOpus.InsertStage(-1, stage);
    }
    ::SongKey = 0;
    const int bars = GetBarCount();  // 255
    for (int i = 0; i < 16; ++i) NewAudioTrack(bars, false);
    TAudioTrack* first = SongAudio->Track(0);
    for (int b = 0; b < bars; ++b) first->bars.push_back(new tagWaveBar);
    first->SetFlag(TRACK_FLAG_HIDDEN, false);
    for (TAudioTrack* t : SongAudio->tracks)
      for (int b = 0; b < bars; ++b)
        for (int s = 0; s < kSlotsPerBar; ++s) {
          int v = 2000 + int(12000 * std::fabs(std::sin((b * kSlotsPerBar + s) * 0.013)));
          t->bars[size_t(b)]->slots[s] = v << 16 | v;
        }
    for (int i = 0; i < 16; ++i) {
      auto* t = new TMidiTrack;
      t->group = 0;
      t->channel = uint8_t(i);
      t->program = uint8_t(i * 8);
      SongMidi->AddTrackRecord(t, -1);
    }
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 1600, 900);
    form->Show();
    canvas = new TContentPanel(form);
    canvas->SetParent(form);
    canvas->Show();
    canvas->HandleNeeded();
    canvas->SetBounds(0, 0, 1600, 900);
    canvas->SetViewMode(VIEW_TRACK);
    canvas->SetVerticalLayout(false);
    // The notes after the switch's compose: 8 a bar on every track.
    for (size_t i = 0; i < SongMidi->tracks.size(); ++i) {
      TMidiTrack* t = SongMidi->tracks[i];
      for (int n = 0; n < bars * 8; ++n) {
        auto* note = new tagMidiNote;
        note->pitch = uint8_t(40 + (n * 7 + int(i)) % 30);
        note->velocity = uint8_t(60 + n % 60);
        note->start = n * 15;
        note->end = n * 15 + 12;
        t->notes.push_back(note);
        t->lowPitch = std::min(t->lowPitch, note->pitch);
        t->highPitch = std::max(t->highPitch, note->pitch);
      }
    }
    canvas->SelectTrack(20, 3, 0, true);
    canvas->SetTrackRange(3, 0, 6, 60, false);
    Application->ProcessMessages();
    Application->PaintAll();
  }
  ~BigSong() {
    delete form;
    SongOpus.Clear();
    SongMidi->Clear();
  }
  TForm* form;
  TContentPanel* canvas;
};

void BM_FullPaint(benchmark::State& st) {
  BigSong song;
  for (auto _ : st) {
    song.canvas->Invalidate();
    Application->PaintAll();
  }
  st.counters["rows"] = double(song.canvas->ShownRows.size());
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

// One pixel further each tick, within bars 2 to 9 so that the view stays.
void BM_PlayCursorStep(benchmark::State& st) {
  BigSong song;
  int at = 2 * 120;
  for (auto _ : st) {
    at = at + 1 >= 10 * 120 ? 2 * 120 : at + 1;
    song.canvas->SetPlayCursor(at / 120, at % 120);
    Application->PaintAll();
  }
}
BENCHMARK(BM_PlayCursorStep)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN();
