// Melodies for the analysis tests, written note by note.
#pragma once
#include "KeyscopeFixture.h"

namespace ks {

// A 16-bar song in C major, 4/4: phrase A, its answer B ending on a whole C, A again, and an
// answer C whose first bar repeats B's (so bars 8 to 12 repeat bars 0 to 4 and nothing else
// repeats the opening).
inline Melody FolkSong() {
  Melody a = Notes(MA_METER_4_4, {{C4, k4}, {E4, k4}, {G4, k4}, {E4, k4},  //
                                  {F4, k4}, {A4, k4}, {G4, k2},            //
                                  {E4, k4}, {D4, k4}, {C4, k4}, {E4, k4},  //
                                  {D4, k2d}, {R, k4}});
  Melody b = Notes(MA_METER_4_4, {{C4, k4}, {E4, k4}, {G4, k4}, {C5, k4},  //
                                  {A4, k4}, {F4, k4}, {G4, k2},            //
                                  {E4, k4}, {D4, k4}, {E4, k4}, {D4, k4},  //
                                  {C4, k1}});
  Melody c = Notes(MA_METER_4_4, {{C4, k4}, {E4, k4}, {G4, k4}, {C5, k4},  //
                                  {A4, k4}, {F4, k4}, {G4, k4}, {E4, k4},  //
                                  {D4, k4}, {E4, k4}, {D4, k4}, {B3, k4},  //
                                  {C4, k1}});
  Melody m;
  m.Append(a).Append(b).Append(a).Append(c);
  return m;
}

// An 8-bar waltz in G major, 3/4, ending on a long G.
inline Melody Waltz() {
  return Notes(MA_METER_3_4, {{G4, k4}, {B4, k4}, {D5, k4},   //
                              {C5, k2}, {A4, k4},             //
                              {B4, k4}, {G4, k4}, {B4, k4},   //
                              {A4, k2d},                      //
                              {G4, k4}, {B4, k4}, {D5, k4},   //
                              {E5, k2}, {C5, k4},             //
                              {B4, k4}, {A4, k4}, {Fs4, k4},  //
                              {G4, k2d}});
}

// An 8-bar march in F major, 2/4, eighths and quarters.
inline Melody March() {
  return Notes(MA_METER_2_4, {{F4, k8}, {A4, k8}, {C5, k4},   //
                              {A4, k8}, {F4, k8}, {C5, k4},   //
                              {As4, k8}, {A4, k8}, {G4, k4},  //
                              {E4, k4}, {C4, k4},             //
                              {F4, k8}, {A4, k8}, {C5, k4},   //
                              {D5, k8}, {C5, k8}, {As4, k4},  //
                              {A4, k8}, {G4, k8}, {E4, k4},   //
                              {F4, k2}});
}

// An 8-bar jig in D major, 6/8 (three beats of a quarter's ticks), in triplet eighths.
inline Melody Jig() {
  Melody m;
  m.meter = MA_METER_6_8;
  const int8_t bars[8][3] = {{D4, Fs4, A4}, {D5, A4, Fs4}, {G4, B4, D5}, {A4, Fs4, D4},
                             {D4, Fs4, A4}, {B4, G4, E4},  {A4, Cs5, E5}, {D5, D5, D5}};
  for (auto& bar : bars)
    for (int8_t p : bar) m.Add({p, p, p}, k8t);
  return m;
}

// An 8-bar melody in A minor, 4/4, with a clear cadence E to A at its end.
inline Melody MinorSong() {
  return Notes(MA_METER_4_4, {{A4, k4}, {C5, k4}, {E5, k4}, {C5, k4},   //
                              {D5, k4}, {C5, k4}, {B4, k2},             //
                              {C5, k4}, {B4, k4}, {A4, k4}, {C5, k4},   //
                              {B4, k2d}, {R, k4},                       //
                              {A4, k4}, {C5, k4}, {E5, k4}, {A5, k4},   //
                              {F5, k4}, {E5, k4}, {D5, k2},             //
                              {C5, k4}, {B4, k4}, {Gs4, k4}, {B4, k4},  //
                              {A4, k1}});
}

// Three beats of rest, then a 9-bar tune in C major, 4/4: the first bar is a pickup bar.
inline Melody PickupSong() {
  Melody m = Notes(MA_METER_4_4, {{R, k2d}, {G4, k4}});
  m.Append(Notes(MA_METER_4_4, {{C5, k4}, {B4, k4}, {A4, k4}, {G4, k4},  //
                                {A4, k4}, {F4, k4}, {D4, k2},            //
                                {E4, k4}, {G4, k4}, {C5, k4}, {E5, k4},  //
                                {D5, k2d}, {G4, k4},                     //
                                {C5, k4}, {B4, k4}, {A4, k4}, {G4, k4},  //
                                {A4, k4}, {F4, k4}, {D4, k2},            //
                                {E4, k4}, {D4, k4}, {G4, k4}, {B4, k4},  //
                                {C5, k1}}));
  return m;
}

// One 4-bar phrase in C major, 4/4, played `times` times.
inline Melody RepeatedPhrase(int times) {
  Melody phrase = Notes(MA_METER_4_4, {{C4, k4}, {D4, k4}, {E4, k4}, {C4, k4},  //
                                       {F4, k4}, {E4, k4}, {D4, k2},            //
                                       {G4, k8}, {A4, k8}, {G4, k8}, {F4, k8}, {E4, k4}, {C4, k4},
                                       {D4, k4}, {B3, k4}, {C4, k2}});
  Melody m;
  for (int i = 0; i < times; ++i) m.Append(phrase);
  return m;
}

}  // namespace ks
