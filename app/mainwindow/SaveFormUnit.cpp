/*
 * Turns the caller's flags into a list of file types and keeps a path and a set of content bits
 * for the user's choice, creating the default folders on the way. The constructor loads the
 * layout, fills mTypes, works out one path for the project and one shared by the media types,
 * connects the handlers and ends in FormCreate, which selects the first type shown. After that
 * DoComboChange puts the chosen type's path in the edit box, and FileNameChange stores the text
 * back and sets the OK button. The result stays in mFileName, mSelectedType and mContentFlags.
 */
#include "SaveFormUnit.h"

#include <filesystem>
#include <stdexcept>

#include "AudioTrack.h"
#include "Dialogs.h"
#include "FormFields.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "Project.h"
#include "SkinKit.h"

namespace {

// Both tables are indexed by the EXPORT_TYPE_ value held in mTypes, not by the combo row.
const char16_t* const kTypeTexts[4] = {u"工程文件(*.hpj)", u"MP3文件(*.mp3)", u"WAVE文件(*.wav)", u"MIDI文件(*.mid))"};
// Must stay lower case with the dot: FileNameChange compares them with the result of LowerFileExt.
const char16_t* const kTypeExts[4] = {u".hpj", u".mp3", u".wav", u".mid"};

// Index of the first character after the last slash of either kind, or 0 when path has none.
size_t NameStart(const UnicodeString& path) {
  size_t slash = path.find_last_of(u"/\\");
  return slash == UnicodeString::npos ? 0 : slash + 1;
}

// The folder made with its parents when it is not there (a folder that cannot be made stays so).
void EnsureFolder(const UnicodeString& folder) {
  std::error_code ec;
  // With ec passed, a file-system failure is reported there and ignored instead of thrown out of
  // the form's constructor.
  std::filesystem::create_directories(std::filesystem::u8path(WideToAnsi(folder)), ec);
}

}  // namespace

// Both functions cut at NameStart, so path plus name gives the whole string again.
UnicodeString ExtractFileName(const UnicodeString& path) { return path.substr(NameStart(path)); }
UnicodeString ExtractFilePath(const UnicodeString& path) { return path.substr(0, NameStart(path)); }

UnicodeString LowerFileExt(const UnicodeString& path) {
  const UnicodeString name = ExtractFileName(path);
  size_t dot = name.rfind(u'.');
  if (dot == UnicodeString::npos) return u"";
  UnicodeString ext = name.substr(dot);
  // Only A to Z are lowered; other characters stay as they are.
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return ext;
}

UnicodeString ChangeFileExt(const UnicodeString& path, const UnicodeString& ext) {
  const size_t start = NameStart(path);
  size_t dot = path.rfind(u'.');
  // A dot before the name belongs to a folder: "a.b/song" with ".mp3" becomes "a.b/song.mp3", not
  // "a.mp3".
  if (dot == UnicodeString::npos || dot < start) return path + ext;
  return path.substr(0, dot) + ext;
}

TSaveForm::TSaveForm(TComponent* AOwner, int flags) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"DialogPanel", &DialogPanel}, std::pair{"m_SaveTypeLabel", &m_SaveTypeLabel},
                      std::pair{"m_SaveTypeCombo", &m_SaveTypeCombo}, std::pair{"m_sdFileNameLabel", &m_sdFileNameLabel},
                      std::pair{"m_editFileName", &m_editFileName}, std::pair{"m_btnBrowse", &m_btnBrowse},
                      std::pair{"m_ComposeCheck", &m_ComposeCheck}, std::pair{"m_SongCheck", &m_SongCheck},
                      std::pair{"m_btnOk", &m_btnOk}, std::pair{"m_btnCancel", &m_btnCancel});
  b.connect = [](TComponent*, const std::string&, const std::string&) { return false; };
  std::string err;
  if (!controls::LoadFormLayout(this, "TSaveForm", b, err)) throw std::runtime_error("TSaveForm: " + err);
  SetCaption(DialogPanel->Caption());
  MakeLabelsTransparent(this);
  int n = 0;
  // Types are packed from index 0 and -1 ends the list. The project, when offered, is always
  // mTypes[0], which DoComboChange relies on.
  if (flags & EXPORT_PROJECT) mTypes[n++] = EXPORT_TYPE_PROJECT;
  if ((flags & (EXPORT_ACCOMPANIMENT | EXPORT_RECORDINGS)) && !OfflineMode)
    for (int t : {EXPORT_TYPE_MP3, EXPORT_TYPE_WAVE, EXPORT_TYPE_MIDI}) mTypes[n++] = t;
  mContentFlags = flags == EXPORT_ALL ? (LastSaveOption2 & 0xF00) : flags;
  static const char16_t* const meterCodes[4] = {u"44", u"43", u"42", u"86"};
  // Index 1 at tempo 80 gives "untitle-43-80"; the mask keeps the index within the four codes.
  mDefaultName = UnicodeString(u"untitle-") + meterCodes[int(SongMeter) & 3] + u"-" +
                 AnsiToWide(std::to_string(SongTempo));
  mMediaPath = LastSavePath;
  mProjectPath = CurrentProjectFolder;
  // Neither path may stay empty, since the folder lambda below calls back() on it.
  if (mMediaPath.empty()) mMediaPath = UserDataFolder + u"Save/";
  if (mProjectPath.empty()) mProjectPath = UserDataFolder + u"Projects/";
  EnsureFolder(mMediaPath);
  EnsureFolder(mProjectPath);
  const UnicodeString name = model::SongName.empty() ? mDefaultName : AnsiToWide(model::SongName);
  auto folder = [](const UnicodeString& f) { return f.back() == u'/' ? f : f + u"/"; };
  // The extension is added here so that ChangeFileExt later replaces it and not a part of the
  // song's name: "v1.2" becomes "v1.2.mp3", then "v1.2.wav".
  mMediaPath = folder(mMediaPath) + name + u".mp3";
  mProjectPath = folder(mProjectPath) + name + u".hpj";
  m_SaveTypeCombo->OnChange = [this](TComboBoxItem*, int index) { DoComboChange(index); };
  m_editFileName->OnChange = [this](TObject* s) { FileNameChange(s); };
  m_ComposeCheck->OnChange = [this](TObject* s) { DoComposeCheck(s); };
  m_SongCheck->OnChange = [this](TObject* s) { DoSongCheck(s); };
  m_btnBrowse->OnClick = [this](TObject* s) { BtnBrowseClick(s); };
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  FormCreate(this);
}

bool TSaveForm::SongHasRecordings() {
  // With a stage preset the first track alone does not count as a recording; without one, it must
  // hold at least one bar.
  if (StagePreset > 0) return model::SongAudio->Count() > 1;
  return model::SongAudio->Count() > 0 && model::SongAudio->tracks[0]->BarCount() > 0;
}

void TSaveForm::FormCreate(TObject*) {
  for (TTextButton* b : {m_btnBrowse, m_btnOk, m_btnCancel}) b->SetFontSize(FontSize9);
  m_SaveTypeCombo->SetFont(u"Tahoma", FontSize9);
  m_editFileName->SetTextFont(u"Tahoma", FontSize9);
  const int flags = mContentFlags;
  m_ComposeCheck->SetChecked((flags & EXPORT_ACCOMPANIMENT) != 0);
  m_SongCheck->SetChecked((flags & EXPORT_RECORDINGS) != 0 && SongHasRecordings());
  int row = 0;
  for (int i = 0; i < 4 && mTypes[i] >= 0; ++i) {
    m_SaveTypeCombo->AddItem(kTypeTexts[mTypes[i]]);
    // The last used type is preselected if it is offered, otherwise row 0.
    if (mTypes[i] == LastSaveType) row = i;
  }
  if (HasRows()) {
    m_SaveTypeCombo->SetDefaultItem(row);
    // Called directly, so the path and the OK button are set whether or not SetDefaultItem raises
    // OnChange.
    DoComboChange(row);
  }
}

void TSaveForm::DoComboChange(int row) {
  if (row < 0 || row >= 4 || mTypes[row] < 0) return;
  const int t = mTypes[row];
  // Without a project row the caller has already fixed the content, so the boxes stay hidden for
  // every type.
  if (mTypes[0] != EXPORT_TYPE_PROJECT || t == EXPORT_TYPE_PROJECT) {
    m_ComposeCheck->Hide();
    m_SongCheck->Hide();
  }
  // Set before SetText: FileNameChange files the text under mSelectedType, and with the old type a
  // project path could land in mMediaPath.
  mSelectedType = t;
  if (t == EXPORT_TYPE_PROJECT) {
    m_editFileName->SetText(ChangeFileExt(mProjectPath, u".hpj"));
  } else {
    if (mTypes[0] == EXPORT_TYPE_PROJECT) {
      if (t == EXPORT_TYPE_MIDI) {
        m_ComposeCheck->Hide();
        m_SongCheck->Hide();
        // MIDI takes the accompaniment without recordings. The boxes keep this state when the user
        // goes back to MP3 or WAVE.
        m_ComposeCheck->SetChecked(true);
        m_SongCheck->SetChecked(false);
      } else {
        m_ComposeCheck->Show();
        m_SongCheck->Show();
        m_SongCheck->SetEnabled(SongHasRecordings());
      }
    }
    // The media types share one path, so a name typed for MP3 carries over: "D:/a.mp3" becomes
    // "D:/a.wav".
    m_editFileName->SetText(ChangeFileExt(mMediaPath, kTypeExts[t]));
  }
  FileNameChange(this);
}

void TSaveForm::FileNameChange(TObject*) {
  mFileName = m_editFileName->GetText();
  // Returning here leaves the stored path alone, so after the box is cleared a change of type
  // brings back the last text that was not empty.
  if (mFileName.empty() || mSelectedType < 0) return m_btnOk->SetEnabled(false);
  const bool extOk = LowerFileExt(mFileName) == kTypeExts[mSelectedType];
  if (mSelectedType == EXPORT_TYPE_PROJECT) {
    m_btnOk->SetEnabled(extOk);
    mProjectPath = mFileName;
  } else {
    // A media export also needs some content, while a project needs only the right extension.
    m_btnOk->SetEnabled(extOk && mContentFlags != 0);
    mMediaPath = mFileName;
  }
}

void TSaveForm::DoComposeCheck(TObject*) {
  // Changes only its own bit, so the two boxes do not disturb each other's choice.
  mContentFlags = m_ComposeCheck->Checked() ? (mContentFlags | EXPORT_ACCOMPANIMENT) : (mContentFlags & ~EXPORT_ACCOMPANIMENT);
  m_btnOk->SetEnabled(mContentFlags != 0);
}

void TSaveForm::DoSongCheck(TObject*) {
  mContentFlags = m_SongCheck->Checked() ? (mContentFlags | EXPORT_RECORDINGS) : (mContentFlags & ~EXPORT_RECORDINGS);
  m_btnOk->SetEnabled(mContentFlags != 0);
}

void TSaveForm::BtnBrowseClick(TObject*) {
  TSaveDialog d(this);
  d.Title = u"导出为";
  d.Options = ofOverwritePrompt | ofCreatePrompt;
  const UnicodeString text = m_editFileName->GetText();
  d.FileName = ExtractFileName(text);
  d.InitialDir = ExtractFilePath(text);
  static const char16_t* const filters[4] = {u"编曲工程文件(*.hpj)|*.hpj", u"MP3文件(*.mp3)|*.mp3",
                                              u"WAVE文件(*.wav)|*.wav", u"MIDI文件(*.mid)|*.mid"};
  static const char16_t* const exts[4] = {u"hpj", u"mp3", u"wav", u"mid"};
  // mSelectedType is -1 until a row is chosen and must not index the tables then.
  if (mSelectedType >= 0 && mSelectedType < 4) {
    d.Filter = filters[mSelectedType];
    d.DefaultExt = exts[mSelectedType];
    if (mSelectedType == EXPORT_TYPE_PROJECT && text.empty()) d.FileName = mDefaultName;
  } else {
    d.Filter = u"所有文件(*.*)|*.*";
  }
  // Cancelling leaves the typed path as it was.
  if (d.Execute()) m_editFileName->SetText(d.FileName);
}

void TSaveForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  // Enter follows the OK button's state, so it cannot accept a choice the button refuses.
  if (Key == 13 && m_btnOk->Enabled()) SetModalResult(mrOk);
  else if (Key == 27) SetModalResult(mrCancel);
}
