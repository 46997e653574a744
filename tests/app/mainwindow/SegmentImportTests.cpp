// The MIDI segment import ("导入MIDI片段") into the custom style: the main window's command and
// its dialog, on the real composition library with MIDI files the tests write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Bindings.h"
#include "EngineDialogFixture.h"
#include "Globalunit.h"
#include "ImportSegmentFormUnit.h"
#include "MainWindowFixture.h"
#include "MelodyFixture.h"
#include "Settings.h"
#include "SmfBuilder.h"
#include "StyleLists.h"
#include "Styleitem.h"

namespace {

using namespace melodytest;

// Clicks as a person makes them: never close enough to the last one to be a double click.
void ClickOn(TControl* c) {
  Application->AdvanceTime(1000);
  dialogtest::ClickOn(c);
}
// Moves the clock on first, for the same reason as ClickOn: one test action must not pair with the
// one before it.
void ChooseItem(TComboBoxComponent* cb, int index) {
  Application->AdvanceTime(1000);
  dialogtest::ChooseItem(cb, index);
}

// ---- The library's calls, seen on their way ----

struct AddCall {
  // One call as the dialog made it. slot is the value on entry, because the library gets the same
  // pointer and may write its own choice there. path is a copied string, so it outlives the
  // caller's buffer.
  int sourceKind, sourceId, meter, tempo, kind, slot;
  std::string path;
};
// Shared by all tests and cleared in SetUp. Tests compare its size to tell whether an action
// reached the library at all.
std::vector<AddCall> g_calls;
// The library's own function, which SetUp binds and RecordedAdd calls. Taking its type from the
// global pointer keeps the two signatures the same.
decltype(::CM_AddTempSegment) g_realAdd = nullptr;
// Set: the call answers -1 with these flags instead of the library.
int g_forcedFlags = -1;

// Put in place of the global CM_AddTempSegment pointer, so the dialog calls this. It records first
// and answers afterwards, so refused and forced calls are counted too.
int RecordedAdd(int sourceKind, int sourceId, const char* path, int meter, int tempo, int kind, int* slot, int* flags,
                uint8_t* parts) {
  g_calls.push_back({sourceKind, sourceId, meter, tempo, kind, *slot, path});
  // Negative means off, so even 0 would force a failure, one with no flag set. The flags are OR-ed
  // in, which keeps bits the caller already had, and the file is never opened on this path.
  if (g_forcedFlags >= 0) {
    *flags |= g_forcedFlags;
    return -1;
  }
  return g_realAdd(sourceKind, sourceId, path, meter, tempo, kind, slot, flags, parts);
}

// ---- MIDI files ----

// bars bars of numerator/4 of quarter notes on a piano (channel 0, program 5, volume 90), with a
// kick on each beat (channel 9) when drums.
smf::Bytes SegmentFile(int bars, bool drums = true, int numerator = 4) {
  // Each beat lasts 42 ticks of sound and 150 of silence, together the 192 ticks of a quarter. Two
  // 4/4 bars give 8 beats; the last note starts at 7 * 192 = 1344 and ends at 1386, inside the
  // second bar, which ends at 1536.
  smf::Track piano;
  // Controller 7 is the MIDI channel volume. The 5 and the 90 come back as the part's program and
  // volume in the first test.
  piano.Program(0, 0, 5).Control(0, 0, 7, 90);
  const int beats = bars * numerator;
  // The first note has no delay and each later one waits out the rest of the beat, so the beats
  // stay on the 192-tick grid.
  for (int b = 0; b < beats; ++b) piano.On(b ? 150 : 0, 0, 60 + b % 5).Off(42, 0, 60 + b % 5);
  // Must come before the next statement, which copies the track into the vector; a later End would
  // not reach the copy.
  piano.End();
  // The numerator goes into the conductor as well as into the beat count, so a file made with 3 is
  // a consistent 3/4 file and can be refused only for differing from the song.
  std::vector<smf::Track> tracks{smf::Conductor(500000, numerator), piano};
  if (drums) {
    smf::Track kick;
    for (int b = 0; b < beats; ++b) kick.On(b ? 150 : 0, 9, 36).Off(42, 9, 36);
    tracks.push_back(kick.End());
  }
  return smf::File(1, 192, tracks);
}

// Fixture that owns the dialog and puts the recorder between it and the library. Most tests write
// a file, Open the dialog, Add the file and then read the tip, the recorded calls and the style
// tree.
class SegmentImport : public MelodyTest {
 protected:
  void SetUp() override {
    MelodyTest::SetUp();
    // A fatal failure inside Make returns only from Make; the macro makes SetUp return as well, so
    // the lines below never run on a half-made window.
    ASSERT_NO_FATAL_FAILURE(Make());
    folder = home.path + "/segments";
    std::filesystem::create_directories(folder);
    // These are globals and outlast a test, so what the previous test recorded or forced has to be
    // dropped here.
    g_calls.clear();
    g_forcedFlags = -1;
    // Binds the real function before the recorder is installed. If this fails, SetUp returns and
    // the recorder is never reached with a null g_realAdd.
    ASSERT_TRUE(hm::Bind(starter.Composer(), "CM_AddTempSegment", g_realAdd));
    ::CM_AddTempSegment = &RecordedAdd;
    SegImportPath.clear();
    // Both flags are needed for the main window's command to show the dialog; the last test clears
    // each in turn.
    LoggedIn = true;
    StyleMakerRight = true;
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, and dialog may still be null
    // then, which delete accepts. The dialog goes before the base tear-down because it was built
    // on custom.
    delete dialog;
    ::CM_AddTempSegment = nullptr;
    g_realAdd = nullptr;
    LoggedIn = StyleMakerRight = false;
    MelodyTest::TearDown();
  }

  std::string Write(const std::string& name, const smf::Bytes& bytes) {
    const std::string path = folder + "/" + name;
    // Binary mode keeps newline bytes from being translated. The stream is a temporary, so it is
    // flushed and closed at the end of this statement and the file is complete when the path is
    // returned. Empty bytes still create an empty file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  // The dialog for the custom-style panel, shown (not modally) where the clicks reach it.
  void Open() {
    // Created without an owner, so the fixture has to delete it.
    dialog = new TImportSegmentForm(nullptr, custom);
    // With poDesigned the form keeps the bounds set on the next line instead of being placed by
    // Show.
    dialog->Position = poDesigned;
    dialog->SetBounds(200, 150, dialog->Width(), dialog->Height());
    dialog->Show();
    Application->ProcessMessages();
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < dialog->m_cbSegType->GetItemsCount(); ++i)
      rows.push_back(vcl::ToUtf8(dialog->m_cbSegType->GetItem(i)->m_text));
    return rows;
  }
  // Looked up anew each time, because a kind's row number changes when a full kind drops out of
  // the list. Returns -1 when the kind is not offered.
  int RowOf(const std::string& text) const {
    const auto rows = Rows();
    auto it = std::find(rows.begin(), rows.end(), text);
    return it == rows.end() ? -1 : int(it - rows.begin());
  }
  // The file typed into the edit, the kind chosen in the list, then "添加".
  void Add(const std::string& path, const std::string& kind) {
    // Setting the text replaces whatever an earlier Add left there, since the dialog keeps the
    // name after an import.
    dialog->m_editFileName->SetText(vcl::FromUtf8(path));
    const int row = RowOf(kind);
    // A fatal failure returns from Add only, which is why the tests wrap their calls in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_GE(row, 0) << kind << " is not offered";
    if (dialog->m_cbSegType->GetDefaultItem() != row) ASSERT_NO_FATAL_FAILURE(ChooseItem(dialog->m_cbSegType, row));
    ClickOn(dialog->m_btnOk);
  }
  std::string Tips() const { return vcl::ToUtf8(dialog->m_lblTips->Caption()); }
  TColor TipsColor() const { return dialog->m_lblTips->Font()->Color(); }
  TStyleItem* Root() const { return custom->Root(); }
  // Counts the root's children of every kind, while SegmentCount and the intro and outro counts
  // are kept for each kind.
  int Segments() const { return int(Root()->Children.size()); }

  std::string folder;
  TImportSegmentForm* dialog = nullptr;
};

// TColor holds its bytes as blue, green, red, so 0x4040FF has red 0xFF with green and blue 0x40:
// the red of an error. The tip colour is a pale blue-grey.
constexpr TColor kTip = TColor(0xDACBBF), kError = TColor(0x4040FF);

TEST_F(SegmentImport, AnAccompanimentBecomesASegmentOfTheTemporaryStyleInThePanel) {
  SongTempo = 96;
  const std::string path = Write("groove.mid", SegmentFile(2));
  ASSERT_NO_FATAL_FAILURE(Open());
  // Taken before the import, because the count of a kind is also the index its next segment gets:
  // with 3 accompaniments, the new one is number 3.
  const int accompaniments = Root()->SegmentCount[0], total = Segments();
  ASSERT_LT(accompaniments, 8);
  ASSERT_NO_FATAL_FAILURE(Add(path, "伴奏"));

  ASSERT_EQ(g_calls.size(), 1u);
  const AddCall& c = g_calls[0];
  EXPECT_EQ(c.sourceKind, STYLE_KIND_TEMP);  // the custom style is a published one
  EXPECT_EQ(c.sourceId, 0);
  EXPECT_EQ(c.path, path);
  EXPECT_EQ(c.meter, int(SongMeter));
  EXPECT_EQ(c.tempo, 96);
  EXPECT_EQ(c.kind, 0);
  EXPECT_EQ(c.slot, accompaniments);

  ASSERT_EQ(Segments(), total + 1);
  EXPECT_EQ(Root()->SegmentCount[0], accompaniments + 1);
  // A successful import selects the new segment, and the tests find it that way. The cast is not
  // checked at run time, so the kind and parent are compared below.
  auto* segment = static_cast<TSegmentItem*>(custom->SelectedItem);
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->Parent, Root());
  EXPECT_EQ(segment->SegmentKind, 0);
  EXPECT_EQ(segment->Variant, accompaniments);
  EXPECT_EQ(segment->Volume, 100);
  EXPECT_EQ(segment->Bars, 0);  // an accompaniment's bars are the song's
  EXPECT_TRUE(segment->ManageChannels);
  EXPECT_EQ(segment->Buttons, (std::vector<int>{int(ITEM_BUTTON_DELETE), int(ITEM_BUTTON_VOLUME), int(ITEM_BUTTON_BRUSH)}));
  // The drums come first, then the piano, as the library lists them; both play the temporary
  // style's segment the library chose.
  tagProStyle* temp = FindStyle(STYLE_KIND_TEMP, 0);
  ASSERT_TRUE(temp);
  ASSERT_EQ(segment->TrackCount(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    TTrackItem* t = segment->Track(i);
    EXPECT_EQ(t->Source, temp);
    EXPECT_EQ(t->Part->styleKind, STYLE_KIND_TEMP);
    // Two numberings meet here. The segment's Variant counts within the custom style, while the
    // part's variant counts within the temporary style, so the part has 0 however many
    // accompaniments the panel already shows.
    EXPECT_EQ(t->Part->variant, 0);  // the temporary style's first accompaniment
    // The brush of every accompaniment's and fill's part comes with the tree's parts.
    EXPECT_EQ(t->Buttons, (std::vector<int>{int(ITEM_BUTTON_DELETE), int(ITEM_BUTTON_VOLUME), int(ITEM_BUTTON_BRUSH),
                                            int(ITEM_BUTTON_INSTRUMENT), int(ITEM_BUTTON_TEXTURE)}));
  }
  // MIDI channels count from 0 here, so 9 is the drum channel.
  EXPECT_EQ(segment->Track(0)->Part->srcChannel, 9);
  EXPECT_EQ(segment->Track(1)->Part->srcChannel, 0);
  EXPECT_EQ(segment->Track(1)->Part->program, 5);
  EXPECT_EQ(segment->Track(1)->Part->volume, 90);
  // The panel shows it unfolded and selected, and the custom style is unsaved now.
  EXPECT_TRUE(Root()->IsUnfold());
  EXPECT_TRUE(custom->HasUnsavedStyle());

  EXPECT_EQ(Tips(), "提示：请选择导入的MIDI文件和片段类型");
  EXPECT_EQ(TipsColor(), kTip);
  // Stored with a trailing slash, and only by an import that succeeds; the refused files below
  // leave it empty.
  EXPECT_EQ(vcl::ToUtf8(SegImportPath), folder + "/");
  // The same row stays chosen; the file name stays for the next one.
  EXPECT_EQ(dialog->m_cbSegType->GetDefaultItem(), RowOf("伴奏"));
  EXPECT_EQ(vcl::ToUtf8(dialog->m_editFileName->GetText()), path);
}

TEST_F(SegmentImport, AnIntroOrAnEndingKeepsItsBarsAndItsKeyModesSlot) {
  const std::string path = Write("intro.mid", SegmentFile(3, false));
  ASSERT_NO_FATAL_FAILURE(Open());
  // Index 0 is major and 1 is minor, each with room for 4.
  const int minorIntros = custom->IntroCounts[1];
  ASSERT_LT(minorIntros, 4);
  ASSERT_NO_FATAL_FAILURE(Add(path, "前奏(小调)"));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].kind, 2);
  // Major intros use slots 0 to 3 and minor ones 4 to 7, so with one minor intro present the next
  // gets 1 + 4 = 5.
  EXPECT_EQ(g_calls[0].slot, minorIntros + 4);
  auto* segment = static_cast<TSegmentItem*>(custom->SelectedItem);
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->SegmentKind, 2);
  EXPECT_EQ(segment->Variant, minorIntros + 4);
  // Without drums the file has 12 piano beats, which is three 4/4 bars. Unlike an accompaniment,
  // which stores 0, an intro keeps this length.
  EXPECT_EQ(segment->Bars, 3);
  EXPECT_EQ(custom->IntroCounts[1], minorIntros + 1);
  // An intro has no brush button, on the segment or on its part, where an accompaniment has one on
  // both.
  EXPECT_EQ(segment->Buttons, (std::vector<int>{int(ITEM_BUTTON_DELETE), int(ITEM_BUTTON_VOLUME)}));
  ASSERT_EQ(segment->TrackCount(), 1u);
  EXPECT_EQ(segment->Track(0)->Part->variant, 4);  // the temporary style's first minor intro
  EXPECT_EQ(segment->Track(0)->Buttons,
            (std::vector<int>{int(ITEM_BUTTON_DELETE), int(ITEM_BUTTON_VOLUME), int(ITEM_BUTTON_INSTRUMENT)}));
}

TEST_F(SegmentImport, EverySixteenChannelsOfAFileBecomeAPart) {
  std::vector<smf::Track> tracks{smf::Conductor()};
  for (int ch = 0; ch < 16; ++ch) {
    smf::Track t;
    // A different program for each channel lets a part be traced to its source: track 1 below is
    // channel 0 and so has program 20.
    t.Program(0, ch, ch + 20);
    // Eight beats make two bars, the shortest accompaniment the library accepts.
    for (int b = 0; b < 8; ++b) t.On(b ? 150 : 0, ch, 48 + ch).Off(42, ch, 48 + ch);
    tracks.push_back(t.End());
  }
  const std::string path = Write("band.mid", smf::File(1, 192, tracks));
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(Add(path, "伴奏"));
  EXPECT_EQ(Tips(), "提示：请选择导入的MIDI文件和片段类型");
  auto* segment = static_cast<TSegmentItem*>(custom->SelectedItem);
  ASSERT_TRUE(segment);
  ASSERT_EQ(segment->TrackCount(), 16u);
  EXPECT_EQ(segment->Track(0)->Part->srcChannel, 9);  // the drums first
  std::vector<int> channels;
  for (size_t i = 1; i < 16; ++i) channels.push_back(segment->Track(i)->Part->srcChannel);
  EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(segment->Track(1)->Part->program, 20);
}

TEST_F(SegmentImport, TheKindsOfferedFollowTheCounts) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TStyleItem* root = Root();
  // The cases overwrite the counts without adding segments, so the real ones are saved and put
  // back after the loop to match the tree again.
  const int kept[2] = {root->SegmentCount[0], root->SegmentCount[1]};
  const int32_t keptIntros[2] = {custom->IntroCounts[0], custom->IntroCounts[1]};
  const int32_t keptOutros[2] = {custom->OutroCounts[0], custom->OutroCounts[1]};
  struct Case {
    int accompaniments, fills, intros[2], outros[2];
    std::vector<std::string> rows;
    // A code is the kind in the upper 16 bits and the next free slot in the lower. In the second
    // case there are 2 minor intros, giving 0x20000 + 4 + 2 = 0x20006.
    std::vector<int> codes;
  };
  // Accompaniments and fills leave the list at 8, and each key mode of intros or outros at 4. In
  // the fourth case only accompaniments (slot 5) and minor outros (slot 4 + 2 = 6) have room.
  const Case cases[] = {
      {0, 0, {0, 0}, {0, 0}, {"伴奏", "加花", "前奏(大调)", "前奏(小调)", "尾奏(大调)", "尾奏(小调)"},
       {0x00000, 0x10000, 0x20000, 0x20004, 0x30000, 0x30004}},
      {3, 7, {1, 2}, {3, 0}, {"伴奏", "加花", "前奏(大调)", "前奏(小调)", "尾奏(大调)", "尾奏(小调)"},
       {0x00003, 0x10007, 0x20001, 0x20006, 0x30003, 0x30004}},
      {8, 8, {2, 1}, {0, 3}, {"前奏(大调)", "前奏(小调)", "尾奏(大调)", "尾奏(小调)"}, {0x20002, 0x20005, 0x30000, 0x30007}},
      {5, 8, {4, 4}, {4, 2}, {"伴奏", "尾奏(小调)"}, {0x00005, 0x30006}},
      {8, 8, {4, 4}, {4, 4}, {}, {}},
  };
  for (const Case& c : cases) {
    root->SegmentCount[0] = c.accompaniments, root->SegmentCount[1] = c.fills;
    custom->IntroCounts[0] = c.intros[0], custom->IntroCounts[1] = c.intros[1];
    custom->OutroCounts[0] = c.outros[0], custom->OutroCounts[1] = c.outros[1];
    // Called by hand because the counts were changed behind the dialog's back.
    dialog->FillSegmentKinds();
    // Expectations rather than assertions, so a wrong case does not skip the restoring of the
    // counts below.
    EXPECT_EQ(Rows(), c.rows) << c.accompaniments << " " << c.fills;
    EXPECT_EQ(dialog->mSegCodes, c.codes) << c.accompaniments << " " << c.fills;
  }
  root->SegmentCount[0] = kept[0], root->SegmentCount[1] = kept[1];
  custom->IntroCounts[0] = keptIntros[0], custom->IntroCounts[1] = keptIntros[1];
  custom->OutroCounts[0] = keptOutros[0], custom->OutroCounts[1] = keptOutros[1];
  // The selected row stays while it exists, else the first one is chosen.
  dialog->FillSegmentKinds();
  ASSERT_NO_FATAL_FAILURE(ChooseItem(dialog->m_cbSegType, 3));
  dialog->FillSegmentKinds();
  EXPECT_EQ(dialog->m_cbSegType->GetDefaultItem(), 3);
}

TEST_F(SegmentImport, RefusedFilesShowTheLibrarysReasonAndChangeNothing) {
  struct Case {
    const char* name;
    smf::Bytes bytes;
    const char* kind;
    const char* tips;
  };
  smf::Bytes damaged = SegmentFile(2);
  damaged.resize(40);  // the piano's chunk ends early
  // The header is a 4-byte tag, a 4-byte length and a 2-byte big-endian format, so byte 9 is the
  // low byte of the format and turns 1 into 7.
  damaged[9] = 7;      // and the header names no format the library knows
  // Each file breaks a limit of its kind or of the format. The silent one lasts 768 ticks, one 4/4
  // bar, and is tried as an outro, since as an accompaniment it would also fall short of two bars.
  const Case cases[] = {
      {"fill.mid", SegmentFile(2), "加花", "错误：加花片段不得超过1小节"},
      {"long.mid", SegmentFile(20), "伴奏", "错误：片段不得超过16小节"},
      {"short.mid", SegmentFile(1), "伴奏", "错误：伴奏片段不得少于2小节"},
      {"waltz.mid", SegmentFile(2, true, 3), "伴奏", "错误：MIDI节拍不一致"},
      {"damaged.mid", damaged, "伴奏", "错误：所选文件不是标准MIDI(1)格式"},
      {"empty.mid", {}, "伴奏", "错误：所选文件不是标准MIDI(1)格式"},
      {"silent.mid", smf::File(1, 192, {smf::Conductor(), smf::Track().Program(0, 0, 5).End(768)}), "尾奏(大调)",
       "错误：片段缺少有效音轨数据"},
  };
  // One dialog serves all the cases, so each refusal also has to leave it usable for the next
  // file.
  ASSERT_NO_FATAL_FAILURE(Open());
  const int total = Segments();
  const int counts[4] = {Root()->SegmentCount[0], Root()->SegmentCount[1], custom->IntroCounts[0],
                         custom->OutroCounts[0]};
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.bytes);
    ASSERT_NO_FATAL_FAILURE(Add(path, c.kind));
    EXPECT_EQ(Tips(), c.tips) << c.name;
    EXPECT_EQ(TipsColor(), kError) << c.name;
    EXPECT_EQ(Segments(), total) << c.name;
    // The kind and the file stay for another try.
    EXPECT_EQ(dialog->m_cbSegType->GetDefaultItem(), RowOf(c.kind)) << c.name;
    EXPECT_EQ(vcl::ToUtf8(dialog->m_editFileName->GetText()), path) << c.name;
  }
  EXPECT_EQ(Root()->SegmentCount[0], counts[0]);
  EXPECT_EQ(Root()->SegmentCount[1], counts[1]);
  EXPECT_EQ(custom->IntroCounts[0], counts[2]);
  EXPECT_EQ(custom->OutroCounts[0], counts[3]);
  // A refusal leaves no trace: no remembered folder, no temporary style created and no unsaved
  // mark.
  EXPECT_TRUE(SegImportPath.empty());
  EXPECT_FALSE(FindStyle(STYLE_KIND_TEMP, 0));
  EXPECT_FALSE(custom->HasUnsavedStyle());
}

TEST_F(SegmentImport, NoFreeSlotAloneAMissingFileOrNoFileShowTheFirstTipInItsColour) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const int total = Segments();
  // The missing file is still passed to the library, so it counts as the first of the two calls
  // checked below.
  ASSERT_NO_FATAL_FAILURE(Add(folder + "/missing.mid", "伴奏"));
  EXPECT_EQ(Tips(), "提示：请选择导入的MIDI文件和片段类型");
  EXPECT_EQ(TipsColor(), kTip);
  // This flag alone leaves the label in the tip colour, while 0x02 further down turns it to the
  // error colour.
  g_forcedFlags = 0x80;
  ASSERT_NO_FATAL_FAILURE(Add(Write("a.mid", SegmentFile(2)), "伴奏"));
  EXPECT_EQ(TipsColor(), kTip);
  EXPECT_EQ(Tips(), "提示：请选择导入的MIDI文件和片段类型");
  ASSERT_EQ(g_calls.size(), 2u);
  // An empty name calls nothing and puts the caret in the edit.
  g_forcedFlags = 0x02;
  // x.mid is never written; the forced answer comes before any file access. The call puts the
  // label into the error colour, so the return to the tip colour after the empty name can be seen.
  ASSERT_NO_FATAL_FAILURE(Add(folder + "/x.mid", "伴奏"));
  EXPECT_EQ(TipsColor(), kError);
  dialog->m_editFileName->SetText(u"");
  dialogtest::Key(VK_RETURN);  // Enter adds as the button does
  EXPECT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(TipsColor(), kTip);
  EXPECT_EQ(Tips(), "提示：请选择导入的MIDI文件和片段类型");
  EXPECT_TRUE(dialog->m_editFileName->Focused());
  EXPECT_EQ(Segments(), total);
}

TEST_F(SegmentImport, WithEveryKindFullTheDialogSaysSoAndAddsNoMore) {
  // No single length suits all kinds: a fill may not exceed one bar and an accompaniment needs at
  // least two.
  const std::string two = Write("two.mid", SegmentFile(2)), one = Write("one.mid", SegmentFile(1));
  ASSERT_NO_FATAL_FAILURE(Open());
  // The style holds at most 8 + 8 + 16 = 32 segments, so 40 rounds are enough to fill it, and the
  // guard ends the loop if the list never empties.
  for (int guard = 0; guard < 40 && !dialog->mSegCodes.empty(); ++guard) {
    // Takes the first row each time; once a kind is full its row disappears and the next kind
    // moves up.
    const std::string kind = Rows().front();
    ASSERT_NO_FATAL_FAILURE(Add(kind == "加花" ? one : two, kind));
    // rfind with position 0 tests for a prefix. The ordinary tip and the one for a full style both
    // begin this way, while a refusal begins with another word.
    ASSERT_EQ(Tips().rfind("提示", 0), 0u) << kind << ": " << Tips();
  }
  EXPECT_TRUE(dialog->mSegCodes.empty());
  EXPECT_EQ(Root()->SegmentCount[0], 8);
  EXPECT_EQ(Root()->SegmentCount[1], 8);
  // Four for each key mode: 2 * 4 intros and 2 * 4 outros.
  EXPECT_EQ(custom->IntroCounts[0] + custom->IntroCounts[1] + custom->OutroCounts[0] + custom->OutroCounts[1], 16);
  EXPECT_EQ(Tips(), "提示：风格所含片段数已达上限");
  EXPECT_EQ(TipsColor(), kTip);
  EXPECT_FALSE(dialog->m_btnBrowse->Enabled());
  EXPECT_FALSE(dialog->m_btnOk->Enabled());
  const size_t calls = g_calls.size();
  // Enter takes another way to the import than the button, so both are tried on the full style.
  dialogtest::Key(VK_RETURN);
  ClickOn(dialog->m_btnOk);
  EXPECT_EQ(g_calls.size(), calls);
  // Opened again on the full style, it says so at once.
  delete dialog;
  // Cleared so that TearDown does not delete the old dialog a second time should Open fail to make
  // a new one.
  dialog = nullptr;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Tips(), "提示：风格所含片段数已达上限");
  EXPECT_FALSE(dialog->m_btnOk->Enabled());
}

TEST_F(SegmentImport, APartOfALocalCustomStyleMovesToTheTemporaryStyleWithTheImport) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TStyleItem* root = Root();
  tagProStyle* kept = root->Style;
  // The custom style as if it were a local one that its first segment's parts play.
  tagProStyle* local = NewProStyle(2, 0x20007, CM_LOCAL_INFO_SIZE);
  root->Style = local;
  auto* first = static_cast<TSegmentItem*>(root->Children.front());
  // Kept in the order of the children, because the originals are put back by index at the end.
  std::vector<tagProStyle*> sources;
  for (TCommonItem* c : first->Children) {
    auto* t = static_cast<TTrackItem*>(c);
    sources.push_back(t->Source);
    t->Source = local;
  }
  ASSERT_NO_FATAL_FAILURE(Add(Write("two.mid", SegmentFile(2)), "伴奏"));
  ASSERT_EQ(g_calls.size(), 1u);
  // The call now names the local style's own kind and id, where the published style in the first
  // test gave the temporary kind and 0.
  EXPECT_EQ(g_calls[0].sourceKind, 2);
  EXPECT_EQ(g_calls[0].sourceId, 0x20007);
  tagProStyle* temp = FindStyle(STYLE_KIND_TEMP, 0);
  ASSERT_TRUE(temp);
  // These are the parts that were in the style before the import, not the new segment's. They
  // played the local style and must now play the temporary one.
  for (TCommonItem* c : first->Children) {
    auto* t = static_cast<TTrackItem*>(c);
    EXPECT_EQ(t->Source, temp);
    EXPECT_EQ(t->Part->styleKind, STYLE_KIND_TEMP);
    EXPECT_EQ(t->Part->styleId, 0);
  }
  // The fixture's style comes back for the tear-down.
  root->Style = kept;
  for (size_t i = 0; i < sources.size(); ++i) static_cast<TTrackItem*>(first->Children[i])->Source = sources[i];
  // Comes last: root->Style and the parts' sources have to point elsewhere before the style they
  // were set to is deleted.
  DeleteProStyle(local);
}

TEST_F(SegmentImport, BrowseStartsInTheRememberedFolderAndTheFolderIsKeptInTheSettings) {
  const std::string path = Write("pick.mid", SegmentFile(2));
  SegImportPath = vcl::FromUtf8(folder + "/");
  ASSERT_NO_FATAL_FAILURE(Open());
  // The file dialog's texts as it opens, then what the test does in it.
  std::vector<std::string> seen;
  // The file dialog is modal and keeps ClickOn from returning, so the test acts from the idle
  // handler, which runs inside the modal loop.
  auto answer = [&](const std::function<void()>& act) {
    // act is captured by value because answer's parameter is a reference to a temporary that is
    // gone when the handler runs. seen is captured by reference so that the texts reach the test.
    Application->OnIdle = [&, act](TObject*) {
      for (TWinControl* w : Application->TopWindows()) {
        auto* f = dynamic_cast<TCustomForm*>(w);
        // Passes over the main window, the import dialog and hidden forms, and waits until a modal
        // loop runs, which leaves the file dialog.
        if (!f || f == dialog || f == form || !f->Visible() || Application->ModalLevel() == 0) continue;
        seen.push_back(coretest::TextsOf(f));
        act();
        break;
      }
    };
  };
  answer([] {
    // Only the bare name is typed, so the full path expected in the edit shows that the dialog
    // opened in the remembered folder.
    Application->InjectText("pick.mid");
    Application->InjectKeyDown(VK_RETURN);
    Application->InjectKeyUp(VK_RETURN);
  });
  ClickOn(dialog->m_btnBrowse);
  // The handler refers to this test's locals and must not stay installed after them.
  Application->OnIdle = nullptr;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind("导入|" + folder, 0), 0u) << seen[0];
  EXPECT_EQ(vcl::ToUtf8(dialog->m_editFileName->GetText()), path);

  // With a name in the edit it proposes that file in its folder; a cancel keeps the edit.
  SegImportPath = u"/tmp/";
  answer([] {
    Application->InjectKeyDown(VK_ESCAPE);
    Application->InjectKeyUp(VK_ESCAPE);
  });
  ClickOn(dialog->m_btnBrowse);
  Application->OnIdle = nullptr;
  ASSERT_EQ(seen.size(), 2u);
  const std::string shown = seen[1];
  EXPECT_EQ(shown.rfind("导入|" + folder, 0), 0u) << shown;
  EXPECT_NE(shown.find("pick.mid"), std::string::npos) << shown;
  EXPECT_EQ(vcl::ToUtf8(dialog->m_editFileName->GetText()), path);

  ASSERT_NO_FATAL_FAILURE(Add(path, "伴奏"));
  // It was /tmp/ until now, so this value comes from the import.
  EXPECT_EQ(vcl::ToUtf8(SegImportPath), folder + "/");
  ASSERT_EQ(SaveSettings(false), 0);
  // Emptied between saving and loading, so the value checked below can only come from the stored
  // settings.
  SegImportPath.clear();
  LoadSettings();
  EXPECT_EQ(vcl::ToUtf8(SegImportPath), folder + "/");
}

// ---- The main window's command ----

class SegmentImportCommand : public SegmentImport {
 protected:
  // UM_IMPORT_SEGMENT as the panel's button posts it; the modal windows it shows, each
  // answered by the next key.
  std::vector<std::string> Command(const std::vector<WORD>& keys) {
    // Posted rather than sent, so the command and its modal windows run inside ProcessMessages,
    // where AnswerEach can supply the keys.
    PostMessage(form->Handle(), UM_IMPORT_SEGMENT, 0, 0);
    return mainwindowtest::AnswerEach([] { Application->ProcessMessages(); }, keys, form);
  }
  static constexpr const char* kMakersOnly = "该功能仅向风格制作人开放\n\n请立即更新软件并申请制作人资格";
};

TEST_F(SegmentImportCommand, AStyleMakerGetsTheDialogAndItsExitChangesNothing) {
  const int total = Segments();
  const auto seen = Command({VK_ESCAPE});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("导入MIDI片段"), std::string::npos) << seen[0];
  EXPECT_NE(seen[0].find("提示：请选择导入的MIDI文件和片段类型"), std::string::npos) << seen[0];
  EXPECT_EQ(Segments(), total);
  // Escape leaves without a library call, and neither the folder nor the unsaved mark changes.
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(SegImportPath.empty());
  EXPECT_FALSE(custom->HasUnsavedStyle());
}

TEST_F(SegmentImportCommand, WithoutTheMakerRightOrALoginOnlyTheMessageShows) {
  StyleMakerRight = false;
  // No key is given, yet one window is expected: the message itself. The second half likewise
  // gives a key only for the login window.
  auto seen = Command({});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find(kMakersOnly), std::string::npos) << seen[0];

  // Not logged in: the login window first; cancelled, the message follows.
  LoggedIn = false;
  // The right is back, so the missing login is the only thing left to stop the command.
  StyleMakerRight = true;
  const bool offline = OfflineMode;
  OfflineMode = false;
  seen = Command({VK_ESCAPE});
  // Restored before the first assertion, which could return from the test and leave the global
  // changed for later ones.
  OfflineMode = offline;
  ASSERT_EQ(seen.size(), 2u);
  // The first window must not be the makers' message, which shows that another one came before it.
  EXPECT_EQ(seen[0].find(kMakersOnly), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find(kMakersOnly), std::string::npos) << seen[1];
  EXPECT_FALSE(LoggedIn);
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
