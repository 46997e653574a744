// The canvas tells the track panel which track it selected; until the track panel's own unit
// is in the program there is no panel to show it.
#include "TrackPanel.h"

void TTrackPanel::ShowTrack(int, int) {}
