// The "音色选择" dialog: the sound of a MIDI track's parts, a sound library (a sound font of the
// SF2 tab or a VST instrument of the VSTi tab) and in it a program, or for a VST instrument a
// MIDI channel. A double click on a program auditions the track's part with that choice. The
// caller loads the audition (its start and length go into AuditionStart and AuditionLength)
// before it shows the dialog, reads the chosen port, program and channel after OK (storing
// 0xFF when the port is the song's sound library) and makes the edit.
#pragma once
#include "SkinControls.h"

class TVSTiForm;

class TSwitchProgForm : public TForm {
 public:
  TSwitchProgForm(TComponent* AOwner, uint8_t port, uint8_t program, uint8_t channel);
  ~TSwitchProgForm() override;
  UnicodeString ClassName() const override { return u"TSwitchProgForm"; }

  void FormCreate(TObject* Sender);
  void SF2Click(TObject* Sender);
  void VSTiClick(TObject* Sender);
  void VSTSetClick(TObject* Sender);
  void LibraryClick(TListPanel* Sender, int Index);
  void ProgramClick(TListPanel* Sender, int Index);
  void ProgramDblClick(TObject* Sender);

  bool VstiTab() const { return FVstiTab; }
  // The song's sound library as a port: the song-wide sound font.
  static uint8_t SongLibraryPort();

  // How the instrument window is shown; a test answers it in place of the modal loop.
  static TModalResult (*ShowVstiForm)(TVSTiForm* form);

  TGeneralDialogPanel* m_BKGPanel = nullptr;
  TPNGButton* m_tabSF2 = nullptr;
  TPNGButton* m_tabVSTi = nullptr;
  TPanel* m_shpSoundFont = nullptr;
  TPanel* m_shpProgram = nullptr;
  TLabel* m_lblSoundFont = nullptr;
  TLabel* m_lblProgram = nullptr;
  TPanel* m_panFont = nullptr;
  TPanel* m_panProg = nullptr;
  TTextButton* m_btnSet = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnCancel = nullptr;

  TListPanel* LibraryList = nullptr;
  TListPanel* ProgramList = nullptr;
  uint8_t TrackPort, TrackProgram, TrackChannel;
  uint8_t ChosenPort, ChosenProgram, ChosenChannel;
  int AuditionStart = 0, AuditionLength = 0;

 private:
  void UpdateLists(bool scroll);
  void UpdateButtons();
  void FillLibraryList();
  void FillProgramList();
  void SwitchTab(bool vsti);
  void OpenVstiSettings(bool portChanged);
  // The track's port as the dialog starts from it.
  uint8_t StartPort() const;
  const void* RecordOfPort(uint8_t port) const;

  bool FVstiTab = false;
};
