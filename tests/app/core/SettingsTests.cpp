// The settings in the registry: the bytes and type of each kind of value, the defaults of a new
// key, the ranges, the recent projects, the device records, the long texts; the remembered
// login, the auto-save state and the plug-in scan flag.
#include <cstring>
#include <fstream>

#include "CoreFixture.h"

namespace {

using namespace core;

// Every setting back at its default, as at program start.
void ResetSettings() {
  // The settings are process-wide variables, so each test needs them put back. Only memory is
  // touched: values already in the registry stay there, and several tests rely on that when they
  // reset and load again.
  DefaultFontName[0] = 0;
  TimeSignature = 0;
  Tempo = 75;
  PlaybackDevice = PlaybackOutput = RecordDevice = RecordInput = -1;
  PlaybackDeviceName[0] = RecordDeviceName[0] = 0;
  RecordAutoAdjust = true;
  RecordVolume = SpeakerVolume = -1.0f;
  LastSaveOption2 = 0x600;
  WindowState = 0;
  LastSaveType = 1;
  LastSavePath.clear();
  LastImportFile.clear();
  SegImportPath.clear();
  VSTPluginsPath.clear();
  VSTiPluginsPath.clear();
  ExtFontsDir.clear();
  ShowRecordHint = true;
  ChordDisplayType = false;
  AutoOpenProject = AutoOpenProjectEnable = AutoDownloadStyle = false;
  ShowVSTPathHint = true;
  Prebeat = ExtendFont = false;
  ToolPanelShow = 0;
  PreStageMode = 2;
  StagePreset = 2;
  SegColorMode = 1;
  AutoSave = false;
  RecentProjectList.clear();
  CurrentProjectFolder.clear();
  CurrentProjectPath.clear();
  DeviceRecords.clear();
}

// Each test works from one of two sides. It puts raw values in the key, loads and checks the
// variables, or it sets variables, saves and checks the raw bytes. The expected storage format is
// thus written out in the tests rather than taken from the code under test.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override {
    ResetSettings();
    // Takes out the fixed clock that the device record test installs, so later tests do not see
    // its time.
    vcl::SetCalendarClock(nullptr);
  }
  // Creates the key when it is absent and opens it otherwise. The caller owns the handle and must
  // close it.
  HKEY Key() {
    HKEY k = nullptr;
    DWORD disp;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp),
              ERROR_SUCCESS);
    return k;
  }
  // The stored value: its type and bytes; false when it is not there.
  bool Raw(const char16_t* name, DWORD& type, std::vector<uint8_t>& bytes) {
    HKEY k = Key();
    DWORD size = 0;
    // The first query passes no buffer and asks only for the type and the size.
    bool ok = RegQueryValueExW(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    bytes.assign(size, 0);
    // A value of zero bytes skips the second query and still counts as present, with empty bytes.
    // The auto-save test depends on telling this apart from a missing value.
    if (ok && size) ok = RegQueryValueExW(k, name, nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS;
    RegCloseKey(k);
    return ok;
  }
  // Type and size are written just as given, which lets a test store values that a save would not
  // produce.
  void Put(const char16_t* name, DWORD type, const void* data, DWORD size) {
    HKEY k = Key();
    EXPECT_EQ(RegSetValueExW(k, name, 0, type, static_cast<const uint8_t*>(data), size), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  void PutDword(const char16_t* name, int32_t v) { Put(name, REG_DWORD, &v, 4); }
  // A float is kept as its four raw bytes in a binary value.
  void PutFloat(const char16_t* name, float v) { Put(name, REG_BINARY, &v, 4); }
  // The size is in bytes and includes the null: 259 characters take 2 * 260 = 520 bytes.
  void PutWide(const char16_t* name, const UnicodeString& v) { Put(name, REG_SZ, v.c_str(), DWORD(2 * (v.size() + 1))); }
  // The 8-bit bytes are stored unconverted through the wide call, one byte per character and one
  // for the null, so 80 characters take 81 bytes.
  void PutText(const char16_t* name, const std::string& v) { Put(name, REG_SZ, v.c_str(), DWORD(v.size() + 1)); }
  std::string RegistryFile() {
    // Reads the file that backs the registry, in binary, so that a search covers everything stored
    // and not just one value.
    std::ifstream f(home.path + "/config/harmora/user.reg", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // Constructed before SetUp runs, so the home directory is in place before a test first touches
  // the registry.
  coretest::Home home;
};

TEST_F(SettingsTest, ANewKeyReadsNothingAndTheFirstSaveWritesEveryValueInItsKind) {
  LoadSettings();
  EXPECT_EQ(Tempo, 75);
  EXPECT_EQ(RecordVolume, -1.0f);
  EXPECT_TRUE(RecentProjectList.empty());
  std::strcpy(DefaultFontName, "Pro default");
  std::strcpy(RecordDeviceName, "");
  LastSavePath = u"/home/歌手/工程";
  SpeakerVolume = 0.25f;
  ExtendFont = true;
  ToolPanelShow = 3;
  ASSERT_EQ(SaveSettings(true), 0);
  // Numbers are stored low byte first: 0x600 becomes 0, 6, 0, 0. The float 0.25 is 0x3E800000 and
  // so ends in 0x80, 0x3E, while -1.0 is 0xBF800000. An empty 8-bit text is one zero byte, an
  // empty wide text two. ToolPanelShow is set to 3 above but is stored as 1.
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {u"NormalClosed", REG_DWORD, {1, 0, 0, 0}},
      {u"FontName", REG_SZ, {'P', 'r', 'o', ' ', 'd', 'e', 'f', 'a', 'u', 'l', 't', 0}},
      {u"Tempo", REG_DWORD, {75, 0, 0, 0}},
      {u"PlaybackDevice", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
      {u"RecordDeviceName", REG_SZ, {0}},
      {u"RecordAutoAdjust", REG_DWORD, {1, 0, 0, 0}},
      {u"SpeakerVolume", REG_BINARY, {0, 0, 0x80, 0x3E}},
      {u"RecordVolume", REG_BINARY, {0, 0, 0x80, 0xBF}},
      {u"LastSaveOption2", REG_DWORD, {0, 6, 0, 0}},
      {u"LastSavePath", REG_SZ, {}},
      {u"VSTPluginsPath", REG_SZ, {0, 0}},
      {u"ExtendFont", REG_DWORD, {1, 0, 0, 0}},
      {u"ToolPanelShow", REG_DWORD, {1, 0, 0, 0}},
      {u"PreStageMode", REG_DWORD, {2, 0, 0, 0}},
      {u"SegColorMode", REG_DWORD, {1, 0, 0, 0}},
      {u"deviceNum", REG_DWORD, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    DWORD type = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(Raw(c.name, type, got)) << vcl::ToUtf8(c.name);
    EXPECT_EQ(type, c.type) << vcl::ToUtf8(c.name);
    // A text row with no expected bytes has only its type checked here; LastSavePath is the one
    // such row, and its content is compared below.
    if (!c.bytes.empty() || c.type != REG_SZ) EXPECT_EQ(got, c.bytes) << vcl::ToUtf8(c.name);
  }
  // Wide text: UTF-16 and one null.
  DWORD type;
  std::vector<uint8_t> got;
  ASSERT_TRUE(Raw(u"LastSavePath", type, got));
  // The path has 11 characters, so with its null it takes 2 * 12 = 24 bytes.
  EXPECT_EQ(got.size(), 2 * (LastSavePath.size() + 1));
  EXPECT_EQ(std::memcmp(got.data(), LastSavePath.c_str(), got.size()), 0);
  // Empty texts that are written only when set are not there; nothing reads AutoSave from a save.
  for (const char16_t* absent : {u"PlaybackDeviceName", u"LastImportFile", u"SegImportPath", u"ExtFontsDir",
                                 u"RecentProject1", u"device0", u"AutoSave", u"VSTScanning"})
    EXPECT_FALSE(Raw(absent, type, got)) << vcl::ToUtf8(absent);
  // A save without the flag leaves NormalClosed as it was.
  ResetSettings();
  // The variables were reset just before, so what is checked next can come only from the registry.
  LoadSettings();
  EXPECT_STREQ(DefaultFontName, "Pro default");
  EXPECT_EQ(SpeakerVolume, 0.25f);
  EXPECT_EQ(ToolPanelShow, 1);
  EXPECT_EQ(LastSavePath, u"/home/歌手/工程");
}

TEST_F(SettingsTest, OutOfRangeValuesAreReplacedAndTheOthersTakenAsStored) {
  // Rows sit on both sides of each limit. Tempo accepts 50 to 200 inclusive, so 49 and 201 fall
  // back to 75. PreStageMode rejects 3 but takes -4, so it has no lower limit at 0. ToolPanelShow
  // turns 2 and 3 into 0 on loading, unlike a save, which wrote 3 as 1.
  struct Case {
    const char16_t* name;
    int32_t stored;
    int* variable;
    int want;
  } cases[] = {{u"Tempo", 49, &Tempo, 75},          {u"Tempo", 201, &Tempo, 75},
               {u"Tempo", 50, &Tempo, 50},          {u"Tempo", 200, &Tempo, 200},
               {u"TimeSignature", 4, &TimeSignature, 0}, {u"TimeSignature", -1, &TimeSignature, 0},
               {u"TimeSignature", 3, &TimeSignature, 3}, {u"PreStageMode", 3, &PreStageMode, 2},
               {u"PreStageMode", -4, &PreStageMode, -4}, {u"SegColorMode", 5, &SegColorMode, 1},
               {u"SegColorMode", 0, &SegColorMode, 0},   {u"ToolPanelShow", 2, &ToolPanelShow, 0},
               {u"ToolPanelShow", 3, &ToolPanelShow, 0}, {u"WindowState", 2, &WindowState, 2},
               {u"PlaybackDevice", 7, &PlaybackDevice, 7}};
  for (const Case& c : cases) {
    // Without the reset, a value loaded by the row before could be mistaken for the replacement.
    ResetSettings();
    PutDword(c.name, c.stored);
    LoadSettings();
    EXPECT_EQ(*c.variable, c.want) << vcl::ToUtf8(c.name) << " " << c.stored;
  }
  // The key is not cleared between rows, so the last load still finds the stored PreStageMode of
  // -4. StagePreset therefore has to follow a value other than its default of 2.
  EXPECT_EQ(StagePreset, PreStageMode);
  struct Level {
    float stored, want;
  } levels[] = {{1.5f, 1.0f}, {-0.5f, 1.0f}, {0.0f, 0.0f}, {0.75f, 0.75f}};
  // A level outside 0 to 1 becomes 1 on either side, so -0.5 is not clamped to 0. All the levels
  // are exact in binary, which allows comparison without a tolerance.
  for (const Level& l : levels) {
    ResetSettings();
    PutFloat(u"SpeakerVolume", l.stored);
    LoadSettings();
    EXPECT_EQ(SpeakerVolume, l.want) << l.stored;
    EXPECT_EQ(RecordVolume, -1.0f);  // missing: the engine's level is taken at start-up
  }
  ResetSettings();
  PutDword(u"PreStageMode", 1);
  PutDword(u"AutoOpenProject", 7);
  LoadSettings();
  EXPECT_EQ(StagePreset, 1);
  // A stored 7 counts as true: the switch does not have to be exactly 1.
  EXPECT_TRUE(AutoOpenProject);
}

TEST_F(SettingsTest, TextsLoadUpTo259CharactersAnd8BitTextsUpToTheirVariable) {
  PutWide(u"LastSavePath", UnicodeString(259, u'路'));
  // One character over the limit of 259. The text is refused whole rather than cut.
  PutWide(u"LastImportFile", UnicodeString(260, u'x'));
  PutWide(u"SegImportPath", UnicodeString(130, u'y'));
  PutText(u"FontName", std::string(80, 'f'));
  // 81 + 175 = 256 characters, which with the null fill a 257-byte variable exactly.
  PutText(u"PlaybackDeviceName", std::string(81 + 175, 'p'));  // 256 bytes: fits
  PutText(u"RecordDeviceName", std::string(257, 'r'));         // longer than its 257-byte variable
  // These two variables get a value before loading, so that a refused text shows up as the old
  // value left in place, not as an empty one.
  LastImportFile = u"kept";
  std::strcpy(RecordDeviceName, "Mic");
  LoadSettings();
  EXPECT_EQ(LastSavePath, UnicodeString(259, u'路'));
  EXPECT_EQ(LastImportFile, u"kept");
  EXPECT_EQ(SegImportPath, UnicodeString(130, u'y'));
  EXPECT_EQ(std::string(DefaultFontName), std::string(80, 'f'));
  EXPECT_EQ(std::string(PlaybackDeviceName), std::string(256, 'p'));
  EXPECT_STREQ(RecordDeviceName, "Mic");
  ResetSettings();
  // With its null this is 82 bytes, while the 80 characters accepted above needed 81.
  PutText(u"FontName", std::string(81, 'g'));  // one byte more than the name holds
  std::strcpy(DefaultFontName, "Pro default");
  LoadSettings();
  EXPECT_STREQ(DefaultFontName, "Pro default");
}

TEST_F(SettingsTest, RecentProjectsKeepTheirOrderAndAShorterListLeavesNoStaleEntry) {
  PutWide(u"RecentProject1", u"/songs/a.hpj");
  // Slot 2 is left out on purpose: loading has to go on past the gap and close it, giving a list
  // of two.
  PutWide(u"RecentProject3", u"/songs/c.hpj");
  LoadSettings();
  ASSERT_EQ(RecentProjectList, (std::vector<UnicodeString>{u"/songs/a.hpj", u"/songs/c.hpj"}));
  EXPECT_EQ(CurrentProjectFolder, u"/songs/");
  SaveSettings(false);
  DWORD type;
  std::vector<uint8_t> got;
  // The save numbers the entries anew, so c.hpj moves from slot 3 to slot 2 and the old slot 3 has
  // to be deleted. Otherwise it would come back as a duplicate on the next load.
  EXPECT_TRUE(Raw(u"RecentProject2", type, got));
  EXPECT_FALSE(Raw(u"RecentProject3", type, got));
  // Makes 2 + 8 = 10 entries, of which only the first six are stored.
  for (int i = 0; i < 8; ++i) RecentProjectList.push_back(u"/more/" + AnsiToWide(std::to_string(i)) + u".hpj");
  SaveSettings(false);
  EXPECT_TRUE(Raw(u"RecentProject6", type, got));
  EXPECT_FALSE(Raw(u"RecentProject7", type, got));
  // Going from six stored entries to two means that slots 3 to 6 must all be removed, not just the
  // one after the end.
  RecentProjectList.resize(2);
  SaveSettings(false);
  for (const char16_t* gone : {u"RecentProject3", u"RecentProject4", u"RecentProject5", u"RecentProject6"})
    EXPECT_FALSE(Raw(gone, type, got)) << vcl::ToUtf8(gone);
}

TEST_F(SettingsTest, DeviceRecordsThatWouldChangeTheIdentifierAreDroppedAndNeverMade) {
  // The first byte decides: a record that begins with 0 is dropped whatever follows it.
  const uint8_t good[6] = {0x31, 0x32, 0x33, 0x34, 0xAA, 0xBB}, zero[6] = {0x00, 0x10, 0x20, 0x30, 1, 2};
  PutDword(u"deviceNum", 3);
  Put(u"device0", REG_BINARY, zero, 6);
  Put(u"device1", REG_BINARY, good, 6);  // device2 is missing
  LoadSettings();
  // Of the three announced records, device0 begins with 0 and device2 is missing. Neither stops
  // the reading, so device1 alone is left.
  ASSERT_EQ(DeviceRecords.size(), 1u);
  EXPECT_EQ(std::memcmp(DeviceRecords[0].bytes, good, 6), 0);
  // A first record holds the current time; one whose low byte is 0 takes the next second.
  for (int64_t now : {int64_t(0x65432100), int64_t(0x654321AB)}) {
    // A record is made only when there is none, so the list has to be emptied for the second time
    // to be used.
    DeviceRecords.clear();
    vcl::SetCalendarClock([now] { return now; });
    const DeviceRecord& r = EnsureDeviceRecord();
    EXPECT_EQ(r.Time(), uint32_t(now == 0x65432100 ? now + 1 : now));
    EXPECT_NE(r.bytes[0], 0);
    // The same address shows that the second call returns the existing element and adds nothing to
    // the list.
    EXPECT_EQ(&EnsureDeviceRecord(), &r);  // made once
  }
  SaveSettings(true);
  DWORD type;
  std::vector<uint8_t> got;
  ASSERT_TRUE(Raw(u"deviceNum", type, got));
  EXPECT_EQ(got, (std::vector<uint8_t>{1, 0, 0, 0}));
  ASSERT_TRUE(Raw(u"device0", type, got));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  // The first four bytes are 0x654321AB reversed. The last two are not fixed by the clock, so they
  // are compared with the record in memory.
  EXPECT_EQ(got, (std::vector<uint8_t>{0xAB, 0x21, 0x43, 0x65, DeviceRecords[0].bytes[4], DeviceRecords[0].bytes[5]}));
  // A damaged count costs no endless reading: the records there are read, no more.
  ResetSettings();
  // The count is far above the number of stored records, so it cannot be used as the number of
  // reads. The save above wrote device0 and left the older device1 in the key, which gives the two
  // records expected.
  PutDword(u"deviceNum", 0x7FFFFFFF);
  LoadSettings();
  EXPECT_EQ(DeviceRecords.size(), 2u);  // device0 and the device1 stored before
}

TEST_F(SettingsTest, TheRememberedLoginIsStoredOnlyInProtectedFormAndReadBackInBothForms) {
  char user[32], pass[81];
  EXPECT_FALSE(LoadRememberedLogin(user, pass));  // a new key
  ASSERT_EQ(SaveRememberedLogin(true, "alice", "s3cretpw"), 0);
  std::string file = RegistryFile();
  // The whole registry file is searched, so a plain copy under another value name would be found
  // too.
  EXPECT_EQ(file.find("alice"), std::string::npos);
  EXPECT_EQ(file.find("s3cretpw"), std::string::npos);
  DWORD type;
  std::vector<uint8_t> first, second;
  ASSERT_TRUE(Raw(RememberedLoginValue, type, first));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  // The record is a length byte, the 5-byte name, a second length byte and a 16-byte password
  // field: 1 + 5 + 1 + 16 = 23 bytes. Sealing adds 32, giving 55.
  EXPECT_EQ(first.size(), 5 + 18 + 32u);  // n + 18 bytes, sealed
  EXPECT_TRUE(LoadRememberedLogin(user, pass));
  EXPECT_STREQ(user, "alice");
  EXPECT_STREQ(pass, "s3cretpw");
  // The filler is fresh each time: the same login seals to other bytes.
  ASSERT_EQ(SaveRememberedLogin(true, "alice", "s3cretpw"), 0);
  ASSERT_TRUE(Raw(RememberedLoginValue, type, second));
  EXPECT_NE(first, second);
  // Without the password only the name is kept.
  ASSERT_EQ(SaveRememberedLogin(false, "alice", "s3cretpw"), 0);
  ASSERT_TRUE(Raw(RememberedLoginValue, type, second));
  // Only the length byte and the name are sealed here: 6 + 32 = 38 bytes.
  EXPECT_EQ(second.size(), 5 + 1 + 32u);
  // False means that there is no complete login. The name is still filled in and the password is
  // set to empty, so a caller can use the name alone.
  EXPECT_FALSE(LoadRememberedLogin(user, pass));
  EXPECT_STREQ(user, "alice");
  EXPECT_STREQ(pass, "");
  // An empty name, a 16-byte password (no filler), and one too long to keep.
  ASSERT_EQ(SaveRememberedLogin(true, "", "0123456789abcdef"), 0);
  // A password of 16 bytes fills its field, so its end must come from the stored length and not
  // from a null in the field.
  EXPECT_TRUE(LoadRememberedLogin(user, pass));
  EXPECT_STREQ(user, "");
  EXPECT_STREQ(pass, "0123456789abcdef");
  // At 17 bytes the password does not fit the field. Saving still succeeds but keeps only the
  // name, and the password is not shortened.
  ASSERT_EQ(SaveRememberedLogin(true, "bob", "0123456789abcdefX"), 0);
  EXPECT_FALSE(LoadRememberedLogin(user, pass));
  EXPECT_STREQ(user, "bob");
}

// Records sealed by hand: those that do not fit the account fields or are shorter than their
// lengths count as none; one sealed under another key does not open.
TEST_F(SettingsTest, ARememberedLoginThatDoesNotFitCountsAsNone) {
  // Seals a record the way the program's own are sealed and stores it under the login value. The
  // sealed buffer is allocated by CryptProtectData, so it is copied into the registry first and
  // then released with LocalFree.
  auto seal = [&](std::vector<uint8_t> record) {
    DATA_BLOB in{DWORD(record.size()), record.data()}, out{};
    ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    Put(RememberedLoginValue, REG_BINARY, out.pbData, out.cbData);
    LocalFree(out.pbData);
  };
  auto field = [](const char* pw) {
    // The field is 16 bytes whatever the password length. The filler is not zero, so a reader that
    // ignored the stored length would return it as part of the password. The text passed in must
    // not exceed 16 bytes.
    std::vector<uint8_t> f(16, 0x5A);
    std::memcpy(f.data(), pw, std::strlen(pw));
    return f;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    bool result;
    const char *user, *pass;
  };
  // The valid record, from which others below are built: name length 3, the name, password length
  // 2, then the 16-byte field, 21 bytes in all.
  std::vector<uint8_t> full = {3, 'b', 'o', 'b', 2};
  auto pw = field("pw");
  full.insert(full.end(), pw.begin(), pw.end());
  std::vector<uint8_t> longName(33, 'n');
  // The record really has the 32 name bytes it announces, so only the limit can reject it: 32
  // characters and a null do not fit the 32-byte user buffer.
  longName[0] = 32;
  // The password length is one more than the field can hold, and here the name is refused along
  // with it.
  std::vector<uint8_t> bigM = {3, 'b', 'o', 'b', 17};
  bigM.insert(bigM.end(), pw.begin(), pw.end());
  // At 22 bytes the record is one longer than its lengths call for. The password is then ignored,
  // but the name is still accepted.
  std::vector<uint8_t> longer = full;
  longer.push_back(0);
  std::vector<Case> cases = {
      {"full", full, true, "bob", "pw"},
      {"name only", {3, 'b', 'o', 'b'}, false, "bob", ""},
      {"name over 31", longName, false, "", ""},
      {"password over 16", bigM, false, "", ""},
      {"shorter than its name", {9, 'b', 'o'}, false, "", ""},
      {"shorter than its password", {3, 'b', 'o', 'b', 2, 'p', 'w'}, false, "", ""},
      {"longer than the password form", longer, false, "bob", ""},
  };
  for (const Case& c : cases) {
    seal(c.record);
    // Filled beforehand, so that a refused record must be seen to clear both outputs.
    char user[32] = "x", pass[81] = "y";
    EXPECT_EQ(LoadRememberedLogin(user, pass), c.result) << c.name;
    EXPECT_STREQ(user, c.user) << c.name;
    EXPECT_STREQ(pass, c.pass) << c.name;
  }
  seal(full);
  // The record was sealed under the key that is deleted here, so it is well formed but can no
  // longer be opened.
  ASSERT_EQ(ProtectedStoreDelete("data-protection-key"), 1);  // the bytes of another key now
  char user[32], pass[81];
  EXPECT_FALSE(LoadRememberedLogin(user, pass));
  EXPECT_STREQ(user, "");
}

TEST_F(SettingsTest, AutoSaveStateAutoOpenGuardAndThePluginScanFlag) {
  CurrentProjectPath = u"/songs/mine.hpj";
  // Turning the state on stores the current project path, which LoadAutoSavePath brings back after
  // the variable is cleared.
  SaveAutoSaveState(true);
  EXPECT_TRUE(AutoSave);
  CurrentProjectPath.clear();
  LoadAutoSavePath();
  EXPECT_EQ(CurrentProjectPath, u"/songs/mine.hpj");
  SaveAutoSaveState(false);
  DWORD type;
  std::vector<uint8_t> got;
  ASSERT_TRUE(Raw(u"AutoSaveProj", type, got));
  EXPECT_EQ(type, DWORD(REG_SZ));
  // Turning it off leaves a text value with no bytes, not even a null. The value still exists, so
  // the loader has to tell zero bytes from a stored path.
  EXPECT_TRUE(got.empty());
  CurrentProjectPath = u"/other.hpj";
  LoadAutoSavePath();  // a zero-byte value changes nothing
  EXPECT_EQ(CurrentProjectPath, u"/other.hpj");
  LoadSettings();
  EXPECT_FALSE(AutoSave);

  AutoOpenProjectEnable = true;
  SaveSettings(false);
  ClearAutoOpenProjectEnable();
  EXPECT_FALSE(AutoOpenProjectEnable);
  // Set again in memory only. The load turning it back to false shows that the clear above also
  // reached the registry.
  AutoOpenProjectEnable = true;
  LoadSettings();
  EXPECT_FALSE(AutoOpenProjectEnable);

  // State 1 drops the effects path and state 2 the instruments path. 3 and 0 drop neither.
  struct Case {
    int32_t state;
    bool effectsKept, instrumentsKept;
  } cases[] = {{1, false, true}, {2, true, false}, {3, true, true}, {0, true, true}};
  for (const Case& c : cases) {
    VSTPluginsPath = u"/vst/fx";
    VSTiPluginsPath = u"/vst/inst";
    // Both paths are stored afresh in each round, because the round before may have removed one
    // from the key.
    SaveSettings(false);
    PutDword(u"VSTScanning", c.state);
    LoadVstScanState();
    EXPECT_EQ(!VSTPluginsPath.empty(), c.effectsKept) << c.state;
    EXPECT_EQ(!VSTiPluginsPath.empty(), c.instrumentsKept) << c.state;
    ASSERT_TRUE(Raw(u"VSTScanning", type, got));
    // The flag is back at 0 whatever it held, so a path is dropped once and not again at the next
    // start.
    EXPECT_EQ(got, (std::vector<uint8_t>{0, 0, 0, 0})) << c.state;
    // Memory is emptied and loaded again to show that the dropped effects path is gone from the
    // registry as well, and that a kept one is still stored.
    ResetSettings();
    LoadSettings();
    EXPECT_EQ(!VSTPluginsPath.empty(), c.effectsKept) << c.state;
  }
}

}  // namespace
