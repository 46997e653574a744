// Input monitoring: with it on, the input of a take and of the record test is heard on the
// playback output; with it off, it is not. The input is a WAVE file; the output is read as its
// level on the dummy device.
#include <filesystem>

#include "EngineApi.h"

namespace {

class Monitoring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Api().module, nullptr);
    a = &Api();
    a->MM_Stop();
    a->MM_ResetProject();
    a->MM_SetTempo(240);  // a bar a second
    a->MM_SetTimeSignature(0);
    a->MM_SetRecordAutoAdjust(0);
    a->MM_SetStreamVolume(MM_STREAM_RECORD, 1.0f);
    a->MM_SetStreamVolume(MM_STREAM_PLAYBACK, 1.0f);
    dir = TempDir();
    win = CreateMessageWindow();
    // Four seconds of a steady tone of peak 0.3.
    input = dir + "/voice.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> v(44100 * 4 * 2);
    for (size_t i = 0; i < v.size() / 2; ++i) v[2 * i] = v[2 * i + 1] = (i / 50) % 2 ? 0.3f : -0.3f;
    sf_writef_float(f, v.data(), sf_count_t(v.size() / 2));
    sf_close(f);
    setenv("HARMORA_RECORD_WAVE", input.c_str(), 1);
  }
  void TearDown() override {
    a->MM_Stop();
    a->MM_SetRecordMoniter(0);
    a->MM_SetRecordAutoAdjust(1);
    unsetenv("HARMORA_RECORD_WAVE");
    DestroyMessageWindow(win);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The loudest output peak seen over a while.
  double OutputPeak(int ms) {
    uint32_t most = 0;
    for (int i = 0; i < ms / 10; ++i) {
      uint32_t v = uint32_t(a->MM_GetStreamVolume(MM_STREAM_OUTPUT_LEVEL));
      most = std::max({most, MM_LEVEL_UPPER(v), MM_LEVEL_LOWER(v)});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return most / 32767.0;
  }

  EngineApi* a = nullptr;
  std::string dir, input;
  HWND win = 0;
};

TEST_F(Monitoring, ATakeIsHeardOnlyWhenMonitored) {
  for (int on : {1, 0}) {
    a->MM_SetRecordMoniter(on);
    ASSERT_EQ(a->MM_AudioRecord(win, 0, 0.0, -1.0, -1.0, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the count-in bar
    double peak = OutputPeak(400);
    if (on) EXPECT_NEAR(peak, 0.3, 0.01) << "the input is in the output mix";
    else EXPECT_EQ(peak, 0.0) << "nothing else plays after the count-in";
    EXPECT_NEAR(MM_LEVEL_UPPER(uint32_t(a->MM_GetStreamVolume(MM_STREAM_INPUT_LEVEL))) / 32767.0, 0.3, 0.01);
    a->MM_Stop();
    EXPECT_EQ(WaitFor(win, UM_RECORD_FINISHED, 1000).message, unsigned(UM_RECORD_FINISHED));
    EXPECT_GT(a->MM_AudioGetLength(0), 0.0);  // the take itself is kept either way
  }
}

TEST_F(Monitoring, TheRecordTestIsHeardWhenMonitoredAndFollowsTheRecordVolume) {
  a->MM_SetRecordMoniter(1);
  ASSERT_EQ(a->MM_RecordTest(win), 0);
  EXPECT_NEAR(OutputPeak(300), 0.3, 0.01);
  a->MM_SetStreamVolume(MM_STREAM_RECORD, 0.5f);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NEAR(OutputPeak(300), 0.15, 0.01);
  a->MM_SetRecordMoniter(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(OutputPeak(300), 0.0);
  EXPECT_GT(a->MM_GetStreamVolume(MM_STREAM_INPUT_LEVEL), 0);  // still measured
  a->MM_SetRecordMoniter(1);
  a->MM_Stop();  // ends the record test: nothing is heard any more
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(OutputPeak(300), 0.0);
}

}  // namespace
