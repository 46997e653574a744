// What the main window's tests share: the libraries' functions the start-up and shutdown call,
// put in place as stand-ins that log their calls, a program folder with one sound font, and the
// window made, shown and closed as WinMain does it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "MainFormUnit.h"
#include "StandIns.h"

namespace mainwindowtest {

// The window made as WinMain makes it; the boxes it showed (answered with Enter) go to boxes.
TMainForm* MakeMainForm(std::vector<std::string>& boxes);
// Made so, its posted start-up messages dropped, as the application's main form, shown at
// 1024 x 680; null when it was not made.
TMainForm* ShowMainForm();
// The program's messages FormCreate posted (and WM_CLOSE), taken out of the queue in order.
std::vector<uint32_t> TakePosted(TMainForm* f);
void CloseMainForm(TMainForm* f);
// The texts of the modal forms shown while run runs (but except), each answered by the next key
// (Enter once they run out), as a person would.
std::vector<std::string> AnswerEach(const std::function<void()>& run, const std::vector<WORD>& keys,
                                    TCustomForm* except = nullptr);

}  // namespace mainwindowtest
