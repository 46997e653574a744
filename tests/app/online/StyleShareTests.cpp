// The style rules and the sharing window over fixture styles: published styles of two parts a
// segment in the catalogue lists, custom styles put together from them. The rules' mask and
// colours, the share's score, the genres, the byte limits and both records byte by byte.
#include <cstring>

#include "Bytes.h"
#include "CustomStyles.h"
#include "OnlineFixture.h"
#include "StyleRulesFormUnit.h"
#include "StyleUploadFormUnit.h"

namespace {

using namespace onlinetest;

// Checks the path from a custom style to the record that is sent. A Custom is put together from
// the catalogue styles or from local parts, then judged by the rule mask and the share score, or
// opened in the upload window, whose fields complete a binary record. The catalogue has to be
// filled before a share is built from it, and changes to the style are made before the window
// opens. A record takes two calls in order: one writes the style's part, then the window adds what
// the user entered.
class StyleShareTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // The second argument is a genre: 3 has a tick box of its own, while 12 for the next style
    // lies past the twelve boxes, numbered 0 to 11.
    AddStoreStyle(1001, 3, -1);
    AddStoreStyle(1002, 12, 3);
    AddStoreStyle(1003, 0, 1);
    hm::CopyToField(UserAccount.nickName, sizeof UserAccount.nickName, "Alice");
    // Both record tests look for this number, at byte 0 of the share record and byte 8 of the
    // publish record.
    UserAccount.userId = 4242;
  }
  void TearDown() override {
    delete upload;
    ClearStyleCatalog();
    OnlineTest::TearDown();
  }
  // The window has no owner and is freed by TearDown. It is handed the address of the caller's
  // style, and a test that opens a second window deletes the first one itself.
  TStyleUploadForm* Open(Custom& c, bool share) {
    upload = new TStyleUploadForm(nullptr, share, &c.style);
    upload->Show();
    Application->ProcessMessages();
    return upload;
  }
  // The click comes first because injected text goes to the control that has the keyboard.
  static void Type(TWinControl* field, const std::string& text) {
    Click(field);
    Application->InjectText(text);
    Application->ProcessMessages();
  }
  TStyleUploadForm* upload = nullptr;
};

TEST_F(StyleShareTest, TheRulesWindowColoursTheFailedRulesRed) {
  // Bit i stands for rule i + 1, so 0x05 (bits 0 and 2) marks rules 1 and 3 as failed.
  auto* f = new TStyleRulesForm(nullptr, 0x05);
  f->Show();
  Application->ProcessMessages();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(f->m_lblRule[i]->Caption(), StyleRuleTexts[i]);
    // Colours are stored blue, green, red from the high byte down: 0x004040FF is red FF, green 40,
    // blue 40.
    EXPECT_EQ(f->m_lblRule[i]->Font()->Color(), TColor(i == 0 || i == 2 ? 0x004040FF : 0x00DACBBF)) << i;
  }
  // Rule 7 on the seventh line, rule 8 on the eighth.
  EXPECT_EQ(f->m_lblRule[6]->Top(), 196);
  EXPECT_EQ(f->m_lblRule[7]->Top(), 222);
  EXPECT_EQ(f->m_lblRule[7]->Caption().substr(0, 2), u"8、");
  for (WORD key : {VK_RETURN, VK_ESCAPE, VK_SPACE}) {
    // Reset for each key, so that a result left by the previous one cannot pass for this one's.
    f->SetModalResult(mrNone);
    f->SetFocus();
    PressKey(key);
    Application->ProcessMessages();
    EXPECT_EQ(f->ModalResult(), mrCancel) << key;
  }
  delete f;
}

TEST_F(StyleShareTest, TheMaskOfFixtureStyles) {
  // Intro and outro counts hold two numbers in a byte, major in the low half and minor in the high
  // half: 0x21 is one major and two minor. A mask can carry several failures, as 0x22 does for the
  // fills (0x02) and the minor outros (0x20). Mixed styles are judged by what came first: a local
  // part among published ones leaves a share and sets 0x40, a published part among local ones
  // leaves a non-share and sets 0x80.
  struct Case {
    const char* what;
    std::function<void(Custom&)> change;
    uint8_t mask;
    bool share;
  } cases[] = {
      {"whole and published", [](Custom&) {}, 0x00, true},
      {"three accompaniments", [](Custom& c) { c.local.variantCounts[0] = 3; }, 0x01, true},
      {"one fill, one minor outro", [](Custom& c) { c.local.variantCounts[1] = 1, c.local.variantCounts[3] = 0x12; },
       0x22, true},
      {"one major intro", [](Custom& c) { c.local.variantCounts[2] = 0x21; }, 0x04, true},
      {"a local part after published ones", [](Custom& c) { c.Put(1, 0, 1, 1, 55, 0, 1); }, 0x40, true},
      {"all local", [](Custom& c) {
         // The fixture styles fill two slots a segment, so replacing slots 0 and 1 leaves no
         // published part in the scored segments.
         for (const auto& s : kScored) c.Put(s[0], s[1], 0, 1, 55, 0, 0), c.Put(s[0], s[1], 1, 1, 56, 0, 1);
       }, 0x00, false},
      {"a published part after local ones", [](Custom& c) {
         for (const auto& s : kScored) c.Put(s[0], s[1], 0, 1, 55, 0, 0), c.Put(s[0], s[1], 1, 1, 56, 0, 1);
         c.Put(3, 5, 1, STYLE_KIND_STORE, 1001, 5, 1);
       }, 0x80, false},
  };
  for (const Case& c : cases) {
    // A new style for each case, so that changes do not add up from one to the next.
    Custom s = ShareOf(1001);
    c.change(s);
    EXPECT_EQ(StyleRuleMask(s.local), c.mask) << c.what;
    EXPECT_EQ(StyleIsShare(s.local), c.share) << c.what;
  }
}

TEST_F(StyleShareTest, TheShareScore) {
  // Credits within a segment do not add up: a new style with a level of 80 gives 10, not 15. A
  // second style is credited once, so using it in two segments still gives 10. Three different
  // sources inside one segment give 10 as well, and a smaller change such as a program, a left-out
  // part or a level gives 5.
  struct Case {
    const char* what;
    std::function<void(Custom&)> change;
    int points;
  } cases[] = {
      {"one published style, unchanged", [](Custom&) {}, 0},
      {"a later segment from a second style", [](Custom& c) { c.Copy(0, 1, 1002); }, 10},
      {"the first segment from another style", [](Custom& c) { c.Copy(0, 0, 1002); }, 10},
      {"two segments from a second style", [](Custom& c) { c.Copy(0, 1, 1002), c.Copy(0, 2, 1002); }, 10},
      {"three source segments",
       [](Custom& c) {
         // A source is a style together with one of its segments. Segments 0, 1 and 2 of 1001 make
         // three, and the fourth part goes back to segment 0 on another channel.
         c.Put(0, 0, 0, 0, 1001, 0, 0), c.Put(0, 0, 1, 0, 1001, 1, 0), c.Put(0, 0, 2, 0, 1001, 2, 0);
         c.Put(0, 0, 3, 0, 1001, 0, 1);
       },
       10},
      {"a changed program after a part of its source", [](Custom& c) { c.Put(0, 2, 1, 0, 1001, 2, 1, 40); }, 5},
      {"a changed program on the first part", [](Custom& c) { c.Put(0, 2, 0, 0, 1001, 2, 0, 40); }, 0},
      {"a part of the source left out", [](Custom& c) { c.ClearSegment(1, 1), c.Put(1, 1, 0, 0, 1001, 1, 0); }, 5},
      {"level 80", [](Custom& c) { c.local.levels[2][4] = 80; }, 5},
      {"levels 50 and 100", [](Custom& c) { c.local.levels[0][1] = 50; }, 0},
      {"level 80 on a segment credited for a new style",
       [](Custom& c) { c.Copy(3, 4, 1002), c.local.levels[3][4] = 80; }, 10},
      {"an unscored segment", [](Custom& c) { c.Copy(0, 6, 1002), c.local.levels[0][6] = 80; }, 0},
      {"a source outside the catalogue", [](Custom& c) { c.ClearSegment(0, 1), c.Put(0, 1, 0, 0, 999, 0, 0); }, 10},
      {"every segment of eight sources",
       [](Custom& c) {
         // The slot number serves as the source segment too, so the eight sources differ although
         // only three styles are used.
         for (const auto& s : kScored)
           for (int slot = 0; slot < 8; ++slot) c.Put(s[0], s[1], slot, 0, 1001 + slot % 3, slot, 0);
       },
       350},
  };
  for (const Case& c : cases) {
    Custom s = ShareOf(1001);
    c.change(s);
    EXPECT_EQ(ShareStylePoints(s.local), c.points) << c.what;
  }
}

TEST_F(StyleShareTest, AShareBelowSixPointsCanNeverBeConfirmed) {
  Custom c = ShareOf(1001);
  Open(c, true);
  // A share starts from 500 and its points are added. An unchanged style has none, so it stays at
  // 5.0, below the limit of 6.
  EXPECT_EQ(upload->SystemScore, 500);
  EXPECT_EQ(upload->m_lblScore->Caption(), u"5.0");
  EXPECT_EQ(upload->m_lblTips->Caption(), u"提示：系统评分低于6分，不能上传\n          关于系统评分参看用户手册");
  EXPECT_EQ(upload->m_lblTips->Font()->Color(), TColor(0x004040FF));
  EXPECT_FALSE(upload->m_lblProtocol->Visible());
  EXPECT_EQ(upload->m_editStyleName->GetText(), u"我的风格");
  EXPECT_EQ(upload->m_editAuthor->GetText(), u"Alice");
  // In the next test a description is enough to enable the button; here the score alone keeps it
  // disabled.
  Type(upload->m_memoDescription, "fine");
  EXPECT_FALSE(upload->m_btnOk->Enabled());
  EXPECT_EQ(upload->m_lblTips->Font()->Color(), TColor(0x004040FF));
}

TEST_F(StyleShareTest, TheHighestScoreIsEightAndAHalf) {
  Custom c = RichShare();
  Open(c, true);
  // 500 plus the 350 points of the richest case in the score test.
  EXPECT_EQ(upload->SystemScore, 850);
  EXPECT_EQ(upload->m_lblScore->Caption(), u"8.5");
  // The sources' genres: 舞曲 from the first, 其它 for the second's 12.
  EXPECT_EQ(upload->GenreCount, 2);
  EXPECT_EQ(upload->GenreTags[0], 3);
  EXPECT_EQ(upload->GenreTags[1], GENRE_OTHERS);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(upload->m_ckGenre[i]->Checked(), i == 3 || i == 11) << i;
  Type(upload->m_memoDescription, "desc");
  EXPECT_TRUE(upload->m_btnOk->Enabled());
  EXPECT_EQ(upload->m_lblTips->Caption(), u"");
}

TEST_F(StyleShareTest, AThirdGenreClearsItselfAndTheTipsFollowTheFields) {
  Custom c = LocalOnly();
  Open(c, false);
  EXPECT_TRUE(upload->m_lblProtocol->Visible());
  EXPECT_FALSE(upload->m_lblScore->Visible());
  EXPECT_EQ(upload->m_lblTips->Top(), upload->m_lblProtocol->Top() - 24);
  EXPECT_FALSE(upload->m_btnOk->Enabled());
  // Spaces alone count as an empty name.
  upload->m_editAuthor->SetText(u"  ");
  // One tip shows at a time, for the first thing missing: the maker's name comes before the genre,
  // and the genre before the description.
  EXPECT_EQ(upload->m_lblTips->Caption(), u"提示：请输入制作者名称");
  upload->m_editAuthor->SetText(u"Bob");
  EXPECT_EQ(upload->m_lblTips->Caption(), u"提示：请选择分类");
  Click(upload->m_ckGenre[0]);  // 流行
  Click(upload->m_ckGenre[2]);  // 摇滚
  Click(upload->m_ckGenre[4]);  // 爵士: a third
  // The click ticks the box and the window takes the tick back, leaving the two earlier choices
  // alone. Clearing one of them makes room for this genre.
  EXPECT_FALSE(upload->m_ckGenre[4]->Checked());
  EXPECT_EQ(upload->GenreCount, 2);
  Click(upload->m_ckGenre[0]);
  Click(upload->m_ckGenre[4]);
  EXPECT_TRUE(upload->m_ckGenre[4]->Checked());
  EXPECT_EQ(upload->GenreCount, 2);
  EXPECT_EQ(upload->m_lblTips->Caption(), u"提示：请输入描述信息");
  upload->m_editStyleName->SetText(u"");
  EXPECT_EQ(upload->m_lblTips->Caption(), u"提示：请输入风格名称");
  EXPECT_FALSE(upload->m_btnOk->Enabled());
  // A share asks for the sharer instead.
  delete upload;
  upload = nullptr;
  Custom s = RichShare();
  Open(s, true);
  upload->m_editAuthor->SetText(u"");
  EXPECT_EQ(upload->m_lblTips->Caption(), u"提示：请输入分享者名称");
}

TEST_F(StyleShareTest, TextsStayInsideTheirFields) {
  Custom c = LocalOnly();
  Open(c, false);
  // Emptied first, because the field starts with a default name that would use up part of the
  // limit.
  upload->m_editStyleName->SetText(u"");
  Type(upload->m_editStyleName, "一二三四五六七八九十甲乙");  // twelve: 36 bytes
  EXPECT_EQ(upload->m_editStyleName->GetText(), u"一二三四五六七八九十甲乙");
  Application->InjectText("丙");  // a thirteenth: 39 bytes
  Application->ProcessMessages();
  // The character is refused whole, not cut in the middle of its three bytes, and the caret below
  // counts characters, so it stays at 12.
  EXPECT_EQ(upload->m_editStyleName->GetText(), u"一二三四五六七八九十甲乙");
  EXPECT_EQ(upload->m_editStyleName->GetSelStart(), 12);
  std::string long120(120, 'x');
  Type(upload->m_memoDescription, long120);
  // The description has 120 bytes in the record, from 104 to 224, and the window accepts 4 fewer.
  // The name stops short of its 40 bytes in the same way: 39 is already too many.
  EXPECT_EQ(upload->m_memoDescription->Text().size(), 116u);
}

TEST_F(StyleShareTest, TheShareRecordByteByByte) {
  Custom s = RichShare();
  // Odd values in single places, so that the bytes found below can only have come from here.
  s.local.levels[1][1] = 77;
  s.local.introBytes[2] = 0x5A;
  Open(s, true);
  // 爵士 ticked before 流行 still comes after it; the sources' 舞曲 and 其它 cleared first.
  Click(upload->m_ckGenre[3]);
  // Both old genres have to go before the new ones are clicked, or a third tick would be taken
  // back.
  Click(upload->m_ckGenre[11]);
  Click(upload->m_ckGenre[4]);
  Click(upload->m_ckGenre[0]);
  // The spaces around the name do not reach the record.
  upload->m_editStyleName->SetText(u"  新名  ");
  Type(upload->m_memoDescription, "ok");
  ASSERT_TRUE(upload->m_btnOk->Enabled());
  tagStyleShare record;
  // Starts from zeros, so the zero checks below show that nothing was written there, not that the
  // calls clear the record.
  std::memset(&record, 0, sizeof record);
  PutShareStyle(&record, UserAccount.userId, s.local);
  upload->FillShareInfo(&record);
  // Read as raw bytes at fixed offsets, so that a moved or resized field fails even if the struct
  // still agrees with itself.
  const auto* r = reinterpret_cast<const uint8_t*>(&record);
  EXPECT_EQ(hm::GetLe32(r), 4242u);
  EXPECT_EQ(hm::GetLe16(r + 4), 850);
  EXPECT_EQ(hm::GetLe16(r + 6), 96);
  EXPECT_EQ(hm::GetLe16(r + 8), 1);
  EXPECT_EQ(r[10], 0);
  EXPECT_EQ(r[11], 4);
  // Four accompaniments, two fills, then two major and two minor for both the intros and the
  // outros.
  EXPECT_EQ(0, std::memcmp(r + 12, "\x04\x02\x22\x22", 4));
  EXPECT_EQ(r[16 + 2], 0x5A);
  // Levels start at byte 32, eight to a kind, so kind 1, variant 1 is at 32 + 8 + 1 = 41.
  EXPECT_EQ(r[32 + 8 + 1], 77);
  EXPECT_EQ(r[32], 100);
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 64), "Alice");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 104), "新名");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 144), "ok");
  // Parts: kind 0, variant 0, slot 1 from 1002's segment 1 on channel 0.
  const uint8_t* part = r + 264 + 1 * 8;
  // A part takes 8 bytes, so slot 1 is at 272: the style number first, then its segment and
  // channel.
  EXPECT_EQ(hm::GetLe32(part), 1002u);
  EXPECT_EQ(0, std::memcmp(part + 4, "\x01\x00\x0A\x64", 4));
  // A segment's list ends at its first free slot; the unused segments stay zero.
  EXPECT_EQ(hm::GetLe32(r + 264 + 8 * 8), 0u);
  // A segment takes 128 bytes. This is variant 6 of the first kind, which the score does not count
  // either.
  for (size_t at = 264 + 6 * 128; at < 264 + 7 * 128; ++at) ASSERT_EQ(r[at], 0) << at;
}

TEST_F(StyleShareTest, ThePublishRecordByteByByte) {
  Custom c = LocalOnly();
  Open(c, false);
  Click(upload->m_ckGenre[11]);  // 其它
  Click(upload->m_ckGenre[7]);   // 古典
  Type(upload->m_memoDescription, "描述");
  ASSERT_TRUE(upload->m_btnOk->Enabled());
  tagMakeStyleInfo record;
  // Filled with a value that is not expected anywhere below, so a byte the two calls leave
  // unwritten shows up.
  std::memset(&record, 0xEE, sizeof record);
  InitPublishInfo(&record, UserAccount.userId, c.local);
  upload->FillPublishInfo(&record);
  const auto* r = reinterpret_cast<const uint8_t*>(&record);
  EXPECT_EQ(hm::GetLe16(r), 0);
  EXPECT_EQ(hm::GetLe16(r + 2), 0);
  EXPECT_EQ(hm::GetLe32(r + 4), 1780u);
  EXPECT_EQ(hm::GetLe32(r + 8), 4242u);
  EXPECT_EQ(hm::GetLe16(r + 12), 96);
  EXPECT_EQ(hm::GetLe16(r + 14), 1);
  // Stored in the order of the boxes, not of the clicks. Box 11 goes out as 0x7F instead of 11,
  // and the unused places hold 0xFF.
  EXPECT_EQ(0, std::memcmp(r + 16, "\x07\x7F\xFF\xFF", 4));
  EXPECT_EQ(hm::GetLe32(r + 20), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 24), "Alice");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 64), "我的风格");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 104), "描述");
  for (size_t at = 224; at < 240; ++at) EXPECT_EQ(r[at], 0) << at;
  // Unused entries are 0xFF here, unlike the zeros of a share record.
  for (size_t at = 240; at < sizeof record; ++at) ASSERT_EQ(r[at], 0xFF) << at;
  // The texts' fields are zero past their text.
  for (size_t at = 24 + 6; at < 64; ++at) ASSERT_EQ(r[at], 0) << at;
}

TEST_F(StyleShareTest, TheAgreementLinkOpensOnlyItsWebAddress) {
  Custom c = LocalOnly();
  std::strcpy(ServiceAddress, "127.0.0.1:12072");
  Open(c, false);
  // Has to be in place before the click, so that the address is kept and no browser opens.
  OpenedAddresses shell;
  std::vector<std::string>& opened = shell.urls;
  Click(upload->m_lblProtocol);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "http://127.0.0.1:12072/index.php/Web?tpl=style_agreement");
  EXPECT_EQ(upload->m_lblProtocol->Font()->Color(), TColor(0x00FFFF00));
  // Far outside the window, so the link loses the mouse and goes back to its normal colour.
  Application->InjectMouseMove(5000, 5000);
  Application->ProcessMessages();
  EXPECT_EQ(upload->m_lblProtocol->Font()->Color(), clHighlight);
  PressKey(VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_EQ(upload->ModalResult(), mrCancel);
}

}  // namespace
