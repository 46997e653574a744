// Project files of the earlier versions (4.2 to 4.4, 3.2 and 3.3, 2.3 to 2.8), written here field
// by field from their layouts, opened through ReadProjectFile with an engine stand-in that holds
// audio on every track, and saved again as 5.7. Hostile files (indexes outside their tables,
// counts past the end, every cut) give their code and never a crash.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ModelFixture.h"

namespace {

// ---- The engine, the composition library and the service as far as an open reaches them ----

struct Stand {
  bool audioHeld = true;           // MM_AudioGetLength finds audio on every track
  int restoreAnswer = 1;           // CM_ProjRestoreStyle's first temporary number (0: refuses)
  std::vector<int32_t> downloads;  // CS_DownloadStyle's ids
  int restores = 0;
};
Stand g_stand;

void Call(const std::string& s) { Engine().calls.push_back(s); }
int SetTempoStub(int t) { return Call("SetTempo(" + std::to_string(t) + ")"), 0; }
int SetMeterStub(int m) { return Call("SetTimeSignature(" + std::to_string(m) + ")"), 0; }
int LoadProjectStub(int kind, HWND, const char*, int offset, uint32_t v) {
  char b[96];
  std::snprintf(b, sizeof b, "LoadProject(%d,%d,0x%08X)", kind, offset, v);
  Call(b);
  return -1;
}
double AudioLengthStub(int) { return g_stand.audioHeld ? 4.0 : -1.0; }
int SaveProjectStub(int, HWND, const char*) { return 0; }
int RestoreStub(int length, const uint8_t* data) {
  Call("Restore(" + std::to_string(length) + "," + std::to_string(data[0]) + ")");
  ++g_stand.restores;
  return g_stand.restoreAnswer > 0 ? g_stand.restoreAnswer++ : g_stand.restoreAnswer;
}
int BackupStub(int, int, int, SegmentUse*, uint32_t* size, uint8_t*) {
  *size = 0;
  return -1;
}
int DownloadStub(int id, HWND) {
  g_stand.downloads.push_back(id);
  return -1;
}

// ---- The old layouts ----

struct Bar {
  int audio;  // slot s holds audio + s
  uint8_t root[4], type[4];
  uint8_t key = 0xFF;  // 4.3 up
};

struct OldFile {
  hm::ByteWriter w;
  explicit OldFile(uint32_t version) {
    w.U32(version);
    w.U32(0);
  }
  void Font(const char* name) {
    w.I32(int32_t(std::strlen(name) + 1));
    w.Bytes(name, std::strlen(name) + 1);
  }
  void Volumes(float record, float speaker, float audio, float accompaniment) {
    w.F32(record);
    w.F32(speaker);
    w.F32(audio);
    w.F32(accompaniment);
  }
  void Audio(int base) {
    for (int s = 0; s < kSlotsPerBar; ++s) w.I32(base + s);
  }
  void Bars(const std::vector<Bar>& bars, bool withKey) {
    for (const Bar& b : bars) {
      Audio(b.audio);
      w.Bytes(b.root, 4);
      w.Bytes(b.type, 4);
      if (withKey) w.U8(b.key);
    }
  }
  void Ints(std::vector<int32_t> v) {
    w.I32(int32_t(v.size()));
    for (int32_t x : v) w.I32(x);
  }
  void List(std::vector<int32_t> v) { Ints(std::move(v)); }
  // start, end, preset, on and its six values.
  void Effect(int32_t start, int32_t end, int32_t preset, bool on, float first = 0) {
    w.I32(start);
    w.I32(0);
    w.I32(end);
    w.I32(0);
    w.I32(preset);
    w.U8(on ? 1 : 0);
    if (on)
      for (int i = 0; i < 6; ++i) w.F32(first + i * 0.1f);
  }
  void NoEffects(int slots) {
    for (int i = 0; i < slots; ++i) w.I32(0);
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b = w.data();
    hm::PutLe32(b.data() + 4, uint32_t(b.size()));
    return b;
  }
};

Bar MakeBar(int audio, uint8_t root, uint8_t type, uint8_t key = 0xFF) {
  return Bar{audio, {root, root, uint8_t((root + 5) % 12), uint8_t((root + 5) % 12)}, {type, type, 0, 0}, key};
}

// A tree part of 3.x: item kind, id, segment kind, the eight bytes, the reserved list.
void TreePartV3(OldFile& f, int32_t id, uint8_t segmentKind, std::array<uint8_t, 8> b, std::vector<int32_t> reserved = {}) {
  f.w.I8(ITEM_KIND_TRACK);
  f.w.I32(id);
  f.w.U8(segmentKind);
  f.w.Bytes(b.data(), 8);
  f.List(std::move(reserved));
}

void TreePartV4(OldFile& f, int32_t kind, int32_t id, std::array<uint8_t, 8> b) {
  f.w.U8(uint8_t(ITEM_KIND_TRACK));
  f.w.I32(kind);
  f.w.I32(id);
  f.w.U8(0);
  f.w.Bytes(b.data(), 8);
  f.List({});
}

void SegmentV3(OldFile& f, int8_t itemKind, int32_t id, uint8_t kind, uint8_t variant, uint8_t volume, int32_t bars,
               int32_t parts) {
  f.w.I8(itemKind);
  f.w.I32(id);
  f.w.U8(kind);
  f.w.U8(variant);
  f.w.U8(0);
  f.w.U8(volume);
  f.w.I32(bars);
  uint8_t table[16] = {1, 1};
  f.w.Bytes(table, 16);
  f.List({});
  f.w.I32(parts);
}

void SegmentV4(OldFile& f, uint8_t kind, uint8_t variant, uint8_t volume, int32_t bars, int32_t parts) {
  f.w.U8(uint8_t(ITEM_KIND_SEGMENT));
  f.w.U8(kind);
  f.w.U8(variant);
  f.w.U8(0);
  f.w.U8(volume);
  f.w.I32(bars);
  uint8_t table[16] = {};
  f.w.Bytes(table, 16);
  f.List({});
  f.w.I32(parts);
}

void TreeHeadV3(OldFile& f, int32_t id, int32_t totalBars, std::array<int32_t, 4> counts, int32_t segments,
                std::vector<int32_t> reserved = {}) {
  f.w.I8(ITEM_KIND_STYLE);
  f.w.I32(id);
  f.w.I32(totalBars);
  for (int32_t c : counts) f.w.I32(c);
  f.List(std::move(reserved));
  f.w.I32(segments);
}

void TreeHeadV4(OldFile& f, int32_t kind, int32_t id, int32_t totalBars, int32_t segments) {
  f.w.I32(kind);
  f.w.I32(id);
  f.w.I8(ITEM_KIND_STYLE);
  f.w.I32(totalBars);
  for (int i = 0; i < 4; ++i) f.w.I32(1);
  f.List({});
  f.w.I32(segments);
}

// The 3.3 song: style 501, 4/4 at 96, key 2, four melody bars in two phrases, an intro, two
// accompaniment bars and an outro, three effect records kept, two dropped, and both trees.
std::vector<Bar> MelodyBars() { return {MakeBar(1000, 2, 0), MakeBar(2000, 7, 1), MakeBar(3000, 9, 1), MakeBar(4000, 2, 0)}; }

void StagesV3(OldFile& f) {
  auto head = [&](int32_t kind, int32_t variant, const std::vector<Bar>& bars) {
    f.w.I32(0);
    f.w.I32(kind);
    f.w.I32(variant);
    f.w.I32(int32_t(bars.size()));
    f.Bars(bars, false);
  };
  auto part = [&](std::array<uint8_t, 5> b) {
    f.w.I32(501);
    f.w.U8(0);
    f.w.Bytes(b.data(), 5);
  };
  f.w.I32(3);
  // An intro of stored variant 1 (the first minor one) with a drum part of stored variant 3.
  head(SEGMENT_KIND_INTRO, 1, {MakeBar(7000, 2, 0)});
  f.w.I32(1);
  part({3, 9, 9, 0, 100});
  // Two accompaniment bars: variants as stored.
  head(SEGMENT_KIND_ACCOMPANIMENT, 1, {MakeBar(8000, 2, 0), MakeBar(9000, 7, 1)});
  f.w.I32(2);
  part({1, 0, 0, 33, 90});
  part({1, 1, 1, 48, 0x80 | 70});
  // An outro of stored variant 2.
  head(SEGMENT_KIND_OUTRO, 2, {MakeBar(10000, 2, 0)});
  f.w.I32(1);
  part({2, 9, 9, 0, 100});
}

// Slots: echo on (preset 2) and off with preset 7, rotation short of the last bar (dropped with
// the warning), reverb on, pitch shift over everything (dropped silently).
void EffectSlots(OldFile& f, int32_t lastBar) {
  f.w.I32(2);
  f.Effect(0, lastBar, 2, true, 0.1f);
  f.Effect(0, lastBar, 7, false);
  f.w.I32(0);
  f.w.I32(1);
  f.Effect(0, lastBar - 1, 0, false);
  f.w.I32(1);
  f.Effect(0, lastBar, 1, true, 0.5f);
  f.NoEffects(5);
  f.w.I32(1);
  f.Effect(0, lastBar, 0, true);
}

void TreesV3(OldFile& f) {
  // The current style: an accompaniment whose middle part's style is gone, and a fill.
  TreeHeadV3(f, 501, 4, {1, 1, 0, 0}, 2, {7, 8});
  SegmentV3(f, 0, 501, SEGMENT_KIND_ACCOMPANIMENT, 0, 80, 0, 3);
  TreePartV3(f, 501, 0, {0, 0, 0, 33, 32, 90, 95, 0});
  TreePartV3(f, 999, 0, {0, 5, 5, 20, 20, 90, 90, 0});
  TreePartV3(f, 501, 0, {0, 1, 1, 48, 48, 70, 70, 1}, {5});
  SegmentV3(f, 0, 501, SEGMENT_KIND_FILL, 0, 100, 1, 1);
  TreePartV3(f, 501, 1, {0, 2, 2, 40, 40, 60, 60, 0});
  // The arrangement's: one segment a stage; the outro's bars come from the style, and its second
  // part has no stage part to show.
  TreeHeadV3(f, 501, 4, {1, 0, 1, 1}, 3);
  SegmentV3(f, 0, 501, SEGMENT_KIND_INTRO, 1, 90, 1, 1);
  TreePartV3(f, 501, 2, {3, 9, 9, 1, 2, 100, 100, 0});
  SegmentV3(f, 0, 501, SEGMENT_KIND_ACCOMPANIMENT, 1, 85, 2, 2);
  TreePartV3(f, 501, 0, {1, 0, 0, 34, 30, 91, 92, 0});
  TreePartV3(f, 501, 0, {1, 1, 1, 49, 47, 71, 72, 1});
  SegmentV3(f, 2, 501, SEGMENT_KIND_OUTRO, 2, 75, 0, 2);
  TreePartV3(f, 501, 3, {2, 9, 9, 0, 5, 100, 100, 0});
  TreePartV3(f, 501, 3, {2, 3, 3, 60, 60, 50, 50, 0});
}

OldFile SongV3(uint32_t minor) {
  OldFile f(0x00030000 | minor);
  f.w.I32(501);
  f.w.U32(0);
  f.w.U32(96);
  f.w.I32(2);
  f.Font("Piano Pro");
  f.Volumes(0.8f, 0.9f, 0.5f, 0.7f);
  f.w.I32(4);
  f.Bars(MelodyBars(), false);
  f.Ints({1, 3});
  StagesV3(f);
  EffectSlots(f, 3);
  TreesV3(f);
  f.w.I32(2);
  f.w.I32(0);
  if (minor >= 3) f.w.U8(1);
  return f;
}

// ---- The fixture ----

class OldProjectTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    char tmpl[] = "/tmp/hm-old-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::MM_SetTempo = SetTempoStub;
    ::MM_SetTimeSignature = SetMeterStub;
    ::MM_LoadProject = LoadProjectStub;
    ::MM_AudioGetLength = AudioLengthStub;
    ::MM_SaveProject = SaveProjectStub;
    ::CM_ProjRestoreStyle = RestoreStub;
    ::CM_ProjBackupStyle = BackupStub;
    ::CS_DownloadStyle = DownloadStub;
    g_stand = Stand();
    ::LoggedIn = ::StyleMakerRight = false;
    ::TempoGiven = false;
    ::ExtendFont = false;
    std::strcpy(::DefaultFontName, "Default");
    ::SongTempo = 120;
    song = StoreStyle(501);
    StoreStyle(502);
  }
  void TearDown() override {
    ::DeleteTempStyles();
    ProjectStyleRecords.clear();
    ::MM_SetTempo = nullptr;
    ::MM_SetTimeSignature = nullptr;
    ::MM_LoadProject = nullptr;
    ::MM_AudioGetLength = nullptr;
    ::MM_SaveProject = nullptr;
    ::CM_ProjRestoreStyle = nullptr;
    ::CM_ProjBackupStyle = nullptr;
    ::CS_DownloadStyle = nullptr;
    ::LoggedIn = ::StyleMakerRight = false;
    ModelTest::TearDown();
    std::filesystem::remove_all(dir);
    unsetenv("XDG_CONFIG_HOME");
  }

  // A published style in the store, downloaded, with an empty part table, one variant of each
  // kind, and intro and outro bar counts 2 and 3.
  tagProStyle* StoreStyle(int32_t id) {
    tagProStyle* s = AddStyle(STYLE_KIND_STORE, id);
    hm::PutLe32(s->info + 8, STYLE_DATA_STORED);
    std::memset(s->info + 256, 0xFF, CM_ORIGIN_INFO_SIZE - 256);
    for (int v = 0; v < 8; ++v) {
      s->info[232 + v] = 2;
      s->info[240 + v] = 3;
    }
    return s;
  }
  // Slot s of row (kind, variant) of the style's part table.
  static void TablePart(tagProStyle* s, int kind, int variant, int slot, uint8_t channel, uint8_t program, uint8_t volume) {
    uint8_t* p = s->info + 256 + (kind * 8 + variant) * 48 + slot * 3;
    p[0] = channel;
    p[1] = program;
    p[2] = volume;
  }

  std::string Write(const std::vector<uint8_t>& bytes, const char* name = "song.hpj") {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  static std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  // Opens the bytes as a user would (with a progress window); answers the code it posted.
  uint32_t Open(const std::vector<uint8_t>& bytes) {
    std::string path = Write(bytes);
    TForm progress(nullptr);
    int opened = ReadProjectFile(path.c_str(), progress.Handle());
    MSG m{};
    uint32_t code = 0xFFFFFFFF;
    while (PeekMessageA(&m, progress.Handle(), 0, 0xFFFF, PM_REMOVE))
      if (m.message == UM_JOB_DONE || m.message == UM_JOB_FAILED) code = uint32_t(m.wParam);
    EXPECT_EQ(opened, IsProjOpenFailure(code) ? 0 : 1);
    return code;
  }
  static std::string Chords(const tagBar* b) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += std::to_string(b->root[i]) + "/" + std::to_string(b->type[i]) + " ";
    return s + "k" + std::to_string(b->key);
  }
  static std::string Stages(const TCompose& d) {
    std::string s;
    for (const tagOpusStage* st : d.stages) {
      s += "(" + std::to_string(st->kind) + "," + std::to_string(st->variant) + "," + std::to_string(st->BarCount()) +
           "b,v" + std::to_string(st->volume) + ")";
    }
    return s;
  }
  static std::string Part(const tagTrack* p) {
    char b[128];
    std::snprintf(b, sizeof b, "%d:%d v%d s%d c%d p%d/%d vol%d/%d", p->styleKind, p->styleId, p->variant, p->srcChannel,
                  p->channel, p->program, p->srcProgram, uint8_t(p->volume), p->srcVolume);
    return b;
  }
  static std::string Effects(const TAudioTrack* t) {
    std::string s;
    for (const tagAudioFx* fx : t->effects) {
      char b[64];
      std::snprintf(b, sizeof b, "[%d p%d off%d n%d %.2f]", fx->kind, fx->preset, fx->off, fx->paramCount,
                    fx->paramCount ? fx->params[0] : 0.0f);
      s += b;
    }
    return s;
  }

  std::string dir;
  tagProStyle* song = nullptr;
};

// ---- 3.x ----

TEST_F(OldProjectTest, ASong33OpensWithItsSectionsChordsStylesEffectsAndTemplate) {
  OldFile f = SongV3(3);
  EXPECT_EQ(Open(f.Bytes()), ProjOpenWarnEffectsInvalid);
  EXPECT_EQ(::SongTempo, 96);
  EXPECT_EQ(::SongKey, 2);
  EXPECT_STREQ(::DefaultFontName, "Piano Pro");
  EXPECT_FLOAT_EQ(::RecordVolume, 0.8f);
  EXPECT_FLOAT_EQ(::SpeakerVolume, 0.9f);
  EXPECT_FLOAT_EQ(AccompanimentVolume, 0.7f);
  EXPECT_EQ(::StagePreset, 2);
  EXPECT_TRUE(::TempoGiven);
  EXPECT_FALSE(MelodyFromMidi);

  // Intro and outro variants after the old numbering, volumes from the arrangement's tree.
  EXPECT_EQ(Stages(SongOpus), "(2,4,1b,v90)(0,1,2b,v85)(3,1,1b,v75)");
  EXPECT_EQ(Ranges(SongOpus), "0-0 1-2 3-3");
  EXPECT_EQ(Chords(SongOpus.stages[1]->bars[1]), "7/1 7/1 0/0 0/0 k2");
  // The tree gives the stage parts their source programs and volumes.
  EXPECT_EQ(Part(SongOpus.stages[0]->parts[0]), "0:501 v5 s9 c9 p0/2 vol100/100");
  EXPECT_EQ(Part(SongOpus.stages[1]->parts[0]), "0:501 v1 s0 c0 p33/30 vol91/92");
  EXPECT_EQ(Part(SongOpus.stages[1]->parts[1]), "0:501 v1 s1 c1 p48/47 vol199/72");
  EXPECT_EQ(Part(SongOpus.stages[2]->parts[0]), "0:501 v1 s9 c9 p0/5 vol100/100");
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->port, 0xFF);
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->group, 0xFF);

  // The melody hidden on track 0 with the default reverb; the stages' audio on track 1.
  ASSERT_EQ(SongAudio->Count(), 2);
  TAudioTrack* melody = SongAudio->Track(0);
  TAudioTrack* stages = SongAudio->Track(1);
  EXPECT_TRUE(melody->Hidden());
  EXPECT_EQ(melody->volume, 50);
  EXPECT_EQ(stages->volume, 50);
  ASSERT_EQ(melody->BarCount(), 4);
  EXPECT_EQ(melody->bars[2]->slots[7], 3007);
  ASSERT_EQ(stages->BarCount(), 4);
  EXPECT_EQ(stages->bars[3]->slots[119], 10119);
  float reverb1[kMaxEffectParams], echo0[kMaxEffectParams];
  EffectPreset(EFFECT_KIND_REVERB, 1, reverb1);
  EffectPreset(EFFECT_KIND_ECHO, 0, echo0);
  const int n = EffectParamCount(EFFECT_KIND_REVERB);
  char want[160];
  std::snprintf(want, sizeof want, "[3 p1 off0 n%d %.2f]", n, reverb1[0]);
  EXPECT_EQ(Effects(melody), want);
  std::snprintf(want, sizeof want, "[0 p2 off0 n4 0.10][0 p0 off1 n4 %.2f][3 p1 off0 n%d 0.50]", echo0[0], n);
  EXPECT_EQ(Effects(stages), want);
  EXPECT_FLOAT_EQ(stages->effects[0]->params[3], 0.4f);

  // The current style keeps its found parts; the arrangement's tree borrows the stage parts.
  ASSERT_NE(::CurrentStyleItem, nullptr);
  EXPECT_EQ(::CurrentStyleItem->Style, song);
  EXPECT_EQ(::CurrentStyleItem->TotalBars, 4);
  EXPECT_EQ(::CurrentStyleItem->SegmentCount[1], 1);
  EXPECT_EQ(::CurrentStyleItem->Buttons, (std::vector<int>{ITEM_BUTTON_INSTRUMENT, ITEM_BUTTON_SAVE_LOCAL}));
  ASSERT_EQ(::CurrentStyleItem->SegmentTotal(), 2u);
  TSegmentItem* accompaniment = ::CurrentStyleItem->Segment(0);
  ASSERT_EQ(accompaniment->TrackCount(), 2u);
  EXPECT_TRUE(accompaniment->ManageChannels);
  EXPECT_EQ(Part(accompaniment->Track(1)->Part), "0:501 v0 s1 c1 p48/48 vol198/70");
  EXPECT_TRUE(accompaniment->Track(1)->OwnsPart);
  ASSERT_NE(::SongStyleItem, nullptr);
  ASSERT_EQ(::SongStyleItem->SegmentTotal(), 3u);
  EXPECT_FALSE(::SongStyleItem->Segment(0)->ManageChannels);
  EXPECT_EQ(::SongStyleItem->Segment(0)->Variant, 4);
  EXPECT_EQ(::SongStyleItem->Segment(1)->Track(0)->Part, SongOpus.stages[1]->parts[0]);
  EXPECT_FALSE(::SongStyleItem->Segment(1)->Track(0)->OwnsPart);
  TSegmentItem* outro = ::SongStyleItem->Segment(2);
  EXPECT_EQ(outro->Bars, 3) << "taken from the style's outro bar counts";
  ASSERT_EQ(outro->TrackCount(), 2u);
  EXPECT_TRUE(outro->Track(1)->OwnsPart) << "no stage part to show: the item keeps what it read";
  EXPECT_EQ(outro->Track(1)->Part->program, 60);

  // The template: the phrases with the current style, a fill cut from the first.
  EXPECT_EQ(Stages(SongTheme), "(0,0,1b,v80)(1,0,1b,v100)(0,0,2b,v80)");
  EXPECT_EQ(SongTheme.stages[0]->parts.size(), 2u);
  EXPECT_EQ(Chords(SongTheme.stages[1]->bars[0]), "7/1 7/1 0/0 0/0 k2");

  // The engine: the levels, its part from the end of ours, then each kept track's volume.
  const std::string calls = Engine().Join();
  EXPECT_NE(calls.find("SetTempo(96) SetStreamVolume(0,0.9) SetStreamVolume(1,0.8) SetStreamVolume(4,0.7)"),
            std::string::npos)
      << calls;
  EXPECT_NE(calls.find("LoadProject(1,"), std::string::npos) << calls;
  EXPECT_NE(calls.find("SetStreamVolume(17,0.5) SetStreamVolume(16,0.5)"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("SetTimeSignature"), std::string::npos) << "the song's time signature already";
}

TEST_F(OldProjectTest, ASong32EndsAfterItsReservedWordAndKeepsTheTempoFlag) {
  ::TempoGiven = true;
  OldFile f = SongV3(2);
  EXPECT_EQ(Open(f.Bytes()), ProjOpenWarnEffectsInvalid);
  EXPECT_TRUE(::TempoGiven);
  EXPECT_EQ(SongOpus.StageCount(), 3);
  // The engine's part begins right after the reserved word.
  const std::string want = "LoadProject(1," + std::to_string(f.w.size()) + ",0x00030002)";
  EXPECT_NE(Engine().Join().find(want), std::string::npos) << Engine().Join();
}

// The 5.7 file the 3.3 song is saved as, written here from the current layout's tables.
std::vector<uint8_t> Expected57(const std::vector<float>& reverb, const std::vector<float>& echoOff) {
  hm::ByteWriter w;
  w.U32(0x00050007);
  w.U32(0);
  w.U32(SAVE_KIND_USER);
  w.U32(0);
  w.U32(96);
  w.I32(2);
  w.U32(10);
  w.Bytes("Piano Pro", 10);
  w.U8(0);
  w.F32(0.8f);
  w.F32(0.9f);
  w.F32(0.7f);
  w.U32(0);
  auto bar = [&](const Bar& b) {
    w.Bytes(b.root, 4);
    w.Bytes(b.type, 4);
    w.U8(2);
  };
  auto part = [&](std::array<uint8_t, 7> b) {
    w.I32(0);
    w.I32(501);
    w.Bytes(b.data(), 7);
    w.U8(0xFF);
    w.U8(0xFF);
  };
  auto stage = [&](uint8_t kind, uint8_t variant, uint8_t volume, std::vector<Bar> bars) {
    w.U8(kind);
    w.U8(variant);
    w.U8(2);
    w.U8(volume);
    w.U32(uint32_t(bars.size()));
    for (const Bar& b : bars) bar(b);
  };
  const std::vector<Bar> m = MelodyBars();
  // The template.
  w.I32(2);
  w.U8(0);
  w.I32(0);
  w.I32(501);
  w.U32(3);
  stage(0, 0, 80, {m[0]});
  w.U32(2);
  part({0, 0, 0, 33, 32, 90, 95});
  part({0, 1, 1, 48, 48, 0x80 | 70, 70});
  stage(1, 0, 100, {m[1]});
  w.U32(1);
  part({0, 2, 2, 40, 40, 60, 60});
  stage(0, 0, 80, {m[2], m[3]});
  w.U32(2);
  part({0, 0, 0, 33, 32, 90, 95});
  part({0, 1, 1, 48, 48, 0x80 | 70, 70});
  // The arrangement.
  w.I32(0);
  w.I32(501);
  w.U32(3);
  stage(2, 4, 90, {MakeBar(0, 2, 0)});
  w.U32(1);
  part({5, 9, 9, 0, 2, 100, 100});
  stage(0, 1, 85, {MakeBar(0, 2, 0), MakeBar(0, 7, 1)});
  w.U32(2);
  part({1, 0, 0, 33, 30, 91, 92});
  part({1, 1, 1, 48, 47, 0x80 | 71, 72});
  stage(3, 1, 75, {MakeBar(0, 2, 0)});
  w.U32(1);
  part({1, 9, 9, 0, 5, 100, 100});
  // No MIDI tracks, no ports.
  w.U32(0);
  w.U32(0);
  // The audio tracks: their heads and chains.
  auto effect = [&](int32_t kind, int32_t preset, int16_t off, const std::vector<float>& values) {
    w.I32(kind);
    w.I32(preset);
    w.I16(off);
    w.I16(int16_t(values.size()));
    for (float v : values) w.F32(v);
  };
  w.U32(2);
  w.U32(4);
  w.Bytes(std::array<uint8_t, 4>{TRACK_FLAG_HIDDEN, 50, 0, 0}.data(), 4);
  w.U32(1);
  effect(EFFECT_KIND_REVERB, 1, 0, reverb);
  w.U32(4);
  w.Bytes(std::array<uint8_t, 4>{0, 50, 0, 0}.data(), 4);
  w.U32(3);
  effect(EFFECT_KIND_ECHO, 2, 0, {0.1f, 0.2f, 0.3f, 0.4f});
  effect(EFFECT_KIND_ECHO, 0, 1, echoOff);
  std::vector<float> reverbOn;
  for (size_t i = 0; i < reverb.size(); ++i) reverbOn.push_back(0.5f + float(i) * 0.1f);
  effect(EFFECT_KIND_REVERB, 1, 0, reverbOn);
  // The current style: two segments, their parts of the style kept.
  w.I32(0);
  w.I32(501);
  w.U32(2);
  w.Bytes(std::array<uint8_t, 3>{0, 0, 80}.data(), 3);
  w.U32(0);
  w.U32(2);
  for (std::array<uint8_t, 7> b : {std::array<uint8_t, 7>{0, 0, 0, 33, 32, 90, 95},
                                   std::array<uint8_t, 7>{0, 1, 1, 48, 48, 0x80 | 70, 70}}) {
    w.I32(0);
    w.I32(501);
    w.Bytes(b.data(), 7);
  }
  w.Bytes(std::array<uint8_t, 3>{1, 0, 100}.data(), 3);
  w.U32(1);
  w.U32(1);
  w.I32(0);
  w.I32(501);
  w.Bytes(std::array<uint8_t, 7>{0, 2, 2, 40, 40, 60, 60}.data(), 7);
  // The tail: stage preset, layout, tempo given, melody from MIDI, no embedded styles.
  w.U32(2);
  w.U32(0);
  w.U8(1);
  w.U8(0);
  w.U32(0);
  std::vector<uint8_t> b = w.data();
  hm::PutLe32(b.data() + 4, uint32_t(b.size()));
  return b;
}

TEST_F(OldProjectTest, ASong33IsSavedAs57AndOpensAgainTheSame) {
  ASSERT_EQ(Open(SongV3(3).Bytes()), ProjOpenWarnEffectsInvalid);
  std::vector<float> reverb(size_t(EffectParamCount(EFFECT_KIND_REVERB))), echoOff(4);
  EffectPreset(EFFECT_KIND_REVERB, 1, reverb.data());
  EffectPreset(EFFECT_KIND_ECHO, 0, echoOff.data());
  const std::string saved = dir + "/saved.hpj";
  ASSERT_EQ(WriteProjectFile(saved.c_str(), SAVE_KIND_USER, 0), 1);
  const std::vector<uint8_t> got = ReadAll(saved), want = Expected57(reverb, echoOff);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "byte " << i;

  const std::string arrangement = Stages(SongOpus), theme = Stages(SongTheme);
  ASSERT_EQ(Open(got), 0u);
  EXPECT_EQ(Stages(SongOpus), arrangement);
  EXPECT_EQ(Stages(SongTheme), theme);
  EXPECT_EQ(Part(SongOpus.stages[1]->parts[1]), "0:501 v1 s1 c1 p48/47 vol199/72");
}

// The real engine refuses the engine's part of such a file (no Part gives its layout), and the
// open then lets go of every audio track it holds no audio for.
TEST_F(OldProjectTest, WithTheRealEngineASong33OpensWithoutItsAudioTracks) {
  const char* bin = std::getenv("HARMORA_BIN");
  hm::ModuleHandle engine = hm::LoadModule((std::string(bin ? bin : ".") + "/Audiomotor.so").c_str());
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(BindEngineApi(engine), 0);
  ASSERT_EQ(::MM_InitialObjects(0, dir.c_str()), 0);
  const uint32_t code = Open(SongV3(3).Bytes());
  const int tracks = SongAudio->Count(), firstBars = SongAudio->Track(0)->BarCount();
  const int stages = SongOpus.StageCount();
  const size_t effects = SongAudio->Track(0)->effects.size();
  ::MM_DestroyObjects();
  BindEngineApi(nullptr);
  hm::FreeModule(engine);
  EXPECT_EQ(code, ProjOpenWarnEffectsInvalid);
  EXPECT_EQ(stages, 3) << "the arrangement opens";
  EXPECT_EQ(tracks, 1);
  EXPECT_EQ(firstBars, 0) << "an empty first track in place of the melody's";
  EXPECT_EQ(effects, 0u);
}

TEST_F(OldProjectTest, AMissingSongStyleFailsBeforeTheTempoAndTheKey) {
  OldFile f = SongV3(3);
  hm::PutLe32(f.w.data().data() + 8, 777);  // the song's style id
  ::SongTempo = 120;
  EXPECT_EQ(Open(f.Bytes()), ProjOpenStyleUnavailable);
  EXPECT_EQ(::SongTempo, 120);
  EXPECT_EQ(Engine().Join().find("SetTempo"), std::string::npos);
  EXPECT_EQ(g_stand.downloads, std::vector<int32_t>{}) << "777 is in no catalogue";
  EXPECT_EQ(SongOpus.StageCount(), 0) << "a failed open leaves the song reset";
}

// ---- 4.x ----

struct V4Options {
  uint32_t minor = 4;
  int32_t partKind = 7;       // the second accompaniment part's style kind
  int embedded = 1;           // copies of style (7, 3001) embedded
  bool firstTreeLocal = false;  // the current style's only part is of the local style
};

OldFile SongV4(const V4Options& o) {
  const bool keys = o.minor >= 3;
  OldFile f(0x00040000 | o.minor);
  f.w.U32(0);
  f.w.U32(100);
  f.w.I32(4);
  f.Font("Gm");
  f.Volumes(1.5f, -0.2f, 0.999f, 0.5f);
  f.w.I32(2);
  f.Bars({MakeBar(100, 4, 0, 7), MakeBar(200, 9, 1, 7)}, keys);
  f.Ints({1});
  f.w.I32(2);
  auto head = [&](uint8_t kind, uint8_t variant) {
    if (keys) {
      f.w.U8(kind);
      f.w.U8(variant);
      f.w.U8(9);
    } else {
      f.w.I32(0x7700 | kind);  // only the low byte counts
      f.w.I32(variant);
    }
  };
  auto part = [&](int32_t kind, int32_t id, std::array<uint8_t, 6> b) {
    f.w.I32(kind);
    f.w.I32(id);
    f.w.Bytes(b.data(), 6);
  };
  head(SEGMENT_KIND_INTRO, 5);
  f.w.I32(1);
  f.Bars({MakeBar(300, 4, 0, 7)}, keys);
  f.w.I32(1);
  part(0, 501, {5, 9, 9, 0, 100, 0});
  head(SEGMENT_KIND_ACCOMPANIMENT, 0);
  f.w.I32(2);
  f.Bars({MakeBar(400, 4, 0, 7), MakeBar(500, 9, 1, 7)}, keys);
  f.w.I32(2);
  part(0, 502, {0, 0, 0, 25, 90, 0});
  part(o.partKind, 3001, {0, 1, 1, 26, 80, 0});
  // Effects over the three stage bars.
  f.w.I32(1);
  f.Effect(0, 2, 1, true, 0.2f);
  f.NoEffects(9);
  // The current style: one accompaniment part, of the local style or of 502.
  TreeHeadV4(f, 0, 502, 2, 1);
  SegmentV4(f, 0, 0, 90, 2, 1);
  if (o.firstTreeLocal)
    TreePartV4(f, 7, 3001, {0, 1, 1, 26, 26, 80, 80, 0});
  else
    TreePartV4(f, 0, 502, {0, 0, 0, 25, 24, 90, 91, 0});
  // The arrangement's tree.
  TreeHeadV4(f, 0, 501, 3, 2);
  SegmentV4(f, 2, 5, 95, 1, 1);
  TreePartV4(f, 0, 501, {5, 9, 9, 12, 30, 100, 99, 0});
  SegmentV4(f, 0, 0, 85, 2, 2);
  TreePartV4(f, 0, 502, {0, 0, 0, 25, 24, 90, 91, 0});
  TreePartV4(f, o.partKind, 3001, {0, 1, 1, 26, 27, 80, 81, 1});
  f.w.I32(1);
  f.w.I32(0);
  f.w.U8(1);
  if (o.minor >= 4) f.w.U8(1);
  f.w.I32(o.embedded);
  for (int i = 0; i < o.embedded; ++i) {
    f.w.I32(7);
    f.w.I32(3001);
    f.w.I32(3);
    f.w.Bytes(std::array<uint8_t, 3>{uint8_t(0xA0 + i), 2, 3}.data(), 3);
  }
  return f;
}

TEST_F(OldProjectTest, Songs42To44TakeTheirBarKeysStageFieldsAndMelodyFlagByVersion) {
  for (uint32_t minor : {2u, 3u, 4u}) {
    SCOPED_TRACE(minor);
    TearDown();
    SetUp();
    V4Options o;
    o.minor = minor;
    EXPECT_EQ(Open(SongV4(o).Bytes()), 0u);
    // Variants as stored; keys per bar and stage from 4.3, else the song's.
    EXPECT_EQ(Stages(SongOpus), "(2,5,1b,v95)(0,0,2b,v85)");
    const uint8_t key = minor >= 3 ? 7 : 4;
    EXPECT_EQ(SongOpus.stages[1]->bars[1]->key, key);
    EXPECT_EQ(SongOpus.stages[0]->key, minor >= 3 ? 9 : 4);
    EXPECT_EQ(SongTheme.stages.at(0)->bars.at(0)->key, key);
    EXPECT_EQ(MelodyFromMidi, minor >= 4);
    EXPECT_TRUE(::TempoGiven);
    EXPECT_EQ(::StagePreset, 1);
    // Clamped levels; a volume of 0.999 gives 99.
    EXPECT_FLOAT_EQ(::RecordVolume, 1.0f);
    EXPECT_FLOAT_EQ(::SpeakerVolume, 0.0f);
    EXPECT_EQ(SongAudio->Track(1)->volume, 99);
    // The source program of a stage part is the tree's program, not its source program.
    EXPECT_EQ(Part(SongOpus.stages[0]->parts[0]), "0:501 v5 s9 c9 p0/12 vol100/99");
    EXPECT_EQ(Effects(SongAudio->Track(1)), "[0 p1 off0 n4 0.20]");
  }
}

TEST_F(OldProjectTest, ALocalStyleOfTheArrangementIsRestoredOnceFromItsEmbeddedCopy) {
  V4Options o;
  o.embedded = 2;
  EXPECT_EQ(Open(SongV4(o).Bytes()), 0u);
  EXPECT_EQ(g_stand.restores, 1) << "the second copy finds nothing pending";
  EXPECT_NE(Engine().Join().find("Restore(3,160)"), std::string::npos);
  tagTrack* local = SongOpus.stages[1]->parts[1];
  EXPECT_EQ(Part(local), "-1:1 v0 s1 c1 p26/26 vol208/81");
  ASSERT_EQ(ProjectStyleRecords.size(), 1u);
  EXPECT_EQ(ProjectStyleRecords[0].kind, 7);
  EXPECT_EQ(ProjectStyleRecords[0].id, 3001);
  ASSERT_EQ(::TempStyles.size(), 1u);
  EXPECT_EQ(::TempStyles[0]->kind, STYLE_KIND_TEMP);
  EXPECT_EQ(::SongStyleItem->Segment(1)->Track(1)->Source, ::TempStyles[0]);
  // Saved again, the part goes back to the reference its file had.
  const std::string saved = dir + "/again.hpj";
  ASSERT_EQ(WriteProjectFile(saved.c_str(), SAVE_KIND_USER, 0), 1);
  const std::vector<uint8_t> b = ReadAll(saved);
  const uint8_t ref[8] = {7, 0, 0, 0, 0xB9, 0x0B, 0, 0};
  EXPECT_NE(std::search(b.begin(), b.end(), ref, ref + 8), b.end());
}

TEST_F(OldProjectTest, LocalStylesNeedTheStyleMakerRightOrAnEmbeddedCopy) {
  tagProStyle* mine = AddStyle(7, 3001);
  struct Case {
    bool access;
    int embedded;
    uint32_t want;
    int restores;
    bool firstTreeKept;
  } cases[] = {
      {false, 1, 0, 1, false},                      // pending although the store has it
      {true, 1, 0, 0, true},                        // the store's own; the copy is skipped
      {false, 0, ProjOpenStyleUnavailable, 0, false},  // nothing restores it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    ::DeleteTempStyles();
    ProjectStyleRecords.clear();
    g_stand = Stand();
    ::LoggedIn = true;
    ::StyleMakerRight = c.access;
    V4Options o;
    o.embedded = c.embedded;
    o.firstTreeLocal = true;
    EXPECT_EQ(Open(SongV4(o).Bytes()), c.want);
    EXPECT_EQ(g_stand.restores, c.restores);
    if (c.want != 0) {
      EXPECT_EQ(::CurrentStyleItem, nullptr);
      EXPECT_EQ(::SongStyleItem, nullptr) << "no tree is left pointing at freed entries";
      continue;
    }
    // The current style's local part counts only with the right.
    EXPECT_EQ(::CurrentStyleItem != nullptr, c.firstTreeKept);
    if (c.access) EXPECT_EQ(::SongStyleItem->Segment(1)->Track(1)->Source, mine);
  }
}

TEST_F(OldProjectTest, AStagePartOfAPublishedStyleNotToBeHadFails) {
  V4Options o;
  o.partKind = 0;  // (0, 3001): in no catalogue
  EXPECT_EQ(Open(SongV4(o).Bytes()), ProjOpenStyleUnavailable);
  EXPECT_EQ(g_stand.downloads, std::vector<int32_t>{});
}

// ---- 2.x ----

struct V2Options {
  uint32_t minor = 8;
  uint32_t saveKind = SAVE_KIND_USER;  // stored from 2.7
  int32_t entryStyle = 501;
  std::vector<int32_t> effects = {0, 0, 2, 3};
};

// Key 2; four melody bars (codes 0 / 5 and 9 / -1 and so on); phrases ending at bars 1 and 3; a
// song form of an intro, the first phrase with a fill at its offset 1, the second phrase (which
// opens on a minor chord) and an outro of variant 1.
OldFile SongV2(const V2Options& o) {
  const bool upload = o.saveKind == SAVE_KIND_UPLOAD;
  OldFile f(0x00020000 | o.minor);
  if (o.minor >= 7) f.w.U32(o.saveKind);
  f.w.I32(0);
  f.w.I32(501);
  if (o.minor != 3) f.w.U8(1);
  f.w.U32(0);
  f.w.U32(90);
  f.w.I32(2);
  f.Font("GS");
  f.Volumes(0.5f, 0.6f, 0.4f, 0.3f);
  const int8_t codes[4][2] = {{0, 5}, {9, -1}, {5, -1}, {0, 0}};
  f.w.I32(4);
  for (int b = 0; b < 4; ++b) {
    f.w.I8(codes[b][0]);
    f.w.I8(codes[b][1]);
    f.w.U8(0);
    if (!(upload && o.minor >= 8)) f.Audio(100 * (b + 1));
  }
  f.w.I32(2);
  for (int32_t end : {1, 3}) {
    f.w.I32(-5);
    f.w.I32(end);
    f.w.I32(-6);
  }
  struct Entry {
    int32_t code, bars, variant, style;
    std::vector<uint32_t> marks;
  } entries[] = {{0x100, 2, 0, 501, {}},
                 {0, 9, 0, o.entryStyle, {1u | 1u << 16}},
                 {1, 2, 0, 501, {}},
                 {0x111, 1, 0, 501, {}}};
  f.w.I32(4);
  for (const Entry& e : entries) {
    f.w.I32(e.code);
    f.w.I32(e.bars);
    f.w.I32(e.variant);
    f.w.I32(e.style);
    f.w.I32(int32_t(e.marks.size()));
    for (uint32_t m : e.marks) f.w.U32(m);
  }
  f.w.I32(0);
  f.w.I32(1);
  f.Audio(77000);
  f.w.I32(0);
  f.Ints(o.effects);
  if (o.minor >= 5) f.w.U8(1);
  return f;
}

class V2Test : public OldProjectTest {
 protected:
  void SetUp() override {
    OldProjectTest::SetUp();
    // One variant of each kind (intros and outros: one major, one minor) and their parts.
    song->info[28] = 1;
    song->info[29] = 1;
    song->info[30] = 0x11;
    song->info[31] = 0x11;
    TablePart(song, 0, 0, 0, 9, 0, 100);
    TablePart(song, 0, 0, 1, 0, 33, 90);
    TablePart(song, 1, 1, 0, 9, 1, 100);
    TablePart(song, 1, 0, 0, 9, 2, 100);
    TablePart(song, 2, 0, 0, 9, 3, 100);
    TablePart(song, 2, 4, 0, 9, 4, 100);
    TablePart(song, 3, 1, 0, 9, 5, 100);
    TablePart(song, 3, 1, 1, 1, 48, 80);
    TablePart(song, 3, 5, 0, 9, 6, 100);
  }
};

TEST_F(V2Test, TheSongFormBecomesStagesWithTheMelodysChordsAndTheStylesParts) {
  for (uint32_t minor : {3u, 5u, 7u, 8u}) {
    SCOPED_TRACE(minor);
    TearDown();
    SetUp();
    V2Options o;
    o.minor = minor;
    EXPECT_EQ(Open(SongV2(o).Bytes()), 0u);
    EXPECT_EQ(MelodyFromMidi, minor != 3) << "2.3 has no melody flag";
    EXPECT_EQ(::TempoGiven, minor >= 5);
    EXPECT_EQ(::StagePreset, 3);
    // Key 2: codes 0, 5, 9 are (2, 0), (3, 1), (4, 1); -1 repeats the first on beats 2 and 3.
    ASSERT_EQ(SongOpus.StageCount(), 5);
    EXPECT_EQ(Chords(SongOpus.stages[1]->bars[0]), "2/0 2/0 3/1 3/1 k2");
    EXPECT_EQ(Chords(SongOpus.stages[2]->bars[0]), "4/1 4/1 4/1 4/1 k2");
    // The outro after a minor phrase takes its minor variant, its parts still of variant 1's row.
    EXPECT_EQ(Stages(SongOpus), "(2,0,2b,v100)(0,0,1b,v100)(1,1,1b,v100)(0,0,2b,v100)(3,5,1b,v100)");
    EXPECT_EQ(Part(SongOpus.stages[1]->parts[1]), "0:501 v0 s0 c0 p33/33 vol90/90");
    EXPECT_EQ(Part(SongOpus.stages[4]->parts[1]), "0:501 v5 s1 c1 p48/48 vol80/80");
    // Track 1 follows the stages with the phrases' audio, and the stage audio over its bar 0.
    ASSERT_EQ(SongAudio->Count(), 2);
    TAudioTrack* t = SongAudio->Track(1);
    ASSERT_EQ(t->BarCount(), 7);
    EXPECT_EQ(t->bars[0]->slots[3], 77003);
    EXPECT_EQ(t->bars[2]->slots[3], 103);
    EXPECT_EQ(t->bars[3]->slots[3], 203);
    EXPECT_EQ(t->bars[6]->slots[3], 0);
    EXPECT_EQ(t->volume, 40);
    EXPECT_EQ(Effects(t).rfind("[2 p1 off0 n", 0), 0u) << Effects(t);
    EXPECT_NE(Effects(t).find("[3 p2 off0"), std::string::npos) << Effects(t);
    // Both trees of the song's style, without segments (the template fills the current one).
    EXPECT_EQ(::CurrentStyleItem->Style, song);
    EXPECT_EQ(::SongStyleItem->SegmentTotal(), 0u);
    EXPECT_EQ(Stages(SongTheme), "(0,0,1b,v100)(1,0,1b,v100)(0,0,2b,v100)");
  }
}

TEST_F(V2Test, AnIntroBeforeAMinorPhraseTakesItsMinorRowsVariant) {
  // The first phrase opens on a minor chord.
  V2Options o;
  OldFile f = SongV2(o);
  std::vector<uint8_t> b = f.Bytes();
  // Melody bar 0's first code (after the header, save kind, reserved, style, flag, three
  // words, the font and the volumes and the count) becomes 1: root 2, type 1.
  const size_t first = 8 + 4 + 4 + 4 + 1 + 12 + 4 + 3 + 16 + 4;
  b[first] = 1;
  EXPECT_EQ(Open(b), 0u);
  EXPECT_EQ(SongOpus.stages[0]->variant, 4);
  EXPECT_EQ(Part(SongOpus.stages[0]->parts[0]), "0:501 v4 s9 c9 p3/3 vol100/100") << "the parts of variant 0's row";
}

TEST_F(V2Test, UploadCopiesCarryNoAudioAndGetNoSecondTrack) {
  for (uint32_t minor : {7u, 8u}) {
    SCOPED_TRACE(minor);
    TearDown();
    SetUp();
    V2Options o;
    o.minor = minor;
    o.saveKind = SAVE_KIND_UPLOAD;
    EXPECT_EQ(Open(SongV2(o).Bytes()), 0u);
    EXPECT_EQ(SongOpus.StageCount(), 5);
    EXPECT_EQ(SongAudio->Count(), 1) << "the melody track alone, without audio";
    EXPECT_EQ(SongAudio->Track(0)->BarCount(), 0);
    EXPECT_NE(Engine().Join().find("LoadProject(2,"), std::string::npos);
  }
}

TEST_F(V2Test, AnEntryWhoseStyleIsGoneTakesTheSongsStyle) {
  V2Options o;
  o.entryStyle = 888;
  EXPECT_EQ(Open(SongV2(o).Bytes()), ProjOpenWarnStylesReplaced);
  EXPECT_EQ(SongOpus.stages[1]->parts[0]->styleId, 501);
}

TEST_F(V2Test, EffectValuesGivePresetsAndNoneGivesTheDefaultReverb) {
  struct Case {
    std::vector<int32_t> values;
    const char* want;
  } cases[] = {{{0, 2}, "[1 p0 off0 n"}, {{}, "[3 p1 off0 n4"}, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2}, ""}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    V2Options o;
    o.effects = c.values;
    EXPECT_EQ(Open(SongV2(o).Bytes()), 0u);
    EXPECT_EQ(Effects(SongAudio->Track(1)).substr(0, std::strlen(c.want)), c.want) << Effects(SongAudio->Track(1));
  }
}

// ---- Hostile files ----

// The bytes with a 32-bit word at `at` replaced; the length word stays right.
std::vector<uint8_t> Patched(std::vector<uint8_t> b, size_t at, uint32_t v) {
  hm::PutLe32(b.data() + at, v);
  return b;
}

TEST_F(V2Test, IndexesOutsideTheirTablesAreDamage) {
  const std::vector<uint8_t> good = SongV2(V2Options()).Bytes();
  // Where the song form's entries start: after the melody's 4 records of 483 bytes, the phrases.
  const size_t form = 8 + 4 + 4 + 4 + 1 + 12 + 4 + 3 + 16 + 4 + 4 * 483 + 4 + 2 * 12 + 4;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"an intro variant above 7", form, 0x108},
      {"an outro variant above 7", form + 64, 0x118},
      {"a phrase beyond the list", form + 20, 3},
      {"an accompaniment variant above 7", form + 20 + 8, 8},
      {"a fill variant above 7", form + 20 + 20, 1u | 9u << 16},
      {"a song form counting past the end", form - 4, 0x10000000},
      {"a melody of 256 bars", 8 + 4 + 4 + 4 + 1 + 12 + 4 + 3 + 16, 256},
      {"a font name of 261 bytes", 8 + 4 + 4 + 4 + 1 + 12, 261},
  };
  for (const Case& c : cases) EXPECT_EQ(Open(Patched(good, c.at, c.value)), ProjOpenDamaged) << c.what;
  // A part table row with a channel above 15.
  TablePart(song, 3, 1, 1, 16, 48, 80);
  EXPECT_EQ(Open(good), ProjOpenDamaged);
}

TEST_F(OldProjectTest, IndexesAndCountsOfThe3xAnd4xLayoutsAreDamage) {
  const std::vector<uint8_t> v3 = SongV3(3).Bytes();
  // The first stage starts after the header, the settings, the melody and the phrases.
  const size_t stages = 8 + 16 + 4 + 10 + 16 + 4 + 4 * 488 + 12 + 4;
  const size_t part = stages + 16 + 488 + 4;
  // The arrangement tree's outro segment, whose bars come from its variant's entry.
  std::vector<uint8_t> outro = v3;
  const uint8_t seg[] = {2, 0xF5, 0x01, 0, 0, 3, 2};  // item kind 2, id 501, outro, variant 2
  auto at = std::search(outro.begin(), outro.end(), seg, seg + sizeof seg);
  ASSERT_NE(at, outro.end());
  at[6] = 16;  // stored 16: variant 8
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a stage kind outside 0 to 3", Patched(v3, stages + 4, 4)},
      {"a part channel above 15", Patched(v3, part + 4, 0x10090903)},
      {"stages counting past the end", Patched(v3, stages - 4, 100000)},
      {"a stage of 256 bars", Patched(v3, stages + 12, 256)},
      {"an outro segment variant above 7", outro},
  };
  for (const Case& c : cases) EXPECT_EQ(Open(c.bytes), ProjOpenDamaged) << c.what;

  V4Options o;
  std::vector<uint8_t> v4 = SongV4(o).Bytes();
  const uint8_t size[] = {7, 0, 0, 0, 0xB9, 0x0B, 0, 0, 3, 0, 0, 0};
  auto embedded = std::search(v4.begin(), v4.end(), size, size + sizeof size);
  ASSERT_NE(embedded, v4.end());
  EXPECT_EQ(Open(Patched(v4, size_t(embedded - v4.begin()) + 8, 1000001)), ProjOpenDamaged) << "a style above 1,000,000";
}

TEST_F(OldProjectTest, EveryCutOfEveryLayoutIsDamage) {
  V2Options upload;
  upload.saveKind = SAVE_KIND_UPLOAD;
  const std::vector<uint8_t> files[] = {SongV3(3).Bytes(), SongV3(2).Bytes(), SongV4(V4Options()).Bytes(),
                                        SongV2(V2Options()).Bytes(), SongV2(upload).Bytes()};
  for (const std::vector<uint8_t>& whole : files) {
    // Bodies that end early, their length words patched to the bytes they keep.
    for (size_t n = 8; n < whole.size(); n += n < 64 ? 1 : 37) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
      hm::PutLe32(cut.data() + 4, uint32_t(n));
      const uint32_t code = Open(cut);
      ASSERT_TRUE(code == ProjOpenDamaged || code == ProjOpenStyleUnavailable) << n << ": 0x" << std::hex << code;
    }
  }
}

}  // namespace
