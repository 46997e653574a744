/*
 * Holds the effect tables, turns presets and percentages into parameter values, and carries a
 * track's effect chain from the model to the engine. The tables are parallel arrays, so a kind is
 * first turned into a row by EffectIndexOfKind. AddDefaultReverb empties the chain, fills a record
 * from EffectPreset and hands over to ApplyAudioTrackEffects, which sends the records one by one
 * through AddEffectToEngine. Effects are addressed by position, so the chain in the model and the
 * one in the engine must keep the same order.
 */
#include "Fxdef.h"

#include <algorithm>

#include "AudioTrack.h"
#include "Globalunit.h"

namespace model {

// This and the other tables sized by kEffectKinds share one row order; a new kind needs its row at
// the same index in each of them.
const char* const EffectNames[kEffectKinds] = {"回声", "失真", "旋转", "混响", "压缩",
                                               "哇音", "合唱", "均衡", "移相", "变调"};

const char* const EffectPresetNames[kEffectKinds][3] = {
    {"小", "中", "大"},       {"默认", "", ""},     {"慢", "中", "快"},       {"小", "中", "大"},
    {"小", "中", "大"},       {"小", "中", "大"},   {"小", "中", "大"},       {"喇叭", "电话", "听筒"},
    {"小", "中", "大"},       {"默认", "低八度", "高八度"},
};

const char* const EffectParamNames[kEffectKinds][kMaxEffectParams] = {
    {"干湿比", "反馈", "左延迟", "右延迟", "", ""},
    {"增益", "频率", "波段", "边界", "临界值", ""},
    {"速率", "", "", "", "", ""},
    {"输入增益", "混响比", "混响时间", "混响速率", "", ""},
    {"增益", "阀值", "速率", "启动", "释放", ""},
    {"干声比", "湿声比", "反馈", "速率", "范围", "频率"},
    {"干湿比", "深度", "反馈", "频率", "延迟", ""},
    {"中心点", "波段", "增益", "", "", ""},
    {"干声比", "湿声比", "反馈", "速率", "范围", "频率"},
    {"半音阶", "", "", "", "", ""},
};

// {0, 0} fills the places a kind has no parameter for; EffectValueToPercent answers 0 there.
const EffectRange EffectRanges[kEffectKinds][kMaxEffectParams] = {
    {{0, 100}, {0, 100}, {1, 2000}, {1, 2000}, {0, 0}, {0, 0}},
    {{-60, 0}, {0, 100}, {100, 8000}, {100, 8000}, {100, 8000}, {0, 0}},
    {{0, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{-96, 0}, {-96, 0}, {0.001f, 3000}, {0.001f, 0.999f}, {0, 0}, {0, 0}},
    {{-60, 60}, {-60, 0}, {1, 20}, {0.01f, 1000}, {0.01f, 5000}, {0, 0}},
    {{-2, 2}, {-2, 2}, {-1, 1}, {0.001f, 9.999f}, {0.001f, 9.999f}, {1, 999}},
    {{0, 100}, {0, 100}, {-99, 99}, {0, 10}, {0, 20}, {0, 0}},
    {{80, 16000}, {1, 36}, {-15, 15}, {0, 0}, {0, 0}, {0, 0}},
    {{-2, 2}, {-2, 2}, {-1, 1}, {0.001f, 9.999f}, {0.001f, 9.999f}, {1, 999}},
    {{-36, 36}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
};

const int32_t EffectKindOrder[kEffectKinds] = {0, 1, 2, 3, 4, 5, 6, 7, 8, EFFECT_KIND_PITCH_SHIFT};

namespace {

// Each count equals the number of non-empty names in the same row of EffectParamNames.
// AddEffectToEngine refuses a built-in record with another count, so change both together.
constexpr int kParamCounts[kEffectKinds] = {4, 5, 1, 4, 5, 6, 5, 3, 6, 1};

// The values of presets 0, 1 and 2 of each kind, and which parameters all three share (those
// a preset index outside 0-2 still writes). The echo's delays are filled from the clock.
struct PresetTable {
  float values[3][kMaxEffectParams];
  uint8_t shared;  // bit p: parameter p is the same in every preset
};

// The masks are kept by hand and must follow the values. The reverb's 0b1001 says that parameters
// 0 and 3 (0 and 0.001) agree in all three presets. The echo's mask leaves out the delays although
// their zeros agree, because the clock supplies them.
const PresetTable kPresets[kEffectKinds] = {
    {{{20, 6, 0, 0}, {20, 6, 0, 0}, {20, 6, 0, 0}}, 0b11},
    {{{-60, 60, 6466, 1327, 7080}, {-60, 60, 6466, 1327, 7080}, {-60, 60, 6466, 1327, 7080}}, 0b11111},
    {{{0.2f}, {1.0f}, {2.28f}}, 0},
    {{{0, -44, 1428, 0.001f}, {0, -21, 1573, 0.001f}, {0, -9, 1573, 0.001f}}, 0b1001},
    {{{0, -12, 6, 10, 200}, {8, -13, 4, 10, 200}, {15, -15, 2, 10, 200}}, 0b11000},
    {{{0.5f, 1.5f, 0.5f, 2, 4.3f, 50}, {0.5f, 1.5f, 0.5f, 5, 5.3f, 50}, {0.5f, 1.5f, 0.5f, 5, 4.3f, 500}}, 0b111},
    {{{25, 10, 10, 1.1f, 10}, {50, 10, 25, 1.1f, 16}, {65, 20, 45, 5, 16}}, 0},
    {{{2220, 14, 10}, {932, 20, 6}, {1110, 11, 6}}, 0},
    {{{0.999f, 0.999f, 0, 1, 4, 100}, {0.999f, 0.999f, 0.6f, 1, 4, 40}, {0.999f, 0.999f, 0.6f, 1, 4, 60}}, 0b1011},
    {{{0}, {-12}, {12}}, 0},
};

constexpr float kMaxLeftEchoDelay = 2000;

TAudioTrack* TrackAt(int track) { return SongAudio->Track(track); }

void SetCursor(TCursor cursor) {
  if (Screen) Screen->SetCursor(cursor);
}

}  // namespace

int EffectIndexOfKind(int32_t kind) {
  if (kind >= 0 && kind <= EFFECT_KIND_PHASER) return kind;
  return kind == EFFECT_KIND_PITCH_SHIFT ? 9 : -1;
}

bool IsBuiltinEffect(int32_t kind) { return EffectIndexOfKind(kind) >= 0; }

int EffectPresetCount(int32_t kind) { return kind == EFFECT_KIND_DISTORTION ? 1 : 3; }

int EffectParamCount(int32_t kind) {
  int index = EffectIndexOfKind(kind);
  return index < 0 ? 0 : kParamCounts[index];
}

void EffectPreset(int32_t kind, int preset, float* params) {
  int index = EffectIndexOfKind(kind);
  if (index < 0 || !params) return;
  const PresetTable& table = kPresets[index];
  int count = kParamCounts[index];
  if (kind == EFFECT_KIND_DISTORTION) preset = 0;
  if (kind == EFFECT_KIND_PITCH_SHIFT && (preset < 0 || preset > 2)) preset = 0;
  // With an unknown preset the other parameters keep what the caller had: preset 5 of the reverb
  // writes parameters 0 and 3 and leaves 1 and 2 alone.
  bool known = preset >= 0 && preset <= 2;
  for (int p = 0; p < count; ++p)
    if (known || (table.shared & (1u << p))) params[p] = table.values[known ? preset : 0][p];
  if (kind != EFFECT_KIND_ECHO || !known) return;
  // Beats as the time signature counts them; half a beat is always an eighth note.
  double beat = ::MsPerBar / std::max(::MeterBeats, 1);
  double half = ::SongMeter == 3 ? beat / 3 : beat / 2;
  const double left[3] = {half, half, beat};
  const double right[3] = {half, beat, 2 * beat};
  params[2] = std::min(float(left[preset]), kMaxLeftEchoDelay);
  params[3] = float(right[preset]);
}

float EffectPercentToValue(int index, int param, int percent) {
  if (index < 0 || index >= kEffectKinds || param < 0 || param >= kMaxEffectParams) return 0;
  const EffectRange& r = EffectRanges[index][param];
  // For the range -96 to 0, 25 percent gives -96 + 96 x 0.25 = -72.
  return r.minimum + (r.maximum - r.minimum) * (float(percent) / 100.0f);
}

int EffectValueToPercent(int index, int param, float value) {
  if (index < 0 || index >= kEffectKinds || param < 0 || param >= kMaxEffectParams) return 0;
  const EffectRange& r = EffectRanges[index][param];
  // An unused parameter has an empty range, which would divide by zero below.
  if (r.maximum == r.minimum) return 0;
  return int((value - r.minimum) / (r.maximum - r.minimum) * 100);
}

void RemoveAllEffects(int track, bool engineToo) {
  TAudioTrack* t = TrackAt(track);
  if (!t) return;
  while (!t->effects.empty()) {
    // The engine's position is taken from the model's size, so this call must come before
    // pop_back. Going from the end keeps the positions of the remaining effects unchanged.
    if (engineToo) ::MM_AudioMoveFx(track, int(t->effects.size()) - 1, -1);
    FreeAudioFx(t->effects.back());
    t->effects.pop_back();
  }
}

int AddEffectToEngine(int track, int index, const tagAudioFx* record) {
  if (!record) return -1;
  const ::VstPluginRecord* plugin = nullptr;
  int program = 0;
  bool vst = record->kind >= EFFECT_KIND_VST;
  if (vst) {
    // Kind 0x10002 is entry 2 of the list. A preset outside the plug-in's programs leaves program
    // at 0.
    size_t n = size_t(record->kind - EFFECT_KIND_VST);
    if (n >= ::VstEffectList.size()) return -1;
    plugin = ::VstEffectList[n];
    if (record->preset >= 0 && size_t(record->preset) < plugin->programs.size())
      program = plugin->programs[size_t(record->preset)].number;
  } else if (IsBuiltinEffect(record->kind) && record->paramCount != EffectParamCount(record->kind)) {
    return -1;
  }
  // No return may come between here and the reset below, or the hourglass would stay.
  SetCursor(crHourGlass);
  int answer = ::MM_AudioAddFx(track, record->kind, plugin, program, 0);
  if (answer == 0) {
    // A record without values sends none: null with count 0 would switch the effect off.
    if ((!record->off || vst) && record->paramCount > 0 && record->params)
      ::MM_AudioSetFxParam(track, index, record->params, record->paramCount);
    // Sent last: a VST effect that is off first gets its parameters and is then switched off,
    // while a built-in one gets the switch alone.
    if (record->off) ::MM_AudioSetFxParam(track, index, nullptr, 0);
  }
  SetCursor(crDefault);
  return answer;
}

void AddDefaultReverb(int track, bool engineToo) {
  RemoveAllEffects(track, engineToo);
  TAudioTrack* t = TrackAt(track);
  if (!t) return;
  if (!t->bars.empty()) {
    float values[kMaxEffectParams] = {};
    EffectPreset(EFFECT_KIND_REVERB, 1, values);
    t->effects.push_back(NewAudioFx(EFFECT_KIND_REVERB, 1, 0, int16_t(EffectParamCount(EFFECT_KIND_REVERB)), values));
  }
  // Handing over appends to the engine's chain, so it relies on RemoveAllEffects having emptied
  // that chain above with the same engineToo.
  if (engineToo) ApplyAudioTrackEffects(track);
}

void ApplyAudioTrackEffects(int track) {
  TAudioTrack* t = TrackAt(track);
  if (!t) return;
  // The index moves on only after a success, so it stays equal to the next position in the engine.
  // When the second of three records is refused, the third slides to index 1 and is sent as
  // position 1.
  for (size_t i = 0; i < t->effects.size();) {
    if (AddEffectToEngine(track, int(i), t->effects[i]) == 0) {
      ++i;
      continue;
    }
    FreeAudioFx(t->effects[i]);
    t->effects.erase(t->effects.begin() + std::ptrdiff_t(i));
  }
}

}  // namespace model
