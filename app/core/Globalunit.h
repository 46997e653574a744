// The application core's chief header: the program-wide state every window reads (the song's
// values, the account, the paths, the style trees), the text conversions, the trace hook, the
// labels' transparency and the segment colours, and through its includes the library bindings,
// the settings, the user folder, the instrument scans and the style lists.
//
// Everything here lives on the user-interface thread, constructed before WinMain runs; the job
// worker reads it only while the modal progress dialog keeps the windows from changing it.
#pragma once
#include <cstddef>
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

// ---- The song clock: the values; they change only through SetTempo, SetTimeSignature and
// PassMelodyNotes (and the readers and the main window, which set SongKey, TempoGiven and
// ShowPositionAsBars). ----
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

// The period the main window's song timer runs with (UnitsPerTimerTick is for it), and that of
// the previews.
constexpr unsigned SONG_TIMER_PERIOD = 25;
constexpr unsigned PREVIEW_TIMER_PERIOD = 50;

// The tempo (beats per minute) and its derived values, told to the engine; every change empties
// the undo history, deletes the audio tracks but the first and, once the song has a template,
// empties the first (TempoGiven then set). Unforced, the current tempo changes nothing; so does
// a tempo below 1.
void SetTempo(int tempo, bool force);
// The time signature (0 4/4, 1 3/4, 2 2/4, 3 6/8) and its derived values, told to the engine;
// the song itself is left alone. Unforced, the current one changes nothing; so does an index
// outside 0-3.
void SetTimeSignature(int meter, bool force);
// The position display of (bar, units 0 <= u < 120 within it): bar, beat and tick (120 a beat)
// from 1 with ShowPositionAsBars, else minutes, seconds and milliseconds.
void FormatPosition(int bar, double units, int out[3]);
// Starts (a periodic timer of period ms posting UM_MEDIA_TIMER to window; the id and the
// resolution are the caller's to keep) or stops the timer of *timerId (*timerId becomes 0).
void SetMediaTimer(bool start, unsigned* timerId, unsigned* resolution, HWND window, unsigned period);
// The timer's callback, on the timer's own thread: it only posts the tick.
void MediaTimerProc(UINT id, UINT msg, DWORD_PTR window, DWORD_PTR, DWORD_PTR);
// The engine's melody notes (192 ticks a quarter note) to the composition library, with the
// song's time signature and tempo; the engine may set SongKey. barCount: the melody's or the
// template's bars, for MelodyStartsWithRest. Nothing without notes or without the engine's
// melody export.
void PassMelodyNotes(int barCount);

// ---- Song reset: parts of the song emptied by mask, in the order of the bits below ----
enum : int {
  RESET_ARRANGEMENT = 32,         // the MIDI tracks and the arrangement's stages (then its snapshot)
  RESET_OTHER_AUDIO_TRACKS = 2,   // every audio track but the first, highest first, engine first
  RESET_FIRST_AUDIO_TRACK = 1,    // the first audio track, engine first, for an empty one
  RESET_TEMPLATE = 16,
  RESET_UNDO = 64,
  RESET_ALL = 255,  // bits 4, 8 and 128 mean nothing
};
void ResetSong(int mask);

// ---- The account and the service ----
extern AccountInfo UserAccount;        // all zero
extern VersionInfo ClientVersion;      // size 1044, the program's version
extern char ServiceAddress[256];       // CS_InitialService's address buffer ("127.0.0.1:12072"): the web address after it
extern bool OfflineMode;               // the service did not start
extern bool AutoLogin;                 // the remembered login is used at start-up
extern bool LoggedIn;
// The logged-in account holds the style-maker right (bit 0x1000 of its authorisation flags).
extern bool StyleMakerRight;
constexpr uint32_t AUTH_STYLE_MAKER = 0x1000;

// ---- The song's publishing information: the upload form fills it, the upload job sends a copy.
// Texts are NUL-terminated 8-bit text, here in the ANSI code page (the upload copy's fixed texts
// and lyrics are UTF-8). The four pointers are heap texts of NewSongInfoText owned by the
// record's holder. Laid out as the service client takes it; the pointers are this build's own
// (from 1008 on, 8 bytes wide here), the fixed part keeps its offsets. ----
struct tSongInfo {
  uint32_t iSize;  // sizeof(tSongInfo)
  char szSongName[64];
  uint32_t iTempo;
  uint8_t iMeter;
  uint8_t iCreateType;  // 1 the singer's own work ("原创"), 3 an adaptation ("改编"); 0 shows as 1
  uint8_t bPublish;     // 1 after a reset
  uint8_t iSingerSex;   // 1 male, 2 female, 3 a group, 4 other, 0 none
  char szSinger[32];
  char szOriSinger[32];  // of the adapted song
  char szLyricist[32];
  char szComposer[32];
  char szArranger[32];
  int8_t iMusicStyle[4];  // chosen genre tags (GENRE_OTHERS 127), -1 an empty slot
  int32_t iStyleId[32];   // the song's published styles when the genres were chosen, then 0
  char szDescription[640];
  char* pszLyrics;
  char* pszAudioFile;  // null here; the upload copy's exported audio file
  char* pszCoverFile;
  uint32_t iProjectVersion;  // 0x00050007 with a project copy
  uint32_t iReserved;
  char* pszProjectFile;  // the project copy that goes along, in "temp/"
};
static_assert(offsetof(tSongInfo, iSize) == 0 && offsetof(tSongInfo, szSongName) == 4 &&
                  offsetof(tSongInfo, iTempo) == 68 && offsetof(tSongInfo, iMeter) == 72 &&
                  offsetof(tSongInfo, iCreateType) == 73 && offsetof(tSongInfo, bPublish) == 74 &&
                  offsetof(tSongInfo, iSingerSex) == 75 && offsetof(tSongInfo, szSinger) == 76 &&
                  offsetof(tSongInfo, szOriSinger) == 108 && offsetof(tSongInfo, szLyricist) == 140 &&
                  offsetof(tSongInfo, szComposer) == 172 && offsetof(tSongInfo, szArranger) == 204 &&
                  offsetof(tSongInfo, iMusicStyle) == 236 && offsetof(tSongInfo, iStyleId) == 240 &&
                  offsetof(tSongInfo, szDescription) == 368 && offsetof(tSongInfo, pszLyrics) == 1008,
              "tSongInfo layout");
static_assert(offsetof(tSongInfo, pszAudioFile) == 1008 + sizeof(char*) &&
                  offsetof(tSongInfo, pszCoverFile) == 1008 + 2 * sizeof(char*) &&
                  offsetof(tSongInfo, iProjectVersion) == 1008 + 3 * sizeof(char*) &&
                  offsetof(tSongInfo, pszProjectFile) == 1016 + 3 * sizeof(char*),
              "tSongInfo layout");
static_assert(sizeof(void*) != 4 || sizeof(tSongInfo) == 1032, "tSongInfo layout");
static_assert(sizeof(void*) != 8 || sizeof(tSongInfo) == 1048, "tSongInfo layout");
using tagInfoSong = tSongInfo;  // the core's older name of the one record
// Zeroed, its size, no genres; the song's tempo and time signature follow it.
extern tSongInfo g_infoSong;
// A heap text for a pointer field of the record (null for null), and its free.
char* NewSongInfoText(const char* text);
void FreeSongInfoText(char* text);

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

