/*
 * Builds the modal message box from a stored layout and prepares it afresh for each message. The
 * constructor ties layout names to the fields and event names to the two handlers, so nothing that
 * uses a field may run before the load has succeeded. ShowMessageBox turns the flag groups into an
 * icon, a button row and a check box, then blocks in ShowModal. Button visibility is the shared
 * state: FormKeyDown reads it to learn which answers the current box allows.
 */
#include "MessageFormUnit.h"

#include <stdexcept>

#include "Globalunit.h"

TMessageForm* MessageForm = nullptr;

namespace {
const TColor kFormFont = 1518396;
// Halving as the box places its buttons: a signed division rounding towards zero.
int Half(int v) { return v / 2; }
}  // namespace

TMessageForm::TMessageForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = {
      {"m_iconError", reinterpret_cast<TComponent**>(&m_iconError)},
      {"m_iconInformation", reinterpret_cast<TComponent**>(&m_iconInformation)},
      {"m_iconQuestion", reinterpret_cast<TComponent**>(&m_iconQuestion)},
      {"m_lblMessage", reinterpret_cast<TComponent**>(&m_lblMessage)},
      {"m_pbCheck", reinterpret_cast<TComponent**>(&m_pbCheck)},
      {"m_panGeneral", reinterpret_cast<TComponent**>(&m_panGeneral)},
      {"m_btnYes", reinterpret_cast<TComponent**>(&m_btnYes)},
      {"m_btnOk", reinterpret_cast<TComponent**>(&m_btnOk)},
      {"m_btnNo", reinterpret_cast<TComponent**>(&m_btnNo)},
      {"m_btnCancel", reinterpret_cast<TComponent**>(&m_btnCancel)},
  };
  // Accepts just the two events the form handles itself; any other target or name is answered with
  // false.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target != this) return false;
    if (event == "OnCreate" && handler == "FormCreate") {
      OnCreate = [this](TObject* s) { FormCreate(s); };
      return true;
    }
    if (event == "OnKeyDown" && handler == "FormKeyDown") {
      OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
      return true;
    }
    return false;
  };
  std::string error;
  // The layout is part of the program: one that does not load is a fault of the build.
  if (!controls::LoadFormLayout(this, "TMessageForm", b, error)) throw std::logic_error("TMessageForm: " + error);
  // Set after the load, so that this colour has the last word over a font the layout may set.
  Font()->SetColor(kFormFont);
}

void TMessageForm::FormCreate(TObject*) {
  m_lblMessage->SetTransparent(true);
  m_panGeneral->Font()->SetSize(FontSize9);
  m_pbCheck->GetTextFont()->SetSize(FontSize9);
  for (TTextButton* b : {m_btnYes, m_btnOk, m_btnNo, m_btnCancel}) b->SetFontSize(FontSize9);
}

int TMessageForm::ShowMessageBox(const UnicodeString& text, uint32_t flags, const UnicodeString& caption) {
  // Tested before anything is touched, so a nested call leaves the text and buttons of the showing
  // box alone.
  if (Visible()) return -1;
  // The instance is reused, so whatever the previous message showed is hidden first.
  for (TControl* c : std::initializer_list<TControl*>{m_iconError, m_iconInformation, m_iconQuestion, m_btnYes, m_btnOk,
                                                       m_btnNo, m_btnCancel, m_pbCheck})
    c->Hide();
  switch (flags & 0xF0) {
    case MB_ICONERROR: m_iconError->Show(); break;
    case MB_ICONQUESTION: m_iconQuestion->Show(); break;
    case MB_ICONINFORMATION: m_iconInformation->Show(); break;
    default: break;
  }
  // The row is centred on a width of n buttons plus 0, 12 or 18 pixels, as the box has it.
  const int W = Width();
  auto row = [&](std::initializer_list<TTextButton*> buttons) {
    static const int kExtra[] = {0, 0, 12, 18};
    int n = int(buttons.size()), w = (*buttons.begin())->Width();
    // With a box 400 wide and three buttons of 60: (400 - (180 + 18)) / 2 + 6 = 107, and the next
    // two stand at 173 and 239. The first button's width stands for all of them.
    int x = Half(W - (n * w + kExtra[n])) + 6;
    for (TTextButton* b : buttons) {
      b->SetLeft(x);
      b->Show();
      x = b->Left() + b->Width() + 6;
    }
  };
  switch (flags & 0x0F) {
    case MB_OKCANCEL: row({m_btnOk, m_btnCancel}); break;
    case MB_YESNO: row({m_btnYes, m_btnNo}); break;
    case MB_YESNOCANCEL: row({m_btnYes, m_btnNo, m_btnCancel}); break;
    default: row({m_btnOk}); break;  // no caller passes another value; OK alone answers it
  }
  uint32_t check = flags & 0xF00;
  if (check == MB_CHECK_ON) m_pbCheck->SetChecked(true);
  else if (check == MB_CHECK_OFF) m_pbCheck->SetChecked(false);
  // Any nonzero group shows the box; one that is neither constant keeps the tick from the last
  // time.
  if (check) m_pbCheck->Show();
  m_lblMessage->SetCaption(text);
  m_panGeneral->SetCaption(caption.empty() ? UnicodeString(u"提示") : caption);
  return ShowModal();
}

// Letter keys arrive as their capital's code. A key whose button is hidden does nothing, so Escape
// cannot dismiss a plain OK or a Yes/No box.
void TMessageForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  TModalResult r = mrNone;
  switch (Key) {
    case 'Y':
      if (m_btnYes->Visible()) r = mrYes;
      break;
    case 'N':
      if (m_btnNo->Visible()) r = mrNo;
      break;
    case VK_RETURN:
    case VK_SPACE:
      if (m_btnYes->Visible()) r = mrYes;
      else if (m_btnOk->Visible()) r = mrOk;
      break;
    case VK_ESCAPE:
      if (m_btnCancel->Visible()) r = mrCancel;
      break;
    default: break;
  }
  if (r != mrNone) SetModalResult(r);
}

void TMessageForm::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCHITTEST) {
    TForm::Dispatch(m);
    // The message carries screen coordinates, as does the form's Top: with Top at 300, y = 323
    // still drags and 324 does not. Only client hits are changed, so other hit codes pass through.
    if (m.Result == HTCLIENT && GET_Y_LPARAM(m.LParam) < Top() + 24) m.Result = HTCAPTION;
    return;
  }
  TForm::Dispatch(m);
}
