// Every failure the program's callers look at answers what that caller takes as failure: some
// take 0 or more as success, some a count above 0, some only 0, and the device calls read the
// audio library's positive codes.
#include <functional>

#include "EngineApi.h"

namespace {

// The answer 0 is what sets these apart: a success for ZeroOrMore and Zero, a failure for
// AboveZero.
enum class Success { ZeroOrMore, AboveZero, Zero, BassCode };

// Holds the negation of each caller's success test, so true means the caller would notice. An
// answer of -1 is a failure for the first three rules but not for BassCode, and 5 is a failure for
// Zero and BassCode only.
bool TakenAsFailure(Success s, double answer) {
  switch (s) {
    case Success::ZeroOrMore: return answer < 0;
    case Success::AboveZero: return answer <= 0;
    case Success::Zero: return answer != 0;
    case Success::BassCode: {  // a code of the audio library on either side, never negative
      int r = int(answer);
      // Either half of the code may carry the error: 0x00170000 has a zero low half, but its high
      // half is 23. The r > 0 test comes first because -1 & 0xFFFF is 65535 and would otherwise
      // pass for a code.
      return r > 0 && ((r & 0xFFFF) > 0 || (r >> 16) > 0);
    }
  }
  return false;
}

struct FailureCase {
  const char* what;
  Success success;
  // Double lets calls of different return types share one table, and holds a 32-bit int exactly.
  // The lambdas capture the test's locals by reference, so they must run before the test body
  // ends.
  std::function<double()> fail;
};

class FailureAnswers : public EngineTest {};

TEST_F(FailureAnswers, EachAsItsCallerReadsIt) {
  auto file = [&](const char* name, const std::string& text) {
    std::string p = dir + "/" + name;
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return p;
  };
  // The first path is never created, while the other files exist with the wrong content, so
  // opening and parsing fail separately.
  const std::string missing = dir + "/none.sf2", notAFont = file("text.sf2", "not a sound font");
  const std::string notAudio = file("text.wav", "not audio"), notAPlugin = file("text.so", "not a plug-in");
  // Builds one flat block of 256-byte path slots. The default bad index of -1 matches no slot, so
  // all get the good path. With fonts(17, kSoundFont, 5, missing) the block is 4352 bytes and the
  // missing path starts at byte 1280.
  auto fonts = [](int count, const std::string& path, int bad = -1, const std::string& badPath = "") {
    // At least one slot is allocated, so a count of 0 still yields a valid pointer.
    std::vector<char> paths(size_t(std::max(count, 1)) * 256, 0);
    for (int i = 0; i < count; ++i)
      std::snprintf(&paths[size_t(i) * 256], 256, "%s", (i == bad ? badPath : path).c_str());
    return paths;
  };
  auto setFonts = [&](int count, const std::vector<char>& paths) {
    return a->MM_SetDefaultFont(count, reinterpret_cast<const char(*)[256]>(paths.data()));
  };
  // The path fills at most the first 256 bytes, terminator included; the second half stays zero.
  std::vector<char> record(512, 0);
  std::snprintf(record.data(), 256, "%s", notAPlugin.c_str());
  // The track header announces 40 bytes, but only two follow: a delta time of 0 and a note-on
  // status without its note and velocity.
  const std::vector<uint8_t> damaged{'M', 'T', 'r', 'k', 0, 0, 0, 40, 0x00, 0x90};
  char name[80];
  SoundFontPreset mel[128], drums[128];
  // These are shared by several cases as output arguments; size starts at the 16 bytes that buf
  // holds.
  int count = 0, other = 0, size = 16, none = 0;
  uint8_t buf[16];

  // Filling the table calls nothing yet. The cases run later in this order on the same engine, so
  // a new case also meets whatever state the earlier ones leave.
  const FailureCase cases[] = {
      {"MM_SetDefaultFont, a missing font", Success::ZeroOrMore, [&] { return setFonts(1, fonts(1, missing)); }},
      {"MM_SetDefaultFont, a file that is no font", Success::ZeroOrMore, [&] { return setFonts(1, fonts(1, notAFont)); }},
      {"MM_SetDefaultFont, a count of 2", Success::ZeroOrMore, [&] { return setFonts(2, fonts(2, kSoundFont)); }},
      {"MM_SetDefaultFont, a set with a missing slot", Success::Zero,
       [&] { return setFonts(17, fonts(17, kSoundFont, 5, missing)); }},
      {"MM_AudioGetFxParam, no such track", Success::AboveZero, [&] { return a->MM_AudioGetFxParam(9, 0, nullptr, 0); }},
      {"MM_AudioGetFxParam, no such effect", Success::AboveZero, [&] { return a->MM_AudioGetFxParam(0, 3, nullptr, 0); }},
      {"MM_SaveProject, into a missing folder", Success::AboveZero,
       [&] { return a->MM_SaveProject(0, 0, (dir + "/no/song.hpj").c_str()); }},
      {"MM_GetVSTInfo, not a plug-in", Success::AboveZero,
       [&] { return a->MM_GetVSTInfo(notAPlugin.c_str(), name, &count, &size, nullptr, nullptr); }},
      {"MM_GetVSTiPrograms, nothing loaded", Success::AboveZero, [&] { return a->MM_GetVSTiPrograms(0x85, buf, nullptr); }},
      {"MM_GetMelodyNotes, no melody", Success::AboveZero, [&] { return a->MM_GetMelodyNotes(nullptr, nullptr, &none); }},
      {"MM_GetMelodyBars, no melody (the bar count)", Success::AboveZero, [&] {
         // The answer comes back through the pointer. Starting bars at 7 means that a call which
         // leaves it untouched counts as success and fails the case.
         int first = 0, bars = 7;
         a->MM_GetMelodyBars(&first, &bars);
         return bars;
       }},
      {"MM_AudioGetLength, an empty track", Success::ZeroOrMore, [&] { return a->MM_AudioGetLength(0); }},
      {"MM_AudioLoad, no audio file", Success::AboveZero, [&] { return a->MM_AudioLoad(0, 0.0, 0.0, notAudio.c_str()); }},
      {"MM_GetAudioVolume, no such track", Success::AboveZero, [&] { return a->MM_GetAudioVolume(9, 0.0); }},
      {"MM_GetStreamVolume, no such stream", Success::ZeroOrMore, [&] { return a->MM_GetStreamVolume(0x0F); }},
      {"MM_GetFontInfo, a missing font", Success::Zero,
       [&] { return a->MM_GetFontInfo(missing.c_str(), name, &count, mel, &other, drums); }},
      {"MM_LoadVSTi, not a plug-in", Success::Zero, [&] { return a->MM_LoadVSTi(0x85, record.data()); }},
      {"MM_HandleVSTiPreset, nothing loaded", Success::Zero, [&] { return a->MM_HandleVSTiPreset(0x85, &size, buf, 0); }},
      {"MM_LoadCompose, damaged data", Success::Zero,
       [&] { return a->MM_LoadCompose(0, damaged.data(), int(damaged.size()), 0xFF, nullptr); }},
      {"MM_LoadMidiMelody, a missing file", Success::Zero, [&] { return a->MM_LoadMidiMelody(win, (dir + "/none.mid").c_str()); }},
      {"MM_LoadAudio, no audio file", Success::Zero, [&] { return a->MM_LoadAudio(win, notAudio.c_str(), 1, 0, 120); }},
      {"MM_AudioFxProcess, no such track", Success::Zero, [&] { return a->MM_AudioFxProcess(9, 0.0, 1.0, win); }},
      {"MM_AudioAddFx, no such effect kind", Success::Zero, [&] { return a->MM_AudioAddFx(0, 999, nullptr, 0, 0); }},
      {"MM_Play, a track that is not there alone", Success::Zero, [&] { return a->MM_Play(win, 0.0, 0x800 | 9); }},
      {"MM_ShowVSTEditor, no host window", Success::Zero,
       [&] { return a->MM_ShowVSTEditor(win, 0, &count, &other, 0, 0, nullptr); }},
      {"MM_RestartAsioDevice, no ASIO", Success::Zero, [&] { return a->MM_RestartAsioDevice(); }},
      {"MM_AudioRecord, no such track", Success::BassCode, [&] { return a->MM_AudioRecord(win, 9, 0.0, -1.0, -1.0, 0); }},
      {"MM_SetIODevice, no such devices", Success::BassCode, [&] {
         int play = 99, out = -1, rec = 99, in = -1;
         return a->MM_SetIODevice(&play, &out, &rec, &in);
       }},
  };
  for (const FailureCase& c : cases) {
    // Called once and kept, so the message prints the very answer that was judged.
    double answer = c.fail();
    EXPECT_TRUE(TakenAsFailure(c.success, answer)) << c.what << " answered " << answer;
  }

  // What failed changed nothing the next calls rely on.
  int play = -1, out = -1, rec = -1, in = -1;
  // Both checks demand exactly 0, which for the font call is stricter than the 0 or more used in
  // the table.
  EXPECT_EQ(a->MM_SetIODevice(&play, &out, &rec, &in), 0);
  EXPECT_EQ(setFonts(1, fonts(1, kSoundFont)), 0);
}

}  // namespace
