// The melody file library as its caller sees it: loaded from HARMORA_BIN, bound by name.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Midiforge.h"
#include "Module.h"

// Loads the melody library at run time and wraps its C calls in vectors for the tests. Load has to
// succeed before the other methods, since they call through pointers that are null until bound.
// The library keeps the current melody between calls: LoadBytes sets it, and Notes and FileBytes
// read it back.
struct MidiforgeApi {
  PFN_SM_ReleaseFiles ReleaseFiles = nullptr;
  PFN_SM_LoadMelody LoadMelody = nullptr;
  PFN_SM_GetMelodyNotes GetMelodyNotes = nullptr;
  PFN_SM_GenerateMidiFile GenerateMidiFile = nullptr;
  PFN_SM_GetMelodyFile GetMelodyFile = nullptr;
  PFN_SM_NewMidi NewMidi = nullptr;
  PFN_SM_DecodeRaw DecodeRaw = nullptr;
  PFN_SM_Cutoff Cutoff = nullptr;
  hm::ModuleHandle module = nullptr;

  bool Load() {
    const char* bin = std::getenv("HARMORA_BIN");
    std::string path = std::string(bin ? bin : ".") + "/Midiforge.so";
    module = hm::LoadModule(path.c_str());
    // Binding stops at the first name not found, and the pointers after it stay null.
    return module && hm::Bind(module, "SM_ReleaseFiles", ReleaseFiles) &&
           hm::Bind(module, "SM_LoadMelody", LoadMelody) && hm::Bind(module, "SM_GetMelodyNotes", GetMelodyNotes) &&
           hm::Bind(module, "SM_GenerateMidiFile", GenerateMidiFile) &&
           hm::Bind(module, "SM_GetMelodyFile", GetMelodyFile) && hm::Bind(module, "SM_NewMidi", NewMidi) &&
           hm::Bind(module, "SM_DecodeRaw", DecodeRaw) && hm::Bind(module, "SM_Cutoff", Cutoff);
  }
  // The files are released first, because that code lives in the module about to be unloaded.
  ~MidiforgeApi() {
    if (ReleaseFiles) ReleaseFiles();
    hm::FreeModule(module);
  }

  using Entries = std::vector<std::pair<int, int>>;

  // The melody's entries (pitch, length); the room is grown until it is enough.
  int Notes(Entries& out) const {
    std::vector<int> p(64), l(64);
    for (;;) {
      // Room on the way in, number of entries on the way out, so it is set again for each try: 64,
      // 256, 1024.
      int count = int(p.size());
      int rc = GetMelodyNotes(p.data(), l.data(), &count);
      if (rc == int(SM_ERR_ROOM)) {
        p.resize(p.size() * 4);
        l.resize(l.size() * 4);
        continue;
      }
      out.clear();
      for (int i = 0; rc == 0 && i < count; ++i) out.emplace_back(p[i], l[i]);
      return rc;
    }
  }

  int LoadBytes(const std::vector<uint8_t>& data, int* meter = nullptr, int* tempo = nullptr) const {
    // Stand in for outputs the caller does not want. The data should not be empty, as LoadMelody
    // takes length 0 to mean a path.
    int m = -99, t = -99;
    int rc = LoadMelody(data.data(), int(data.size()), meter ? meter : &m, tempo ? tempo : &t);
    return rc;
  }

  // The loaded or recorded melody as file bytes; rc out.
  std::vector<uint8_t> FileBytes(int* rc = nullptr) const {
    std::vector<uint8_t> buf(1 << 20);
    // Holds the buffer's capacity going in and the bytes used coming out. A failed call gives an
    // empty vector.
    int size = int(buf.size());
    int r = GetMelodyFile(reinterpret_cast<char*>(buf.data()), &size);
    if (rc) *rc = r;
    buf.resize(r == 0 ? size_t(size) : 0);
    return buf;
  }

  // The note count is taken from pitches, so lengths needs at least as many entries.
  std::vector<uint8_t> Generate(int meter, int tempo, int division, const std::vector<int8_t>& pitches,
                                const std::vector<uint16_t>& lengths, int* rc = nullptr) const {
    std::vector<uint8_t> buf(1 << 20);
    int size = int(buf.size());
    int r = GenerateMidiFile(reinterpret_cast<char*>(buf.data()), &size, meter, tempo, division,
                             pitches.data(), lengths.data(), int(pitches.size()));
    if (rc) *rc = r;
    buf.resize(r == 0 ? size_t(size) : 0);
    return buf;
  }
};
