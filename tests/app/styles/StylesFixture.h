// What the style browser's tests share: the program's state back to the start, style records
// made field by field, a host form standing in for the main window (it keeps what the panels
// post and forwards the mouse as the main window does), and the mouse through the layer.
#pragma once
#include <string>
#include <vector>

#include "AudStylePanel.h"
#include "FavorTextures.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "SkinControls.h"
#include "Startup.h"
#include "WindowTestSupport.h"

namespace styles_test {

// A style record of the kind's size, all zero but the download state (published) and the
// meter; owned by the test (Keep frees them).
tagProStyle* Published(int32_t id, uint32_t state = STYLE_DOWNLOADED, const char* name = "Pop");
tagProStyle* Shared(int32_t id, const char* name = "Mix");
tagProStyle* Local(int32_t kind, int32_t id, const char* name = "Mine");
// A published table entry [kind][variant][slot], and the segment count byte of a kind.
void SetPublishedPart(tagProStyle* p, int kind, int variant, int slot, int8_t channel, uint8_t program, uint8_t volume);
void SetCount(tagProStyle* p, int kind, uint8_t count);
void SetLocalPart(tagProStyle* p, int kind, int variant, int slot, int32_t srcKind, int32_t srcId, uint8_t srcVariant,
                  uint8_t channel, uint8_t program, uint8_t volume);
// Into the core's list of its kind (FindStyle then knows it).
void List(tagProStyle* p);

// Everything the panels read back to the start; the records made are freed.
void Reset();

// The main window's stand-in: posted and sent messages noted as "msg:wParam".
class HostForm : public TForm {
 public:
  explicit HostForm(TComponent* o) : TForm(o) {}
  void Dispatch(TMessage& m) override;
  std::vector<TMessage> got;
  std::vector<uint32_t> stops;  // wParam of every UM_STOP_PLAYBACK
};

class StylesTest : public LayerTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The panel's moves and releases routed as the main window routes them: forwarded as
  // UM_PANEL_MOUSE_MOVE and UM_PANEL_MOUSE_UP without a drag; with a style item's drag the
  // image follows the pointer, the panels are asked for feedback, and the release drops and
  // frees the image.
  void Forward(TStylePanel* p);
  // Further panels that are asked for drag feedback and drops (the first one forwarded too).
  std::vector<TStylePanel*> panels;
  void Move(TControl* c, int x, int y);
  void Press(TControl* c, int x, int y, TMouseButton b = mbLeft);
  void Release(TControl* c, int x, int y, TMouseButton b = mbLeft);
  HostForm* host = nullptr;
};

}  // namespace styles_test
