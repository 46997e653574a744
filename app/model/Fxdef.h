// The catalogue of the ten built-in effect kinds (names, parameters with their ranges,
// presets) and the handing of a track's effect chain to the engine. Kinds 0 to 8 are their own
// catalogue index, kind 256 (pitch shift) is index 9; 0x10000 + n is VST effect n of
// VstEffectList. Texts are UTF-8. User-interface thread.
#pragma once
#include <cstdint>

namespace model {

struct tagAudioFx;

constexpr int kEffectKinds = 10;
constexpr int kMaxEffectParams = 6;
constexpr int32_t EFFECT_KIND_ECHO = 0;
constexpr int32_t EFFECT_KIND_DISTORTION = 1;
constexpr int32_t EFFECT_KIND_ROTATION = 2;
constexpr int32_t EFFECT_KIND_REVERB = 3;
constexpr int32_t EFFECT_KIND_COMPRESSOR = 4;
constexpr int32_t EFFECT_KIND_AUTO_WAH = 5;
constexpr int32_t EFFECT_KIND_CHORUS = 6;
constexpr int32_t EFFECT_KIND_EQUALISER = 7;
constexpr int32_t EFFECT_KIND_PHASER = 8;
constexpr int32_t EFFECT_KIND_PITCH_SHIFT = 256;
constexpr int32_t EFFECT_KIND_VST = 0x10000;

struct EffectRange {
  float minimum;
  float maximum;
};

// By catalogue index.
extern const char* const EffectNames[kEffectKinds];
extern const char* const EffectPresetNames[kEffectKinds][3];  // "" ends a row
extern const char* const EffectParamNames[kEffectKinds][kMaxEffectParams];
extern const EffectRange EffectRanges[kEffectKinds][kMaxEffectParams];
extern const int32_t EffectKindOrder[kEffectKinds];  // catalogue index -> kind

// The catalogue index of a built-in kind, -1 for any other.
int EffectIndexOfKind(int32_t kind);
bool IsBuiltinEffect(int32_t kind);
// 1 for distortion, 3 for every other value.
int EffectPresetCount(int32_t kind);
// The kind's parameter count; 0 for VST and unknown kinds.
int EffectParamCount(int32_t kind);
// Writes preset 0-2 of the kind into params (EffectParamCount values); the echo's delays come
// from the song clock. Outside 0-2 only the values all three presets share are written.
void EffectPreset(int32_t kind, int preset, float* params);
// min + (max - min) x percent / 100, and back (truncated), for parameter param of catalogue
// row index; no clamping.
float EffectPercentToValue(int index, int param, int percent);
int EffectValueToPercent(int index, int param, float value);

// Empties the track's chain, last first, deleting each from the engine too with engineToo.
void RemoveAllEffects(int track, bool engineToo);
// Appends the record's effect to the engine's chain of the track at position index and sends
// its parameters and on/off; 0 when the engine took it, else its code (nonzero, and the engine
// is not asked, for a VST kind outside VstEffectList or a built-in record with another count
// than its kind's). The model is not touched.
int AddEffectToEngine(int track, int index, const tagAudioFx* record);
// The chain becomes the default reverb (preset 1) when the track holds audio, else empty.
void AddDefaultReverb(int track, bool engineToo);
// Hands the whole chain to the engine and drops each record the engine refuses.
void ApplyAudioTrackEffects(int track);

}  // namespace model
