/*
 * Shows an instrument's editor inside a dialog and plays an audition whose place the slider shows
 * and sets. FormCreate has the engine open the editor in the panel's native child window and fits
 * the dialog around the size it gets back. Play starts the engine's demo and a timer whose
 * messages reach TimerTick through Dispatch and move the slider; a move by the user restarts the
 * demo from there. No flag holds the playing state: it is the visibility of the stop button, so
 * the handlers swap the buttons before they touch the engine. Closing stops the audition first and
 * the editor after it.
 */
#include "VSTiFormUnit.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "FormFields.h"
#include "Globalunit.h"
#include "Instruments.h"
#include "Text.h"

namespace {

// What the form adds around m_panShow: the caption band, the audition and the buttons.
constexpr int kFrameWidth = 50, kFrameHeight = 134;
// The size an editor that reports 0 for a side gets for it.
constexpr int kFreeWidth = 300, kFreeHeight = 150;
constexpr int kChannels = 16;

}  // namespace

void (*TVSTiForm::MediaTimer)(bool, unsigned*, unsigned*, HWND, unsigned) = ::SetMediaTimer;

TVSTiForm::TVSTiForm(TComponent* AOwner, uint8_t instrumentId, uint8_t channel, int startBar, int length)
    : TForm(AOwner),
      FInstrument(instrumentId),
      FStartBar(startBar),
      FLength(length),
      FStart(startBar),
      FEnd(double(startBar) + length),
      FChannel(uint8_t(channel & 15)) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_BKGPanel", &m_BKGPanel}, std::pair{"m_panShow", &m_panShow},
                      std::pair{"m_lblNoEditor", &m_lblNoEditor}, std::pair{"m_tbPosition", &m_tbPosition},
                      std::pair{"m_btnPlay", &m_btnPlay}, std::pair{"m_btnStop", &m_btnStop},
                      std::pair{"m_lblChannel", &m_lblChannel}, std::pair{"m_cbChannel", &m_cbChannel},
                      std::pair{"m_btnOk", &m_btnOk}, std::pair{"m_btnCancel", &m_btnCancel});
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    // Binds the slot only when the layout's handler name matches, so a false result leaves the
    // slot as it was and the next name can be tried.
    auto notify = [&](const char* name, void (TVSTiForm::*h)(TObject*), TNotifyEvent& slot) {
      if (handler != name) return false;
      slot = [this, h](TObject* s) { (this->*h)(s); };
      return true;
    };
    if (target == this) {
      if (event == "OnCreate") return notify("FormCreate", &TVSTiForm::FormCreate, OnCreate);
      if (event == "OnResize") return notify("FormResize", &TVSTiForm::FormResize, OnResize);
      if (event == "OnClose" && handler == "FormClose")
        return OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); }, true;
      return false;
    }
    if (target == m_cbChannel && event == "OnChange" && handler == "ChannelChange")
      return m_cbChannel->OnChange = [this](TComboBoxItem* s, int i) { ChannelChange(s, i); }, true;
    if (target == m_tbPosition && event == "OnChange")
      return notify("PositionChange", &TVSTiForm::PositionChange, m_tbPosition->OnChange);
    auto* c = dynamic_cast<TControl*>(target);
    if (!c || event != "OnClick") return false;
    return notify("PlayClick", &TVSTiForm::PlayClick, c->OnClick) || notify("StopClick", &TVSTiForm::StopClick, c->OnClick);
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TVSTiForm", b, err)) throw std::runtime_error("TVSTiForm: " + err);
  UnicodeString name;
  // An id below 0x80 wraps to a huge index; the test of the id itself rejects it before the list
  // is read. Id 0x82 gives index 2.
  const size_t index = size_t(FInstrument) - 0x80;
  if (FInstrument >= 0x80 && index < VstInstrumentList.size() && VstInstrumentList[index]) {
    const VstPluginRecord& r = *VstInstrumentList[index];
    name = AnsiToWide(hm::FieldText(r.name, sizeof r.name));
  }
  SetCaption(m_BKGPanel->Caption() + u" - " + name);
  m_BKGPanel->SetCaption(Caption());
  // The slider's 1000 units span the audition and the timer ticks every 50 ms; an audition of
  // no bars has no step (it would be an endless one).
  if (FLength >= 1 && ::BarBeats > 0)
    FStep = double(::SongTempo) * PREVIEW_TIMER_PERIOD / ::BarBeats / 60.0 / FLength;
}

// Null for an id below 0x80 or past the end of the list; a list entry that is itself null comes
// back as null too.
const void* TVSTiForm::Record() const {
  const size_t index = size_t(FInstrument) - 0x80;
  return FInstrument >= 0x80 && index < VstInstrumentList.size() ? VstInstrumentList[index] : nullptr;
}

void TVSTiForm::FormCreate(TObject*) {
  Screen->SetCursor(crHourGlass);
  m_BKGPanel->Font()->SetSize(FontSize9);
  m_btnOk->SetFontSize(FontSize9);
  m_btnCancel->SetFontSize(FontSize9);
  m_cbChannel->SetFont(u"Tahoma", FontSize9);
  int w = 0, h = 0;
  // The layout's own size stays in force when no editor opens.
  int width = Width(), height = Height();
  // Zero means the call succeeded, yet two negative sides still say that there is no editor. Both
  // that case and a failed call show the label, which EditorShown later reads.
  if (::MM_ShowVSTEditor(Handle(), m_panShow->NativeChildWindow(), &w, &h, -1, FInstrument, Record()) == 0) {
    if (w < 0 && h < 0) {
      m_lblNoEditor->Show();  // the plug-in has no editor
    } else {
      // A side of 0 means the editor leaves it open, so the user may size the dialog. An editor of
      // 640 x 480 gives a dialog of 690 x 614; one of 0 x 480 gives 350 x 614.
      if (w == 0 || h == 0) BorderStyle = bsSizeable;
      width = (w == 0 ? kFreeWidth : w) + kFrameWidth;
      height = (h == 0 ? kFreeHeight : h) + kFrameHeight;
    }
  } else {
    m_lblNoEditor->Show();
  }
  // The host window would cover the label.
  if (m_lblNoEditor->Visible()) m_panShow->ReleaseNativeChildWindow();
  for (int c = 1; c <= kChannels; ++c) m_cbChannel->AddItem(UnicodeString(vcl::FromUtf8(std::to_string(c))));
  // Channels are 0-15 in FChannel and in the list's index; just the captions run from 1 to 16.
  m_cbChannel->SetDefaultItem(FChannel);
  // Set before SetBounds, so that FormResize no longer ignores the resize and lays out the
  // controls for the new size.
  FCreated = true;
  SetBounds(Left(), Top(), width, height);
  Screen->SetCursor(crDefault);
  MakeLabelsTransparent(this);
}

void TVSTiForm::FormResize(TObject*) {
  if (!FCreated) return;  // the layout is still being built
  const int w = ClientWidth(), h = ClientHeight();
  // Takes off what FormCreate added: a client area of 690 x 614 leaves the panel 640 x 480. The
  // rows below it are placed from the bottom edge.
  m_panShow->SetBounds(m_panShow->Left(), m_panShow->Top(), w - kFrameWidth, h - kFrameHeight);
  m_tbPosition->SetBounds(m_tbPosition->Left(), h - 69, w - kFrameWidth, m_tbPosition->Height());
  const int playTop = h - 43;
  m_btnPlay->SetTop(playTop);
  m_btnStop->SetTop(playTop);
  m_btnOk->SetBounds(w - 148, playTop + 1, m_btnOk->Width(), m_btnOk->Height());
  m_btnCancel->SetBounds(w - 83, playTop + 1, m_btnCancel->Width(), m_btnCancel->Height());
  m_cbChannel->SetTop(playTop + 3);
  m_lblChannel->SetTop(playTop + 6);
}

// The editor's new size arrives in the message, width in WParam and height in LParam, and a 0 side
// gets the same default as in FormCreate.
void TVSTiForm::UMVstEditorSize(TMessage& m) {
  const int w = int(m.WParam), h = int(m.LParam);
  SetBounds(Left(), Top(), (w == 0 ? kFreeWidth : w) + kFrameWidth, (h == 0 ? kFreeHeight : h) + kFrameHeight);
}

void TVSTiForm::StartAudition() {
  // Maps the slider to a place in bars: position 500 of 1000 with start bar 8 and length 4 gives
  // 10.0.
  const double from = double(m_tbPosition->Position()) / m_tbPosition->Max() * (FEnd - FStart) + FStart;
  ::MM_PlayDemo(Handle(), from, FChannel, -1, FInstrument, Record());
  MediaTimer(true, &FTimerId, &FTimerPeriod, Handle(), PREVIEW_TIMER_PERIOD);
}

void TVSTiForm::PlayClick(TObject*) {
  if (Playing()) return;
  m_btnPlay->Hide();
  m_btnStop->Show();
  StartAudition();
}

void TVSTiForm::StopClick(TObject*) {
  // Hiding the button makes Playing false at once, so a tick still in the queue is dropped. The
  // slider stays put, and the next play goes on from there.
  m_btnStop->Hide();
  m_btnPlay->Show();
  ::MM_Stop();
  MediaTimer(false, &FTimerId, &FTimerPeriod, Handle(), 0);
}

void TVSTiForm::TimerTick(TMessage& m) {
  // A tick of a timer already stopped may still be queued.
  if (!Playing() || m.WParam != FTimerId) return;
  // The exact place is summed as a double so that steps below one unit aren't lost. At tempo 120
  // with 4 beats a bar and 4 bars, a tick adds 120 * 50 / 4 / 60 / 4 = 6.25 units, which makes 160
  // ticks, or 8 seconds, for the whole slider.
  FPosition += FStep;
  int position = int(std::lround(FPosition));
  if (position == m_tbPosition->Position()) return;
  if (position >= m_tbPosition->Max()) {
    // At the end the audition stops and the slider goes back to 0, ready to play from the start.
    FPosition = 0;
    position = 0;
    StopClick(nullptr);
  }
  // Must precede SetPosition: PositionChange compares against it, and would otherwise take the
  // tick for a user's move and restart the demo.
  FSliderPosition = position;
  m_tbPosition->SetPosition(position);
}

void TVSTiForm::PositionChange(TObject*) {
  const int position = m_tbPosition->Position();
  if (position == FSliderPosition) return;  // the tick's own move
  FSliderPosition = position;
  FPosition = position;
  if (!Playing()) return;
  // The running timer is stopped first because StartAudition starts one again and overwrites
  // FTimerId.
  MediaTimer(false, &FTimerId, &FTimerPeriod, Handle(), 0);
  StartAudition();
}

void TVSTiForm::ChannelChange(TComboBoxItem*, int Index) {
  if (Index < 0 || Index >= kChannels) return;
  FChannel = uint8_t(Index);
  // A running demo changes channel without a restart; otherwise the next StartAudition passes the
  // new one.
  if (Playing()) ::MM_ChangeDemoParam(FChannel, -1);
}

void TVSTiForm::FormClose(TObject*, TCloseAction&) {
  if (Playing()) StopClick(nullptr);
  // With the label visible no editor was opened, so there is none to close.
  if (EditorShown()) ::MM_ShowVSTEditor(0, 0, nullptr, nullptr, -1, FInstrument, nullptr);
}

void TVSTiForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case UM_MEDIA_TIMER: TimerTick(m); return;
    case UM_VST_EDITOR_SIZE: UMVstEditorSize(m); return;
    default: TForm::Dispatch(m);
  }
}
