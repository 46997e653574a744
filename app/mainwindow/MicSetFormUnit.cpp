/*
 * Lets the user try out audio devices live and either keep or undo the result. FormCreate copies
 * the saved devices into the form's four working values, sorts the engine's devices by driver
 * kind, fills the selectors and starts an input test. A selector's handler then passes copies of
 * the four values through SetDevices, which stops the test, stores what comes back, refills the
 * dependent selectors where needed and ends in AfterChange, which restarts the test or reports the
 * error. OkClick copies the working values to the settings; FormClose, on any other result, sends
 * the settings back to the engine.
 */
#include "MicSetFormUnit.h"

#include <cstdio>
#include <stdexcept>

#include "FormFields.h"
#include "Globalunit.h"
#include "MessageFormUnit.h"
#include "SkinKit.h"
#include "Text.h"

namespace {
// Also the size of the channel and input arrays, so the counts returned for those are cut to it as
// well.
constexpr int kMaxDevices = 20;
// The stream whose volume and latency this form sets and reads during the test.
constexpr int kRecordStream = 1;
constexpr int kMidiPrograms = 112;  // General MIDI programs 0 to 111: the playable ones
constexpr unsigned kLatencyPeriod = 250;
const char16_t* const kNoLatency = u"---- ms";

// Keeps bits 16 to 19: 0x20003 gives 0x20000, ASIO. For -1 it gives 0xF0000, which equals none of
// the kind constants.
int KindOf(int device) { return device & DEVICE_KIND_MASK; }
// The sign test comes first because -1 stands for no device and must not count as one of any kind.
bool IsKind(int device, int kind) { return device >= 0 && KindOf(device) == kind; }

UnicodeString NumberText(int v) { return vcl::FromUtf8(std::to_string(v)); }

// The first entry of a list flagged as the system's default of its kind, -1 when none is.
int FirstDefault(const TMicSetForm::DeviceList& list) {
  // Several entries may carry the flag; the first in the engine's order wins.
  for (const auto& d : list)
    if (d->flags & MM_DEVICE_DEFAULT) return int(d->id);
  return -1;
}

// The pointer returned is borrowed from the list and dies when FormClose clears it. A null result
// means the identifier is not listed.
const tagDeviceInfo* Find(const TMicSetForm::DeviceList& list, int device) {
  for (const auto& d : list)
    if (int(d->id) == device) return d.get();
  return nullptr;
}

// The devices of a list, each entry carrying its identifier, the chosen one selected (none when
// it is not there); the common list's "Default" is the system's default device.
void ListDevices(TComboBoxComponent* cb, const TMicSetForm::DeviceList& list, bool common, int chosen) {
  // Stays -1 when the chosen device is not in the list, for instance after it was unplugged, so no
  // entry is selected.
  int selected = -1;
  for (const auto& d : list) {
    std::string name = hm::FieldText(d->name, sizeof d->name);
    TComboBoxItem* item = cb->AddItem(common && name == "Default" ? u"系统默认设备" : AnsiToWide(name));
    // The whole identifier, kind bits included, travels with the entry; PlayDevChange and
    // RecDevChange read it back from the sender instead of using the index.
    item->m_data = int32_t(d->id);
    if (int(d->id) == chosen) selected = cb->GetItemsCount() - 1;
  }
  cb->SetDefaultItem(selected);
}

// A selector without entries shows nothing and takes no clicks.
void EnableByItems(TComboBoxComponent* cb) {
  // Runs at the end of each Fill method, once the entries are final.
  cb->SetEnabled(cb->GetItemsCount() > 0);
  if (cb->GetItemsCount() == 0) cb->SetDefaultItem(-1);
}
}  // namespace

TMicSetForm::TMicSetForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(
      std::pair{"m_panGeneral", &m_panGeneral}, std::pair{"m_lblType", &m_lblType}, std::pair{"m_rbCommon", &m_rbCommon},
      std::pair{"m_rbASIO", &m_rbASIO}, std::pair{"m_rbWASAPI", &m_rbWASAPI}, std::pair{"m_ckMIDI", &m_ckMIDI},
      std::pair{"m_lblPlayback", &m_lblPlayback}, std::pair{"m_cbPlayDev", &m_cbPlayDev},
      std::pair{"m_lblOutput", &m_lblOutput}, std::pair{"m_cbOutput", &m_cbOutput}, std::pair{"m_lblASIO", &m_lblASIO},
      std::pair{"m_lblRecord", &m_lblRecord}, std::pair{"m_cbRecDev", &m_cbRecDev}, std::pair{"m_lblInput", &m_lblInput},
      std::pair{"m_cbInput", &m_cbInput}, std::pair{"m_lblLatency", &m_lblLatency},
      std::pair{"m_lblLatencyTime", &m_lblLatencyTime}, std::pair{"m_lblVolume", &m_lblVolume},
      std::pair{"m_tbVolume", &m_tbVolume}, std::pair{"m_ckAuto", &m_ckAuto}, std::pair{"m_ckMoniter", &m_ckMoniter},
      std::pair{"m_lblHint", &m_lblHint}, std::pair{"m_lblHintMsg", &m_lblHintMsg}, std::pair{"m_btnOk", &m_btnOk},
      std::pair{"m_btnCanel", &m_btnCanel});
  // The binder's connect callback attaches nothing; the events are assigned by hand below.
  b.connect = [](TComponent*, const std::string&, const std::string&) { return false; };
  std::string err;
  // The lines that follow use the bound controls without null checks, so a failed layout has to
  // stop construction here.
  if (!controls::LoadFormLayout(this, "TMicSetForm", b, err)) throw std::runtime_error("TMicSetForm: " + err);
  SetCaption(m_panGeneral->Caption());
  for (TRadioBtn* r : {m_rbCommon, m_rbASIO, m_rbWASAPI}) r->OnClick = [this](TObject* s) { DevTypeClick(s); };
  m_ckMIDI->OnClick = [this](TObject* s) { MIDIInputClick(s); };
  m_cbPlayDev->OnChange = [this](TComboBoxItem* s, int i) { PlayDevChange(s, i); };
  m_cbOutput->OnChange = [this](TComboBoxItem* s, int i) { OutputChange(s, i); };
  m_cbRecDev->OnChange = [this](TComboBoxItem* s, int i) { RecDevChange(s, i); };
  m_cbInput->OnChange = [this](TComboBoxItem* s, int i) { InputChange(s, i); };
  m_lblASIO->OnClick = [this](TObject* s) { ASIOClick(s); };
  m_ckAuto->OnClick = [this](TObject* s) { AutoChange(s); };
  m_ckMoniter->OnClick = [this](TObject* s) { MoniterChange(s); };
  m_btnOk->OnClick = [this](TObject* s) { OkClick(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  // Comes last because it fills the controls bound above and may already start the input test.
  FormCreate(this);
}

TMicSetForm::~TMicSetForm() {
  // Closed without FormClose (never shown modally): the engine stops posting to this window.
  if (!FClosing && mLatencyTimer) SetRecordTest(false);
}

// The order matters: working values first, then the device lists, then the completion of missing
// devices, then the selectors that show the result, and finally the timer and test that depend on
// all of them.
void TMicSetForm::FormCreate(TObject*) {
  MakeLabelsTransparent(this);
  m_panGeneral->Font()->SetSize(FontSize9);
  for (TComboBoxComponent* cb : {m_cbPlayDev, m_cbOutput, m_cbRecDev, m_cbInput}) cb->SetFont(u"Tahoma", FontSize9);
  for (TControl* c : std::initializer_list<TControl*>{m_ckAuto, m_ckMoniter, m_rbCommon}) c->Font()->SetSize(FontSize9);
  for (TControl* c : std::initializer_list<TControl*>{m_rbASIO, m_rbWASAPI, m_ckMIDI}) c->Font()->SetSize(FontSize8);
  m_btnOk->SetFontSize(FontSize9);
  m_btnCanel->SetFontSize(FontSize9);

  m_ckAuto->SetChecked(RecordAutoAdjust);
  m_ckMoniter->SetChecked(RecordMonitor);
  // Working copies: the globals keep the saved choice until OkClick, which is what lets FormClose
  // go back to it.
  mPlaybackDevice = PlaybackDevice;
  mPlaybackOutput = PlaybackOutput;
  mRecordDevice = RecordDevice;
  mRecordInput = RecordInput;

  tagDeviceInfo devices[kMaxDevices] = {};
  int n = MM_GetPlaybackDeviceInfo(kMaxDevices, devices);
  // The count is bounded by the array size too, so a larger return value does not read past the
  // end.
  for (int i = 0; i < n && i < kMaxDevices; ++i) {
    int kind = KindOf(int(devices[i].id));
    // A kind that is neither WASAPI nor ASIO lands in the common list.
    DeviceList& to = kind == DEVICE_KIND_WASAPI ? mWasapiPlayback : kind == DEVICE_KIND_ASIO ? mAsioPlayback : mCommonPlayback;
    // Each entry is a copy, because the same array is filled again with the recording devices
    // below.
    to.push_back(std::make_unique<tagDeviceInfo>(devices[i]));
  }
  n = MM_GetRecordDeviceInfo(kMaxDevices, devices);
  for (int i = 0; i < n && i < kMaxDevices; ++i) {
    int kind = KindOf(int(devices[i].id));
    // There is no ASIO list for recording; an ASIO recording device is looked up among the
    // playback drivers instead.
    DeviceList& to = kind == DEVICE_KIND_WASAPI ? mWasapiRecord : kind == DEVICE_KIND_MIDI_IN ? mMidiInputs : mCommonRecord;
    to.push_back(std::make_unique<tagDeviceInfo>(devices[i]));
  }
  m_rbCommon->SetEnabled(!mCommonPlayback.empty());
  m_rbASIO->SetEnabled(!mAsioPlayback.empty());
  m_rbWASAPI->SetEnabled(!mWasapiPlayback.empty());
  m_ckMIDI->SetEnabled(!mMidiInputs.empty());

  // Missing devices are completed with the system's defaults.
  bool completePlayback = mPlaybackDevice < 0 && !mCommonPlayback.empty();
  // A missing recording device is completed only beside a common or WASAPI playback device that
  // has recording devices of its own kind. With ASIO playback it stays missing here.
  bool completeRecord = mRecordDevice < 0 && ((IsKind(mPlaybackDevice, DEVICE_KIND_COMMON) && !mCommonRecord.empty()) ||
                                              (IsKind(mPlaybackDevice, DEVICE_KIND_WASAPI) && !mWasapiRecord.empty()));
  // The four values go in by address and may come back changed, so the buttons and selectors below
  // are set after this call.
  if (completePlayback || completeRecord) MM_SetIODevice(&mPlaybackDevice, &mPlaybackOutput, &mRecordDevice, &mRecordInput);

  // With no playback device (-1) all three buttons end up unchecked, since IsKind refuses negative
  // identifiers.
  m_rbCommon->SetChecked(IsKind(mPlaybackDevice, DEVICE_KIND_COMMON));
  m_rbASIO->SetChecked(IsKind(mPlaybackDevice, DEVICE_KIND_ASIO));
  m_rbWASAPI->SetChecked(IsKind(mPlaybackDevice, DEVICE_KIND_WASAPI));
  m_ckMIDI->SetChecked(IsKind(mRecordDevice, DEVICE_KIND_MIDI_IN));

  // FillInputs reads the selection of the recording selector, so it has to come after
  // FillRecordDevices.
  FillPlaybackDevices();
  FillOutputs();
  FillRecordDevices();
  FillInputs();

  // Created disabled: SetRecordTest switches it on when a test starts and off when it stops.
  // FormClose deletes it ahead of the form.
  mLatencyTimer = new TTimer(this);
  mLatencyTimer->SetEnabled(false);
  mLatencyTimer->SetInterval(kLatencyPeriod);
  mLatencyTimer->SetOnTimer([this](TObject* s) { ShowRecordLatency(s); });
  // The level is a fraction and the bar works in hundredths, so 0.5 is shown as 50. The bar has no
  // change handler yet, so placing it here does not count as the user moving it.
  int volume = int(RecordVolume * 100);
  m_tbVolume->SetPosition(volume);
  m_tbVolume->SetHint(NumberText(m_tbVolume->Position()));
  // The test needs both ends; with either device missing it is not started and the level bar is
  // switched off.
  if (mPlaybackDevice >= 0 && mRecordDevice >= 0) SetRecordTest(true);
  else m_tbVolume->SetEnabled(false);
}

// Anything that is not WASAPI or ASIO, -1 included, yields the common list, so callers check for a
// negative device first.
const TMicSetForm::DeviceList& TMicSetForm::PlaybackListOf(int device) const {
  int kind = KindOf(device);
  return kind == DEVICE_KIND_WASAPI ? mWasapiPlayback : kind == DEVICE_KIND_ASIO ? mAsioPlayback : mCommonPlayback;
}

// An ASIO identifier would fall through to the common list; callers deal with that kind before
// asking.
const TMicSetForm::DeviceList& TMicSetForm::RecordListOf(int device) const {
  int kind = KindOf(device);
  return kind == DEVICE_KIND_WASAPI ? mWasapiRecord : kind == DEVICE_KIND_MIDI_IN ? mMidiInputs : mCommonRecord;
}

void TMicSetForm::FillPlaybackDevices() {
  m_cbPlayDev->Clear();
  // Shows the devices of the current driver kind alone; changing the kind goes through
  // DevTypeClick. Without a device the selector stays empty and is disabled.
  if (mPlaybackDevice >= 0) {
    const DeviceList& list = PlaybackListOf(mPlaybackDevice);
    // Comparing addresses tells whether this is the common list, the one where "Default" gets its
    // translated caption.
    ListDevices(m_cbPlayDev, list, &list == &mCommonPlayback, mPlaybackDevice);
  }
  EnableByItems(m_cbPlayDev);
}

void TMicSetForm::FillRecordDevices() {
  m_cbRecDev->Clear();
  // The selector then holds that single driver, so there is nothing else to pick; if it is not
  // found, the selector is left empty and disabled.
  if (IsKind(mRecordDevice, DEVICE_KIND_ASIO)) {
    // An ASIO driver records on its own playback device.
    if (const tagDeviceInfo* d = Find(mAsioPlayback, mRecordDevice)) {
      m_cbRecDev->AddItem(AnsiToWide(hm::FieldText(d->name, sizeof d->name)))->m_data = int32_t(d->id);
      m_cbRecDev->SetDefaultItem(0);
    }
  } else if (mRecordDevice >= 0) {
    const DeviceList& list = RecordListOf(mRecordDevice);
    ListDevices(m_cbRecDev, list, &list == &mCommonRecord, mRecordDevice);
  }
  EnableByItems(m_cbRecDev);
}

// For ASIO, mPlaybackOutput is a channel number while the selector counts pairs. With 8 channels
// and output 4, the entries stand for channels 0, 2, 4 and 6, and 4 / 2 selects entry 2.
// OutputChange does the reverse by doubling the index.
void TMicSetForm::FillOutputs() {
  m_cbOutput->Clear();
  if (IsKind(mPlaybackDevice, DEVICE_KIND_ASIO)) {
    m_lblASIO->Show();
    AudioChannelInfo channels[kMaxDevices] = {};
    int n = MM_GetPlaybackOutputInfo(kMaxDevices, channels);
    n = n > kMaxDevices ? kMaxDevices : n;
    // A saved output outside the current range falls back to channel 0, or to -1 when the driver
    // reports no channels; the corrected value is stored below.
    int s = mPlaybackOutput >= 0 && mPlaybackOutput < n ? mPlaybackOutput : n > 0 ? 0 : -1;
    // One entry per pair of channels.
    for (int i = 0; i < n; i += 2) m_cbOutput->AddItem(AnsiToWide(hm::FieldText(channels[i].name, sizeof channels[i].name)));
    m_cbOutput->SetDefaultItem(s < 0 ? -1 : s / 2);
    m_lblASIO->SetEnabled(s >= 0);
    mPlaybackOutput = s;
  } else {
    // Other kinds offer one fixed entry and leave mPlaybackOutput as it is.
    m_lblASIO->Hide();
    m_cbOutput->AddItem(u"默认输出");
    m_cbOutput->SetDefaultItem(0);
  }
  EnableByItems(m_cbOutput);
}

// mRecordInput has two meanings: a program number while a MIDI input records, otherwise an index
// into the device's inputs. This method switches captions, boxes and entries to suit the current
// recording device.
void TMicSetForm::FillInputs() {
  m_cbInput->Clear();
  if (IsKind(mRecordDevice, DEVICE_KIND_MIDI_IN)) {
    // A MIDI input sounds with an instrument in place of an input.
    m_ckAuto->Hide();
    m_ckMoniter->Hide();
    m_lblInput->SetCaption(u"乐器音色：");
    for (int p = 0; p < kMidiPrograms; ++p) m_cbInput->AddItem(GmInstrumentNames[p]);
    // A program outside 0 to 111 selects nothing, and unlike the other branch this one does not
    // rewrite mRecordInput.
    m_cbInput->SetDefaultItem(mRecordInput >= 0 && mRecordInput < kMidiPrograms ? mRecordInput : -1);
  } else {
    m_ckAuto->Show();
    m_ckMoniter->Show();
    m_lblInput->SetCaption(u"录音输入：");
    int chosen = -1;
    // Without a selected recording device no inputs are asked for; the list stays empty and
    // mRecordInput becomes -1.
    if (m_cbRecDev->GetDefaultItem() >= 0) {
      AudioChannelInfo inputs[kMaxDevices] = {};
      int n = MM_GetRecordInputInfo(kMaxDevices, inputs);
      n = n > kMaxDevices ? kMaxDevices : n;
      int s = mRecordInput >= 0 && mRecordInput < n ? mRecordInput : -1;
      // A device that reports no inputs gets one placeholder entry while mRecordInput stays -1.
      // With ASIO playback the list is left empty instead, which disables the selector and the
      // level bar.
      if (n < 1 && !IsKind(mPlaybackDevice, DEVICE_KIND_ASIO)) {
        m_cbInput->AddItem(u"默认输入");
        m_cbInput->SetDefaultItem(0);
      } else if (n >= 1) {
        for (int i = 0; i < n; ++i) m_cbInput->AddItem(AnsiToWide(hm::FieldText(inputs[i].name, sizeof inputs[i].name)));
        // An input that no longer exists falls back to the first: with 3 inputs and a saved 5,
        // entry 0 is selected and stored.
        chosen = s >= 0 ? s : 0;
        m_cbInput->SetDefaultItem(chosen);
      }
    }
    mRecordInput = chosen;
  }
  // A first setting; SetRecordTest decides again when a test is started or stopped.
  m_tbVolume->SetEnabled(m_cbInput->GetItemsCount() > 0);
  EnableByItems(m_cbInput);
}

// Moves the bar for the program rather than the user. The handler is taken out meanwhile because
// VolumeChange would treat the move as a manual level, uncheck the automatic box and send the
// level to the engine.
void TMicSetForm::MoveVolumeQuietly(int v) {
  TNotifyEvent handler = std::move(m_tbVolume->OnChange);
  m_tbVolume->OnChange = nullptr;
  m_tbVolume->SetPosition(v);
  m_tbVolume->SetHint(NumberText(m_tbVolume->Position()));
  m_tbVolume->OnChange = std::move(handler);
}

// Keeps the engine's test, the latency timer, the level bar and the latency text in step. Stopping
// is harmless when no test runs on the form's side, so SetDevices does it before each switch.
void TMicSetForm::SetRecordTest(bool on) {
  if (!on) {
    if (mLatencyTimer) mLatencyTimer->SetEnabled(false);
    MM_Stop();
    m_tbVolume->SetEnabled(false);
    m_lblLatencyTime->SetCaption(kNoLatency);
    return;
  }
  // The window handle lets the engine report levels back, which arrive as UM_RECORD_VOLUME in
  // Dispatch.
  int r = MM_RecordTest(Handle());
  if (r != 0) {
    // A failed start leaves the controls in the same state as a stopped test, then tells the
    // reason.
    if (mLatencyTimer) mLatencyTimer->SetEnabled(false);
    m_tbVolume->SetEnabled(false);
    m_lblLatencyTime->SetCaption(kNoLatency);
    ShowDeviceError(r);
    return;
  }
  if (m_ckAuto->Checked()) {
    // The automatic level starts from the top and comes down as the input asks.
    MoveVolumeQuietly(100);
    MM_SetStreamVolume(kRecordStream, 1.0f);
  }
  m_tbVolume->SetEnabled(true);
  // The handler is first attached here, after the bar has its starting position. It remains
  // attached afterwards, hence MoveVolumeQuietly for later moves by the program.
  m_tbVolume->OnChange = [this](TObject* s) { VolumeChange(s); };
  if (mLatencyTimer) mLatencyTimer->SetEnabled(true);
  m_lblLatencyTime->SetCaption(u"0.0 ms");
}

void TMicSetForm::ShowRecordLatency(TObject*) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", MM_GetLatency(kRecordStream));
  m_lblLatencyTime->SetCaption(AnsiToWide(text));
}

// The code packs two results: input in the low 16 bits, output in the high 16. For 0x2E0000 the
// low half is 0 and the high half 46, so the message names the output as held by another program.
void TMicSetForm::ShowDeviceError(int code) {
  int low = code & 0xFFFF, high = (code >> 16) & 0xFFFF;
  // The input's error decides the wording when both halves are set.
  int e = low > 0 ? low : high;
  UnicodeString text;
  if (e == 1) {
    text = u"内存空间不足。";
  } else {
    // A side is named only when its selector has entries. If that leaves neither named, the text
    // stays empty and no message appears.
    if (low > 1 && m_cbInput->GetItemsCount() > 0) text += u"输入";
    if (high > 1 && m_cbOutput->GetItemsCount() > 0) text += u"输出";
  }
  if (text.empty()) return;
  text += e == 46 ? u"设备被其它程序独占。" : e == 37 ? u"设备无法打开。" : (e == 3 || e == 23) ? u"设备无效。" : u"设备启动失败。";
  if (MessageForm) MessageForm->ShowMessageBox(text, 0x10, u"");
}

// The test is stopped first so that the devices are not switched underneath it. It is not
// restarted here: callers store the returned values, refill their selectors and then leave that to
// AfterChange.
int TMicSetForm::SetDevices(int* play, int* output, int* record, int* input) {
  SetRecordTest(false);
  // The previous cursor is kept and put back rather than assuming the default one.
  TCursor before = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  int r = MM_SetIODevice(play, output, record, input);
  Screen->SetCursor(before);
  return r;
}

// The stop in SetDevices disabled the level bar. With volumeFollows it is enabled again on success
// even if no test follows; otherwise it keeps the state FillInputs gave it. A restarted test has
// the last word.
void TMicSetForm::AfterChange(int result, bool restartTest, bool volumeFollows) {
  if (volumeFollows) m_tbVolume->SetEnabled(result == 0);
  if (result == 0) {
    if (restartTest) SetRecordTest(true);
  } else {
    ShowDeviceError(result);
  }
}

void TMicSetForm::PlayDevChange(TComboBoxItem* Sender, int) {
  int device = Sender->m_data;
  // Picking the current device again must not interrupt the running test.
  if (device == mPlaybackDevice) return;
  bool asio = IsKind(device, DEVICE_KIND_ASIO);
  int p = device, o = -1, r = mRecordDevice, i = mRecordInput;
  // An ASIO driver records on itself, so the recording device moves along with playback, unless a
  // MIDI input is in use, which is kept.
  if (!m_ckMIDI->Checked() && asio) r = device, i = -1;
  int result = SetDevices(&p, &o, &r, &i);
  // The returned values are stored even on failure, so the form follows what the engine reports.
  mPlaybackDevice = p, mPlaybackOutput = o, mRecordDevice = r, mRecordInput = i;
  if (asio) {
    // Channels belong to the driver, so a new ASIO driver needs new output entries, and new
    // recording entries when it records too.
    FillOutputs();
    if (!m_ckMIDI->Checked()) {
      FillRecordDevices();
      FillInputs();
    }
  }
  AfterChange(result, mRecordDevice >= 0, true);
}

void TMicSetForm::OutputChange(TComboBoxItem*, int Index) {
  // Outputs can be chosen with ASIO alone. Entry 2 means channel 4, so the doubled index is
  // compared with the stored channel.
  if (!m_rbASIO->Checked() || 2 * Index == mPlaybackOutput) return;
  int p = mPlaybackDevice, o = 2 * Index, r = mRecordDevice, i = mRecordInput;
  int result = SetDevices(&p, &o, &r, &i);
  mPlaybackDevice = p, mPlaybackOutput = o, mRecordDevice = r, mRecordInput = i;
  AfterChange(result, mRecordDevice >= 0, true);
}

void TMicSetForm::RecDevChange(TComboBoxItem* Sender, int) {
  int device = Sender->m_data;
  if (device == mRecordDevice) return;
  // A MIDI input starts with program 0; an audio device starts without a chosen input, and
  // FillInputs then takes its first one.
  int p = mPlaybackDevice, o = mPlaybackOutput, r = device, i = IsKind(device, DEVICE_KIND_MIDI_IN) ? 0 : -1;
  int result = SetDevices(&p, &o, &r, &i);
  mPlaybackDevice = p, mPlaybackOutput = o, mRecordDevice = r, mRecordInput = i;
  // Must follow SetDevices: the input query takes no device argument, so it cannot be asked about
  // a device before the switch.
  FillInputs();
  AfterChange(result, mRecordDevice >= 0, true);
}

void TMicSetForm::InputChange(TComboBoxItem*, int Index) {
  // WASAPI recording takes no input choice here. With the MIDI box checked the index is an
  // instrument, which is accepted under any driver kind.
  if ((m_rbWASAPI->Checked() && !m_ckMIDI->Checked()) || Index == mRecordInput) return;
  int p = mPlaybackDevice, o = mPlaybackOutput, r = mRecordDevice, i = Index;
  int result = SetDevices(&p, &o, &r, &i);
  mRecordInput = i;
  AfterChange(result, true, true);
}

// Switches the driver kind and looks for fitting devices: the first driver for ASIO, the flagged
// default for the other kinds. A MIDI input in use is carried over, since it does not depend on
// the playback kind.
void TMicSetForm::DevTypeClick(TObject*) {
  int kind = m_rbASIO->Checked() ? DEVICE_KIND_ASIO : m_rbWASAPI->Checked() ? DEVICE_KIND_WASAPI : DEVICE_KIND_COMMON;
  if (IsKind(mPlaybackDevice, kind)) return;
  int p = -1, o = -1, r = -1, i = -1;
  if (m_ckMIDI->Checked()) r = mRecordDevice, i = mRecordInput;
  if (kind == DEVICE_KIND_ASIO) {
    p = mAsioPlayback.empty() ? -1 : int(mAsioPlayback.front()->id);
    if (r < 0) r = p;
  } else {
    bool wasapi = kind == DEVICE_KIND_WASAPI;
    p = FirstDefault(wasapi ? mWasapiPlayback : mCommonPlayback);
    if (r < 0) r = FirstDefault(wasapi ? mWasapiRecord : mCommonRecord);
  }
  // Stored before the call so that the requested kind remains if the engine hands back a negative
  // device; the lists below are chosen by this value.
  mPlaybackDevice = p, mPlaybackOutput = o;
  int result = SetDevices(&p, &o, &r, &i);
  // A playback device the engine could not open leaves the choice on show.
  if (p >= 0) mPlaybackDevice = p, mPlaybackOutput = o;
  mRecordDevice = r, mRecordInput = i;
  FillPlaybackDevices();
  FillOutputs();
  FillRecordDevices();
  FillInputs();
  // The test restarts only when FillInputs left something to record from, which the selector's
  // enabled state tells.
  AfterChange(result, m_cbInput->Enabled(), false);
}

void TMicSetForm::MIDIInputClick(TObject*) {
  bool midi = m_ckMIDI->Checked();
  // Nothing to do when the box already agrees with the recording device in use.
  if (midi == IsKind(mRecordDevice, DEVICE_KIND_MIDI_IN)) return;
  int p = mPlaybackDevice, o = mPlaybackOutput, r = -1, i = -1;
  if (midi) {
    r = mMidiInputs.empty() ? -1 : int(mMidiInputs.front()->id);
    // Here the input value is the instrument, starting at program 0.
    i = 0;
  } else if (IsKind(p, DEVICE_KIND_ASIO)) {
    // Without MIDI, ASIO goes back to recording on its own playback driver.
    r = p;
  } else {
    // The system's default recording device of the kind; without one, none (the engine's own
    // default), never the bare kind value.
    r = FirstDefault(IsKind(p, DEVICE_KIND_WASAPI) ? mWasapiRecord : mCommonRecord);
  }
  int result = SetDevices(&p, &o, &r, &i);
  mPlaybackDevice = p, mPlaybackOutput = o, mRecordDevice = r, mRecordInput = i;
  FillRecordDevices();
  FillInputs();
  AfterChange(result, mRecordDevice >= 0, false);
}

void TMicSetForm::ASIOClick(TObject*) {
  // The menu is built anew on each click; deleting the null pointer of the first click does
  // nothing.
  delete mAsioMenu;
  mAsioMenu = new TMenuPanel(this, 0);
  mAsioMenu->SetParent(m_panGeneral);
  mAsioMenu->AddItem(u"显示面板", u"", [this](int32_t t) { ShowAsioPanelClick(t); }, 0, nullptr);
  mAsioMenu->AddItem(u"重启设备", u"", [this](int32_t t) { RestartAsioClick(t); }, 1, nullptr);
  mAsioMenu->SetWidth(m_lblASIO->Width());
  mAsioMenu->Popup(m_lblASIO->Left(), m_lblASIO->Top() + m_lblASIO->Height());
}

void TMicSetForm::ShowAsioPanelClick(int) {
  if (IsKind(mPlaybackDevice, DEVICE_KIND_ASIO)) MM_ShowAsioPanel();
}

void TMicSetForm::RestartAsioClick(int) {
  if (!IsKind(mPlaybackDevice, DEVICE_KIND_ASIO) || MM_RestartAsioDevice() != 0) return;
  // The channel entries are read again because they come from the driver that has just restarted.
  FillOutputs();
  FillInputs();
}

void TMicSetForm::VolumeChange(TObject*) {
  if (mRecordDevice < 0) return;
  m_tbVolume->SetHint(NumberText(m_tbVolume->Position()));
  // With a MIDI input the automatic box is hidden, and its state is then left alone.
  if (m_ckAuto->Visible() && m_ckAuto->Checked()) {
    // A level the user sets is no longer the automatic one.
    m_ckAuto->SetChecked(false);
    MM_SetRecordAutoAdjust(0);
  }
  MM_SetStreamVolume(kRecordStream, float(m_tbVolume->Position() / 100.0));
}

// Acts on the engine at once; the saved flag changes in OkClick, and FormClose compares the box
// with it to undo this.
void TMicSetForm::AutoChange(TObject*) { MM_SetRecordAutoAdjust(m_ckAuto->Checked() ? 1 : 0); }

void TMicSetForm::MoniterChange(TObject*) { MM_SetRecordMoniter(m_ckMoniter->Checked() ? 1 : 0); }

// Runs before the form closes, so FormClose finds the settings already up to date. A device name
// is rewritten only when the device is found in its list; otherwise the earlier name stays.
void TMicSetForm::OkClick(TObject*) {
  PlaybackDevice = mPlaybackDevice;
  PlaybackOutput = mPlaybackOutput;
  RecordDevice = mRecordDevice;
  RecordInput = mRecordInput;
  const tagDeviceInfo* play = mPlaybackDevice >= 0 ? Find(PlaybackListOf(mPlaybackDevice), mPlaybackDevice) : nullptr;
  if (play) hm::CopyToField(PlaybackDeviceName, sizeof PlaybackDeviceName, hm::FieldText(play->name, sizeof play->name));
  if (mRecordDevice >= 0) {
    // An ASIO driver records on the playback device, under its name.
    const tagDeviceInfo* rec = IsKind(mRecordDevice, DEVICE_KIND_ASIO) ? play : Find(RecordListOf(mRecordDevice), mRecordDevice);
    if (rec) hm::CopyToField(RecordDeviceName, sizeof RecordDeviceName, hm::FieldText(rec->name, sizeof rec->name));
  }
  RecordVolume = float(m_tbVolume->Position() / 100.0);
  RecordAutoAdjust = m_ckAuto->Checked();
  // A MIDI input is never monitored, nor is no device.
  RecordMonitor = m_ckMoniter->Checked() && (mRecordDevice & DEVICE_KIND_MIDI_IN) == 0;
  MM_SetRecordMoniter(RecordMonitor ? 1 : 0);
}

void TMicSetForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN || Key == VK_SPACE) {
    // A key closes the form without passing through the button, so the settings are stored here
    // first.
    OkClick(this);
    SetModalResult(mrOk);
  } else if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
  }
}

void TMicSetForm::FormClose(TObject*, TCloseAction&) {
  // Tells the destructor that the test has been stopped already.
  FClosing = true;
  SetRecordTest(false);
  // Deleted after the test is stopped, and cleared because SetRecordTest checks the pointer.
  delete mLatencyTimer;
  mLatencyTimer = nullptr;
  for (DeviceList* l : {&mCommonPlayback, &mWasapiPlayback, &mAsioPlayback, &mCommonRecord, &mWasapiRecord, &mMidiInputs})
    l->clear();
  // After OK the settings match the working values, so there is nothing to give back.
  if (ModalResult() == mrOk) return;
  // Anything but OK gives the engine back what the settings hold.
  if (mPlaybackDevice != PlaybackDevice || mPlaybackOutput != PlaybackOutput || mRecordDevice != RecordDevice ||
      mRecordInput != RecordInput)
    MM_SetIODevice(&PlaybackDevice, &PlaybackOutput, &RecordDevice, &RecordInput);
  if (m_ckAuto->Checked() != RecordAutoAdjust) MM_SetRecordAutoAdjust(RecordAutoAdjust ? 1 : 0);
  if (m_ckMoniter->Checked() != RecordMonitor) MM_SetRecordMoniter(RecordMonitor ? 1 : 0);
  // Sent without comparing, because the test and the level bar change the stream's volume
  // directly. A negative saved level is skipped.
  if (RecordVolume >= 0.0f) MM_SetStreamVolume(kRecordStream, RecordVolume);
}

// The reported level must move the bar quietly, or each automatic step would switch the automatic
// mode off.
void TMicSetForm::UMRecordVolume(TMessage& m) { MoveVolumeQuietly(int(m.WParam)); }

void TMicSetForm::Dispatch(TMessage& m) {
  if (m.Msg == UM_RECORD_VOLUME) return UMRecordVolume(m);
  TForm::Dispatch(m);
}
