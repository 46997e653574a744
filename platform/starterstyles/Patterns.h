// The pattern notation the starter styles are written in, and the builder that turns a style
// written in it into style objects, style data and the information record.
//
// Rhythm grids: one character a step, spaces and '|' only for the eye.
//   'X' accent, 'x' normal, 'o' soft, 'g' ghost: a hit; '-' holds the hit before; '.' rest.
// The grid covers the whole pattern, so its step is the pattern length over the step count.
// Pitched voices take one token of their pitch list per hit, in turn and cycling: a token is a
// note name with octave ("C2", "F#3", "Bb4", C4 = 60) or several joined by '+' ("C4+E4+G4").
// Every accompaniment pattern is written over a C major chord; its minor version is made by
// flattening thirds and sevenths unless the part writes its own minor voices.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "StarterStyles.h"

namespace starterstyles {

// General MIDI drum notes.
enum Drum : uint8_t {
  Kick = 36, Stick = 37, Snare = 38, Clap = 39, SnareE = 40, TomFloor = 41, HatC = 42, TomLow = 45,
  HatP = 44, HatO = 46, TomMid = 47, TomHigh = 50, Crash = 49, Ride = 51, Bell = 53, Tamb = 54,
  Splash = 55, Cowbell = 56, Crash2 = 57, BongoH = 60, BongoL = 61, CongaMute = 62, CongaH = 63,
  CongaL = 64, TimbH = 65, Cabasa = 69, Shaker = 70, Clave = 75, BlockH = 76, BlockL = 77,
  Triangle = 81
};

struct DrumLine {
  uint8_t note;
  std::string rhythm;
};

struct Voice {
  std::string pitches;
  std::string rhythm;
  int gate = 90;  // percent of the held length that sounds
};

struct Part {
  uint8_t channel;
  uint8_t program;
  uint8_t volume;
  uint8_t pan;
  Role role;
  std::vector<Voice> voices;
  std::vector<Voice> minor;  // empty: made from the major voices
};

// One accompaniment or fill pattern over C.
struct Groove {
  int bars = 1;
  std::vector<DrumLine> drums;
  std::vector<Part> parts;
};

// An intro or outro: a chord plan per bar over C ("C", "Am", "G7", two chords in a bar as
// "F G"), played by a groove; an intro's last bar plays the fill, an outro plays the fill in
// its last bar but one and ends on a held tonic with a crash.
struct Phrase {
  std::vector<std::string> major;
  std::vector<std::string> minor;
  int groove = 0;  // which accompaniment groove plays the body
  int fill = 0;    // which fill plays the turn
};

struct StyleDef {
  uint32_t id;
  MeterIndex meter;
  int16_t tempo;
  const char* name;
  const char* description;
  uint32_t date;
  int16_t score;
  bool recommended;
  std::vector<uint8_t> genres;  // genre codes, at most four
  uint8_t drumKit;
  std::vector<Groove> grooves;  // accompaniment segments 0, 1, ...
  std::vector<Groove> fills;    // fill segments 0, 1, ...
  std::vector<Phrase> intros;   // intro segments 0, 1, ... (major and minor each)
  std::vector<Phrase> outros;
};

// Builds the catalogue entry of a style; throws std::logic_error on a pattern that does not fit.
StarterStyle Build(const StyleDef& def);

// The style definitions, by meter family.
void AddCommonTimeStyles(std::vector<StyleDef>& out);
void AddOtherMeterStyles(std::vector<StyleDef>& out);

// Ticks of a bar and of a beat for a meter.
int BarTicks(MeterIndex meter);
int BeatTicks(MeterIndex meter);

}  // namespace starterstyles
