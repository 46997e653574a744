// The model's tests run without windows and without the engine: the core's engine pointers
// are replaced by a recorder of calls and arguments, and every test starts from an empty song.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "AudioTrack.h"
#include "BaseTrack.h"
#include "Bytes.h"
#include "Compose.h"
#include "Fxdef.h"
#include "Globalunit.h"
#include "MidiTrack.h"
#include "Project.h"
#include "ProjectInput.h"
#include "Startup.h"
#include "Undo.h"

namespace modeltest {

using namespace model;

// What the engine was asked, one line a call, and what it answers to MM_AudioAddFx.
struct EngineLog {
  std::vector<std::string> calls;
  std::deque<int> addFxAnswers;  // 0 when empty
  std::function<void()> onAddFx;
  void Clear() {
    calls.clear();
    addFxAnswers.clear();
    onAddFx = nullptr;
  }
  std::string Join(const char* sep = " ") const {
    std::string s;
    for (const auto& c : calls) s += (s.empty() ? "" : sep) + c;
    return s;
  }
};
EngineLog& Engine();

// Puts the recorder into the core's engine pointers.
void InstallRecorder();

// Bars and stages for the tests.
tagOpusStage* MakeStage(int kind, int bars, int firstRoot = 0, uint8_t key = 0xFF);
tagTrack* MakePart(int32_t styleKind, int32_t styleId, uint8_t srcChannel, uint8_t channel = 0, uint8_t program = 0,
                   uint8_t port = 0xFF, uint8_t group = 0xFF);
// A MIDI track appended to SongMidi with these bytes (the mixing head's others as new).
TMidiTrack* AddMidiTrack(uint8_t group, uint8_t channel, uint8_t port = 0, uint8_t program = 0, uint8_t volume = 100);
// A song of stages of these bar counts (kind 0), through InsertStage.
void MakeSong(const std::vector<int>& bars);
// The range table as "first-last" pairs.
std::string Ranges(const model::TOpus& opus);

// The audio tracks back to one empty track 0, without the engine.
void ResetAudio();
// A track's bars with slot s of bar b = base + b * 1000 + s.
void FillSlots(model::TAudioTrack* t, int base);

// Bytes written to a temporary file and a bounded input over its first `size` bytes.
class FileInput {
 public:
  FileInput(const std::vector<uint8_t>& bytes, size_t size);
  ~FileInput();
  model::ProjectInput& in() { return *in_; }
  long FilePosition() const { return std::ftell(file_); }

 private:
  std::FILE* file_;
  model::ProjectInput* in_;
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A style of the lists with a zeroed information record; owned by the fixture.
  tagProStyle* AddStyle(int32_t kind, int32_t id);
  // A VST effect plug-in of the list with these program numbers; owned by the fixture.
  ::VstPluginRecord* AddVstEffect(int32_t uniqueId, std::vector<int32_t> programs);
  // A main window whose posted messages the test reads.
  void UseMainWindow();
  // The messages posted to it as "0x1523(0)" items.
  std::string PostedMessages();

 private:
  TCustomForm* mainForm_ = nullptr;
};

}  // namespace modeltest

using namespace model;
using namespace modeltest;
