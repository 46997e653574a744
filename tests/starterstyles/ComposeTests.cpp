// Every starter style stored through the real style store and composed by the real composer
// into a song of several sections, in a major and a minor key; the song is read back from its
// Standard MIDI File and checked part by part.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Arrangix.h"
#include "Module.h"
#include "Smf.h"
#include "StarterStyles.h"

namespace {

using starterstyles::Role;
using starterstyles::StarterStyle;

// Entry points of the two modules, filled by name with hm::Bind. A default Api is all null, which
// is how TearDownTestSuite tells what was bound when the set-up stopped halfway.
struct Api {
  hm::ModuleHandle sf = nullptr, cm = nullptr;
  PFN_SF_Initialize SF_Initialize = nullptr;
  PFN_SF_Release SF_Release = nullptr;
  PFN_SF_UpdateIDlist SF_UpdateIDlist = nullptr;
  PFN_SF_UpdateDetail SF_UpdateDetail = nullptr;
  PFN_SF_UpdateData SF_UpdateData = nullptr;
  PFN_SF_GetInfo SF_GetInfo = nullptr;
  PFN_SF_GetOriginInfos SF_GetOriginInfos = nullptr;
  PFN_SF_GetStyleNums SF_GetStyleNums = nullptr;
  PFN_CM_Initialize CM_Initialize = nullptr;
  PFN_CM_Release CM_Release = nullptr;
  PFN_CM_Compose CM_Compose = nullptr;
  PFN_CM_CheckStyle CM_CheckStyle = nullptr;
};

// State shared by the whole suite. base stays empty until the temporary directory exists, and
// ready turns true only after the last step of SetUpTestSuite, so a set-up that returns early
// leaves it false.
Api api;
std::string base;
bool ready = false;

// Ticks at 192 to the quarter note. Meters 0 to 3 are 4/4, 3/4, 2/4 and 6/8, so 6/8 gives 6 * 96 =
// 576, the same as 3/4.
int BarTicks(int meter) { return meter == 0 ? 768 : meter == 2 ? 384 : 576; }
// In 6/8 the beat is the dotted quarter, 288 ticks, and a bar has two of them. BarTicks must stay
// equal to Beats * BeatTicks, because chord changes are placed by beats and sections by bars.
int BeatTicks(int meter) { return meter == 3 ? 288 : 192; }
int Beats(int meter) { return meter == 0 ? 4 : meter == 1 ? 3 : 2; }

// The parameter is a style id. Modules, store and composer are set up once for the suite because
// the tests only read from the store after it is filled.
class StarterCompose : public ::testing::TestWithParam<uint32_t> {
 public:
  static void SetUpTestSuite() {
    const char* env = getenv("HARMORA_BIN");
    std::string bin = env ? env : ".";
    api.sf = hm::LoadModule((bin + "/Stylvault.so").c_str());
    api.cm = hm::LoadModule((bin + "/Arrangix.so").c_str());
    if (!api.sf || !api.cm) return;
    // The chain stops at the first name that cannot be bound, so later pointers stay null and
    // nothing is called through them.
    bool bound = hm::Bind(api.sf, "SF_Initialize", api.SF_Initialize) && hm::Bind(api.sf, "SF_Release", api.SF_Release) &&
                 hm::Bind(api.sf, "SF_UpdateIDlist", api.SF_UpdateIDlist) &&
                 hm::Bind(api.sf, "SF_UpdateDetail", api.SF_UpdateDetail) &&
                 hm::Bind(api.sf, "SF_UpdateData", api.SF_UpdateData) && hm::Bind(api.sf, "SF_GetInfo", api.SF_GetInfo) &&
                 hm::Bind(api.sf, "SF_GetOriginInfos", api.SF_GetOriginInfos) &&
                 hm::Bind(api.sf, "SF_GetStyleNums", api.SF_GetStyleNums) &&
                 hm::Bind(api.cm, "CM_Initialize", api.CM_Initialize) && hm::Bind(api.cm, "CM_Release", api.CM_Release) &&
                 hm::Bind(api.cm, "CM_Compose", api.CM_Compose) && hm::Bind(api.cm, "CM_CheckStyle", api.CM_CheckStyle);
    if (!bound) return;
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/starterstyles-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    base = tmpl;
    api.SF_Initialize(0, base.c_str());

    // The store is filled as the service client fills it: catalogue records, then each
    // style's information record and its data.
    const auto& all = starterstyles::Catalogue();
    std::vector<CatalogueUpdate> updates(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      auto r = starterstyles::CatalogueUpdateRecord(all[i]);
      // A byte copy: the record must have the layout of CatalogueUpdate and hold at least
      // sizeof(CatalogueUpdate) bytes.
      std::memcpy(&updates[i], r.data(), sizeof(CatalogueUpdate));
    }
    std::vector<int32_t> fresh(all.size());
    int freshCount = 0;
    // The store directory is new, so the whole catalogue must come back as fresh. The output array
    // is sized for that case, and any other count ends the set-up with ready still false.
    if (api.SF_UpdateIDlist(int(all.size()), updates.data(), &freshCount, fresh.data()) != 0) return;
    if (freshCount != int(all.size())) return;
    for (const auto& s : all) {
      // The catalogue entry is const, so the record is copied to get a writable pointer for
      // SF_UpdateDetail.
      std::vector<uint8_t> info(s.info.begin(), s.info.end());
      if (api.SF_UpdateDetail(int(s.id), info.data()) != 0) return;
      if (api.SF_UpdateData(int(s.id), int(s.blob.size()), s.blob.data()) != 0) return;
    }
    // Last step on purpose: ready then also vouches for the steps before it that return on
    // failure.
    ready = api.CM_Initialize() == 0;
  }

  // The order matters: the composer is released before the store, the directory goes once the
  // store no longer uses it, and the modules are unloaded last because the release functions live
  // in them. The null checks cover a set-up that ended before binding.
  static void TearDownTestSuite() {
    if (api.CM_Release) api.CM_Release();
    if (api.SF_Release) api.SF_Release();
    if (!base.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(base, ignored);
    }
    hm::FreeModule(api.cm);
    hm::FreeModule(api.sf);
    // The pointers lead into unloaded modules from here on, so they are cleared before another
    // set-up can run.
    api = Api{};
    ready = false;
  }

 protected:
  // SetUpTestSuite reports nothing itself. This fatal assertion turns an incomplete set-up into a
  // failure and keeps the test body from calling null pointers.
  void SetUp() override { ASSERT_TRUE(ready) << "modules loaded, store filled, composer initialised"; }
};

// ---- The song asked for ----

struct Chord {
  int root, type;  // ChordType: 0 major, 1 minor, 2 dominant seventh
};

// Kinds 0 and 1 are accompaniment and fill and need one chords entry per bar. Kinds 2 and 3 are
// intro and outro, which bring their own harmony and leave chords empty.
struct Section {
  uint8_t kind;
  uint8_t segment;  // kinds 2, 3: group << 4 | number
  int bars;
  std::vector<std::vector<Chord>> chords;  // per bar: one chord, or two (first half, second half)
};

struct Song {
  int key;    // the stages' key
  int tonic;  // the key's tonic: the key itself, or its relative minor
  std::vector<Section> sections;
};

// The second modulo keeps negative input in 0 to 11: Pc(-1) is (-1 + 12) % 12 = 11.
int Pc(int n) { return ((n % 12) + 12) % 12; }

// Intro and outro number v of the major group (0x10 | v) or of the minor group (0x20 | v).
Song MajorSong(const StarterStyle& s, int k, int v) {
  // Roots are written as key plus interval and may pass 11; Pc reduces them where they are used.
  // With k = 11 the second bar's root is 20, which becomes 8. The second accompaniment has a bar
  // split between two chords, and the three accompaniment variants 0 to 2 all occur.
  return {k,
          k,
          {{2, uint8_t(0x10 | v), s.introBars[size_t(v)], {}},
           {0, 0, 4, {{{k, 0}}, {{k + 9, 1}}, {{k + 5, 0}}, {{k + 7, 0}}}},
           {0, 1, 4, {{{k, 0}}, {{k + 5, 0}, {k + 7, 0}}, {{k + 9, 1}}, {{k + 7, 2}}}},
           {1, 1, 1, {{{k + 7, 0}}}},
           {0, 2, 4, {{{k + 5, 0}}, {{k + 7, 0}}, {{k, 0}}, {{k, 0}}}},
           {1, 2, 1, {{{k + 7, 2}}}},
           {3, uint8_t(0x10 | v), s.outroBars[size_t(v)], {}}}};
}

Song MinorSong(const StarterStyle& s, int key, int v) {
  // The relative minor lies nine semitones above the key: key 0 gives 9, A minor for C major. The
  // stages still receive the key, while the checks on the opening and the ending use this tonic.
  const int m = (key + 9) % 12;
  // The bar counts are indexed by v alone, so intro v of the minor group is taken to be as long as
  // intro v of the major group. This song adds fill 0, which the major song does not use, and
  // splits a bar between two minor chords.
  return {key,
          m,
          {{2, uint8_t(0x20 | v), s.introBars[size_t(v)], {}},
           {0, 0, 4, {{{m, 1}}, {{m + 5, 1}}, {{m + 7, 0}}, {{m, 1}}}},
           {1, 0, 1, {{{m + 7, 0}}}},
           {0, 2, 4, {{{m + 8, 0}}, {{m + 10, 0}}, {{m, 1}, {m + 5, 1}}, {{m + 7, 2}}}},
           {1, 1, 1, {{{m + 7, 2}}}},
           {0, 1, 2, {{{m + 5, 1}}, {{m, 1}}}},
           {3, uint8_t(0x20 | v), s.outroBars[size_t(v)], {}}}};
}

// The parts of a segment as the information record lists them.
std::vector<tagComposeTrack> Parts(const StarterStyle& s, const Section& sec) {
  // Intros and outros have two groups of four entries, the minor group behind the major one.
  // Segment 0x21 is number 1 of group 2, so entry 1 + 4 = 5.
  int entry = sec.kind < 2 ? sec.segment : (sec.segment & 0x0F) + ((sec.segment >> 4) == 2 ? 4 : 0);
  // The table starts at byte 244 with eight 48-byte entries per kind, and an entry holds up to 16
  // parts of three bytes: channel, program, volume. Kind 2, entry 5 starts at 244 + 768 + 240 =
  // 1252.
  const uint8_t* e = s.info.data() + 244 + sec.kind * 384 + entry * 48;
  std::vector<tagComposeTrack> parts;
  // A channel byte of 0x80 or more ends the list early; a full entry ends at 16 parts.
  for (int i = 0; i < 16 && e[i * 3] < 0x80; ++i) {
    tagComposeTrack t{};
    t.styleKind = 0;
    t.styleId = int32_t(s.id);
    t.segment = sec.segment;
    t.sourceChannel = e[i * 3];
    // Output equals source channel, which lets ComposeAndCheck find a part's track in the song by
    // the channel the style gives it.
    t.outputChannel = e[i * 3];
    t.program = e[i * 3 + 1];
    t.volume = e[i * 3 + 2];
    parts.push_back(t);
  }
  return parts;
}

// ---- The song read back ----

struct NoteOn {
  int tick, pitch, velocity;
};

// channel is -1 until the first channel event. lastTick is the time of the end-of-track event when
// there is one, so it can lie behind the last note.
struct TrackRead {
  std::string name;
  int channel = -1;
  std::vector<NoteOn> ons;
  int offs = 0;
  int lastTick = 0;
};

// The -1 values stand for "not seen", so a song without a tempo or time signature event fails the
// comparisons instead of passing by chance.
struct SongRead {
  int format = -1, tracks = -1, division = -1, tempo = -1, numerator = -1, denominatorPower = -1;
  std::vector<TrackRead> chunks;
};

// The composer's song through the shared reader; false for damaged bytes, a track on two
// channels or a note that never ends.
bool ReadSong(const uint8_t* d, size_t size, SongRead& out) {
  // 14 bytes are the 8-byte chunk head and the 6-byte header body. Testing the size first keeps
  // memcmp inside the buffer.
  if (size < 14 || std::memcmp(d, "MThd", 4) != 0) return false;
  hm::ByteReader in(d, size, hm::Endian::Big);
  hm::SmfHeader h;
  if (hm::ReadSmfHeader(in, h) != hm::SmfRefusal::None || h.length != 6) return false;
  out.format = h.format;
  out.tracks = h.tracks;
  out.division = h.division;
  // A chunk head takes 8 bytes. One to seven bytes left over end the loop and make the final
  // return false.
  while (in.left() >= 8) {
    hm::SmfChunk c;
    if (hm::ReadSmfChunk(in, c) != hm::SmfRefusal::None || !c.IsTrack()) return false;
    hm::SmfTrackReader r(c.body, c.length);
    TrackRead t;
    int tick = 0;
    // Note-ons minus note-offs for each pitch of this track; it must be back at zero when the
    // track ends.
    std::map<int, int> open;
    while (!r.AtEnd()) {
      uint32_t delta = 0;
      hm::SmfEvent e;
      if (!r.ReadDelta(delta) || !r.ReadEvent(e)) return false;
      // Deltas count from the previous event of any kind, so the time is added before meta events
      // are sorted out.
      tick += int(delta);
      if (e.kind == hm::SmfEventKind::Meta) {
        // Meta events: 0x03 is the track name, 0x51 the tempo as three bytes of microseconds per
        // quarter note, 0x58 the time signature with its denominator as a power of two, so 6/8
        // reads as 6 and 3.
        if (e.metaType == 0x03) t.name.assign(reinterpret_cast<const char*>(e.data), e.length);
        if (e.metaType == 0x51 && e.length == 3) out.tempo = int(hm::GetBe24(e.data));
        if (e.metaType == 0x58 && e.length >= 2) out.numerator = e.data[0], out.denominatorPower = e.data[1];
        if (e.metaType == 0x2F) break;
        continue;
      }
      // System exclusive events are not expected from the composer, so anything but channel and
      // meta events refuses the song.
      if (e.kind != hm::SmfEventKind::Channel) return false;
      int type = e.status & 0xF0, ch = e.status & 0x0F;
      int d1 = e.d1, d2 = e.d2;
      if (t.channel < 0) t.channel = ch;
      if (ch != t.channel) return false;  // one channel a track
      // A note-on with velocity 0 is a note-off by the MIDI standard and falls to the branch
      // below.
      if (type == 0x90 && d2 > 0) {
        t.ons.push_back({tick, d1, d2});
        ++open[d1];
      } else if (type == 0x80 || type == 0x90) {
        ++t.offs;
        --open[d1];
      }
    }
    // A positive count is a note left sounding, a negative one a note-off too many; both refuse
    // the song.
    for (auto& [pitch, n] : open)
      if (n != 0) return false;  // every note ends
    t.lastTick = tick;
    out.chunks.push_back(std::move(t));
  }
  return in.left() == 0;
}

std::vector<int> Tones(const Chord& c) {
  // Pitch classes of the triad, with the minor seventh added for type 2. G7, root 7, gives 7, 11,
  // 2 and 5.
  std::vector<int> t{Pc(c.root), Pc(c.root + (c.type == 1 ? 3 : 4)), Pc(c.root + 7)};
  if (c.type == 2) t.push_back(Pc(c.root + 10));
  return t;
}
// Octaves do not count: the pitch is reduced to its class before the comparison.
bool IsTone(int pitch, const Chord& c) {
  for (int t : Tones(c))
    if (Pc(pitch) == t) return true;
  return false;
}

// Builds the request from the song, composes it, reads the result back and checks it against the
// same data. Chord spans and section starts are recorded in song ticks while the stages are built,
// so the checks do not rely on the composer's own summary. ASSERT leaves only this function; the
// calling test goes on.
void ComposeAndCheck(const StarterStyle& s, const Song& song) {
  const int bar = BarTicks(s.meter), beat = BeatTicks(s.meter), beats = Beats(s.meter);
  // Beats before a chord change inside a bar, rounded up: 4 gives 2, 3 gives 2, 2 gives 1. In 3/4
  // the second chord therefore has only the last beat.
  const int half = (beats + 1) / 2;

  // The request: stages with their chord rows and parts.
  std::vector<std::vector<uint8_t>> rows(song.sections.size());
  // The stages keep raw pointers into rows and parts, so both are sized up front and must live,
  // without reallocation, until CM_Compose returns.
  std::vector<std::vector<tagComposeTrack>> parts(song.sections.size());
  std::vector<tagStage> stages(song.sections.size());
  struct Span {
    int from, to;
    Chord chord;
  };
  std::vector<Span> spans;  // accompaniment and fill chords in song ticks
  std::vector<int> starts;
  int at = 0;
  for (size_t i = 0; i < song.sections.size(); ++i) {
    const Section& sec = song.sections[i];
    ASSERT_GT(sec.bars, 0);
    tagStage& st = stages[i];
    st = tagStage{};
    st.kind = sec.kind;
    st.key = uint8_t(song.key);
    st.barCount = sec.bars;
    parts[i] = Parts(s, sec);
    ASSERT_GE(parts[i].size(), 3u);
    st.partCount = int(parts[i].size());
    st.parts = parts[i].data();
    if (sec.kind < 2) {
      // Eight bytes a bar: four chord roots, then four chord types. F then G in a 4/4 bar gives
      // the roots 5 5 7 7; in 2/4, where half is 1, they are 5 7 7 7. Slots past the last beat
      // repeat the final chord.
      rows[i].assign(size_t(sec.bars) * 8, 0);
      for (int b = 0; b < sec.bars; ++b) {
        const auto& bc = sec.chords[size_t(b)];
        for (int j = 0; j < 4; ++j) {
          const Chord& c = bc.size() == 2 && j >= half ? bc[1] : bc[0];
          rows[i][size_t(b) * 8 + size_t(j)] = uint8_t(Pc(c.root));
          rows[i][size_t(b) * 8 + 4 + size_t(j)] = uint8_t(c.type);
        }
        // The spans must change where the rows do: at tick 384 of a 4/4 or 3/4 bar, at 192 in 2/4
        // and at 288 in 6/8.
        const int b0 = at + b * bar;
        if (bc.size() == 2) {
          spans.push_back({b0, b0 + half * beat, bc[0]});
          spans.push_back({b0 + half * beat, b0 + bar, bc[1]});
        } else {
          spans.push_back({b0, b0 + bar, bc[0]});
        }
      }
      st.chords = rows[i].data();
    }
    starts.push_back(at);
    at += sec.bars * bar;
  }
  const int total = at;

  std::vector<uint8_t> data(2000000), summary(1000000);
  // Both lengths go in as the capacity of their buffer and come back as the bytes written, which
  // is why ReadSong gets length and not data.size().
  uint32_t length = uint32_t(data.size()), summaryLength = uint32_t(summary.size());
  ASSERT_EQ(api.CM_Compose(&length, data.data(), s.meter, s.tempo, int(stages.size()), stages.data(), 0, &summaryLength,
                           summary.data()),
            0);
  ASSERT_GT(summaryLength, 0u);
  SongRead read;
  ASSERT_TRUE(ReadSong(data.data(), length, read)) << "a well-formed Standard MIDI File";
  EXPECT_EQ(read.format, 1);
  EXPECT_EQ(read.division, 192);
  // Fatal on purpose: the checks below walk the chunks and mean little if the header disagrees
  // with them.
  ASSERT_EQ(read.tracks, int(read.chunks.size()));
  // Microseconds per quarter note, rounded to the nearest: tempo 110 gives 545454.5, stored as
  // 545455.
  EXPECT_EQ(read.tempo, int(60000000.0 / s.tempo + 0.5));
  static const int kNum[4] = {4, 3, 2, 6}, kPow[4] = {2, 2, 2, 3};
  EXPECT_EQ(read.numerator, kNum[s.meter]);
  EXPECT_EQ(read.denominatorPower, kPow[s.meter]);

  std::map<int, const TrackRead*> byChannel;
  // Chunk 0 is passed over, since the first track of a format 1 file conventionally holds tempo
  // and metre rather than notes. The map keeps pointers into read.chunks, which must not change
  // afterwards.
  for (size_t i = 1; i < read.chunks.size(); ++i) {
    const TrackRead& t = read.chunks[i];
    if (t.ons.empty()) continue;
    EXPECT_EQ(byChannel.count(t.channel), 0u) << "one track a channel";
    byChannel[t.channel] = &t;
    EXPECT_LE(t.lastTick, total);
  }

  // Drums: channel 9, General MIDI drum notes, in every section.
  ASSERT_EQ(byChannel.count(9), 1u) << "a drum track";
  const TrackRead& drums = *byChannel[9];
  EXPECT_EQ(drums.name, "Drum");
  for (const auto& n : drums.ons) EXPECT_TRUE(n.pitch >= 35 && n.pitch <= 81) << n.pitch;
  for (size_t i = 0; i < song.sections.size(); ++i) {
    // Half-open range: a hit exactly on the next section's first tick counts for that section
    // only.
    const int from = starts[i], to = from + song.sections[i].bars * bar;
    bool any = false;
    for (const auto& n : drums.ons) any = any || (n.tick >= from && n.tick < to);
    EXPECT_TRUE(any) << "drums in section " << i;
  }

  // Returns null in intros and outros, which have no spans. As the end is excluded, asking for
  // sp->to yields the following chord.
  auto chordAt = [&](int tick) -> const Span* {
    for (const Span& sp : spans)
      if (tick >= sp.from && tick < sp.to) return &sp;
    return nullptr;
  };

  for (const auto& p : s.parts) {
    if (p.role == Role::Drums) continue;
    // Tested before the lookup because operator[] would insert a null pointer for a missing
    // channel. The failure is not fatal, so the remaining parts are still checked.
    if (!byChannel.count(p.channel)) {
      ADD_FAILURE() << "no notes on channel " << int(p.channel);
      continue;
    }
    const TrackRead& t = *byChannel[p.channel];
    SCOPED_TRACE("channel " + std::to_string(p.channel));
    if (p.role == Role::Bass) {
      // The chord's root at the start of every bar of accompaniment and fill.
      for (const Span& sp : spans) {
        // Leaves out the second chord of a split bar: at 384 ticks into a 768-tick bar the
        // remainder is not zero. Only roots on a bar line are demanded.
        if ((sp.from - starts[0]) % bar != 0) continue;
        bool root = false;
        for (const auto& n : t.ons) root = root || (n.tick == sp.from && Pc(n.pitch) == Pc(sp.chord.root));
        EXPECT_TRUE(root) << "bass root " << Pc(sp.chord.root) << " at tick " << sp.from;
      }
      for (const auto& n : t.ons) EXPECT_TRUE(n.pitch >= 24 && n.pitch <= 64) << "bass register " << n.pitch;
    }
    if (p.role == Role::Chords) {
      // Chord tones of the chord sounding, or of the next chord when the note anticipates it
      // (struck within half a beat and a little before the change and held across it).
      for (const auto& n : t.ons) {
        const Span* sp = chordAt(n.tick);
        if (!sp) continue;
        bool ok = IsTone(n.pitch, sp->chord);
        // 106 is an eighth note, 96 ticks, plus 10. With a change at tick 768, a note at 672 may
        // belong to the next chord, while one at 660 is 108 ticks early and may not. Before an
        // outro there is no next span, so the exception does not apply.
        if (!ok && sp->to - n.tick <= 106)
          if (const Span* next = chordAt(sp->to)) ok = IsTone(n.pitch, next->chord);
        EXPECT_TRUE(ok) << "pitch " << n.pitch << " at tick " << n.tick << " over root " << Pc(sp->chord.root)
                        << " type " << sp->chord.type;
      }
    }
  }

  // The intro starts and the outro ends on the tonic.
  const TrackRead* bass = nullptr;
  for (const auto& p : s.parts)
    if (p.role == Role::Bass && byChannel.count(p.channel)) bass = byChannel[p.channel];
  ASSERT_NE(bass, nullptr);
  bool introTonic = false;
  // Tick 0 is the first beat of the intro, and any octave of the tonic will do.
  for (const auto& n : bass->ons) introTonic = introTonic || (n.tick == 0 && Pc(n.pitch) == song.tonic);
  EXPECT_TRUE(introTonic) << "the intro's bass begins on the tonic";
  const int lastBar = total - bar;
  int endings = 0;
  for (const auto& [ch, t] : byChannel) {
    if (ch == 9) continue;
    const auto* p = [&]() -> const starterstyles::PartInfo* {
      for (const auto& q : s.parts)
        if (q.channel == ch) return &q;
      return nullptr;
    }();
    ASSERT_NE(p, nullptr);
    for (const auto& n : t->ons) {
      if (n.tick < lastBar) continue;
      // A single attack: any note in the last bar that starts later than its first tick fails.
      EXPECT_EQ(n.tick, lastBar) << "the ending is struck once";
      ++endings;
      if (p->role == Role::Bass) {
        EXPECT_EQ(Pc(n.pitch), song.tonic);
      } else {
        // The tonic chord is major when tonic and key agree and minor otherwise: key 0 with tonic
        // 9 allows 9, 0 and 4.
        EXPECT_TRUE(IsTone(n.pitch, Chord{song.tonic, song.tonic == song.key ? 0 : 1})) << n.pitch;
      }
    }
  }
  // Without a minimum, an empty last bar would pass the loop above. Drums are not counted here.
  EXPECT_GE(endings, 2);
  bool crash = false;
  // 49 is the General MIDI crash cymbal, and it must fall on the same tick as the other parts'
  // ending.
  for (const auto& n : drums.ons) crash = crash || (n.tick == lastBar && n.pitch == 49);
  EXPECT_TRUE(crash) << "a crash on the last bar";
}

// Keys spread over the styles; B major and B minor (F#7 as the dominant) among them.
int MajorKey(uint32_t id) { return int(id * 5 % 12); }
// Both multipliers share no factor with 12, so twelve consecutive ids reach twelve different keys.
// Id 5 gives 38 % 12 = 2, whose relative minor is B.
int MinorKey(uint32_t id) { return int((id * 7 + 3) % 12); }

TEST_P(StarterCompose, MajorSongOfSevenSections) {
  const StarterStyle* s = starterstyles::FindStyle(GetParam());
  ASSERT_NE(s, nullptr);
  SCOPED_TRACE(s->name);
  // Unlike the other calls here, CM_CheckStyle answers non-zero for success.
  ASSERT_NE(api.CM_CheckStyle(0, int(s->id)), 0) << "the composer loads the style from the store";
  // Two runs, so that intro and outro numbers 0 and 1 are both composed.
  for (int v = 0; v < 2; ++v) {
    SCOPED_TRACE("intro and outro " + std::to_string(v));
    ComposeAndCheck(*s, MajorSong(*s, MajorKey(s->id), v));
  }
}

TEST_P(StarterCompose, MinorSongOfSevenSections) {
  const StarterStyle* s = starterstyles::FindStyle(GetParam());
  ASSERT_NE(s, nullptr);
  SCOPED_TRACE(s->name);
  for (int v = 0; v < 2; ++v) {
    SCOPED_TRACE("intro and outro " + std::to_string(v));
    ComposeAndCheck(*s, MinorSong(*s, MinorKey(s->id), v));
  }
}

TEST_P(StarterCompose, StoreAnswersTheRecordAsDelivered) {
  const StarterStyle* s = starterstyles::FindStyle(GetParam());
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> rec(1792, 0);
  // The caller owns the 1792-byte buffer; tagProStyle only carries its address. The information
  // record follows a 12-byte head, in which bytes 2 and 3 hold the score, low byte first.
  tagProStyle p{0, int32_t(s->id), rec.data()};
  ASSERT_EQ(api.SF_GetInfo(0, int(s->id), &p), 0);
  EXPECT_EQ(rec[8], 4) << "data stored";
  EXPECT_EQ(uint16_t(rec[2] | rec[3] << 8), uint16_t(s->score));
  EXPECT_EQ(0, std::memcmp(rec.data() + 12, s->info.data(), starterstyles::kInfoRecordSize)) << "texts read back unchanged";
}

// Read from the catalogue and not from the store, because gtest needs the parameters before
// SetUpTestSuite has loaded anything.
std::vector<uint32_t> Ids() {
  std::vector<uint32_t> ids;
  for (const auto& s : starterstyles::Catalogue()) ids.push_back(s.id);
  return ids;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, StarterCompose, ::testing::ValuesIn(Ids()),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return "Style" + std::to_string(i.param); });

// A plain TEST_F on the parameterised fixture: it covers the whole catalogue at once and must not
// call GetParam, which is valid only in a TEST_P.
TEST_F(StarterCompose, StoreListsTheStylesByMeter) {
  int total = 0, withData = 0;
  api.SF_GetStyleNums(&total, &withData);
  EXPECT_EQ(total, int(starterstyles::Catalogue().size()));
  EXPECT_EQ(withData, total);
  for (int meter = 0; meter < 4; ++meter) {
    int want = 0;
    for (const auto& s : starterstyles::Catalogue()) want += s.meter == meter;
    int count = -1;
    // With a null list the call only reports the count, which then sizes the buffers for the
    // second call.
    ASSERT_EQ(api.SF_GetOriginInfos(meter, &count, nullptr), 0);
    EXPECT_EQ(count, want) << "meter " << meter;
    EXPECT_GE(count, 2);
    // The list as the style browser gets it: in id order, names readable.
    std::vector<std::vector<uint8_t>> records(size_t(count), std::vector<uint8_t>(1792, 0));
    std::vector<tagProStyle> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) list[size_t(i)] = tagProStyle{0, 0, records[size_t(i)].data()};
    ASSERT_EQ(api.SF_GetOriginInfos(meter, &count, list.data()), 0);
    // Counts only the styles of this meter, so the list is compared position by position with the
    // catalogue's own order.
    size_t i = 0;
    for (const auto& s : starterstyles::Catalogue()) {
      if (s.meter != meter) continue;
      ASSERT_LT(i, list.size());
      EXPECT_EQ(uint32_t(list[i].id), s.id);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[i].data() + 72)), s.name);
      EXPECT_EQ(records[i][22], meter);
      ++i;
    }
  }
}

}  // namespace
