/*
 * Shows the update notice: labels filled from ClientVersion and VersionText, and a child panel
 * that wraps and scrolls the release notes. Loading the layout in the form's constructor binds the
 * controls and connects the handlers. FormCreate then has FillVersionTexts set the labels and make
 * the notes panel, which it parents and places afterwards. The panel wraps its lines a single
 * time, when its window is made, so NoteLines must be filled before that. From then on scrolling
 * moves TopRow and Paint draws from it.
 */
#include "UpdateFormUnit.h"

#include <cstdio>
#include <stdexcept>

#include "FormFields.h"
#include "Text.h"

bool OnlineServiceUnusable = false;

namespace {

constexpr TColor kNotesBack = 0x453F3A;
constexpr TColor kFrame = 0x322F2B;
constexpr TColor kNoteText = 0xBCBDB8;
constexpr TColor kLink = 0xE97543, kLinkHover = 0xEC9646;
constexpr TColor kUnusable = 0x0F0FCF;
constexpr int kLineHeight = 20;

UnicodeString Edition(int major) { return major == 0 ? u" 测试版" : u" 正式版"; }

}  // namespace

std::vector<UnicodeString> SplitNoteLines(const UnicodeString& text) {
  std::vector<UnicodeString> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  // Text after the last line feed is added here. "a\n\nb" gives "a", "" and "b", so blank lines
  // inside the notes survive, while an empty text gives no lines at all.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// ---- TUpdateContenPanel ----

TUpdateContenPanel::TUpdateContenPanel(TComponent* AOwner) : TPanel(AOwner) { BevelOuter = bvNone; }

// The scroll bar is created without an owner, so the panel has to delete it itself.
TUpdateContenPanel::~TUpdateContenPanel() {
  delete FScrollBar;
  FScrollBar = nullptr;
}

void TUpdateContenPanel::CreateWnd() {
  TPanel::CreateWnd();
  // A window can be made again for the same panel. Without this flag the lines would be appended a
  // second time and another scroll bar created.
  if (FWrapped) return;
  FWrapped = true;
  TCanvas* c = Canvas();
  // The font must be the one Paint sets, or the widths measured here would not fit the drawn text.
  c->Font()->SetName(u"Tahoma");
  c->Font()->SetSize(FontSize9);
  for (const UnicodeString& line : NoteLines) {
    // In a panel 400 wide, a line under 380 pixels is kept whole. A longer one is cut as soon as a
    // piece reaches 375, so a piece can exceed that by part of its last character. An empty line
    // passes here and keeps its row.
    if (c->TextWidth(line) < Width() - 20) {
      FDisplayLines.push_back(line);
      continue;
    }
    UnicodeString piece;
    for (size_t i = 0; i < line.size();) {
      // Stepping by CharLengthAt keeps a character that it reports as longer than one unit within
      // one piece.
      size_t len = CharLengthAt(line, i);
      piece += line.substr(i, len);
      i += len;
      if (c->TextWidth(piece) >= Width() - 25) {
        FDisplayLines.push_back(piece);
        piece.clear();
      }
    }
    if (!piece.empty()) FDisplayLines.push_back(piece);
  }
  // Height 280 gives (280 - 20) / 20 = 13 rows, so the scroll bar appears from the 14th display
  // line on.
  VisibleRows = (Height() - 20) / kLineHeight;
  if (int(FDisplayLines.size()) > VisibleRows) {
    FScrollBar = new TSkinScrollBar(nullptr, true);
    FScrollBar->SetParent(this);
    FScrollBar->FAssociate = this;
    FScrollBar->SetBounds(Width() - FScrollBar->Width() - 1, 1, FScrollBar->Width(), Height() - 2);
    // Range, page and position all count lines, which lets WM_VSCROLL take the position directly
    // as TopRow.
    FScrollBar->SetRange(0, int(FDisplayLines.size()) - 1, false);
    FScrollBar->SetPageSize(VisibleRows, false);
    FScrollBar->SetPosition(TopRow, false);
    FScrollBar->Show();
  }
}

void TUpdateContenPanel::Paint() {
  TCanvas* c = Canvas();
  c->Font()->SetName(u"Tahoma");
  c->Font()->SetSize(FontSize9);
  c->Font()->SetColor(kNoteText);
  c->Brush()->Style = bsClear;
  for (int r = TopRow; r < int(FDisplayLines.size()) && r <= TopRow + VisibleRows - 1; ++r)
    c->TextOut(10, 10 + kLineHeight * (r - TopRow), FDisplayLines[size_t(r)]);
  c->Brush()->Style = bsSolid;
}

void TUpdateContenPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND: {
      controls::TDCCanvas c(reinterpret_cast<HDC>(m.WParam));
      c.Brush()->Color = kNotesBack;
      c.FillRect(ClientRect());
      c.Brush()->Color = kFrame;
      c.FrameRect(ClientRect());
      // A nonzero result tells Windows that the background is already erased.
      m.Result = 1;
      return;
    }
    case WM_VSCROLL: {
      // Without a scroll bar the position stays at TopRow, so nothing is repainted.
      int pos = FScrollBar ? FScrollBar->Follow(m) : TopRow;
      if (pos != TopRow) {
        TopRow = pos;
        Invalidate();
      }
      m.Result = 1;
      return;
    }
    // The wheel is turned into a line scroll and sent through the WM_VSCROLL case above. Each
    // message moves by one line command, however large its delta.
    case WM_MOUSEWHEEL:
      if (FScrollBar && FScrollBar->Visible())
        Perform(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(m.WParam) < 1 ? SB_LINEDOWN : SB_LINEUP, 0);
      m.Result = 1;
      return;
    default: TPanel::Dispatch(m);
  }
}

// ---- TUpdateForm ----

TUpdateForm::TUpdateForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_panBk", &m_panBk}, std::pair{"PaintBox1", &PaintBox1},
                      std::pair{"PaintBox2", &PaintBox2}, std::pair{"m_lbCurrentVer", &m_lbCurrentVer},
                      std::pair{"m_lbNewVer", &m_lbNewVer}, std::pair{"m_lbDownloadMsg", &m_lbDownloadMsg},
                      std::pair{"m_lbDownload", &m_lbDownload});
  // Assigns the handler that the layout names and answers true, or false for a pair it does not
  // know. The field pointers are read when this is called, not when it is made, because they are
  // still null at that point.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    if (event == "OnPaint" && handler == "PaintBoxPaint") {
      if (auto* box = dynamic_cast<TPaintBox*>(target)) return box->OnPaint = [this](TObject* s) { PaintBoxPaint(s); }, true;
    }
    if (target == m_lbDownload) {
      if (event == "OnClick") return m_lbDownload->OnClick = [this](TObject* s) { m_lbDownloadClick(s); }, true;
      if (event == "OnMouseEnter") return m_lbDownload->OnMouseEnter = [this](TObject* s) { m_lbDownloadMouseEnter(s); }, true;
      if (event == "OnMouseLeave") return m_lbDownload->OnMouseLeave = [this](TObject* s) { m_lbDownloadMouseLeave(s); }, true;
    }
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TUpdateForm", b, err)) throw std::runtime_error("TUpdateForm: " + err);
}

void TUpdateForm::FormCreate(TObject*) {
  m_panBk->Font()->SetSize(FontSize9);
  // Has to come first: it creates Notes, which the next lines use, and fills its lines before the
  // panel gets a parent.
  FillVersionTexts();
  Notes->SetParent(this);
  Notes->SetBounds(11, 105, 400, 280);
  MakeLabelsTransparent(this);
}

void TUpdateForm::FillVersionTexts() {
  char offered[64];
  std::snprintf(offered, sizeof offered, "%d.%d.%d.%d", ClientVersion.major, ClientVersion.minor, ClientVersion.modify,
                ClientVersion.build);
  m_lbNewVer->SetCaption(u"最新版本：" + AnsiToWide(offered) + Edition(ClientVersion.major));
  // Numbers that sscanf cannot read stay 0. Only the first one is used, to choose the edition
  // label; the version itself is shown as the text stands.
  int first = 0, second = 0, third = 0, fourth = 0;
  std::sscanf(VersionText.c_str(), "%d.%d.%d.%d", &first, &second, &third, &fourth);
  m_lbCurrentVer->SetCaption(u"当前版本：" + AnsiToWide(VersionText) + Edition(first));
  std::string description = hm::FieldText(ClientVersion.description, sizeof ClientVersion.description);
  // A new panel per window: a second window shows each line once.
  Notes = new TUpdateContenPanel(this);
  Notes->NoteLines = SplitNoteLines(AnsiToWide(Utf8ToAnsi(description.c_str())));
  if (OnlineServiceUnusable) {
    m_lbDownloadMsg->Font()->SetColor(kUnusable);
    m_lbDownloadMsg->SetCaption(u"当前版本下，用户将无法进行联网操作\n建议升级到最新版本。");
  } else {
    m_lbDownloadMsg->Font()->SetColor(kNoteText);
    // The one-line message sits 8 pixels lower than the two-line one. The shift is relative to the
    // current position, so this method is meant to run once per form.
    m_lbDownloadMsg->SetTop(m_lbDownloadMsg->Top() + 8);
    m_lbDownloadMsg->SetCaption(u"新的版本已发布,建议立即更新。");
  }
}

void TUpdateForm::m_lbDownloadClick(TObject*) {
  std::string url = WebPageAddress(WEB_PAGE_DOWNLOAD);
  // With no address nothing is opened, but the notice closes all the same.
  if (!url.empty()) OpenWebAddressOf(Handle(), url + "?id=3&os=pc");
  Close();
}

void TUpdateForm::m_lbDownloadMouseEnter(TObject*) {
  // The Screen cursor applies to the whole program, so m_lbDownloadMouseLeave has to set it back.
  Screen->SetCursor(crHandPoint);
  m_lbDownload->Font()->SetColor(kLinkHover);
}

void TUpdateForm::m_lbDownloadMouseLeave(TObject*) {
  Screen->SetCursor(crDefault);
  m_lbDownload->Font()->SetColor(kLink);
}

void TUpdateForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN) m_lbDownloadClick(m_lbDownload);
  else if (Key == VK_ESCAPE) SetModalResult(mrCancel);
}

void TUpdateForm::PaintBoxPaint(TObject* Sender) {
  auto* box = static_cast<TPaintBox*>(Sender);
  TCanvas* c = box->Canvas();
  c->Brush()->Color = kFrame;
  c->FrameRect(box->ClientRect());
}

void TUpdateForm::Dispatch(TMessage& m) {
  TForm::Dispatch(m);
  // The base class decides first, and only a hit in the client area is changed. Reporting the top
  // strip as caption lets Windows drag the form by it. For a form at (100, 50) and 420 wide, that
  // is x from 111 to 499 and y below 74, in screen coordinates.
  if (m.Msg != WM_NCHITTEST || m.Result != HTCLIENT) return;
  TPoint p(m.XPos(), m.YPos());
  if (p.X > Left() + 10 && p.X < Left() + Width() - 20 && p.Y < Top() + 24) m.Result = HTCAPTION;
}
