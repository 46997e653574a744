// The application core's chief header: the program-wide state every window reads (the song's
// values, the account, the paths, the style trees), the text conversions, the trace hook, the
// labels' transparency and the segment colours, and through its includes the library bindings,
// the settings, the user folder, the instrument scans and the style lists.
//
// Everything here lives on the user-interface thread, constructed before WinMain runs; the job
// worker reads it only while the modal progress dialog keeps the windows from changing it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Bindings.h"
#include "Instruments.h"
#include "Messages.h"
#include "Settings.h"
#include "StyleLists.h"
#include "UserFolders.h"
#include "Vcl.h"

class TStyleItem;

// ---- Screen and fonts: set once at start-up before any window is made ----
extern int ScreenDpiX, ScreenDpiY;
extern int FontSize7, FontSize8, FontSize9, FontSize10, FontSize11, FontSize12, FontSize16;
// size(N) = truncate(N * 96 / dpi + 0.5) for the seven sizes.
void ScaleFontSizes(int dpiY);

// ---- Chord names ----
extern const UnicodeString ChordDegreeNames[7];  // "Ⅰ" to "Ⅶ"
extern const UnicodeString ChordLetterNames[7];  // "C" to "B"

// ---- The song clock's values (their operations come with the song clock) ----
extern MeterIndex SongMeter;  // 0 4/4, 1 3/4, 2 2/4, 3 6/8
extern int SongTempo;      // beats per minute, 75
extern int BarBeats;       // quarter-note beats a bar: 4, 3, 2, 3
extern int MeterBeats;     // beats as the time signature counts them: 4, 3, 2, 2
extern int TicksPerBeat;   // 1/120-bar units a displayed beat: 30, 40, 60, 20
extern double MsPerBar;
extern double UnitsPerTimerTick;
extern bool ShowPositionAsBars;
extern bool TempoGiven;
extern bool MelodyStartsWithRest;
extern int SongKey;        // -1 none

// ---- The account and the service ----
extern AccountInfo UserAccount;        // all zero
extern VersionInfo ClientVersion;      // size 1044, the program's version
extern char ServiceAddress[256];       // CS_InitialService's address buffer: the web address after it
extern bool OfflineMode;               // the service did not start
extern bool AutoLogin;                 // the remembered login is used at start-up
extern bool LoggedIn;
// The logged-in account holds the style-maker right (bit 0x1000 of its authorisation flags).
extern bool StyleMakerRight;
constexpr uint32_t AUTH_STYLE_MAKER = 0x1000;

// ---- The program's own version: four 16-bit parts and "%d.%d.%d.%d" of them ----
extern uint16_t ProgramVersion[4];
extern std::string VersionText;
// Reads the program file's version into ProgramVersion, VersionText and ClientVersion.
void ReadProgramVersion();

// ---- The editor's selections and the song's stage preset ----
extern int SelectedAudioTrack;  // 0: the first audio track
extern int SelectedMidiTrack;   // -1: none
extern int StagePreset;         // 0 "初始化", 1 "I M E", 2 "I M I M E", 3 "自定义"

// ---- The open project ----
extern UnicodeString CurrentProjectPath;    // empty for a song never saved
extern UnicodeString CurrentProjectFolder;  // the folder of the last project, with its separator
extern std::vector<UnicodeString> RecentProjectList;  // most recent first
extern UnicodeString AutoSavePath;  // the user folder's "temp/~last.sav"

// ---- The style trees: the style chosen for the song and the song's arrangement ----
extern TStyleItem* CurrentStyleItem;
extern TStyleItem* SongStyleItem;

// ---- Names ----
extern const UnicodeString GmInstrumentNames[128];  // General MIDI programs, by program
extern const UnicodeString GmFamilyNames[16];       // by program / 8
extern const UnicodeString SegmentKindNames[4];     // "伴奏", "加花", "前/间奏", "尾奏"

// ---- Text: the program's UTF-16, the libraries' 8-bit ANSI text (UTF-8 here) and the
// service's UTF-8. A character the code page cannot hold becomes U+FFFD; broken UTF-8 and an
// unpaired surrogate do as well. ----
std::string WideToAnsi(const UnicodeString& s);
UnicodeString AnsiToWide(const std::string& s);
std::string Utf8ToAnsi(const char* utf8);
std::string AnsiToUtf8(const char* ansi);

// The program's trace hook: it does nothing.
void DebugPrint(const char* format, ...);
// Where the trace goes: nowhere, unless a test hands its own sink here (a line of at most 511
// bytes without its end of line).
extern void (*DebugPrintSink)(const char* line);

// Makes every TLabel the component owns, through the ownership tree, paint over its parent
// (a class derived from TLabel stays as it is). Every form's constructor calls it.
void MakeLabelsTransparent(TComponent* component);

// ---- Segment colours: 4 groups (segment kinds) x 12 colours ----
extern TColor SegmentColors[4][12];
void SetSegmentColorScheme();  // for SegColorMode
// Entry `index` of the group (taken modulo the variants in the variant scheme), one on when
// step is set, at most entry 11.
TColor GetSegmentColor(int group, int index, bool step);

