// Whether an X server answers: plug-in editors draw on one, and some plug-ins crash when they
// are asked anything of their editor (its size too) without it.
#pragma once

namespace hm {

// True when a connection to the X server named by DISPLAY opens. A server once reached under
// a name is taken to stay; one that did not answer is asked again at the next call. Any thread.
bool XServerAnswers();

}  // namespace hm
