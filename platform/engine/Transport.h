// The song, the audition and the live stream as players: what a stream plays with.
#pragma once
#include <memory>
#include <string>

#include "Engine.h"

namespace audiomotor {

FontSet FontsFor(Engine& e, int port, const std::string& path);
// A stream of a VST instrument port: its path and state, or false when it is not loaded.
bool VstFor(Engine& e, int port, StreamSpec& sp);
bool IsVstPort(int port);
uint32_t RoundUpToBar(uint32_t tick, int meter);
// The song as a player set-up, read under the API lock.
PlayerSetup SongSetup(Engine& e);
// A player of one stream on the default font, for notes sent as they come; null when it does
// not open.
std::unique_ptr<Player> LivePlayer(Engine& e, int group);
// A channel message to one of the mixing thread's players (kSongPlayer, ...), first stream.
void SendMidi(Engine& e, int player, uint8_t status, uint8_t d1, uint8_t d2);
// A metronome: accented first beat, as many bars as a preview can want.
std::shared_ptr<Sequence> Metronome(int meter);

}  // namespace audiomotor
