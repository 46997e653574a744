/*
 * Runs a dialog that edits a song's tempo and time signature and sends each accepted change
 * straight to the sound engine. The tempo comes from the slider, the spin, the edit or taps, and
 * all four end in ApplyTempo, which brings the other controls into line and records mTempo.
 * FFollowing is up while code sets those controls, so their change handlers return at once and do
 * not call back. The realtime MIDI stream that sounds the taps is opened in FormCreate and freed
 * in FormClose.
 */
#include "SetUpFormUnit.h"

#include <stdexcept>

#include "Compose.h"
#include "FormFields.h"
#include "Globalunit.h"
#include "SkinKit.h"
#include "Winapi.h"

namespace {
// The two tap limits below match this range: 60000 / 300 ms is 200 bpm and 60000 / 1200 ms is 50,
// so they have to change together.
constexpr int kMinTempo = 50, kMaxTempo = 200;
// A tap this soon after the last is a bounce or a key's repeat, not a beat.
constexpr uint32_t kTooFastMs = 300;
// A longer pause starts a new run of taps.
constexpr uint32_t kRunPauseMs = 1200;
constexpr int kTapNote = 42;  // the closed hi-hat
constexpr int kPreviewFlags = MM_PLAY_METRONOME;

UnicodeString NumberText(int v) { return vcl::FromUtf8(std::to_string(v)); }
}  // namespace

TapTempoState TapState;
uint32_t (*TapClock)() = GetTickCount;

// The first two intervals are averaged, then each new one counts for a quarter. Taps at 0, 500 and
// 1000 ms give 1000 / 2 = 500 ms, so 120 bpm; a fourth at 1540 gives (540 + 3 * 500) / 4 = 510 ms,
// so 117.
int TapTempo(TapTempoState& s, uint32_t now) {
  // The very first tap is measured from itself, which makes d 0 instead of the clock's whole
  // value.
  if (!s.started) {
    s.last = now;
    s.started = true;
  }
  uint32_t d = now - s.last;
  bool tooFast = d > 0 && d < kTooFastMs;
  if (d > kRunPauseMs) {
    s.count = 0;
    s.sum = 0;
  }
  ++s.count;
  if (s.count <= 3) {
    // Among the first three taps a bounce is taken out of the count again, so that sum holds
    // exactly two intervals when count reaches 3.
    if (tooFast) --s.count;
    else if (s.count > 1) s.sum += d;
  }
  int bpm = 0;
  if (s.count >= 3 && !tooFast) {
    s.average = s.count == 3 ? s.sum / 2 : (d + 3 * s.average) / 4;
    // Taps within one millisecond can bring the average down to 0, which must not be a divisor.
    int v = s.average ? int(60000 / s.average) : 0;
    if (v >= kMinTempo && v <= kMaxTempo) bpm = v;
  }
  s.last = now;
  return bpm;
}

TSetUpForm::TSetUpForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(
      std::pair{"m_pBKGPanel", &m_pBKGPanel}, std::pair{"m_plbBeat", &m_plbBeat},
      std::pair{"m_pLBBeat44", &m_pLBBeat44}, std::pair{"m_pLBBeat43", &m_pLBBeat43},
      std::pair{"m_pLBBeat42", &m_pLBBeat42}, std::pair{"m_pLBBeat86", &m_pLBBeat86}, std::pair{"m_pTBBeat", &m_pTBBeat},
      std::pair{"m_plbSpeed", &m_plbSpeed}, std::pair{"m_pLBSpeedMin", &m_pLBSpeedMin},
      std::pair{"m_pLBSpeedMax", &m_pLBSpeedMax}, std::pair{"m_pTBSpeed", &m_pTBSpeed},
      std::pair{"m_pEDspeed", &m_pEDspeed}, std::pair{"m_pSpeedUD", &m_pSpeedUD}, std::pair{"m_btnSpeed", &m_btnSpeed},
      std::pair{"m_pPNGBTPlayTry", &m_pPNGBTPlayTry}, std::pair{"m_pPNGBTPlaying", &m_pPNGBTPlaying},
      std::pair{"m_pBtnOK", &m_pBtnOK}, std::pair{"m_pBtnCancel", &m_pBtnCancel});
  b.connect = [](TComponent*, const std::string&, const std::string&) { return false; };
  std::string err;
  if (!controls::LoadFormLayout(this, "TSetUpForm", b, err)) throw std::runtime_error("TSetUpForm: " + err);
  SetCaption(m_pBKGPanel->Caption());
  FormCreate(this);
  // The handlers come after the first values, which the engine already has.
  m_pTBBeat->OnChange = [this](TObject* s) { SkinTrackBarChange(s); };
  m_pTBSpeed->OnChange = [this](TObject* s) { SkinTrackBarChange(s); };
  m_pEDspeed->OnChange = [this](TObject* s) { m_pEDspeedChange(s); };
  m_pSpeedUD->OnClick = [this](TObject* s, TUDBtnType bt) { EventUDOnClicked(s, bt); };
  m_btnSpeed->OnMouseDown = [this](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
    m_btnSpeedMouseDown(s, bt, sh, x, y);
  };
  m_pPNGBTPlayTry->OnClick = [this](TObject* s) { PNGBTPlay(s); };
  m_pPNGBTPlaying->OnClick = [this](TObject* s) { PNGBTPlay(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyUp(s, k, sh); };
}

TSetUpForm::~TSetUpForm() = default;

void TSetUpForm::FormCreate(TObject*) {
  m_pBKGPanel->Font()->SetSize(FontSize9);
  // Three digits fit the narrow edit at 8 points; at 9 the last one is cut.
  m_pEDspeed->SetTextFont(u"Tahoma", FontSize8);
  m_pBtnOK->SetFontSize(FontSize9);
  m_pBtnCancel->SetFontSize(FontSize9);
  ShowPreview(false);
  mTempo = SongTempo;
  mTimeSignature = SongMeter;
  m_pSpeedUD->Position = mTempo;
  m_pEDspeed->SetText(NumberText(mTempo));
  m_btnSpeed->SetHint(u"设置速度\n连续点击鼠标或空格键");
  m_pTBBeat->SetMin(0);
  m_pTBBeat->SetMax(3);
  m_pTBBeat->SetPosition(mTimeSignature);
  // The time signature is chosen before the song is made.
  m_pTBBeat->SetEnabled(model::SongTheme.StageCount() == 0);
  // The maximum goes first, so it is already 200 when the minimum of 50 arrives.
  m_pTBSpeed->SetMax(kMaxTempo);
  m_pTBSpeed->SetMin(kMinTempo);
  m_pTBSpeed->SetPosition(mTempo);
  if (MM_CreateRealTimeMIDIStream(1) != 0) DebugPrint("Create realtime midi stream error.\n");
  MakeLabelsTransparent(this);
}

// The preview is stopped before the stream is freed. A failure to free is only logged, and the
// form closes all the same.
void TSetUpForm::FormClose(TObject*, TCloseAction&) {
  MM_Stop();
  if (MM_FreeRealTimeMIDIStream() != 0) DebugPrint("Free realtime midi stream error.\n");
}

void TSetUpForm::ShowPreview(bool playing) {
  m_pPNGBTPlayTry->SetVisible(!playing);
  m_pPNGBTPlaying->SetVisible(playing);
}

// The control named by from already shows v and is left alone, so typed text is not rewritten
// under the cursor. A tap passes null, and then all three are set.
void TSetUpForm::ApplyTempo(int v, TControl* from) {
  FFollowing = true;
  if (from != m_pTBSpeed) m_pTBSpeed->SetPosition(v);
  if (from != m_pSpeedUD) m_pSpeedUD->Position = v;
  if (from != m_pEDspeed) m_pEDspeed->SetText(NumberText(v));
  FFollowing = false;
  MM_SetTempo(v);
  mTempo = v;
}

void TSetUpForm::SkinTrackBarChange(TObject* Sender) {
  if (FFollowing) return;
  if (Sender == m_pTBSpeed) {
    ApplyTempo(m_pTBSpeed->Position(), m_pTBSpeed);
    return;
  }
  MM_Stop();
  MM_SetTimeSignature(m_pTBBeat->Position());
  mTimeSignature = m_pTBBeat->Position();
  // A running preview starts again from the beginning in the new time signature; a tempo change
  // goes through ApplyTempo and needs no restart.
  if (m_pPNGBTPlaying->Visible()) MM_Play(Handle(), 0.0, kPreviewFlags);
}

void TSetUpForm::m_pEDspeedChange(TObject*) {
  if (FFollowing) return;
  UnicodeString text = m_pEDspeed->GetText();
  // An emptied edit is a number about to be typed: mTempo and the engine keep the last tempo.
  if (text.empty()) return;
  int v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') {
      m_pEDspeed->Clear();
      return;
    }
    if (v <= kMaxTempo) v = v * 10 + (c - u'0');  // a long number stays above the range
  }
  // ApplyTempo skips the edit as the source of the change, so the capped number is written back
  // here: 1200 turns into 200.
  if (v > kMaxTempo) {
    v = kMaxTempo;
    FFollowing = true;
    m_pEDspeed->SetText(NumberText(v));
    FFollowing = false;
  }
  // A number under the range may be the start of one in it: it waits for the next digit. The
  // edit's own showing of the tempo (its window made) changes nothing.
  if (v >= kMinTempo && v != mTempo) ApplyTempo(v, m_pEDspeed);
}

void TSetUpForm::EventUDOnClicked(TObject*, TUDBtnType Button) {
  int v = m_pSpeedUD->Position + (Button == btNext ? 1 : -1);
  // At 200 a step up gives 201 and is held at 200. The result is stored in the spin here because
  // ApplyTempo leaves its source alone.
  v = v < kMinTempo ? kMinTempo : v > kMaxTempo ? kMaxTempo : v;
  m_pSpeedUD->Position = v;
  ApplyTempo(v, m_pSpeedUD);
}

void TSetUpForm::PNGBTPlay(TObject* Sender) {
  MM_Stop();
  bool start = Sender == m_pPNGBTPlayTry;
  if (start) MM_Play(Handle(), 0.0, kPreviewFlags);
  ShowPreview(start);
}

void TSetUpForm::Tap() {
  if (m_pPNGBTPlaying->Visible()) {
    MM_Stop();
    ShowPreview(false);
  }
  // The clock is read before the note is sounded, so the time that call takes stays out of the
  // interval.
  uint32_t now = TapClock();
  MM_RealTimeMIDINoteOn(kTapNote);
  int bpm = TapTempo(TapState, now);
  if (bpm) ApplyTempo(bpm, nullptr);
}

void TSetUpForm::m_btnSpeedMouseDown(TObject*, TMouseButton, TShiftState, int, int) { Tap(); }

void TSetUpForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  // Enter accepts the last tempo applied: with 12 still standing in the edit, mTempo keeps its
  // earlier value.
  if (Key == VK_RETURN) SetModalResult(mrOk);
  else if (Key == VK_ESCAPE) SetModalResult(mrCancel);
  else if (Key == VK_SPACE) {
    Tap();
    m_btnSpeed->SetDown(true);
  }
}

void TSetUpForm::FormKeyUp(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_SPACE) m_btnSpeed->SetDown(false);
}
