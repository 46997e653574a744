/*
 * Holds the state shared by the whole program and the functions that keep related parts of it in
 * step. SetTempo and SetTimeSignature derive the song clock, tell the engine and update
 * g_infoSong; FormatPosition turns that clock into display numbers. ResetSong clears chosen parts
 * of the song, and SetTempo relies on it. ReadProgramVersion fills three forms of the version at
 * once. SetSegmentColorScheme has to run after SegColorMode changes, because GetSegmentColor only
 * reads the table it builds.
 */
#include "Globalunit.h"

#include <cstdarg>
#include <cstdio>

#include <cmath>
#include <cstring>

#include "AudioTrack.h"
#include "Compose.h"
#include "MidiTrack.h"
#include "Undo.h"

// ---- Screen and fonts ----
int ScreenDpiX = 96, ScreenDpiY = 96;
int FontSize7 = 7, FontSize8 = 8, FontSize9 = 9, FontSize10 = 10, FontSize11 = 11, FontSize12 = 12, FontSize16 = 16;

// Shrinks the point sizes as the resolution grows, so that texts keep about the same height in
// pixels. At 120 dpi size 9 becomes 9 * 96 / 120 + 0.5 = 7.7, cut to 7; at 96 dpi nothing changes.
void ScaleFontSizes(int dpiY) {
  if (dpiY <= 0) dpiY = 96;
  auto size = [dpiY](int n) { return int(n * 96.0 / dpiY + 0.5); };
  FontSize7 = size(7);
  FontSize8 = size(8);
  FontSize9 = size(9);
  FontSize10 = size(10);
  FontSize11 = size(11);
  FontSize12 = size(12);
  FontSize16 = size(16);
}

const UnicodeString ChordDegreeNames[7] = {u"\u2160", u"\u2161", u"\u2162", u"\u2163",
                                           u"\u2164", u"\u2165", u"\u2166"};
const UnicodeString ChordLetterNames[7] = {u"C", u"D", u"E", u"F", u"G", u"A", u"B"};

// ---- Song clock ----
MeterIndex SongMeter = METER_4_4;
int SongTempo = 75;
int BarBeats = 4;
int MeterBeats = 4;
int TicksPerBeat = 30;
// Zero until SetTempo or SetTimeSignature gets past its first test. A tempo of 75 and METER_4_4
// are already current, so setting those values for the first time needs force.
double MsPerBar = 0.0;
double UnitsPerTimerTick = 0.0;
bool ShowPositionAsBars = true;
bool TempoGiven = false;
bool MelodyStartsWithRest = false;
int SongKey = -1;

void SetTempo(int tempo, bool force) {
  if (!force && tempo == SongTempo) return;
  // A project file's tempo comes unchecked, and the clock divides by it.
  if (tempo < 1) return;
  // At 75 with 4 beats a bar lasts 4 * 60000 / 75 = 3200 ms.
  MsPerBar = BarBeats * 60000.0 / tempo;
  // A bar has 120 units, so this is the share of 25 ms: 3000 / 3200 = 0.9375 units.
  UnitsPerTimerTick = 3000.0 / MsPerBar;
  MM_SetTempo(tempo);
  SongTempo = tempo;
  g_infoSong.iTempo = uint32_t(tempo);
  // Recorded audio does not follow a tempo change.
  if (model::SongAudio->Count() > 1) ResetSong(RESET_OTHER_AUDIO_TRACKS);
  if (model::SongTheme.StageCount() > 0) {
    // Once the theme has stages, the first audio track is emptied too and the tempo counts as
    // given.
    ResetSong(RESET_FIRST_AUDIO_TRACK);
    TempoGiven = true;
  }
  // The undo history goes with every accepted change, whether or not audio was cleared.
  ResetSong(RESET_UNDO);
}

void SetTimeSignature(int meter, bool force) {
  if (!force && meter == SongMeter) return;
  // An unknown meter leaves the whole clock as it was.
  if (meter < METER_4_4 || meter > METER_6_8) return;
  // Counted in quarter notes, so 6/8 has 3 like 3/4.
  BarBeats = meter == METER_4_4 ? 4 : meter == METER_2_4 ? 2 : 3;
  // The bar always has 120 units: 30 per beat in 4/4, 40 in 3/4 and 60 in 2/4.
  TicksPerBeat = 120 / BarBeats;
  if (meter == METER_6_8) TicksPerBeat /= 2;  // six eighths of 20 units
  MsPerBar = BarBeats * 60000.0 / SongTempo;
  UnitsPerTimerTick = 3000.0 / MsPerBar;
  // Unlike BarBeats this gives 2 for 6/8.
  MeterBeats = meter == METER_4_4 ? 4 : meter == METER_3_4 ? 3 : 2;
  MM_SetTimeSignature(meter);
  // No ResetSong here: unlike a tempo change, a new meter keeps the audio and the undo history.
  SongMeter = MeterIndex(meter);
  g_infoSong.iMeter = uint8_t(meter);
}

void FormatPosition(int bar, double units, int out[3]) {
  if (ShowPositionAsBars) {
    // In 4/4, bar 2 with 45 units is beat 1 and tick (45 - 30) * 120 / 30 = 60, given out as 3, 2,
    // 60: bar and beat count from one, the tick from zero.
    int beat = int(units / TicksPerBeat);
    int tick = int((units - beat * TicksPerBeat) * 120.0 / TicksPerBeat);
    out[0] = bar + 1;
    out[1] = beat + 1;
    out[2] = tick;
    return;
  }
  // Bar 2 with 60 units at 75 in 4/4 is 2.5 * 3200 = 8000 ms, so 0 minutes, 8 seconds, 0 ms. The
  // position must not be negative, as the result is unsigned.
  auto ms = unsigned((bar + units / 120.0) * BarBeats * 60000.0 / SongTempo);
  out[0] = int(ms / 60000);
  out[1] = int(ms % 60000 / 1000);
  out[2] = int(ms % 1000);
}

void MediaTimerProc(UINT id, UINT, DWORD_PTR window, DWORD_PTR, DWORD_PTR) {
  // The timer's thread: a post, nothing more.
  PostMessage(HWND(window), UM_MEDIA_TIMER, WPARAM(id), 0);
}

void SetMediaTimer(bool start, unsigned* timerId, unsigned* resolution, HWND window, unsigned period) {
  if (!start) {
    timeKillEvent(*timerId);
    // Must be the same value that timeBeginPeriod got, so the caller keeps *resolution unchanged
    // between start and stop.
    timeEndPeriod(*resolution);
    *timerId = 0;
    return;
  }
  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) {
    DebugPrint("timeGetDevCaps failed\n");
    caps = TIMECAPS{};
  }
  *resolution = std::min(std::max(caps.wPeriodMin, 1u), caps.wPeriodMax);
  timeBeginPeriod(*resolution);
  *timerId = timeSetEvent(period, *resolution, MediaTimerProc, DWORD_PTR(window), TIME_PERIODIC);
}

void PassMelodyNotes(int barCount) {
  if (!MM_GetMelodyNotes) return;
  // The first call has no buffers: it only asks for the number of notes and the key. The second
  // fills buffers of that size.
  int n = MM_GetMelodyNotes(nullptr, nullptr, &SongKey);
  // Without notes MelodyStartsWithRest keeps its earlier value.
  if (n <= 0) return;
  std::vector<uint8_t> pitches(static_cast<size_t>(n));
  std::vector<uint16_t> lengths(static_cast<size_t>(n));
  MM_GetMelodyNotes(pitches.data(), lengths.data(), nullptr);
  // The same bytes as the library reads them: 0x80, a rest, is -128.
  if (CM_SetMelodyNotes)
    CM_SetMelodyNotes(n, reinterpret_cast<int8_t*>(pitches.data()), reinterpret_cast<int16_t*>(lengths.data()), 192,
                      SongMeter, SongTempo);
  // Lengths count 192 to a quarter note, so in 4/4 the opening rest must exceed 4 * 192 / 2 = 384,
  // half a bar. A melody of one bar never qualifies.
  MelodyStartsWithRest = barCount > 1 && pitches[0] == 0x80 && lengths[0] > BarBeats * 192 / 2;
}

void ResetSong(int mask) {
  using namespace model;
  // Each bit of the mask is handled on its own, so several parts can be cleared in one call.
  if (mask & RESET_ARRANGEMENT) {
    SongMidi->Clear();
    // Through the arrangement's own deletion, so that its ranges and bar count follow.
    for (int i = SongOpus.StageCount() - 1; i >= 0; --i) SongOpus.DeleteStage(i);
    // Taken after the deletions, so the snapshot is of the emptied arrangement.
    SongOpus.TakeSnapshot();
  }
  if (mask & RESET_OTHER_AUDIO_TRACKS) {
    // Runs from the last track down, so that number n in the engine and the back of the list are
    // the same track. With 3 tracks it removes 2, then 1; track 0 stays.
    for (int n = SongAudio->Count() - 1; n > 0; --n) {
      MM_AudioDeleteTrack(n);
      delete SongAudio->tracks.back();
      SongAudio->tracks.pop_back();
    }
  }
  if (mask & RESET_FIRST_AUDIO_TRACK) {
    MM_AudioDeleteTrack(0);
    auto& tracks = SongAudio->tracks;
    // The slot is made first if the list is empty; deleting its null is harmless. Afterwards there
    // is always a fresh track 0.
    if (tracks.empty()) tracks.push_back(nullptr);
    delete tracks[0];
    tracks[0] = new TAudioTrack;
  }
  if (mask & RESET_TEMPLATE) SongTheme.Clear();
  if (mask & RESET_UNDO) {
    UndoHistory.cursor = 0;
    UndoHistory.Truncate(0);
  }
}

// ---- Account and service ----
AccountInfo UserAccount{};
VersionInfo ClientVersion = [] {
  VersionInfo v{};
  v.size = sizeof(VersionInfo);
  return v;
}();
// The local service's web side; the client hands it back as "http://127.0.0.1:12072".
char ServiceAddress[256] = "127.0.0.1:12072";
bool OfflineMode = false;
bool AutoLogin = false;
bool LoggedIn = false;
bool StyleMakerRight = false;

// Zeroes the structure as raw bytes, then sets its size and fills the style field with 0xFF
// instead of zero.
tSongInfo g_infoSong = [] {
  tSongInfo s;
  std::memset(&s, 0, sizeof s);
  s.iSize = sizeof s;
  std::memset(s.iMusicStyle, 0xFF, sizeof s.iMusicStyle);
  return s;
}();

// The copy belongs to the caller and has to go back through FreeSongInfoText, which matches the
// new[] here. Null stays null.
char* NewSongInfoText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

void FreeSongInfoText(char* text) { delete[] text; }

uint16_t ProgramVersion[4] = {};
std::string VersionText = "0.0.0.0";

void ReadProgramVersion() {
  std::memset(ProgramVersion, 0, sizeof ProgramVersion);
  uint32_t handle = 0;
  UnicodeString self = ProgramFolder + u"HM_Pro";
  uint32_t size = GetFileVersionInfoSizeW(self, &handle);
  std::vector<uint8_t> data(size);
  void* fixed = nullptr;
  uint32_t len = 0;
  // Each step depends on the one before, and the length is tested before the cast. The result
  // points into data, which therefore has to outlive the reads below.
  if (size && GetFileVersionInfoW(self, handle, size, data.data()) && VerQueryValueW(data.data(), u"\\", &fixed, &len) &&
      len >= sizeof(VS_FIXEDFILEINFO)) {
    auto* v = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    // Each 32-bit word holds two numbers, the high half first: 0x00020005 is 2 and 5.
    ProgramVersion[0] = uint16_t(v->dwFileVersionMS >> 16);
    ProgramVersion[1] = uint16_t(v->dwFileVersionMS);
    ProgramVersion[2] = uint16_t(v->dwFileVersionLS >> 16);
    ProgramVersion[3] = uint16_t(v->dwFileVersionLS);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", ProgramVersion[0], ProgramVersion[1], ProgramVersion[2],
                ProgramVersion[3]);
  VersionText = text;
  ClientVersion.major = ProgramVersion[0];
  ClientVersion.minor = ProgramVersion[1];
  ClientVersion.modify = ProgramVersion[2];
  ClientVersion.build = ProgramVersion[3];
}

int SelectedAudioTrack = 0;
int SelectedMidiTrack = -1;
int StagePreset = 2;

UnicodeString CurrentProjectPath;
UnicodeString CurrentProjectFolder;
std::vector<UnicodeString> RecentProjectList;
UnicodeString AutoSavePath;

TStyleItem* CurrentStyleItem = nullptr;
TStyleItem* SongStyleItem = nullptr;

// ---- Names ----
const UnicodeString GmInstrumentNames[128] = {
    u"大钢琴", u"明亮钢琴", u"电钢琴", u"酒吧钢琴", u"柔和电钢琴", u"合唱电钢琴", u"拨弦古钢琴", u"击弦古钢琴",
    u"钢片琴", u"钟琴", u"八音盒", u"颤音琴", u"马林巴", u"木琴", u"管钟", u"杨琴",
    u"击杆风琴", u"打击式风琴", u"摇滚风琴", u"教堂风琴", u"簧管风琴", u"手风琴", u"口琴", u"探戈手风琴",
    u"尼龙弦吉他", u"钢弦吉他", u"爵士电吉他", u"清音电吉他", u"闷音电吉他", u"过激电吉他", u"失真电吉他",
    u"吉他泛音", u"原音贝司", u"指弹电贝司", u"拨片电贝司", u"无品贝司", u"掌击贝司1", u"掌击贝司2",
    u"合成贝司1", u"合成贝司2", u"小提琴", u"中提琴", u"大提琴", u"低音大提琴", u"颤音弦乐组", u"拨奏弦乐组",
    u"竖琴", u"定音鼓", u"弦乐合奏1", u"弦乐合奏2", u"合成弦乐合奏1", u"合成弦乐合奏2", u"人声合唱(啊)",
    u"人声合唱(嘟)", u"合成人声", u"管弦乐齐奏", u"小号", u"长号", u"大号", u"弱音小号", u"圆号", u"铜管组",
    u"合成铜管1", u"合成铜管2", u"高音萨克斯", u"中音萨克斯", u"次中音萨克斯", u"低音萨克斯", u"双簧管",
    u"英国管", u"巴松(大管)", u"单簧管(黑管)", u"短笛", u"长笛", u"竖笛", u"排箫", u"吹瓶", u"日本尺八",
    u"口哨声", u"陶笛(洋埙)", u"合成主音1(方波)", u"合成主音2(锯齿波)", u"合成主音3", u"合成主音4",
    u"合成主音5", u"合成主音6(人声)", u"合成主音7(平行五度)", u"合成主音8(贝司与主音)", u"合成背景1(新时代)",
    u"合成背景2(温暖)", u"合成背景3", u"合成背景4(合唱)", u"合成背景5(弓弦)", u"合成背景6(金属)",
    u"合成背景7(光环)", u"合成背景8", u"效果(雨声)", u"效果(音轨)", u"效果(水晶)", u"效果(大气)", u"效果(明亮)",
    u"效果(诡异)", u"效果(回声)", u"效果(科幻)", u"西塔尔", u"班卓琴", u"三昧线", u"十三弦筝", u"卡林巴",
    u"风笛", u"民族提琴", u"山奈", u"叮当铃", u"阿果果", u"钢鼓", u"木鱼", u"太鼓", u"通通鼓", u"合成鼓",
    u"钢钹", u"吉他换把杂音", u"呼吸声", u"海浪声", u"鸟鸣", u"电话铃", u"直升飞机", u"鼓掌声", u"枪声",
};
const UnicodeString GmFamilyNames[16] = {u"钢琴",     u"音阶打击乐器", u"风琴",     u"吉他",
                                           u"贝司",     u"弦乐",         u"合奏/合唱", u"铜管",
                                           u"簧管",     u"木管",         u"合成主音", u"合成背景",
                                           u"合成效果", u"民间乐器",     u"打击乐器", u"声音效果"};
const UnicodeString SegmentKindNames[4] = {u"伴奏", u"加花", u"前/间奏", u"尾奏"};

// ---- Text: the layer's conversions (UTF-8 is the ANSI code page), up to a null as the
// system's zero-terminated results are ----

std::string WideToAnsi(const UnicodeString& s) { return vcl::ToUtf8(s.substr(0, s.find(u'\0'))); }

UnicodeString AnsiToWide(const std::string& s) {
  UnicodeString w = vcl::FromUtf8(s);
  // Without a null, find gives npos and substr keeps the whole text.
  return w.substr(0, w.find(u'\0'));
}

// As the ANSI code page is UTF-8 here, neither conversion changes valid text; a null pointer
// becomes an empty string.
std::string Utf8ToAnsi(const char* utf8) { return utf8 ? WideToAnsi(AnsiToWide(utf8)) : std::string(); }
std::string AnsiToUtf8(const char* ansi) { return ansi ? WideToAnsi(AnsiToWide(ansi)) : std::string(); }

void (*DebugPrintSink)(const char* line) = nullptr;

void DebugPrint(const char* format, ...) {
  // Without a sink nothing is formatted. Longer lines are cut to 511 characters by the buffer.
  if (!DebugPrintSink || !format) return;
  char buf[512];
  va_list a;
  va_start(a, format);
  vsnprintf(buf, sizeof buf, format, a);
  va_end(a);
  DebugPrintSink(buf);
}

void MakeLabelsTransparent(TComponent* component) {
  if (!component) return;
  // Compares the exact class name, so a control that reports another name is not changed. Other
  // components are searched through the components they own, at any depth.
  if (component->ClassName() == u"TLabel") {
    // Takes csOpaque out of the set, so that the parent's background is drawn behind the text.
    static_cast<TControl*>(component)->ControlStyle >> csOpaque;
    return;
  }
  for (int i = 0; i < component->ComponentCount(); ++i) MakeLabelsTransparent(component->Components(i));
}

// ---- Segment colours ----

TColor SegmentColors[4][12] = {};

namespace {
// Red is the lowest byte, as Channel expects with shifts of 0, 8 and 16.
constexpr TColor Rgb(int r, int g, int b) { return TColor(r | g << 8 | b << 16); }
const TColor kBaseColors[4] = {Rgb(250, 249, 225), Rgb(255, 225, 250), Rgb(200, 242, 147), Rgb(215, 224, 252)};
const TColor kVariantColors[4][8] = {
    {Rgb(250, 244, 213), Rgb(248, 235, 159), Rgb(247, 224, 128), Rgb(244, 205, 100), Rgb(246, 187, 95),
     Rgb(246, 172, 82), Rgb(244, 149, 64), Rgb(234, 132, 59)},
    {Rgb(254, 214, 247), Rgb(246, 193, 241), Rgb(240, 172, 236), Rgb(238, 149, 234), Rgb(236, 111, 231),
     Rgb(236, 75, 231), Rgb(236, 47, 231), Rgb(224, 15, 231)},
    {Rgb(196, 230, 147), Rgb(179, 215, 176), Rgb(164, 200, 161), Rgb(148, 185, 145)},
    {Rgb(203, 219, 247), Rgb(189, 206, 230), Rgb(177, 193, 220), Rgb(164, 180, 205)},
};
// Must match the colours filled in per row above; GetSegmentColor wraps by these counts.
const int kVariantCount[4] = {8, 8, 4, 4};
const TColor kGradientEnds[4][2] = {{Rgb(250, 244, 213), Rgb(234, 132, 59)},
                                      {Rgb(254, 214, 247), Rgb(224, 15, 231)},
                                      {Rgb(196, 230, 147), Rgb(148, 185, 145)},
                                      {Rgb(203, 219, 247), Rgb(164, 180, 205)}};
int Channel(TColor c, int shift) { return (c >> shift) & 255; }
}  // namespace

void SetSegmentColorScheme() {
  for (int g = 0; g < 4; ++g) SegmentColors[g][0] = kBaseColors[g];
  if (SegColorMode == 1) {
    for (int g = 0; g < 4; ++g) {
      TColor a = kGradientEnds[g][0], b = kGradientEnds[g][1];
      double step[3];
      // The first group's red goes from 250 to 234, a step of -16 / 11 or about -1.45, so the next
      // entries are 248 and 246.
      for (int k = 0; k < 3; ++k) step[k] = (Channel(b, 8 * k) - Channel(a, 8 * k)) / 11.0;
      SegmentColors[g][1] = a;
      // Each entry from the previous one's whole components: the truncation adds up.
      for (int e = 2; e <= 10; ++e) {
        TColor prev = SegmentColors[g][e - 1];
        int c[3];
        for (int k = 0; k < 3; ++k) c[k] = int(Channel(prev, 8 * k) + step[k]);
        SegmentColors[g][e] = Rgb(c[0], c[1], c[2]);
      }
      // Set directly, since the truncated steps do not land on the end colour.
      SegmentColors[g][11] = b;
    }
  } else {
    // Groups with 4 variants fill entries 1 to 4 only. Later entries may still hold gradient
    // colours, but the wrap in GetSegmentColor does not reach them in mode 0.
    for (int g = 0; g < 4; ++g)
      for (int v = 0; v < kVariantCount[g]; ++v) SegmentColors[g][v + 1] = kVariantColors[g][v];
  }
}

TColor GetSegmentColor(int group, int index, bool step) {
  if (group < 0 || group > 3) return 0;
  // The second modulo makes negative indexes usable: with 4 variants, -1 becomes 3 and 5 becomes
  // 1.
  if (SegColorMode == 0) index = ((index % kVariantCount[group]) + kVariantCount[group]) % kVariantCount[group];
  // Skips the base colour in entry 0, so index 0 gives the first variant or the start of the
  // gradient.
  if (step) ++index;
  // In the gradient scheme large indexes stay at the end colour: 15 gives entry 11.
  if (index > 11) index = 11;
  if (index < 0) index = 0;
  return SegmentColors[group][index];
}

