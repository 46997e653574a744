// The song upload form over the song information record: the defaults it writes at opening,
// the genres derived from the song's styles and kept by the boxes, the byte limits, the
// origin switch, the keys, OK byte for byte, the project copy's safe name and the cover.
#include <filesystem>
#include <fstream>

#include "Compose.h"
#include "ImgCopperFormUnit.h"
#include "OnlineFixture.h"
#include "StyleLists.h"
#include "TinyHttpServer.h"
#include "UploadFormUnit.h"

namespace fs = std::filesystem;

namespace {

using namespace onlinetest;

class UploadFormTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    saved = UserDataFolder;
    data = home.path + "/data/Hm_Pro/";
    fs::create_directories(data);
    UserDataFolder = vcl::FromUtf8(data);
    ResetRecord();
    hm::CopyToField(UserAccount.nickName, sizeof UserAccount.nickName, "小林");
    Clock(0, 75);
    std::strcpy(ServiceAddress, "127.0.0.1:1");  // the cover thread finds no web side
  }
  void TearDown() override {
    delete form;
    StopCoverThread();
    model::FreeStageList(model::SongOpus.stages);
    ClearStyleCatalog();
    ResetRecord();
    Clock(0, 75);
    UserDataFolder = saved;
    std::strcpy(ServiceAddress, "127.0.0.1:12072");
    OnlineTest::TearDown();
  }
  static void ResetRecord() {
    tSongInfo& g = g_infoSong;
    for (char* p : {g.pszLyrics, g.pszAudioFile, g.pszCoverFile, g.pszProjectFile}) FreeSongInfoText(p);
    std::memset(&g, 0, sizeof g);
    g.iSize = sizeof g;
    g.bPublish = 1;
    std::memset(g.iMusicStyle, 0xFF, sizeof g.iMusicStyle);
  }
  // The song clock as the core keeps it (its setters also tell the engine).
  static void Clock(int meter, int tempo) {
    SongMeter = MeterIndex(meter);
    SongTempo = tempo;
    g_infoSong.iMeter = uint8_t(meter);
    g_infoSong.iTempo = uint32_t(tempo);
  }
  // A published style with four genre bytes, and a stage whose parts use the ids given.
  static void AddStyle(int32_t id, std::array<int8_t, 4> genres) {
    tagProStyle* s = NewProStyle(0, id, InfoSizeOfKind(0));
    std::memcpy(static_cast<uint8_t*>(s->info) + 24, genres.data(), 4);
    StoreStyles.push_back(s);
  }
  static void AddStage(std::initializer_list<std::pair<int32_t, int32_t>> parts) {
    auto* stage = new model::tagOpusStage;
    stage->kind = 0;
    for (auto [kind, id] : parts) {
      auto* t = new tagTrack;
      t->styleKind = kind;
      t->styleId = id;
      stage->parts.push_back(t);
    }
    model::SongOpus.stages.push_back(stage);
  }
  TUploadForm* Open() {
    delete form;
    form = new TUploadForm(nullptr);
    form->Show();
    Application->ProcessMessages();
    return form;
  }
  std::vector<int> Checked() const {
    std::vector<int> tags;
    for (TCKBox* b : form->m_pMusicStyle)
      if (b->Checked()) tags.push_back(b->Tag);
    return tags;
  }
  std::vector<int> Slots() const { return {g_infoSong.iMusicStyle, g_infoSong.iMusicStyle + 4}; }
  void Type(TLineEdit* e, const std::string& utf8) {
    Click(e);
    Application->InjectText(utf8);
    Application->ProcessMessages();
  }
  UnicodeString saved;
  std::string data;
  TUploadForm* form = nullptr;
};

TEST_F(UploadFormTest, ANewSongOpensWithItsDefaultsWritten) {
  Clock(1, 90);
  Open();
  EXPECT_EQ(hm::FieldText(g_infoSong.szSongName, 64), "untitle-43-90");
  EXPECT_EQ(form->m_editSongName->GetText(), u"untitle-43-90");
  for (const char* f : {g_infoSong.szSinger, g_infoSong.szArranger, g_infoSong.szLyricist, g_infoSong.szComposer})
    EXPECT_EQ(hm::FieldText(f, 32), "小林");
  EXPECT_EQ(form->m_editComposer->GetText(), u"小林");
  EXPECT_EQ(hm::FieldText(g_infoSong.szOriSinger, 32), "");
  EXPECT_FALSE(form->m_editOriginal->Enabled());
  EXPECT_EQ(form->m_pcbOriAmend->GetDefaultItem(), 0);
  EXPECT_EQ(form->m_pCBSex->GetDefaultItem(), -1);
  EXPECT_TRUE(form->m_checkSubmit->Checked());
  EXPECT_FALSE(form->m_checkProject->Checked());
  EXPECT_TRUE(form->m_btnOk->Enabled());
  EXPECT_EQ(form->ClientWidth(), 420);
  EXPECT_EQ(form->ClientHeight(), 511);
  // A field already filled keeps its own text; the others take the nick name.
  delete form;
  form = nullptr;
  ResetRecord();
  hm::CopyToField(g_infoSong.szSinger, 32, "歌手");
  hm::CopyToField(g_infoSong.szSongName, 64, "夏夜");
  g_infoSong.iCreateType = 3;
  g_infoSong.iSingerSex = 2;
  g_infoSong.bPublish = 0;
  Open();
  EXPECT_EQ(form->m_editSongName->GetText(), u"夏夜");
  EXPECT_EQ(form->m_editSinger->GetText(), u"歌手");
  EXPECT_EQ(form->m_editArranger->GetText(), u"小林");
  EXPECT_EQ(form->m_pcbOriAmend->GetDefaultItem(), 1);
  EXPECT_TRUE(form->m_editOriginal->Enabled());
  EXPECT_EQ(form->m_pCBSex->GetDefaultItem(), 1);
  EXPECT_FALSE(form->m_checkSubmit->Checked());
}

TEST_F(UploadFormTest, GenresComeFromTheSongsStylesUntilTheyChange) {
  AddStyle(11, {2, 15, -1, -1});
  AddStyle(12, {2, 0, 3, 4});
  AddStage({{0, 11}, {5, 99}, {0, 11}});
  AddStage({{0, 77}, {0, 12}});  // 77 is not in the catalogue
  Open();
  EXPECT_EQ(std::vector<int32_t>(g_infoSong.iStyleId, g_infoSong.iStyleId + 4), (std::vector<int32_t>{11, 77, 12, 0}));
  EXPECT_EQ(Checked(), (std::vector<int>{0, 2, 3, 127}));  // 摇滚, 其它, then 流行 and 舞曲 up to four
  EXPECT_EQ(Slots(), (std::vector<int>{2, 127, 0, 3}));
  EXPECT_EQ(form->m_iMusicStyleCount, 4);
  // The user's choice survives a Cancel and a reopening while the styles stay.
  form->m_pMusicStyle[3]->SetChecked(false);
  form->m_pMusicStyle[9]->SetChecked(true);
  delete form;
  form = nullptr;
  Open();
  EXPECT_EQ(Checked(), (std::vector<int>{0, 2, 9, 127}));
  // Another style in the song: derived anew.
  AddStage({{0, 12}});
  model::SongOpus.stages.front()->parts.front()->styleId = 12;
  Open();
  EXPECT_EQ(std::vector<int32_t>(g_infoSong.iStyleId, g_infoSong.iStyleId + 3), (std::vector<int32_t>{12, 11, 77}));
  EXPECT_EQ(Checked(), (std::vector<int>{0, 2, 3, 4}));
}

TEST_F(UploadFormTest, AFifthGenreIsRefusedAndTheLastOneGivesOthers) {
  Open();
  EXPECT_TRUE(Checked().empty());
  for (int i : {0, 1, 4, 7}) Click(form->m_pMusicStyle[i]);
  EXPECT_EQ(form->m_iMusicStyleCount, 4);
  Click(form->m_pMusicStyle[5]);
  EXPECT_FALSE(form->m_pMusicStyle[5]->Checked());
  EXPECT_EQ(form->m_iMusicStyleCount, 4);
  EXPECT_EQ(Slots(), (std::vector<int>{0, 1, 4, 7}));
  for (int i : {0, 1, 4}) Click(form->m_pMusicStyle[i]);
  EXPECT_EQ(Slots(), (std::vector<int>{-1, -1, -1, 7}));
  Click(form->m_pMusicStyle[7]);  // the last one: 其它 takes its place
  EXPECT_EQ(Checked(), (std::vector<int>{127}));
  EXPECT_EQ(Slots(), (std::vector<int>{127, -1, -1, -1}));
  Click(form->m_pMusicStyle[11]);
  EXPECT_TRUE(form->m_pMusicStyle[11]->Checked());
  EXPECT_EQ(form->m_iMusicStyleCount, 1);
}

TEST_F(UploadFormTest, TextsKeepToTheirBytesAndCancelKeepsOnlyTheGenres) {
  Open();
  form->m_editSongName->SetText(u"");
  EXPECT_FALSE(form->m_btnOk->Enabled());
  form->m_editSongName->SetText(u"   ");
  EXPECT_FALSE(form->m_btnOk->Enabled());
  // Twenty characters of three bytes fit; the 21st is taken off again at once.
  form->m_editSongName->SetText(u"");
  std::u16string twenty(20, u'歌');
  Type(form->m_editSongName, vcl::ToUtf8(twenty) + "曲");
  EXPECT_EQ(form->m_editSongName->GetText(), twenty);
  EXPECT_TRUE(form->m_btnOk->Enabled());
  form->m_editSinger->SetText(UnicodeString(11, u'唱'));  // 33 bytes: cut to 10 characters
  EXPECT_EQ(form->m_editSinger->GetText(), UnicodeString(10, u'唱'));
  form->m_memoDescription->SetText(UnicodeString(300, u'感'));
  EXPECT_EQ(form->m_memoDescription->Text(), UnicodeString(212, u'感'));  // 636 bytes
  // Cancel: the typed texts stay out of the record.
  Click(form->m_pMusicStyle[6]);
  PressKey(VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_EQ(form->ModalResult(), mrCancel);
  EXPECT_EQ(hm::FieldText(g_infoSong.szSongName, 64), "untitle-44-75");
  EXPECT_EQ(hm::FieldText(g_infoSong.szSinger, 32), "小林");
  EXPECT_EQ(g_infoSong.szDescription[0], 0);
  EXPECT_EQ(Slots(), (std::vector<int>{6, -1, -1, -1}));
}

TEST_F(UploadFormTest, TheOriginSwitchEmptiesTheOriginalSinger) {
  g_infoSong.iCreateType = 3;
  hm::CopyToField(g_infoSong.szOriSinger, 32, "原唱者");
  Open();
  EXPECT_EQ(form->m_editOriginal->GetText(), u"原唱者");
  form->m_pcbOriAmendChange(form->m_pcbOriAmend->GetItem(0), 0);
  EXPECT_FALSE(form->m_editOriginal->Enabled());
  EXPECT_EQ(form->m_editOriginal->GetText(), u"");
  form->m_pcbOriAmendChange(form->m_pcbOriAmend->GetItem(1), 1);
  EXPECT_TRUE(form->m_editOriginal->Enabled());
}

TEST_F(UploadFormTest, EnterInTheLyricsBreaksALineAndElsewhereConfirms) {
  Open();
  Click(form->m_memoLyrices);
  Application->InjectText("第一行");
  PressKey(VK_RETURN);
  Application->InjectText("第二行");
  Application->ProcessMessages();
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(form->m_memoLyrices->Text(), u"第一行\r\n第二行");
  EXPECT_EQ(form->m_memoLyrices->ScrollBars(), ssNone);
  form->m_memoLyrices->SetText(u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9");
  EXPECT_EQ(form->m_memoLyrices->ScrollBars(), ssVertical);
  Click(form->m_editSinger);
  PressKey(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_NE(g_infoSong.pszLyrics, nullptr);
}

// OK writes every field at its offset; the heap texts are new ANSI copies.
TEST_F(UploadFormTest, OkWritesTheRecordByteForByte) {
  AddStyle(11, {1, -1, -1, -1});
  AddStage({{0, 11}});
  Open();
  form->m_editSongName->SetText(u"  夏夜  ");
  form->m_editSinger->SetText(u"歌手");
  form->m_pcbOriAmend->SetDefaultItem(1);
  form->m_pcbOriAmendChange(nullptr, 1);
  form->m_editOriginal->SetText(u"原唱");
  form->m_editLyricist->SetText(u"词");
  form->m_editComposer->SetText(u"曲");
  form->m_editArranger->SetText(u"编");
  form->m_pCBSex->SetDefaultItem(2);
  form->m_memoDescription->SetText(u" 灵感 ");
  form->m_memoLyrices->SetText(u" 歌词\r\n第二行 ");
  form->m_checkSubmit->SetChecked(false);
  Click(form->m_pMusicStyle[10]);
  Click(form->m_pMusicStyle[7]);
  form->OkClick(nullptr);
  uint8_t want[1008] = {};
  auto put = [&](size_t at, const std::string& s) { std::memcpy(want + at, s.data(), s.size()); };
  want[0] = 1048 & 0xFF;
  want[1] = 1048 >> 8;
  put(4, "夏夜");
  want[68] = 75;
  want[72] = 0;
  want[73] = 3;
  want[74] = 0;
  want[75] = 3;
  put(76, "歌手");
  put(108, "原唱");
  put(140, "词");
  put(172, "曲");
  put(204, "编");
  const int8_t genres[4] = {1, 7, 10, -1};  // in the table's order
  std::memcpy(want + 236, genres, 4);
  want[240] = 11;
  put(368, "灵感");
  g_infoSong.iTempo = 75;  // the clock's, kept by the core
  const auto* got = reinterpret_cast<const uint8_t*>(&g_infoSong);
  for (size_t i = 0; i < sizeof want; ++i) ASSERT_EQ(got[i], want[i]) << "byte " << i;
  ASSERT_NE(g_infoSong.pszLyrics, nullptr);
  EXPECT_STREQ(g_infoSong.pszLyrics, " 歌词\r\n第二行 ");
  EXPECT_EQ(g_infoSong.pszAudioFile, nullptr);
  EXPECT_EQ(g_infoSong.pszProjectFile, nullptr);
  EXPECT_EQ(g_infoSong.iProjectVersion, 0u);
  // Empty lyrics: no text.
  form->m_memoLyrices->SetText(u"");
  form->OkClick(nullptr);
  EXPECT_EQ(g_infoSong.pszLyrics, nullptr);
}

TEST_F(UploadFormTest, TheProjectCopyStaysInTempWhateverTheName) {
  struct Case {
    const char16_t* typed;
    const char* file;
  } cases[] = {{u"夏夜", "夏夜.hpj"},          {u"../../x", "___.._x.hpj"},  {u"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.hpj"},
               {u"..hidden", "__hidden.hpj"}, {u"tab\there", "tab_here.hpj"}};
  Open();
  form->m_checkProject->SetChecked(true);
  for (const Case& c : cases) {
    form->m_editSongName->SetText(c.typed);
    form->OkClick(nullptr);
    ASSERT_NE(g_infoSong.pszProjectFile, nullptr);
    EXPECT_EQ(std::string(g_infoSong.pszProjectFile), data + "temp/" + c.file) << vcl::ToUtf8(c.typed);
    EXPECT_EQ(hm::FieldText(g_infoSong.szSongName, 64), vcl::ToUtf8(TrimText(c.typed)));
    EXPECT_EQ(g_infoSong.iProjectVersion, 0x00050007u);
  }
  EXPECT_TRUE(fs::is_directory(data + "temp"));
  EXPECT_EQ(SongFileName(u""), u"_");
  form->m_checkProject->SetChecked(false);
  form->OkClick(nullptr);
  EXPECT_EQ(g_infoSong.pszProjectFile, nullptr);
}

// The title becomes part of a path: whatever it holds, the name stays one file in one folder.
TEST(SongFileName, ReplacesSeparatorsControlsAndLeadingDots) {
  struct Case {
    const char16_t *title, *file;
  } cases[] = {{u"夏夜的风", u"夏夜的风"}, {u"a/b", u"a_b"},     {u"a\\b", u"a_b"},   {u"..", u"__"},
               {u"../x", u"___x"},       {u".hidden", u"_hidden"}, {u"\t", u"_"},      {u"a\nb\x7F", u"a_b_"},
               {u"v1.2 final", u"v1.2 final"}, {u"C:x", u"C_x"},   {u"", u"_"}};
  for (const Case& c : cases) EXPECT_EQ(SongFileName(c.title), UnicodeString(c.file)) << vcl::ToUtf8(c.title);
}

TEST_F(UploadFormTest, TheOkButtonWritesTheRecordAndClosesWithOk) {
  Open();
  form->m_editSongName->SetText(u"新歌");
  ASSERT_TRUE(form->m_btnOk->Enabled());
  Click(form->m_btnOk);
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(hm::FieldText(g_infoSong.szSongName, 64), "新歌");
}

TEST_F(UploadFormTest, TheLastCoverShowsWhenItArrives) {
  Open();
  ASSERT_NE(g_pCoverThread, nullptr);  // started: the record names no cover
  EXPECT_EQ(g_pCoverThread->Priority(), tpIdle);
  StopCoverThread();
  fs::create_directories(data + "MusicCover");
  TBitmap b;
  b.SetSize(40, 40);
  b.Canvas()->Brush()->Color = RGB(200, 40, 40);
  b.Canvas()->FillRect(TRect(0, 0, 40, 40));
  b.SaveToPngFile(data + "MusicCover/MusicCover");
  form->Perform(UM_COVER_DOWNLOADED, 0, 0);
  EXPECT_EQ(vcl::ToUtf8(form->m_strCover), data + "temp/MusicCover.png");
  EXPECT_EQ(form->m_ImgCover->Picture()->Width(), 40);
  form->OkClick(nullptr);
  ASSERT_NE(g_infoSong.pszCoverFile, nullptr);
  EXPECT_EQ(std::string(g_infoSong.pszCoverFile), data + "temp/MusicCover.png");
  // With a cover in the record the form shows it and starts no download.
  delete form;
  form = nullptr;
  Open();
  EXPECT_EQ(g_pCoverThread, nullptr);
  EXPECT_EQ(form->m_ImgCover->Picture()->Width(), 40);
}

// A click on the cover opens the crop dialog over the shown picture; its OK makes the cropped
// cover, which then outranks a downloaded one.
TEST_F(UploadFormTest, ACroppedCoverReplacesTheShownOne) {
  Open();
  StopCoverThread();
  ModalDriver d;
  TImgCopperForm* crop = nullptr;
  d.Then([&](TCustomForm* top) {
    crop = dynamic_cast<TImgCopperForm*>(top);
    if (!crop) return false;
    EXPECT_EQ(crop->Width(), 340);
    EXPECT_EQ(crop->Height(), 420);
    EXPECT_EQ(crop->Picture()->Width(), 260);  // the default cover, as the form showed it
    Click(crop->m_pBtnOk);
    return true;
  });
  Click(form->m_ImgCover);
  ASSERT_NE(crop, nullptr);
  const std::string cropped = data + "MusicCover/MusicCoverCopper.jpg";
  EXPECT_EQ(vcl::ToUtf8(form->m_strCopperCover), cropped);
  ASSERT_TRUE(fs::exists(cropped));
  EXPECT_EQ(form->m_ImgCover->Picture()->Width(), 260);
  // A cover arriving now changes nothing.
  TBitmap b;
  b.SetSize(40, 40);
  b.SaveToPngFile(data + "MusicCover/MusicCover");
  form->Perform(UM_COVER_DOWNLOADED, 0, 0);
  EXPECT_EQ(form->m_ImgCover->Picture()->Width(), 260);
  form->OkClick(nullptr);
  ASSERT_NE(g_infoSong.pszCoverFile, nullptr);
  EXPECT_EQ(std::string(g_infoSong.pszCoverFile), cropped);
}

// The window's end cancels the download it started: the thread ends at once and posts nothing.
TEST_F(UploadFormTest, ClosingTheFormMidDownloadEndsTheThread) {
  hmtest::TinyServer web(hmtest::Reply("200 OK", "text/plain", "http://127.0.0.1:1/x.png"), 3000);
  std::memset(ServiceAddress, 0, sizeof ServiceAddress);
  std::strcpy(ServiceAddress, ("127.0.0.1:" + std::to_string(web.port)).c_str());
  Open();
  ASSERT_NE(g_pCoverThread, nullptr);
  for (int i = 0; i < 500 && RunningDownloads(DOWNLOAD_ID_COVER) == 0; ++i) Sleep(10);
  ASSERT_EQ(RunningDownloads(DOWNLOAD_ID_COVER), 1);
  auto t0 = std::chrono::steady_clock::now();
  delete form;
  form = nullptr;
  while (!g_pCoverThread->Finished() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) Sleep(5);
  EXPECT_TRUE(g_pCoverThread->Finished());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));  // well before the reply
  Application->ProcessMessages();
  EXPECT_EQ(main->Count(UM_COVER_DOWNLOADED), 0);
}

}  // namespace
