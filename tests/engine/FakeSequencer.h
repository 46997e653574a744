// An ALSA sequencer of the test's own: the test program defines the sequencer calls the engine
// makes (opening, the client and port queries, subscribing, reading events), so the engine
// lists the ports the test offers and reads what the test plays into them, on machines without
// /dev/snd/seq too. The info records are libasound's own, filled with its setters. The program
// must export its symbols (ENABLE_EXPORTS) for the engine to find these before libasound's.
#pragma once
#include <alsa/asoundlib.h>

#include <string>
#include <vector>

namespace fakeseq {

// A port of another client; by default one others may read from.
void AddPort(int client, const std::string& clientName, int port, const std::string& name,
             unsigned caps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
// No ports, nothing subscribed, the sequencer there.
void Reset();
// Without a sequencer snd_seq_open fails, as without /dev/snd/seq.
void SetPresent(bool present);
// Whether an open client of the engine reads client:port now.
bool Subscribed(int client, int port);
// Clients the engine has open now.
int OpenClients();
// Events from client:port to every client subscribed to it.
void Play(int client, int port, const snd_seq_event_t& ev);
void NoteOn(int client, int port, int channel, int note, int velocity);
void NoteOff(int client, int port, int channel, int note);
void ProgramChange(int client, int port, int channel, int program);

}  // namespace fakeseq
