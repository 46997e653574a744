// The texture dialog through the layer's input path, over style records the test writes byte by
// byte into the core's lists: which textures each instrument, filter and style kind brings, the
// boxes of add mode, the preselected texture and what OK hands the caller.
#include <cstring>

#include "EditorFixture.h"
#include "FavorTextures.h"
#include "Instruments.h"
#include "SkinControls.h"
#include "StyleLists.h"
#include "SwitchTextureForm.h"
#include "TextureStyles.h"

namespace {

using namespace texturestyles;

class SwitchTextureTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ::MM_Stop = [] {
      Calls().push_back("Stop");
      return 0;
    };
  }
  void TearDown() override {
    // The form was handed pointers to styles, so it is deleted before Clear frees them.
    delete Form;
    Clear();
    ClearFavourites(false);
    for (SoundFontRecord* f : SoundFontList) delete f;
    SoundFontList.clear();
    DefaultFontIndex = -1;
    EditorTest::TearDown();
  }
  // A channel of 9 opens drum mode, a program of -1 leaves the instrument open, and the add mode
  // tests pass a mask with 0x80 set. A port of 0xFF is the song's library.
  void Open(int variant, int channel, tagProStyle* style, int trackProgram, int trackPort, int program,
            uint8_t mask = 0x03, std::vector<tagStage*>* stages = nullptr) {
    Form = new TSwitchTextureForm(nullptr, 0, stages, variant, channel, style, trackProgram, trackPort, program, mask);
    Form->Show();
    Application->ProcessMessages();
    Application->PaintAll();
  }
  // Rows are taken as 18 pixels high and clicked in the middle, so row 4 is hit at y = 72 + 9 =
  // 81. Pause comes first and separates the click from the one before it.
  void ClickRow(TControl* list, int row) {
    Pause();
    TPoint p = list->ClientToScreen(TPoint(30, row * 18 + 9));
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
  }
  // The programs in the order the dialog lists its textures, so a comparison checks the order as
  // well as the content.
  std::vector<int> Programs() const {
    std::vector<int> out;
    for (const tagTextureInfo* t : Form->Textures()) out.push_back(t->program);
    return out;
  }
  TSwitchTextureForm* Form = nullptr;
};

TEST_F(SwitchTextureTest, WithoutAProgramTheListStaysEmptyUntilAnInstrumentIsChosen) {
  tagProStyle* s = Published(5);
  PublishedPart(s, 0, 0, 2, 1, 33);
  PublishedPart(s, 1, 0, 3, 1, 34);
  Open(-1, -1, nullptr, 0, 0xFF, -1);
  EXPECT_EQ(Form->Caption(), u"乐器织体替换");
  EXPECT_EQ(Form->Width(), 494);
  EXPECT_EQ(Form->Height(), 408);
  EXPECT_EQ(Form->Family(), -1);
  EXPECT_TRUE(Form->Textures().empty());
  EXPECT_FALSE(Form->m_btnSimilar->Visible()) << "no program, no similar instruments";
  ClickRow(Form->FamilyList, 4);  // "贝司"
  EXPECT_EQ(Form->Family(), 4);
  // Each family here spans eight programs, so family 4 starts at 4 * 8 = 32 and its row 1 is
  // program 33. Choosing the family alone lists no textures yet.
  EXPECT_EQ(Form->InstrumentList->Count(), 8);
  EXPECT_TRUE(Form->Textures().empty());
  ClickRow(Form->InstrumentList, 1);
  EXPECT_EQ(Form->CurrentProgram(), 33);
  // Without the similar toggle only the exact program matches, so the part with 34 stays out.
  EXPECT_EQ(Programs(), (std::vector<int>{33}));
  EXPECT_TRUE(Form->m_btnSimilar->Visible());
  EXPECT_FALSE(Form->m_btnTry->Enabled());
}

TEST_F(SwitchTextureTest, TheSimilarToggleOn33ListsPrograms32To39) {
  tagProStyle* s = Published(5);
  int p = 0;
  // 31 and 40 lie just outside the group of 33 and 32 and 39 on its edges, so a bound that is off
  // by one changes the list.
  for (uint8_t program : {31, 32, 33, 35, 39, 40}) PublishedPart(s, 0, 0, p++, 1, program);
  PublishedPart(s, 0, 0, p++, 9, 33);  // a drum part never shows outside drum mode
  Open(0, 1, s, 33, 0xFF, 33);
  EXPECT_EQ(Programs(), (std::vector<int>{33}));
  EXPECT_EQ(Form->m_btnSimilar->Hint(), u"点击显示相似乐器的织体");
  ClickControl(Form->m_btnSimilar);
  EXPECT_TRUE(Form->SimilarOn());
  EXPECT_EQ(Programs(), (std::vector<int>{32, 33, 35, 39}));
  EXPECT_TRUE(Form->m_btnSimilar->Down());
  EXPECT_EQ(Form->m_btnSimilar->Hint(), u"点击显示相同乐器的织体");
  EXPECT_EQ(Calls().back(), "Stop");
  // The groups at the table's ends: 0 to 5, and from 96 on each program alone.
  EXPECT_EQ(SimilarInstrumentBounds[0], 5);
  EXPECT_EQ(SimilarInstrumentBounds[43], 96);
  EXPECT_EQ(SimilarInstrumentBounds[74], 127);
}

TEST_F(SwitchTextureTest, TheFavouritesToggleShowsOnlyMarkedTextures) {
  tagProStyle* s = Published(5);
  PublishedPart(s, 0, 0, 0, 1, 33);
  PublishedPart(s, 0, 1, 0, 2, 33);
  // The mark names the second part: published style 5, variant 1, channel 2. The first part has
  // the same program and differs only in variant and channel.
  tagFavorTexture mark{STYLE_KIND_STORE, 5, 0, 1, 2, 0};
  MeterFavourites.push_back(&mark);
  Open(0, 1, s, 33, 0xFF, 33);
  ASSERT_EQ(Form->Textures().size(), 2u);
  EXPECT_TRUE(Form->Textures()[1]->collected);
  ClickControl(Form->m_btnFavour);
  ASSERT_EQ(Form->Textures().size(), 1u);
  EXPECT_EQ(Form->Textures()[0]->variant, 1);
  EXPECT_EQ(Form->m_btnFavour->Hint(), u"点击显示全部相应乐器的织体");
  // The list holds the address of a local variable, so it is emptied here, before the variable
  // goes out of scope and TearDown handles the favourites.
  MeterFavourites.clear();
}

TEST_F(SwitchTextureTest, OnlyStylesWhoseDataIsHereBringTextures) {
  tagProStyle* missing = Published(7, false);
  PublishedPart(missing, 0, 0, 0, 1, 33);
  tagProStyle* shared = Shared(3);
  // The shared part takes its data from published style 7, so whether it is listed depends on that
  // style's download state and not on its own record.
  SharedPart(shared, 0, 0, 0, 7, 1, 33);
  tagProStyle* local = Local(1700000000, 0x10001);
  // The local part names its own style as its source, so it needs no download and is the one
  // texture listed at first.
  LocalPart(local, 0, 0, 0, 1700000000, 0x10001, 0, 1, 33, 80);
  Open(0, 1, nullptr, 33, 0xFF, 33);
  ASSERT_EQ(Form->Textures().size(), 1u) << "the shared style's source is not downloaded";
  EXPECT_EQ(Form->Textures()[0]->styleKind, 1700000000);
  delete Form;
  Form = nullptr;
  // Sets the download state from 2 to 4. That brings in two textures at once, the published one
  // and the shared one built on it, so the count goes from 1 to 3. A new form is opened to list
  // them.
  Put32(missing->info, 8, 4);
  Open(0, 1, nullptr, 33, 0xFF, 33);
  ASSERT_EQ(Form->Textures().size(), 3u);
  // Published, then shared, then local.
  EXPECT_EQ(Form->Textures()[0]->styleKind, STYLE_KIND_STORE);
  EXPECT_EQ(Form->Textures()[1]->styleKind, STYLE_KIND_SHARED);
}

TEST_F(SwitchTextureTest, AddModeLocksTheBoxesAndAuditionsTheStylesInstrument) {
  tagProStyle* s = Published(5);
  PublishedPart(s, 0, 0, 0, 1, 33);
  tagStage a{}, b{};
  std::vector<tagStage*> stages{&a, &b};
  // There is no track to replace here, so variant, channel and track program are -1 and the style
  // is null. The 0x80 in the mask turns add mode on.
  Open(-1, -1, nullptr, -1, 0xFF, 33, 0x83, &stages);
  EXPECT_TRUE(Form->AddMode());
  EXPECT_EQ(Form->Caption(), u"乐器织体添加");
  EXPECT_EQ(Form->m_lbIntro->Caption(), u"所选织体仅添加至相应类型的段落");
  EXPECT_TRUE(Form->m_lbIntro->Visible());
  EXPECT_TRUE(Form->m_cbDrum->Visible());
  EXPECT_FALSE(Form->m_btnInit->Visible());
  EXPECT_EQ(Form->m_lbOri->Font()->Color(), TColor(0x5D5D5D));
  // Both boxes start checked and stay so after a click, which is what locked means here.
  ClickControl(Form->m_ckPlay);
  ClickControl(Form->m_ckReplaceProg);
  EXPECT_TRUE(Form->m_ckPlay->Checked());
  EXPECT_TRUE(Form->m_ckReplaceProg->Checked());
  // 0xFF in both fields makes the list audition with the style's own instrument. The track's sound
  // would show up as its port and program instead.
  EXPECT_EQ(Form->TextureList->FInstrument, 0xFF);
  EXPECT_EQ(Form->TextureList->FProgram, 0xFF);
  ClickRow(Form->TextureList, 0);
  EXPECT_TRUE(Form->m_btnTry->Enabled());
  EXPECT_EQ(Form->Result.port, 0xFF);
  EXPECT_EQ(Form->Result.style, s);
}

TEST_F(SwitchTextureTest, ThePreselectedTextureKeepsOkOffUnlessThePortDiffers) {
  tagProStyle* s = Published(5);
  PublishedPart(s, 0, 0, 0, 1, 33);
  PublishedPart(s, 0, 1, 0, 1, 33);
  // The track plays variant 0 on channel 1, which is the first of the two parts, so row 0 is
  // preselected. OK stays off there because choosing it would change nothing.
  Open(0, 1, s, 33, 0xFF, 33);
  ASSERT_EQ(Form->Textures().size(), 2u);
  EXPECT_EQ(Form->TextureList->IndSel, 0);
  EXPECT_TRUE(Form->m_btnInit->Visible());
  EXPECT_TRUE(Form->m_btnInit->Enabled());
  EXPECT_FALSE(Form->m_btnTry->Enabled());
  ClickRow(Form->TextureList, 1);
  EXPECT_TRUE(Form->m_btnTry->Enabled());
  EXPECT_EQ(Form->Result.variant, 1);
  ClickRow(Form->TextureList, 0);
  EXPECT_FALSE(Form->m_btnTry->Enabled());
  EXPECT_FALSE(Form->m_btnInit->Enabled());
  // The track on a port of its own: keeping the instrument keeps the port, replacing it does not.
  delete Form;
  Form = nullptr;
  // The same texture, but the track now has port 3. Replacing the instrument would set the port to
  // 0xFF, so row 0 counts as a change and OK comes on.
  Open(0, 1, s, 33, 3, 33);
  ClickRow(Form->TextureList, 1);
  ClickRow(Form->TextureList, 0);
  EXPECT_TRUE(Form->m_btnTry->Enabled());
  EXPECT_EQ(Form->Result.port, 0xFF);
  // With the instrument kept, the result carries the track's port 3 again. Texture and port both
  // match the track, so OK goes off.
  ClickControl(Form->m_ckReplaceProg);
  EXPECT_FALSE(Form->Result.replaceProgram);
  EXPECT_EQ(Form->Result.port, 3);
  EXPECT_FALSE(Form->m_btnTry->Enabled());
  // The audition with the track's own sound once "试听" is off.
  ClickControl(Form->m_ckPlay);
  EXPECT_EQ(Form->TextureList->FInstrument, 3);
  EXPECT_EQ(Form->TextureList->FProgram, 33);
  // "替换" again checks "试听" back.
  ClickControl(Form->m_ckReplaceProg);
  EXPECT_TRUE(Form->m_ckPlay->Checked());
  EXPECT_EQ(Form->TextureList->FInstrument, 0xFF);
  // "重置" is on once another texture is chosen, and goes back to the start.
  EXPECT_FALSE(Form->m_btnInit->Enabled());
  ClickRow(Form->TextureList, 1);
  EXPECT_TRUE(Form->m_btnInit->Enabled());
  ClickControl(Form->m_btnInit);
  EXPECT_FALSE(Form->m_btnTry->Enabled());
  EXPECT_FALSE(Form->m_btnInit->Enabled());
  EXPECT_EQ(Form->TextureList->IndSel, 0);
  // A reset leaves no chosen style in the result, although row 0 is selected again.
  EXPECT_EQ(Form->Result.style, nullptr);
}

TEST_F(SwitchTextureTest, ALocalTextureNamesItsOriginAndTheOriginsInstrument) {
  tagProStyle* origin = Published(5);
  PublishedPart(origin, 0, 1, 4, 2, 41, 80);
  tagProStyle* local = Local(1700000000, 0x10001);
  // The local part points to its origin by style, variant 1 and channel 2, without a part number;
  // the match is part 4. Its own program 40 and volume 70 differ from the origin's 41 and 80, so
  // the results show which record each value came from.
  LocalPart(local, 0, 0, 0, STYLE_KIND_STORE, 5, 1, 2, 40, 70);
  Open(-1, -1, nullptr, 40, 0xFF, 40);
  ASSERT_EQ(Form->Textures().size(), 1u);
  ClickRow(Form->TextureList, 0);
  EXPECT_EQ(Form->Result.style, origin);
  EXPECT_EQ(Form->Result.program, 40);
  EXPECT_EQ(Form->Result.styleProgram, 41);
  // The volume is the origin's 80 and not the local record's 70, while the program above is the
  // local one.
  EXPECT_EQ(Form->Result.volume, 80);
  EXPECT_EQ(Form->Result.styleVolume, 80);
  EXPECT_EQ(Form->Result.channel, 2);
  EXPECT_EQ(Form->Result.segmentKind, 0);
  ClickControl(Form->m_btnTry);
  EXPECT_EQ(Form->ModalResult(), mrOk);
}

TEST_F(SwitchTextureTest, DrumModeListsTheSongLibrarysKitsAndDrumParts) {
  auto* font = new SoundFontRecord{};
  std::strcpy(font->name, "Pro default");
  for (auto [name, program] : {std::pair{"Standard", 0}, std::pair{"Room", 8}}) {
    SoundFontPreset p{};
    std::strcpy(p.name, name);
    p.program = program;
    font->drums.push_back(p);
  }
  // The list takes over the font, and TearDown deletes it.
  SoundFontList = {font};
  DefaultFontIndex = 0;
  tagProStyle* s = Published(5);
  // Both parts have program 8, and only the channel tells them apart: 9 is a drum part, 1 is not.
  PublishedPart(s, 0, 0, 0, 9, 8);
  PublishedPart(s, 0, 0, 1, 1, 8);
  Open(0, 9, s, 8, 0xFF, 8);
  EXPECT_TRUE(Form->DrumMode());
  EXPECT_EQ(Form->FamilyList->Count(), 1);
  // This is the row of the kit and not its program: program 8 is the second kit. FindDrumPreset
  // makes the same translation and gives -1 for a program no kit has.
  EXPECT_EQ(Form->Instrument(), 1);
  EXPECT_EQ(TSwitchTextureForm::FindDrumPreset(0), 0);
  EXPECT_EQ(TSwitchTextureForm::FindDrumPreset(5), -1);
  ASSERT_EQ(Form->Textures().size(), 1u);
  EXPECT_EQ(Form->Textures()[0]->part, 0);
  EXPECT_FALSE(Form->m_btnSimilar->Visible());
  ClickRow(Form->InstrumentList, 0);
  EXPECT_EQ(Form->CurrentProgram(), 0);
  EXPECT_TRUE(Form->Textures().empty());
}

TEST_F(SwitchTextureTest, ADrumBoxInAddModeSwitchesToTheDrumParts) {
  tagProStyle* s = Published(5);
  PublishedPart(s, 0, 0, 0, 9, 0);
  PublishedPart(s, 0, 0, 1, 1, 0);
  // Opened with channel -1, so the dialog starts with the melodic parts. Both parts have program
  // 0, and ticking the drum box swaps one for the other.
  Open(-1, -1, nullptr, -1, 0xFF, 0, 0x81);
  EXPECT_EQ(Form->Textures().size(), 1u);
  EXPECT_EQ(Form->Textures()[0]->part, 1);
  ClickControl(Form->m_cbDrum);
  EXPECT_TRUE(Form->DrumMode());
  ASSERT_EQ(Form->Textures().size(), 1u);
  EXPECT_EQ(Form->Textures()[0]->part, 0);
  EXPECT_FALSE(Form->m_btnTry->Enabled());
}

// A style record from the service may carry any byte as the program.
TEST_F(SwitchTextureTest, AProgramAbove127SelectsNoFamily) {
  tagProStyle* s = Published(5);
  PublishedPart(s, 0, 0, 0, 1, 200);
  // 200 is past the last program, 127, so the dialog falls back to no instrument. The part is not
  // listed although its program equals the requested one.
  Open(0, 1, s, 200, 0xFF, 200);
  EXPECT_EQ(Form->Family(), -1);
  EXPECT_EQ(Form->CurrentProgram(), -1);
  EXPECT_TRUE(Form->Textures().empty());
}

}  // namespace
