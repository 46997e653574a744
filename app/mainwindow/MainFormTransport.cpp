// The main window's transport: play, pause, stop, seek, the song timer's steps (playing and
// recording), the position display and the level meter.
#include "ComposeDriver.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "PlayTimePanel.h"
#include "Project.h"
#include "AudioTrack.h"

namespace {

// The level meter's segments by index: green, yellow-green, yellow, orange, red.
TColor MeterColor(int i) {
  if (i < 22) return TColor(563782);
  if (i < 32) return TColor(192989);
  if (i < 42) return TColor(31453);
  if (i < 52) return TColor(151255);
  return TColor(255);
}

int PlayFlags() { return MM_PLAY_SONG | (StagePreset == 0 ? MM_PLAY_AUDIO : MM_PLAY_SELECTION); }

}  // namespace

void TMainForm::UpdatePlayTime() {
  if (!m_panelPlayTime) return;
  int v[3];
  FormatPosition(m_playBar, m_playTick, v);
  m_panelPlayTime->SetPosition(v[0], v[1], v[2]);
}

// The editor's bars (a take in VIEW_NONE grows them); without the editor the song's.
int TMainForm::SongEndBar() const { return m_panelContent ? m_panelContent->BarCount : model::GetBarCount(); }

void TMainForm::StartSongTimer() {
  // The same call makes and ends the timer, told apart by its first argument. StopSongTimer skips
  // a zero m_songTimer because StopClick calls it even when nothing plays.
  SetMediaTimer(true, &m_songTimer, &m_timerResolution, Handle(), SONG_TIMER_PERIOD);
}

void TMainForm::StopSongTimer() {
  if (m_songTimer) SetMediaTimer(false, &m_songTimer, &m_timerResolution, Handle(), SONG_TIMER_PERIOD);
}

bool TMainForm::StartPlayback() {
  // Composing comes first so that the engine plays the song as it now stands. The start is given
  // in bars with a fraction, 120 units to a bar: bar 3, unit 60 is 3.5.
  model::ComposeSong();
  return MM_Play(Handle(), m_playBar + m_playTick / 120.0, PlayFlags()) == 0;
}

void TMainForm::RecordClick(TObject*) { PostMessage(Handle(), UM_START_RECORDING, 0, 0); }

void TMainForm::PlayClick(TObject*) {
  if (!SongHasStages()) return;
  Perform(UM_STOP_PLAYBACK, 14, 0);
  // StartPlayback runs before IsPlaying is read. If it fails, no button has changed; if the song
  // was already playing, its timer and buttons stay as they are.
  if (!StartPlayback() || IsPlaying) return;
  StartSongTimer();
  IsPlaying = true;
  SetCanvasPlaying(true);
  m_btnRecord->SetEnabled(false);
  m_btnPlay->Hide();
  m_btnPlay->SetEnabled(false);
  m_btnPause->Show();
  m_btnStop->SetEnabled(true);
}

void TMainForm::PauseClick(TObject*) {
  // Pausing leaves m_playBar and m_playTick alone, so the next play goes on from here; StopClick
  // goes back to the start position instead.
  if (IsPlaying) {
    StopSongTimer();
    MM_Stop();
    m_meterLevel = 0;
    m_pbVolLevel->Invalidate();
    IsPlaying = false;
    SetCanvasPlaying(false);
  }
  m_btnPlay->Show();
  m_btnPlay->SetEnabled(SongHasStages());
  m_btnPause->Hide();
}

void TMainForm::StopClick(TObject*) {
  if (MM_Stop) MM_Stop();
  if (IsPlaying) {
    IsPlaying = false;
    SetCanvasPlaying(false);
    StopSongTimer();
    m_meterLevel = 0;
    m_pbVolLevel->Invalidate();
  }
  // From here on the steps run even when no song plays: they end a count-in and bring the cursor
  // back after a pause.
  StopSongTimer();
  StopCountIn();
  if (m_panelContent) {
    m_panelContent->IsPlaying = false;
    m_panelContent->SetBeatHint(-1);
  }
  if (Recording()) SetBusy(false);
  m_playBar = m_startBar;
  m_playTick = m_startTick;
  SetPlayCursor(m_playBar, int(m_playTick));
  UpdatePlayTime();
  m_btnStop->SetEnabled(false);
  m_btnRecord->SetDown(false);
  m_btnRecord->SetEnabled(CanRecord());
  m_btnPlay->Show();
  m_btnPlay->SetEnabled(SongHasStages());
  m_btnPause->Hide();
}

void TMainForm::UMSeek(TMessage& m) {
  // The start position moves too, so a later stop returns to the place last sought.
  m_playBar = m_startBar = int(m.WParam);
  m_playTick = m_startTick = double(m.LParam);
  SetPlayCursor(m_playBar, int(m_playTick));
  UpdatePlayTime();
  if (!IsPlaying || !SongHasStages()) return;
  // The timer rests while the song is composed again, so that ticks from that time do not carry
  // the cursor ahead of the sound.
  StopSongTimer();
  StartPlayback();
  StartSongTimer();
}

void TMainForm::UMStopPlayback(TMessage& m) {
  // The auditions of the style panels stop with their panels' units.
  if ((m.WParam & STOP_SONG) && IsPlaying) StopClick(this);
}

void TMainForm::UMPlaybackEnded(TMessage&) { Perform(UM_STOP_PLAYBACK, 15, 0); }

void TMainForm::UMMediaTimer(TMessage&) {
  if (!IsPlaying) return;
  const bool recordingNow = Recording();
  // The position is counted from timer ticks, not read from the engine. The fraction must be kept:
  // with a step of 0.4, 7.2 becomes 7.6 unseen, and the next tick shows 8.
  double next = m_playTick + UnitsPerTimerTick;
  int bar = m_playBar;
  // Most ticks change nothing visible.
  if (int(next) == int(m_playTick)) {
    m_playTick = next;
    return;
  }
  const bool noView = model::ViewMode == VIEW_NONE;
  if (next >= 120.0) {
    next -= 120.0;
    bar += 1;
    // Plain playback stops at the song's end. A recording stops there for a predefined song, an
    // imported melody or a preset other than 0 in the editor; otherwise it may run on and add
    // bars.
    bool stopAtEnd = !recordingNow || model::PredefinedSong || MelodyImported || (!noView && StagePreset != 0);
    if (!stopAtEnd && !noView && StagePreset == 0 && m_panelContent && m_panelContent->SelFirstBar >= 0) {
      int sel[4];
      m_panelContent->GetTrackSelection(&sel[0], &sel[1], &sel[2], &sel[3]);
      stopAtEnd = sel[2] >= 0;
    }
    // Bars count from 0, so a song of 8 bars ends when bar becomes 8. The take's end is then bar
    // 7, unit 120, and is stored before StopClick resets the position.
    if (bar >= SongEndBar() && stopAtEnd) {
      if (recordingNow) {
        m_recordEndBar = bar - 1;
        m_recordEndTick = 120.0;
      }
      StopClick(this);
      return;
    }
    // The melody track grows bar by bar while it is recorded past its end.
    model::TAudioTrack* melody = model::SongAudio->Track(0);
    // Equality means the bar just entered does not exist yet. It is added before the level is
    // written below; the track owns it.
    if (recordingNow && (noView || StagePreset == 0) && melody->BarCount() == bar) {
      melody->bars.push_back(new model::tagWaveBar);
      if (m_panelContent) {
        m_panelContent->SetBeatHint(-1);
        m_panelContent->AppendRecordingBar(bar);
      }
    }
  } else if (noView && bar < 1 && recordingNow && m_panelContent) {
    // Bar 0 counts in before a first take.
    const int step = 120 / MeterBeats;
    // Counts down to 0: with 4 beats a step is 30 units, so unit 45 gives 4 - 1 - 1 = 2.
    m_panelContent->SetBeatHint(MeterBeats - int(next / step) - 1);
  }
  const bool inRange = recordingNow && InRecordRange(bar, next);
  int level = MM_GetStreamVolume(inRange ? 1 : 6);
  // A negative result must become 0 first, or its low 16 bits would read as a very high level.
  // 32768 fills 53 segments; 16384 gives 26.
  if (level < 0) level = 0;
  const int meter = int((level & 0xFFFF) * 53 / 32768);
  if (meter != m_meterLevel) {
    m_meterLevel = meter;
    m_pbVolLevel->Invalidate();
  }
  if (inRange) WriteRecordLevel(bar, next, level);
  SetPlayCursor(bar, int(next));
  m_playBar = bar;
  m_playTick = next;
  UpdatePlayTime();
}

void TMainForm::VolLevelPaint(TObject*) {
  TCanvas* c = m_pbVolLevel->Canvas();
  const int h = m_pbVolLevel->Height();
  for (int i = 0; i < m_meterLevel; ++i) {
    const TColor col = MeterColor(i);
    c->Brush()->Color = col;
    c->Pen()->Color = col;
    // Segments start 3 pixels apart and are 2 wide, which leaves a gap of one.
    c->Rectangle(TRect(3 * i, 0, 3 * i + 2, h));
  }
}
