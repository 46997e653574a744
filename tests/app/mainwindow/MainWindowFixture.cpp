/*
 * Makes, shows and closes the main form for the tests, and answers modal forms while a callback
 * runs. ShowMainForm builds on MakeMainForm and TakePosted: the queue is emptied before messages
 * are processed, so the posted start-up commands do not run. CloseMainForm calls FormClose
 * directly, then deletes the form.
 */
#include "MainWindowFixture.h"

#include <filesystem>
#include <fstream>

#include "MessageFormUnit.h"

namespace mainwindowtest {

namespace fs = std::filesystem;

TMainForm* MakeMainForm(std::vector<std::string>& boxes) {
  TMainForm* f = nullptr;
  boxes = coretest::AnswerBoxes([&] { f = new TMainForm(nullptr); });
  return f;
}

TMainForm* ShowMainForm() {
  std::vector<std::string> boxes;
  TMainForm* f = MakeMainForm(boxes);
  if (!f) return nullptr;
  TakePosted(f);
  Application->SetMainForm(f);
  f->SetBounds(0, 0, 1024, 680);
  f->Show();
  Application->ProcessMessages();
  return f;
}

std::vector<uint32_t> TakePosted(TMainForm* f) {
  std::vector<uint32_t> out;
  MSG m;
  while (PeekMessageA(&m, f->Handle(), 0, 0xFFFF, PM_REMOVE))
    if (m.message >= 0x1400 || m.message == WM_CLOSE) out.push_back(m.message);
  return out;
}

void CloseMainForm(TMainForm* f) {
  TCloseAction a = caFree;
  f->FormClose(f, a);
  delete f;
}

std::vector<std::string> AnswerEach(const std::function<void()>& run, const std::vector<WORD>& keys,
                                    TCustomForm* except) {
  std::vector<std::string> seen;
  size_t next = 0;
  TNotifyEvent before = Application->OnIdle;
  Application->OnIdle = [&](TObject*) {
    for (TWinControl* w : Application->TopWindows()) {
      auto* f = dynamic_cast<TCustomForm*>(w);
      // Idle can also come while no modal form is up; answering then would spend a key on an
      // ordinary window.
      if (!f || f == except || !f->Visible() || Application->ModalLevel() == 0) continue;
      if (f->ClassName() == u"TProgressForm") continue;  // the job's own dialog ends by itself
      seen.push_back(coretest::TextsOf(f));
      const WORD key = next < keys.size() ? keys[next++] : WORD(VK_RETURN);
      Application->InjectKeyDown(key);
      Application->InjectKeyUp(key);
      // One form per idle call keeps the texts and the keys in step.
      break;
    }
  };
  run();
  Application->OnIdle = before;
  return seen;
}

}  // namespace mainwindowtest
