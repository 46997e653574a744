// "音频设备设置": the engine's audio devices: the driver kind (common, ASIO, WASAPI), the
// playback device and output, the recording device and input, or a MIDI input device with an
// instrument sound in place of the input; the recording level, automatic level and monitoring,
// with an input test and its latency while the dialog is open. Every choice goes to the engine
// at once; OK keeps them in the settings, anything else gives the engine the settings' devices,
// level and flags back.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Bindings.h"
#include "CKBox.h"
#include "ComboBoxComponent.h"
#include "GeneralDialogPanel.h"
#include "MenuUnit.h"
#include "RadioBtn.h"
#include "SkinTrackBar.h"
#include "TextButton.h"

// Bits 16 to 19 of a device identifier: its driver kind. Identifiers are compared as wholes.
constexpr int DEVICE_KIND_MASK = 0xF0000;
constexpr int DEVICE_KIND_COMMON = 0;
constexpr int DEVICE_KIND_WASAPI = 0x10000;
constexpr int DEVICE_KIND_ASIO = 0x20000;
constexpr int DEVICE_KIND_MIDI_IN = 0x40000;

class TMicSetForm : public TForm {
 public:
  explicit TMicSetForm(TComponent* AOwner);
  ~TMicSetForm() override;
  UnicodeString ClassName() const override { return u"TMicSetForm"; }

  TGeneralDialogPanel* m_panGeneral = nullptr;
  TLabel* m_lblType = nullptr;
  TRadioBtn* m_rbCommon = nullptr;
  TRadioBtn* m_rbASIO = nullptr;
  TRadioBtn* m_rbWASAPI = nullptr;
  TCKBox* m_ckMIDI = nullptr;
  TLabel* m_lblPlayback = nullptr;
  TComboBoxComponent* m_cbPlayDev = nullptr;
  TLabel* m_lblOutput = nullptr;
  TComboBoxComponent* m_cbOutput = nullptr;
  TLabel* m_lblASIO = nullptr;
  TLabel* m_lblRecord = nullptr;
  TComboBoxComponent* m_cbRecDev = nullptr;
  TLabel* m_lblInput = nullptr;
  TComboBoxComponent* m_cbInput = nullptr;
  TLabel* m_lblLatency = nullptr;
  TLabel* m_lblLatencyTime = nullptr;
  TLabel* m_lblVolume = nullptr;
  TSkinTrackBar* m_tbVolume = nullptr;
  TCKBox* m_ckAuto = nullptr;
  TCKBox* m_ckMoniter = nullptr;
  TLabel* m_lblHint = nullptr;
  TLabel* m_lblHintMsg = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnCanel = nullptr;

  // The four values the engine has now (identifiers, output channel, input; -1 none).
  int mPlaybackDevice = -1, mPlaybackOutput = -1, mRecordDevice = -1, mRecordInput = -1;
  // The engine's devices by kind.
  using DeviceList = std::vector<std::unique_ptr<tagDeviceInfo>>;
  DeviceList mCommonPlayback, mWasapiPlayback, mAsioPlayback;
  DeviceList mCommonRecord, mWasapiRecord, mMidiInputs;
  TTimer* mLatencyTimer = nullptr;
  TMenuPanel* mAsioMenu = nullptr;

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void DevTypeClick(TObject* Sender);
  void MIDIInputClick(TObject* Sender);
  void PlayDevChange(TComboBoxItem* Sender, int Index);
  void OutputChange(TComboBoxItem* Sender, int Index);
  void RecDevChange(TComboBoxItem* Sender, int Index);
  void InputChange(TComboBoxItem* Sender, int Index);
  void ASIOClick(TObject* Sender);
  void ShowAsioPanelClick(int Tag);
  void RestartAsioClick(int Tag);
  void VolumeChange(TObject* Sender);
  void AutoChange(TObject* Sender);
  void MoniterChange(TObject* Sender);
  void OkClick(TObject* Sender);

  void FillPlaybackDevices();
  void FillRecordDevices();
  void FillOutputs();
  void FillInputs();
  void SetRecordTest(bool on);
  void ShowDeviceError(int code);
  void ShowRecordLatency(TObject* Sender);
  void Dispatch(TMessage& m) override;

 private:
  void UMRecordVolume(TMessage& m);
  // MM_SetIODevice on the four values under the hourglass; the engine's corrections come back.
  int SetDevices(int* play, int* output, int* record, int* input);
  // The common end of a device change: the input test again, or the failure told.
  void AfterChange(int result, bool restartTest, bool volumeFollows);
  const DeviceList& PlaybackListOf(int device) const;
  const DeviceList& RecordListOf(int device) const;
  void MoveVolumeQuietly(int v);
  bool FClosing = false;
};
