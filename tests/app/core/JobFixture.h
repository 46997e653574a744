// What the job runner's tests share: a main window on the headless screen, a gate that holds a
// stand-in library call on the worker until the test has looked at the dialog, and a driver
// that runs a starter while a step function sees the dialog from the modal loop's idle time.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "ProgressFormUnit.h"

namespace jobtest {

// Holds the worker (Wait) until the test opens it; a wait gives up after 20 s of real time, so a
// broken test fails rather than hangs.
class Gate {
 public:
  void Reset() {
    std::lock_guard<std::mutex> g(m_);
    open_ = false;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> g(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::seconds(20), [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// The calls the stand-ins saw, from any thread.
class Calls {
 public:
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> g(m_);
    items_.push_back(s);
  }
  std::string Joined() {
    std::lock_guard<std::mutex> g(m_);
    std::string out;
    for (const auto& s : items_) out += (out.empty() ? "" : " ") + s;
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(m_);
    items_.clear();
  }

 private:
  std::mutex m_;
  std::vector<std::string> items_;
};

class JobTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    previousMain_ = Application->MainForm();
    main = new TForm(nullptr);
    main->SetBounds(120, 90, 900, 600);
    main->Show();
    Application->SetMainForm(main);
    Application->ProcessMessages();
  }
  void TearDown() override {
    Application->OnIdle = nullptr;
    Application->SetMainForm(previousMain_);
    delete main;
    LayerTest::TearDown();
  }

  // Runs start (a starter of dialog) and, on every idle pass of its modal loop while the dialog
  // shows, step, until step answers true; answers the starter's modal result. After 20 s of real
  // time the test fails and the dialog is closed by Esc.
  int Drive(TCustomForm& dialog, const std::function<int()>& start, const std::function<bool()>& step) {
    bool done = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Application->OnIdle = [&](TObject*) {
      if (done || Application->ModalLevel() == 0 || !dialog.Visible()) return;
      if (std::chrono::steady_clock::now() > until) {
        done = true;
        ADD_FAILURE() << "the dialog did not end in time";
        Application->InjectKeyDown(VK_ESCAPE);
        return;
      }
      done = step();
    };
    int r = start();
    Application->OnIdle = nullptr;
    return r;
  }
  // The screen point of the caption's close button.
  static TPoint CloseButtonPoint(TProgressForm& dialog) {
    TControl* b = dialog.m_DialogPanel->CloseButton();
    return b->ClientToScreen(TPoint(b->Width() / 2, b->Height() / 2));
  }
  static void Press(TPoint p) {
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectClick(p.X, p.Y);
  }
  static void PressEscape() {
    Application->InjectKeyDown(VK_ESCAPE);
    Application->InjectKeyUp(VK_ESCAPE);
  }

  TForm* main = nullptr;

 private:
  TCustomForm* previousMain_ = nullptr;
};

}  // namespace jobtest
