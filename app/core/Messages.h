// The program's own window messages, one number each: the song timer's (0x515; what the
// libraries and the engine post stands in their headers and WinMessages.h), and what the
// program's windows, a second start and the job runner ask of each other. Each says its
// parameters; most go to the main window, whose message map handles them.
#pragma once
#include <cstdint>

#include "WinMessages.h"

enum : uint32_t {
  // Posted by a song timer to its window every period: wParam the timer id, lParam 0.
  UM_MEDIA_TIMER = 0x515,

  UM_ACTIVATE_INSTANCE = 0x1400,   // (0, 0), sent by a second start: bring the window to the front
  UM_MENU_DROPDOWN = 0x1401,       // low word menu 1-6, high word 1 open / 0 close; lParam x, y
  UM_LOGIN_REQUEST = 0x1404,       // wParam nonzero: the sender waits for the login's end
  UM_OPEN_PROJECT_FILE = 0x1407,   // (0, length of the handed-over path in UTF-16 units)
  UM_SAVE_AS = 0x1408,             // wParam + lParam: the export option
  UM_NEW_PROJECT = 0x1409,         // (0, 0)
  UM_UPLOAD_SONG = 0x1413,
  UM_SET_STAGE_PRESET = 0x1500,    // wParam the preset
  UM_SHOW_ABOUT = 0x150A,
  UM_SHOW_MANUAL = 0x150B,
  UM_MENU_CLOSED = 0x150D,         // a drop-down menu closed
  // Forwarded by the main window to the panel under the pointer: wParam the shift state
  // (PANEL_SHIFT_*), lParam client x in the low word, y in the high word.
  UM_PANEL_MOUSE_MOVE = 0x150E,
  UM_PANEL_MOUSE_UP = 0x150F,
  UM_SEEK = 0x1510,                // wParam bar, lParam position in the bar 0-119
  UM_BEGIN_BRUSH_DRAG = 0x1511,    // lParam the style tree item dragged as a brush
  UM_STOP_PLAYBACK = 0x1512,       // wParam STOP_* mask; mostly sent
  UM_APPLY_TEMPO = 0x1513,
  UM_SET_TEMPO_OR_METER = 0x1514,  // wParam 0 tempo, 1 time-signature index; lParam the value
  UM_TOGGLE_KEYBOARD = 0x1515,
  UM_OFFER_RECOVERY = 0x1517,
  UM_HELP_CLOSED = 0x1519,
  UM_OPEN_DOWNLOAD_PAGE = 0x151A,
  UM_SCORE_STYLE = 0x151B,         // wParam y low, x high (main window client); lParam the tagProStyle
  UM_NOTICES = 0x151C,
  UM_USE_STYLE = 0x151D,           // wParam 0 into the custom style, 1 onto the song; lParam the item
  UM_SAVE_LOCAL_STYLE = 0x151E,
  UM_IMPORT_SEGMENT = 0x151F,
  UM_SHARE_STYLE = 0x1520,         // lParam the style item to share or publish
  UM_SYNC_KEY = 0x1521,
  UM_SET_VIEW = 0x1522,            // wParam the view mode; sent
  UM_UPDATE_BUTTONS = 0x1523,
  UM_INSERT_AUDIO_FILE = 0x1524,   // wParam bar, lParam position
  UM_ANALYSE_TRACK = 0x1525,       // wParam the audio-move mode 2 to 6
  UM_COVER_DOWNLOADED = 0x1526,
  UM_SHOW_MIXER = 0x1528,
  // To the style library panel itself (posted by its tabs, its filter bar and the recommended
  // list's reply): rebuild the tree from the chosen list. (0, 0).
  UM_STYLE_LIST_CHANGED = 0x1529,
  UM_REPLACE_TRACK_SOUND = 0x1530,
  UM_TRACK_EFFECT = 0x1531,
  UM_VST_PATH_SETTINGS = 0x1532,   // wParam 1 at the first start, 0 from the menu
  UM_REBUILD_EDITOR = 0x1533,
  UM_QUERY_LAYOUT = 0x1534,        // wParam the address of a 32-bit flag; sent
  UM_TRACK_STATE_CHANGED = 0x1535,
  // Performed on the main form by the preferences while they are open: wParam 0 the colour
  // scheme (lParam 1 by instruments), wParam 1 the chord names (lParam 1 English, 0 degrees).
  UM_PREFERENCE_CHANGED = 0x1536,
  UM_START_RECORDING = 0x1537,
  UM_START_CODE_COUNTDOWN = 0x1538,
};

// What UM_STOP_PLAYBACK stops.
enum : uint32_t {
  STOP_SONG = 1,
  STOP_ARRANGEMENT_AUDITION = 2,
  STOP_CUSTOM_STYLE_AUDITION = 4,
  STOP_BROWSER_AUDITION = 8,
};

// The shift state of UM_PANEL_MOUSE_MOVE and UM_PANEL_MOUSE_UP.
enum : uint32_t {
  PANEL_SHIFT_SHIFT = 1,
  PANEL_SHIFT_ALT = 2,
  PANEL_SHIFT_CTRL = 4,
  PANEL_SHIFT_LEFT = 8,
  PANEL_SHIFT_RIGHT = 16,
};
