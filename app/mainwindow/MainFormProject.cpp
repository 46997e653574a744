// The main window's project commands: save, new, open (dialog, recent list, drop, command
// line, second start), the outcome of an open, save as and export, the failure texts, the
// recovery of the auto-saved project, the plug-in folders and the record rule.
#include <cstdio>
#include <filesystem>

#include "AudStylePanel.h"
#include "AudioTrack.h"
#include "ChordPanel.h"
#include "ComposeDriver.h"
#include "ContentPanelUnit.h"
#include "Dialogs.h"
#include "Fxdef.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MessageFormUnit.h"
#include "MidiTrack.h"
#include "PreStylePanel.h"
#include "ProgressFormUnit.h"
#include "Project.h"
#include "SaveFormUnit.h"
#include "Startup.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "UseStylePanel.h"
#include "VSTPathFormUnit.h"

namespace {

// Carries a project through saving, opening, exporting, resetting and recovery. Commands that
// would replace the song ask AskSaveCurrent first and stop when it returns false. A successful
// open or recovery ends in RefreshSongView, which brings the window in line with the song, while a
// failed one ends in ResetProject. CurrentProjectPath tells whether the song has a file, and
// m_strExportPath together with LastExportMark tells whether the last export still fits the song.
// Long work runs in a progress form whose result is read before the form is deleted.
const UnicodeString kOpenFailed = u"打开工程失败！\n\n";

UnicodeString OpenText(uint32_t code) {
  // The table holds the texts for 0x100 to 0x10A, so 0x102 reads entry 2. Codes outside it give an
  // empty text. Its first three entries also serve as the warnings of a successful open.
  if (code < 0x100 || code > 0x10A) return u"";
  return AnsiToWide(model::ProjOpenTexts[code - 0x100]);
}

int Box(const UnicodeString& text, uint32_t flags, const UnicodeString& caption = UnicodeString()) {
  return MessageForm->ShowMessageBox(text, flags, caption);
}

// Folds the letters A to Z alone, so "C:\Song.hpj" equals "c:\song.HPJ", while accented letters
// must match exactly. The paths are compared as text and are not resolved.
bool SamePathIgnoringCase(const UnicodeString& a, const UnicodeString& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = char16_t(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool FileExists(const UnicodeString& path) {
  std::error_code ec;
  // With the error code passed in, a failed lookup counts as a missing file instead of throwing. A
  // folder gives false as well.
  return !path.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(WideToAnsi(path)), ec);
}

// A snapshot of what an export depends on. Tempo, meter, key and sound font are recorded beside
// the undo serial, so a difference in one of them is noticed even when the serial is the same.
ExportMark CurrentExportMark() {
  ExportMark m;
  m.undoSerial = model::UndoHistory.TopSerial();
  m.tempo = SongTempo;
  m.meter = int(SongMeter);
  m.key = SongKey;
  m.soundFont = DefaultFontIndex;
  m.set = true;
  return m;
}

void TMainForm::ShowTitle() {
  m_lblTitle->SetCaption(CurrentProjectPath.empty() ? UnicodeString(u"Untitle")
                                                    : ChangeFileExt(ExtractFileName(CurrentProjectPath), u""));
}

void TMainForm::ResetSongUploadInfo() {
  tagInfoSong& s = g_infoSong;
  for (char** text : {&s.pszLyrics, &s.pszAudioFile, &s.pszCoverFile, &s.pszProjectFile}) {
    // The texts are released before the structure is zeroed, since clearing it first would lose
    // the pointers to them.
    FreeSongInfoText(*text);
    *text = nullptr;
  }
  std::memset(&s, 0, sizeof s);
  // The upload copy's own size, whatever this build's pointers take.
  s.iSize = 1032;
  s.iTempo = uint32_t(SongTempo);
  s.iMeter = uint8_t(SongMeter);
  s.bPublish = 1;
  std::memset(s.iMusicStyle, 0xFF, sizeof s.iMusicStyle);
}

// ---- Failure texts ----

void TMainForm::ShowOperationError(int code, const UnicodeString& prefix) {
  UnicodeString text;
  // The prefix selects the table: without one the code is a recording device's, with one it comes
  // from a file or service operation. An unknown code still gets a general text in both.
  if (prefix.empty()) {
    switch (code) {
      case 1: text = u"内存空间不足。"; break;
      case 3: text = u"录音设备驱动无效。"; break;
      case 6: text = u"录音设备不支持所需格式。"; break;
      case 23: text = u"录音设备不可用。"; break;
      case 37: text = u"录音设备无法打开。"; break;
      case 46: text = u"录音设备被其它程序占用。"; break;
      default: text = u"录音设备启动失败。"; break;
    }
  } else {
    const char16_t* t = u"未知原因。";
    // Codes such as 0x81000002 do not fit a positive int and arrive negative. The cast restores
    // the unsigned value that the cases are written in.
    switch (uint32_t(code)) {
      case 0x8001: t = u"网络故障，请关闭程序后重试。"; break;
      case 0x8002: t = u"网络超时，请稍后重试。"; break;
      case 0x8003: t = u"数据库访问失败，请稍后重试。"; break;
      case 0x8005: t = u"输入密码错，请重新输入。"; break;
      case 0x8006: t = u"无效的用户名，请重新输入。"; break;
      case 0x8007: t = u"无效的用户。"; break;
      case 0x8008: t = u"所选的风格之一已失效。"; break;
      case 0x800A: t = u"所需服务组件加载失败。"; break;
      case 0x800B: t = u"服务器忙，请稍后重试。"; break;
      case 0x800C:
      case 0x800D:
      case 0x800F: t = u"文件传输失败。"; break;
      case 0x8010: t = u"该用户无操作权限。"; break;
      case 0x8012: t = u"用户名已存在，请重新注册。"; break;
      case 0x8013: t = u"文件操作错误。"; break;
      case 0x8015: t = u"账号登录设备数已达上限，请稍后再试。"; break;
      case 0x8016: t = u"该账户被冻结，请重新注册。"; break;
      case 0x8017: t = u"该账户已被删除，请重新注册。"; break;
      case 0x81000000: t = u"文件格式错误。"; break;
      case 0x81000002: t = u"轨道数过多，请删除主旋律以外的轨道。"; break;
      case 0x81000007: t = u"文件不包含有效轨道。"; break;
      default: break;
    }
    text = prefix + u"\n\n" + t;
  }
  Box(text, MB_ICONERROR);
}

// ---- Save ----

namespace {

// The custom style being edited is saved first when the user agrees; false when not.
bool SaveCustomStyleFirst(TMainForm* f) {
  if (model::CheckSongStyleUsable() != model::ProjSaveStyleMissing) return true;
  if (Box(u"请先保存正在编辑的自制风格！", MB_ICONQUESTION | MB_OKCANCEL, u"保存工程") != mrOk) return false;
  // Sent, not posted, so the style dialog has run to its end before the caller goes on to write
  // the project.
  SendMessage(f->Handle(), UM_SAVE_LOCAL_STYLE, 0, 0);
  return true;
}

// The project written to path through the job runner, the outcome told; true when written.
bool WriteProjectJob(const UnicodeString& path) {
  auto* p = new TProgressForm(nullptr);
  const int r = p->StartSaveProject(path);
  const int32_t result = p->JobResult();
  delete p;
  if (r == mrOk && result == 0) {
    Box(u"工程文件保存成功。", MB_ICONINFORMATION);
    return true;
  }
  // A cancelled job ends without a message, since the user caused it. The caller still gets false,
  // as for a failure.
  if (result != 0 && result != JOB_CANCELED) Box(u"工程文件保存失败!", MB_ICONERROR);
  return false;
}

}  // namespace

// True means the project file was written, and AskSaveCurrent relies on that before it lets a song
// go. A song without a file goes through ExportAs, which asks for the path.
bool TMainForm::SaveProject() {
  if (!SaveCustomStyleFirst(this)) return false;
  if (CurrentProjectPath.empty()) return ExportAs(EXPORT_PROJECT);
  if (!WriteProjectJob(CurrentProjectPath)) return false;
  SaveSettings(false);
  return true;
}

// True lets the calling command go on. The question comes up for a song that has stages and either
// has no file yet or was changed since; an opened and unchanged project passes without it.
bool TMainForm::AskSaveCurrent() {
  if (!SongHasStages() || !(CurrentProjectPath.empty() || model::IsProjectModified(false))) return true;
  switch (Box(u"是否保存当前工程？", MB_ICONQUESTION | MB_YESNOCANCEL)) {
    // A save that did not write the file stops the command as Cancel does: the song stays.
    case mrYes: return SaveProject();
    case mrNo: return true;
    default: return false;
  }
}

// ---- New ----

void TMainForm::NewBlankProject() {
  if (SongHasStages() && !(!CurrentProjectPath.empty() && !model::IsProjectModified(false)) && !AskSaveCurrent())
    return;
  ResetProject();
  // The auto-saved copy goes too, otherwise the next recovery would offer a song the user has just
  // left behind.
  model::DeleteAutoSaveFile();
  SaveSettings(true);
}

void TMainForm::UMNewProject(TMessage&) { ResetProject(); }

void TMainForm::ResetProject() {
  // With VIEW_NONE there is nothing to reset, so the call does nothing. Code that must force a
  // reset after a failed read sets another view first.
  if (model::ViewMode == VIEW_NONE) return;
  // Playback is stopped before the song's tracks and records are cleared below, because it works
  // on them.
  Perform(UM_STOP_PLAYBACK, 15, 0);
  ClearAutoOpenProjectEnable();
  m_strExportPath.clear();
  CurrentProjectPath.clear();
  ShowTitle();
  LastExportMark = ExportMark();
  MelodyImported = false;
  model::AccompanimentMuted = false;
  model::AccompanimentVolume = 1.0f;
  SongKey = -1;
  // The arrangement's tree borrows the song's records: it goes before them.
  if (m_panelUseStyle) m_panelUseStyle->Clear(), SongStyleItem = nullptr;
  model::SongOpus.Clear();
  ResetSongUploadInfo();
  ResetSong(RESET_ALL);
  model::ClearSavedSnapshot();
  model::ClearProjectRecords();
  if (MM_ResetProject) MM_ResetProject();
  // Comes last: the view follows the emptied song, and VIEW_NONE makes a repeated reset return at
  // once.
  SetView(VIEW_NONE, true);
}

// ---- Open ----

void TMainForm::OpenClick(TObject*) { PostMessage(Handle(), UM_OPEN_PROJECT_FILE, 0, 0); }

void TMainForm::OpenProject(int index) {
  if (StoreStyles.empty()) return;
  UnicodeString path = m_strOpenPath;
  if (index > 255) {
    // Indexes from 256 on count through the recent list, so 258 is its entry 2. An entry past the
    // end gives an empty path, which leads to the file dialog.
    const size_t at = size_t(index - 256);
    // The path is copied, because a failed open erases the entry from the list while the path is
    // still in use.
    path = at < RecentProjectList.size() ? RecentProjectList[at] : UnicodeString();
  }
  if (!AskSaveCurrent()) return;
  SaveSettings(true);
  if (path.empty()) {
    TOpenDialog d(this);
    d.Title = u"打开工程";
    d.Filter = u"编曲工程文件 (*.hpj)|*.hpj";
    d.DefaultExt = u"hpj";
    d.Options = ofFileMustExist;
    d.FileName = ExtractFileName(CurrentProjectPath);
    d.InitialDir = ExtractFilePath(CurrentProjectPath);
    if (d.Execute()) path = d.FileName;
  }
  if (!path.empty()) {
    OpenProjectFile(path);
    SetFocus();
  }
  m_strOpenPath.clear();
}

void TMainForm::OpenProjectFile(const UnicodeString& path) {
  Perform(UM_STOP_PLAYBACK, 15, 0);
  // The trees are detached before the job starts, as reading replaces the song data they refer to.
  DetachStyleTrees();
  model::SongMidi->Clear();
  auto* p = new TProgressForm(nullptr);
  const int r = p->StartOpenProject(path);
  const int32_t result = p->JobResult();
  delete p;
  if (r != mrOk) {
    // A cancelled open may have left the song half read, so it is reset too, but without a
    // message.
    if (result == JOB_CANCELED) return ResetProject();
    Box(uint32_t(result) > 0x100 ? OpenText(uint32_t(result)) : UnicodeString(), MB_ICONERROR, u"提示");
    for (auto it = RecentProjectList.begin(); it != RecentProjectList.end(); ++it)
      if (SamePathIgnoringCase(*it, path)) {
        // A project that could not be opened leaves the recent list. The loop must end right here
        // because the erase invalidates its iterator.
        RecentProjectList.erase(it);
        break;
      }
    // The reader already emptied the song; the window follows it.
    model::ViewMode = VIEW_TRACK;
    ResetProject();
    return;
  }
  AutoOpenProjectEnable = true;
  // After a successful open the result is a set of warning bits, not an error code. The missing
  // sound library adds its own bit below.
  int warnings = result;
  if (SelectDefaultSoundFont()) {
    // A font's place in the box can differ from its index, so the entry is found by the index kept
    // in m_data.
    for (int i = 0; i < m_cbFontSelect->GetItemsCount(); ++i)
      if (m_cbFontSelect->GetItem(i)->m_data == DefaultFontIndex && m_cbFontSelect->GetDefaultItem() != i)
        m_cbFontSelect->SetDefaultItem(i);
  } else {
    warnings |= model::ProjOpenWarnSoundLibrary;
  }
  // Each set bit shows its own text: a value of 5 has bits 0 and 2 and shows the texts 0x100 and
  // 0x102.
  for (int bit = 0; bit < 3; ++bit)
    if (warnings & (1 << bit)) Box(OpenText(0x100 + uint32_t(bit)), MB_ICONINFORMATION);
  RefreshSongView();
}

void TMainForm::RefreshSongView() {
  m_cbFontSelect->SetEnabled(!ExtendFont);
  m_btnExtFontOn->SetVisible(ExtendedFontsComplete && ExtendFont);
  m_btnExtFontOff->SetVisible(ExtendedFontsComplete && !ExtendFont);
  // The custom style panel is folded to 26 and the arrangement gets the height it gives up, so
  // their sum stays the same: 200 and 100 become 274 and 26. This has to come before
  // RefreshPanels, which places both panels from these values.
  m_useStyleHeight += m_preStyleHeight - 26;
  m_preStyleHeight = 26;
  RefreshPanels();
  m_btnTempo->SetCaption(AnsiToWide(std::to_string(SongTempo)));
  m_btnTempo->Invalidate();
  m_btnTS->SetCaption(MeterCaption(SongMeter));
  m_btnTS->Invalidate();
  m_cbPreStage->SetDefaultItem(StagePreset);
  m_cbKey->SetDefaultItem(SongKey);
  m_cbKey->SetEnabled(true);
  m_playBar = m_startBar = 0;
  m_playTick = m_startTick = 0.0;
  m_lastLevel = 0;
  UpdatePlayTime();
  // The last export belongs to the song before this one. Forgetting its path and mark keeps
  // ExportAs from copying that file for the new song.
  m_strExportPath.clear();
  LastExportMark = ExportMark();
  SetView(model::ViewMode, true);
  RefreshCanvasAfterSong();
  for (int i = 0; i < model::SongAudio->Count(); ++i) model::ApplyAudioTrackEffects(i);
  const bool stages = SongHasStages();
  m_btnPlay->SetEnabled(stages);
  m_btnSave->SetEnabled(stages);
  m_btnUpload->SetEnabled(stages && !OfflineMode);
  ResetSongUploadInfo();
  ShowTitle();
  if (!CurrentProjectPath.empty()) {
    const std::string name = WideToAnsi(m_lblTitle->Caption());
    // Must follow both ResetSongUploadInfo, which zeroes the structure, and ShowTitle, which sets
    // the caption the name comes from. A longer name is cut to the field with its terminator kept.
    std::snprintf(g_infoSong.szSongName, sizeof g_infoSong.szSongName, "%s", name.c_str());
  }
}

void TMainForm::WMDropFiles(TMessage& m) {
  HDROP d = reinterpret_cast<HDROP>(m.WParam);
  UnicodeString path;
  // Taken whole: a cut path would name another file.
  if (!d || DragQueryFile(d, 0, &path) == 0 || path.empty()) return;
  // A dropped file skips the dialog but not the question about the current song. When several
  // files are dropped, the first one is taken.
  if (!AskSaveCurrent()) return;
  SaveSettings(true);
  OpenProjectFile(path);
}

void TMainForm::UMOpenProjectFile(TMessage& m) {
  m.Result = 1;
  if (m.LParam != 0) {
    // The core's hand-over holds the path a second start passed (none: nothing).
    UnicodeString path = TakeHandedOverPath();
    if (path.empty()) return;
    m_strOpenPath = path;
    // The path is stored and the open posted as a new message with LParam 0. The hand-over can
    // thus be answered at once, without waiting for the dialogs that opening may show.
    PostMessage(Handle(), UM_OPEN_PROJECT_FILE, 0, 0);
    return;
  }
  OpenProject(0);
}

// ---- Save as and export ----

void TMainForm::SaveClick(TObject*) { PostMessage(Handle(), UM_SAVE_AS, EXPORT_ALL, 0); }

// The two parameters add up to one option: 0x200 and 3 make 0x203, which ExportAs splits again
// into 0x200 and 3.
void TMainForm::UMSaveAs(TMessage& m) { ExportAs(int(m.WParam + WPARAM(m.LParam))); }

bool TMainForm::ExportAs(int option) {
  auto* form = new TSaveForm(nullptr, option & 0xF00);
  // A dialog with nothing to offer is not shown: the command ends as cancelled.
  if (!form->HasRows() || form->ShowModal() != mrOk) {
    delete form;
    return false;
  }
  // The choices are copied out because the form is deleted before they are used.
  const UnicodeString path = form->mFileName;
  const int type = form->mSelectedType;
  int content = form->mContentFlags;
  delete form;
  LastSaveType = type;
  model::SongName = WideToAnsi(ChangeFileExt(ExtractFileName(path), u""));
  if (type == EXPORT_TYPE_PROJECT) {
    if (!SaveCustomStyleFirst(this) || !WriteProjectJob(path)) return false;
    // The song takes the new path only after the file was written, so a failed save leaves the
    // project attached to its former file.
    model::SetCurrentProject(path);
    ShowTitle();
    AutoOpenProjectEnable = true;
    SaveSettings(false);
    return true;
  }
  // Playback is stopped with a sent message, so it has been handled before ComposeSong rebuilds
  // what is to be exported.
  SendMessage(Handle(), UM_STOP_PLAYBACK, 3, 0);
  model::ComposeSong();
  const int passed = option & 0xF00;
  if (passed == EXPORT_ACCOMPANIMENT || passed == EXPORT_RECORDINGS) content += option & 0xFF;
  // The target must be writable: opened, else made (and then removed again).
  const std::string target = WideToAnsi(path);
  // Mode "r+b" tests an existing file without emptying it, so its contents survive a later cancel.
  // Mode "wb" would empty it and is tried only when the first open fails.
  FILE* f = std::fopen(target.c_str(), "r+b");
  bool made = false;
  if (!f && (f = std::fopen(target.c_str(), "wb"))) made = true;
  if (!f) {
    ShowOperationError(0x8013, u"保存失败!");
    return false;
  }
  std::fclose(f);
  if (made) std::remove(target.c_str());
  const bool fullMix = content == 0x600 || (content == 0x200 && model::SongAudio->Count() == 1);
  if (type == EXPORT_TYPE_MP3 && fullMix && LastExportReusable()) {
    // When the target is the last export itself, the file is already in place and there is nothing
    // to copy. Otherwise a copy replaces a new rendering.
    if (!SamePathIgnoringCase(path, m_strExportPath) &&
        !CopyFileA(WideToAnsi(m_strExportPath).c_str(), target.c_str(), 0)) {
      // The copy did not reach the file: nothing was exported.
      ShowOperationError(0x8013, u"保存失败!");
      return false;
    }
    LastSavePath = ExtractFilePath(path);
    LastSaveOption2 = content & 0xF00;
    Box(u"媒体文件导出成功。", MB_ICONINFORMATION, u"导出");
    return true;
  }
  return ExportSong(false, path, type, content) == 0;
}

// Both tests are needed: the file may have been deleted since, or the song may have changed while
// the file stayed.
bool TMainForm::LastExportReusable() const {
  return FileExists(m_strExportPath) && LastExportMark == CurrentExportMark();
}

int TMainForm::ExportSong(bool quiet, const UnicodeString& path, int type, int option) {
  auto* p = new TProgressForm(nullptr);
  const int r = p->StartExportSong(option, type, path);
  const int32_t status = p->JobResult();
  delete p;
  if (r == mrOk) {
    const bool fullMix = option == 0x600 || (option == 0x200 && model::SongAudio->Count() == 1);
    // A quiet export is remembered whatever its type, a normal one only as an MP3 of the full mix.
    // The mark is taken after the job and describes the song as it was exported.
    if (quiet || (type == EXPORT_TYPE_MP3 && fullMix)) {
      m_strExportPath = path;
      LastExportMark = CurrentExportMark();
    }
    if (!quiet) {
      LastSavePath = ExtractFilePath(path);
      LastSaveOption2 = option & 0xF00;
      Box(u"媒体文件导出成功。", MB_ICONINFORMATION, u"导出");
    }
    return status;
  }
  if (!quiet && status != 0 && status != JOB_CANCELED) ShowOperationError(status, u" 保存失败!");
  // Zero must mean success to the callers. A job that did not finish but reported no code
  // therefore returns -1.
  return status == 0 ? -1 : status;
}

// ---- Recovery, plug-in folders, the editor's layout, the record rule ----

void TMainForm::TakeOpenedProject() {
  AutoOpenProjectEnable = true;
  RefreshSongView();
}

void TMainForm::UMOfferRecovery(TMessage&) {
  LoadAutoSavePath();
  SaveAutoSaveState(false);
  if (!FileExists(AutoSavePath) || StoreStyles.empty()) return;
  // The message form is shared, so its two captions are borrowed for this one question and kept
  // here to be put back.
  const UnicodeString yes = MessageForm->m_btnYes->Caption(), no = MessageForm->m_btnNo->Caption();
  MessageForm->m_btnYes->SetCaption(u"恢复工程");
  MessageForm->m_btnNo->SetCaption(u"放弃恢复工程");
  const int answer = Box(u"将恢复上次未保存的工程。\n是否恢复工程?", MB_ICONQUESTION | MB_YESNO);
  // Later boxes show their usual captions again.
  MessageForm->m_btnYes->SetCaption(yes);
  MessageForm->m_btnNo->SetCaption(no);
  if (answer != mrYes) {
    CurrentProjectPath.clear();
    return;
  }
  // Kept before the read, which may put the auto-save path in its place. It decides afterwards
  // which project the recovered song belongs to.
  const UnicodeString project = CurrentProjectPath;
  DetachStyleTrees();
  if (model::ReadProjectFile(WideToAnsi(AutoSavePath).c_str(), 0)) {
    DebugPrint("open auto Save project....\n");
    // The song is the project it was, not the auto-save file: the title and the next save
    // name the project (or ask for a file), and the recent list does not offer the copy.
    if (project.empty()) CurrentProjectPath.clear();
    else model::SetCurrentProject(project);
    for (auto it = RecentProjectList.begin(); it != RecentProjectList.end(); ++it)
      if (SamePathIgnoringCase(*it, AutoSavePath)) {
        RecentProjectList.erase(it);
        break;
      }
    TakeOpenedProject();
    return;
  }
  DebugPrint("open auto Save project invalidate....\n");
  Box(u"恢复工程失败", MB_ICONERROR);
  // The failed read may have emptied the song. Any view but VIEW_NONE makes ResetProject do its
  // work instead of returning at once.
  model::ViewMode = VIEW_TRACK;
  ResetProject();
  Application->ProcessMessages();
}

void TMainForm::UMVstPathSettings(TMessage& m) {
  // A nonzero WParam marks the run during start-up. That run also scans the plug-ins, can switch
  // off the hint and goes on with the start-up work; otherwise the folders are just stored.
  const bool first = m.WParam != 0;
  auto* form = new TVSTPathForm(this, first);
  FFolderDialogUp = first;
  const int answer = form->ShowModal();
  FFolderDialogUp = false;
  if (answer == mrOk) {
    VSTPluginsPath = form->VSTFolder;
    VSTiPluginsPath = form->VSTiFolder;
    if (first) {
      Screen->SetCursor(crHourGlass);
      ScanVstPlugins();
      Screen->SetCursor(crDefault);
    }
  } else if (first && form->HideChecked()) {
    ShowVSTPathHint = false;
  }
  delete form;
  if (!first) return;
  // One follow-up is chosen: a project waiting to be opened comes before the offer to recover the
  // auto-saved one.
  if (!m_strOpenPath.empty()) PostMessage(Handle(), UM_OPEN_PROJECT_FILE, 0, 0);
  else if (AutoSave) PostMessage(Handle(), UM_OFFER_RECOVERY, 0, 0);
}

void TMainForm::UMRebuildEditor(TMessage& m) {
  if (model::ViewMode == VIEW_NONE) return;
  FVerticalLayout = m.WParam != 0;
  if (m_panelContent) m_panelContent->SetVerticalLayout(FVerticalLayout);
}

void TMainForm::UMQueryLayout(TMessage& m) {
  // WParam carries the address of a 32-bit value that receives 1 for the vertical layout and 0
  // otherwise. A null address is ignored.
  if (m.WParam) *reinterpret_cast<uint32_t*>(m.WParam) = VerticalEditor() ? 1 : 0;
}

void TMainForm::UMUpdateButtons(TMessage&) { m_btnRecord->SetEnabled(CanRecord()); }

// Without a song recording is allowed. With one there must be at least one bar and a visible audio
// track that has bars; hidden tracks do not count.
bool TMainForm::CanRecord() {
  if (model::ViewMode == VIEW_NONE) return true;
  if (model::GetBarCount() < 1) return false;
  for (const model::TAudioTrack* t : model::SongAudio->tracks)
    if (!t->Hidden() && t->BarCount() > 0) return true;
  return false;
}

void TMainForm::SetBusy(bool busy) {
  for (TControl* c : std::initializer_list<TControl*>{m_btnTS, m_btnTempo, m_cbPreStage, m_btnOpen, m_btnSave})
    c->SetEnabled(!busy);
  // Upload has a second condition, so the end of a busy phase does not enable it in offline mode.
  m_btnUpload->SetEnabled(!busy && !OfflineMode);
  for (TControl* c : std::initializer_list<TControl*>{m_tabStyle, m_tabChord, m_tabAudio}) c->SetEnabled(!busy);
  for (TControl* c : std::initializer_list<TControl*>{m_panelContent, m_panelUseStyle, m_panelAudStyle, m_panelPreStyle,
                                                      m_panelTrack, m_panelChord})
    if (c) c->SetEnabled(!busy);
}
