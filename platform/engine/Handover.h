// The calling side of the mixing thread (Mixer.h): orders sent, the playback device opened and
// closed around them, the audio tracks handed over with their chains, and the helper thread,
// which frees what the mixing thread let go, keeps a take supplied with blocks and posts the
// messages the mixing thread may not post itself.
#pragma once
#include <memory>

#include "Engine.h"

namespace audiomotor {

// Sends an order; while no playback device runs, it is carried out here and now.
void Send(Engine& e, const MixOrder& order);
// Waits (a little while at most) until the mixing thread has taken every order and track set
// sent.
void WaitTaken(Engine& e);
// Sends an order that replaces one of the mixing thread's objects, and frees what it let go
// here, once it took the order (at the start of its next block).
void Replace(Engine& e, const MixOrder& order);
// Opens the playback device with the mixer when it is not open; false without one.
bool EnsurePlayback(Engine& e);
// Opens playback device `id` (again); 0 or the device's error code.
int OpenPlayback(Engine& e, uint32_t id);
// Ends the devices and with them the mixing thread; everything it had is let go, and the
// helper thread ends after freeing it.
void StopMixing(Engine& e);
// Makes the input rings before a capture device first opens.
void PrepareCapture(Engine& e);

// Hands the audio tracks with their chains to the mixing thread (under the API lock), without
// waiting: it plays them from its next block, and what it lets go is freed later. A built-in
// effect that plays on keeps its state and takes the setting's values; `fresh` makes every
// effect anew (a new start of playback).
void HandOverTracks(Engine& e, bool fresh = false);

// The song's player, back from the mixing thread, stopped; null when there is none or it does
// not come in time.
std::unique_ptr<Player> TakeBackSong(Engine& e);
// Notes that `player` goes to the mixing thread as the song's (for `version` of the song, 0
// when it cannot be played again), and sends it.
void SendSong(Engine& e, std::unique_ptr<Player> player, uint64_t version);
// A take is with the mixing thread from now on, and the helper thread serves it.
void ServeTake(Engine& e, TakeRecord* take);
// Waits until the mixing thread let the take go and the helper collected its last block.
void WaitReleased(Engine& e, TakeRecord* take);

// Reads the mixing thread's answers now (the helper thread does so every few milliseconds).
void CollectAnswers(Engine& e);

}  // namespace audiomotor
