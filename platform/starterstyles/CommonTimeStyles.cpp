// Starter styles in 4/4. Sixteen steps a bar unless a style says otherwise (swing counts
// triplets, twelve a bar; bossa counts eighths, eight a bar). Channels: bass 1, chords 2,
// pads 3, a further instrument 4, drums 9.
#include "StyleParts.h"

namespace starterstyles {

namespace {

// The jazz family turns around on two-five.
const Phrase kJazzIntroLong{{"C", "Am7", "Dm7", "G7"}, {"Cm", "Ab", "Fm7", "G7"}, 1, 1};
// The first chord list is major and the second minor, both in C. "Dm7 G7" puts two chords into one
// entry, so the two-five takes the first entry and the home chord the second. The minor list
// approaches G7 from Fm7 instead of Dm7.
const Phrase kJazzOutroShort{{"Dm7 G7", "C"}, {"Fm7 G7", "Cm"}, 0, 0};
// Ends with the same two entries as the short outro; Am7 and Dm7, or Ab and Fm7 in minor, only
// lengthen the approach. A change to the cadence has to be made in both.
const Phrase kJazzOutroLong{{"Am7", "Dm7", "Dm7 G7", "C"}, {"Ab", "Fm7", "Fm7 G7", "Cm"}, 2, 2};

// Sets the shape that the other styles here follow: header values, three two-bar grooves, three
// one-bar fills, two intros and two outros. Each fill uses the same channels as the groove at the
// same position, so an instrument added to a groove needs a part in the matching fill as well, or
// it drops out there.
StyleDef Pop() {
  // The braces match StyleDef's members by position, so inserting or reordering a member there
  // means changing the header of each style here. The grooves, fills, intros and outros are
  // assigned afterwards by name.
  StyleDef s{1001, kMeter44, 96, "流行", "明快的流行八分音符律动，钢琴、弦乐与木吉他", 20261101, 460, true, {0}, 0, {}, {}, {}, {}};
  // Shared by grooves one and two. Groove three strikes the chord twice a bar and so writes its
  // own part, and the fills do too because they are one bar long and this pattern is two.
  const Part pads = Keys(3, 48, 64, 88, "C4+G4+E5", "x--- ---- ---- ---- | x--- ---- ---- ----", 98);
  // The leading 2 is the bar count, matched by one | in each pattern with sixteen steps on either
  // side. A bass line lists one pitch per x: in groove one "x--. ..x. x--. x..." has four, for C2
  // C2 G2 C2, and the second bar's five take C2 G2 C3 G2 E2. Adding or dropping an x therefore
  // moves the pitches after it to other steps. In groove three HatC has the beats and HatO the
  // eighths between them, so the two never meet on a step.
  s.grooves = {
      {2,
       {{Kick, "x... .... x.x. .... | x... .... x... ..x."},
        {Snare, ".... x... .... x... | .... x... .... x..."},
        {HatC, "X.x. x.x. X.x. x.x. | X.x. x.x. X.x. x.o."}},
       {Bass(33, "C2 C2 G2 C2 | C2 G2 C3 G2 E2", "x--. ..x. x--. x... | x--. ..x. x... x.x."),
        Keys(2, 0, 86, 52, "E4+G4+C5", "x-.. x-.x ..x- x-.. | x-.. x-.x ..x- x..."), pads}},
      {2,
       {{Kick, "x... ..x. x.x. .... | x... ..x. x... x..."},
        {Snare, ".... x..o .... x... | .... x..o .... x.xo"},
        {HatC, "xoxo xoxo xoxo xoxo | xoxo xoxo xoxo xoxo"}},
       {Bass(33, "C2 C2 G2 C2 C2 C2 G2 C3 | C2 C2 G2 C2 E2 E2 G2 G2", "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x."),
        Keys(2, 0, 84, 52, "E4+G4+C5", "X.x. x.x. X.x. x.x. | X.x. x.x. X.x. x.x."), pads,
        Keys(4, 25, 70, 36, "C4 G4 C5 E5 G4 C5 E5 C5", "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.")}},
      {2,
       {{Kick, "x... ..x. x... ..x. | x... ..x. x.x. ..x."},
        {Snare, ".... X... .... X... | .... X... .... X..."},
        {Crash, "X... .... .... .... | .... .... .... ...."},
        {HatC, "x... x... x... x... | x... x... x... x..."},
        {HatO, "..x. ..x. ..x. ..x. | ..x. ..x. ..x. ..x."}},
       {Bass(33, "C2 C2 G2 C2 C2 G2 | C2 C2 G2 C2 C2 E2 G2", "x..x ..x. x..x ..x. | x..x ..x. x..x x.x."),
        Keys(2, 0, 88, 52, "G4+C5+E5", "X.x. x.xx X.x. x.x. | X.x. x.xx X.x. x.x."),
        Keys(3, 48, 70, 88, "C4+G4+E5", "x--- ---- x--- ---- | x--- ---- x--- ----", 98),
        Keys(4, 25, 76, 36, "G3+C4+E4+G4", "x.x. x.xx .xx. x.x. | x.x. x.xx .xx. x.x.", 80)}},
  };
  // Fills last one bar, so their patterns have no |. Fill two passes a run down the kit without
  // overlap: Snare on steps 9 and 10, TomHigh on 11 and 12, TomMid on 13 and 14, TomFloor on 15
  // and 16. Moving one row's hits leaves a hole or doubles a step in another.
  s.fills = {
      {1,
       {{Kick, "x... .... x... ...."}, {Snare, ".... x... ..x. xoxx"}, {HatC, "x.x. x.x. x... ...."}},
       {Bass(33, "C2 C2 G2 G2", "x-.. ..x. x-.. x..."), Keys(2, 0, 86, 52, "E4+G4+C5", "x-.. x-.. x-.. x..."),
        Keys(3, 48, 64, 88, "C4+G4+E5", "x--- ---- ---- ----", 98)}},
      {1,
       {{Kick, "x... .... x... ...."},
        {Snare, ".... x... xx.. ...."},
        {HatC, "x.x. x.x. .... ...."},
        {TomHigh, ".... .... ..xx ...."},
        {TomMid, ".... .... .... xx.."},
        {TomFloor, ".... .... .... ..xx"}},
       {Bass(33, "C2 G2 C2 E2 G2", "x... ..x. x... x.x."), Keys(2, 0, 84, 52, "E4+G4+C5", "x--- ..x. x--- ----"),
        Keys(3, 48, 64, 88, "C4+G4+E5", "x--- ---- ---- ----", 98),
        Keys(4, 25, 70, 36, "C4 G4 C5 E5 G4 C5 E5 C5", "x.x. x.x. x.x. x.x.")}},
      {1,
       {{Crash, "X... .... .... ...."}, {Kick, "x... x... x... x.x."}, {Snare, "..x. x.x. xxxx XXXX"}},
       {Bass(33, "C2 C2 C2 G2", "x... x... x... x..."), Keys(2, 0, 90, 52, "G4+C5+E5", "x-.. x-.. x.x. x.x."),
        Keys(3, 48, 70, 88, "C4+G4+E5", "x--- ---- ---- ----", 98),
        Keys(4, 25, 76, 36, "G3+C4+E4+G4", "x--- x--- x.x. x.x.", 80)}},
  };
  // Short before long, an order kept for intros and outros in each style here. kIntroShort opens
  // all eight styles; only the long intro differs in the jazz family.
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

StyleDef Rock() {
  StyleDef s{1002, kMeter44, 122, "摇滚", "失真吉他强力和弦与推进的八分音符贝斯", 20261101, 450, false, {2}, 16, {}, {}, {}, {}};
  // One chord a bar under grooves one and two. Groove three replaces it with a four-note chord
  // struck on beats one and three.
  const Part organ = Keys(3, 18, 58, 84, "C4+E4+G4", "x--- ---- ---- ---- | x--- ---- ---- ----", 98);
  // The channel 2 chords hold C and G but no third; the E that makes the harmony major comes from
  // channel 3 and from passing notes in the bass. The bass has eight pitches for eight x in each
  // bar, a note on every eighth. Timekeeping moves from HatC to Ride to HatO over the three
  // grooves, on the same steps each time, so only the sound changes and not the pulse.
  s.grooves = {
      {2,
       {{Kick, "x... ..x. x... .... | x... ..x. x.x. ...."},
        {Snare, ".... x... .... x... | .... x... .... x..."},
        {HatC, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x."}},
       {Bass(34, "C2 C2 C2 C2 C2 C2 C2 C2 | C2 C2 C2 C2 G2 G2 E2 G2", "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.", 80),
        Keys(2, 29, 82, 40, "C3+G3+C4", "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.", 70), organ}},
      {2,
       {{Kick, "x... ..x. x.x. .... | x... ..x. x.x. ..x."},
        {Snare, ".... x... .... x... | .... x... .... x..."},
        {Ride, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x."}},
       {Bass(34, "C2 C2 C3 C2 G2 G2 C3 G2 | C2 C2 C3 C2 G2 G2 E2 G2", "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.", 80),
        Keys(2, 29, 84, 40, "C3+G3+C4", "x--- ..x. x--- ..x. | x--- ..x. x.x. x.x.", 90), organ}},
      {2,
       {{Kick, "x... ..x. x.x. ..x. | x... ..x. x.x. ..x."},
        {Snare, ".... X... .... X... | .... X... .... X..."},
        {Crash, "X... .... .... .... | .... .... .... ...."},
        {HatO, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x."}},
       {Bass(34, "C2 C2 C2 C2 C2 C2 G2 G2 | C2 C2 C2 C2 G2 G2 C3 G2", "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.", 80),
        Keys(2, 30, 86, 40, "C3+G3+C4+G4", "x--- --x- x--- --x- | x--- --x- x--- x.x.", 95),
        Keys(3, 18, 64, 84, "C4+E4+G4+C5", "x--- ---- x--- ---- | x--- ---- x--- ----", 98),
        Keys(4, 30, 70, 96, "G4+C5", "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.", 70)}},
  };
  // In fills one and two the channel 2 part strikes on step 9 and then starts nothing more, which
  // leaves the end of the bar to the snare or the toms. The bass keeps its eight eighths in all
  // three fills, so the pulse carries through to the next bar.
  s.fills = {
      {1,
       {{Kick, "x... ..x. x... ...."}, {Snare, ".... x... x.xx XXXX"}, {HatC, "x.x. x.x. .... ...."}},
       {Bass(34, "C2 C2 C2 C2 G2 G2 G2 G2", "x.x. x.x. x.x. x.x.", 80),
        Keys(2, 29, 82, 40, "C3+G3+C4", "x.x. x.x. x--- ----", 80),
        Keys(3, 18, 58, 84, "C4+E4+G4", "x--- ---- ---- ----", 98)}},
      {1,
       {{Kick, "x... ..x. x... ...."},
        {Snare, ".... x... xx.. ...."},
        {TomHigh, ".... .... ..xx ...."},
        {TomMid, ".... .... .... xx.."},
        {TomFloor, ".... .... .... ..XX"}},
       {Bass(34, "C2 C2 C2 C2 G2 G2 E2 G2", "x.x. x.x. x.x. x.x.", 80),
        Keys(2, 29, 84, 40, "C3+G3+C4", "x--- ..x. x--- ----", 90),
        Keys(3, 18, 58, 84, "C4+E4+G4", "x--- ---- ---- ----", 98)}},
      {1,
       {{Crash, "X... .... .... ...."},
        {Kick, "x... x... x... x..."},
        {Snare, ".... x.x. xxxx ...."},
        {TomHigh, ".... .... .... xx.."},
        {TomFloor, ".... .... .... ..XX"}},
       {Bass(34, "C2 C2 C2 C2 C2 C2 G2 G2", "x.x. x.x. x.x. x.x.", 80),
        Keys(2, 30, 86, 40, "C3+G3+C4+G4", "x--- ---- x.x. x.x.", 90),
        Keys(3, 18, 64, 84, "C4+E4+G4+C5", "x--- ---- ---- ----", 98),
        Keys(4, 30, 70, 96, "G4+C5", "x--- ---- x.x. x.x.", 80)}},
  };
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

StyleDef Ballad() {
  StyleDef s{1003, kMeter44, 72, "抒情", "温柔的钢琴分解和弦，弦乐铺底，适合慢歌", 20261102, 470, true, {15, 0}, 0, {}, {}, {}, {}};
  // Runs up the C chord and back down in eight notes. The patterns that use it have eight x a bar,
  // so each bar begins again on C3 and the top note, G4, lands on step 9, the third beat. Keep the
  // number of pitches and the number of x equal if either is edited.
  const char* arp = "C3 G3 C4 E4 G4 E4 C4 G3";
  // The grooves grow in steps: channel 3 is struck once a bar in the first and twice in the
  // others, Stick gives way to Snare on beats two and four in the third, and there the broken
  // chord becomes full chords. Groove one's bass list has no | and simply runs on over the bar
  // line: the first bar's three x take C2 G2 E2, the second bar's two take C2 G2.
  s.grooves = {
      {2,
       {{Kick, "x... .... ..x. .... | x... .... ..x. ...."},
        {Stick, ".... x... .... x... | .... x... .... x..."},
        {HatC, "o.o. o.o. o.o. o.o. | o.o. o.o. o.o. o.o."}},
       {Bass(35, "C2 G2 E2 C2 G2", "x--- ---- x--- ..x. | x--- ---- x--- ----", 95, 96),
        Keys(2, 0, 84, 56, arp, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.", 96),
        Keys(3, 48, 58, 84, "C4+G4+E5", "x--- ---- ---- ---- | x--- ---- ---- ----", 98)}},
      {2,
       {{Kick, "x... .... x.x. .... | x... .... x.x. ...."},
        {Stick, ".... x... .... x... | .... x... .... x..."},
        {HatC, "x.o. x.o. x.o. x.o. | x.o. x.o. x.o. x.o."}},
       {Bass(35, "C2 G2 C3 | C2 G2 E2", "x--- ---. x--- x--. | x--- ---. x--- x--.", 95, 96),
        Keys(2, 0, 84, 56, arp, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.", 96),
        Keys(3, 48, 62, 84, "C4+G4+E5", "x--- ---- x--- ---- | x--- ---- x--- ----", 98),
        Keys(4, 46, 60, 30, "C5 G5 E5 G5", "x--- x--- x--- x--- | x--- x--- x--- x---", 96)}},
      {2,
       {{Kick, "x... .... x.x. .... | x... ..x. x... ...."},
        {Snare, ".... x... .... x... | .... x... .... x..."},
        {Crash, "x... .... .... .... | .... .... .... ...."},
        {Ride, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x."}},
       {Bass(35, "C2 C2 G2 C2 | C2 C2 G2 E2", "x--- --x. x--- x--. | x--- --x. x--- x--.", 95, 100),
        Keys(2, 0, 88, 56, "E4+G4+C5", "x-x- x-x- x-x- x-x- | x-x- x-x- x-x- x-x-", 95),
        Keys(3, 48, 68, 84, "C4+G4+C5+E5", "x--- ---- x--- ---- | x--- ---- x--- ----", 98),
        Keys(4, 46, 60, 30, "C5 G5 E5 G5", "x--- x--- x--- x--- | x--- x--- x--- x---", 96)}},
  };
  // Fills one and two keep the broken chord going on all eight eighths, so the slow accompaniment
  // does not stop under the drums. Fill two spaces its toms in eighths, TomHigh on steps 9 and 11
  // and TomMid on 13 and 15, with TomFloor added on 16. Fill three takes the full chords of groove
  // three, and its snare goes from eighths to sixteenths at step 9.
  s.fills = {
      {1,
       {{Kick, "x... .... .... ...."}, {Stick, ".... x... x... ...."}, {Snare, ".... .... ..o. xoxo"}},
       {Bass(35, "C2 G2", "x--- ---- x--- ----", 95, 96), Keys(2, 0, 84, 56, arp, "x.x. x.x. x.x. x.x.", 96),
        Keys(3, 48, 58, 84, "C4+G4+E5", "x--- ---- ---- ----", 98)}},
      {1,
       {{Kick, "x... .... x... ...."},
        {Stick, ".... x... .... ...."},
        {TomHigh, ".... .... x.x. ...."},
        {TomMid, ".... .... .... x.x."},
        {TomFloor, ".... .... .... ...x"}},
       {Bass(35, "C2 G2 E2", "x--- ---- x--- x---", 95, 96), Keys(2, 0, 84, 56, arp, "x.x. x.x. x.x. x.x.", 96),
        Keys(3, 48, 62, 84, "C4+G4+E5", "x--- ---- ---- ----", 98),
        Keys(4, 46, 60, 30, "C5 G5 E5 G5", "x--- x--- x--- x---", 96)}},
      {1,
       {{Crash, "x... .... .... ...."}, {Kick, "x... .... x... ...."}, {Snare, "..o. o.o. xxxx XXXX"}},
       {Bass(35, "C2 G2", "x--- ---- x--- ----", 95, 100), Keys(2, 0, 88, 56, "E4+G4+C5", "x-x- x-x- x-x- x-x-", 95),
        Keys(3, 48, 68, 84, "C4+G4+C5+E5", "x--- ---- ---- ----", 98),
        Keys(4, 46, 60, 30, "C5 G5 E5 G5", "x--- x--- x--- x---", 96)}},
  };
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

StyleDef Dance() {
  StyleDef s{1004, kMeter44, 124, "舞曲", "四拍底鼓的迪斯科舞曲，八度贝斯与合成器铺底", 20261103, 440, false, {3, 12}, 0, {}, {}, {}, {}};
  // Played on eight eighths a bar, this puts C2 on the four beats and C3 on the eighth after each.
  // Starting it elsewhere in the bar would turn the low and high notes round.
  const char* octave = "C2 C3 C2 C3 C2 C3 C2 C3";
  // Serves grooves one and two, one chord a bar; groove three has its own, with a fourth note and
  // two strikes a bar.
  const Part pad = Keys(3, 89, 62, 80, "C4+G4+E5", "x--- ---- ---- ---- | x--- ---- ---- ----", 98);
  // Kick has all four beats in every groove, with Clap on two and four. In groove one HatO and the
  // channel 2 chords share the pattern "..x.", so both answer the kick between beats. Channel 4
  // has four pitches for sixteen x, so its list goes round four times a bar with C5 on each beat.
  // Groove three spells out its bass instead of using octave because the line moves from C to G at
  // beat three.
  s.grooves = {
      {2,
       {{Kick, "x... x... x... x... | x... x... x... x..."},
        {Clap, ".... x... .... x... | .... x... .... x..."},
        {HatO, "..x. ..x. ..x. ..x. | ..x. ..x. ..x. ..x."}},
       {Bass(38, octave, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.", 70),
        Keys(2, 81, 66, 48, "E4+G4+C5", "..x. ..x. ..x. ..x. | ..x. ..x. ..x. ..x.", 60), pad}},
      {2,
       {{Kick, "x... x... x... x... | x... x... x... x..."},
        {Clap, ".... x... .... x... | .... x... .... x..."},
        {HatC, "xox. xox. xox. xox. | xox. xox. xox. xox."},
        {HatO, "..x. ..x. ..x. ..x. | ..x. ..x. ..x. ..x."}},
       {Bass(38, octave, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.", 70),
        Keys(2, 81, 68, 48, "E4+G4+C5", "..x. .x.. x.x. .x.. | ..x. .x.. x.x. .x..", 60), pad,
        Keys(4, 80, 56, 84, "C5 G4 E5 G4", "xxxx xxxx xxxx xxxx | xxxx xxxx xxxx xxxx", 60)}},
      {2,
       {{Kick, "x... x... x... x... | x... x... x... x..."},
        {Clap, ".... X... .... X... | .... X... .... X..."},
        {Crash, "X... .... .... .... | .... .... .... ...."},
        {HatC, "xxxx xxxx xxxx xxxx | xxxx xxxx xxxx xxxx"},
        {Tamb, ".... x... .... x... | .... x... .... x..."}},
       {Bass(38, "C2 C3 C2 C3 G2 G3 G2 G3 | C2 C3 C2 C3 G2 G3 E2 E3", "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x.", 70),
        Keys(2, 81, 72, 48, "E4+G4+C5", "x.x. ..x. x.x. ..x. | x.x. ..x. x.x. ..x.", 60),
        Keys(3, 89, 68, 80, "C4+G4+C5+E5", "x--- ---- x--- ---- | x--- ---- x--- ----", 98),
        Keys(4, 80, 60, 84, "C5 G4 E5 G4", "xxxx xxxx xxxx xxxx | xxxx xxxx xxxx xxxx", 60)}},
  };
  // The fills differ mainly in where the SnareE roll starts: step 9, step 1 and step 5. Fill two
  // doubles its speed halfway, "x.x. x.x." and then "xxxx xxxx". Kick stays on the four beats
  // until the last beat of fill three, where it joins the roll on all four steps.
  s.fills = {
      {1,
       {{Kick, "x... x... x... x..."}, {SnareE, ".... .... x.x. xxxx"}, {HatO, "..x. ..x. .... ...."}},
       {Bass(38, octave, "x.x. x.x. x.x. x.x.", 70), Keys(2, 81, 66, 48, "E4+G4+C5", "..x. ..x. ..x. x...", 60),
        Keys(3, 89, 62, 80, "C4+G4+E5", "x--- ---- ---- ----", 98)}},
      {1,
       {{Kick, "x... x... x... x..."}, {SnareE, "x.x. x.x. xxxx xxxx"}, {Clap, ".... x... .... x..."}},
       {Bass(38, octave, "x.x. x.x. x.x. x.x.", 70), Keys(2, 81, 68, 48, "E4+G4+C5", "..x. .x.. x... ....", 60),
        Keys(3, 89, 62, 80, "C4+G4+E5", "x--- ---- ---- ----", 98),
        Keys(4, 80, 56, 84, "C5 G4 E5 G4", "xxxx xxxx xxxx xxxx", 60)}},
      {1,
       {{Crash, "X... .... .... ...."}, {Kick, "x... x... x... xxxx"}, {SnareE, ".... xxxx xxxx XXXX"}},
       {Bass(38, octave, "x.x. x.x. x.x. x.x.", 70), Keys(2, 81, 72, 48, "E4+G4+C5", "x... .... x.x. x.x.", 60),
        Keys(3, 89, 68, 80, "C4+G4+C5+E5", "x--- ---- ---- ----", 98),
        Keys(4, 80, 60, 84, "C5 G4 E5 G4", "xxxx xxxx xxxx xxxx", 60)}},
  };
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

StyleDef Country() {
  StyleDef s{1005, kMeter44, 112, "乡村", "根音五音交替的二拍贝斯，钢弦吉他扫弦与小提琴", 20261104, 430, false, {10}, 0, {}, {}, {}, {}};
  // Shared by grooves one and two. Groove three repeats the pattern with one more strum on step 16
  // of each bar, ".xxx" in place of ".xx.", and so cannot reuse this part.
  const Part guitar = Keys(2, 25, 82, 40, "G3+C4+E4+G4", "x.xx .xx. x.xx .xx. | x.xx .xx. x.xx .xx.", 80);
  // Strikes on beats two and four only. In the first bar of groove one the bass has beats one and
  // three, so bass note and chord take turns; a chord on beat one or three would cover the bass.
  const Part chick = Keys(3, 0, 70, 80, "E4+G4+C5", ".... x... .... x... | .... x... .... x...", 60);
  // The bass alternates C2 with the G1 below it. In bar two of groove one, A1 and B1 on steps 13
  // and 15 climb towards the C2 that begins the pattern again. Groove two's snare fills all
  // sixteen steps, and its X on beats two and four already gives the backbeat, so there is no
  // further row for it.
  s.grooves = {
      {2,
       {{Kick, "x... .... x... .... | x... .... x... ...."},
        {Snare, ".... x... .... x... | .... x... .... x..."},
        {HatC, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x."}},
       {Bass(32, "C2 G1 | C2 G1 A1 B1", "x--- .... x--- .... | x--- .... x--- x.x.", 85), guitar, chick}},
      {2,
       {{Kick, "x... .... x... .... | x... .... x... ...."},
        {Snare, "oxox Xxox oxox Xxox | oxox Xxox oxox Xxox"},
        {HatP, ".... x... .... x... | .... x... .... x..."}},
       {Bass(32, "C2 G1 C2 G1 | C2 G1 C2 G1 A1 B1", "x--- x--- x--- x--- | x--- x--- x--- x.x.", 85), guitar, chick,
        Keys(4, 110, 64, 100, "G4+C5", "x--- ---- x--- ---- | x--- ---- x--- ----", 96)}},
      {2,
       {{Kick, "x... .... x... .... | x... .... x... ...."},
        {Snare, ".... X... .... X... | .... X... .... X..."},
        {Crash, "X... .... .... .... | .... .... .... ...."},
        {Ride, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x."}},
       {Bass(32, "C2 G1 C2 G1 | C2 G1 C2 E2 G2", "x--- x--- x--- x--- | x--- x--- x--- x.x.", 85),
        Keys(2, 25, 86, 40, "G3+C4+E4+G4", "x.xx .xx. x.xx .xxx | x.xx .xx. x.xx .xxx", 80), chick,
        Keys(4, 110, 70, 100, "E5+G5 C5+E5", "x--- ---- x--- ---- | x--- ---- x--- ----", 96)}},
  };
  // Fill one brings the A1 B1 climb forward to steps 9 and 11, which clears the bass from beat
  // four for the snare's "xxxx". Fill two keeps the snare figure of groove two for half the bar
  // and then turns it into unbroken sixteenths.
  s.fills = {
      {1,
       {{Kick, "x... .... x... ...."}, {Snare, ".... x... ..x. xxxx"}, {HatC, "x.x. x.x. .... ...."}},
       {Bass(32, "C2 G1 A1 B1", "x--- x--- x.x. ....", 85), Keys(2, 25, 82, 40, "G3+C4+E4+G4", "x.xx .xx. x... ....", 80),
        Keys(3, 0, 70, 80, "E4+G4+C5", ".... x... .... x...", 60)}},
      {1,
       {{Kick, "x... .... x... ...."}, {Snare, "oxox Xxox xxxx XXXX"}},
       {Bass(32, "C2 G1 C2 E2 G2", "x--- x--- x... x.x.", 85), Keys(2, 25, 82, 40, "G3+C4+E4+G4", "x.xx .xx. x.x. x.x.", 80),
        Keys(3, 0, 70, 80, "E4+G4+C5", ".... x... .... x...", 60), Keys(4, 110, 64, 100, "G4+C5", "x--- ---- ---- ----", 96)}},
      {1,
       {{Crash, "X... .... .... ...."}, {Kick, "x... .... x... x..."}, {Snare, ".... x... xxxx XXXX"}, {TomFloor, ".... .... .... ..xx"}},
       {Bass(32, "C2 G1 C2 E2 G2", "x--- x--- x... x.x.", 85), Keys(2, 25, 86, 40, "G3+C4+E4+G4", "x.xx .xx. x--- x...", 80),
        Keys(3, 0, 70, 80, "E4+G4+C5", ".... x... .... x...", 60),
        Keys(4, 110, 70, 100, "E5+G5 C5+E5", "x--- ---- x--- ----", 96)}},
  };
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

// Eight steps a bar: the bossa's own clave over two bars.
StyleDef Bossa() {
  StyleDef s{1006, kMeter44, 128, "波萨诺瓦", "巴西波萨诺瓦：尼龙弦吉他切分伴奏与经典鼓边击", 20261105, 480, true, {22, 17}, 0, {}, {}, {}, {}};
  // One line for all three grooves. Kick has its x on the same steps, 1, 4, 5 and 8, so the two
  // rows need to change together. C2 falls on 1 and 4 and G1 on 5 and 8, in both bars.
  const Part bass = Bass(32, "C2 C2 G1 G1", "x--x x--x | x--x x--x", 90, 100);
  // Under grooves one and two; groove three adds a C5 and strikes on steps 1 and 5.
  const Part pad = Keys(3, 49, 54, 86, "C4+G4+E5", "x------- | x-------", 98);
  // Stick carries the clave and is the same in each groove: steps 1, 4 and 7 of the first bar,
  // then 3 and 6 of the second. It needs both bars to be complete, so neither bar can be edited or
  // dropped alone. What changes between grooves is the row above it, from Shaker to HatC to Ride
  // with Shaker, and the added channel 4 line.
  s.grooves = {
      {2,
       {{Kick, "x..x x..x | x..x x..x"}, {Stick, "x..x ..x. | ..x. .x.."}, {Shaker, "xoxo xoxo | xoxo xoxo"}},
       {bass, Keys(2, 24, 84, 44, "G3+C4+E4", "x.xx .x.x | .x.x x.x.", 85), pad}},
      {2,
       {{Kick, "x..x x..x | x..x x..x"}, {Stick, "x..x ..x. | ..x. .x.."}, {HatC, "xxxx xxxx | xxxx xxxx"}},
       {bass, Keys(2, 24, 86, 44, "G3+C4+E4", "x.xx .x.x | .x.x x.x.", 85), pad,
        Keys(4, 11, 60, 90, "E5 G5 C6 G5", "x.x. x.x. | x.x. x.x.", 90)}},
      {2,
       {{Kick, "x..x x..x | x..x x..x"}, {Stick, "x..x ..x. | ..x. .x.."}, {Ride, "xxxx xxxx | xxxx xxxx"},
        {Shaker, "xoxo xoxo | xoxo xoxo"}},
       {bass, Keys(2, 24, 88, 44, "G3+C4+E4+G4", "x.xx .x.x | .x.x x.x.", 85),
        Keys(3, 49, 62, 86, "C4+G4+C5+E5", "x--- x--- | x--- x---", 98),
        Keys(4, 11, 64, 90, "E5 G5 C6 G5", "x.x. x.x. | x.x. x.x.", 90)}},
  };
  // One bar has room only for the clave's first half: fill one keeps its three hits, fill two the
  // first two, and fill three leaves Stick out. Fill one's CongaH row is grouped as five and three
  // but still counts eight steps, with its hits on 7 and 8. In fill two CongaH and CongaL
  // alternate on steps 5 to 8.
  s.fills = {
      {1,
       {{Kick, "x..x x..."}, {Stick, "x..x ..x."}, {Shaker, "xoxo xoxo"}, {CongaH, "..... .xx"}},
       {Bass(32, "C2 C2 G1", "x--x x---", 90, 100), Keys(2, 24, 84, 44, "G3+C4+E4", "x.xx .x..", 85),
        Keys(3, 49, 54, 86, "C4+G4+E5", "x-------", 98)}},
      {1,
       {{Kick, "x..x x..x"}, {Stick, "x..x ...."}, {CongaH, ".... x.x."}, {CongaL, ".... .x.x"}},
       {Bass(32, "C2 C2 G1 G1", "x--x x--x", 90, 100), Keys(2, 24, 86, 44, "G3+C4+E4", "x.xx x...", 85),
        Keys(3, 49, 54, 86, "C4+G4+E5", "x-------", 98), Keys(4, 11, 60, 90, "E5 G5 C6 G5", "x.x. x.x.", 90)}},
      {1,
       {{Crash, "x... ...."}, {Kick, "x..x x..x"}, {Snare, ".... .xxx"}, {Ride, "xxxx ...."}},
       {Bass(32, "C2 C2 G1 G1", "x--x x--x", 90, 100), Keys(2, 24, 88, 44, "G3+C4+E4+G4", "x.xx .x.x", 85),
        Keys(3, 49, 62, 86, "C4+G4+C5+E5", "x--- x---", 98), Keys(4, 11, 64, 90, "E5 G5 C6 G5", "x.x. x.x.", 90)}},
  };
  // Only the long intro comes from the jazz phrases; the short one is the phrase the other styles
  // use.
  s.intros = {kIntroShort, kJazzIntroLong};
  s.outros = {kJazzOutroShort, kJazzOutroLong};
  return s;
}

// Triplets: twelve steps a bar, three a beat.
StyleDef Swing() {
  StyleDef s{1007, kMeter44, 132, "摇摆", "爵士摇摆：叮叮当当的吊镲、行进贝斯与钢琴切分和弦", 20261106, 470, false, {21, 4}, 32, {}, {}, {}, {}};
  // One note on each beat, so an x on every third step. The line climbs from C2 to A2 in the first
  // bar and comes down from C3 to E2 in the second, one step of the chord or scale away from C2
  // when it repeats. Groove three has the same notes but a different last value, hence its own
  // copy.
  const Part walk = Bass(32, "C2 E2 G2 A2 | C3 A2 G2 E2", "x.. x.. x.. x.. | x.. x.. x.. x..", 92, 104);
  // With three steps to a beat, the x fall on 1, 4, 6, 7, 10 and 12: each beat, plus the last
  // triplet of beats two and four. That late triplet is what makes the rhythm swing; HatP marks
  // beats two and four beneath it.
  const char* ride = "x.. x.x x.. x.x | x.. x.x x.. x.x";
  // Each groove adds a channel: bass and channel 2, then channel 3, then channel 4. Every row
  // needs twelve steps a bar, unlike the sixteen of most styles here, so a pattern copied from
  // another style will not fit. Channel 2 strikes on step 1 and again on step 6, just ahead of
  // beat three.
  s.grooves = {
      {2,
       {{Ride, ride}, {HatP, "... x.. ... x.. | ... x.. ... x.."}, {Kick, "g.. g.. g.. g.. | g.. g.. g.. g.."},
        {Snare, "... ... ..g ... | ... ..g ... ..."}},
       {walk, Keys(2, 0, 80, 52, "E4+G4+C5", "x.. ..x ... ... | ... x.. ..x ...", 60)}},
      {2,
       {{Ride, ride}, {HatP, "... x.. ... x.. | ... x.. ... x.."}, {Kick, "g.. g.. g.. g.. | g.. g.. g.. g.."},
        {Snare, "... ..o ... ..o | ... ... ..o ..o"}},
       {walk, Keys(2, 0, 82, 52, "E4+G4+C5", "x.. ..x ... ... | ... x.. ..x ...", 60),
        Keys(3, 61, 70, 84, "E4+G4+C5", "... ... ..x ... | ... ... ... x..", 70)}},
      {2,
       {{Ride, "X.. x.x X.. x.x | X.. x.x X.. x.x"}, {HatP, "... x.. ... x.. | ... x.. ... x.."},
        {Kick, "x.. g.. g.. ..x | g.. g.. x.. g.."}, {Snare, "... ..x ... ..o | ..x ... ..o ..x"},
        {Crash, "x.. ... ... ... | ... ... ... ..."}},
       {Bass(32, "C2 E2 G2 A2 | C3 A2 G2 E2", "x.. x.. x.. x.. | x.. x.. x.. x..", 92, 108),
        Keys(2, 0, 84, 52, "E4+G4+C5", "x.. ..x ... ..x | ... x.. ..x ...", 60),
        Keys(3, 61, 76, 84, "E4+G4+C5", "x-. ..x ... ..x | ... ..x x-. ...", 80),
        Keys(4, 66, 66, 30, "G4+C5", "x-- --- --- --- | x-- --- --- ---", 95)}},
  };
  // In fill three channels 2 and 3 share "x.. ..x ..x ..x", striking together on the last triplet
  // of beats two, three and four, and Kick joins them on the final two. The snare fills every
  // triplet from step 4 on, while the bass stays on the four beats and holds the time.
  s.fills = {
      {1,
       {{Ride, "x.. x.x x.. ..."}, {HatP, "... x.. ... x.."}, {Snare, "... ... ..x x.x"}, {Kick, "g.. g.. g.. ..x"}},
       {Bass(32, "C2 E2 G2 A2", "x.. x.. x.. x..", 92, 104), Keys(2, 0, 80, 52, "E4+G4+C5", "x.. ..x ... ...", 60)}},
      {1,
       {{Ride, "x.. x.x ... ..."}, {HatP, "... x.. ... ..."}, {Snare, "... ... x.x x.x"}, {TomFloor, "... ... ... ..x"},
        {Kick, "g.. g.. ..x ..."}},
       {Bass(32, "C2 E2 G2 G2", "x.. x.. x.. x..", 92, 104), Keys(2, 0, 82, 52, "E4+G4+C5", "x.. ..x ... ...", 60),
        Keys(3, 61, 72, 84, "E4+G4+C5", "... ... x.. ..x", 70)}},
      {1,
       {{Crash, "x.. ... ... ..."}, {Kick, "x.. ... ..x ..x"}, {Snare, "... xxx xxx XXX"}},
       {Bass(32, "C2 E2 G2 A2", "x.. x.. x.. x..", 92, 108), Keys(2, 0, 84, 52, "E4+G4+C5", "x.. ..x ..x ..x", 60),
        Keys(3, 61, 78, 84, "E4+G4+C5", "x.. ..x ..x ..x", 70), Keys(4, 66, 66, 30, "G4+C5", "x-- --- --- ---", 95)}},
  };
  s.intros = {kIntroShort, kJazzIntroLong};
  s.outros = {kJazzOutroShort, kJazzOutroLong};
  return s;
}

StyleDef Funk() {
  StyleDef s{1008, kMeter44, 100, "放克", "十六分音符的放克律动：击勾贝斯、闷音吉他与铜管短奏", 20261107, 450, false, {23, 11}, 0, {}, {}, {}, {}};
  // The first bar's seven x take seven pitches, with Bb2 on step 11 as the flat seventh over C.
  // The second bar also has seven but ends G2 E2 on steps 13 and 15. All three grooves share the
  // line.
  const Part slap = Bass(36, "C2 C3 C2 G2 Bb2 C3 G2 | C2 C3 C2 G2 C3 G2 E2", "x..x ..x. x.xx ..x. | x..x ..x. x.x. x.x.", 70);
  // Leaves out steps 1 and 9, where the bass has a note, and sits largely on the sixteenths
  // between the eighths. The second bar drops the last strum, on step 16.
  const Part scratch = Keys(2, 28, 76, 36, "G4+C5+E5", ".x.x x.x. .x.x x.xx | .x.x x.x. .x.x x.x.", 50);
  // In groove two HatC rests on steps 15 and 16 of the first bar so that HatO can sound alone on
  // 15; the channel 4 chord lands on that same step and answers on step 3 of the next bar. Groove
  // three drops HatC altogether, moves HatO to steady eighths and gives channel 4 a busier figure.
  s.grooves = {
      {2,
       {{Kick, "x.x. ...x ..x. .x.. | x... ...x ..x. ...."},
        {Snare, ".... x..o .o.. x..o | .... x..o .o.. x.o."},
        {HatC, "Xoxo Xoxo Xoxo Xoxo | Xoxo Xoxo Xoxo Xoxo"}},
       {slap, scratch, Keys(3, 4, 60, 80, "E4+G4+C5", "x--- ---- ..x- ---- | x--- ---- ..x- ----", 95)}},
      {2,
       {{Kick, "x.x. ...x ..x. .x.. | x... ...x ..x. ...."},
        {Snare, ".... x..o .o.. x..o | .... x..o .o.. x.o."},
        {HatC, "Xoxo Xoxo Xoxo Xo.. | Xoxo Xoxo Xoxo Xoxo"},
        {HatO, ".... .... .... ..x. | .... .... .... ...."}},
       {slap, scratch, Keys(3, 4, 62, 80, "E4+G4+C5", "x--- ---- ..x- ---- | x--- ---- ..x- ----", 95),
        Keys(4, 61, 74, 96, "G4+C5+E5", ".... .... .... ..x. | ..x. .... .... ....", 50)}},
      {2,
       {{Kick, "x.x. ...x ..x. .x.. | x.x. ...x ..x. .x.."},
        {Snare, ".... X..o .o.. X..o | .... X..o .o.. X.o."},
        {Crash, "X... .... .... .... | .... .... .... ...."},
        {HatO, "x.x. x.x. x.x. x.x. | x.x. x.x. x.x. x.x."}},
       {slap, scratch, Keys(3, 4, 64, 80, "E4+G4+C5", "x--- ---- x--- ---- | x--- ---- x--- ----", 95),
        Keys(4, 61, 80, 96, "G4+C5+E5", "x... ..x. .x.. x... | ..x. .x.. x.x. ....", 50)}},
  };
  // The channel 2 part thins out to make room: it stops after step 10 in fill one and after step 7
  // in fill two, but goes on in eighths in fill three. Fill two's single channel 4 chord falls on
  // step 9, together with the first snare hit of the run that then goes down the toms.
  s.fills = {
      {1,
       {{Kick, "x.x. ...x ..x. ...."}, {Snare, ".... x..o .oxo xoxx"}, {HatC, "Xoxo Xoxo .... ...."}},
       {Bass(36, "C2 C3 C2 G2 C3", "x..x ..x. x... x.x.", 70), Keys(2, 28, 76, 36, "G4+C5+E5", ".x.x x.x. .x.. ....", 50),
        Keys(3, 4, 60, 80, "E4+G4+C5", "x--- ---- ---- ----", 95)}},
      {1,
       {{Kick, "x.x. ...x .... ...."}, {Snare, ".... x... xx.. ...."}, {TomHigh, ".... .... ..xx ...."},
        {TomMid, ".... .... .... xx.."}, {TomFloor, ".... .... .... ..xx"}},
       {Bass(36, "C2 C3 C2 G2 Bb2 C3", "x..x ..x. x.xx x...", 70), Keys(2, 28, 76, 36, "G4+C5+E5", ".x.x x.x. .... ....", 50),
        Keys(3, 4, 62, 80, "E4+G4+C5", "x--- ---- ---- ----", 95), Keys(4, 61, 76, 96, "G4+C5+E5", ".... .... x... ....", 50)}},
      {1,
       {{Crash, "X... .... .... ...."}, {Kick, "x.x. ...x x.x. x.x."}, {Snare, ".... X..o xxxx XXXX"}},
       {Bass(36, "C2 C3 C2 G2 C2 C2", "x..x ..x. x... x.x.", 70), Keys(2, 28, 78, 36, "G4+C5+E5", ".x.x x.x. x.x. x.x.", 50),
        Keys(3, 4, 64, 80, "E4+G4+C5", "x--- ---- ---- ----", 95), Keys(4, 61, 82, 96, "G4+C5+E5", "x... ..x. x.x. x.x.", 50)}},
  };
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

}  // namespace

// Appends to the caller's list without clearing it, since BuildAll gathers the styles of other
// meters in the same vector. A new style function takes effect only once it is pushed here.
// Position in the list is free because the catalogue is sorted by id, but a repeated id makes the
// build throw.
void AddCommonTimeStyles(std::vector<StyleDef>& out) {
  out.push_back(Pop());
  out.push_back(Rock());
  out.push_back(Ballad());
  out.push_back(Dance());
  out.push_back(Country());
  out.push_back(Bossa());
  out.push_back(Swing());
  out.push_back(Funk());
}

}  // namespace starterstyles
