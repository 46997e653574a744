// Starter styles in 3/4, 2/4 and 6/8. 3/4 and 6/8 count six eighths a bar (6/8 sometimes
// twelve sixteenths), 2/4 counts eight sixteenths. Channels as in 4/4: bass 1, chords 2,
// pads 3, a further instrument 4, drums 9.
#include "StyleParts.h"

namespace starterstyles {

namespace {

// Oom-pah-pah: the bass on one, the chords on two and three.
StyleDef Waltz() {
  // The 0 before the four empty lists is the drum kit, and the lists are filled below. Build turns
  // the 150 into 60000000 / 150 = 400000 microseconds a beat and refuses more than four genres.
  StyleDef s{2001, kMeter34, 150, "圆舞曲", "维也纳风格圆舞曲：一拍低音，二三拍和弦，弦乐歌唱", 20261108, 460, true, {8, 7}, 0, {}, {}, {}, {}};
  // The first two grooves can share this pad because both are two bars long. Each "x-----" holds
  // for six steps of 96 ticks, and the single chord token serves both strikes because pitches wrap
  // round.
  const Part strings = Keys(3, 48, 62, 84, "C4+G4+E5", "x----- | x-----", 97);
  // A groove gives its bars, drum lines and parts, and a grid has to span all of its groove's
  // bars: twelve steps over 2 x 576 ticks make 96 a step. A one-bar grid here would still divide
  // evenly and play at half speed, six steps of 192, with no error. The chords at steps 2 and 4
  // fall on ticks 192 and 384, beats two and three.
  s.grooves = {
      {2,
       {{Kick, "x..... | x....."}, {Snare, "..o.o. | ..o.o."}, {Triangle, "..g.g. | ..g.g."}},
       {Bass(32, "C2 C2", "x-.... | x-....", 90), Keys(2, 0, 80, 52, "E4+G4+C5", "..x.x. | ..x.x.", 70), strings}},
      {2,
       {{Kick, "x..... | x....."}, {Snare, "..o.o. | ..o.o."}, {HatC, "x.x.x. | x.x.x."}},
       {Bass(32, "C2 G1 | C2 G1", "x-..x. | x-..x.", 90), Keys(2, 0, 82, 52, "E4+G4+C5", "..x.x. | ..x.x.", 70), strings,
        Keys(4, 73, 62, 30, "G5 E5 C5 | E5 G5 C6", "x-x-x- | x-x-x-", 92)}},
      {2,
       {{Kick, "x..... | x....."}, {Snare, "..x.x. | ..x.x."}, {Crash, "x..... | ......"}, {Ride, "x.x.x. | x.x.x."}},
       {Bass(32, "C2 G1 | C2 E2", "x-..x. | x-..x.", 90), Keys(2, 0, 86, 52, "G4+C5+E5", "..x.x. | ..x.x.", 70),
        Keys(3, 48, 70, 84, "C4+G4+C5+E5", "x----- | x-----", 97), Keys(4, 9, 60, 30, "G5 C6 E6", "x.x.x. | x.x.x.", 80)}},
  };
  // Fill n uses the same channels as groove n. Phrases look up a fill's parts by channel, so a
  // part left out here would go silent in the turn bar. The fills are one bar long because a turn
  // reads only bar 0.
  s.fills = {
      {1,
       {{Kick, "x....."}, {Snare, "..o.xx"}},
       {Bass(32, "C2 G1", "x-..x.", 90), Keys(2, 0, 80, 52, "E4+G4+C5", "..x...", 70),
        Keys(3, 48, 62, 84, "C4+G4+E5", "x-----", 97)}},
      {1,
       {{Kick, "x....."}, {Snare, "..x..."}, {TomHigh, "....x."}, {TomFloor, ".....x"}},
       {Bass(32, "C2 E2 G2", "x-x-x-", 90), Keys(2, 0, 82, 52, "E4+G4+C5", "..x...", 70),
        Keys(3, 48, 62, 84, "C4+G4+E5", "x-----", 97), Keys(4, 73, 62, 30, "C6 G5 E5", "x-x-x-", 92)}},
      {1,
       {{Crash, "x....."}, {Kick, "x...x."}, {Snare, "..xxXX"}},
       {Bass(32, "C2 G1", "x-..x.", 90), Keys(2, 0, 86, 52, "G4+C5+E5", "..x.x.", 70),
        Keys(3, 48, 70, 84, "C4+G4+C5+E5", "x-----", 97), Keys(4, 9, 60, 30, "G5 C6 E6", "x.x.x.", 80)}},
  };
  // These phrases are written as chord names for each bar, not as notes, so the same constants
  // serve all the meters here. They pick a groove and a fill by index, so shortening the lists
  // above can make the build fail.
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

// A waltz on a picked guitar: the bass holds long notes under running eighths, and the pad comes
// in with the second groove.
StyleDef FolkWaltz() {
  StyleDef s{2002, kMeter34, 96, "民谣华尔兹", "木吉他分解和弦的三拍子民谣，刷子鼓轻拂", 20261109, 440, false, {1, 8}, 40, {}, {}, {}, {}};
  // Six tokens for the six strikes of a bar, so the figure starts on C3 again at each bar line. C3
  // is 48; over an F# chord it moves down six to 42, still above the guitar's lowest note of 40.
  const char* arp = "C3 G3 C4 E4 C4 G3";
  // In "x---x-" the first bass note lasts four steps, beats one and two, and the second lasts two
  // steps, beat three. The third groove drops the arpeggio for a block chord on each beat, so it
  // needs its own guitar part.
  s.grooves = {
      {2,
       {{Kick, "x..... | x....."}, {Snare, "..g.g. | ..g.g."}, {HatP, "..x.x. | ..x.x."}},
       {Bass(32, "C2 | C2", "x----- | x-----", 92, 96), Keys(2, 25, 82, 44, arp, "xxxxxx | xxxxxx", 96)}},
      {2,
       {{Kick, "x..... | x....."}, {Snare, "..o.o. | ..o.o."}, {HatP, "..x.x. | ..x.x."}},
       {Bass(32, "C2 G1 | C2 E2", "x---x- | x---x-", 92, 96), Keys(2, 25, 82, 44, arp, "xxxxxx | xxxxxx", 96),
        Keys(3, 48, 56, 84, "C4+G4+E5", "x----- | x-----", 97)}},
      {2,
       {{Kick, "x..... | x....."}, {Snare, "..x.x. | ..x.x."}, {Ride, "x.x.x. | x.x.x."}, {Crash, "x..... | ......"}},
       {Bass(32, "C2 G1 | C2 E2", "x---x- | x---x-", 92, 100),
        Keys(2, 25, 86, 44, "G3+C4+E4+G4", "x.x.x. | x.x.x.", 90), Keys(3, 48, 64, 84, "C4+G4+C5+E5", "x----- | x-----", 97),
        Keys(4, 22, 58, 96, "G4+C5", "x----- | x-----", 96)}},
  };
  // The second and third fills end in a run up to the bar line. In the third the snare rises from
  // 72 through 94 to 114 over the last four steps.
  s.fills = {
      {1,
       {{Kick, "x....."}, {Snare, "..g.oo"}},
       {Bass(32, "C2 G1", "x---x-", 92, 96), Keys(2, 25, 82, 44, arp, "xxxxxx", 96)}},
      {1,
       {{Kick, "x....."}, {Snare, "..o..."}, {TomMid, "....x."}, {TomFloor, ".....x"}},
       {Bass(32, "C2 E2 G2", "x-x-x-", 92, 96), Keys(2, 25, 82, 44, arp, "xxxxxx", 96),
        Keys(3, 48, 56, 84, "C4+G4+E5", "x-----", 97)}},
      {1,
       {{Crash, "x....."}, {Kick, "x...x."}, {Snare, "..oxxX"}},
       {Bass(32, "C2 G1", "x---x-", 92, 100), Keys(2, 25, 86, 44, "G3+C4+E4+G4", "x.x.xx", 90),
        Keys(3, 48, 64, 84, "C4+G4+C5+E5", "x-----", 97), Keys(4, 22, 58, 96, "G4+C5", "x-----", 96)}},
  };
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

// Sixteen to the bar of two: the snare drives, the tuba marks the beats, brass on the offbeats.
StyleDef March() {
  // A 2/4 bar is 384 ticks, so its eight steps are 48 ticks each.
  StyleDef s{3001, kMeter24, 116, "进行曲", "铜管乐队进行曲：大号打拍，小军鼓滚奏，铜管后半拍", 20261110, 430, false, {14}, 0, {}, {}, {}, {}};
  // One bar long, so it fits only the first groove. In a two-bar groove its eight steps would
  // stretch to 96 ticks and the tuba would play at half speed, which is why the others write their
  // bass out twice.
  const Part tuba = Bass(58, "C2 G1", "x-.. x-..", 80, 100);
  // The brass at steps 2 and 6 sounds at ticks 96 and 288, halfway through each beat. In the third
  // groove Crash takes the very first beat and Crash2 starts on the second, so the two do not
  // strike together.
  s.grooves = {
      {1,
       {{Kick, "x... x..."}, {Snare, "x.xx x.x."}, {Crash2, "g... g..."}},
       {tuba, Keys(2, 61, 76, 52, "E4+G4+C5", "..x. ..x.", 60)}},
      {2,
       {{Kick, "x... x... | x... x..."}, {Snare, "x.xx x.xx | x.xx xxxx"}, {Crash2, "o... o... | o... o..."}},
       {Bass(58, "C2 G1 | C2 G1", "x-.. x-.. | x-.. x-..", 80, 100), Keys(2, 61, 80, 52, "E4+G4+C5", "..x. ..x. | ..x. ..x.", 60),
        Keys(4, 72, 56, 30, "C6 G5 E5 G5 C6 E6 G6 E6 | C6 G5 E5 G5 C6 G5 E5 C5", "xxxx xxxx | xxxx xxxx", 80)}},
      {2,
       {{Kick, "x... x... | x... x..."}, {Snare, "x.xx x.xx | x.xx xxxx"}, {Crash, "x... .... | .... ...."},
        {Crash2, ".... x... | x... x..."}},
       {Bass(58, "C2 G1 | C2 E2", "x-.. x-.. | x-.. x-..", 80, 104), Keys(2, 61, 84, 52, "E4+G4+C5", "..x. ..x. | ..x. ..x.", 60),
        Keys(3, 56, 74, 80, "G4+C5+E5", "x--x x--- | x--x x---", 90),
        Keys(4, 72, 56, 30, "C6 G5 E5 G5 C6 E6 G6 E6 | C6 G5 E5 G5 C6 G5 E5 C5", "xxxx xxxx | xxxx xxxx", 80)}},
  };
  // In the first and third fills the roll goes from x to X on the second beat, velocity 94 to 114,
  // which leads into the next bar.
  s.fills = {
      {1,
       {{Kick, "x... x..."}, {Snare, "xxxx XXXX"}},
       {Bass(58, "C2 G1", "x-.. x-..", 80, 100), Keys(2, 61, 76, 52, "E4+G4+C5", "..x. x...", 60)}},
      {1,
       {{Kick, "x... x.x."}, {Snare, "x.xx xxxx"}, {TomFloor, ".... ..xx"}},
       {Bass(58, "C2 E2 G2", "x-.. x-x-", 80, 100), Keys(2, 61, 80, 52, "E4+G4+C5", "..x. x.x.", 60),
        Keys(4, 72, 56, 30, "C6 G5 E5 G5 C6 E6 G6 E6", "xxxx xxxx", 80)}},
      {1,
       {{Crash, "x... ...."}, {Kick, "x... x.x."}, {Snare, "xxxx XXXX"}},
       {Bass(58, "C2 G1", "x-.. x-..", 80, 104), Keys(2, 61, 84, 52, "E4+G4+C5", "..x. x.x.", 60),
        Keys(3, 56, 74, 80, "G4+C5+E5", "x--x x-x-", 90), Keys(4, 72, 56, 30, "C6 G5 E5 G5 C6 E6 G6 E6", "xxxx xxxx", 80)}},
  };
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

// Built on the same 48-tick steps as the march, with the weight on the offbeats: accordion and
// snare share steps 2 and 6.
StyleDef Polka() {
  StyleDef s{3002, kMeter24, 126, "波尔卡", "欢快的二拍子波尔卡：手风琴后半拍与单簧管跑动", 20261111, 420, false, {1, 3}, 0, {}, {}, {}, {}};
  // This bass and the accordion below are one-bar parts for the first groove only; the two-bar
  // grooves need grids twice as long.
  const Part bass = Bass(32, "C2 G1", "x-.. x-..", 80, 104);
  const Part accordion = Keys(2, 21, 80, 52, "E4+G4+C5", "..x. ..x.", 55);
  // The run on channel 3 has sixteen pitches for sixteen strikes. With one pitch missing, the last
  // strike would wrap round to the opening C5 and not end on G4, so pitches and strikes must be
  // changed together.
  s.grooves = {
      {1, {{Kick, "x... x..."}, {Snare, "..x. ..x."}, {HatC, "x.x. x.x."}}, {bass, accordion}},
      {2,
       {{Kick, "x... x... | x... x..."}, {Snare, "..x. ..x. | ..x. ..xx"}, {HatC, "x.x. x.x. | x.x. x.x."}},
       {Bass(32, "C2 G1 | C2 G1", "x-.. x-.. | x-.. x-..", 80, 104), Keys(2, 21, 82, 52, "E4+G4+C5", "..x. ..x. | ..x. ..x.", 55),
        Keys(3, 71, 64, 84, "C5 E5 G5 E5 C5 G4 E4 G4 | C5 E5 G5 C6 G5 E5 C5 G4", "xxxx xxxx | xxxx xxxx", 85)}},
      {2,
       {{Kick, "x... x... | x... x..."}, {Snare, "..X. ..X. | ..X. ..XX"}, {Crash, "x... .... | .... ...."},
        {Ride, "x.x. x.x. | x.x. x.x."}},
       {Bass(32, "C2 G1 | C2 E2", "x-.. x-.. | x-.. x-..", 80, 108), Keys(2, 21, 86, 52, "E4+G4+C5", "..x. ..x. | ..xx ..x.", 55),
        Keys(3, 71, 68, 84, "C5 E5 G5 E5 C5 G4 E4 G4 | C5 E5 G5 C6 G5 E5 C5 G4", "xxxx xxxx | xxxx xxxx", 85),
        Keys(4, 56, 66, 30, "G4+C5+E5", "x... x... | x... x...", 60)}},
  };
  // In the second and third fills, channel 3 plays the second bar of the groove's run, so the fill
  // leads back to the C5 on which the groove begins.
  s.fills = {
      {1,
       {{Kick, "x... x..."}, {Snare, "..x. xxxx"}},
       {Bass(32, "C2 G1", "x-.. x-..", 80, 104), Keys(2, 21, 80, 52, "E4+G4+C5", "..x. x...", 55)}},
      {1,
       {{Kick, "x... x..."}, {Snare, "..x. x.xx"}, {TomFloor, ".... ..xx"}},
       {Bass(32, "C2 E2 G2", "x-.. x-x-", 80, 104), Keys(2, 21, 82, 52, "E4+G4+C5", "..x. x...", 55),
        Keys(3, 71, 64, 84, "C5 E5 G5 C6 G5 E5 C5 G4", "xxxx xxxx", 85)}},
      {1,
       {{Crash, "x... ...."}, {Kick, "x... x.x."}, {Snare, "xxxx XXXX"}},
       {Bass(32, "C2 G1", "x-.. x-..", 80, 108), Keys(2, 21, 86, 52, "E4+G4+C5", "..x. x.x.", 55),
        Keys(3, 71, 68, 84, "C5 E5 G5 C6 G5 E5 C5 G4", "xxxx xxxx", 85), Keys(4, 56, 66, 30, "G4+C5+E5", "x... x.x.", 60)}},
  };
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

// Two dotted beats of three eighths.
StyleDef Folk68() {
  StyleDef s{4001, kMeter68, 120, "民谣 6/8", "六八拍民谣：木吉他扫弦，手鼓与小提琴长音", 20261112, 450, true, {1}, 0, {}, {}, {}, {}};
  // The strokes fall on steps 0, 2, 3 and 5, ticks 0, 192, 288 and 480, so both dotted beats are
  // struck. The first two grooves can share the part because each has two bars.
  const Part strum = Keys(2, 25, 84, 40, "G3+C4+E4+G4", "x.xx.x | x.xx.x", 80);
  // The bass line "x--x-- | x--x.x" has five strikes for five pitches. The dot after E2 cuts it to
  // one step and leaves room for G2 on the last eighth, tick 1056 of 1152, as a lead back to C2.
  s.grooves = {
      {2,
       {{Kick, "x..... | x....."}, {Snare, "...x.. | ...x.."}, {HatC, "xoo xoo | xoo xoo"}},
       {Bass(32, "C2 G1 | C2 G1", "x--x-- | x--x--", 90), strum}},
      {2,
       {{Kick, "x..x.. | x....x"}, {Snare, "...x.. | ...x.."}, {Tamb, "x.xx.x | x.xx.x"}},
       {Bass(32, "C2 G1 | C2 E2 G2", "x--x-- | x--x.x", 90), strum, Keys(3, 110, 60, 96, "G4+C5", "x----- | x-----", 96)}},
      {2,
       {{Kick, "x..x.. | x..x.x"}, {Snare, "...X.. | ...X.."}, {Crash, "x..... | ......"}, {Ride, "x.xx.x | x.xx.x"}},
       {Bass(32, "C2 G1 | C2 E2 G2", "x--x-- | x--x.x", 90), Keys(2, 25, 88, 40, "G3+C4+E4+G4", "xxxxxx | xxxxxx", 80),
        Keys(3, 110, 66, 96, "E5+G5", "x----- | x-----", 96), Keys(4, 48, 58, 80, "C4+G4+E5", "x----- | x-----", 97)}},
  };
  // The guitar stops after step 3 in the first two fills and leaves the last two eighths to the
  // drums. The third keeps all six strokes under the rising snare.
  s.fills = {
      {1,
       {{Kick, "x....."}, {Snare, "...xxx"}},
       {Bass(32, "C2 G1", "x--x--", 90), Keys(2, 25, 84, 40, "G3+C4+E4+G4", "x.xx..", 80)}},
      {1,
       {{Kick, "x....."}, {Snare, "...x.."}, {TomHigh, "....x."}, {TomFloor, ".....x"}},
       {Bass(32, "C2 E2 G2", "x--x.x", 90), Keys(2, 25, 84, 40, "G3+C4+E4+G4", "x.xx..", 80),
        Keys(3, 110, 60, 96, "G4+C5", "x-----", 96)}},
      {1,
       {{Crash, "x....."}, {Kick, "x..x.."}, {Snare, "..xxxX"}},
       {Bass(32, "C2 G1", "x--x--", 90), Keys(2, 25, 88, 40, "G3+C4+E4+G4", "xxxxxx", 80),
        Keys(3, 110, 66, 96, "E5+G5", "x-----", 96), Keys(4, 48, 58, 80, "C4+G4+E5", "x-----", 97)}},
  };
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

// A slow 6/8. At tempo 84 the division gives 714285.71, which Build rounds to 714286.
StyleDef Ballad68() {
  StyleDef s{4002, kMeter68, 84, "抒情 6/8", "六八拍慢歌：钢琴三连音分解和弦与温暖的弦乐", 20261113, 470, false, {15}, 0, {}, {}, {}, {}};
  // One pitch for each eighth of the bar. Both the two-bar grooves and the one-bar fills therefore
  // begin their bars on C3.
  const char* arp = "C3 G3 C4 E4 C4 G3";
  // The first two grooves run the arpeggio. The third repeats one block chord on every eighth,
  // since a single token serves all the strikes.
  s.grooves = {
      {2,
       {{Kick, "x..... | x....."}, {Stick, "...x.. | ...x.."}, {HatC, "xoo xoo | xoo xoo"}},
       {Bass(33, "C2 | C2", "x----- | x-----", 94, 96), Keys(2, 0, 82, 56, arp, "xxxxxx | xxxxxx", 96)}},
      {2,
       {{Kick, "x....x | x....."}, {Snare, "...x.. | ...x.."}, {HatC, "xoo xoo | xoo xoo"}},
       {Bass(33, "C2 G1 | C2 E2", "x--x-- | x--x--", 94, 96), Keys(2, 0, 82, 56, arp, "xxxxxx | xxxxxx", 96),
        Keys(3, 48, 58, 84, "C4+G4+E5", "x----- | x-----", 97)}},
      {2,
       {{Kick, "x....x | x..x.."}, {Snare, "...X.. | ...X.."}, {Crash, "x..... | ......"}, {Ride, "xxxxxx | xxxxxx"}},
       {Bass(33, "C2 G1 | C2 E2", "x--x-- | x--x--", 94, 100), Keys(2, 0, 86, 56, "E4+G4+C5", "xxxxxx | xxxxxx", 80),
        Keys(3, 48, 66, 84, "C4+G4+C5+E5", "x----- | x-----", 97), Keys(4, 52, 56, 30, "G4+C5", "x----- | x-----", 97)}},
  };
  // The first fill keeps the stick on the second dotted beat and adds two soft snare strokes after
  // it. The other two bring in toms or a crash.
  s.fills = {
      {1,
       {{Kick, "x....."}, {Stick, "...x.."}, {Snare, "....oo"}},
       {Bass(33, "C2 G1", "x--x--", 94, 96), Keys(2, 0, 82, 56, arp, "xxxxxx", 96)}},
      {1,
       {{Kick, "x....."}, {Snare, "...x.."}, {TomMid, "....x."}, {TomFloor, ".....x"}},
       {Bass(33, "C2 E2 G2", "x--x-x", 94, 96), Keys(2, 0, 82, 56, arp, "xxxxxx", 96),
        Keys(3, 48, 58, 84, "C4+G4+E5", "x-----", 97)}},
      {1,
       {{Crash, "x....."}, {Kick, "x..x.."}, {Snare, "..oxxX"}},
       {Bass(33, "C2 G1", "x--x--", 94, 100), Keys(2, 0, 86, 56, "E4+G4+C5", "xxxxxx", 80),
        Keys(3, 48, 66, 84, "C4+G4+C5+E5", "x-----", 97), Keys(4, 52, 56, 30, "G4+C5", "x-----", 97)}},
  };
  s.intros = {kIntroShort, kIntroLong};
  s.outros = {kOutroShort, kOutroLong};
  return s;
}

}  // namespace

// Appends the six definitions and leaves what the list already holds. Nothing is rendered here, so
// a wrong note name or grid character shows up only when Build runs on the style.
void AddOtherMeterStyles(std::vector<StyleDef>& out) {
  out.push_back(Waltz());
  out.push_back(FolkWaltz());
  out.push_back(March());
  out.push_back(Polka());
  out.push_back(Folk68());
  out.push_back(Ballad68());
}

}  // namespace starterstyles
