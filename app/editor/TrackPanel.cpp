/*
 * Shows one selected track and turns control events into edits of it. ShowTrack loads the controls
 * from the model and sets ShownKind and ShownIndex; the edit methods look the track up again
 * through that pair with TrackOf, so no track pointer is kept between calls. Slider and M/S events
 * run through ApplyTrackParam and ToggleMuteSolo, which change the track and then record the step
 * with AmendOrAdd. UndoRedo moves the history cursor, brings the record's track into view and
 * calls the same two methods with withUndo false, so a replay adds no record. The child controls
 * exist once CreateWnd has run, and TrackLabel being set is the sign of that.
 */
#include "TrackPanel.h"

#include <algorithm>
#include <cstdio>

#include "AudioTrack.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "Instruments.h"
#include "Messages.h"
#include "MidiTrack.h"
#include "Settings.h"
#include "SkinKit.h"
#include "Undo.h"

using namespace model;

namespace {

const TColor kLabelColour = RGB(156, 170, 189);
const UnicodeString kNoTrack = u"轨道：未选";
const char16_t* const kParamCaptions[3] = {u"音量", u"声像", u"增益"};
const char16_t* const kMidiCaptions[4] = {u"音源", u"通道", u"乐器", u"织体"};
// Tags by button slot, not by row: the channel selector sits between slots 0 and 1.
// SoundButtonClick tells tag 3 from the other two.
const int kSoundButtonTags[3] = {0, 2, 3};

// The undo key of a track: kind in the low 16 bits, index in the high 16.
int32_t TrackKey(int kind, int index) { return int32_t(uint32_t(kind & 0xFFFF) | uint32_t(index) << 16); }

// The record fields before and after hold plain values for these codes.
void* AsData(int v) { return reinterpret_cast<void*>(intptr_t(v)); }
// The inverse of AsData. Going through intptr_t keeps the sign, so a pan of -40 comes back as -40.
int AsValue(const void* p) { return int(reinterpret_cast<intptr_t>(p)); }

// A MIDI index outside the list gives null, as does a kind that is neither MIDI nor audio. Callers
// test the result before using it, since the shown pair can be -1, -1.
TBaseTrack* TrackOf(int kind, int index) {
  if (kind == TRACK_KIND_MIDI)
    return index >= 0 && size_t(index) < SongMidi->tracks.size() ? SongMidi->tracks[size_t(index)] : nullptr;
  if (kind == TRACK_KIND_AUDIO) return SongAudio->Track(index);
  return nullptr;
}

// The name of a sound source: 0xFF stands for the song-wide sound font while the extended set
// is off.
UnicodeString SourceName(uint8_t source) {
  int s = source;
  if (s == 0xFF && !::ExtendFont && DefaultFontIndex >= 0 && size_t(DefaultFontIndex) < SoundFontList.size())
    s = DefaultFontIndex;
  // Has to come before the test for 0x80, or 0xFF would be taken for entry 127 of the instrument
  // list.
  if (s == 0xFF) return u"扩展音色库";
  // From 0x80 up the value is an index into VstInstrumentList: 0x83 is entry 3. Lower values index
  // SoundFontList directly. An index past the end of either list gives an empty name.
  if (s >= 0x80) {
    const size_t n = size_t(s - 0x80);
    return n < VstInstrumentList.size() ? AnsiToWide(VstInstrumentList[n]->name) : UnicodeString();
  }
  return size_t(s) < SoundFontList.size() ? AnsiToWide(SoundFontList[size_t(s)]->name) : UnicodeString();
}

// The label has no owner, so whoever calls this must delete it; the panel's destructor does.
// Auto-sizing is turned off before the bounds and caption are set, so that the text does not
// change the size given here.
TLabel* NewLabel(TWinControl* parent, int left, int top, int width, int height, const UnicodeString& caption,
                 TTextLayout layout) {
  auto* l = new TLabel(nullptr);
  l->SetParent(parent);
  l->SetAutoSize(false);
  l->SetTransparent(true);
  l->Layout = layout;
  l->Font()->SetName(u"Tahoma");
  l->Font()->SetSize(FontSize9);
  l->Font()->SetColor(kLabelColour);
  l->SetBounds(left, top, width, height);
  l->SetCaption(caption);
  return l;
}

}  // namespace

// ---- TSMButton ----

TSMButton::TSMButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  Font()->SetName(u"SimHei");
  Font()->SetSize(FontSize9);
}

void TSMButton::SetDown(bool down) {
  if (down == FDown) return;
  FDown = down;
  Invalidate();
}

void TSMButton::Paint() {
  TCanvas* c = Canvas();
  const TRect r(0, 0, Width() - 1, Height() - 1);
  TColor face;
  // Disabled wins over both other states; otherwise Down picks the yellow or grey pair and
  // hovering takes the lighter shade of it.
  if (!Enabled()) face = RGB(100, 99, 99);
  else if (FHovered) face = FDown ? RGB(250, 244, 213) : RGB(216, 215, 215);
  else face = FDown ? RGB(248, 235, 159) : RGB(186, 185, 185);
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = face;
  c->FillRect(r);
  c->Brush()->Color = RGB(29, 31, 35);
  c->FrameRect(r);
  c->Font()->Assign(*Font());
  // With a clear brush the letter is drawn straight over the face, without a box of its own. The
  // solid style is put back afterwards.
  c->Brush()->Style = bsClear;
  c->TextOut(5, 3, Type == 1 ? u"M" : u"S");
  c->Brush()->Style = bsSolid;
}

// Hover state is taken from the enter and leave messages, which still go on to the base class.
void TSMButton::Dispatch(TMessage& m) {
  if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) {
    FHovered = m.Msg == CM_MOUSEENTER;
    Invalidate();
  }
  TGraphicControl::Dispatch(m);
}

// ---- TTrackPanel ----

TTrackPanel::TTrackPanel(TComponent* AOwner) : TToolpalPanel(AOwner) { m_caption = u"轨道属性"; }

// The controls are created with a null owner, so they are deleted here. If the window was never
// created the pointers are still null and the deletes do nothing.
TTrackPanel::~TTrackPanel() {
  delete TrackLabel;
  for (TLabel* l : ParamLabels) delete l;
  for (TLabel* l : MidiLabels) delete l;
  delete EffectsLabel;
  for (TSkinTrackBar* s : ParamSliders) delete s;
  delete KindImage;
  for (TBitmap* b : KindIcons) delete b;
  delete MuteButton;
  delete SoloButton;
  delete ChannelSelector;
  for (TCapButton* b : SoundButtons) delete b;
  delete AddEffectButton;
  delete EffectList;
  // Deleted after AddEffectButton and EffectList, which were given pointers to these pictures.
  for (TPngImage* p : EffectPictures) delete p;
}

void TTrackPanel::CreateWnd() {
  TToolpalPanel::CreateWnd();
  // CreateWnd runs again when the window handle is recreated; the controls from the first run are
  // kept rather than built twice.
  if (TrackLabel) return;
  const int W = ClientWidth(), T = m_headerHeight;
  // Tops of the three blocks: title row, sliders 28 pixels apart, then the part that depends on
  // the track kind. With a header of 20 these are 34, 74 and 168.
  const int y0 = T + 14, y1 = y0 + 40, y2 = y1 + 3 * 28 + 10;
  const char* const iconNames[2] = {"imgMidiIcon", "imgWaveIcon"};
  for (int i = 0; i < 2; ++i) {
    KindIcons[i] = new TBitmap;
    controls::LoadArt(*KindIcons[i], iconNames[i]);
  }
  KindImage = new TImage(nullptr);
  KindImage->SetParent(this);
  KindImage->SetBounds(16, y0, KindIcons[0]->Width(), KindIcons[0]->Height());
  TrackLabel = NewLabel(this, 38, y0, W - 100, 20, kNoTrack, tlTop);
  TrackLabel->EllipsisPosition = epEndEllipsis;
  auto smButton = [&](int type, int left) {
    auto* b = new TSMButton(nullptr);
    b->SetParent(this);
    // Type doubles as the "what" argument that MuteSoloMouseDown hands to ToggleMuteSolo.
    b->Type = type;
    b->SetBounds(left, y0, 17, 17);
    b->OnMouseDown = [this](TObject* s, TMouseButton mb, TShiftState sh, int x, int y) {
      MuteSoloMouseDown(s, mb, sh, x, y);
    };
    return b;
  };
  MuteButton = smButton(1, W - 56);
  SoloButton = smButton(2, W - 36);
  for (int i = 0; i < 3; ++i) {
    ParamLabels[i] = NewLabel(this, 40, y1 + 28 * i, 40, 18, kParamCaptions[i], tlBottom);
    auto* s = new TSkinTrackBar(nullptr);
    s->SetParent(this);
    // The tag is the TRACK_PARAM_* code that TrackParamChange passes on, so slider order and
    // parameter codes must stay in step.
    s->Tag = i;
    s->SetBounds(78, y1 + 28 * i, W - 144, 18);
    s->SetMax(100);
    if (i != TRACK_PARAM_VOLUME) s->SetMin(-100);
    s->PageSize = i == TRACK_PARAM_VOLUME ? 10 : 20;
    s->SetPosition(i == TRACK_PARAM_VOLUME ? 100 : 0);
    // Attached after the range and start position are set, so that this set-up is not taken for an
    // edit by the user.
    s->OnChange = [this](TObject* sender) { TrackParamChange(sender); };
    ParamSliders[i] = s;
  }
  // The effects label and the first MIDI label share the same place at y2; UpdateControlStates
  // shows the one that fits the track kind.
  EffectsLabel = NewLabel(this, 40, y2, 40, 20, u"音效", tlCenter);
  for (int j = 0; j < 4; ++j) MidiLabels[j] = NewLabel(this, 40, y2 + 30 * j, 40, 20, kMidiCaptions[j], tlCenter);
  auto soundButton = [&](int slot, int top) {
    auto* b = new TCapButton(nullptr);
    b->SetParent(this);
    b->Tag = kSoundButtonTags[slot];
    b->SetBounds(80, top, W - 144, 20);
    b->SetFont(u"Tahoma", FontSize9);
    b->OnClick = [this](TObject* s) { SoundButtonClick(s); };
    SoundButtons[slot] = b;
  };
  soundButton(0, y2);
  ChannelSelector = new TComboBoxComponent(nullptr);
  ChannelSelector->SetParent(this);
  ChannelSelector->SetBounds(80, y2 + 30, W - 144, 20);
  ChannelSelector->SetFont(u"Tahoma", FontSize9);
  // Items are labelled from 1 but indexed from 0, and the index is the channel stored in the
  // track: "ch: 10" is index 9.
  for (int ch = 1; ch <= 16; ++ch) {
    char text[16];
    std::snprintf(text, sizeof text, "ch: %02d", ch);
    ChannelSelector->AddItem(vcl::FromUtf8(text));
  }
  ChannelSelector->SetShowItemCount(16);
  ChannelSelector->OnChange = [this](TComboBoxItem* item, int index) { ChannelChange(item, index); };
  soundButton(1, y2 + 60);
  soundButton(2, y2 + 90);
  SoundButtons[2]->SetCaption(u"选择替换");
  CreateEffectControls(y2);
  UpdateControlStates();
}

// Pictures and controls have separate guards, so a second call neither reloads nor recreates what
// exists. The picture order matters: entries 0 to 2 go to the list, entry 3 to the add button.
void TTrackPanel::CreateEffectControls(int y2) {
  const char* const names[4] = {"imgDelete", "imgEffectOff", "imgEffectOn", "imgEffectAdd"};
  for (int i = 0; i < 4; ++i)
    if (!EffectPictures[i]) {
      EffectPictures[i] = new TPngImage;
      controls::LoadArt(*EffectPictures[i], names[i]);
    }
  if (EffectList) return;
  const int W = ClientWidth(), H = ClientHeight();
  AddEffectButton = new TPNGButton(nullptr);
  AddEffectButton->SetParent(this);
  AddEffectButton->SetStateCount(4);
  AddEffectButton->SetPngImg(EffectPictures[3]);
  AddEffectButton->SetLeft(W - 56);
  AddEffectButton->SetTop(y2);
  AddEffectButton->OnClick = [this](TObject* s) { AddEffectClick(s); };
  EffectList = new TListViewMove(nullptr);
  EffectList->SetParent(this);
  // Whole rows of 18 pixels that fit below y2 with 40 pixels left over, never negative. With H 400
  // and y2 168 that is 192 / 18, so 10 rows and a height of 192.
  const int rows = std::max(0, (H - y2 - 40) / 18);
  EffectList->SetBounds(80, y2, W - 144, 18 * rows + 12);
  EffectList->Border = 1;
  EffectList->SetFontSize(FontSize9);
  EffectList->SetImages(EffectPictures[0], EffectPictures[1], EffectPictures[2]);
  EffectList->OnItemDBLClick = [this](int row, bool on) { return DoLstItemDBLClick(row, on); };
  EffectList->OnItemRightClick = [this](int row, bool on, TPoint pt) { return DoLstItemRightClick(row, on, pt); };
  EffectList->OnItemStateChange = [this](int row, bool on) { return DoLstItemStateChange(row, on); };
  EffectList->OnItemDelete = [this](int row, int d) { return DoLstItemDelete(row, d); };
  EffectList->OnItemMoveEnd = [this](int from, int to) { return DoLstItemMovEnd(from, to); };
  EffectList->OnMouseEnter = [this](TObject* s) { EffectListMouseEnter(s); };
  EffectList->RefreshRows(-1, 10, -1);
}

void TTrackPanel::LayoutTitleButtons(TMessage& m) {
  TToolpalPanel::LayoutTitleButtons(m);
  // A size message can arrive while the base class is still creating the window, before there are
  // controls to lay out.
  if (!TrackLabel) return;
  const int W = ClientWidth();
  TrackLabel->SetWidth(W - 100);
  MuteButton->SetLeft(W - 56);
  SoloButton->SetLeft(W - 36);
  for (TSkinTrackBar* s : ParamSliders) s->SetWidth(W - 144);
  ChannelSelector->SetWidth(W - 144);
  for (TCapButton* b : SoundButtons) b->SetWidth(W - 144);
  if (!EffectList) return;
  AddEffectButton->SetLeft(W - 56);
  // The same row formula as in CreateEffectControls; the top of EffectsLabel stands in for y2,
  // which is not stored. Change both together.
  const int rows = std::max(0, (ClientHeight() - EffectsLabel->Top() - 40) / 18);
  EffectList->SetBounds(EffectList->Left(), EffectList->Top(), W - 144, 18 * rows + 12);
  EffectList->RefreshRows(EffectList->GetTopRow(), 10, -1);
}

void TTrackPanel::Dispatch(TMessage& m) {
  // The base class Dispatch is bypassed here; LayoutTitleButtons calls the base layout itself.
  if (m.Msg == WM_SIZE) return LayoutTitleButtons(m);
  if (m.Msg == UM_TRACK_EFFECT) return UMTrackEffect(m);
  TToolpalPanel::Dispatch(m);
}

void TTrackPanel::ShowTrack(int kind, int index) {
  if (kind == ShownKind && index == ShownIndex) return;
  // Forces CreateWnd to run, since the code below uses the controls without null checks.
  HandleNeeded();
  TBaseTrack* t = nullptr;
  // The assignment inside the condition leaves t null when the index has no track, and control
  // then falls to the last branch, which shows "no track".
  if (kind == TRACK_KIND_MIDI && (t = TrackOf(kind, index))) {
    auto* m = static_cast<TMidiTrack*>(t);
    const UnicodeString instrument = GetInstrumentName(m->port, m->channel, m->program);
    TrackLabel->SetCaption(u"MIDI轨道：" + instrument);
    KindImage->Picture()->Assign(KindIcons[0]);
    ChannelSelector->SetDefaultItem(m->channel);
    SoundButtons[0]->SetCaption(SourceName(m->port));
    SoundButtons[1]->SetCaption(instrument);
    SoundButtons[0]->Invalidate();
    SoundButtons[1]->Invalidate();
  } else if (kind == TRACK_KIND_AUDIO && (t = TrackOf(kind, index))) {
    TrackLabel->SetCaption(u"音频轨道：音轨 " + vcl::FromUtf8(std::to_string(index)));
    KindImage->Picture()->Assign(KindIcons[1]);
  } else {
    KindImage->Picture()->Assign(nullptr);
    TrackLabel->SetCaption(kNoTrack);
  }
  KindImage->Invalidate();
  // A track that was not found is stored as -1, -1, not as the pair asked for, so later edits find
  // nothing through TrackOf and do nothing.
  ShownKind = t ? kind : -1;
  ShownIndex = t ? index : -1;
  FillEffectRows();
  MuteButton->SetDown(t && t->Muted());
  SoloButton->SetDown(t && t->Soloed());
  // With no track the sliders keep their last positions; UpdateControlStates disables them.
  if (t) {
    SetSlider(TRACK_PARAM_VOLUME, t->volume);
    SetSlider(TRACK_PARAM_PAN, t->pan);
    SetSlider(TRACK_PARAM_GAIN, t->gain);
  }
  ShownKind = t ? kind : -1;
  ShownIndex = t ? index : -1;
  UpdateControlStates();
}

// Follows ShownKind alone, so it has to run after that changes. Volume is enabled for both kinds,
// while pan and gain can be dragged for an audio track but not for a MIDI track.
void TTrackPanel::UpdateControlStates() {
  if (!TrackLabel) return;
  const bool any = ShownKind >= 0, audio = ShownKind == TRACK_KIND_AUDIO, midi = ShownKind == TRACK_KIND_MIDI;
  MuteButton->SetEnabled(any);
  SoloButton->SetEnabled(any);
  ParamSliders[TRACK_PARAM_VOLUME]->SetEnabled(any);
  ParamSliders[TRACK_PARAM_PAN]->SetEnabled(audio);
  ParamSliders[TRACK_PARAM_GAIN]->SetEnabled(audio);
  EffectsLabel->SetVisible(audio);
  for (TLabel* l : MidiLabels) l->SetVisible(midi);
  ChannelSelector->SetVisible(midi);
  for (TCapButton* b : SoundButtons) b->SetVisible(midi);
  if (EffectList) EffectList->SetVisible(audio);
  if (AddEffectButton) AddEffectButton->SetVisible(audio);
}

// Moves the slider with its handler taken off. Otherwise the move could come back through
// TrackParamChange as a user edit and write an undo record, even in the middle of an undo.
void TTrackPanel::SetSlider(int param, int value) {
  TSkinTrackBar* s = ParamSliders[param];
  TNotifyEvent change = std::move(s->OnChange);
  s->OnChange = nullptr;
  s->SetPosition(value);
  s->OnChange = std::move(change);
}

tagUndoLite* TTrackPanel::LastRecordOf(int code) const {
  const TUndo& h = UndoHistory;
  // The cursor counts the records that are applied, so the latest one is at cursor - 1; at 0 there
  // is nothing to amend.
  if (h.cursor <= 0 || size_t(h.cursor) > h.records.size()) return nullptr;
  tagUndoLite* r = h.records[size_t(h.cursor) - 1];
  // Both the code and the track must match, so a record for another parameter or track in between
  // makes the next change start a new record.
  return r->code == code && r->param1 == TrackKey(ShownKind, ShownIndex) ? r : nullptr;
}

// A continuous change amends the record it began, and one that came back to where it began
// leaves none.
void TTrackPanel::AmendOrAdd(int code, int before, int after) {
  if (tagUndoLite* r = LastRecordOf(code)) {
    // Still an edit: the redo branch goes as with a new record.
    UndoHistory.Truncate(UndoHistory.cursor);
    // The first "before" is kept while amending and the argument is ignored. Volume 100 to 90 adds
    // (100, 90), on to 80 makes it (100, 80), and back to 100 removes the record.
    if (after == AsValue(r->before)) UndoHistory.CancelLast();
    else r->after = AsData(after);
    return;
  }
  UndoHistory.Add(code, TrackKey(ShownKind, ShownIndex), 0, 0, AsData(before), AsData(after));
}

void TTrackPanel::ApplyTrackParam(int param, int value, bool withUndo) {
  TBaseTrack* t = TrackOf(ShownKind, ShownIndex);
  if (!t || param < 0 || param > 2) return;
  // The engine is skipped for a silent track, but the model below takes the value in either case.
  if (!IsTrackSilent(ShownKind, ShownIndex)) {
    if (ShownKind == TRACK_KIND_MIDI) {
      auto* m = static_cast<TMidiTrack*>(t);
      // Scales the slider range for the MIDI engine call, with integer division towards zero: pan
      // 100 gives 63, pan 50 gives 31, gain -50 gives -63. Volume passes unscaled. The audio call
      // takes hundredths as a fraction instead, so -50 becomes -0.5.
      const int v = param == TRACK_PARAM_VOLUME ? value : param == TRACK_PARAM_PAN ? value * 63 / 100 : value * 127 / 100;
      if (::MM_SetMidiTrackParam) ::MM_SetMidiTrackParam(m->group, m->channel, param, int8_t(v));
    } else if (::MM_SetAudioTrackParam) {
      ::MM_SetAudioTrackParam(ShownIndex, param, float(value) / 100.0f);
    }
  }
  int old;
  // The old value is read before it is overwritten, because the undo record needs it.
  if (param == TRACK_PARAM_VOLUME) old = t->volume, t->volume = uint8_t(value);
  else if (param == TRACK_PARAM_PAN) old = t->pan, t->pan = int8_t(value);
  else old = t->gain, t->gain = int8_t(value);
  if (param == TRACK_PARAM_VOLUME && ShownKind == TRACK_KIND_MIDI && Editor)
    Editor->InvalidateVisibleBars(Editor->FindShowTrack(TRACK_KIND_MIDI, ShownIndex) | ROW_TRACKS);
  // In a replay the slider has not moved yet and must follow the model. With undo on, the slider
  // is where the value came from.
  if (!withUndo) return SetSlider(param, value);
  // Relies on the volume, pan and gain codes being consecutive in parameter order; UndoRedo
  // subtracts the same base to get the parameter back.
  AmendOrAdd(UNDO_SET_TRACK_VOLUME + param, old, value);
}

void TTrackPanel::ToggleMuteSolo(int what, bool withUndo) {
  TBaseTrack* t = TrackOf(ShownKind, ShownIndex);
  if (!t || (what != 1 && what != 2)) return;
  // The low two flag bits are the mute and solo state. They are saved before the toggle, so a
  // click that takes 0 to 1 adds (0, 1) and a second click back to 0 cancels that record.
  const int old = t->flags & 3;
  bool turnedOn = false, exclusive = false;
  SetTrackMuteSolo(ShownKind, ShownIndex, what, turnedOn, exclusive);
  SyncTrackControl(what, exclusive);
  // The row's own toggles on the canvas show the same flags.
  if (Editor) Editor->Invalidate();
  if (withUndo) AmendOrAdd(UNDO_SET_TRACK_STATE, old, t->flags & 3);
}

void TTrackPanel::SyncTrackControl(int what, bool exclusive) {
  TBaseTrack* t = TrackOf(ShownKind, ShownIndex);
  // Can be called before the window exists, when there are no controls to update.
  if (!t || !TrackLabel) return;
  if (what == 0) return SetSlider(TRACK_PARAM_VOLUME, t->volume);
  TSMButton* button = what == 1 ? MuteButton : SoloButton;
  button->SetDown(what == 1 ? t->Muted() : t->Soloed());
  if (exclusive) (what == 1 ? SoloButton : MuteButton)->SetDown(false);
}

void TTrackPanel::TrackParamChange(TObject* sender) {
  auto* s = static_cast<TSkinTrackBar*>(sender);
  ApplyTrackParam(s->Tag, s->Position(), true);
}

void TTrackPanel::ChannelChange(TComboBoxItem*, int index) {
  if (ShownKind != TRACK_KIND_MIDI || index < 0 || index > 15) return;
  auto* t = static_cast<TMidiTrack*>(TrackOf(ShownKind, ShownIndex));
  if (!t) return;
  // Read before ReassignTrack, for the undo record.
  const int oldGroup = t->group, oldChannel = t->channel;
  const uint8_t group = SongMidi->AllocateChannel(t->port, uint8_t(index));
  SongMidi->ReassignTrack(ShownIndex, group, uint8_t(index));
  // Uses Add, not AmendOrAdd, so each channel choice is a step of its own. Group goes in the low
  // 16 bits and channel above: group 1 with channel 9 is 589825, which UndoRedo splits again.
  UndoHistory.Add(UNDO_SET_CHANNEL, TrackKey(TRACK_KIND_MIDI, ShownIndex), 0, 0,
                  AsData(oldGroup + oldChannel * 65536), AsData(group + index * 65536));
}

void TTrackPanel::SoundButtonClick(TObject* sender) {
  if (!Editor || !Editor->HandleAllocated()) return;
  const int tag = static_cast<TComponent*>(sender)->Tag;
  // Posted, so the editor handles it after this click has returned. The first argument is 1 for
  // the button with tag 3 and 0 for the other two.
  PostMessageA(Editor->Handle(), UM_REPLACE_TRACK_SOUND, tag == 3 ? 1 : 0, 0);
}

void TTrackPanel::MuteSoloMouseDown(TObject* sender, TMouseButton, TShiftState, int, int) {
  ToggleMuteSolo(static_cast<TSMButton*>(sender)->Type, true);
}

void TTrackPanel::UndoRedo(bool undo) {
  TUndo& h = UndoHistory;
  if (undo ? h.cursor <= 0 : size_t(h.cursor) >= h.records.size()) return;
  // Undo steps down before reading and redo reads before stepping up, so both reach the same
  // record: from cursor 3 undo takes entry 2 and leaves 2, and redo takes entry 2 and leaves 3.
  tagUndoLite* r = undo ? h.records[size_t(--h.cursor)] : h.records[size_t(h.cursor++)];
  // Undoes TrackKey. The cast to unsigned keeps an index of 32768 or more from turning negative in
  // the shift.
  const int kind = r->param1 & 0xFFFF, index = int(uint32_t(r->param1) >> 16);
  const int target = AsValue(undo ? r->before : r->after), current = AsValue(undo ? r->after : r->before);
  if (Editor) {
    if (kind == TRACK_KIND_MIDI && Editor->VerticalLayout) Editor->SetVerticalLayout(false);
    if (kind != ShownKind || index != ShownIndex)
      Editor->SelectTrack(Editor->FindShowTrack(kind, index) - 1, -1, -1, true);
  }
  // Without the editor (or a row for it) the panel still acts on the record's own track.
  if (kind != ShownKind || index != ShownIndex) ShowTrack(kind, index);
  // ShowTrack found no such track, so there is nothing to apply the record to.
  if (kind != ShownKind || index != ShownIndex) return;
  switch (r->code) {
    case UNDO_SET_TRACK_STATE: {
      // The state is replayed by toggling, so a target of 0 needs the button that was on. For a
      // record (0, 1), undo has target 0 and toggles 1 off; redo has target 1 and toggles it on.
      const int want = target != 0 ? target : current;
      ToggleMuteSolo(want, false);
      break;
    }
    case UNDO_SET_TRACK_VOLUME:
    case UNDO_SET_TRACK_PAN:
    case UNDO_SET_TRACK_GAIN:
      ApplyTrackParam(r->code - UNDO_SET_TRACK_VOLUME, target, false);
      break;
    case UNDO_SET_CHANNEL: {
      // Takes group and channel out of the value packed by ChannelChange. The stored group is used
      // again instead of allocating a new one.
      const uint8_t group = uint8_t(target & 0xFF), channel = uint8_t((target >> 16) & 0xFF);
      SongMidi->ReassignTrack(index, group, channel);
      if (ChannelSelector && ChannelSelector->GetDefaultItem() != channel) ChannelSelector->SetDefaultItem(channel);
      break;
    }
    default:
      // Effect records are passed on here, after the switch to their track, because UndoRedoEffect
      // works on the shown one.
      if (r->code >= UNDO_ADD_EFFECT && r->code <= UNDO_SET_EFFECT_PARAMS) UndoRedoEffect(r, undo);
      break;
  }
}
