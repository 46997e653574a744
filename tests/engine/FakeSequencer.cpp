/*
 * Keeps an in-memory table of sequencer clients and ports and answers the engine's snd_seq calls
 * from it. A test fills the table through fakeseq, the engine opens a Handle, walks clients and
 * ports with the query calls and subscribes to one. Play then copies an event into the queue of
 * each subscribed Handle and writes a byte to its pipe, which wakes the engine's poll so that
 * snd_seq_event_input can take the event out. The test's and the engine's threads share the table
 * and the handles under one mutex.
 */
#include "FakeSequencer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace {

struct Port {
  std::string name;
  unsigned caps;
  unsigned type;
};
struct Client {
  std::string name;
  std::map<int, Port> ports;
};

// A client the engine opened: its subscriptions, and the events waiting for it behind a pipe
// its poll sees.
struct Handle {
  int id = 0;
  // Play writes one byte to pipe[1] per queued event; the engine polls pipe[0], and reading an
  // event takes one byte back.
  int pipe[2] = {-1, -1};
  std::set<std::pair<int, int>> from;
  std::deque<snd_seq_event_t> queue;
  // snd_seq_event_input hands out a pointer to this, so an event it returned lasts until the next
  // read on the same handle or its close.
  snd_seq_event_t current{};
};

// Guards the tables below and each handle's queue and subscriptions. It is not recursive:
// functions ending in Locked expect it held and must not take it.
std::mutex g_lock;
bool g_present = true;
std::map<int, Client> g_clients;  // the others' clients, and the system's
std::set<Handle*> g_handles;
// Counts up with each open and is not set back by Reset, so a later handle gets a new id.
int g_nextId = 128;

void AddSystemLocked() {
  const unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
  g_clients[SND_SEQ_CLIENT_SYSTEM] = {"System", {{0, {"Timer", readable, 0}}, {1, {"Announce", readable, 0}}}};
}

Handle* Of(snd_seq_t* seq) { return reinterpret_cast<Handle*>(seq); }

// The client of an id, the engine's own open ones (with the ports they made) included.
const Client* ClientLocked(int id, Client& scratch) {
  if (auto it = g_clients.find(id); it != g_clients.end()) return &it->second;
  // Handles store no name or ports, so the entry is built in scratch; the returned pointer is good
  // only while the caller's scratch lives.
  for (Handle* h : g_handles)
    if (h->id == id) {
      scratch = {"Harmora", {{0, {"Harmora MIDI in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, 0}}}};
      return &scratch;
    }
  return nullptr;
}

// The set merges both sources in ascending order, which snd_seq_query_next_client relies on to
// find the next id.
std::set<int> ClientIdsLocked() {
  std::set<int> ids;
  for (const auto& [id, c] : g_clients) ids.insert(id);
  for (Handle* h : g_handles) ids.insert(h->id);
  return ids;
}

}  // namespace

namespace fakeseq {

void AddPort(int client, const std::string& clientName, int port, const std::string& name, unsigned caps) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_clients.empty()) AddSystemLocked();
  Client& c = g_clients[client];
  c.name = clientName;
  c.ports[port] = {name, caps, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION};
}

void Reset() {
  std::lock_guard<std::mutex> g(g_lock);
  g_clients.clear();
  AddSystemLocked();
  g_present = true;
  // Open handles stay open and keep events already queued; only their subscriptions go.
  for (Handle* h : g_handles) h->from.clear();
}

void SetPresent(bool present) {
  std::lock_guard<std::mutex> g(g_lock);
  g_present = present;
}

bool Subscribed(int client, int port) {
  std::lock_guard<std::mutex> g(g_lock);
  for (Handle* h : g_handles)
    if (h->from.count({client, port})) return true;
  return false;
}

int OpenClients() {
  std::lock_guard<std::mutex> g(g_lock);
  return int(g_handles.size());
}

void Play(int client, int port, const snd_seq_event_t& ev) {
  std::lock_guard<std::mutex> g(g_lock);
  for (Handle* h : g_handles) {
    if (!h->from.count({client, port})) continue;
    snd_seq_event_t e = ev;
    e.source.client = uint8_t(client);
    e.source.port = uint8_t(port);
    // The event is queued before its byte is written, both under the lock, so a reader woken by
    // the pipe finds it.
    h->queue.push_back(e);
    const char one = 1;
    if (write(h->pipe[1], &one, 1) < 0) continue;
  }
}

void NoteOn(int client, int port, int channel, int note, int velocity) {
  snd_seq_event_t ev{};
  snd_seq_ev_set_noteon(&ev, channel, note, velocity);
  Play(client, port, ev);
}

void NoteOff(int client, int port, int channel, int note) {
  snd_seq_event_t ev{};
  snd_seq_ev_set_noteoff(&ev, channel, note, 0);
  Play(client, port, ev);
}

void ProgramChange(int client, int port, int channel, int program) {
  snd_seq_event_t ev{};
  snd_seq_ev_set_pgmchange(&ev, channel, program);
  Play(client, port, ev);
}

}  // namespace fakeseq

// ---- The sequencer calls the engine makes ----

// Seen by the engine: the build hides what it does not mark.
#pragma GCC visibility push(default)
extern "C" {

int snd_seq_open(snd_seq_t** handle, const char*, int, int mode) {
  std::lock_guard<std::mutex> g(g_lock);
  *handle = nullptr;
  if (!g_present) return -ENOENT;
  if (g_clients.empty()) AddSystemLocked();
  auto* h = new Handle;
  h->id = g_nextId++;
  if (pipe(h->pipe) != 0) {
    delete h;
    return -ENOMEM;
  }
  if (mode & SND_SEQ_NONBLOCK) fcntl(h->pipe[0], F_SETFL, O_NONBLOCK);
  g_handles.insert(h);
  *handle = reinterpret_cast<snd_seq_t*>(h);
  return 0;
}

int snd_seq_close(snd_seq_t* seq) {
  Handle* h = Of(seq);
  {
    std::lock_guard<std::mutex> g(g_lock);
    // Out of the set first, under the lock, so Play can't reach the handle once its pipe is closed
    // and its memory freed.
    g_handles.erase(h);
  }
  close(h->pipe[0]);
  close(h->pipe[1]);
  delete h;
  return 0;
}

int snd_seq_set_client_name(snd_seq_t*, const char*) { return 0; }

int snd_seq_client_id(snd_seq_t* seq) { return Of(seq)->id; }

int snd_seq_query_next_client(snd_seq_t*, snd_seq_client_info_t* info) {
  std::lock_guard<std::mutex> g(g_lock);
  const int after = snd_seq_client_info_get_client(info);
  for (int id : ClientIdsLocked()) {
    // The search starts above the id in info: with ports added at 20 and 24, a query from -1 gives
    // the system client, then 20, 24 and the open handles from 128 up.
    if (id <= after) continue;
    Client scratch;
    snd_seq_client_info_set_client(info, id);
    snd_seq_client_info_set_name(info, ClientLocked(id, scratch)->name.c_str());
    return 0;
  }
  return -ENOENT;
}

int snd_seq_query_next_port(snd_seq_t*, snd_seq_port_info_t* info) {
  std::lock_guard<std::mutex> g(g_lock);
  Client scratch;
  const Client* c = ClientLocked(snd_seq_port_info_get_client(info), scratch);
  if (!c) return -ENOENT;
  // The record keeps the port in a byte: the -1 of the first query is 255, and the next is 0.
  auto it = c->ports.lower_bound((snd_seq_port_info_get_port(info) + 1) & 0xFF);
  if (it == c->ports.end()) return -ENOENT;
  snd_seq_port_info_set_port(info, it->first);
  snd_seq_port_info_set_name(info, it->second.name.c_str());
  snd_seq_port_info_set_capability(info, it->second.caps);
  snd_seq_port_info_set_type(info, it->second.type);
  return 0;
}

// The result is the new port's number, 0, the same one ClientLocked lists for an open handle.
int snd_seq_create_simple_port(snd_seq_t*, const char*, unsigned int, unsigned int) { return 0; }

int snd_seq_connect_from(snd_seq_t* seq, int, int client, int port) {
  std::lock_guard<std::mutex> g(g_lock);
  auto c = g_clients.find(client);
  if (c == g_clients.end() || !c->second.ports.count(port)) return -EINVAL;
  const unsigned caps = c->second.ports[port].caps;
  // A port without the subscribe-read capability, such as a write-only one, is refused with
  // -EPERM; an unknown client or port gets -EINVAL above.
  if (!(caps & SND_SEQ_PORT_CAP_SUBS_READ)) return -EPERM;
  Of(seq)->from.insert({client, port});
  return 0;
}

int snd_seq_disconnect_from(snd_seq_t* seq, int, int client, int port) {
  std::lock_guard<std::mutex> g(g_lock);
  return Of(seq)->from.erase({client, port}) ? 0 : -ENOENT;
}

int snd_seq_poll_descriptors_count(snd_seq_t*, short) { return 1; }

int snd_seq_poll_descriptors(snd_seq_t* seq, struct pollfd* pfds, unsigned int space, short events) {
  if (space < 1) return 0;
  pfds[0] = {Of(seq)->pipe[0], events, 0};
  return 1;
}

int snd_seq_event_input(snd_seq_t* seq, snd_seq_event_t** ev) {
  Handle* h = Of(seq);
  std::lock_guard<std::mutex> g(g_lock);
  // Checked before the read, so an empty queue returns at once even when the pipe was left
  // blocking.
  if (h->queue.empty()) return -EAGAIN;
  char one;
  if (read(h->pipe[0], &one, 1) < 0) return -EAGAIN;
  h->current = h->queue.front();
  h->queue.pop_front();
  *ev = &h->current;
  return 1;
}

}  // extern "C"
#pragma GCC visibility pop
