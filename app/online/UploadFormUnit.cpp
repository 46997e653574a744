/*
 * Carries a song's description between g_infoSong and the form's controls. FormCreate fills in
 * missing names, loads the controls and derives genres from the song's styles when none are
 * stored. After that the change handlers hold texts to their byte limits and keep the four genre
 * slots in step with the boxes. A background thread may fetch a cover and report it by message,
 * but a cropped cover takes precedence. OkClick finally rebuilds the record from the controls and
 * replaces the strings it holds.
 */
#include "UploadFormUnit.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "Compose.h"
#include "FormFields.h"
#include "ImgCopperFormUnit.h"
#include "StyleLists.h"
#include "Text.h"

namespace fs = std::filesystem;

namespace {

constexpr TColor kFormFont = 0x00BDAA9C;
// Limits count bytes, not characters, because the record keeps ANSI text in fixed char arrays. At
// two bytes a character, 60 bytes hold 30 characters.
constexpr size_t kNameBytes = 60, kPeopleBytes = 30, kNotesBytes = 638;
constexpr uint32_t kProjectVersion = 0x00050007;
const char* const kMeterCodes[4] = {"44", "43", "42", "86"};
constexpr int kOthersBox = 11;

// The genre tag of a style genre byte: 11 and above count as 其它, below 0 none.
int SongGenreOf(int8_t styleGenre) {
  if (styleGenre < 0) return -1;
  return styleGenre >= GENRE_TAG_COUNT ? GENRE_OTHERS : styleGenre;
}

UnicodeString FieldWide(const char* field, size_t size) { return AnsiToWide(hm::FieldText(field, size)); }

void PutAnsi(char* field, size_t size, const UnicodeString& text) { hm::CopyToField(field, size, WideToAnsi(text)); }

}  // namespace

UnicodeString SongFileName(const UnicodeString& songName) {
  UnicodeString out = songName;
  // Stays true until the first character that is not a dot, so names such as ".." cannot point to
  // a folder. "..a/b.c" becomes "__a_b.c": the later dot is kept and the length does not change.
  bool leading = true;
  for (char16_t& c : out) {
    if (leading && c == u'.') {
      c = u'_';
      continue;
    }
    leading = false;
    if (c < 0x20 || c == 0x7F || std::u16string_view(u"/\\:*?\"<>|").find(c) != std::u16string_view::npos) c = u'_';
  }
  return out.empty() ? UnicodeString(u"_") : out;
}

void CollectSongStyleIds(int32_t ids[32]) {
  // The zeros end a list shorter than 32, and they let FormCreate compare whole arrays with
  // memcmp.
  std::memset(ids, 0, 32 * sizeof(int32_t));
  int n = 0;
  for (const model::tagOpusStage* stage : model::SongOpus.stages)
    for (const tagTrack* part : stage->parts) {
      // Once 32 ids are held, further parts are passed over, so ids[n] is not written past the
      // end.
      if (part->styleKind != 0 || n == 32) continue;
      if (std::find(ids, ids + n, part->styleId) == ids + n) ids[n++] = part->styleId;
    }
}

TUploadForm::TUploadForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(
      std::pair{"m_GPanelBKG", &m_GPanelBKG}, std::pair{"m_lblSongName", &m_lblSongName},
      std::pair{"m_editSongName", &m_editSongName}, std::pair{"m_pcbOriAmend", &m_pcbOriAmend},
      std::pair{"m_lblSinger", &m_lblSinger}, std::pair{"m_editSinger", &m_editSinger}, std::pair{"m_lblSex", &m_lblSex},
      std::pair{"m_pCBSex", &m_pCBSex}, std::pair{"m_lblArranger", &m_lblArranger},
      std::pair{"m_editArranger", &m_editArranger}, std::pair{"m_lblOriginal", &m_lblOriginal},
      std::pair{"m_editOriginal", &m_editOriginal}, std::pair{"m_lblLyricist", &m_lblLyricist},
      std::pair{"m_editLyricist", &m_editLyricist}, std::pair{"m_lblComposer", &m_lblComposer},
      std::pair{"m_editComposer", &m_editComposer}, std::pair{"m_ImgCover", &m_ImgCover},
      std::pair{"m_lblMusicType", &m_lblMusicType}, std::pair{"m_lblDescription", &m_lblDescription},
      std::pair{"m_memoDescription", &m_memoDescription}, std::pair{"m_lbLyrices", &m_lbLyrices},
      std::pair{"m_memoLyrices", &m_memoLyrices}, std::pair{"m_checkProject", &m_checkProject},
      std::pair{"m_checkSubmit", &m_checkSubmit}, std::pair{"m_btnOk", &m_btnOk}, std::pair{"m_btnCancel", &m_btnCancel});
  static const char* const boxes[12] = {"m_checkPop",   "m_checkFolk",    "m_checkRock",    "m_checkDance",
                                        "m_checkJazz",  "m_checkBlues",   "m_checkSamba",   "m_checkClassic",
                                        "m_checkWaltz", "m_checkIndpent", "m_checkCountry", "m_checkOthers"};
  // The cast makes no pointer adjustment, so it relies on TComponent lying at the very start of a
  // TCKBox. The index of a box here is also the genre tag used to find it, except for the last
  // one.
  for (int i = 0; i < 12; ++i) b.fields[boxes[i]] = reinterpret_cast<TComponent**>(&m_pMusicStyle[i]);
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    // The line edits get their handler once their stored texts are in (FormCreate).
    if (event == "OnChange" && handler == "EditNameChange") return dynamic_cast<TLineEdit*>(target) != nullptr;
    if (event == "OnChange" && handler == "CheckBoxClick" && dynamic_cast<TCKBox*>(target))
      return static_cast<TCKBox*>(target)->OnChange = [this](TObject* s) { CheckBoxClick(s); }, true;
    if (event == "OnChange" && handler == "MemoChange" && target == m_memoDescription)
      return m_memoDescription->OnChange = [this](TObject* s) { MemoChange(s); }, true;
    if (event == "OnChange" && handler == "m_memoLyricesChange" && target == m_memoLyrices)
      return m_memoLyrices->OnChange = [this](TObject* s) { m_memoLyricesChange(s); }, true;
    if (event == "OnChange" && handler == "m_pcbOriAmendChange" && target == m_pcbOriAmend)
      return m_pcbOriAmend->OnChange = [this](TComboBoxItem* s, int i) { m_pcbOriAmendChange(s, i); }, true;
    if (event == "OnClick" && handler == "m_ImgCoverClick" && target == m_ImgCover)
      return m_ImgCover->OnClick = [this](TObject* s) { m_ImgCoverClick(s); }, true;
    if (event == "OnClick" && handler == "OkClick" && target == m_btnOk)
      return m_btnOk->OnClick = [this](TObject* s) { OkClick(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TUploadForm", b, err)) throw std::runtime_error("TUploadForm: " + err);
}

TUploadForm::~TUploadForm() {
  // The thread is left to end on its own; its message to this window then goes nowhere.
  CancelDownload(DOWNLOAD_ID_COVER);
}

void TUploadForm::FormCreate(TObject*) {
  tSongInfo& g = g_infoSong;
  m_GPanelBKG->Font()->SetSize(FontSize9);
  for (TTextButton* t : {m_btnOk, m_btnCancel}) t->SetFontSize(FontSize9);
  for (TLineEdit* e : {m_editSongName, m_editSinger, m_editArranger, m_editOriginal, m_editLyricist, m_editComposer})
    e->SetTextFont(u"Tahoma", FontSize9);
  for (TComboBoxComponent* c : {m_pCBSex, m_pcbOriAmend}) c->SetFont(u"Tahoma", FontSize9);
  // The order is part of the stored data: the record holds the index plus one, so 男 is 1 and 其他 is
  // 4. New entries belong at the end.
  for (const char16_t* s : {u"男", u"女", u"组合", u"其他"}) m_pCBSex->AddItem(s);
  m_pCBSex->SetShowItemCount(5);
  m_pcbOriAmend->AddItem(u"原创");
  m_pcbOriAmend->AddItem(u"改编");
  // The form starts as an original work with the original singer locked; a stored create type of 3
  // reverses both further down.
  m_pcbOriAmend->SetDefaultItem(0);
  m_editOriginal->SetEnabled(false);
  Font()->SetColor(kFormFont);

  if (!g.szSongName[0]) {
    char name[64];
    // Meter index 1 and tempo 120 give "untitle-43-120". The mask keeps the index within the four
    // codes.
    std::snprintf(name, sizeof name, "untitle-%s-%d", kMeterCodes[SongMeter & 3], SongTempo);
    hm::CopyToField(g.szSongName, sizeof g.szSongName, name);
  }
  m_editSongName->SetText(FieldWide(g.szSongName, sizeof g.szSongName));
  const std::string nick = hm::FieldText(UserAccount.nickName, sizeof UserAccount.nickName);
  // The arrays decay to plain pointers in these pairs, so their size is written out as 32 below
  // and must match the fields. The original singer is left out because it gets no default.
  for (auto [field, edit] : {std::pair{g.szSinger, m_editSinger}, std::pair{g.szArranger, m_editArranger},
                             std::pair{g.szLyricist, m_editLyricist}, std::pair{g.szComposer, m_editComposer}}) {
    if (!field[0]) hm::CopyToField(field, 32, nick);
    edit->SetText(FieldWide(field, 32));
  }
  m_editOriginal->SetText(FieldWide(g.szOriSinger, sizeof g.szOriSinger));
  m_memoDescription->SetText(FieldWide(g.szDescription, sizeof g.szDescription));

  m_checkSubmit->SetChecked(g.bPublish != 0);
  if (g.iCreateType == 3) {
    m_pcbOriAmend->SetDefaultItem(1);
    m_editOriginal->SetEnabled(true);
  }
  // Reverses the plus one of OkClick. An unset 0 becomes index -1, which OkClick would store as 0
  // again.
  m_pCBSex->SetDefaultItem(int(g.iSingerSex) - 1);

  int32_t ids[32];
  CollectSongStyleIds(ids);
  // The comparison covers order as well: the same styles met in a different stage or part order
  // also count as a change.
  if (std::memcmp(ids, g.iStyleId, sizeof ids) != 0) {
    // The song's styles changed: the genres are chosen anew.
    std::memcpy(g.iStyleId, ids, sizeof ids);
    // Filling with 0xFF bytes makes each signed one-byte slot -1, the mark of a free slot.
    std::memset(g.iMusicStyle, 0xFF, sizeof g.iMusicStyle);
  }
  // OkClick packs the genres from slot 0 on, so after an OK a -1 here means that none are stored.
  if (g.iMusicStyle[0] == -1) {
    // Ends at the first zero id or once four genres are counted. m_iMusicStyleCount rises inside
    // CheckBoxClick, not in this loop.
    for (int i = 0; i < 32 && ids[i] && m_iMusicStyleCount < 4; ++i) {
      const tagProStyle* style = FindStyle(0, ids[i]);
      if (!style || !style->info) continue;
      // Four genre bytes are read from offset 24 of the style's info. They are read as signed, so
      // that SongGenreOf can turn a negative one into "none".
      const auto* genres = reinterpret_cast<const int8_t*>(style->info) + 24;
      for (int k = 0; k < 4 && m_iMusicStyleCount < 4; ++k) {
        int tag = SongGenreOf(genres[k]);
        if (tag < 0) continue;
        // Byte 2 selects box 2, while byte 15 is folded into GENRE_OTHERS and selects box 11. A
        // box that is already checked is skipped, so two styles of one genre count once.
        TCKBox* box = m_pMusicStyle[tag == GENRE_OTHERS ? kOthersBox : tag];
        if (!box->Checked()) box->SetChecked(true);  // CheckBoxClick stores and counts it
      }
    }
  } else {
    // For genres packed from the front, CheckBoxClick finds each tag already in its slot and only
    // the count goes up. The clamp keeps an unexpected tag within the array of boxes.
    for (int8_t tag : g.iMusicStyle)
      if (tag != -1) m_pMusicStyle[tag == GENRE_OTHERS ? kOthersBox : std::clamp<int>(tag, 0, 10)]->SetChecked(true);
  }

  for (TLineEdit* e : {m_editSongName, m_editSinger, m_editArranger, m_editOriginal, m_editLyricist, m_editComposer})
    e->SetOnChange([this](TObject* s) { EditNameChange(s); });
  // EditNameChange has not run yet, so the button is enabled directly; an empty name was given its
  // default above.
  m_btnOk->SetEnabled(true);
  if (g.pszLyrics) m_memoLyrices->SetText(AnsiToWide(g.pszLyrics));

  // A cover kept in the record comes first, otherwise the place where the downloaded one is
  // expected. A download is started only when the record has none.
  UnicodeString cover = g.pszCoverFile ? AnsiToWide(g.pszCoverFile) : UserDataFolder + u"MusicCover/MusicCover";
  if (LoadCover(cover)) m_strCover = cover;
  if (!g.pszCoverFile) StartCoverThread();
  MakeLabelsTransparent(this);
}

void TUploadForm::StartCoverThread() {
  // The thread object is global and outlives a form. One still at work is left alone; one that has
  // finished or was not started is deleted and replaced.
  if (g_pCoverThread && g_pCoverThread->Started() && !g_pCoverThread->Finished()) return;  // still running
  delete g_pCoverThread;
  // Created suspended, so that the priority is set before it runs. The handle names the window
  // that gets UM_COVER_DOWNLOADED.
  g_pCoverThread = new TThreadMusciCover(true, Handle());
  g_pCoverThread->SetPriority(tpIdle);  // the form is shown long before the cover matters
  g_pCoverThread->Start();
}

void TUploadForm::CheckBoxClick(TObject* Sender) {
  auto* box = dynamic_cast<TCKBox*>(Sender);
  if (!box) return;
  const int8_t tag = int8_t(box->Tag);
  int8_t* slots = g_infoSong.iMusicStyle;
  if (box->Checked()) {
    if (m_iMusicStyleCount >= 4) {
      // Unchecking runs this handler again. That inner call finds the tag in no slot and returns
      // before the count is lowered, so it stays at four.
      box->SetChecked(false);  // four at most
      return;
    }
    // Takes the first slot that is free or already holds this tag, which lets FormCreate check
    // boxes for stored genres without entering them twice.
    for (int i = 0; i < 4; ++i)
      if (slots[i] == -1 || slots[i] == tag) {
        slots[i] = tag;
        break;
      }
    ++m_iMusicStyleCount;
    return;
  }
  bool held = false;
  for (int i = 0; i < 4; ++i)
    if (slots[i] == tag) {
      slots[i] = -1;
      held = true;
      break;
    }
  if (!held) return;  // the fifth box, unchecked again
  // Keeps at least one genre chosen: when the last box is cleared, 其它 is checked, and its own call
  // of this handler brings the count back to 1. Clearing 其它 as the last box therefore checks it
  // again.
  if (--m_iMusicStyleCount == 0) m_pMusicStyle[kOthersBox]->SetChecked(true);
}

void TUploadForm::EditNameChange(TObject* Sender) {
  auto* edit = dynamic_cast<TLineEdit*>(Sender);
  if (!edit) return;
  HoldTextToBytes(edit, edit == m_editSongName ? kNameBytes : kPeopleBytes);
  // Tests the trimmed name, so a name of spaces alone disables OK, and with it the Enter key in
  // FormKeyDown.
  if (edit == m_editSongName) m_btnOk->SetEnabled(!TrimText(m_editSongName->GetText()).empty());
}

void TUploadForm::MemoChange(TObject*) { HoldTextToBytes(m_memoDescription, kNotesBytes); }

void TUploadForm::m_pcbOriAmendChange(TComboBoxItem*, int Index) {
  // Index 1 is 改编. Any other choice also clears the original singer, so that OkClick does not
  // store one for an original work.
  m_editOriginal->SetEnabled(Index == 1);
  if (Index != 1) m_editOriginal->SetText(u"");
}

void TUploadForm::m_memoLyricesChange(TObject*) {
  m_memoLyrices->SetScrollBars(m_memoLyrices->LineCount() > 8 ? ssVertical : ssNone);
}

void TUploadForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  // In the two memos Enter belongs to the text, so it must not submit the form while one of them
  // has the focus.
  if (Key == VK_RETURN && m_btnOk->Enabled() && !m_memoDescription->Focused() && !m_memoLyrices->Focused()) {
    Key = 0;
    OkClick(m_btnOk);
    // OkClick only writes the record, so the form is closed here.
    SetModalResult(mrOk);
  } else if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
  }
}

bool TUploadForm::LoadCover(UnicodeString& path) {
  TMemoryStream bytes;
  if (!bytes.LoadFromFile(vcl::ToUtf8(path))) return false;
  // The check may change path, and both the loading below and the callers go on with the changed
  // value. Until it passes, the picture shown is left as it was.
  if (!SniffImageFile(&bytes, path, true)) return false;
  try {
    m_ImgCover->Picture()->LoadFromFile(vcl::ToUtf8(path));
  } catch (const std::exception&) {
    m_ImgCover->Picture()->SetGraphic(nullptr);
  }
  m_ImgCover->Invalidate();
  return true;
}

void TUploadForm::m_ImgCoverClick(TObject*) {
  TBitmap picture;
  picture.SetSize(260, 260);
  // A further crop starts from the earlier cropped picture if there is one.
  const UnicodeString& file = !m_strCopperCover.empty() ? m_strCopperCover : m_strCover;
  bool drawn = false;
  if (!file.empty()) {
    TPicture p;
    try {
      p.LoadFromFile(vcl::ToUtf8(file));
      // Stretches the picture to the 260 pixel square the crop form is given, whatever its
      // proportions.
      picture.Canvas()->StretchDraw(TRect(0, 0, 260, 260), p.Graphic());
      drawn = p.Graphic() != nullptr;
    } catch (const std::exception&) {
    }
  }
  if (!drawn) picture.LoadFromResourceName(0, u"music_cover_default");
  TImgCopperForm crop(nullptr, &picture, TRect(0, 0, 260, 260));
  crop.SetBounds(crop.Left(), crop.Top(), 340, 420);
  if (crop.ShowModal() != mrOk || crop.ResultPath.empty()) return;
  std::error_code ec;
  const UnicodeString target = UserDataFolder + u"MusicCover/MusicCoverCopper.jpg";
  fs::create_directories(vcl::ToUtf8(UserDataFolder + u"MusicCover/"), ec);
  // Copies the result to a fixed name, replacing an earlier crop. copy_file sets ec anew, so the
  // test below judges the copy and not the folder creation.
  fs::copy_file(vcl::ToUtf8(crop.ResultPath), vcl::ToUtf8(target), fs::copy_options::overwrite_existing, ec);
  if (ec) return;
  m_strCopperCover = target;
  // LoadCover takes its path by reference and may change it, so it gets a copy.
  UnicodeString shown = target;
  LoadCover(shown);
}

void TUploadForm::UMCoverDownloaded(TMessage&) {
  // A download that arrives late must not replace the user's crop. The thread object then stays
  // until StartCoverThread next deletes it.
  if (!m_strCopperCover.empty()) return;
  UnicodeString path = UserDataFolder + u"MusicCover/MusicCover";
  if (LoadCover(path)) m_strCover = path;
  if (g_pCoverThread) {
    // The message can arrive before the thread has ended, so it is waited for before its object is
    // deleted.
    g_pCoverThread->WaitFor();
    delete g_pCoverThread;
    g_pCoverThread = nullptr;
  }
}

void TUploadForm::Dispatch(TMessage& m) {
  if (m.Msg == UM_COVER_DOWNLOADED) return UMCoverDownloaded(m);
  TForm::Dispatch(m);
}

void TUploadForm::OkClick(TObject*) {
  tSongInfo& g = g_infoSong;
  PutAnsi(g.szSongName, sizeof g.szSongName, TrimText(m_editSongName->GetText()));
  PutAnsi(g.szSinger, sizeof g.szSinger, TrimText(m_editSinger->GetText()));
  PutAnsi(g.szOriSinger, sizeof g.szOriSinger, TrimText(m_editOriginal->GetText()));
  PutAnsi(g.szLyricist, sizeof g.szLyricist, TrimText(m_editLyricist->GetText()));
  PutAnsi(g.szComposer, sizeof g.szComposer, TrimText(m_editComposer->GetText()));
  PutAnsi(g.szArranger, sizeof g.szArranger, TrimText(m_editArranger->GetText()));
  PutAnsi(g.szDescription, sizeof g.szDescription, TrimText(m_memoDescription->Text()));
  g.iCreateType = m_pcbOriAmend->GetDefaultItem() == 0 ? 1 : 3;
  g.iSingerSex = uint8_t(m_pCBSex->GetDefaultItem() + 1);
  g.bPublish = m_checkSubmit->Checked() ? 1 : 0;
  // Built anew from the boxes and packed from slot 0 in box order, so gaps left by CheckBoxClick
  // and the order of clicks disappear.
  std::memset(g.iMusicStyle, 0xFF, sizeof g.iMusicStyle);
  int n = 0;
  for (TCKBox* box : m_pMusicStyle)
    if (box->Checked() && n < 4) g.iMusicStyle[n++] = int8_t(box->Tag);
  // The record owns its texts. Each old one is released and its pointer cleared before a new one
  // is made, and an empty text stays null, which FormCreate reads as "none".
  FreeSongInfoText(g.pszLyrics);
  g.pszLyrics = nullptr;
  m_strLyrics = m_memoLyrices->Text();
  if (!m_strLyrics.empty()) g.pszLyrics = NewSongInfoText(WideToAnsi(m_strLyrics).c_str());
  FreeSongInfoText(g.pszCoverFile);
  g.pszCoverFile = nullptr;
  const UnicodeString& cover = !m_strCopperCover.empty() ? m_strCopperCover : m_strCover;
  if (!cover.empty()) g.pszCoverFile = NewSongInfoText(WideToAnsi(cover).c_str());
  FreeSongInfoText(g.pszProjectFile);
  g.pszProjectFile = nullptr;
  // Only the path and version are recorded here, and the project itself is not written. With the
  // box unchecked the path stays null. A name "a/b" gives "temp/a_b.hpj".
  if (m_checkProject->Checked()) {
    std::error_code ec;
    fs::create_directories(vcl::ToUtf8(UserDataFolder + u"temp/"), ec);
    // The name as typed may hold a path: the copy stays in "temp/" whatever it is.
    UnicodeString path = UserDataFolder + u"temp/" + SongFileName(m_editSongName->GetText()) + u".hpj";
    g.pszProjectFile = NewSongInfoText(WideToAnsi(path).c_str());
    g.iReserved = 0;
    g.iProjectVersion = kProjectVersion;
  }
}
