// The instrument scans: sound fonts the tests write, asked of the real engine, and the kit's
// plug-ins; a stand-in engine for what real plug-ins cannot show (a "container", more
// instruments than have ids, the scan flag during a scan).
#include <fstream>

#include "Bytes.h"
#include "CoreFixture.h"

namespace {

using namespace core;
namespace fs = std::filesystem;

std::string Bin() {
  const char* b = getenv("HARMORA_BIN");
  return fs::absolute(b ? b : ".").lexically_normal().string();
}

// A sound font as the engine reads it: RIFF "sfbk", INFO with INAM, pdta with a phdr table of
// one record per (name, program, bank) and the closing record.
struct Preset {
  const char* name;
  uint16_t program, bank;
};
void WriteSoundFont(const std::string& path, const std::string& name, std::vector<Preset> presets) {
  auto chunk = [](const char* id, const std::string& body) {
    std::string c(id, 4);
    uint8_t len[4];
    hm::PutLe32(len, uint32_t(body.size()));
    c.append(reinterpret_cast<char*>(len), 4);
    c += body;
    if (body.size() & 1) c += '\0';
    return c;
  };
  std::string inam = name + std::string(1, '\0');
  std::string phdr;
  presets.push_back({"EOP", 0, 0});
  for (const Preset& p : presets) {
    std::string r(38, '\0');
    std::copy(p.name, p.name + std::strlen(p.name), r.begin());
    hm::PutLe16(reinterpret_cast<uint8_t*>(&r[20]), p.program);
    hm::PutLe16(reinterpret_cast<uint8_t*>(&r[22]), p.bank);
    phdr += r;
  }
  std::string body = "sfbk" + chunk("LIST", "INFO" + chunk("INAM", inam)) + chunk("LIST", "pdta" + chunk("phdr", phdr));
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << chunk("RIFF", body);
}
const std::vector<Preset> kBoth = {{"Piano", 0, 0}, {"Standard", 0, 128}};
const std::vector<Preset> kMelodic = {{"Piano", 0, 0}, {"Strings", 48, 0}};

class InstrumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine = hm::LoadModule((Bin() + "/Audiomotor.so").c_str());
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(BindEngineApi(engine), 0);
  }
  static void TearDownTestSuite() {
    hm::FreeModule(engine);
    engine = nullptr;
  }
  void SetUp() override {
    program = home.path + "/program/";
    ProgramFolder = AnsiToWide(program);
    fonts = program + "Fonts/";
    fs::create_directories(fonts);
    DefaultFontName[0] = 0;
    ExtendFont = false;
    ExtFontsDir.clear();
    BindEngineApi(engine);  // a test may have put a stand-in in place
  }
  void TearDown() override {
    FreeSoundFonts();
    FreeVstPlugins();
    VSTPluginsPath.clear();
    VSTiPluginsPath.clear();
    ExtFontsDir.clear();
    ExtendFont = false;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> n;
    for (const SoundFontRecord* r : SoundFontList) n.push_back(r->name);
    return n;
  }
  static hm::ModuleHandle engine;
  coretest::Home home;
  std::string program, fonts;
};
hm::ModuleHandle InstrumentTest::engine = nullptr;

TEST_F(InstrumentTest, FontsAreListedOnceInNameOrderAndTheDefaultIsChosen) {
  WriteSoundFont(fonts + "b.sf2", "Pro default", kBoth);
  WriteSoundFont(fonts + "a.sf2", "Abc", kMelodic);
  WriteSoundFont(fonts + "c.SF2", "Pro default", kBoth);  // the same name again: skipped
  WriteSoundFont(fonts + "zed", "Zed", kBoth);             // no extension: read first
  WriteSoundFont(fonts + ".hidden.sf2", "Hidden", kBoth);
  WriteSoundFont(fonts + "notes.txt", "Text", kBoth);
  WriteSoundFont(fonts + std::string(240, 'L') + ".sf2", "Long", kBoth);  // its path exceeds 255 bytes
  std::ofstream(fonts + "broken.sf2") << "not a sound font";
  ScanSoundFonts();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Abc", "Pro default", "Zed"}));
  EXPECT_EQ(std::string(SoundFontList[1]->path), fonts + "b.sf2");
  EXPECT_EQ(SoundFontList[0]->melodic.size(), 2u);
  EXPECT_TRUE(SoundFontList[0]->drums.empty());
  EXPECT_EQ(SoundFontList[1]->drums.size(), 1u);
  EXPECT_FALSE(ExtendedFontsComplete);
  EXPECT_FALSE(SelectDefaultSoundFont());  // no font of the stored name: "Pro default"
  EXPECT_EQ(DefaultFontIndex, 1);
  EXPECT_STREQ(DefaultFontName, "Pro default");
  std::strcpy(DefaultFontName, "Zed");
  EXPECT_TRUE(SelectDefaultSoundFont());
  EXPECT_EQ(DefaultFontIndex, 2);
}

TEST_F(InstrumentTest, WithoutProDefaultTheFirstFontWithBothKindsElseTheFirst) {
  WriteSoundFont(fonts + "1.sf2", "Alpha", kMelodic);
  WriteSoundFont(fonts + "2.sf2", "Beta", kBoth);
  WriteSoundFont(fonts + "3.sf2", "Gamma", kBoth);
  ScanSoundFonts();
  std::strcpy(DefaultFontName, "Gone");
  EXPECT_FALSE(SelectDefaultSoundFont());
  EXPECT_EQ(DefaultFontIndex, 1);
  EXPECT_STREQ(DefaultFontName, "Beta");
  FreeSoundFonts();
  fs::remove_all(fonts);
  WriteSoundFont(fonts + "1.sf2", "Alpha", kMelodic);
  WriteSoundFont(fonts + "2.sf2", "Delta", {{"Kit", 0, 128}});
  ScanSoundFonts();
  EXPECT_FALSE(SelectDefaultSoundFont());
  EXPECT_EQ(DefaultFontIndex, 0);
  // No font at all: nothing to choose.
  FreeSoundFonts();
  fs::remove_all(fonts);
  ScanSoundFonts();
  EXPECT_TRUE(SoundFontList.empty());
}

TEST_F(InstrumentTest, TheExtendedSetFillsItsSlotsFromTheExtraFolderFirst) {
  std::string extra = home.path + "/extra";
  ExtFontsDir = AnsiToWide(extra);
  for (int slot = 0; slot < 17; ++slot)
    WriteSoundFont(fonts + "ext/slot" + std::to_string(slot) + ".sf2", ExtendedFontNames[slot], kBoth);
  WriteSoundFont(extra + "/ext/piano.sf2", ExtendedFontNames[0], kMelodic);  // wins over the program's
  WriteSoundFont(fonts + "Pro.sf2", "Pro default", kBoth);
  WriteSoundFont(fonts + "A.sf2", "A first", kBoth);
  ScanSoundFonts();
  EXPECT_TRUE(ExtendedFontsComplete);
  ASSERT_EQ(SoundFontList.size(), 19u);
  // Names that sort before the slot names come before them; the slots keep their order.
  EXPECT_EQ(std::string(SoundFontList[0]->name), "A first");
  EXPECT_EQ(std::string(SoundFontList[1]->name), "Pro default");
  EXPECT_EQ(std::string(SoundFontList[2]->path), extra + "/ext/piano.sf2");
  EXPECT_EQ(std::string(SoundFontList[18]->name), ExtendedFontNames[16]);
  EXPECT_EQ(ExtendedFontSlots[17], nullptr);
  ExtendFont = true;
  EXPECT_TRUE(SelectDefaultSoundFont());
  EXPECT_TRUE(ExtendFont);
  // With slot 5 missing only slots 0 to 4 enter the list, and the set is off.
  FreeSoundFonts();
  fs::remove(fonts + "ext/slot5.sf2");
  ScanSoundFonts();
  EXPECT_FALSE(ExtendedFontsComplete);
  EXPECT_EQ(SoundFontList.size(), 7u);
  EXPECT_FALSE(SelectDefaultSoundFont());
  EXPECT_FALSE(ExtendFont);
}

TEST_F(InstrumentTest, PluginsOfBothKindsAreListedOnceWithTheirPrograms) {
  std::string fx = home.path + "/vst/fx/", inst = home.path + "/vst/inst/";
  for (const std::string& d : {fx, inst}) {
    fs::create_directories(d);
    fs::copy_file(Bin() + "/../tests/kit/kit_gain.so", d + "Gain.so");
    fs::copy_file(Bin() + "/../tests/kit/kit_synth.so", d + "Synth.SO");
  }
  std::ofstream(fx + "readme.txt") << "not a plug-in";
  std::ofstream(fx + "broken.so") << "not a library";
  VSTPluginsPath = AnsiToWide(fx.substr(0, fx.size() - 1));
  VSTiPluginsPath = AnsiToWide(inst);
  ScanVstPlugins();
  ASSERT_EQ(VstEffectList.size(), 1u);
  ASSERT_EQ(VstInstrumentList.size(), 1u);
  EXPECT_EQ(std::string(VstEffectList[0]->path), fx + "Gain.so");
  EXPECT_EQ(std::string(VstEffectList[0]->name), "Kit effect with a rather long n");
  EXPECT_EQ(VstEffectList[0]->uniqueId, 0x4B697447);
  EXPECT_EQ(std::string(VstInstrumentList[0]->path), fx + "Synth.SO");
  ASSERT_EQ(VstInstrumentList[0]->programs.size(), 4u);
  EXPECT_EQ(std::string(VstInstrumentList[0]->programs[1].name), "Loud");
  EXPECT_EQ(VstInstrumentList[0]->programs[1].number, 1);
  // A later scan adds only what is new.
  ScanVstPlugins();
  EXPECT_EQ(VstEffectList.size(), 1u);
  FreeVstPlugins();
  EXPECT_TRUE(VstEffectList.empty());
  EXPECT_TRUE(VstInstrumentList.empty());
}

// The stand-in engine's answers: plug-ins named in the file's first line, the instruments
// numbered by their file, and what the registry's scan flag said at each call.
std::vector<int> g_flags;
int StandInVstInfo(const char* path, char* name, int* uniqueId, int* programCount, char (*)[64], int32_t*) {
  HKEY k;
  DWORD disp, size = 4;
  uint32_t flag = 99;
  RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp);
  RegQueryValueExW(k, u"VSTScanning", nullptr, nullptr, reinterpret_cast<uint8_t*>(&flag), &size);
  RegCloseKey(k);
  g_flags.push_back(int(flag));
  std::ifstream f(path);
  std::string line;
  std::getline(f, line);
  std::strncpy(name, line.c_str(), 31);
  *uniqueId = 1000 + int(std::strtol(std::string(path).substr(std::string(path).rfind('/') + 2).c_str(), nullptr, 10));
  *programCount = 0;
  return line == "effect" ? 1 : 2;
}

TEST_F(InstrumentTest, AContainerIsNamedByItsFileAndInstrumentsStopAtTheirIds) {
  core::MM_GetVSTInfo = StandInVstInfo;
  std::string inst = home.path + "/inst/", fx = home.path + "/fx/";
  fs::create_directories(inst);
  fs::create_directories(fx);
  for (int i = 0; i < 130; ++i) std::ofstream(inst + "p" + std::to_string(i) + ".so") << "Synth " << i;
  std::ofstream(fx + "p500.so") << "container";
  std::ofstream(fx + "p501.so") << "effect";
  VSTiPluginsPath = AnsiToWide(inst);
  VSTPluginsPath = AnsiToWide(fx);
  g_flags.clear();
  ScanVstPlugins();
  EXPECT_EQ(VstInstrumentList.size(), size_t(kMaxVstInstruments));  // 0x80 + 127 is "none"
  ASSERT_EQ(VstInstrumentList.size(), 127u);
  ASSERT_EQ(VstEffectList.size(), 1u);
  // The effects' folder is scanned first, flagged 1; the instruments' flagged 2; 0 afterwards.
  ASSERT_EQ(g_flags.size(), 132u);
  EXPECT_EQ(g_flags.front(), 1);
  EXPECT_EQ(g_flags.back(), 2);
  auto named = [&](const std::string& n) {
    for (const VstPluginRecord* r : VstInstrumentList)
      if (r->name == n) return true;
    return false;
  };
  EXPECT_TRUE(named("p500"));  // the container, by its file name
  uint32_t flag = 7;
  HKEY k;
  DWORD disp, size = 4;
  RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp);
  RegQueryValueExW(k, u"VSTScanning", nullptr, nullptr, reinterpret_cast<uint8_t*>(&flag), &size);
  RegCloseKey(k);
  EXPECT_EQ(flag, 0u);
}

}  // namespace
