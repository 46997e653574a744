/*
 * Moves the program's settings between global variables and the values of one registry key, which
 * also holds the remembered login, the device records and the plug-in scan flag. Each operation
 * opens the key through its own SettingsKeyHandle, and a missing value leaves its variable alone,
 * so the initial values below act as defaults. LoadSettings appends to RecentProjectList and
 * DeviceRecords, so a second call would double them. LoadVstScanState and EnsureDeviceRecord work
 * on what LoadSettings has put in memory and belong after it. Changes made in memory reach the
 * registry through SaveSettings or the small single-purpose savers.
 */
#include "Settings.h"

#include <sys/random.h>

#include <algorithm>
#include <cstring>

#include "Globalunit.h"
#include "Bytes.h"
#include "Text.h"

const char16_t SettingsKey[] = u"SOFTWARE\\Vellora\\HM_Pro";
const char16_t RememberedLoginValue[] = u"{0DF44EAA-FF21-4412-828E-260A8728E7F1}";

char DefaultFontName[81] = {};
int TimeSignature = 0;
// LoadSettings falls back to the same 75 for a stored tempo outside 50 to 200; change both
// together.
int Tempo = 75;
int PlaybackDevice = -1, PlaybackOutput = -1;
char PlaybackDeviceName[257] = {};
int RecordDevice = -1, RecordInput = -1;
char RecordDeviceName[257] = {};
bool RecordAutoAdjust = true;
bool RecordMonitor = false;
float RecordVolume = -1.0f, SpeakerVolume = -1.0f;
int LastSaveOption2 = 0x600;
int WindowState = 0;
int LastSaveType = 1;
UnicodeString LastSavePath, LastImportFile, SegImportPath;
UnicodeString VSTPluginsPath, VSTiPluginsPath;
UnicodeString ExtFontsDir;
bool ShowRecordHint = true;
bool ChordDisplayType = false;
bool AutoOpenProject = false, AutoOpenProjectEnable = false, AutoDownloadStyle = false;
bool ShowVSTPathHint = true;
bool Prebeat = false, ExtendFont = false;
int ToolPanelShow = 0;
int PreStageMode = 2;
int SegColorMode = 1;
bool AutoSave = false;

std::vector<DeviceRecord> DeviceRecords;
bool PasswordRemembered = false;

// Each byte is widened before its shift, so a top byte of 0x80 or more never shifts into a sign
// bit. Bytes 01 02 03 04 give 0x04030201 on a host of either byte order.
uint32_t DeviceRecord::Time() const {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
uint16_t DeviceRecord::Random() const { return uint16_t(bytes[4] | bytes[5] << 8); }

// getrandom may deliver fewer bytes than asked, so the loop moves on by what came and asks again
// for the rest.
void RandomBytes(void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  while (n) {
    ssize_t k = getrandom(p, n, 0);
    if (k <= 0) continue;  // interrupted: the source itself never runs dry
    p += k;
    n -= size_t(k);
  }
}

namespace {

// The settings key, opened (created when missing) for one operation.
class SettingsKeyHandle {
 public:
  // Opening creates a missing key, so even a mere reader leaves one behind. Only the first handle
  // for a new user therefore sees Existed() false; later ones see true, though the key may still
  // be empty.
  SettingsKeyHandle() {
    error = RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition);
    // A null key is the one sign of failure that Open, Existed and Close test; the reason stays in
    // error for the callers to return.
    if (error != ERROR_SUCCESS) key = nullptr;
  }
  ~SettingsKeyHandle() { Close(); }
  // Callable early to obtain the registry's result: the key is nulled, so the destructor's own
  // call then does nothing. With no key open it answers ERROR_SUCCESS, so callers test Open first.
  long Close() {
    long r = ERROR_SUCCESS;
    if (key) r = RegCloseKey(key);
    key = nullptr;
    return r;
  }
  bool Open() const { return key != nullptr; }
  bool Existed() const { return key && disposition == REG_OPENED_EXISTING_KEY; }

  // A read of at most `capacity` bytes; the bytes read, -1 when it failed (missing, too long).
  long Read(const char16_t* name, void* buf, DWORD capacity) const {
    // Goes in as the room available and comes back as the bytes stored. The value's type is not
    // asked for, so only the length tells a reader what it got.
    DWORD size = capacity;
    if (RegQueryValueExW(key, name, nullptr, nullptr, static_cast<uint8_t*>(buf), &size) != ERROR_SUCCESS) return -1;
    return long(size);
  }
  bool Exists(const char16_t* name) const {
    DWORD size = 0;
    return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  }

  // Accepts one to four bytes; b starts at zero, so a short value is extended upwards: the single
  // byte 05 reads as 5.
  void ReadDword(const char16_t* name, int& v) const {
    uint8_t b[4] = {};
    if (Read(name, b, 4) >= 1) v = int(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }
  void ReadFlag(const char16_t* name, bool& v) const {
    // Seeded with the current flag, so a missing value gives the same flag back.
    int n = v ? 1 : 0;
    ReadDword(name, n);
    v = n != 0;
  }
  // A stored level outside 0.0 to 1.0 reads as 1.0; a missing one leaves the setting.
  void ReadLevel(const char16_t* name, float& v) const {
    uint8_t b[4] = {};
    if (Read(name, b, 4) < 1) return;
    std::memcpy(&v, b, 4);
    // Written as a negated range test so that a NaN, which fails both comparisons, also becomes
    // 1.0.
    if (!(v >= 0.0f && v <= 1.0f)) v = 1.0f;
  }
  // Wide text of up to 259 characters and its null; at least `minimum` bytes.
  bool ReadWide(const char16_t* name, UnicodeString& v, long minimum = 2) const {
    char16_t b[260] = {};
    long n = Read(name, b, sizeof b);
    // With the default minimum a lone null passes and sets v to empty text, while a value of zero
    // bytes is refused and v stays.
    if (n < minimum) return false;
    // An odd last byte is dropped: 7 bytes count as 3 characters. The scan is bounded by what was
    // read, so text stored without its null is taken too.
    size_t chars = size_t(n) / 2, len = 0;
    while (len < chars && b[len]) ++len;
    v.assign(b, len);
    return true;
  }
  // 8-bit text of up to 259 bytes into a variable of size bytes; a text longer than the
  // variable holds keeps the setting.
  void Read8bit(const char16_t* name, char* var, size_t size) const {
    char b[260] = {};
    long n = Read(name, b, sizeof b);
    // One byte can only be an empty text's zero, so the variable keeps what it had.
    if (n < 2) return;
    size_t len = 0;
    while (len < size_t(n) && b[len]) ++len;
    // Equal is already too long, since the zero needs a place: an 81-byte variable takes 80 bytes
    // and refuses 81.
    if (len >= size) return;
    std::memcpy(var, b, len);
    std::memset(var + len, 0, size - len);
  }

  void Write(const char16_t* name, DWORD type, const void* data, DWORD size) const {
    RegSetValueExW(key, name, 0, type, static_cast<const uint8_t*>(data), size);
  }
  void WriteDword(const char16_t* name, int v) const {
    uint8_t b[4];
    hm::PutLe32(b, uint32_t(v));
    Write(name, REG_DWORD, b, 4);
  }
  void WriteFlag(const char16_t* name, bool v) const { WriteDword(name, v ? 1 : 0); }
  void WriteLevel(const char16_t* name, float v) const { Write(name, REG_BINARY, &v, 4); }
  void WriteWide(const char16_t* name, const UnicodeString& v) const {
    // The registry counts bytes, null included: three characters make 8.
    Write(name, REG_SZ, v.c_str(), DWORD((v.size() + 1) * 2));
  }
  void Write8bit(const char16_t* name, const char* v) const { Write(name, REG_SZ, v, DWORD(std::strlen(v) + 1)); }

  HKEY key = nullptr;
  DWORD disposition = 0;
  long error = ERROR_SUCCESS;
};

// Builds the names of listed values: stem "device" and 0 give "device0". Loading and saving must
// number alike.
UnicodeString Numbered(const char16_t* stem, size_t n) {
  return UnicodeString(stem) + AnsiToWide(std::to_string(n));
}

int64_t CurrentTime() { return vcl::CalendarTime(); }

constexpr int kMaxDeviceRecords = 1024;

}  // namespace

void LoadSettings() {
  SettingsKeyHandle k;
  // Also ends here when the key could not be opened, since Existed needs an open key.
  if (!k.Existed()) return;
  k.Read8bit(u"FontName", DefaultFontName, sizeof DefaultFontName);
  k.ReadWide(u"LastSavePath", LastSavePath);
  k.ReadWide(u"LastImportFile", LastImportFile);
  k.ReadWide(u"SegImportPath", SegImportPath);
  k.ReadWide(u"VSTPluginsPath", VSTPluginsPath);
  k.ReadWide(u"VSTiPluginsPath", VSTiPluginsPath);
  k.ReadWide(u"ExtFontsDir", ExtFontsDir);
  k.ReadDword(u"ToolPanelShow", ToolPanelShow);
  if (ToolPanelShow < 0 || ToolPanelShow > 1) ToolPanelShow = 0;
  k.ReadDword(u"TimeSignature", TimeSignature);
  if (TimeSignature < 0 || TimeSignature > 3) TimeSignature = 0;
  k.ReadDword(u"Tempo", Tempo);
  if (Tempo < 50 || Tempo > 200) Tempo = 75;
  k.ReadDword(u"PlaybackDevice", PlaybackDevice);
  k.ReadDword(u"PlaybackOutput", PlaybackOutput);
  k.Read8bit(u"PlaybackDeviceName", PlaybackDeviceName, sizeof PlaybackDeviceName);
  k.ReadDword(u"RecordDevice", RecordDevice);
  k.ReadDword(u"RecordInput", RecordInput);
  k.Read8bit(u"RecordDeviceName", RecordDeviceName, sizeof RecordDeviceName);
  k.ReadFlag(u"RecordAutoAdjust", RecordAutoAdjust);
  k.ReadDword(u"LastSaveOption2", LastSaveOption2);
  k.ReadDword(u"WindowState", WindowState);
  k.ReadDword(u"LastSaveType", LastSaveType);
  k.ReadFlag(u"ShowRecordHint", ShowRecordHint);
  k.ReadFlag(u"AutoSave", AutoSave);
  k.ReadFlag(u"AutoOpenProject", AutoOpenProject);
  k.ReadFlag(u"AutoOpenProjectEnable", AutoOpenProjectEnable);
  k.ReadFlag(u"AutoDownloadStyle", AutoDownloadStyle);
  k.ReadFlag(u"ShowVSTPathHint", ShowVSTPathHint);
  k.ReadFlag(u"Prebeat", Prebeat);
  k.ReadFlag(u"ExtendFont", ExtendFont);
  k.ReadFlag(u"ChordDisplayType", ChordDisplayType);
  k.ReadDword(u"PreStageMode", PreStageMode);
  if (PreStageMode > 2) PreStageMode = 2;
  // Taken after the limit above, so both variables start with the same value.
  StagePreset = PreStageMode;
  k.ReadDword(u"SegColorMode", SegColorMode);
  if (SegColorMode < 0 || SegColorMode > 1) SegColorMode = 1;
  k.ReadLevel(u"RecordVolume", RecordVolume);
  k.ReadLevel(u"SpeakerVolume", SpeakerVolume);
  // Gaps close up: with only RecentProject1 and RecentProject3 stored, the list gets two
  // neighbouring entries in that order.
  for (size_t n = 1; n <= 6; ++n) {
    UnicodeString path;
    if (k.ReadWide(Numbered(u"RecentProject", n).c_str(), path, 1)) RecentProjectList.push_back(path);
  }
  if (!RecentProjectList.empty()) {
    const UnicodeString& first = RecentProjectList.front();
    // The separator is kept: "D:\songs\x" gives "D:\songs\". A path without one leaves the folder
    // as it was.
    size_t cut = first.find_last_of(u"\\/:");
    if (cut != UnicodeString::npos) CurrentProjectFolder = first.substr(0, cut + 1);
  }
  int count = 0;
  uint8_t b[4] = {};
  // A missing count stays 0 and a negative one fails the loop's first test; either way no record
  // is read.
  if (k.Read(u"deviceNum", b, 4) >= 1) count = int(hm::GetLe32(b));
  count = std::min(count, kMaxDeviceRecords);  // a damaged count costs no endless reading
  for (int i = 0; i < count; ++i) {
    DeviceRecord r{};
    long n = k.Read(Numbered(u"device", size_t(i)).c_str(), r.bytes, sizeof r.bytes);
    // A record whose time's low byte is 0 is dropped, so a new one is never made so.
    if (n >= 1 && r.bytes[0] != 0) DeviceRecords.push_back(r);
  }
}

// AutoSave is not among the values written here; SaveAutoSaveState alone stores it.
long SaveSettings(bool flag) {
  SettingsKeyHandle k;
  if (!k.Open()) return k.error;
  if (flag) k.WriteDword(u"NormalClosed", 1);
  // An empty name is skipped, so the one stored earlier survives; the same holds for the playback
  // device's name and the three last-used paths below.
  if (DefaultFontName[0]) k.Write8bit(u"FontName", DefaultFontName);
  k.WriteDword(u"TimeSignature", TimeSignature);
  k.WriteDword(u"Tempo", Tempo);
  k.WriteDword(u"PlaybackDevice", PlaybackDevice);
  k.WriteDword(u"PlaybackOutput", PlaybackOutput);
  if (PlaybackDeviceName[0]) k.Write8bit(u"PlaybackDeviceName", PlaybackDeviceName);
  k.WriteDword(u"RecordDevice", RecordDevice);
  k.WriteDword(u"RecordInput", RecordInput);
  k.Write8bit(u"RecordDeviceName", RecordDeviceName);
  k.WriteFlag(u"RecordAutoAdjust", RecordAutoAdjust);
  k.WriteLevel(u"RecordVolume", RecordVolume);
  k.WriteLevel(u"SpeakerVolume", SpeakerVolume);
  k.WriteDword(u"LastSaveOption2", LastSaveOption2);
  k.WriteDword(u"WindowState", WindowState);
  k.WriteDword(u"LastSaveType", LastSaveType);
  if (!LastSavePath.empty()) k.WriteWide(u"LastSavePath", LastSavePath);
  if (!LastImportFile.empty()) k.WriteWide(u"LastImportFile", LastImportFile);
  if (!SegImportPath.empty()) k.WriteWide(u"SegImportPath", SegImportPath);
  // Written even when empty, unlike the paths above, so that clearing a plug-in folder lasts.
  k.WriteWide(u"VSTPluginsPath", VSTPluginsPath);
  k.WriteWide(u"VSTiPluginsPath", VSTiPluginsPath);
  k.WriteFlag(u"ShowRecordHint", ShowRecordHint);
  k.WriteFlag(u"ChordDisplayType", ChordDisplayType);
  k.WriteFlag(u"AutoOpenProject", AutoOpenProject);
  k.WriteFlag(u"AutoOpenProjectEnable", AutoOpenProjectEnable);
  k.WriteFlag(u"AutoDownloadStyle", AutoDownloadStyle);
  k.WriteFlag(u"ShowVSTPathHint", ShowVSTPathHint);
  k.WriteFlag(u"Prebeat", Prebeat);
  k.WriteFlag(u"ExtendFont", ExtendFont);
  // Keeps the stored value within the 0 to 1 that LoadSettings accepts.
  k.WriteDword(u"ToolPanelShow", ToolPanelShow & 1);
  k.WriteDword(u"PreStageMode", PreStageMode);
  k.WriteDword(u"SegColorMode", SegColorMode);
  size_t kept = std::min<size_t>(RecentProjectList.size(), 6);
  for (size_t i = 0; i < kept; ++i) k.WriteWide(Numbered(u"RecentProject", i + 1).c_str(), RecentProjectList[i]);
  // With four projects, numbers 5 and 6 are deleted here; left in place, they would return to the
  // list at the next load.
  for (size_t n = kept + 1; n <= 6; ++n) {
    UnicodeString name = Numbered(u"RecentProject", n);
    if (k.Exists(name.c_str())) RegDeleteValueW(k.key, name.c_str());
  }
  // The loader reads only as many records as this says, so higher-numbered leftovers need no
  // deleting. Devices count from 0, recent projects from 1.
  k.WriteDword(u"deviceNum", int(DeviceRecords.size()));
  for (size_t i = 0; i < DeviceRecords.size(); ++i)
    k.Write(Numbered(u"device", i).c_str(), REG_BINARY, DeviceRecords[i].bytes, sizeof DeviceRecords[i].bytes);
  return k.Close();
}

// ---- The remembered login: n, the user name, and with a password m and a 16-byte field of the
// password and random filler; kept only in the platform's protected form. ----

long SaveRememberedLogin(bool keepPassword, const char* user, const char* password) {
  SettingsKeyHandle k;
  if (!k.Open()) return k.error;
  std::string name = user ? user : "";
  // The limit keeps the length within its single byte and within what LoadRememberedLogin accepts.
  name.resize(hm::Utf8CutLength(name.data(), name.size(), kRememberedUserMax));
  std::string pass = password ? password : "";
  // A password the login field cannot hold is not remembered: the name alone is.
  if (pass.size() > kRememberedPasswordMax) keepPassword = false;
  // A 4-byte name alone makes 5 bytes; with any password it makes 4 + 18 = 22, because the
  // password field has a fixed size.
  std::vector<uint8_t> record;
  record.push_back(uint8_t(name.size()));
  record.insert(record.end(), name.begin(), name.end());
  if (keepPassword) {
    record.push_back(uint8_t(pass.size()));
    uint8_t field[kRememberedPasswordMax];
    // Filled before the password is copied over its start, so the bytes after it stay random; the
    // length byte before the field tells how many count.
    RandomBytes(field, sizeof field);
    std::memcpy(field, pass.data(), pass.size());
    record.insert(record.end(), field, field + sizeof field);
    std::memset(field, 0, sizeof field);
  }
  DATA_BLOB in{DWORD(record.size()), record.data()}, out{};
  long result = ERROR_SUCCESS;
  // The flag makes the call fail rather than show a prompt. On success the system allocates the
  // output, which must go back through LocalFree; on failure the login stored before remains
  // untouched.
  if (CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    result = RegSetValueExW(k.key, RememberedLoginValue, 0, REG_BINARY, out.pbData, out.cbData);
    LocalFree(out.pbData);
  } else {
    result = ERROR_ACCESS_DENIED;
  }
  std::fill(record.begin(), record.end(), 0);
  k.Close();
  return result;
}

// False does not always mean nothing was found: a record with a name alone fills user, leaves
// password empty and still answers false. Both buffers are emptied first, so the other false
// returns leave them empty.
bool LoadRememberedLogin(char* user, char* password) {
  if (user) user[0] = 0;
  if (password) password[0] = 0;
  SettingsKeyHandle k;
  if (!k.Existed() || !user || !password) return false;
  DWORD size = 0;
  // Asks for the size alone, to allocate the buffer; the upper bound keeps a damaged value from
  // claiming much memory.
  if (RegQueryValueExW(k.key, RememberedLoginValue, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0 ||
      size > 4096)
    return false;
  std::vector<uint8_t> sealed(size);
  // The length must match the size asked for, so a value that changed in between is refused.
  if (k.Read(RememberedLoginValue, sealed.data(), size) != long(size)) return false;
  DATA_BLOB in{size, sealed.data()}, out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  std::vector<uint8_t> r(out.pbData, out.pbData + out.cbData);
  std::memset(out.pbData, 0, out.cbData);
  LocalFree(out.pbData);
  bool result = false;
  size_t len = r.size();
  size_t n = len ? r[0] : 0;
  // A record that does not fit the account fields, or is shorter than its lengths, is none.
  bool fits = len >= 1 && n <= kRememberedUserMax && len >= n + 1;
  size_t m = len >= n + 2 ? r[n + 1] : 0;
  // A record of just the name has n + 1 bytes and skips this test. For n = 4, lengths 6 to 21 are
  // refused as cut short, and so is a password length above 16.
  if (fits && len >= n + 2 && (m > kRememberedPasswordMax || len < n + 2 + kRememberedPasswordMax)) fits = false;
  if (fits) {
    std::memcpy(user, r.data() + 1, n);
    user[n] = 0;
    // Only the exact length yields a password; a longer record still gives its name.
    if (len == n + 2 + kRememberedPasswordMax) {
      std::memcpy(password, r.data() + 2 + n, m);
      password[m] = 0;
      result = true;
    }
  }
  std::fill(r.begin(), r.end(), 0);
  return result;
}

// Overwrites CurrentProjectPath only when a path is stored. The zero-byte value that
// SaveAutoSaveState(false) leaves is refused by ReadWide, so the current path then stays.
void LoadAutoSavePath() {
  SettingsKeyHandle k;
  if (!k.Existed()) return;
  k.ReadWide(u"AutoSaveProj", CurrentProjectPath);
}

long SaveAutoSaveState(bool flag) {
  long result = ERROR_SUCCESS;
  {
    SettingsKeyHandle k;
    if (k.Open()) {
      k.WriteFlag(u"AutoSave", flag);
      if (flag) k.WriteWide(u"AutoSaveProj", CurrentProjectPath);
      else k.Write(u"AutoSaveProj", REG_SZ, nullptr, 0);
      result = k.Close();
    } else {
      result = k.error;
    }
  }
  // Set even when the registry failed, so the running program follows the flag while the caller
  // gets the error.
  AutoSave = flag;
  return result;
}

long ClearAutoOpenProjectEnable() {
  long result;
  {
    SettingsKeyHandle k;
    if (k.Open()) k.WriteFlag(u"AutoOpenProjectEnable", false);
    // Close nulls the key, so Open is asked first; without an open key the answer is the error
    // from opening.
    result = k.Open() ? k.Close() : k.error;
  }
  AutoOpenProjectEnable = false;
  return result;
}

// A scan state still stored costs the matching folder: 1 clears VSTPluginsPath, 2 clears
// VSTiPluginsPath. It tests the variables in memory, so LoadSettings must have filled them first.
long LoadVstScanState() {
  SettingsKeyHandle k;
  if (!k.Open()) return k.error;
  if (!k.Existed()) return k.Close();
  uint8_t b[4] = {};
  if (k.Read(u"VSTScanning", b, 4) < 1) return k.Close();
  uint32_t state = hm::GetLe32(b);
  if (state == 1 && !VSTPluginsPath.empty()) {
    VSTPluginsPath.clear();
    // Stored at once rather than left to SaveSettings, which may not run in this session.
    k.WriteWide(u"VSTPluginsPath", VSTPluginsPath);
  } else if (state == 2 && !VSTiPluginsPath.empty()) {
    VSTiPluginsPath.clear();
    k.WriteWide(u"VSTiPluginsPath", VSTiPluginsPath);
  }
  // Resets any nonzero state, unknown ones included, so a folder chosen afterwards is not cleared
  // again by the same mark.
  if (state != 0) k.WriteDword(u"VSTScanning", 0);
  return k.Close();
}

// The state stays in the registry until it is set again or LoadVstScanState resets it; 1 and 2 are
// the values that function acts on.
long SetVstScanning(int state) {
  SettingsKeyHandle k;
  if (!k.Open()) return k.error;
  k.WriteDword(u"VSTScanning", state);
  return k.Close();
}

// Called before LoadSettings, it would put a new record ahead of the stored ones and change the
// identity. The new record is only in memory until SaveSettings writes it. The reference points
// into DeviceRecords and must not be kept across changes to that vector.
const DeviceRecord& EnsureDeviceRecord() {
  if (DeviceRecords.empty()) {
    uint32_t t = uint32_t(CurrentTime());
    // The loader drops records whose first byte is 0: such a record would not last.
    if ((t & 0xFF) == 0) ++t;
    DeviceRecord r{};
    hm::PutLe32(r.bytes, t);
    RandomBytes(r.bytes + 4, 2);
    DeviceRecords.push_back(r);
  }
  return DeviceRecords.front();
}

