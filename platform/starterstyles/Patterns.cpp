// From the pattern notation to style objects, the style data blob and the information record.
#include "Patterns.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Bytes.h"
#include "Smf.h"
#include "StyleData.h"
#include "Text.h"

namespace starterstyles {

namespace {

// One note in ticks. The tick counts from the start of whatever is being rendered: a whole pattern
// in RenderVoice, one bar inside RenderPhrase's barNotes, and the phrase once the bar offset is
// added.
struct Ev {
  int32_t tick;
  int32_t length;
  int pitch;
  int velocity;
};

// Throws a plain logic_error carrying the style id. The parsing helpers do not know the style and
// throw invalid_argument, which Build catches and passes on through here; an error raised here
// does not match that catch, so it gets its prefix only once.
[[noreturn]] void Fail(const StyleDef& def, const std::string& what) {
  throw std::logic_error("style " + std::to_string(def.id) + ": " + what);
}

// Steps of a grid without the characters that are only there for the eye.
std::string Steps(const std::string& rhythm) {
  std::string s;
  for (char c : rhythm)
    if (c != ' ' && c != '|') s += c;
  return s;
}

// Zero means no strike. The callers then check that the character is a rest or a hold and refuse
// anything else, so a typing error does not pass as silence.
int HitVelocity(char c) {
  switch (c) {
    case 'X': return 114;
    case 'x': return 94;
    case 'o': return 72;
    case 'g': return 52;
    default: return 0;
  }
}

// C4 is 60: (4 + 1) * 12 + 0. An accidental may cross the octave, as in Cb4 = 60 - 1 = 59, because
// the range is tested only on the final number.
int NoteNumber(const std::string& token) {
  static const int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (token.empty() || token[0] < 'A' || token[0] > 'G') throw std::invalid_argument("note " + token);
  int pc = kLetter[token[0] - 'A'];
  size_t i = 1;
  if (i < token.size() && token[i] == '#') ++pc, ++i;
  else if (i < token.size() && token[i] == 'b') --pc, ++i;
  if (i >= token.size()) throw std::invalid_argument("note " + token);
  int octave = std::stoi(token.substr(i));
  int n = (octave + 1) * 12 + pc;
  if (n < 0 || n > 127) throw std::invalid_argument("note " + token);
  return n;
}

// One inner list for each token, so "C2 E4+G4" gives {36} and {64, 67}. The bar sign separates
// tokens just as a space does and does not tie a pitch to a bar.
std::vector<std::vector<int>> PitchList(const std::string& text) {
  std::vector<std::vector<int>> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '|')) ++i;
    if (i >= text.size()) break;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '|') ++j;
    std::string token = text.substr(i, j - i);
    std::vector<int> chord;
    size_t a = 0;
    // The test is <= so that a token ending in a plus yields an empty last name, which NoteNumber
    // refuses. Without a further plus, b is the token's end and a moves past it, which ends the
    // loop.
    while (a <= token.size()) {
      size_t b = token.find('+', a);
      if (b == std::string::npos) b = token.size();
      chord.push_back(NoteNumber(token.substr(a, b - a)));
      a = b + 1;
    }
    out.push_back(chord);
    i = j;
  }
  return out;
}

// Steps must divide the pattern exactly so that no tick is lost: 12 steps over 1152 give 96, while
// 7 over 576 are refused. The empty test comes first and keeps the remainder from dividing by
// zero. A grid of too few bars that still divides is simply stretched.
int32_t StepTicks(const std::string& steps, int32_t length) {
  if (steps.empty() || length % int32_t(steps.size()) != 0)
    throw std::invalid_argument("grid of " + std::to_string(steps.size()) + " steps over " + std::to_string(length));
  return length / int32_t(steps.size());
}

std::vector<Ev> RenderVoice(const Voice& v, int32_t length) {
  const std::string steps = Steps(v.rhythm);
  const int32_t step = StepTicks(steps, length);
  const auto pitches = PitchList(v.pitches);
  if (pitches.empty()) throw std::invalid_argument("voice without pitches");
  std::vector<Ev> out;
  // Moves on only at a strike, so rests and holds use up no pitch. When the pitches run out it
  // wraps round, which lets one chord serve a whole grid.
  size_t next = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    int vel = HitVelocity(steps[i]);
    if (!vel) {
      if (steps[i] != '.' && steps[i] != '-') throw std::invalid_argument(std::string("grid character ") + steps[i]);
      continue;
    }
    size_t held = 1;
    while (i + held < steps.size() && steps[i + held] == '-') ++held;
    // The note lasts its own step plus the dashes after it, shortened to the gate in percent and
    // never under 12 ticks. With steps of 96 and a gate of 97, "x-----" gives 576 * 97 / 100 =
    // 558. Multiplying before dividing keeps the fraction from being lost early.
    int32_t len = std::max<int32_t>(int32_t(held) * step * v.gate / 100, 12);
    for (int p : pitches[next % pitches.size()]) out.push_back({int32_t(i) * step, len, p, vel});
    ++next;
  }
  return out;
}

std::vector<Ev> RenderDrums(const std::vector<DrumLine>& lines, int32_t length) {
  std::vector<Ev> out;
  for (const DrumLine& d : lines) {
    const std::string steps = Steps(d.rhythm);
    const int32_t step = StepTicks(steps, length);
    for (size_t i = 0; i < steps.size(); ++i) {
      int vel = HitVelocity(steps[i]);
      if (!vel) {
        if (steps[i] != '.' && steps[i] != '-') throw std::invalid_argument(std::string("grid character ") + steps[i]);
        continue;
      }
      // Drum hits are short whatever the grid: steps of 96 and 48 both give 48 / 2 + 12 = 36
      // ticks, and a step of 24 gives 24. Dashes do not lengthen them.
      out.push_back({int32_t(i) * step, std::min<int32_t>(step, 48) / 2 + 12, d.note, vel});
    }
  }
  return out;
}

// The minor version of a pitch written over C major: the third and the seventh go down.
int MinorPitch(int p) {
  int pc = p % 12;
  return pc == 4 || pc == 11 ? p - 1 : p;
}

// A part with a minor version of its own is taken as written. Otherwise the major voices are
// rendered and their thirds and sevenths lowered. Voices are put one after another, so the result
// is not in time order until Tidy has run.
std::vector<Ev> RenderPart(const Part& part, int32_t length, bool minor) {
  std::vector<Ev> out;
  const auto& voices = minor && !part.minor.empty() ? part.minor : part.voices;
  for (const Voice& v : voices) {
    auto e = RenderVoice(v, length);
    out.insert(out.end(), e.begin(), e.end());
  }
  if (minor && part.minor.empty())
    for (Ev& e : out) e.pitch = MinorPitch(e.pitch);
  return out;
}

enum class Quality { Major, Minor, Dom7, Min7 };
struct Chord {
  int root;
  Quality quality;
};

Chord ParseChord(const std::string& s) {
  static const int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};
  if (s.empty() || s[0] < 'A' || s[0] > 'G') throw std::invalid_argument("chord " + s);
  int root = kLetter[s[0] - 'A'];
  size_t i = 1;
  if (i < s.size() && s[i] == '#') ++root, ++i;
  else if (i < s.size() && s[i] == 'b') --root, ++i;
  std::string q = s.substr(i);
  Quality quality;
  if (q.empty()) quality = Quality::Major;
  else if (q == "m") quality = Quality::Minor;
  else if (q == "7") quality = Quality::Dom7;
  else if (q == "m7") quality = Quality::Min7;
  else throw std::invalid_argument("chord " + s);
  // The root is folded into 0 to 11, because an accidental can leave it at -1 (Cb, which becomes
  // 11) or 12 (B#, which becomes 0).
  return {(root + 12) % 12, quality};
}

// A bar holds one chord or two. RenderPhrase has a single split point, so a third chord is
// refused, as is an empty bar.
std::vector<Chord> ParseChords(const std::string& bar) {
  std::vector<Chord> out;
  size_t i = 0;
  while (i < bar.size()) {
    while (i < bar.size() && bar[i] == ' ') ++i;
    size_t j = i;
    while (j < bar.size() && bar[j] != ' ') ++j;
    if (j > i) out.push_back(ParseChord(bar.substr(i, j - i)));
    i = j;
  }
  if (out.empty() || out.size() > 2) throw std::invalid_argument("bar \"" + bar + "\"");
  return out;
}

// The General MIDI guitar programs, counted from zero.
bool IsGuitar(int program) { return program >= 24 && program <= 31; }

// A template pitch over C major played over another chord: the quality first, then the root,
// the shorter way for chord parts, as the composer moves bass and lines (up to F, down from
// F#), and the bass kept in its register.
int Realize(int p, const Part& part, const Chord& c) {
  if (part.role == Role::Drums) return p;
  // Quality comes before root because the third is found by its pitch class over C. E4 over Am: 64
  // becomes 63, then moves down 3 to 60, the C of the chord. Moved first it would be 61 and would
  // no longer be recognised as a third.
  if (c.quality == Quality::Minor || c.quality == Quality::Min7) p = MinorPitch(p);
  // Turns the upper fifth into the minor seventh. G4 over G7: 67 + 3 = 70, then down 5 to 65, the
  // F. A G3 stays a fifth, so the lower part of the chord keeps its footing.
  if ((c.quality == Quality::Dom7 || c.quality == Quality::Min7) && part.role == Role::Chords && p >= 61 &&
      p % 12 == 7)
    p += 3;
  int q;
  // Both branches give a shift between -6 and 5.
  if (part.role == Role::Chords) {
    int d = c.root;
    if (d >= 6) d -= 12;
    q = p + d;
  } else {
    q = p + c.root;
    if (c.root > 5) q -= 12;
  }
  // The window of 31 to 55 is more than an octave wide, so octave steps always land in it. G1 over
  // Am: 31 - 3 = 28, lifted to 40.
  if (part.role == Role::Bass) {
    // Intros and outros are moved once more by the song's key, with no register of their own.
    while (q < 31) q += 12;
    while (q > 55) q -= 12;
  }
  // The same limits that MakeTrack checks, so a moved guitar note is folded back here and does not
  // fail there.
  if (IsGuitar(part.program)) {
    while (q < 40) q += 12;
    while (q > 90) q -= 12;
  }
  return std::clamp(q, 0, 127);
}

// Sorted, clipped to the pattern, and without overlapping strikes of one pitch.
std::vector<Ev> Tidy(std::vector<Ev> evs, int32_t length) {
  // Sorting by pitch first puts strikes of one pitch side by side, so the loop need compare only
  // with the last note kept.
  std::sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) {
    return a.pitch != b.pitch ? a.pitch < b.pitch : a.tick < b.tick;
  });
  std::vector<Ev> out;
  for (size_t i = 0; i < evs.size(); ++i) {
    Ev e = evs[i];
    if (e.tick < 0 || e.tick >= length) continue;
    // Two voices striking one pitch at once become one note with the greater velocity and length.
    if (!out.empty() && out.back().pitch == e.pitch && out.back().tick == e.tick) {
      out.back().velocity = std::max(out.back().velocity, e.velocity);
      out.back().length = std::max(out.back().length, e.length);
      continue;
    }
    // A note-off names only a channel and a pitch, so an overlap would leave it unclear which
    // strike ends. The earlier note is cut where the next begins: length 200 from tick 0 becomes
    // 96 when the pitch returns at 96.
    if (!out.empty() && out.back().pitch == e.pitch && out.back().tick + out.back().length > e.tick)
      out.back().length = e.tick - out.back().tick;
    e.length = std::min(e.length, length - e.tick);
    out.push_back(e);
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const Ev& e) { return e.length <= 0; }), out.end());
  std::sort(out.begin(), out.end(), [](const Ev& a, const Ev& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.pitch < b.pitch;
  });
  return out;
}

// The track body a sequencer would save for these notes, read back by the style codec's own
// parser so that the style objects are exactly what a decoder makes of them.
std::unique_ptr<arrangix::CTemplateTrack> MakeTrack(const StyleDef& def, uint8_t channel, uint8_t program, uint8_t volume,
                                              uint8_t pan, std::vector<Ev> evs, int32_t length) {
  evs = Tidy(std::move(evs), length);
  // A part has to sound at least once in its pattern; one that only rests is an error.
  if (evs.empty()) Fail(def, "a track without notes on channel " + std::to_string(channel));
  if (length > 0xFFFF) Fail(def, "a pattern longer than its length field");
  struct Raw {
    int32_t tick;
    int order;
    uint8_t status, d1, d2;
  };
  std::vector<Raw> raw;
  for (const Ev& e : evs) {
    // Grooves and fills do not go through Realize, so for them this is the check that catches a
    // guitar pitch written too low or too high.
    if (IsGuitar(program) && channel != 9 && (e.pitch < 40 || e.pitch > 90))
      Fail(def, "a guitar note out of range: " + std::to_string(e.pitch));
    raw.push_back({e.tick, 1, uint8_t(0x90 | channel), uint8_t(e.pitch), uint8_t(e.velocity)});
    raw.push_back({e.tick + e.length, 0, uint8_t(0x80 | channel), uint8_t(e.pitch), 0});
  }
  // At one tick the note-offs (order 0) go before the note-ons (order 1). Otherwise a repeated
  // note would be ended by the off of the strike before it.
  std::stable_sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  // All at delta 0, before the first note: program change, then controllers 7 (volume), 10 (pan)
  // and 91 (reverb send, lower for the drums).
  const uint8_t head[] = {0x00, uint8_t(0xC0 | channel), program,
                          0x00, uint8_t(0xB0 | channel), 7, volume,
                          0x00, uint8_t(0xB0 | channel), 10, pan,
                          0x00, uint8_t(0xB0 | channel), 91, uint8_t(channel == 9 ? 32 : 48)};
  std::vector<uint8_t> body(head, head + sizeof head);
  int32_t at = 0;
  for (const Raw& r : raw) {
    // Times are stored as the distance from the event before, which is why raw must be in tick
    // order by now.
    hm::PutVarLen(body, uint32_t(r.tick - at));
    at = r.tick;
    body.push_back(r.status);
    body.push_back(r.d1);
    body.push_back(r.d2);
  }
  // Carries the end-of-track mark to the full pattern length, so a closing rest is kept.
  hm::PutVarLen(body, uint32_t(std::max(0, length - at)));
  body.push_back(0xFF);
  body.push_back(0x2F);
  body.push_back(0x00);

  auto t = std::make_unique<arrangix::CTemplateTrack>();
  int pos = 0;
  int r = t->Parse(int(body.size()), body.data(), &pos, arrangix::kTicksPerQuarter);
  // Compares with the count after Tidy, so notes merged there are not missed here, while one lost
  // in reading stops the build.
  if (r != 1 || t->notes.size() != evs.size())
    Fail(def, "a track the style parser does not take whole on channel " + std::to_string(channel) + " (" +
                  std::to_string(t->notes.size()) + " of " + std::to_string(evs.size()) + " notes)");
  t->length = length;
  return t;
}

std::unique_ptr<arrangix::CTemplateTrack> PartTrack(const StyleDef& def, const Part& p, std::vector<Ev> evs, int32_t length) {
  return MakeTrack(def, p.channel, p.program, p.volume, p.pan, std::move(evs), length);
}

// A phrase rendered for one part (or the drums with part null): the body bars from the groove,
// the turn from the fill, and for an outro the held ending.
std::vector<Ev> RenderPhrase(const StyleDef& def, const Phrase& ph, bool minor, bool outro, const Part* part,
                             int32_t* lengthOut) {
  const auto& plan = minor ? ph.minor : ph.major;
  const int n = int(plan.size());
  // An outro needs a bar for the turn and another for the held ending.
  if (n < 2) Fail(def, "a phrase shorter than two bars");
  if (ph.groove >= int(def.grooves.size()) || ph.fill >= int(def.fills.size())) Fail(def, "a phrase without its groove");
  const Groove& g = def.grooves[size_t(ph.groove)];
  const Groove& f = def.fills[size_t(ph.fill)];
  const int32_t bar = BarTicks(def.meter);
  const int32_t beat = BeatTicks(def.meter);
  const int beats = bar / beat;
  // Where the second chord of a bar enters, with the odd beat going to the first. In 3/4, (3 + 1)
  // / 2 = 2 beats put it at 384; in 2/4 it is 192 and in 6/8 288.
  const int32_t half = int32_t((beats + 1) / 2) * beat;
  *lengthOut = bar * n;

  // The fill's part is found by channel, but the program and volume of the track stay those of the
  // groove's part. A fill without that channel gives a silent bar.
  auto partIn = [&](const Groove& src) -> const Part* {
    if (!part) return nullptr;
    for (const Part& p : src.parts)
      if (p.channel == part->channel) return &p;
    return nullptr;
  };
  auto barNotes = [&](const Groove& src, int srcBar) -> std::vector<Ev> {
    const int32_t len = bar * src.bars;
    std::vector<Ev> all;
    if (!part) {
      all = RenderDrums(src.drums, len);
    } else if (const Part* p = partIn(src)) {
      // Rendered in major even for the minor plan, because Realize sets the quality chord by
      // chord. A major chord inside a minor phrase keeps its major third that way.
      all = RenderPart(*p, len, false);
    }
    std::vector<Ev> out;
    for (Ev e : all) {
      // Takes the strikes that begin in the wanted bar and cuts them at its end. A note held over
      // from the bar before is not carried in.
      if (e.tick < srcBar * bar || e.tick >= (srcBar + 1) * bar) continue;
      e.tick -= srcBar * bar;
      e.length = std::min(e.length, bar - e.tick);
      out.push_back(e);
    }
    return out;
  };

  std::vector<Ev> out;
  // For the drums a part with the Drums role is used, so that Realize returns drum notes unmoved.
  const Part& look = part ? *part : Part{9, 0, 0, 0, Role::Drums, {}, {}};
  for (int b = 0; b < n; ++b) {
    const auto chords = ParseChords(plan[size_t(b)]);
    const int32_t at = b * bar;
    const bool last = b == n - 1;
    if (outro && last) {
      // The ending: everything struck once on the tonic and held, drums with a crash.
      const Chord& c = chords[0];
      if (!part) {
        out.push_back({at, beat, Crash, 118});
        out.push_back({at, beat / 2, Kick, 110});
        continue;
      }
      auto first = barNotes(g, 0);
      int32_t onset = bar;
      // Finds the part's first strike and keeps what sounds within a beat of it, then moves all of
      // that to the bar line. A waltz chord that first sounds at 192 keeps its strike there, drops
      // the one at 384, and lands on the downbeat.
      for (const Ev& e : first) onset = std::min(onset, e.tick);
      std::vector<Ev> held;
      for (const Ev& e : first)
        if (e.tick < onset + beat) held.push_back(e);
      // A moving bass may strike twice within the beat; only the lowest note is held, so the bass
      // does not end on a chord.
      if (part->role == Role::Bass && !held.empty()) {
        auto low = *std::min_element(held.begin(), held.end(), [](const Ev& a, const Ev& b) { return a.pitch < b.pitch; });
        held = {low};
      }
      // Held to a quarter of a beat before the bar's end, 576 - 48 = 528 ticks in 3/4. The cap of
      // 120 is what the loudest strike reaches: 114 + 6.
      for (const Ev& e : held) out.push_back({at, bar - beat / 4, Realize(e.pitch, look, c), std::min(e.velocity + 6, 120)});
      continue;
    }
    // An intro turns in its last bar, an outro in the one before the ending. With a two-bar
    // groove, a four-bar outro plays groove bars 0 and 1, the fill, then the held bar.
    const bool turn = outro ? b == n - 2 : last;
    auto notes = turn ? barNotes(f, 0) : barNotes(g, b % g.bars);
    for (const Ev& e : notes) {
      const int32_t split = chords.size() == 2 ? half : bar;
      if (e.tick < split) {
        const int32_t end = e.tick + e.length;
        out.push_back({at + e.tick, std::min(end, split) - e.tick, Realize(e.pitch, look, chords[0]), e.velocity});
        // A note held across the split is struck again on the second chord, softer, if more than a
        // quarter beat remains. In 3/4 a pad of 558 ticks gives 384 on the first chord and 174 on
        // the second, velocity 94 * 85 / 100 = 79. Drum hits last 36 ticks at most and are not
        // repeated.
        if (end > split + beat / 4 && chords.size() == 2)
          out.push_back({at + split, end - split, Realize(e.pitch, look, chords[1]), e.velocity * 85 / 100});
      } else {
        out.push_back({at + e.tick, e.length, Realize(e.pitch, look, chords.back()), e.velocity});
      }
    }
  }
  return out;
}

// Variant 0 is major and variant 1 minor, with the parts in the same order in both. The drums have
// no minor version and get a single track beside the variants.
std::unique_ptr<arrangix::StyleSegment> GrooveSegment(const StyleDef& def, const Groove& g, uint8_t number) {
  auto seg = std::make_unique<arrangix::StyleSegment>();
  seg->number = number;
  const int32_t length = BarTicks(def.meter) * g.bars;
  for (const Part& p : g.parts) {
    if (p.channel == 9 || p.role == Role::Drums) Fail(def, "a pitched part on the drum channel");
    seg->variants[0].push_back(PartTrack(def, p, RenderPart(p, length, false), length));
    seg->variants[1].push_back(PartTrack(def, p, RenderPart(p, length, true), length));
  }
  if (!g.drums.empty()) seg->drumTrack = MakeTrack(def, 9, def.drumKit, 100, 64, RenderDrums(g.drums, length), length);
  seg->length = length;
  return seg;
}

std::unique_ptr<arrangix::StyleSegment> PhraseSegment(const StyleDef& def, const Phrase& ph, uint8_t number, bool outro) {
  auto seg = std::make_unique<arrangix::StyleSegment>();
  seg->number = number;
  const Groove& g = def.grooves.at(size_t(ph.groove));
  for (int v = 0; v < 2; ++v) {
    int32_t length = 0;
    // This call must come before the tracks are made, since it sets length. The part loop passes
    // length in the same expression that writes it, in no fixed order, and relies on the right
    // value being there already.
    auto drums = RenderPhrase(def, ph, v == 1, outro, nullptr, &length);
    seg->variants[v].push_back(MakeTrack(def, 9, def.drumKit, 100, 64, std::move(drums), length));
    for (const Part& p : g.parts)
      seg->variants[v].push_back(PartTrack(def, p, RenderPhrase(def, ph, v == 1, outro, &p, &length), length));
    (v == 0 ? seg->length : seg->minorLength) = length;
  }
  return seg;
}

// Drums first, then each channel as it first appears, grooves before fills. A channel that changes
// program in a later groove is listed with its first one, while the tracks keep their own.
std::vector<PartInfo> StyleParts(const StyleDef& def) {
  std::vector<PartInfo> parts{{9, def.drumKit, 100, 64, Role::Drums}};
  auto add = [&](const Groove& g) {
    for (const Part& p : g.parts) {
      bool known = false;
      for (const PartInfo& q : parts) known = known || q.channel == p.channel;
      if (!known) parts.push_back({p.channel, p.program, p.volume, p.pan, p.role});
    }
  };
  for (const Groove& g : def.grooves) add(g);
  for (const Groove& g : def.fills) add(g);
  return parts;
}

// The part list of one segment in the information record: channel, program, volume.
void PutParts(uint8_t* entry, const StyleDef& def, const Groove& g) {
  int slot = 0;
  auto put = [&](uint8_t ch, uint8_t prog, uint8_t vol) {
    // Sixteen slots of three bytes fill the 48 bytes of an entry; anything further would run into
    // the next one.
    if (slot >= 16) return;
    entry[slot * 3] = ch;
    entry[slot * 3 + 1] = prog;
    entry[slot * 3 + 2] = vol;
    ++slot;
  };
  put(9, def.drumKit, 100);
  for (const Part& p : g.parts) put(p.channel, p.program, p.volume);
}

}  // namespace

// All lengths rest on 192 ticks to the quarter. 3/4 and 6/8 bars are equally long, six eighths of
// 96, and differ only in their beat.
int BarTicks(MeterIndex meter) {
  switch (meter) {
    case kMeter44: return 768;
    case kMeter34: return 576;
    case kMeter24: return 384;
    case kMeter68: return 576;
  }
  return 768;
}

// In 6/8 the beat is the dotted quarter, three eighths of 96.
int BeatTicks(MeterIndex meter) { return meter == kMeter68 ? 288 : 192; }

StarterStyle Build(const StyleDef& def) {
  // The limits follow the record's layout: eight entries for each kind of segment, and four
  // bars-per-phrase bytes and four genre bytes.
  if (def.grooves.empty() || def.grooves.size() > 8 || def.fills.empty() || def.fills.size() > 8)
    Fail(def, "accompaniment and fill segments: one to eight each");
  if (def.intros.empty() || def.intros.size() > 4 || def.outros.empty() || def.outros.size() > 4)
    Fail(def, "intros and outros: one to four each");
  if (def.genres.size() > 4) Fail(def, "more than four genres");

  StarterStyle s{};
  s.id = def.id;
  s.meter = def.meter;
  s.tempo = def.tempo;
  s.name = def.name;
  s.description = def.description;
  s.date = def.date;
  s.status = 0;
  s.score = def.score;
  s.recommended = def.recommended;
  // Times 17 puts the count into both halves of the byte, so 2 gives 0x22: the major and minor
  // versions of intros and outros are counted separately.
  s.segmentCounts = {uint8_t(def.grooves.size()), uint8_t(def.fills.size()),
                     uint8_t(def.intros.size() * 17), uint8_t(def.outros.size() * 17)};
  s.parts = StyleParts(def);

  arrangix::CStyleEncoder style(0, int32_t(def.id));
  style.meter = def.meter;
  style.tempo = int32_t(60000000.0 / def.tempo + 0.5);
  style.variantCount = 2;
  // Only invalid_argument, thrown by the notation helpers, is caught, to add the style id.
  try {
    for (size_t i = 0; i < def.grooves.size(); ++i)
      style.segments[0].push_back(GrooveSegment(def, def.grooves[i], uint8_t(i)));
    for (size_t i = 0; i < def.fills.size(); ++i)
      style.segments[1].push_back(GrooveSegment(def, def.fills[i], uint8_t(i)));
    for (size_t i = 0; i < def.intros.size(); ++i) {
      style.segments[2].push_back(PhraseSegment(def, def.intros[i], uint8_t(i), false));
      s.introBars[i] = uint8_t(def.intros[i].major.size());
      // The record below stores the major bar count for both versions, so they must be equally
      // long.
      if (def.intros[i].minor.size() != def.intros[i].major.size()) Fail(def, "an intro whose versions differ in length");
    }
    for (size_t i = 0; i < def.outros.size(); ++i) {
      style.segments[3].push_back(PhraseSegment(def, def.outros[i], uint8_t(i), true));
      s.outroBars[i] = uint8_t(def.outros[i].major.size());
      if (def.outros[i].minor.size() != def.outros[i].major.size()) Fail(def, "an outro whose versions differ in length");
    }
  } catch (const std::invalid_argument& e) {
    Fail(def, e.what());
  }

  std::vector<uint8_t> out(arrangix::kWorkBufferSize);
  // Goes in as the room in the buffer and comes back as the encoded size, to which the buffer is
  // then cut.
  uint32_t length = uint32_t(out.size());
  if (style.Encode(out.data(), &length, &::compress) != 0) Fail(def, "style data that does not encode");
  out.resize(length);
  s.blob = std::move(out);

  // The information record as the service delivers it.
  uint8_t* r = s.info.data();
  std::memset(r, 0, kInfoRecordSize);
  hm::PutLe32(r + 0, uint32_t(kInfoRecordSize));
  hm::PutLe32(r + 4, 0);  // the publishing user: the service itself
  hm::PutLe16(r + 8, uint16_t(def.tempo));
  hm::PutLe16(r + 10, uint16_t(def.meter));
  std::memset(r + 12, 0xFF, 4);
  for (size_t i = 0; i < def.genres.size(); ++i) r[12 + i] = def.genres[i];
  std::memcpy(r + 16, s.segmentCounts.data(), 4);
  hm::CopyToField(reinterpret_cast<char*>(r + 20), 40, std::string("Harmora 编曲组"));
  // A text that does not fit its field is refused, not shortened.
  if (hm::CopyToField(reinterpret_cast<char*>(r + 60), 40, s.name) != s.name.size()) Fail(def, "a name too long");
  if (hm::CopyToField(reinterpret_cast<char*>(r + 100), 120, s.description) != s.description.size())
    Fail(def, "a description too long");
  for (size_t i = 0; i < 4; ++i) {
    r[220 + i] = s.introBars[i];
    r[224 + i] = s.introBars[i];
    r[228 + i] = s.outroBars[i];
    r[232 + i] = s.outroBars[i];
  }
  // Part slots that PutParts does not write keep the value 0xFF, so this must run before the
  // entries are filled.
  std::memset(r + 236, 0xFF, kInfoRecordSize - 236);
  // Each kind has 384 bytes, eight entries of 48. The second fill starts at 244 + 384 + 48 = 676.
  auto entry = [&](int kind, int n) { return r + 244 + kind * 384 + n * 48; };
  for (size_t i = 0; i < def.grooves.size(); ++i) PutParts(entry(0, int(i)), def, def.grooves[i]);
  for (size_t i = 0; i < def.fills.size(); ++i) PutParts(entry(1, int(i)), def, def.fills[i]);
  for (size_t i = 0; i < def.intros.size(); ++i) {
    // The index needs no test here, because rendering the phrases above has already refused one
    // past the end. Entries n and n + 4 hold the same parts for the two versions.
    const Groove& g = def.grooves[size_t(def.intros[i].groove)];
    PutParts(entry(2, int(i)), def, g);
    PutParts(entry(2, int(i) + 4), def, g);
  }
  for (size_t i = 0; i < def.outros.size(); ++i) {
    const Groove& g = def.grooves[size_t(def.outros[i].groove)];
    PutParts(entry(3, int(i)), def, g);
    PutParts(entry(3, int(i) + 4), def, g);
  }
  return s;
}

}  // namespace starterstyles
