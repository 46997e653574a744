// The main window until the program's own (subsystem 11) replaces it: the borderless window
// that runs the main window's part of the start-up (the version, the service and engine
// handshakes, the settings with the song clock, the devices, the sound fonts, the service with
// the remembered login, the auto-save path and the plug-ins), imports a melody file named on
// the command line, shows the About dialog after a full start-up and closes with it, through
// the main window's shutdown. A melody file a later start hands over is imported too.
#pragma once
#include "SkinControls.h"

class TInterimMainForm : public TForm {
 public:
  explicit TInterimMainForm(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TInterimMainForm"; }

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Dispatch(TMessage& m) override;

  TLabel* m_lblTitle = nullptr;
  TLabel* m_lblLogon = nullptr;
  TImage* m_imgLogo = nullptr;
  TImage* m_imgName = nullptr;

  // The start-up got as far as its end (the settings are saved at the close then).
  bool StartedUp() const { return FStartedUp; }
  // The path a second start asked to open, the last one.
  UnicodeString PendingOpenPath() const { return FOpenPath; }
  // The file's kind by its extension, case ignored: MELODY_FILE_MIDI for ".mid", _WAV for
  // ".wav", _MP3 for ".mp3"; 0 for any other file.
  static int MelodyFileKind(const UnicodeString& path);
  // Imports a melody file behind the progress dialog and hands its notes to the composition
  // library; a failure the user did not ask for is told. False for a file of no melody kind.
  bool ImportMelody(const UnicodeString& path);

 private:
  void Fail(const char16_t* text);
  void ShowAbout();
  std::string FUserFolderAnsi;
  bool FStartedUp = false;
  UnicodeString FOpenPath;
};
