// The user's settings in the registry key SOFTWARE\Vellora\HM_Pro of the current user: one
// program-wide variable per setting, the bulk load and save, and the values read or written on
// their own (the remembered login, the auto-save state, the auto-open guard, the plug-in scan
// flag, the installation's device record).
//
// Kinds of value: DWORD (4 bytes, flags 0 or 1), level (REG_BINARY, a 4-byte float), wide text
// (REG_SZ, UTF-16 and a null), 8-bit text (REG_SZ, the ANSI bytes and a zero, through the wide
// call unchanged), record (REG_BINARY of a fixed size). Readers take values only when the key
// already existed.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Vcl.h"
#include "WinServices.h"

extern const char16_t SettingsKey[];  // u"SOFTWARE\\Vellora\\HM_Pro"

// The settings, with their defaults.
extern char DefaultFontName[81];        // FontName: 80 bytes and a zero
extern int TimeSignature;               // 0
extern int Tempo;                       // 75 (50 to 200)
extern int PlaybackDevice, PlaybackOutput;  // -1: the system default
extern char PlaybackDeviceName[257];
extern int RecordDevice, RecordInput;   // -1
extern char RecordDeviceName[257];
extern bool RecordAutoAdjust;           // true
extern bool RecordMonitor;              // false; kept in memory only, never in the registry
extern float RecordVolume, SpeakerVolume;  // -1.0: not set, take the engine's
extern int LastSaveOption2;             // 0x600
extern int WindowState;                 // 0 normal, 2 maximised
extern int LastSaveType;                // 1
extern UnicodeString LastSavePath, LastImportFile, SegImportPath;
extern UnicodeString VSTPluginsPath, VSTiPluginsPath;
extern UnicodeString ExtFontsDir;       // read only: the value comes from outside
extern bool ShowRecordHint;             // true
extern bool ChordDisplayType;           // false: scale degrees, true: letters
extern bool AutoOpenProject, AutoOpenProjectEnable, AutoDownloadStyle;
extern bool ShowVSTPathHint;            // true
extern bool Prebeat, ExtendFont;
extern int ToolPanelShow;               // 0 (0 to 1)
extern int PreStageMode;                // 2 (up to 2; also into StagePreset)
extern int SegColorMode;                // 1 (0 to 1)
extern bool AutoSave;                   // an auto-saved copy of unsaved work exists

// The installation's records: a u32 creation time (seconds since 1970) and a u16 random number,
// little-endian. The first is the machine identifier handed to the service client.
struct DeviceRecord {
  uint8_t bytes[6];
  uint32_t Time() const;
  uint16_t Random() const;
};
static_assert(sizeof(DeviceRecord) == 6, "the stored device record");
extern std::vector<DeviceRecord> DeviceRecords;

// The remembered login.
extern bool PasswordRemembered;
extern const char16_t RememberedLoginValue[];  // u"{0DF44EAA-FF21-4412-828E-260A8728E7F1}"
constexpr size_t kRememberedUserMax = 31, kRememberedPasswordMax = 16;

// Every setting, the recent projects and the devices, once at start-up; defaults stay where
// the key is new, a value is missing, too short or too long, and out-of-range values are
// replaced.
void LoadSettings();
// Writes every setting (NormalClosed = 1 first when flag), the first six recent projects and
// the devices; answers 0 or the registry's error.
long SaveSettings(bool flag);

long SaveRememberedLogin(bool keepPassword, const char* user, const char* password);
// user holds 32 bytes, password 17; true only when a password was stored.
bool LoadRememberedLogin(char* user, char* password);
void LoadAutoSavePath();
long SaveAutoSaveState(bool flag);
long ClearAutoOpenProjectEnable();
long LoadVstScanState();
long SetVstScanning(int state);
// The first device record, made (the current time by vcl::CalendarTime, a random number) when
// there is none; a time whose low byte is 0 takes the next second, as such records are dropped.
const DeviceRecord& EnsureDeviceRecord();

// Random bytes from the system's source.
void RandomBytes(void* out, size_t n);

