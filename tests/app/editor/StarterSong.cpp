/*
 * Loads the style store and the composition library, fills the store in a temporary folder and
 * composes a song into the global model. Open has to succeed first, as it binds the library
 * functions and fills the style that Publish and Build use. Build lays out a template from a
 * generated melody, copies it to the arrangement and composes that, while Publish only adds
 * further styles. The global lists hold pointers to styles owned here, so Close takes them out
 * before it frees the styles and unloads the libraries.
 */
#include "StarterSong.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Compose.h"
#include "ComposeDriver.h"
#include "Globalunit.h"
#include "MidiTrack.h"
#include "StarterStyles.h"
#include "StyleLists.h"
#include "Styleitem.h"

namespace editortest {

bool StarterSong::Open(std::string& error) {
  const char* binEnv = getenv("HARMORA_BIN");
  const std::string bin = binEnv ? binEnv : ".";
  store_ = hm::LoadModule((bin + "/Stylvault.so").c_str());
  composer_ = hm::LoadModule((bin + "/Arrangix.so").c_str());
  // The comma sets the reason and then yields false, a form used for the failures throughout.
  if (!store_ || !composer_) return error = "the libraries did not load", false;
  PFN_SF_Initialize init = nullptr;
  int (*cmInit)() = nullptr;
  if (!hm::Bind(store_, "SF_Initialize", init) || !hm::Bind(store_, "SF_Release", storeRelease_) ||
      !hm::Bind(store_, "SF_UpdateIDlist", updateList_) || !hm::Bind(store_, "SF_UpdateDetail", updateDetail_) ||
      !hm::Bind(store_, "SF_UpdateData", updateData_) || !hm::Bind(store_, "SF_GetInfo", getInfo_) ||
      !hm::Bind(composer_, "CM_Initialize", cmInit) || !hm::Bind(composer_, "CM_Release", release_) ||
      !hm::Bind(composer_, "CM_Compose", ::CM_Compose))
    return error = "an export is missing", false;
  char tmpl[] = "/tmp/editor-song-XXXXXX";
  // mkdtemp writes the folder's real name into the array, so the name is copied only afterwards.
  if (!mkdtemp(tmpl)) return error = "no folder", false;
  folder_ = tmpl;
  init(0, folder_.c_str());
  if (cmInit() != 0) return error = "CM_Initialize failed", false;
  const starterstyles::StarterStyle* s = nullptr;
  for (const starterstyles::StarterStyle& c : starterstyles::Catalogue())
    if (c.meter == starterstyles::kMeter44) {
      s = &c;
      break;
    }
  if (!s) return error = "no 4/4 starter style", false;
  if (!Store(*s)) return error = "the store refused the style", false;
  // The style keeps a pointer into this buffer, so it gets its full size before the record is read
  // and must not be resized while the style is in use.
  info_.assign(STYLE_ORIGIN_SIZE, 0);
  style_ = tagProStyle{STYLE_KIND_STORE, int32_t(s->id), info_.data()};
  if (getInfo_(STYLE_KIND_STORE, int(s->id), &style_) != 0) return error = "no information record", false;
  ::StoreStyles.push_back(&style_);
  return true;
}

bool StarterSong::Store(const starterstyles::StarterStyle& s) {
  auto record = starterstyles::CatalogueUpdateRecord(s);
  CatalogueUpdate u;
  std::memcpy(&u, record.data(), sizeof u);
  int count = 0;
  int32_t ids[4];
  std::vector<uint8_t> detail(s.info.begin(), s.info.end());
  // The store learns the id first, then the detail, then the data; the first step that fails stops
  // the rest.
  return updateList_(1, &u, &count, ids) == 0 && updateDetail_(int(s.id), detail.data()) == 0 &&
         updateData_(int(s.id), int(s.blob.size()), s.blob.data()) == 0;
}

bool StarterSong::Publish(std::string& error) {
  if (!published_.empty()) return true;
  for (const starterstyles::StarterStyle& c : starterstyles::Catalogue()) {
    if (c.meter != starterstyles::kMeter44) continue;
    tagProStyle* p = &style_;
    // The opened style is already stored and listed, so it can only be added to the recommended
    // ones.
    if (int32_t(c.id) != style_.id) {
      if (!Store(c)) return error = "the store refused style " + std::to_string(c.id), false;
      p = NewProStyle(STYLE_KIND_STORE, int32_t(c.id), STYLE_ORIGIN_SIZE);
      // Taken into ownership before the record is read, so that Close frees it even if that fails.
      published_.push_back(p);
      if (getInfo_(STYLE_KIND_STORE, int(c.id), p) != 0) return error = "no information record", false;
      p->kind = STYLE_KIND_STORE;
      ::StoreStyles.push_back(p);
    }
    if (c.recommended) ::RecomStyles.push_back(p);
  }
  return true;
}

bool StarterSong::Build(int bars, int key, std::string& error) {
  using namespace model;
  ::SongKey = key;
  static const int kRoots[4] = {0, 9, 5, 7}, kTypes[4] = {0, 1, 0, 0};
  std::vector<tagBar*> melody;
  std::vector<int32_t> phrases;
  for (int b = 0; b < bars; ++b) {
    auto* bar = new tagBar;
    for (int k = 0; k < 4; ++k) {
      // The chord pattern repeats every four bars and moves with the key: bar 1 in key 5 gives (9
      // + 5) % 12 = 2.
      bar->root[k] = uint8_t((kRoots[b % 4] + key) % 12);
      bar->type[k] = uint8_t(kTypes[b % 4]);
    }
    bar->key = uint8_t(key);
    melody.push_back(bar);
    // A phrase is noted by its last bar, and a shorter rest makes one too: ten bars give 3, 7 and
    // 9.
    if (b % 4 == 3 || b == bars - 1) phrases.push_back(b);
  }
  delete ::CurrentStyleItem;
  ::CurrentStyleItem = new TStyleItem(&style_, 0);
  SongTheme.BuildPartsFromStyle(melody, phrases);
  if (SongTheme.stages.empty()) return error = "the template has no stages", false;
  SongOpus.Assign(SongTheme.styleKind, SongTheme.styleId, SongTheme.stages);
  // The tracks follow the arrangement, so they are matched to it after the copy and before
  // composing writes their notes.
  SongMidi->SyncWithOpus();
  if (!ComposeSong()) return error = "the song did not compose", false;
  return true;
}

void StarterSong::Close() {
  auto& list = ::StoreStyles;
  list.erase(std::remove(list.begin(), list.end(), &style_), list.end());
  for (tagProStyle* p : published_) {
    // Out of the global list first, then deleted, so that the list holds no pointer to a freed
    // style.
    list.erase(std::remove(list.begin(), list.end(), p), list.end());
    DeleteProStyle(p);
  }
  published_.clear();
  ::RecomStyles.clear();
  ::StyleCache.clear();
  delete ::CurrentStyleItem;
  ::CurrentStyleItem = nullptr;
  ::CM_Compose = nullptr;
  // The release functions live in the libraries, so they run before the modules are freed. They
  // are null if Open stopped early, and are cleared afterwards so that a second Close does not
  // call them again.
  if (release_) release_();
  if (storeRelease_) storeRelease_();
  release_ = nullptr;
  storeRelease_ = nullptr;
  hm::FreeModule(composer_);
  hm::FreeModule(store_);
  composer_ = store_ = nullptr;
  std::error_code ignored;
  // The store is released by now. Errors go into the ignored code and are not thrown, as the
  // destructor comes through here too.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
}

}  // namespace editortest
