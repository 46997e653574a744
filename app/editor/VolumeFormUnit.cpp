/*
 * Builds a mixer with one column per song part and carries each change of a slider or box to the
 * engine, the song's model and the undo history. TrackBarChange and CheckBoxChange handle the
 * user's changes and fold repeated ones into the record at the history's cursor; UndoRedo applies
 * such a record the other way and moves the controls with their change events off, so that a
 * replay records nothing. Sliders, Boxes and Labels are parallel arrays, filled by AddColumn and
 * emptied by FormDestroy. The popup takes the mouse capture while the cursor is outside it, which
 * lets it see the outside click that closes it.
 */
#include "VolumeFormUnit.h"

#include <stdexcept>
#include <string>

#include "AudioTrack.h"
#include "FormFields.h"
#include "Globalunit.h"
#include "Messages.h"
#include "Project.h"
#include "Settings.h"
#include "Startup.h"
#include "SkinKit.h"
#include "Undo.h"

using namespace model;

namespace {

// Column k's slider stands at 129 + 52 * k, so the third one is at 233. WMEraseBkgnd draws its
// frames to the same step.
constexpr int kColumnStep = 52;
constexpr int kFirstColumn = 129;

// A level 0.0-1.0 as a slider position.
int P(float v) { return int(v * 100 + 0.5f); }

UnicodeString Decimal(int v) { return vcl::FromUtf8(std::to_string(v)); }

// Undo records keep their values in pointer fields. The number itself is stored there, never an
// address, and -1 survives the way there and back.
void* AsData(int v) { return reinterpret_cast<void*>(intptr_t(v)); }
int AsValue(const void* p) { return int(reinterpret_cast<intptr_t>(p)); }

// The record below the cursor when it is a code-0x00 record of tag, else null.
tagUndoLite* LastVolumeRecord(int tag) {
  const TUndo& h = UndoHistory;
  if (h.cursor <= 0 || size_t(h.cursor) > h.records.size()) return nullptr;
  tagUndoLite* r = h.records[size_t(h.cursor) - 1];
  return r->code == UNDO_SET_VOLUME && r->param1 == tag ? r : nullptr;
}

// Posted, not sent: the main window reacts after the current handler has finished. Without a
// window handle the message is dropped.
void PostToMain(uint32_t msg, WPARAM w, LPARAM l) {
  TCustomForm* main = MainForm ? MainForm : Application->MainForm();
  if (main && main->HandleAllocated()) PostMessageA(main->Handle(), msg, w, l);
}

// Moves a control without its change event.
void SetQuietly(TSkinTrackBar* s, int position) {
  TNotifyEvent change = std::move(s->OnChange);
  // Cleared explicitly because a moved-from handler need not be empty.
  s->OnChange = nullptr;
  s->SetPosition(position);
  s->OnChange = std::move(change);
}

void TickQuietly(TCKBox* b, bool on) {
  TNotifyEvent change = std::move(b->OnChange);
  b->OnChange = nullptr;
  b->SetChecked(on);
  b->OnChange = std::move(change);
}

}  // namespace

TVolumeForm::TVolumeForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_PlayTrackBar", &m_PlayTrackBar}, std::pair{"m_InputTrackBar", &m_InputTrackBar},
                      std::pair{"m_ShowPlay", &m_ShowPlay}, std::pair{"m_ShowInput", &m_ShowInput},
                      std::pair{"m_PlayLabel", &m_PlayLabel}, std::pair{"m_InputLabel", &m_InputLabel});
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target != this) return false;
    if (event == "OnCreate" && handler == "FormCreate") return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (event == "OnDestroy" && handler == "FormDestroy")
      return OnDestroy = [this](TObject* s) { FormDestroy(s); }, true;
    if (event == "OnClose" && handler == "FormClose")
      return OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); }, true;
    if (event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    if (event == "OnShow" && handler == "DoFormShow") return OnShow = [this](TObject* s) { DoFormShow(s); }, true;
    // The form has a method of the same name as the event, so the event needs its class in front.
    if (event == "OnMouseDown" && handler == "OnMouseDown")
      return TControl::OnMouseDown = [this](TObject* s, TMouseButton mb, TShiftState sh, int x, int y) {
        OnMouseDown(s, mb, sh, x, y);
      }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TVolumeForm", b, err)) throw std::runtime_error("TVolumeForm: " + err);
}

// The base class's destructor would run FormDestroy after this part of the form is gone.
TVolumeForm::~TVolumeForm() {
  FormDestroy(this);
  // Keeps the base destructor from calling the handler again on a destroyed part.
  OnDestroy = nullptr;
}

void TVolumeForm::FormCreate(TObject*) {
  // The levels are set before their change events are bound, so opening the mixer sends nothing to
  // the engine.
  m_InputTrackBar->SetPosition(P(RecordVolume));
  m_PlayTrackBar->SetPosition(P(SpeakerVolume));
  m_InputTrackBar->OnChange = [this](TObject* s) { TrackBarChange(s); };
  m_PlayTrackBar->OnChange = [this](TObject* s) { TrackBarChange(s); };
  m_ShowInput->SetCaption(Decimal(m_InputTrackBar->Position()));
  m_ShowPlay->SetCaption(Decimal(m_PlayTrackBar->Position()));
  int x = kFirstColumn;
  // The accompaniment has to be the first column: ColumnOfTag looks for it at index 0 alone.
  if (!SongOpus.stages.empty()) {
    AddColumn(x, MIXER_TAG_ACCOMPANIMENT, P(AccompanimentVolume), !AccompanimentMuted, u"伴奏");
    x += kColumnStep;
  }
  auto track = [&](int i, int number) {
    const TAudioTrack* t = SongAudio->Track(i);
    AddColumn(x, MIXER_TAG_AUDIO_TRACK + i, t->volume, !t->Muted(), u"音轨" + Decimal(number));
    x += kColumnStep;
  };
  // With several tracks, track 0 gets no column and the others are named by their index. A single
  // track is index 0, is shown as number 1, and appears only if it has bars.
  if (SongAudio->Count() > 1)
    for (int i = 1; i < SongAudio->Count(); ++i) track(i, i);
  else if (SongAudio->Track(0)->BarCount() > 0)
    track(0, 1);
  const int c = int(Sliders.size());
  // Three columns widen the client area by 157 pixels.
  if (c > 0) SetClientWidth(ClientWidth() + kColumnStep * c + 1);
  MakeLabelsTransparent(this);
}

// Adds one column at x. Position and check are set before the events are bound, so building a
// column makes no undo record. The controls get a parent but no owner, which leaves their deletion
// to FormDestroy.
void TVolumeForm::AddColumn(int x, int tag, int position, bool on, const UnicodeString& name) {
  auto* s = new TSkinTrackBar(nullptr);
  s->SetParent(this);
  s->SetOrientation(false);
  s->SetBounds(x, 34, 20, 150);
  s->SetMax(100);
  s->Tag = tag;
  s->SetPosition(position);
  s->SetEnabled(on);
  s->OnChange = [this](TObject* o) { TrackBarChange(o); };
  Sliders.push_back(s);
  auto* b = new TCKBox(nullptr);
  b->SetParent(this);
  b->SetBounds(x - 2, 184, 24, 16);
  b->SetCaption(UnicodeString());
  b->SetChecked(on);
  b->OnChange = [this](TObject* o) { CheckBoxChange(o); };
  Boxes.push_back(b);
  const bool accompaniment = tag == MIXER_TAG_ACCOMPANIMENT;
  auto label = [&](int left, int top, int width, int height, const UnicodeString& text) {
    auto* l = new TLabel(nullptr);
    l->SetParent(this);
    l->SetAutoSize(false);
    l->Alignment = taCenter;
    l->SetBounds(left, top, width, height);
    l->SetCaption(text);
    Labels.push_back(l);
  };
  // The order counts: the value goes to Labels[2k] and the name to Labels[2k + 1], and the
  // handlers find the value by that index.
  label(x - 6, 15, 30, 13, Decimal(position));
  label(accompaniment ? x - 1 : x - 6, 209, accompaniment ? 24 : 32, 14, name);
}

int TVolumeForm::ColumnOfTag(int tag) const {
  if (tag == MIXER_TAG_ACCOMPANIMENT) return !Sliders.empty() && Sliders[0]->Tag == tag ? 0 : -1;
  for (size_t k = 0; k < Sliders.size(); ++k)
    if (Sliders[k]->Tag == tag) return int(k);
  return -1;
}

// Finds the column of a slider or a box by its pointer; -1 for any other control.
int TVolumeForm::ColumnOf(TObject* control) const {
  for (size_t k = 0; k < Sliders.size(); ++k)
    if (Sliders[k] == control || Boxes[k] == control) return int(k);
  return -1;
}

// ---- Changes ----

void TVolumeForm::TrackBarChange(TObject* Sender) {
  auto* s = static_cast<TSkinTrackBar*>(Sender);
  const int tag = s->Tag, position = s->Position();
  const float v = float(position) / 100.0f;
  // Tags below 0x10 are passed to the engine as stream numbers as they are. Audio tracks take
  // another call further down, and both engine functions are skipped while their pointers are
  // null.
  if (tag < MIXER_TAG_AUDIO_TRACK && ::MM_SetStreamVolume) ::MM_SetStreamVolume(tag, v);
  TLabel* value = nullptr;
  int old = 0;
  // The two levels aren't part of the song: they return here, before any undo record is made.
  if (tag == MIXER_TAG_PLAYBACK) {
    SpeakerVolume = v;
    m_ShowPlay->SetCaption(Decimal(position));
    return;
  }
  if (tag == MIXER_TAG_RECORD) {
    RecordVolume = v;
    m_ShowInput->SetCaption(Decimal(position));
    return;
  }
  const int k = ColumnOf(s);
  if (k < 0) return;
  value = Labels[size_t(2 * k)];
  if (tag == MIXER_TAG_ACCOMPANIMENT) {
    // Read before the new value overwrites it, for the undo record.
    old = P(AccompanimentVolume);
    AccompanimentVolume = v;
  } else {
    const int n = tag - MIXER_TAG_AUDIO_TRACK;
    TAudioTrack* t = SongAudio->Track(n);
    if (!t) return;
    // A silent track keeps its silence in the engine, but the model still takes the new volume.
    if (!IsTrackSilent(TRACK_KIND_AUDIO, n) && ::MM_SetAudioTrackParam) ::MM_SetAudioTrackParam(n, 0, v);
    old = t->volume;
    t->volume = uint8_t(position);
    PostToMain(UM_TRACK_STATE_CHANGED, n, 0);
  }
  tagUndoLite* r = LastVolumeRecord(tag);
  // A drag reports many positions, so they are merged: 80 to 70 and then to 60 leaves one record,
  // 80 to 60. Going back to 80 cancels the record altogether. A switch record has -1 on one side
  // and isn't merged with. Truncate drops the steps that could have been redone.
  if (r && AsValue(r->before) >= 0 && AsValue(r->after) >= 0) {
    UndoHistory.Truncate(UndoHistory.cursor);
    if (AsValue(r->before) == position) UndoHistory.CancelLast();
    else r->after = AsData(position);
  } else {
    UndoHistory.Add(UNDO_SET_VOLUME, tag, 0, 0, AsData(old), AsData(position));
  }
  value->SetCaption(Decimal(position));
}

void TVolumeForm::CheckBoxChange(TObject* Sender) {
  const int k = ColumnOf(Sender);
  if (k < 0) return;
  TSkinTrackBar* s = Sliders[size_t(k)];
  const bool on = Boxes[size_t(k)]->Checked();
  const int tag = s->Tag;
  // A part that is switched off can't have its slider moved.
  s->SetEnabled(on);
  int before, after;
  if (tag == MIXER_TAG_ACCOMPANIMENT) {
    AccompanimentMuted = !on;
    if (::MM_SetStreamVolume) ::MM_SetStreamVolume(MIXER_TAG_ACCOMPANIMENT, on ? float(s->Position()) / 100.0f : 0.0f);
    // In a switch record -1 stands for off. The accompaniment's other side is its slider position,
    // so switching it off at 70 stores 70 and -1.
    before = on ? -1 : s->Position();
    after = on ? s->Position() : -1;
  } else {
    const int n = tag - MIXER_TAG_AUDIO_TRACK;
    if (!SongAudio->Track(n)) return;
    bool turnedOn = false, exclusive = false;
    SetTrackMuteSolo(TRACK_KIND_AUDIO, n, TRACK_FLAG_MUTE, turnedOn, exclusive);
    PostToMain(UM_TRACK_STATE_CHANGED, n, 1 + (exclusive ? 65536 : 0));
    // For an audio track the side that is on holds the exclusive result, 0 or 1, instead of a
    // volume; UndoRedo picks the flag to replay from it.
    before = on ? -1 : int(exclusive);
    after = on ? int(exclusive) : -1;
  }
  tagUndoLite* r = LastVolumeRecord(tag);
  // A switch that exactly reverses the last record removes it: 70 to -1 followed by -1 to 70
  // leaves nothing to undo.
  if (r && AsValue(r->before) == after && AsValue(r->after) == before) {
    UndoHistory.Truncate(UndoHistory.cursor);
    UndoHistory.CancelLast();
  } else {
    UndoHistory.Add(UNDO_SET_VOLUME, tag, 0, 0, AsData(before), AsData(after));
  }
}

// A record whose tag has no column (the columns were fixed when the mixer opened) sets the
// model and the engine and touches no control. A volume record of a muted track sets the
// model and the slider only: the track is silent, and its box stays as the mute says.
void TVolumeForm::UndoRedo(bool undo) {
  TUndo& h = UndoHistory;
  if (undo ? h.cursor <= 0 : size_t(h.cursor) >= h.records.size()) return;
  // The cursor counts the applied records. From 3, undo takes records[2] and leaves 2; redo then
  // takes records[2] and leaves 3. The cursor has moved before the code is tested, so callers make
  // sure first that the record is of code 0x00.
  tagUndoLite* r = undo ? h.records[size_t(--h.cursor)] : h.records[size_t(h.cursor++)];
  if (r->code != UNDO_SET_VOLUME) return;
  const int tag = r->param1;
  const int target = AsValue(undo ? r->before : r->after);
  // A negative side marks a switch record; with both sides at 0 or above it is a volume change.
  const bool isSwitch = AsValue(r->before) < 0 || AsValue(r->after) < 0;
  const int k = ColumnOfTag(tag);
  TSkinTrackBar* s = k >= 0 ? Sliders[size_t(k)] : nullptr;
  TAudioTrack* t = tag >= MIXER_TAG_AUDIO_TRACK ? SongAudio->Track(tag - MIXER_TAG_AUDIO_TRACK) : nullptr;
  const int n = tag - MIXER_TAG_AUDIO_TRACK;
  if (tag != MIXER_TAG_ACCOMPANIMENT && !t) return;
  const bool mutedVolume = !isSwitch && t && t->Muted();
  if (s && !mutedVolume) {
    s->SetEnabled(target >= 0);
    TickQuietly(Boxes[size_t(k)], target >= 0);
  }
  if (isSwitch) {
    if (tag == MIXER_TAG_ACCOMPANIMENT) {
      AccompanimentMuted = target < 0;
      if (::MM_SetStreamVolume)
        ::MM_SetStreamVolume(MIXER_TAG_ACCOMPANIMENT, target < 0 ? 0.0f : float(target) / 100.0f);
    } else {
      // The stored -1 or 0 goes through the mute flag, and 1 through the solo flag.
      const int what = target <= 0 ? TRACK_FLAG_MUTE : TRACK_FLAG_SOLO;
      bool turnedOn = false, exclusive = false;
      SetTrackMuteSolo(TRACK_KIND_AUDIO, n, what, turnedOn, exclusive);
      PostToMain(UM_TRACK_STATE_CHANGED, n, what + (exclusive ? 65536 : 0));
    }
    return;
  }
  const float v = float(target) / 100.0f;
  if (tag == MIXER_TAG_ACCOMPANIMENT) {
    AccompanimentVolume = v;
    if (::MM_SetStreamVolume) ::MM_SetStreamVolume(MIXER_TAG_ACCOMPANIMENT, v);
  } else {
    if (!t->Muted() && !IsTrackSilent(TRACK_KIND_AUDIO, n) && ::MM_SetAudioTrackParam)
      ::MM_SetAudioTrackParam(n, 0, v);
    t->volume = uint8_t(target);
    PostToMain(UM_TRACK_STATE_CHANGED, n, 0);
  }
  // Without a column the step is complete once the model and the engine have the value.
  if (!s) return;
  // Quietly, or TrackBarChange would take the replay for a new change and alter the history.
  SetQuietly(s, target);
  Labels[size_t(2 * k)]->SetCaption(Decimal(target));
}

// ShowModal runs the message loop that delivers the timer, so the timer has to be set up before
// it. The call returns when the mixer closes. A step already pending keeps its own direction.
void TVolumeForm::ScheduleUndoRedo(bool undo) {
  if (!FUndoTimer) {
    FUndoTimer = new TTimer(this);
    FUndoTimer->SetInterval(100);
    FUndoTimer->Tag = undo ? 1 : 0;
    FUndoTimer->OnTimer = [this](TObject* s) { UndoTimer(s); };
    FUndoTimer->SetEnabled(true);
  }
  ShowModal();
}

void TVolumeForm::UndoTimer(TObject*) {
  if (!FUndoTimer) return;
  // Disabled first so that it fires once. The pointer stays set during the step, which keeps
  // StepPending true and Ctrl+Z ignored until it is done.
  FUndoTimer->SetEnabled(false);
  const bool undo = FUndoTimer->Tag != 0;
  UndoRedo(undo);
  delete FUndoTimer;
  FUndoTimer = nullptr;
}

void TVolumeForm::SetLocked(bool locked) {
  FLocked = locked;
  for (size_t k = 0; k < Sliders.size(); ++k) {
    // Unlocking gives back just the sliders whose box is checked, so a muted part stays disabled.
    Sliders[k]->SetEnabled(!locked && Boxes[k]->Checked());
    Boxes[k]->SetEnabled(!locked);
  }
}

void TVolumeForm::UpdateRecordLevel() {
  // The level came from the engine, so the change event must not send it back.
  SetQuietly(m_InputTrackBar, P(RecordVolume));
  m_ShowInput->SetCaption(Decimal(m_InputTrackBar->Position()));
}

// ---- Keys, mouse and closing ----

void TVolumeForm::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (Key == VK_RETURN) return ClosePopup(mrOk);
  if (Key == VK_ESCAPE) return ClosePopup(mrCancel);
  if (Key != 'Z' || !Shift.Contains(ssCtrl) || FLocked || FUndoTimer) return;
  const TUndo& h = UndoHistory;
  const bool redo = Shift.Contains(ssShift);
  // Undo looks at the record below the cursor, redo at the one on it.
  const int at = redo ? h.cursor : h.cursor - 1;
  if (at < 0 || size_t(at) >= h.records.size()) return;
  // A record of another kind isn't applied here: the mixer closes and the history stays untouched.
  if (h.records[size_t(at)]->code == UNDO_SET_VOLUME) UndoRedo(!redo);
  else ClosePopup(mrCancel);
}

void TVolumeForm::ClosePopup(int result) { SetModalResult(result); }

TPoint TVolumeForm::CursorInClient() const {
  POINT p{};
  GetCursorPos(&p);
  return ScreenToClient(TPoint(p.x, p.y));
}

bool TVolumeForm::StrictlyInside(TPoint p) const {
  // Pixel row and column 0 count as outside: a width of 300 accepts X from 1 to 299.
  return p.X >= 1 && p.X < ClientWidth() && p.Y >= 1 && p.Y < ClientHeight();
}

void TVolumeForm::DoFormShow(TObject*) {
  // With the capture, clicks elsewhere arrive here with coordinates outside the client area. With
  // the cursor inside it is released, so that the sliders and boxes get their own mouse messages.
  FMouseInside = StrictlyInside(CursorInClient());
  if (FMouseInside) ReleaseCapture();
  else SetCapture(Handle());
}

void TVolumeForm::CMMouseEnter(TMessage&) {
  const TPoint p = CursorInClient();
  // The edges count here, unlike in StrictlyInside.
  if (p.X < 0 || p.X > ClientWidth() || p.Y < 0 || p.Y > ClientHeight()) return;
  FMouseInside = true;
  ReleaseCapture();
}

void TVolumeForm::CMMouseLeave(TMessage&) {
  FMouseInside = false;
  // The capture is taken only when the cursor has really left the client area; over a child
  // control it would take the mouse away from that control.
  if (!StrictlyInside(CursorInClient())) SetCapture(Handle());
}

void TVolumeForm::MouseMove(TShiftState Shift, int X, int Y) {
  // While the capture is held, the form itself sees the cursor come back and hands the mouse over
  // to its controls.
  if (GetCapture() == Handle() && StrictlyInside(TPoint(X, Y))) {
    ReleaseCapture();
    FMouseInside = true;
  }
  TForm::MouseMove(Shift, X, Y);
}

void TVolumeForm::OnMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
  // Such coordinates reach the form through the capture, so this is a click beside the popup.
  if (X < 0 || X > ClientWidth() || Y < 0 || Y > ClientHeight()) ClosePopup(mrCancel);
}

void TVolumeForm::WMKillFocus(TMessage& m) {
  // The base class handles the loss of focus before the form may close. With the cursor inside,
  // the popup stays open.
  TForm::Dispatch(m);
  if (!FMouseInside) ClosePopup(mrCancel);
}

void TVolumeForm::WMEraseBkgnd(TMessage& m) {
  TCanvas c;
  c.SetHandle(reinterpret_cast<HDC>(m.WParam));
  const int W = ClientWidth(), H = ClientHeight(), cols = int(Sliders.size());
  c.Brush()->Style = bsSolid;
  c.Brush()->Color = RGB(65, 70, 77);
  c.FillRect(TRect(0, 0, W, H));
  c.Brush()->Color = RGB(145, 156, 170);
  c.FrameRect(TRect(0, 0, W, H));
  c.Pen()->Color = RGB(43, 47, 50);
  c.Brush()->Color = RGB(58, 63, 69);
  c.RoundRect(10, 10, 110, H - 10, 5, 5);
  c.MoveTo(60, 15);
  c.LineTo(60, H - 15);
  if (cols > 0) {
    // Three columns put the right edge at 52 * 3 + 111 = 267, with dividers at 165 and 217.
    c.RoundRect(115, 10, 52 * cols + 111, H - 10, 5, 5);
    for (int i = 1; i <= cols - 1; ++i) {
      c.MoveTo(165 + 52 * (i - 1), 15);
      c.LineTo(165 + 52 * (i - 1), H - 15);
    }
  }
  // Reports the background as erased, so that Windows doesn't paint over it.
  m.Result = 1;
}

void TVolumeForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Returns at once because WMKillFocus calls the base class itself; the two mouse messages go
    // on to it below.
    case WM_KILLFOCUS: return WMKillFocus(m);
    case WM_ERASEBKGND: return WMEraseBkgnd(m);
    case CM_MOUSEENTER: CMMouseEnter(m); break;
    case CM_MOUSELEAVE: CMMouseLeave(m); break;
    default: break;
  }
  TForm::Dispatch(m);
}

// Posting lets this handler return before the main window acts on the message.
void TVolumeForm::FormClose(TObject*, TCloseAction&) { PostToMain(UM_SHOW_MIXER, 0, 0); }

// The pending step sets a column's slider and box: it runs while the columns still exist.
void TVolumeForm::FormDestroy(TObject*) {
  // Both the destroy event and the destructor lead here; the second call finds the flag and does
  // nothing.
  if (FFreeingColumns) return;
  FFreeingColumns = true;
  // A step still waiting is carried out now, not lost. A disabled timer means UndoTimer is already
  // running it.
  if (FUndoTimer && FUndoTimer->Enabled()) UndoTimer(FUndoTimer);
  delete FUndoTimer;
  FUndoTimer = nullptr;
  for (TSkinTrackBar* s : Sliders) delete s;
  for (TCKBox* b : Boxes) delete b;
  for (TLabel* l : Labels) delete l;
  Sliders.clear();
  Boxes.clear();
  Labels.clear();
}
