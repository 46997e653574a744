/*
 * Checks the undo history's ownership of the data handed to it, its cursor and its record serials.
 * A free hook logs the kind and address of each block the history releases, and the tests compare
 * that log with what they put in. Most of them set the cursor directly to stand for undo steps,
 * since no song data has to change for these checks. The log is static and shared by the tests, so
 * SetUp empties it before installing the hook.
 */
#include <map>
#include <set>

#include "ModelFixture.h"

namespace {

std::vector<std::pair<UndoData, const void*>>& Freed() {
  static std::vector<std::pair<UndoData, const void*>> freed;
  return freed;
}
// The hook is a plain function and cannot carry a test's state, hence the static log. The
// addresses are only compared, never followed, as their blocks may be gone.
void RecordFree(UndoData kind, const void* data) { Freed().push_back({kind, data}); }

class UndoTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Freed().clear();
    SetUndoFreeHook(RecordFree);
  }
  TUndo history;
};

// Data of each kind, made through its allocation function and holding something to free.
void* Make(UndoData kind) {
  switch (kind) {
    case UndoData::Bytes:
      return NewUndoBytes(16);
    case UndoData::StageList: {
      TOpusStageList* l = NewUndoStageList();
      l->push_back(MakeStage(0, 2));
      l->back()->parts.push_back(MakePart(0, 1, 1));
      return l;
    }
    case UndoData::AudioTrack: {
      // An effect is added so that freeing the track has something nested to release, as with the
      // parts and notes in the other lists.
      TAudioTrack* t = ExtractAudioBars(0, 0, 0);
      t->effects.push_back(NewAudioFx(3, 1, 0, 4, nullptr));
      return t;
    }
    case UndoData::AudioTrackList: {
      TAudioTrackList* l = NewUndoAudioTrackList();
      l->push_back(CloneAudioTrack(SongAudio->Track(0)));
      return l;
    }
    case UndoData::MidiTrackList: {
      TMidiTrackList* l = NewUndoMidiTrackList();
      l->push_back(new TMidiTrack);
      l->back()->notes.push_back(new tagMidiNote);
      return l;
    }
    case UndoData::ValueList: {
      TValueList* l = NewUndoValueList();
      l->assign({1, 2, 3});
      return l;
    }
    case UndoData::Effect:
      return NewAudioFx(0, 2, 1, 4, nullptr);
    case UndoData::Record:
      return NewUndoRecord(24);
  }
  return nullptr;
}

// One row of expected ownership. Which pointers a record owns depends on its code and for some
// codes on param1 too: 0x34 owns four byte blocks with param1 2, but two audio tracks and two
// stage lists with 0 or -1.
struct Ownership {
  std::vector<int32_t> codes;
  int32_t param1;
  std::vector<int> kinds;  // before, after, extra1, extra2: a UndoData value, -1 not owned
};

constexpr int kBytes = int(UndoData::Bytes), kStages = int(UndoData::StageList), kTrack = int(UndoData::AudioTrack),
              kTracks = int(UndoData::AudioTrackList), kMidi = int(UndoData::MidiTrackList),
              kValues = int(UndoData::ValueList), kEffect = int(UndoData::Effect), kRecord = int(UndoData::Record);

TEST_F(UndoTest, EveryCodeFreesWhatItOwnsOnce) {
  const Ownership table[] = {
      {{0x11}, 0, {kBytes, -1, -1, -1}},
      {{0x20}, 0, {kBytes, kBytes, -1, -1}},
      {{0x30, 0x31, 0x32, 0x33, 0x34, 0x35}, 2, {kBytes, kBytes, kBytes, kBytes}},
      {{0x30, 0x31, 0x32, 0x33, 0x34, 0x35}, 0, {kTrack, kTrack, kStages, kStages}},
      {{0x34}, -1, {kTrack, kTrack, kStages, kStages}},
      {{0x01, 0x10, 0x40, 0x41, 0x42, 0x43, 0x60}, 0, {kStages, kStages, kTracks, -1}},
      {{0x50, 0x51, 0x52, 0x53, 0xA0, 0xA1}, 0, {kBytes, kRecord, kValues, kValues}},
      {{0xA2}, 0, {kStages, kStages, kMidi, -1}},
      {{0x62}, 0, {-1, -1, kRecord, -1}},
      {{0x70, 0x71, 0x72}, 0, {kEffect, kEffect, -1, -1}},
      {{0x73}, 0, {kRecord, kRecord, -1, -1}},
      {{0x91, 0x92}, 0, {kTracks, -1, -1, -1}},
      {{0x93, 0x94, 0x95, 0x96, 0xA3, 0xA4, 0xA5, 0xA6}, 0, {kValues, -1, -1, -1}},
      {{0x00, 0x02, 0x61, 0x80, 0x81, 0x82, 0x83, 0x84, 0x90}, 0, {-1, -1, -1, -1}},
  };
  // Addresses in static memory stand in the places a code does not own. Freeing one would add an
  // entry the expected set lacks, or fail outright, since it never came from the heap.
  static char unowned[4];
  for (const Ownership& row : table) {
    for (int32_t code : row.codes) {
      SCOPED_TRACE(::testing::Message() << "code 0x" << std::hex << code << " param1 " << std::dec << row.param1);
      Freed().clear();
      void* data[4];
      // A multiset keeps duplicates, so a block freed twice differs from one freed once, while the
      // order of freeing does not matter.
      std::multiset<std::pair<int, const void*>> owned;
      for (int i = 0; i < 4; ++i) {
        data[i] = row.kinds[size_t(i)] < 0 ? &unowned[i] : Make(UndoData(row.kinds[size_t(i)]));
        if (row.kinds[size_t(i)] >= 0) owned.insert({row.kinds[size_t(i)], data[i]});
      }
      // Add takes the before and after data, SetLastExtra attaches the other two to the same
      // record, and Clear then has to release the owned ones.
      history.Add(code, row.param1, 0, 0, data[0], data[1]);
      history.SetLastExtra(0, 0, 0, data[2], data[3]);
      history.Clear();
      std::multiset<std::pair<int, const void*>> freed;
      for (const auto& f : Freed()) freed.insert({int(f.first), f.second});
      EXPECT_EQ(freed, owned);
      EXPECT_EQ(unowned[0] | unowned[1] | unowned[2] | unowned[3], 0);
    }
  }
}

TEST_F(UndoTest, NullPointersAreSkipped) {
  history.Add(UNDO_EDIT_CHORD, 0, 0, 0, nullptr, NewUndoBytes(4));
  history.Clear();
  ASSERT_EQ(Freed().size(), 1u);
}

TEST_F(UndoTest, ANewEditDropsTheRedoBranch) {
  void* a = NewUndoBytes(4);
  void* b = NewUndoBytes(4);
  void* c = NewUndoBytes(4);
  history.Add(UNDO_SET_BAR_KEY, 1, 0, 0, a, nullptr);
  history.Add(UNDO_SET_BAR_KEY, 2, 0, 0, b, nullptr);
  // The cursor counts the records still applied, so 1 leaves the second one as redo. The next Add
  // must free it with its block b before appending, which gives params 1 and 3 and a cursor of 2.
  history.cursor = 1;  // undone by its panel
  history.Add(UNDO_SET_BAR_KEY, 3, 0, 0, c, nullptr);
  ASSERT_EQ(history.records.size(), 2u);
  EXPECT_EQ(history.cursor, 2);
  EXPECT_EQ(history.records[0]->param1, 1);
  EXPECT_EQ(history.records[1]->param1, 3);
  ASSERT_EQ(Freed().size(), 1u);
  EXPECT_EQ(Freed()[0].second, b);
}

TEST_F(UndoTest, CancelLastAndTheNewestRecord) {
  history.Add(UNDO_SET_VOLUME, 1, 0, 0, nullptr, nullptr);
  history.Add(UNDO_SET_VOLUME, 2, 0, 0, nullptr, nullptr);
  history.Add(UNDO_EDIT_CHORD, 3, 0, 0, NewUndoBytes(8), NewUndoBytes(8));
  history.CancelLast();
  EXPECT_EQ(history.records.size(), 2u);
  EXPECT_EQ(history.cursor, 2);
  EXPECT_EQ(Freed().size(), 2u);
  // The amendments go to the newest record in the list, index 1, and not to the one just below the
  // cursor, index 0.
  history.cursor = 1;
  history.SetLastExtra(7, 8, 9, nullptr, nullptr);
  history.SetLastParam(42);
  EXPECT_EQ(history.records[1]->amend1, 7);
  EXPECT_EQ(history.records[1]->amend3, 9);
  EXPECT_EQ(history.records[1]->param1, 42);
  EXPECT_EQ(history.records[0]->amend1, 0);
  history.cursor = 0;
  // With the cursor at 0 there is no applied record to cancel, so the two redo records must
  // survive.
  history.CancelLast();
  EXPECT_EQ(history.records.size(), 2u);
  EXPECT_EQ(history.cursor, 0);
}

// The saved state is known by its record's serial: undoing past the save and making a new
// edit leaves the song changed, wherever the new record's memory comes from.
TEST_F(UndoTest, SerialsNeverRepeat) {
  std::set<uint64_t> seen;
  EXPECT_EQ(history.TopSerial(), 0u);
  history.Add(UNDO_SET_VOLUME, 0, 0, 0, nullptr, nullptr);
  uint64_t saved = history.TopSerial();
  EXPECT_NE(saved, 0u);
  seen.insert(saved);
  for (int i = 0; i < 200; ++i) {
    // Going back to 0 makes the next Add discard the previous record, whose memory may be reused
    // at once. A serial tied to the address could then repeat; insert() reports that by returning
    // false.
    history.cursor = 0;
    tagUndoLite* r = history.Add(UNDO_SET_VOLUME, i, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(seen.insert(r->serial).second);
    EXPECT_NE(history.TopSerial(), saved);
  }
  TUndo other;
  // A second history draws from the same sequence, so its first serial must be new as well.
  EXPECT_TRUE(seen.insert(other.Add(UNDO_SET_VOLUME, 0, 0, 0, nullptr, nullptr)->serial).second);
  history.cursor = 0;
  // The record is still in the list, but with nothing applied the serial is 0, as for an empty
  // history.
  EXPECT_EQ(history.TopSerial(), 0u);
}

}  // namespace
