// The custom style end to end: the program's libraries as the start-up loads them, the local
// service with its starter styles and an empty profile. A custom style is assembled from two
// starter styles and a MIDI segment imported into the temporary style, gives a count-in beat,
// changes an instrument, is saved under a name as the main window's save command saves it, and
// the store's local record is read back; the library's local tab lists it, and the parts that
// came from the temporary style show its "[L%d] " tag in the custom style and the song.
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "Files.h"
#include "MessageFormUnit.h"
#include "MultiSwitchProgForm.h"
#include "PreStylePanel.h"
#include "SaveLocalStyleFormUnit.h"
#include "Settings.h"
#include "SmfBuilder.h"
#include "ProgramFixture.h"

using namespace styles_test;

namespace {

// What the main window does here: it saves the custom style (named by the dialog, answered by
// the test) and stops what plays when asked.
class MainWindowStandIn : public ProgramHost {
 public:
  void Dispatch(TMessage& m) override {
    if (m.Msg == UM_SAVE_LOCAL_STYLE) return SaveLocalStyle();
    ProgramHost::Dispatch(m);
  }
  // The save command: a new record named as typed, saved, put in the local list by id.
  void SaveLocalStyle() {
    if (!::CurrentStyleItem || ::CurrentStyleItem->Children.empty()) return;
    TSaveLocalStyleForm form(nullptr, ::CurrentStyleItem);
    Application->InjectKeyDown(VK_RETURN);
    Application->InjectKeyUp(VK_RETURN);
    if (form.ShowModal() != 1) return;
    const std::string name = AnsiToUtf8(WideToAnsi(form.m_editName->GetText()).c_str());
    tagProStyle* record = NewProStyle(STYLE_KIND_TEMP, 0, CM_LOCAL_INFO_SIZE);
    hm::PutLe16(record->info + 2, uint16_t(SongMeter));
    std::memcpy(record->info + 4, name.data(), std::min<size_t>(name.size(), 39));
    hm::PutLe16(record->info, uint16_t(SongTempo));
    if (!form.SaveStyle(record)) {
      DeleteProStyle(record);
      return;
    }
    auto at = std::find_if(LocalStyles.rbegin(), LocalStyles.rend(),
                           [&](const tagProStyle* s) { return (s->id & 0xFFFF) < (record->id & 0xFFFF); });
    LocalStyles.insert(at.base(), record);
    saved = record;
    if (library) library->RefreshList(true);
  }
  tagProStyle* saved = nullptr;
};

class CustomStyleEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    host = new MainWindowStandIn;
    ASSERT_NO_FATAL_FAILURE(StartProgram("custom", host, 600));
    MessageForm = new TMessageForm(Application);
    library = new TAudStylePanel(host);
    library->SetParent(host);
    library->SetBounds(0, 0, 290, 620);
    host->library = library;
    library->Show();
    custom = new TPreStylePanel(host);
    custom->SetParent(host);
    custom->SetBounds(300, 0, 290, 620);
    custom->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    if (MM_Stop) MM_Stop();
    ::SongStyleItem = nullptr;
    delete song;
    host->library = nullptr;
    delete custom;
    delete library;
    delete MessageForm;
    MessageForm = nullptr;
    StopProgram();
    LayerTest::TearDown();
  }
  bool Drop(TCommonItem* item, TCommonItem* over) {
    int row = 0;
    for (TCommonItem* i = custom->TopItem; i && i != over; i = TStylePanel::NextVisibleItem(i)) ++row;
    custom->SetDragItem(item);
    const bool ok = custom->DragOverItem(100, custom->TreeTop() + row * 18 + 9);
    if (ok) custom->DropItem(0);
    custom->SetDragItem(nullptr);
    custom->MarkItem(nullptr, -1);
    return ok;
  }
  // A two-bar accompaniment of one piano track, imported into the temporary style as the
  // segment import dialog imports it: its parts play the temporary style's stand-in record.
  TSegmentItem* ImportSegment() {
    const std::string path = home + "/segment.mid";
    smf::Track piano;
    piano.Program(0, 0, 0);
    for (int beat = 0; beat < 8; ++beat) piano.On(beat ? 150 : 0, 0, 60 + beat % 3).Off(42, 0, 60 + beat % 3);
    piano.End();
    const smf::Bytes bytes = smf::File(1, 192, {smf::Conductor(), piano});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    int number = 0, flags = 0;
    uint8_t parts[17 * 3] = {};
    const int bars = CM_AddTempSegment(-1, 0, path.c_str(), int(SongMeter), SongTempo, 0, &number, &flags, parts);
    EXPECT_EQ(bars, 2) << "flags " << flags;
    if (bars <= 0) return nullptr;
    tagProStyle* temp = FindStyle(STYLE_KIND_TEMP, 0);
    if (!temp) {
      temp = NewProStyle(STYLE_KIND_TEMP, 0, 0);
      TempStyles.push_back(temp);
    }
    auto* segment = new TSegmentItem(nullptr, 0, true, 100, int8_t(number), 0, ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME,
                                     int8_t(number));
    auto* part = new tagTrack;
    part->styleKind = STYLE_KIND_TEMP;
    part->styleId = 0;
    part->variant = uint8_t(number);
    part->srcChannel = part->channel = parts[0];
    part->program = part->srcProgram = parts[1];
    part->volume = int8_t(parts[2] & 0x7F);
    part->srcVolume = parts[2];
    segment->AddTrack(temp, part, -1, true, ITEM_BUTTON_DELETE | ITEM_BUTTON_VOLUME | ITEM_BUTTON_INSTRUMENT);
    return segment;
  }

  MainWindowStandIn* host = nullptr;
  TAudStylePanel* library = nullptr;
  TPreStylePanel* custom = nullptr;
  TStyleItem* song = nullptr;
};

TEST_F(CustomStyleEndToEnd, ACustomStyleFromTwoStarterStylesIsSavedAndListed) {
  // Two recommended starter styles, downloaded by themselves.
  ASSERT_TRUE(Await([&] { return library->RootItems.size() >= 2; })) << "the library stayed empty";
  ASSERT_TRUE(Await([&] {
    return library->RootItems[0]->GetDownloadState() == STYLE_DOWNLOADED &&
           library->RootItems[1]->GetDownloadState() == STYLE_DOWNLOADED;
  })) << service->Log();
  TStyleItem* a = library->RootItems[0];
  TStyleItem* b = library->RootItems[1];
  custom->LoadStyle(a->Style->kind, a->Style->id);
  ASSERT_NE(custom->Root(), nullptr);
  TStyleItem* root = custom->Root();
  const size_t segmentsOfA = root->SegmentTotal();
  // B's first accompaniment, then one of B's parts into A's first accompaniment.
  TSegmentItem* fromB = b->Segment(0);
  ASSERT_NE(fromB, nullptr);
  ASSERT_TRUE(Drop(fromB, root->Segment(0)));
  EXPECT_EQ(root->SegmentTotal(), segmentsOfA + 1);
  TTrackItem* bPart = fromB->Track(fromB->TrackCount() - 1);
  const size_t partsBefore = root->Segment(0)->TrackCount();
  ASSERT_TRUE(Drop(bPart, root->Segment(0)));
  EXPECT_EQ(root->Segment(0)->TrackCount(), partsBefore + 1);
  // A MIDI segment into the temporary style: the custom style is unsaved now.
  TSegmentItem* imported = ImportSegment();
  ASSERT_NE(imported, nullptr);
  custom->InsertSegment(imported);
  EXPECT_TRUE(custom->HasUnsavedStyle());
  EXPECT_EQ(custom->SelectedItem, imported);
  // The count-in beat: the custom style's drums, composed into track chunks.
  std::vector<uint8_t> beat(2000000);
  uint32_t length = uint32_t(beat.size());
  ASSERT_TRUE(custom->ComposeBacking(beat.data(), &length));
  ASSERT_GT(length, 22u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(beat.data()), 4), "MThd");
  EXPECT_NE(std::search(beat.begin(), beat.begin() + length, std::begin("MTrk"), std::begin("MTrk") + 4),
            beat.begin() + length);
  // An instrument changed through the dialog: the dropped part becomes strings (program 40).
  TTrackItem* changed = root->Segment(0)->Track(root->Segment(0)->TrackCount() - 1);
  {
    TMultiSwitchProgForm form(nullptr, changed);
    form.Show();
    Application->ProcessMessages();
    if (changed->Part->srcChannel != 9) {
      form.FamilyList()->GetItem(5)->OnItemClicked(form.FamilyList(), 5);
      form.InstrumentList()->GetItem(0)->OnItemClicked(form.InstrumentList(), 0);
    }
    form.DoOkClick(nullptr);
    form.Hide();
  }
  if (changed->Part->srcChannel != 9) EXPECT_EQ(changed->Part->program, 40);
  // The song plays the imported segment too.
  song = new TStyleItem(FindStyle(STYLE_KIND_TEMP, 0), 0);
  TSegmentItem* section = song->AddSegment(0, imported->Variant, true, 100, 0, 2, 0);
  auto* songPart = new tagTrack(*imported->Track(0)->Part);
  section->AddTrack(FindStyle(STYLE_KIND_TEMP, 0), songPart, -1, true, 0);
  ::SongStyleItem = song;

  // Saved as the main window saves it, under the proposed name.
  const int nextId = CM_GetNextLocalID();
  SendMessage(host->Handle(), UM_SAVE_LOCAL_STYLE, 0, 0);
  tagProStyle* saved = host->saved;
  ASSERT_NE(saved, nullptr);
  EXPECT_NE(saved->kind, STYLE_KIND_TEMP);
  EXPECT_EQ(saved->id & 0xFFFF, nextId & 0xFFFF);
  EXPECT_FALSE(custom->HasUnsavedStyle());
  EXPECT_EQ(root->Style, saved);
  EXPECT_EQ(FindStyle(STYLE_KIND_TEMP, 0), nullptr);

  // The store's record: name, counts, and the part table as the tree holds it.
  std::vector<uint8_t> info(CM_LOCAL_INFO_SIZE);
  tagProStyle read{saved->kind, saved->id, info.data()};
  ASSERT_EQ(CM_GetStyleInfo(saved->kind, saved->id, &read), 0);
  char name[64];
  std::snprintf(name, sizeof name, "自定义风格%d", nextId);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.data() + 4)), name);
  int counts[4] = {};
  for (size_t i = 0; i < root->SegmentTotal(); ++i) {
    TSegmentItem* s = root->Segment(i);
    counts[s->SegmentKind] += s->SegmentKind >= 2 && s->Variant >= 4 ? 0x10 : 1;
    for (size_t j = 0; j < s->TrackCount() && j < 16; ++j) {
      const uint8_t* e = info.data() + localstyle::PartOffset(s->SegmentKind, s->Variant, int(j));
      const tagTrack* p = s->Track(j)->Part;
      EXPECT_EQ(int32_t(hm::GetLe32(e)), p->styleKind) << i << "," << j;
      EXPECT_EQ(int32_t(hm::GetLe32(e + 4)), p->styleId) << i << "," << j;
      EXPECT_EQ(e[8], p->variant);
      EXPECT_EQ(e[9], p->srcChannel);
      EXPECT_EQ(e[10], p->program);
    }
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(info[44 + size_t(k)], counts[k]) << k;
  // The imported part names the saved style in both trees.
  char tag[32];
  std::snprintf(tag, sizeof tag, "[L%d] ", int(saved->id & 0xFFFF));
  UnicodeString mine, theirs;
  StyleIdTag(imported->Track(0), mine);
  StyleIdTag(section->Track(0), theirs);
  EXPECT_EQ(vcl::ToUtf8(mine), tag);
  EXPECT_EQ(vcl::ToUtf8(theirs), tag);
  EXPECT_EQ(songPart->styleKind, saved->kind);
  // The library's local tab lists it.
  Application->ProcessMessages();
  EXPECT_EQ(library->ListKind, LIST_LOCAL);
  bool listed = false;
  for (TStyleItem* r : library->RootItems) listed = listed || r->Style == saved;
  EXPECT_TRUE(listed);
}

}  // namespace
