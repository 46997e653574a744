/*
 * Edits one audio effect live: each change to a slider, preset or power button is passed to the
 * engine while the track can be previewed. FormCreate branches on the kind, either opening the
 * plug-in's own editor inside m_panShow or building a slider row per parameter, and then sizes the
 * form to fit. For built-in effects FValues is the shared state that presets and sliders write and
 * SendValues passes on. The preview is a timer whose ticks advance m_tbPosition by FPositionStep,
 * while the engine plays by itself; Previewing, which tests FTimerId, tells whether it runs.
 */
#include "AudioFxFormUnit.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "AudioTrack.h"
#include "FormFields.h"
#include "Fxdef.h"
#include "Globalunit.h"
#include "Instruments.h"
#include "SkinKit.h"

using namespace model;

namespace {

const TColor kRowText = TColor(12429980);
constexpr int kRowTop = 24, kRowStep = 40;
// What the form adds around m_panShow: the caption band, the preset row and the transport.
constexpr int kFrameWidth = 50, kFrameHeight = 155;
// The size an editor that reports 0 for a side gets for it.
constexpr int kFreeWidth = 300, kFreeHeight = 150;
// Positions are thousandths of the range: in a range from bar 4 to bar 8, position 250 is bar 5.
constexpr int kPositionMax = 1000;

// A record's text field, which need not end inside its bytes.
UnicodeString FieldText(const char* text, size_t size) { return AnsiToWide(std::string(text, strnlen(text, size))); }

}  // namespace

void (*TAudioFxForm::MediaTimer)(bool, unsigned*, unsigned*, HWND, unsigned) = ::SetMediaTimer;

TAudioFxForm::TAudioFxForm(TComponent* AOwner, int track, double rangeStart, double rangeEnd, int chainIndex, int kind,
                           int programIndex)
    : TForm(AOwner),
      FKind(kind),
      FProgram(programIndex),
      FTrack(track),
      FChainIndex(chainIndex),
      FRangeStart(rangeStart),
      FRangeEnd(rangeEnd) {
  // 1000 times the part of the range that one 50 ms tick of playback covers.
  const double span = rangeEnd - rangeStart;
  // At 120 bpm with 4 beats to the bar, a range of 2 bars gives 120 * 50 / (4 * 60 * 2) = 12.5: it
  // lasts 4 s, which is 80 ticks for 1000 positions. PREVIEW_TIMER_PERIOD has to agree with the 50
  // ms used here. With an empty range or no beats the step stays 0, and PlayClick then does
  // nothing.
  if (span > 0 && ::BarBeats > 0) FPositionStep = ::SongTempo * 50.0 / (::BarBeats * 60.0 * span);
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_BKGPanel", &m_BKGPanel}, std::pair{"m_btnPowerOff", &m_btnPowerOff},
                      std::pair{"m_btnPowerOn", &m_btnPowerOn}, std::pair{"m_btnCancel", &m_btnCancel},
                      std::pair{"m_btnOk", &m_btnOk}, std::pair{"m_lblPreset", &m_lblPreset},
                      std::pair{"m_cbPreset", &m_cbPreset}, std::pair{"m_btnStop", &m_btnStop},
                      std::pair{"m_btnPlay", &m_btnPlay}, std::pair{"m_btnLoop", &m_btnLoop},
                      std::pair{"m_panShow", &m_panShow}, std::pair{"m_lblNoParams", &m_lblNoParams},
                      std::pair{"m_tbPosition", &m_tbPosition});
  // Matches the event and handler names of the layout to methods, and answers false for a pair it
  // does not know. A handler renamed here must be renamed in the layout too.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    auto notify = [&](const char* name, void (TAudioFxForm::*h)(TObject*), TNotifyEvent& slot) {
      if (handler != name) return false;
      slot = [this, h](TObject* s) { (this->*h)(s); };
      return true;
    };
    if (target == this) {
      if (event == "OnCreate") return notify("FormCreate", &TAudioFxForm::FormCreate, OnCreate);
      if (event == "OnResize") return notify("FormResize", &TAudioFxForm::FormResize, OnResize);
      if (event == "OnClose" && handler == "FormClose")
        return OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); }, true;
      return false;
    }
    if (target == m_cbPreset && event == "OnChange" && handler == "PresetChange")
      return m_cbPreset->OnChange = [this](TComboBoxItem* s, int i) { PresetChange(s, i); }, true;
    if (target == m_tbPosition && event == "OnChange")
      return notify("PositionChange", &TAudioFxForm::PositionChange, m_tbPosition->OnChange);
    auto* c = dynamic_cast<TControl*>(target);
    if (!c || event != "OnClick") return false;
    for (auto [name, h] : {std::pair{"PowerClick", &TAudioFxForm::PowerClick}, std::pair{"OkClick", &TAudioFxForm::OkClick},
                           std::pair{"PlayClick", &TAudioFxForm::PlayClick}, std::pair{"StopClick", &TAudioFxForm::StopClick},
                           std::pair{"LoopClick", &TAudioFxForm::LoopClick}})
      if (notify(name, h, c->OnClick)) return true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TAudioFxForm", b, err)) throw std::runtime_error("TAudioFxForm: " + err);
}

TAudioFxForm::~TAudioFxForm() {
  // Freed without closing: the track stops, and no tick may reach the window after it.
  if (!Previewing()) return;
  ::MM_Stop();
  MediaTimer(false, &FTimerId, &FTimerPeriod, Handle(), 0);
}

// ---- What the caller reads ----

int TAudioFxForm::GetParamCount() const {
  // BuildRows fills the sliders from index 0 without gaps, so the first null one ends the count. A
  // VST effect has none and answers 0.
  int n = 0;
  while (n < kMaxRows && FParamSliders[n]) ++n;
  return n;
}

int TAudioFxForm::GetPresetIndex() const { return m_cbPreset->GetDefaultItem(); }

// The power state has no field of its own: it is which of the two buttons is visible. The off
// button is shown while the effect is off, and clicking it switches the effect on.
bool TAudioFxForm::IsEffectOff() const { return m_btnPowerOff->Visible(); }

// ---- Opening ----

bool TAudioFxForm::IsVst() const { return FKind >= EFFECT_KIND_VST; }

bool TAudioFxForm::EffectOn() const { return m_btnPowerOn->Visible(); }

// False for the temporary effect of a range (-1), and also for an effect the engine has but the
// model's chain does not yet, whose index lies past the end of effects.
bool TAudioFxForm::InChain() const {
  TAudioTrack* t = SongAudio->Track(FTrack);
  return t && FChainIndex >= 0 && size_t(FChainIndex) < t->effects.size();
}

void TAudioFxForm::FollowRecord() {
  if (!InChain()) return;
  const bool off = SongAudio->Track(FTrack)->effects[size_t(FChainIndex)]->off != 0;
  m_btnPowerOff->SetVisible(off);
  m_btnPowerOn->SetVisible(!off);
}

void TAudioFxForm::FormCreate(TObject*) {
  m_BKGPanel->Font()->SetSize(FontSize9);
  m_btnOk->SetFontSize(FontSize9);
  m_btnCancel->SetFontSize(FontSize9);
  m_cbPreset->SetFont(u"Tahoma", FontSize9);
  m_lblNoParams->Hide();
  if (FChainIndex >= 0) m_btnOk->SetCaption(u"确定");
  int width = m_panShow->Width() + kFrameWidth, height = m_panShow->Height() + kFrameHeight;
  const UnicodeString name = IsVst() ? OpenVstEditor(width, height) : BuildRows(width, height);
  m_BKGPanel->SetCaption(m_BKGPanel->Caption() + u" - " + name);
  // Set before SetBounds, so that the resize this brings about is allowed to lay out the controls.
  FCreated = true;
  SetBounds(Left(), Top(), width, height);
  MakeLabelsTransparent(this);
}

UnicodeString TAudioFxForm::OpenVstEditor(int& width, int& height) {
  m_cbPreset->AddItem(u"(默认)");
  m_cbPreset->SetDefaultItem(0);
  UnicodeString name;
  // VST kinds count up from EFFECT_KIND_VST, and the difference is the index in VstEffectList. An
  // entry that is out of range or null leaves the name empty, but the editor is still asked for.
  const size_t entry = size_t(FKind - EFFECT_KIND_VST);
  if (entry < VstEffectList.size() && VstEffectList[entry]) {
    const VstPluginRecord& plugin = *VstEffectList[entry];
    if (FProgram >= 0 && size_t(FProgram) < plugin.programs.size())
      name = FieldText(plugin.programs[size_t(FProgram)].name, sizeof plugin.programs[0].name);
    else
      name = FieldText(plugin.name, sizeof plugin.name);
  }
  int w = 0, h = 0;
  if (::MM_ShowVSTEditor(Handle(), m_panShow->NativeChildWindow(), &w, &h, FTrack, FChainIndex, nullptr) == 0) {
    if (w < 0 && h < 0) {
      m_lblNoParams->Show();  // the plug-in has no editor
    } else {
      // A side reported as 0 is one the editor leaves open, so the user may resize the form. An
      // answer of 640 by 0 gives a width of 640 + 50 = 690 and a height of 150 + 155 = 305.
      if (w == 0 || h == 0) BorderStyle = bsSizeable;
      width = (w == 0 ? kFreeWidth : w) + kFrameWidth;
      height = (h == 0 ? kFreeHeight : h) + kFrameHeight;
    }
  }
  FollowRecord();
  return name;
}

UnicodeString TAudioFxForm::BuildRows(int& width, int& height) {
  // A kind outside the catalogue gets no presets and no rows.
  FCatalogue = EffectIndexOfKind(FKind);
  // FCustom ends as the number of presets listed, at most three, which is also the index of the
  // custom entry added after them. With three presets the custom entry is 3.
  FCustom = 0;
  while (FCatalogue >= 0 && FCustom < 3 && EffectPresetNames[FCatalogue][FCustom][0])
    m_cbPreset->AddItem(AnsiToWide(EffectPresetNames[FCatalogue][FCustom++]));
  m_cbPreset->AddItem(u"自定义");
  m_cbPreset->SetDefaultItem(0);
  if (InChain()) {
    // The engine holds these values already.
    const tagAudioFx* fx = SongAudio->Track(FTrack)->effects[size_t(FChainIndex)];
    m_cbPreset->SetDefaultItem(fx->preset);
    // The record's count is clamped to the six places of FValues, so a larger or negative one
    // cannot write outside the array.
    if (fx->params) std::copy_n(fx->params, std::clamp<int>(fx->paramCount, 0, kMaxRows), FValues);
    FollowRecord();
  } else if (FCatalogue >= 0) {
    // An effect with no record in the model starts from its first preset, which the engine has to
    // be told.
    EffectPreset(FKind, 0, FValues);
    ::MM_AudioSetFxParam(FTrack, FChainIndex, FValues, 0);
  }
  const int rows = FCatalogue < 0 ? 0 : std::min(EffectParamCount(FKind), kMaxRows);
  for (int p = 0; p < rows; ++p) {
    const int y = kRowTop + kRowStep * p;
    auto* label = new TLabel(this);
    label->SetParent(m_panShow);
    label->SetAutoSize(false);
    label->SetBounds(40, y, 60, 18);
    label->Layout = tlBottom;
    label->Font()->SetName(u"Tahoma");
    label->Font()->SetSize(FontSize9);
    label->Font()->SetColor(kRowText);
    label->SetCaption(AnsiToWide(EffectParamNames[FCatalogue][p]) + u":");
    auto* slider = new TSkinTrackBar(this);
    slider->SetParent(m_panShow);
    slider->SetBounds(104, y, 209, 18);
    slider->SetShowHint(true);
    // PresetChange and TrackBarChange find the parameter through Tag, so it must stay the index in
    // FValues.
    slider->Tag = p;
    // The range is in place before the position is set, so the slider already admits a negative
    // shift.
    if (FKind == EFFECT_KIND_PITCH_SHIFT) {
      slider->SetMin(-36);
      slider->SetMax(36);
      slider->PageSize = 12;
    }
    slider->SetPosition(SliderPosition(p));  // which also shows it as the hint
    // Connected after the position is set; otherwise building the rows would run TrackBarChange,
    // which switches the preset to the custom entry.
    slider->OnChange = [this](TObject* s) { TrackBarChange(s); };
    FParamLabels[p] = label;
    FParamSliders[p] = slider;
  }
  width = m_panShow->Width() + kFrameWidth;
  // Three rows give 155 + 24 + 3 * 40 = 299.
  height = kFrameHeight + kRowTop + kRowStep * rows;
  return FCatalogue < 0 ? UnicodeString() : AnsiToWide(EffectNames[FCatalogue]);
}

int TAudioFxForm::SliderPosition(int p) const {
  // Semitones, cut toward zero.
  if (FKind == EFFECT_KIND_PITCH_SHIFT) return int(FValues[p]);
  return EffectValueToPercent(FCatalogue, p, FValues[p]);
}

// Undoes the frame sums of FormCreate: the panel gets the client area less 50 by 155. It is sized
// first because the position slider takes its width from it.
void TAudioFxForm::FormResize(TObject*) {
  if (!FCreated) return;  // the layout is still being built
  const int w = ClientWidth(), h = ClientHeight();
  m_panShow->SetBounds(m_panShow->Left(), m_panShow->Top(), w - kFrameWidth, h - kFrameHeight);
  m_tbPosition->SetBounds(m_tbPosition->Left(), h - 69, m_panShow->Width(), m_tbPosition->Height());
  m_btnPlay->SetTop(h - 43);
  m_btnStop->SetTop(h - 43);
  m_btnLoop->SetTop(h - 43);
  m_btnOk->SetBounds(w - 148, h - 42, m_btnOk->Width(), m_btnOk->Height());
  m_btnCancel->SetBounds(w - 83, h - 42, m_btnCancel->Width(), m_btnCancel->Height());
  m_btnPowerOn->SetLeft(w - 66);
  m_btnPowerOff->SetLeft(w - 66);
}

// ---- Changes, each heard at once ----

void TAudioFxForm::SendValues() {
  // While the effect is off the changes only gather in FValues; PowerClick sends them when it is
  // switched on again.
  if (EffectOn()) ::MM_AudioSetFxParam(FTrack, FChainIndex, FValues, 0);
}

// Choosing the custom entry (Index equal to FCustom) keeps the values as they are, since it has
// none of its own.
void TAudioFxForm::PresetChange(TComboBoxItem*, int Index) {
  if (IsVst() || FCatalogue < 0 || Index < 0 || Index >= FCustom) return;
  EffectPreset(FKind, Index, FValues);
  for (TSkinTrackBar* slider : FParamSliders) {
    if (!slider) break;
    // The handler is taken off while the slider moves. With it on, TrackBarChange would select the
    // custom entry and replace the exact preset value with one converted back from the slider's
    // whole-number position.
    TNotifyEvent change = std::move(slider->OnChange);
    slider->OnChange = nullptr;
    slider->SetPosition(SliderPosition(int(slider->Tag)));
    slider->OnChange = std::move(change);
  }
  SendValues();
}

void TAudioFxForm::TrackBarChange(TObject* Sender) {
  auto* slider = dynamic_cast<TSkinTrackBar*>(Sender);
  if (!slider || IsVst() || FCatalogue < 0 || slider->Tag < 0 || slider->Tag >= kMaxRows) return;
  const int p = int(slider->Tag), position = slider->Position();
  // Any move by hand makes the values custom. PresetChange returns early for this entry, so
  // selecting it cannot overwrite them.
  if (m_cbPreset->GetDefaultItem() != FCustom) m_cbPreset->SetDefaultItem(FCustom);
  FValues[p] = FKind == EFFECT_KIND_PITCH_SHIFT ? float(position) : EffectPercentToValue(FCatalogue, p, position);
  SendValues();
}

void TAudioFxForm::PowerClick(TObject* Sender) {
  const bool on = Sender == m_btnPowerOff;
  m_btnPowerOff->SetVisible(!on);
  m_btnPowerOn->SetVisible(on);
  // Off is a null pointer for both kinds. A built-in effect is switched on by sending its values,
  // so whatever was changed while it was off arrives now.
  if (IsVst())
    // The engine takes 1 in place of the values as "on".
    ::MM_AudioSetFxParam(FTrack, FChainIndex, reinterpret_cast<const float*>(uintptr_t(on ? 1 : 0)), 0);
  else
    ::MM_AudioSetFxParam(FTrack, FChainIndex, on ? FValues : nullptr, 0);
  // A range processed with its effect off would change nothing.
  if (FChainIndex < 0) m_btnOk->SetEnabled(on);
}

// ---- Preview ----

void TAudioFxForm::StartPreview(double from) {
  ::MM_Play(Handle(), from, MM_PLAY_AUDIO_TRACK_ONLY | ::SelectedAudioTrack);
  // Previewing looks at FTimerId alone, so the function behind MediaTimer must set it on a start
  // and clear it on a stop. A replacement has to do the same.
  MediaTimer(true, &FTimerId, &FTimerPeriod, Handle(), PREVIEW_TIMER_PERIOD);
}

// The position and FAccumulator are left alone, so the next PlayClick goes on from where this one
// stopped.
void TAudioFxForm::StopPreview() {
  m_btnStop->Hide();
  m_btnPlay->Show();
  ::MM_Stop();
  MediaTimer(false, &FTimerId, &FTimerPeriod, Handle(), 0);
}

void TAudioFxForm::PlayClick(TObject*) {
  // A range of no length has nothing to play and no step to count it by.
  if (FPositionStep <= 0 || Previewing()) return;
  m_btnPlay->Hide();
  m_btnStop->Show();
  StartPreview(double(m_tbPosition->Position()) / kPositionMax * (FRangeEnd - FRangeStart) + FRangeStart);
}

void TAudioFxForm::StopClick(TObject*) {
  if (Previewing()) StopPreview();
}

void TAudioFxForm::LoopClick(TObject*) { m_btnLoop->SetDown(!m_btnLoop->Down()); }

void TAudioFxForm::UMMediaTimer(TMessage& m) {
  // A tick of a timer already stopped may still be queued.
  if (!Previewing() || m.WParam != FTimerId) return;
  // The fraction is kept here and only the shown position is rounded, so errors do not add up:
  // steps of 12.5 show 13, 25, 38.
  FAccumulator += FPositionStep;
  int position = int(FAccumulator + 0.5);
  // In a long range a step can be well under 1, and many ticks then leave the slider where it is.
  if (position == m_tbPosition->Position()) return;
  // At the end the slider returns to 0 either way. With the loop button down the engine is started
  // again at the range's beginning while the timer runs on; otherwise the preview stops.
  if (position >= kPositionMax) {
    FAccumulator = 0;
    position = 0;
    if (m_btnLoop->Down())
      ::MM_Play(Handle(), FRangeStart, MM_PLAY_AUDIO_TRACK_ONLY | ::SelectedAudioTrack);
    else
      StopPreview();
  }
  // FPosition is set before the slider moves, because PositionChange compares the two to tell a
  // tick from the user's drag.
  FPosition = position;
  m_tbPosition->SetPosition(position);
}

void TAudioFxForm::PositionChange(TObject*) {
  const int position = m_tbPosition->Position();
  if (position == FPosition) return;  // the tick's own move
  FPosition = position;
  // Also done while nothing plays, so that a later preview counts on from the place the user
  // chose.
  FAccumulator = position;
  if (!Previewing()) return;
  // The engine has no part in moving the slider, so a drag during playback ends the old timer and
  // starts both timer and playback at the new place.
  MediaTimer(false, &FTimerId, &FTimerPeriod, Handle(), 0);
  StartPreview(double(position) / kPositionMax * (FRangeEnd - FRangeStart) + FRangeStart);
}

// ---- The end ----

void TAudioFxForm::OkClick(TObject*) { ::MM_SaveVSTParams(FTrack, FChainIndex, 0); }

void TAudioFxForm::FormClose(TObject*, TCloseAction&) {
  if (Previewing()) StopPreview();
  // The counterpart of the call in OpenVstEditor, this time with no windows.
  if (IsVst()) ::MM_ShowVSTEditor(0, 0, nullptr, nullptr, FTrack, FChainIndex, nullptr);
}

// The plug-in's editor has a new size: the form is fitted round it by the same rule as at opening,
// a side of 0 counting as 300 or 150.
void TAudioFxForm::UMVstEditorSize(TMessage& m) {
  const int w = int(m.WParam), h = int(m.LParam);
  SetBounds(Left(), Top(), (w == 0 ? kFreeWidth : w) + kFrameWidth, (h == 0 ? kFreeHeight : h) + kFrameHeight);
}

// The two messages meant for this dialog end here; anything else has to go on to TForm for the
// window to work.
void TAudioFxForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case UM_MEDIA_TIMER: UMMediaTimer(m); return;
    case UM_VST_EDITOR_SIZE: UMVstEditorSize(m); return;
    default: TForm::Dispatch(m);
  }
}
