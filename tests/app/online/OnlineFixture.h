// What the online windows' tests share: a private home, the message box, a stand-in for the
// main window that keeps the program's messages posted to it, a driver that answers the modal
// windows as they come up, and the local service with the service client bound by name into
// the program's pointers.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <regex>

#include "CoreFixture.h"
#include "LocalService.h"
#include "MessageFormUnit.h"
#include "Module.h"
#include "OnlineKit.h"
#include "Text.h"

namespace onlinetest {

// The main window as these windows see it: a form that keeps the program's own messages.
class TMainStandIn : public TForm {
 public:
  explicit TMainStandIn(TComponent* o) : TForm(o) {}
  std::vector<uint32_t> posted;
  void Dispatch(TMessage& m) override {
    if (m.Msg >= 0x1400 && m.Msg < 0x1600) posted.push_back(m.Msg);
    TForm::Dispatch(m);
  }
  int Count(uint32_t msg) const { return int(std::count(posted.begin(), posted.end(), msg)); }
};

// The window in front while a modal one shows.
inline TCustomForm* TopModal() {
  if (Application->ModalLevel() == 0) return nullptr;
  for (TWinControl* w : Application->TopWindows())  // front first
    if (auto* f = dynamic_cast<TCustomForm*>(w); f && f->Visible()) return f;
  return nullptr;
}

// A click on the middle of a control, or on a point of it, and the messages it causes.
inline void Click(TControl* c, int x = -1, int y = -1) {
  TPoint p = c->ClientToScreen(TPoint(x < 0 ? c->Width() / 2 : x, y < 0 ? c->Height() / 2 : y));
  Application->InjectClick(p.X, p.Y);
  Application->ProcessMessages();
}

// The addresses the shell is asked to open while it lives.
struct OpenedAddresses {
  OpenedAddresses() {
    SetShellLauncher(
        [](const char* t, void* ctx) {
          static_cast<std::vector<std::string>*>(ctx)->push_back(t);
          return 1;
        },
        &urls);
  }
  ~OpenedAddresses() { SetShellLauncher(nullptr, nullptr); }
  std::vector<std::string> urls;
};

// The program's trace lines while it lives.
struct ProgramTrace {
  ProgramTrace() {
    Current() = this;
    DebugPrintSink = [](const char* line) { Current()->lines.push_back(line); };
  }
  ~ProgramTrace() {
    DebugPrintSink = nullptr;
    Current() = nullptr;
  }
  std::vector<std::string> lines;

 private:
  static ProgramTrace*& Current() {
    static ProgramTrace* current = nullptr;
    return current;
  }
};

inline void PressKey(WORD key) {
  Application->InjectKeyDown(key);
  Application->InjectKeyUp(key);
}

// Answers modal windows as they come: each step gets the window on top and answers true when
// it acted on it. Message boxes are read and closed with Enter unless a step takes them. A step
// meets a window the step before acted on only when it was queued with ThenSame.
class ModalDriver {
 public:
  using Step = std::function<bool(TCustomForm*)>;
  ModalDriver() {
    Application->OnIdle = [this](TObject*) { Idle(); };
  }
  ~ModalDriver() { Application->OnIdle = nullptr; }
  void Then(Step s) { steps_.push_back({std::move(s), false}); }
  void ThenSame(Step s) { steps_.push_back({std::move(s), true}); }
  std::vector<std::string> boxes;  // the texts of the message boxes shown

 private:
  void Idle() {
    TCustomForm* top = TopModal();
    if (!top) return;
    if (top == handled_ && (steps_.empty() || !steps_.front().same)) return;
    if (!steps_.empty()) {
      // Taken off before it runs: a step that opens a modal window meets the next step inside.
      Queued step = std::move(steps_.front());
      steps_.pop_front();
      TCustomForm* before = handled_;
      handled_ = top;
      if (step.run(top)) return;
      steps_.push_front(std::move(step));
      handled_ = before;
    }
    if (auto* box = dynamic_cast<TMessageForm*>(top)) {
      boxes.push_back(vcl::ToUtf8(box->m_lblMessage->Caption()));
      handled_ = top;
      PressKey(VK_RETURN);
    }
  }
  struct Queued {
    Step run;
    bool same;
  };
  std::deque<Queued> steps_;
  TCustomForm* handled_ = nullptr;
};

class OnlineTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    MessageForm = new TMessageForm(Application);
    main = new TMainStandIn(nullptr);
    main->SetBounds(100, 50, 1000, 700);
    Application->SetMainForm(main);
    main->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    Application->OnIdle = nullptr;
    SetShellLauncher(nullptr, nullptr);
    DebugPrintSink = nullptr;
    Application->SetMainForm(nullptr);
    delete main;
    delete MessageForm;
    MessageForm = nullptr;
    LoggedIn = OfflineMode = false;
    UserAccount = AccountInfo{};
    LayerTest::TearDown();
  }
  coretest::Home home;
  TMainStandIn* main = nullptr;
};

// The service client (beside a style store stand-in) bound into the program's pointers.
class BoundClient {
 public:
  BoundClient() {
    std::string dir = BinDir() + "/../tests/wirelo_stub";
    module_ = hm::LoadModule((dir + "/Wirelo.so").c_str());
    EXPECT_NE(module_, nullptr) << dir;
#define ONLINE_BIND(name) ok_ = hm::Bind(module_, #name, name) && ok_;
    CORE_SERVICE_EXPORTS(ONLINE_BIND)
#undef ONLINE_BIND
  }
  ~BoundClient() {
    if (CS_DestroyService) CS_DestroyService();
#define ONLINE_UNBIND(name) name = nullptr;
    CORE_SERVICE_EXPORTS(ONLINE_UNBIND)
#undef ONLINE_UNBIND
  }
  bool Bound() const { return ok_; }
  // Starts the client at the service's ports; waits for its version handshake.
  int Start(HWND notify, const LocalService& svc, const std::string& folder) {
    setenv("HARMORA_SERVICE_HOST", "127.0.0.1", 1);
    setenv("HARMORA_SERVICE_PORT", std::to_string(svc.port).c_str(), 1);
    setenv("HARMORA_SERVICE_TIMESCALE", "0.02", 1);
    std::memset(ServiceAddress, 0, sizeof ServiceAddress);
    std::string web = "127.0.0.1:" + std::to_string(svc.httpPort);
    std::strcpy(ServiceAddress, web.c_str());
    ClientVersion.size = sizeof ClientVersion;
    static const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    return CS_InitialService(notify, 6, &ClientVersion, ServiceAddress, folder.c_str(), mac);
  }

 private:
  hm::ModuleHandle module_ = nullptr;
  bool ok_ = true;
};

// The lines of the service's outbox.
inline std::string OutboxCode(const LocalService& svc, const std::string& contact) {
  std::string box = ReadText(svc.state + "/outbox"), found;
  std::regex line("code " + std::regex_replace(contact, std::regex("[.]"), "\\.") + " ([0-9]{6})\n");
  for (std::sregex_iterator it(box.begin(), box.end(), line), end; it != end; ++it) found = (*it)[1].str();
  return found;
}

inline std::string CaptchaAnswer(const LocalService& svc, const std::string& key) {
  std::smatch m;
  std::string box = ReadText(svc.state + "/outbox");
  return std::regex_search(box, m, std::regex("captcha " + key + " (\\S+)")) ? m[1].str() : "";
}

}  // namespace onlinetest
