/*
 * Shows each message in the layer's own text box, captioned "提示" when no caption is given, and
 * answers mrOk.
 */
#include "MessageBox.h"

namespace core {

namespace {
bool g_onMainForm = false;
}

void CreateMessageForm() { g_onMainForm = false; }
void PlaceMessageFormOnMainForm() { g_onMainForm = true; }
void DestroyMessageForm() { g_onMainForm = false; }

int ShowMessageBox(const UnicodeString& text, int, const UnicodeString& caption) {
  vcl::ShowMessageText(text, caption.empty() ? UnicodeString(u"提示") : caption);
  return mrOk;
}

}  // namespace core
