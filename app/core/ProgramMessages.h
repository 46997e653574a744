// The program's own window messages, one number each: what the engine and the multimedia timer
// post (0x501 to 0x515; the libraries' numbers stand in WinMessages.h), and what the program's
// windows, a second start and the job runner ask of each other (0x1400 to 0x1413, 0x1500 to
// 0x1538). The main window's message map takes each of the second group that it handles; the
// others go to the inherited handling.
#pragma once
#include <cstdint>

#include "WinMessages.h"

enum : uint32_t {
  // Posted by a song timer to its window every period: wParam the timer id, lParam 0.
  UM_MEDIA_TIMER = 0x515,

  UM_ACTIVATE_INSTANCE = 0x1400,  // (0, 0), sent: bring the running window to the front
  UM_MENU_DROPDOWN = 0x1401,      // sent by the menu bar: wParam menu | open << 16, lParam y << 16 | x
  UM_LOGIN_REQUEST = 0x1404,      // wParam nonzero: the caller waits for the login's end
  UM_OPEN_PROJECT_FILE = 0x1407,  // lParam the length of a handed-over path; 0: the waiting path or the dialog
  UM_SAVE_AS = 0x1408,            // wParam + lParam: the export option
  UM_NEW_PROJECT = 0x1409,
  UM_UPLOAD_SONG = 0x1413,
  UM_SET_STAGE_PRESET = 0x1500,  // wParam the preset
  UM_SHOW_ABOUT = 0x150A,
  UM_SHOW_MANUAL = 0x150B,
  // Posted by a drop-down menu to its parent window when it closes (wParam 0, lParam 0).
  UM_MENU_CLOSED = 0x150D,
  UM_PANEL_MOUSE_MOVE = 0x150E,  // to a panel: wParam the shift number, lParam y << 16 | x
  UM_PANEL_MOUSE_UP = 0x150F,
  UM_SEEK = 0x1510,              // wParam bar, lParam position in the bar
  UM_BEGIN_BRUSH_DRAG = 0x1511,  // lParam the dragged item
  UM_STOP_PLAYBACK = 0x1512,     // wParam STOP_* bits
  UM_APPLY_TEMPO = 0x1513,
  // The readers set the time signature (wParam 1, lParam -1: the caption only); wParam 0 the tempo.
  UM_SET_TEMPO_OR_METER = 0x1514,
  UM_TOGGLE_KEYBOARD = 0x1515,
  UM_OFFER_RECOVERY = 0x1517,
  UM_HELP_CLOSED = 0x1519,
  UM_OPEN_DOWNLOAD_PAGE = 0x151A,
  UM_SCORE_STYLE = 0x151B,
  UM_NOTICES = 0x151C,
  UM_USE_STYLE = 0x151D,
  UM_SAVE_LOCAL_STYLE = 0x151E,
  UM_IMPORT_SEGMENT = 0x151F,
  UM_SHARE_STYLE = 0x1520,
  UM_SYNC_KEY = 0x1521,  // the song key changed
  UM_SET_VIEW = 0x1522,  // wParam the view
  // The tracks changed (0, 0).
  UM_UPDATE_BUTTONS = 0x1523,
  UM_INSERT_AUDIO_FILE = 0x1524,
  // A slot-wise move changed the audio of the selected first track (the move's mode, 0).
  UM_ANALYSE_TRACK = 0x1525,
  UM_SHOW_MIXER = 0x1528,
  UM_VST_PATH_SETTINGS = 0x1532,  // wParam 1 at the first start, 0 from the menu
  // The readers ask for the editor's rows with the stored layout (wParam).
  UM_REBUILD_EDITOR = 0x1533,
  // The writer asks the layout flag, sent (wParam: the address of a u32).
  UM_QUERY_LAYOUT = 0x1534,
  UM_TRACK_STATE_CHANGED = 0x1535,
  // Performed on the main form by the preferences while they are open: wParam 0 the colour scheme
  // (lParam 1 by instruments), wParam 1 the chord names (lParam 1 English, 0 degrees).
  UM_PREFERENCE_CHANGED = 0x1536,
  UM_START_RECORDING = 0x1537,
  UM_START_CODE_COUNTDOWN = 0x1538,
};
