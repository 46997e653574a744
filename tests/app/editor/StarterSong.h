// A song composed for real, as the program makes one: the first 4/4 starter style of the local
// service put into a style store of the test's own, the composition library loaded by name, the
// template laid out from the melody's phrases and the style, the arrangement taken from it and
// composed into the MIDI tracks' notes. The engine's loads are the caller's stand-ins.
#pragma once
#include <string>
#include <vector>

#include "Module.h"
#include "Stylvault.h"

namespace starterstyles {
struct StarterStyle;
}

namespace editortest {

class StarterSong {
 public:
  StarterSong() = default;
  StarterSong(const StarterSong&) = delete;
  StarterSong& operator=(const StarterSong&) = delete;
  ~StarterSong() { Close(); }

  // Loads Stylvault and Arrangix from HARMORA_BIN and fills a new store; false with a reason.
  bool Open(std::string& error);
  // A song of bars in key: four-bar phrases of I VI IV V, the template, the arrangement, its MIDI
  // tracks, composed; SongKey is key. False with a reason.
  bool Build(int bars, int key, std::string& error);
  // Every other 4/4 starter style into the store and the published list, the catalogue's
  // recommended ones (the opened one too) into the recommended list, as the program's catalogue
  // load puts them. False with a reason.
  bool Publish(std::string& error);
  void Close();
  // The starter style, as the style lists know it; the composition library's module.
  tagProStyle* Style() { return &style_; }
  hm::ModuleHandle Composer() const { return composer_; }

 private:
  bool Store(const starterstyles::StarterStyle& s);
  hm::ModuleHandle store_ = nullptr, composer_ = nullptr;
  int (*release_)() = nullptr;
  PFN_SF_Release storeRelease_ = nullptr;
  PFN_SF_UpdateIDlist updateList_ = nullptr;
  PFN_SF_UpdateDetail updateDetail_ = nullptr;
  PFN_SF_UpdateData updateData_ = nullptr;
  PFN_SF_GetInfo getInfo_ = nullptr;
  std::vector<tagProStyle*> published_;  // owned
  std::string folder_;
  std::vector<uint8_t> info_;
  tagProStyle style_{};
};

}  // namespace editortest
