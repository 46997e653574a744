/*
 * Checks the effect chain of an audio track: the preset values and tables behind it, and how its
 * records are passed to the engine. The echo presets are worked out from global clock values, so a
 * test sets these first. The remaining tests put records into a chain, apply it and compare the
 * recorded engine calls with what is left in the chain. A record the engine turns down or that
 * fails the checks before it is taken out, so chain and engine keep the same numbering.
 */
#include "ModelFixture.h"
#include "Vcl.h"

namespace {

class EffectTest : public ModelTest {
 protected:
  void SetUp() override {
    // The base setup must run first, as it provides the track 0 that is used next.
    ModelTest::SetUp();
    SongAudio->tracks[0]->bars.push_back(new tagWaveBar);
    NewAudioTrack(2, false);
  }
  // Sets the clock globals together, since the bar length follows from the others: 4 beats at
  // tempo 120 give 4 * 60000 / 120 = 2000 ms.
  static void Clock(int meter, int tempo) {
    const int barBeats[4] = {4, 3, 2, 3}, meterBeats[4] = {4, 3, 2, 2};
    ::SongMeter = MeterIndex(meter);
    ::SongTempo = tempo;
    ::BarBeats = barBeats[meter];
    ::MeterBeats = meterBeats[meter];
    ::MsPerBar = ::BarBeats * 60000.0 / tempo;
  }
  static std::string Echo(int preset) {
    // Filled with -1 so that a value the preset does not write shows up in the text.
    float p[4] = {-1, -1, -1, -1};
    EffectPreset(EFFECT_KIND_ECHO, preset, p);
    char s[64];
    std::snprintf(s, sizeof s, "%g %g %g/%g", p[0], p[1], p[2], p[3]);
    return s;
  }
  std::vector<tagAudioFx*>& Chain(int track = 1) { return SongAudio->tracks[size_t(track)]->effects; }
};

TEST_F(EffectTest, EchoDelaysFollowTheClock) {
  struct Case {
    int meter, tempo;
    const char* presets[3];
  };
  const Case cases[] = {
      {0, 120, {"20 6 250/250", "20 6 250/500", "20 6 500/1000"}},
      {3, 120, {"20 6 250/250", "20 6 250/750", "20 6 750/1500"}},
      {0, 40, {"20 6 750/750", "20 6 750/1500", "20 6 1500/3000"}},
      {3, 40, {"20 6 750/750", "20 6 750/2250", "20 6 2000/4500"}},  // the left delay stops at 2000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "meter " << c.meter << " tempo " << c.tempo);
    Clock(c.meter, c.tempo);
    // In the second preset the right delay is the bar divided by MeterBeats. Meter 3 at tempo 120
    // has a bar of 1500 ms, and 1500 / 2 = 750.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(Echo(p), c.presets[p]);
  }
  // Outside 0-2 only what every preset shares is written.
  EXPECT_EQ(Echo(5), "20 6 -1/-1");
}

TEST_F(EffectTest, PresetValues) {
  struct Case {
    int32_t kind;
    int preset;
    std::vector<float> values;
  };
  const Case cases[] = {
      {1, 2, {-60, 60, 6466, 1327, 7080}},
      {2, 2, {2.28f}},
      {3, 1, {0, -21, 1573, 0.001f}},
      {4, 2, {15, -15, 2, 10, 200}},
      {5, 1, {0.5f, 1.5f, 0.5f, 5, 5.3f, 50}},
      {6, 0, {25, 10, 10, 1.1f, 10}},
      {7, 1, {932, 20, 6}},
      {8, 2, {0.999f, 0.999f, 0.6f, 1, 4, 60}},
      {256, 1, {-12}},
      {256, 7, {0}},
      {1, 9, {-60, 60, 6466, 1327, 7080}},
      {3, -1, {0, -7, -7, 0.001f}},
      {8, 3, {0.999f, 0.999f, -7, 1, -7, -7}},
      {2, 4, {-7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " preset " << c.preset);
    // The count is checked first because EffectPreset writes into an array of just this size.
    ASSERT_EQ(EffectParamCount(c.kind), int(c.values.size()));
    // A value still at -7 was not written. An unknown preset may thus fill part of the array, as
    // kind 3 with preset -1 does.
    std::vector<float> p(c.values.size(), -7);
    EffectPreset(c.kind, c.preset, p.data());
    EXPECT_EQ(p, c.values);
  }
}

TEST_F(EffectTest, Catalogue) {
  const int counts[] = {4, 5, 1, 4, 5, 6, 5, 3, 6};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(EffectParamCount(k), counts[k]);
  EXPECT_EQ(EffectParamCount(256), 1);
  EXPECT_EQ(EffectParamCount(0x10000), 0);
  // 9 is no kind, though it is the place of kind 256 in the tables checked below.
  EXPECT_EQ(EffectParamCount(9), 0);
  EXPECT_EQ(EffectPresetCount(1), 1);
  EXPECT_EQ(EffectPresetCount(0x10003), 3);
  EXPECT_STREQ(EffectNames[9], "变调");
  EXPECT_STREQ(EffectPresetNames[7][2], "听筒");
  EXPECT_STREQ(EffectPresetNames[1][1], "");
  EXPECT_STREQ(EffectParamNames[4][1], "阀值");
  EXPECT_EQ(EffectKindOrder[9], 256);
  // The range ends at 3000, so 1573 is 52.4 percent and the fraction is dropped.
  EXPECT_EQ(EffectValueToPercent(3, 2, 1573), 52);
  EXPECT_EQ(EffectValueToPercent(3, 2, 0.001f), 0);
  EXPECT_EQ(EffectValueToPercent(3, 2, 3000), 100);
  EXPECT_EQ(EffectValueToPercent(0, 5, 1), 0);  // a parameter the kind does not have
  EXPECT_FLOAT_EQ(EffectPercentToValue(4, 0, 25), -30);
  // Here 9 is the place in the tables and not the kind, so this reads the entry of kind 256.
  EXPECT_FLOAT_EQ(EffectPercentToValue(9, 0, 100), 36);
}

TEST_F(EffectTest, TheEngineRefusesTheSecondRecord) {
  Chain().push_back(NewAudioFx(3, 1, 0, 4, nullptr));
  Chain().push_back(NewAudioFx(0, 0, 0, 4, nullptr));
  Chain().push_back(NewAudioFx(2, 0, 0, 1, nullptr));
  // The engine accepts the first and third record and answers the second with an error.
  Engine().addFxAnswers = {0, 7, 0};
  ApplyAudioTrackEffects(1);
  // No values follow the refused record, and the third takes number 1 instead of 2, its place once
  // the second has left the chain.
  EXPECT_EQ(Engine().Join(),
            "AudioAddFx(1,3,null,0,0) AudioSetFxParam(1,0,[0,0,0,0]) AudioAddFx(1,0,null,0,0) "
            "AudioAddFx(1,2,null,0,0) AudioSetFxParam(1,1,[0])");
  ASSERT_EQ(Chain().size(), 2u);
  EXPECT_EQ(Chain()[0]->kind, 3);
  EXPECT_EQ(Chain()[1]->kind, 2);
}

TEST_F(EffectTest, SwitchedOffRecords) {
  float values[4] = {1, 2, 3, 4};
  AddVstEffect(0x5157, {10, 20, 30});
  std::unique_ptr<tagAudioFx> builtin(NewAudioFx(0, 0, 1, 4, values));
  // Kinds from 0x10000 on name a plug-in by its place in the list, and preset 2 picks the third
  // program, 30.
  std::unique_ptr<tagAudioFx> vst(NewAudioFx(0x10000, 2, 1, 2, values));
  EXPECT_EQ(AddEffectToEngine(1, 0, builtin.get()), 0);
  EXPECT_EQ(AddEffectToEngine(1, 1, vst.get()), 0);
  // The built-in effect is just switched off, while the plug-in gets its values before it is
  // switched off.
  EXPECT_EQ(Engine().Join(),
            "AudioAddFx(1,0,null,0,0) AudioSetFxParam(1,0,off) AudioAddFx(1,65536,vst,30,0) "
            "AudioSetFxParam(1,1,[1,2]) AudioSetFxParam(1,1,off)");
  // Releasing the record first keeps the unique_ptr from deleting what FreeAudioFx has already
  // freed.
  FreeAudioFx(builtin.release());
  FreeAudioFx(vst.release());
}

TEST_F(EffectTest, TheHourglassShowsWhileTheEngineWorks) {
  ASSERT_NE(Screen, nullptr);
  TCursor during = crDefault;
  // The cursor is read from inside the engine call, as it is back to the default by the time the
  // function returns.
  Engine().onAddFx = [&] { during = Screen->Cursor(); };
  std::unique_ptr<tagAudioFx> fx(NewAudioFx(2, 0, 0, 1, nullptr));
  AddEffectToEngine(1, 0, fx.get());
  EXPECT_EQ(during, crHourGlass);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  FreeAudioFx(fx.release());
}

// A record the engine or the effect dialog would read wrongly never reaches the engine.
TEST_F(EffectTest, RecordsThatDoNotFitAreRefused) {
  AddVstEffect(1, {});
  Chain().push_back(NewAudioFx(0x10001, -1, 0, 0, nullptr));  // no such plug-in
  Chain().push_back(NewAudioFx(3, 1, 0, 2, nullptr));         // reverb takes four values
  Chain().push_back(NewAudioFx(0x10000, 4, 0, 0, nullptr));   // a program the plug-in lacks
  EXPECT_NE(AddEffectToEngine(1, 0, Chain()[0]), 0);
  EXPECT_NE(AddEffectToEngine(1, 0, Chain()[1]), 0);
  EXPECT_TRUE(Engine().calls.empty());
  ApplyAudioTrackEffects(1);
  // Applying the chain drops the first two records. The third is kept although its program does
  // not exist, and program 0 is sent for it.
  ASSERT_EQ(Chain().size(), 1u);
  EXPECT_EQ(Chain()[0]->kind, 0x10000);
  // On, without values: nothing more to send (null and 0 would switch it off).
  EXPECT_EQ(Engine().Join(), "AudioAddFx(1,65536,vst,0,0)");
}

TEST_F(EffectTest, DefaultReverbAndRemoval) {
  Chain().push_back(NewAudioFx(0, 0, 0, 4, nullptr));
  Chain().push_back(NewAudioFx(2, 0, 0, 1, nullptr));
  AddDefaultReverb(1, true);
  // The old effects leave from the last to the first, so the numbers of those remaining stay
  // valid, and then the reverb becomes number 0.
  EXPECT_EQ(Engine().Join(),
            "AudioMoveFx(1,1,-1) AudioMoveFx(1,0,-1) AudioAddFx(1,3,null,0,0) "
            "AudioSetFxParam(1,0,[0,-21,1573,0.001])");
  ASSERT_EQ(Chain().size(), 1u);
  EXPECT_EQ(Chain()[0]->kind, 3);
  EXPECT_EQ(Chain()[0]->preset, 1);
  EXPECT_EQ(Chain()[0]->paramCount, 4);
  NewAudioTrack(0, false);
  Chain(2).push_back(NewAudioFx(4, 0, 0, 5, nullptr));
  Engine().Clear();
  // With false the chain is emptied, but no reverb is added and the engine is not called.
  AddDefaultReverb(2, false);
  EXPECT_TRUE(Chain(2).empty());
  EXPECT_TRUE(Engine().calls.empty());
  RemoveAllEffects(1, false);
  EXPECT_TRUE(Chain().empty());
}

}  // namespace
