// The program's single top-level window: its own title row with the menu bar, the toolbar, the
// bottom row and the message map through which the panels, the libraries, the engine, the
// timers and a second start ask it to act. It owns the project commands (new, open, recent,
// drop, hand-over, save, save as, export, recovery of the auto-saved project) and the song's
// transport. The editing panels come with their own units; until they exist the window keeps
// its transport on its own and the song ends at its last bar.
#pragma once
#include <cstdint>
#include <string>

#include "ComboBoxComponent.h"
#include "CapButton.h"
#include "MenuUnit.h"
#include "PNGButton.h"
#include "Messages.h"
#include "Vcl.h"

namespace model {
struct tagUndoLite;
}
class TMenuBar;
class TPlayTimePanel;
class TContentPanel;
class TUseStylePanel;
class TAudStylePanel;
class TPreStylePanel;
class TChordPanel;
class TTrackPanel;
class TKeyBoard;
class TStyleItem;
class TVolumeForm;
class THelpForm;
class TNotificationForm;

// The main window's drag state, shared with the side panels and the editor: the main window
// follows the pointer and applies the size, the panels start the drag and paint its bar.
// Drag kinds of the side panels (the main window and the editor use 3 to 6).
constexpr int DRAG_PANEL_WIDTH = 1;
constexpr int DRAG_PANEL_HEIGHT = 2;

extern TImage* DragImage;     // the bar being dragged; null when no drag
extern bool DragActive;       // a drag with feedback runs
extern int DragKind;
extern TPoint DragPos;        // the bar's top-left on the screen, now
extern TPoint DragPrevPos;    // and where it was last painted
extern TPoint DragOffset;     // the pointer's offset from the bar, taken at the press

// Set by the main window's start-up: the lowest y of the title row's drag zone.
extern int MenuBarBottom;
// The song was built from a melody import (its melody track then plays to its end).
extern bool MelodyImported;
// The melody analysis modes past the audio-move ones (2 to 6).
enum : int { ANALYSE_AFTER_IMPORT = 7, ANALYSE_AFTER_RECORDING = 8, ANALYSE_AFTER_AUDIO_FILE = 9 };
// The name of each undo action code (row code >> 4, column code & 15), empty for none.
extern const char16_t* const UndoActionNames[11][16];

// The export option's bits: what the export dialog offers, and the content it hands back.
enum : int {
  EXPORT_PROJECT = 0x100,
  EXPORT_ACCOMPANIMENT = 0x200,
  EXPORT_RECORDINGS = 0x400,
  EXPORT_ALL = 0x700,
};
// Export types of the dialog.
enum : int { EXPORT_TYPE_PROJECT = 0, EXPORT_TYPE_MP3 = 1, EXPORT_TYPE_WAVE = 2, EXPORT_TYPE_MIDI = 3 };

// What a full-mix MP3 rendering was made of: reused while all of it is still the same.
struct ExportMark {
  uint64_t undoSerial = 0;  // the history's record below its cursor, by serial
  int tempo = 0, meter = -1, key = -1, soundFont = -1;
  bool set = false;
  bool operator==(const ExportMark& o) const {
    return set && o.set && undoSerial == o.undoSerial && tempo == o.tempo && meter == o.meter && key == o.key &&
           soundFont == o.soundFont;
  }
};
// "4/4", "3/4", "2/4", "6/8".
UnicodeString MeterCaption(int meter);
bool FileExists(const UnicodeString& path);
// The song's state now, as a mark.
ExportMark CurrentExportMark();

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* AOwner);
  ~TMainForm() override;
  UnicodeString ClassName() const override { return u"TMainForm"; }

  // ---- The layout's components ----
  TPNGButton* m_btnClose = nullptr;
  TPNGButton* m_btnMax = nullptr;
  TPNGButton* m_btnMin = nullptr;
  TPNGButton* m_btnRest = nullptr;
  TPNGButton* m_btnRecord = nullptr;
  TPNGButton* m_btnPlay = nullptr;
  TPNGButton* m_btnStop = nullptr;
  TPNGButton* m_btnPause = nullptr;
  TLabel* m_lblTitle = nullptr;
  TLabel* m_lblLogon = nullptr;
  TPNGButton* m_tabStyle = nullptr;
  TPNGButton* m_tabChord = nullptr;
  TPNGButton* m_tabAudio = nullptr;
  TComboBoxComponent* m_cbPreStage = nullptr;
  TCapButton* m_btnTS = nullptr;
  TCapButton* m_btnTempo = nullptr;
  TPanel* m_panelVolLevel = nullptr;
  TImage* m_imgVolLevelBk = nullptr;
  TPaintBox* m_pbVolLevel = nullptr;
  TComboBoxComponent* m_cbFontSelect = nullptr;
  TComboBoxComponent* m_cbKey = nullptr;
  TPNGButton* m_btnOpen = nullptr;
  TPNGButton* m_btnSave = nullptr;
  TPNGButton* m_btnUpload = nullptr;
  TPNGButton* m_btnKeyboard = nullptr;
  TPNGButton* m_btnVolSet = nullptr;
  TImage* m_Logo = nullptr;
  TPaintBox* m_pbUserNoticeNum = nullptr;
  TPNGButton* m_btnExtFontOn = nullptr;
  TPNGButton* m_btnExtFontOff = nullptr;
  TLabel* m_lblExtFont = nullptr;
  TLabel* m_lblWebsite = nullptr;

  // ---- Fields ----
  TMenuBar* m_menuBar = nullptr;
  TMenuPanel* m_openMenu = nullptr;  // the menu bar's drop-down while one is shown
  TMenuPanel* m_popupMenu = nullptr;
  TPlayTimePanel* m_panelPlayTime = nullptr;
  TContentPanel* m_panelContent = nullptr;  // the editor canvas
  TUseStylePanel* m_panelUseStyle = nullptr;
  TAudStylePanel* m_panelAudStyle = nullptr;
  TPreStylePanel* m_panelPreStyle = nullptr;
  TChordPanel* m_panelChord = nullptr;
  TTrackPanel* m_panelTrack = nullptr;
  TKeyBoard* m_keyBoard = nullptr;
  int m_toolPanelWidth = 263;
  int m_useStyleHeight = 26;
  int m_preStyleHeight = 206;
  // The transport.
  int32_t m_playBar = 0;
  double m_playTick = 0.0;
  int32_t m_startBar = 0;
  double m_startTick = 0.0;
  int32_t m_lastLevel = 0;
  uint32_t m_songTimer = 0;
  uint32_t m_countInTimer = 0;
  uint32_t m_timerResolution = 0;
  int32_t m_meterLevel = 0;
  // The recording.
  int32_t m_recordEndBar = 0;
  double m_recordEndTick = 0.0;
  int32_t m_latencyUnits = -1;  // 1/120 bar, measured once a recording
  TTimer* m_countInClock = nullptr;  // the count-in's beat (m_countInTimer its period while it runs)
  bool IsPlaying = false;  // the song timer moves the song
  UnicodeString m_strOpenPath;
  UnicodeString m_strExportPath;
  ExportMark LastExportMark;

  // ---- Start-up and shutdown ----
  void FormCreate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void CloseClick(TObject* Sender);
  static bool IsFontMissing(const UnicodeString& face);

  // ---- Frame, title row and layout ----
  void CreateParams(TCreateParams& p) override;
  void FormResize(TObject* Sender);
  void FormPaint(TObject* Sender);
  void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void MaxClick(TObject* Sender);
  void MinClick(TObject* Sender);
  void RestClick(TObject* Sender);
  void LogonMouseEnter(TObject* Sender);
  void LogonMouseLeave(TObject* Sender);
  void SetToolPanelFlags(int flags);
  void ToolPanelCommand(int tag);
  void LayoutPanels();

  // ---- Menus, views, keys ----
  void BuildMenuBar();
  void SetView(int view, bool force);
  void SwitchView(int index);
  void TabClick(TObject* Sender);
  void SetTempoOrMeter(int value, bool meter);
  // The time-signature and tempo buttons: the dialog (with a song, the tempo after a warning).
  void TTClick(TObject* Sender);
  void ShowDeviceSettings();
  void ShowPreferences();
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  void PlayTimeClick(TObject* Sender);

  // ---- Project commands ----
  // True when the file was written (a cancelled or failed save answers false).
  bool SaveProject();
  void NewBlankProject();
  void OpenProject(int index);
  void OpenProjectFile(const UnicodeString& path);
  void RefreshSongView();
  void ResetProject();
  // The save question of new, open and drop; false when the command is to stop.
  bool AskSaveCurrent();
  // True when the file was written (or, for a media export, rendered or copied).
  bool ExportAs(int option);
  int ExportSong(bool quiet, const UnicodeString& path, int type, int option);
  // The last full-mix MP3 rendering is still there and the song has not changed since.
  bool LastExportReusable() const;
  void OpenClick(TObject* Sender);
  void SaveClick(TObject* Sender);
  void ShowOperationError(int code, const UnicodeString& prefix);
  bool CanRecord();
  void SetBusy(bool busy);

  // ---- Transport ----
  void RecordClick(TObject* Sender);
  void PlayClick(TObject* Sender);
  void PauseClick(TObject* Sender);
  void StopClick(TObject* Sender);
  void UpdatePlayTime();
  void VolLevelPaint(TObject* Sender);
  // One beat of the count-in; the last starts the song timer.
  void CountInStep();

  // ---- Melody to song ----
  void AnalyseRecording(int mode);
  // The chords of every bar from the melody (the melody analysis): 0 when they were set.
  int AutoChords();
  void ImportMelody();
  void NewPredefinedProject();
  bool Recording() const { return m_btnRecord && m_btnRecord->Down(); }
  // The song's sections exist (its arrangement holds a stage).
  static bool SongHasStages();

  // ---- The editing panels (MainFormPanels.cpp) ----
  void CreatePanels();
  // The canvas (before the menu bar goes), then the side panels and their pictures.
  void FreePanels();
  void FreeSidePanels();
  void ShowColumnPanels(bool visible);
  // The panels of a window without a song.
  void ShowEmptySongPanels();
  void RefreshCanvasAfterSong();
  // Esc: the canvas drops its selection and a brush cursor goes.
  void CancelEditorSelection();
  // The track view's audio and texture commands of Ctrl with the key.
  void TrackViewKey(WORD key);
  // The tool column at left R, width T, height V (the panels' top is 74).
  void LayoutToolColumn(int R, int T, int V);
  // The side panels of the view (unless the column is hidden) and the canvas's view.
  void ShowViewPanels(int view);
  // The trees of the song and the custom style go with their panels before a project's reader
  // replaces them (it frees what the globals still name).
  void DetachStyleTrees();
  // The panels' part of showing a song just opened or built.
  void RefreshPanels();
  // The canvas's play cursor, as the transport moves.
  void SetPlayCursor(int bar, int x);
  // The canvas's flag of a song that moves (playing or recording).
  void SetCanvasPlaying(bool playing);
  // The editor's Ctrl commands of the current view; true when the key was one of them.
  bool EditorKey(WORD key, TShiftState shift);
  // The canvas's and the panels' entries of the Edit (2) and Track (4) menus.
  void AddEditorMenuItems(TMenuPanel* menu, int id);
  bool HasUnsavedCustomStyle() const;
  // The editor shows its bars in rows.
  bool VerticalEditor() const;
  // After a change of the time signature (meter) or the style lists.
  void RelayoutStylePanels(bool withCustom);
  // The Ctrl alone of a bars drag: the drop will copy.
  void CtrlDragCursor(bool down);

  // ---- Mouse routing and drags (MainFormDrag.cpp) ----
  void PanelMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void PanelMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

  // ---- Undo and redo (MainFormUndo.cpp) ----
  void UndoRedo(bool undo);
  void UndoClick(TObject* Sender);
  void RedoClick(TObject* Sender);

  // ---- Key, section preset, sound library, mixer, piano (MainFormSound.cpp) ----
  void KeyChange(TObject* Sender, TComboBoxItem* Item, int Index);
  void FontSelectChange(TObject* Sender, TComboBoxItem* Item, int Index);
  void ExtFontClick(TObject* Sender);
  void SetSoundLibrary(int index, bool extended, bool addUndo);
  void PreStageChange(TObject* Sender, int index);
  void OnKeyBoard(TObject* Sender);
  void VolSetClick(TObject* Sender);
  // The piano is hidden and its button raised (the mixer, the tempo dialog and Esc).
  void HideKeyboard();

  // ---- Account, notices, help centre and web links ----
  TTimer* m_timerCode = nullptr;      // the verification code's countdown while it runs
  THelpForm* m_helpForm = nullptr;
  TTimer* m_timerNotice = nullptr;    // nothing starts it: the notices come when asked for
  TNotificationForm* m_notificationForm = nullptr;
  bool m_noticesClosedByUser = false, m_noticesAsked = false;
  void UserNameClick(TObject* Sender);
  void LogOff();
  void CodeTimerTimer(TObject* Sender);
  void StopCodeCountdown();
  void DoShowNoticeNumPaint(TObject* Sender);
  void UserNoticeNumClick(TObject* Sender);
  void ShowHelpCentre();
  void OpenDownloadPage();
  void URLClick(TObject* Sender);
  void URLMouseEnter(TObject* Sender);
  void URLMouseLeave(TObject* Sender);
  void NoticeTimerTimer(TObject* Sender);
  // The badge's count and hint from the service's counts (hidden at 0 and 0).
  void SetNoticeBadge(int shared, int personal);
  // The version check's result: the update window, after a forced update offline.
  void ShowVersionResult(uint32_t status);
  // The rest of a log-off result: the upload's name fields, the help centre told.
  void ForgetAccountNames(const std::string& nick);
  // Where the help centre goes when the main window moved or changed its size.
  void PlaceHelpWindow();
  // FormClose's part: the countdown, the notice and help windows.
  void FreeOnlineWindows();

  void Dispatch(TMessage& m) override;

  // ---- The mixer and the track panel's undo steps (MainFormMixer.cpp) ----
  TVolumeForm* m_volumeForm = nullptr;
  void UMShowMixer(TMessage& m);
  void UMTrackStateChanged(TMessage& m);
  void UMRecordVolume(TMessage& m);
  void UMRecordFinished(TMessage& m);
  // The step of a record of the mixer (0x00) or the track panel (0x70 to 0x84); false, and
  // nothing done, for any other record or none.
  bool UndoRedoMixerOrTrack(bool undo);

  // ---- Song upload (MainFormUpload.cpp) ----
  // The hidden upload button's click: nothing (the upload is not offered from here).
  void UploadClick(TObject* Sender);
  // UM_UPLOAD_SONG: the right check, the upload form, the rendering, the upload, the song's page.
  void UMUploadSong(TMessage& m);

 private:
  // The panels' messages (their own units).
  void UMBeginBrushDrag(TMessage& m);
  void UMUseStyle(TMessage& m);
  void UMSyncKey(TMessage& m);
  void UMSaveLocalStyle(TMessage& m);
  void UMImportSegment(TMessage& m);
  void UMSetStagePreset(TMessage& m);
  void UMToggleKeyboard(TMessage& m);
  void CanvasUndoRedo(bool undo);
  void UndoFirstAudioTrack(model::tagUndoLite* r, bool undo);
  void UndoStagePreset(model::tagUndoLite* r, bool undo);
  // The message map's handlers.
  void WMEraseBkgnd(TMessage& m);
  void WMWindowPosChanged(TMessage& m);
  void WMNCHitTest(TMessage& m);
  void WMNCLButtonDown(TMessage& m);
  void WMNCLButtonDblClk(TMessage& m);
  void WMNCRButtonDown(TMessage& m);
  void WMDropFiles(TMessage& m);
  void UMPlaybackEnded(TMessage& m);
  void UMMediaTimer(TMessage& m);
  void OnServiceResult(TMessage& m);
  void OnServiceError(TMessage& m);
  void UMActivateInstance(TMessage& m);
  void UMMenuDropDown(TMessage& m);
  void UMOpenProjectFile(TMessage& m);
  void UMSaveAs(TMessage& m);
  void UMNewProject(TMessage& m);
  void UMMenuClosed(TMessage& m);
  void UMSeek(TMessage& m);
  void UMStopPlayback(TMessage& m);
  void UMSetTempoOrMeter(TMessage& m);
  void UMApplyTempo(TMessage& m);
  void UMShowManual(TMessage& m);
  void UMShowAbout(TMessage& m);
  void UMPreferenceChanged(TMessage& m);
  void UMOfferRecovery(TMessage& m);
  void UMSetView(TMessage& m);
  void UMUpdateButtons(TMessage& m);
  void UMVstPathSettings(TMessage& m);
  void UMRebuildEditor(TMessage& m);
  void UMQueryLayout(TMessage& m);
  void UMStartRecording(TMessage& m);
  void UMAnalyseTrack(TMessage& m);
  void UMInsertAudioFile(TMessage& m);
  void UMLoginRequest(TMessage& m);
  void UMStartCodeCountdown(TMessage& m);
  void UMHelpClosed(TMessage& m);
  void UMOpenDownloadPage(TMessage& m);
  void UMNotices(TMessage& m);
  void UMScoreStyle(TMessage& m);
  // The service's style results (information, download, recommended list) for the style panels.
  void PassStyleResult(TMessage& m);
  void UMShareStyle(TMessage& m);

  void Fail(const char16_t* text);
  void FillDropDown(int id);
  void ResetSongUploadInfo();
  void ShowTitle();
  void SetTabs(TPNGButton* front);
  int SongEndBar() const;
  void StartSongTimer();
  void StopSongTimer();
  void StopCountIn();
  // The level envelope of the recorded track from the last position to (bar, next).
  void WriteRecordLevel(int bar, double next, int level);
  // (bar, next) lies in the recorded range, shifted by the latency (measured once a take).
  bool InRecordRange(int bar, double next);
  // The custom style has an accompaniment segment; else the message and false.
  bool HasAccompaniment();
  // The record button, play, stop, save, upload and the key after a recording or analysis.
  void ShowIdleButtons();
  // The same play, recomposed, from the play position; false when the engine refused.
  bool StartPlayback();
  void TakeOpenedProject();
  bool FStarted = false;  // the start-up ran to its end
  bool FFolderDialogUp = false;  // the first start's plug-in folder dialog is shown
  bool FVerticalLayout = false;
  std::string FUserFolderAnsi;
};
