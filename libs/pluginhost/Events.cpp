// The MIDI event queue of a handle: messages from event numbers or raw MIDI, time-stamped from
// the last processed block, delivered with the next one.
#include <cstdlib>
#include <cstring>

#include "Internal.h"
#include "Winapi.h"

namespace plugvane {

namespace {

// One short MIDI message. Translate leaves the channel bits of the status at zero.
struct Message {
  uint8_t status, data1, data2;
};

// Converts the time since the last block into frames: at 44100 Hz, 10 ms are 44.1 * 10 = 441. No
// elapsed time gives 0, and the cap keeps the double within int32_t, where the conversion would
// otherwise be undefined.
int32_t DeltaFrames(PluginHandle* h) {
  double perMs = ChannelRate(h->channel) * 0.001;
  // A positive msPerTick selects the high-resolution counter. DeliverEvents makes the same choice,
  // so the stamp and the reading come from one clock.
  if (h->msPerTick > 0.0) {
    double elapsed = double(int64_t(CounterNow() - h->lastProcessCounter.load())) * h->msPerTick;
    if (elapsed > 0.0) {
      double d = perMs * elapsed;
      return d >= 2147483647.0 ? 2147483647 : int32_t(d);
    }
    return 0;
  }
  // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms.
  int32_t elapsed = int32_t(GetTickCount() - h->lastProcessTime.load());
  if (elapsed > 0) {
    double d = double(elapsed) * perMs;
    return d >= 2147483647.0 ? 2147483647 : int32_t(d);
  }
  return 0;
}

// Queues one message; true on failure (no block, a full block, no memory).
bool AddMessage(PluginHandle* h, uint8_t status, uint8_t data1, uint8_t data2, const void* data,
                int length) {
  std::lock_guard<std::mutex> g(h->eventLock);
  int32_t delta = DeltaFrames(h);
  if (!h->current) {
    h->current = static_cast<EventBlock*>(std::calloc(1, sizeof(EventBlock)));
    if (!h->current) return true;
  }
  EventBlock* block = h->current;
  if (block->numEvents >= kMaxEvents) return true;
  // A reference into the block, so a record stored here stays with the slot and is reused once the
  // block comes round again.
  vst2::Event*& slot = block->events[block->numEvents];
  if (data) {
    // Record and data share one allocation, so freeing the slot frees both. The old record is
    // released only after the new one exists, which leaves the slot usable when memory runs out.
    size_t bytes = sizeof(vst2::MidiSysexEvent) + size_t(length);
    auto* record = static_cast<vst2::MidiSysexEvent*>(std::calloc(1, bytes));
    if (!record) return true;
    std::free(slot);
    slot = reinterpret_cast<vst2::Event*>(record);
    record->type = vst2::kEventSysex;
    // The size excludes the two leading fields, type and byteSize, which take 8 bytes.
    record->byteSize = int32_t(sizeof(vst2::MidiSysexEvent) - 8);
    record->deltaFrames = delta;
    record->flags = 0;
    record->dumpBytes = length;
    record->sysexDump = reinterpret_cast<char*>(record + 1);
    std::memcpy(record->sysexDump, data, size_t(length));
  } else {
    if (!slot) {
      // Slots keep the larger of the two records, so either kind fits on reuse.
      slot = static_cast<vst2::Event*>(std::calloc(1, sizeof(vst2::MidiSysexEvent)));
      if (!slot) return true;
    }
    auto* record = reinterpret_cast<vst2::MidiEvent*>(slot);
    // A reused slot may still hold a system exclusive record, so its old fields are wiped first.
    std::memset(record, 0, sizeof *record);
    record->type = vst2::kEventMidi;
    record->byteSize = int32_t(sizeof(vst2::MidiEvent) - 8);
    record->deltaFrames = delta;
    record->flags = vst2::kMidiEventIsRealtime;
    record->midiData[0] = char(status);
    record->midiData[1] = char(data1);
    record->midiData[2] = char(data2);
  }
  block->numEvents++;
  // Pairs with the acquire load in DeliverEvents, which looks at this count without taking the
  // lock.
  h->queued.store(block->numEvents, std::memory_order_release);
  return false;
}

// The messages of an event number; 0 when the number has no meaning.
int Translate(int event, int p, Message* out) {
  // Writes a control change at index n and returns the next free index, so calls can be chained
  // and the last result is the message count.
  auto cc = [&](int n, uint8_t number, int value) {
    out[n] = Message{0xB0, number, uint8_t(value)};
    return n + 1;
  };
  // Selects a registered parameter, sends its value, then selects 127/127 (none) so that later
  // data entry cannot change it by accident. That makes five messages.
  auto rpn = [&](uint8_t which, int value) {
    int n = cc(0, 101, 0);
    n = cc(n, 100, which);
    n = cc(n, 6, value);
    n = cc(n, 101, 127);
    return cc(n, 100, 127);
  };
  switch (event) {
    case 1: {
      uint8_t key = uint8_t(p & 0xFF), velocity = uint8_t((p >> 8) & 0xFF);
      // The key is in the low byte and the velocity in the next: 25660 is 100 * 256 + 60, key 60
      // at velocity 100. Velocity 0 becomes a real note-off.
      out[0] = velocity ? Message{0x90, key, velocity} : Message{0x80, key, 64};
      return 1;
    }
    case 2: out[0] = Message{0xC0, uint8_t(p), 0}; return 1;
    case 3: out[0] = Message{0xD0, uint8_t(p), 0}; return 1;
    // Splits 14 bits into low and high halves: the centre, 8192, gives 0 and 64.
    case 4: out[0] = Message{0xE0, uint8_t(p & 0x7F), uint8_t((p >> 7) & 0x7F)}; return 1;
    case 5: return rpn(0, p);
    // Like rpn, but with a 14-bit value that needs controller 38 for the low half. Its six
    // messages are the largest group, and out must have room for them.
    case 7: {
      int n = cc(0, 101, 0);
      n = cc(n, 100, 1);
      n = cc(n, 6, (p >> 7) & 0x7F);
      n = cc(n, 38, p & 0x7F);
      n = cc(n, 101, 127);
      return cc(n, 100, 127);
    }
    case 8: return rpn(2, p);
    case 10: return cc(0, 0, p);
    case 11: return cc(0, 1, p);
    case 12: return cc(0, 7, p);
    case 13: return cc(0, 10, p);
    case 14: return cc(0, 11, p);
    case 15: return cc(0, 64, p);
    case 16: return cc(0, 120, 0);
    case 17: return cc(0, 121, 0);
    case 18: return cc(0, 123, 0);
    case 19: return cc(0, 65, p);
    case 20: return cc(0, 5, p);
    case 21: return cc(0, 84, p);
    case 22: return p == 0 ? cc(0, 127, 0) : cc(0, 126, 0);
    case 23: return cc(0, 91, p);
    case 24: return cc(0, 93, p);
    case 25: return cc(0, 74, p);
    case 26: return cc(0, 71, p);
    case 27: return cc(0, 72, p);
    case 28: return cc(0, 73, p);
    case 29: return cc(0, 75, p);
    case 60: return cc(0, 67, p);
    // The controller number is in the low byte and its value in the next: 0x4007 sets controller 7
    // to 64.
    case 64: return cc(0, uint8_t(p & 0xFF), (p >> 8) & 0xFF);
    case 70: return cc(0, 32, p);
    case 76: return cc(0, 66, p);
    default: return 0;
  }
}

void FreeBlock(EventBlock* block) {
  if (!block) return;
  // Goes through all slots, not just numEvents, because records from earlier use remain behind the
  // count.
  for (int i = 0; i < kMaxEvents; ++i) std::free(block->events[i]);
  std::free(block);
}

}  // namespace

void FreeEventBlocks(PluginHandle* h) {
  std::lock_guard<std::mutex> g(h->eventLock);
  FreeBlock(h->current);
  FreeBlock(h->spare);
  h->current = h->spare = nullptr;
}

// Expected once per processed block, and not twice at a time for one handle: a second swap would
// make the block still being delivered the one that AddMessage writes to.
void DeliverEvents(PluginHandle* h, int32_t frames) {
  if (h->msPerTick > 0.0) h->lastProcessCounter.store(CounterNow(), std::memory_order_relaxed);
  else h->lastProcessTime.store(GetTickCount(), std::memory_order_relaxed);
  // Nothing queued: no lock. A message arriving meanwhile goes with the next block.
  if (h->queued.load(std::memory_order_acquire) == 0) return;
  EventBlock* block;
  {
    std::lock_guard<std::mutex> g(h->eventLock);
    block = h->current;
    if (!block || block->numEvents == 0) return;
    for (int i = 0; i < block->numEvents; ++i) {
      vst2::Event* e = block->events[i];
      // Events must fall inside the block: with 512 frames, an offset of 700 becomes 511.
      if (e->deltaFrames >= frames) e->deltaFrames = frames > 0 ? frames - 1 : 0;
    }
    // The block delivered last time becomes the queue and keeps its records for reuse. The one
    // handed over now stays untouched until the next swap. On the first swap current becomes null
    // and AddMessage allocates it.
    h->current = h->spare;
    h->spare = block;
    if (h->current) h->current->numEvents = 0;
    h->queued.store(0, std::memory_order_release);
  }
  // Handed over outside the lock: new messages go to the other block meanwhile, and a plug-in
  // whose request makes the caller queue more does not wait for itself.
  Dispatch(h, vst2::effProcessEvents, 0, 0, block);
}

}  // namespace plugvane

using namespace plugvane;

extern "C" {

int VM_ProcessEvent(uint32_t handle, int midiChannel, int event, int param) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  HandleRef h(handle);
  if (!h) return Report(VM_ERR_HANDLE), 0;
  // Translate writes at most six entries.
  Message messages[8];
  int n = Translate(event, param, messages);
  // A channel outside 0-15 would turn the status into another kind of message.
  if (n == 0 || midiChannel < 0 || midiChannel > 15) {
    h.Release();
    return Report(VM_ERR_ARGUMENT), 0;
  }
  bool failed = false;
  // Every message is tried even after a failure, so part of a group may be queued when the call
  // returns 0. The channel is added to the status: 0x90 on channel 3 is sent as 0x93.
  for (int i = 0; i < n; ++i)
    failed |= AddMessage(h.get(), uint8_t(messages[i].status + midiChannel), messages[i].data1,
                         messages[i].data2, nullptr, 0);
  h.Release();
  if (failed) return Report(VM_ERR_MEMORY), 0;
  Report(VM_OK);
  return 1;
}

int VM_ProcessEventRaw(uint32_t handle, const void* data, int length) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  HandleRef h(handle);
  if (!h) return Report(VM_ERR_HANDLE), 0;
  bool failed;
  if (length != 0) {
    if (!data || length < 0) {
      h.Release();
      return Report(VM_ERR_ARGUMENT), 0;
    }
    failed = AddMessage(h.get(), 0, 0, 0, data, length);
  } else {
    // With length 0 the pointer is not an address but three packed bytes: 0x903C64 is status 0x90,
    // key 0x3C, velocity 0x64. Higher bits are dropped.
    uintptr_t packed = reinterpret_cast<uintptr_t>(data);
    failed = AddMessage(h.get(), uint8_t(packed >> 16), uint8_t(packed >> 8), uint8_t(packed),
                        nullptr, 0);
  }
  h.Release();
  if (failed) return Report(VM_ERR_MEMORY), 0;
  Report(VM_OK);
  return 1;
}

}  // extern "C"
