// The project file's tests: a private home (the registry and the user folder), stand-ins for
// the engine's part of the file and the composition library's style backup, instruments in the
// lists, and a writer of files from the layout's tables, independent of the program's writer.
#pragma once
#include <map>
#include <string>
#include <vector>

#include <cmath>

#include "ComposeDriver.h"
#include "Files.h"
#include "ModelFixture.h"
#include "Project.h"

namespace projecttest {

// What the stand-ins were asked and what they answer.
struct ProjectLog {
  std::vector<std::string> calls;
  int saveAppends = 8;      // bytes MM_SaveProject appends ("AMEP" and four more)
  int saveAnswer = 8;       // and what it answers
  int loadVstiAnswer = 0;
  std::vector<uint8_t> vstState;  // MM_HandleVSTiPreset mode 0 gives it, or fails when empty
  std::map<int, double> audioLength;  // MM_AudioGetLength per track; 2.0 when not named
  int nextTempStyle = 1;
  int downloadAnswer = 0;
  std::function<void()> onLoad;  // while the engine reads its part
  bool Called(const std::string& prefix) const;
  std::string Find(const std::string& prefix) const;  // the first call starting so, "" when none
};
ProjectLog& Log();

// The bytes CM_ProjBackupStyle stand-in writes for a style, which its restore recognises.
std::vector<uint8_t> BackupBytes(int32_t kind, int32_t id);

// The layout's fields, written from the tables.
class FileBuilder {
 public:
  hm::ByteWriter w;
  size_t lengthAt = 4;

  // Version, length 0, and for 5.3 on the save kind; then meter, tempo, key and the font name.
  void Header(uint32_t version, int saveKind, uint32_t meter, uint32_t tempo, int32_t key, const std::string& font);
  // Extended fonts (from 5.5), three levels and the mute.
  void Levels(uint32_t version, bool extend, float record, float playback, float accompaniment, bool muted);
  // A stage list: stages of (kind, variant, key, volume, bars as root bytes, parts).
  struct Part {
    int32_t kind, id;
    uint8_t variant, srcChannel, channel, program, srcProgram, volume, srcVolume, port, group;
  };
  struct Stage {
    uint8_t kind, variant, key, volume;
    std::vector<std::vector<uint8_t>> bars;  // 9 bytes each
    std::vector<Part> parts;
  };
  void Stages(uint32_t version, const std::vector<Stage>& stages);
  void U8(uint8_t v) { w.U8(v); }
  void U32(uint32_t v) { w.U32(v); }
  void I32(int32_t v) { w.I32(v); }
  void Bytes(const std::string& s) { w.Bytes(s.data(), s.size()); }
  // The tail: stage preset, layout, tempo given, melody from MIDI.
  void Tail(uint32_t preset, uint32_t layout, bool tempoGiven, bool fromMidi);
  // The length word patched to the size.
  std::vector<uint8_t> Finish();
};

// A bar's nine bytes: four roots from root up, four types 0, the key.
std::vector<uint8_t> Bar(uint8_t root, uint8_t key = 0xFF);

class ProjectTest : public ModelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  std::vector<uint8_t> Bytes(const std::string& path) const;
  void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) const;
  // Instruments of the lists; owned by the fixture.
  SoundFontRecord* AddSoundFont(const char* name);
  ::VstPluginRecord* AddVstInstrument(int32_t uniqueId);
  // An empty song's settings, as the tests begin.
  void EmptySong();
  // Messages posted to a window of the test, "0x507(0)" items.
  std::string Posted(HWND window, uint32_t first = 0x500, uint32_t last = 0x1600);

  std::string folder;
  HWND progress = 0;

 private:
  std::vector<SoundFontRecord*> fonts_;
  std::vector<::VstPluginRecord*> instruments_;
};

}  // namespace projecttest

using namespace projecttest;
