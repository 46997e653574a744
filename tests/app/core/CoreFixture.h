// What the core's tests share: a private home (configuration, data and run folders), the
// layer's fixture with the controls registered, and the texts of a shown modal form.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Globalunit.h"
#include "WindowTestSupport.h"

namespace coretest {

// A fresh home for one test: $XDG_CONFIG_HOME (the registry), $XDG_DATA_HOME (the user folder and
// the protected store), $XDG_RUNTIME_DIR (the single-instance socket).
class Home {
 public:
  Home() {
    char tmpl[] = "/tmp/hm-core-XXXXXX";
    path = mkdtemp(tmpl) ? tmpl : "/tmp";
    for (const char* d : {"/config", "/data", "/run"}) std::filesystem::create_directories(path + d);
    std::filesystem::permissions(path + "/run", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (path + "/run").c_str(), 1);
    setenv("HARMORA_SECRET_STORE", "file", 1);
  }
  ~Home() {
    std::error_code e;
    std::filesystem::remove_all(path, e);
  }
  std::string path;
};

// Every text a form shows (captions of its visible controls, in tree order), joined by "|".
inline std::string TextsOf(TWinControl* w) {
  std::string out;
  for (int i = 0; i < w->ControlCount(); ++i) {
    TControl* c = w->Controls(i);
    if (!c->Visible()) continue;
    if (!c->Caption().empty()) out += vcl::ToUtf8(c->Caption()) + "|";
    if (auto* wc = dynamic_cast<TWinControl*>(c)) out += TextsOf(wc);
  }
  return out;
}

// Reads each modal box the program shows while `run` runs and closes it with Enter, as a person
// would; answers what the boxes said, one "|"-joined entry each. A progress dialog is no box:
// it ends with its job, and nothing is pressed while it shows.
template <class Run>
std::vector<std::string> AnswerBoxes(Run run, TCustomForm* except = nullptr) {
  std::vector<std::string> seen;
  TNotifyEvent before = Application->OnIdle;
  Application->OnIdle = [&](TObject*) {
    for (TWinControl* w : Application->TopWindows()) {
      auto* f = dynamic_cast<TCustomForm*>(w);
      if (!f || f == except || !f->Visible() || Application->ModalLevel() == 0) continue;
      if (f->ClassName() == u"TProgressForm") break;
      seen.push_back(TextsOf(f));
      Application->InjectKeyDown(VK_RETURN);
      Application->InjectKeyUp(VK_RETURN);
      break;
    }
  };
  run();
  Application->OnIdle = before;
  return seen;
}

}  // namespace coretest
