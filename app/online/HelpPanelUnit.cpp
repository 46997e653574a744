/*
 * Turns the stored questions and answers into rows of one height and paints the part that is
 * scrolled into view. BuildRows fetches and wraps the texts, UpdateScrollBar then takes the top
 * row from the page's saved position and sets up the bar, and Paint draws from FTopRow on. Wheel
 * and scroll messages end in SetTopRow. The empty rows between entries also serve as counters that
 * find an entry again after a re-wrap, so a position has to be saved before FMode or the rows
 * change.
 */
#include "HelpPanelUnit.h"

#include <algorithm>
#include <cstring>

#include "Globalunit.h"
#include "Text.h"

namespace {

// The page's colours.
constexpr TColor kBack = 0x003F3835;      // #35383F
constexpr TColor kFrame = 0x00322F2B;     // #2B2F32
constexpr TColor kQuestion = 0x00CFA9CF;  // #CFA9CF
constexpr TColor kAnswer = 0x00E5F6F9;    // #F9F6E5
constexpr char16_t kNoAnswer[] = u"暂时还没有答复";

// The characters of a text, a surrogate pair as one.
size_t CharLength(const UnicodeString& s, size_t i) {
  // A high surrogate at the very end of the text counts as one, so a substr of this length stays
  // inside it.
  return s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() ? 2 : 1;
}

// A row as drawn: a line feed that opens a line is no glyph.
UnicodeString Printable(const UnicodeString& s) {
  // Everything below 0x20 is dropped, so the carriage return of a CRLF pair, which LayOut leaves
  // at the end of its row, is not drawn either.
  UnicodeString out;
  for (char16_t c : s)
    if (c >= 0x20) out += c;
  return out;
}

}  // namespace

THelpPanel::THelpPanel(TComponent* AOwner) : TPanel(AOwner) {
  SetColor(kBack);
  BevelOuter = bvNone;
  ShowCaption = false;
  SetParentBackground(false);
  Font()->SetName(u"Tahoma");
  Font()->Quality = fqClearTypeNatural;
  FMeasure.SetSize(1, 1);
}

THelpPanel::~THelpPanel() {
  ClearRows();
  delete FScrollBar;
  FScrollBar = nullptr;
}

void THelpPanel::CreateWnd() {
  TPanel::CreateWnd();
  // The window may be created again during the panel's life, but the bar is made once. Until then
  // FScrollBar is null, hence the tests in the other methods. It has no owner, so the destructor
  // deletes it.
  if (FScrollBar) return;
  FScrollBar = new TSkinScrollBar(nullptr, true);
  FScrollBar->SetParent(this);
  FScrollBar->FAssociate = this;
  FScrollBar->Hide();
  FScrollBar->SetBounds(Width() - FScrollBar->Width() - 1, 1, FScrollBar->Width(), Height() - 2);
  UpdateScrollBar();
}

void THelpPanel::ClearRows() {
  for (tagLineString* r : FRows) delete r;
  FRows.clear();
}

void THelpPanel::SetFontSize(int size) {
  Font()->SetSize(size);
  // Cached widths hold for one font size. The rows keep their old breaks until the next BuildRows.
  FWidths.clear();
}

void THelpPanel::SetMode(int page) {
  if (page != HELP_PAGE_FAQ && page != HELP_PAGE_MY_QUESTIONS) return;
  if (page == FMode) return;
  // Must come before FMode and the rows change, as it counts in the old rows and stores under the
  // old page.
  SavePosition();
  FTopMargin = page == HELP_PAGE_FAQ ? kTopMarginFaq : kTopMarginQuestions;
  FShownRows = (ClientHeight() - FTopMargin - kBottomMargin) / kLineHeight;
  FMode = page;
  BuildRows();
  UpdateScrollBar();
  Invalidate();
}

void THelpPanel::Refresh() {
  BuildRows();
  UpdateScrollBar();
  Invalidate();
}

void THelpPanel::QuestionSubmitted() {
  BuildRows();
  FTopRow = 0;
  UpdateScrollBar();
  Invalidate();
}

int THelpPanel::CharWidth(const UnicodeString& ch) {
  auto it = FWidths.find(ch);
  if (it != FWidths.end()) return it->second;
  TCanvas* c = FMeasure.Canvas();
  c->Font()->Assign(*Font());
  c->Font()->SetStyle(0);  // measured in normal style, though questions are drawn bold
  int w = c->TextWidth(ch);
  FWidths.emplace(ch, w);
  return w;
}

// Breaks between any two characters, not at words. With FTextWidth 100 and characters 30 wide, the
// fourth reaches 120, so the first row holds three; later rows hold four, as their first character
// adds no width. Each break moves i past the new row's first character, so the loop ends even when
// the width is zero or negative.
void THelpPanel::LayOut(const UnicodeString& text, int firstKind) {
  auto row = new tagLineString{firstKind, {}};
  size_t n = text.size(), s = 0, i = 0;
  int w = 0;
  while (i < n) {
    size_t len = CharLength(text, i);
    w += CharWidth(text.substr(i, len));
    bool feed = text[i] == u'\n';
    if (w >= FTextWidth || feed) {
      row->text = text.substr(s, i - s);
      FRows.push_back(row);
      size_t next = feed ? i + 1 : i;  // the line feed belongs to no line
      s = next;
      w = 0;
      row = s < n ? new tagLineString{LINE_PLAIN, {}} : nullptr;
      // The character at s opens the new line unmeasured and untested.
      i = s < n ? next + CharLength(text, next) : next + 1;
    } else {
      i += len;
    }
  }
  if (s < n) {
    row->text = text.substr(s);
    FRows.push_back(row);
  } else {
    // Reached with an empty text, or with null when a line feed ended the text; neither adds a row
    // here.
    delete row;
  }
}

void THelpPanel::BuildRows() {
  ClearRows();
  int32_t user = LoggedIn ? int32_t(UserAccount.userId) : 0;
  bool own = FMode == HELP_PAGE_MY_QUESTIONS;
  int32_t count = 0;
  if (!CS_GetQnA) return;
  // The first call, without a buffer, asks only for the number of entries.
  CS_GetQnA(&count, nullptr, own, own ? user : 0);
  if (count <= 0) return;
  std::vector<QnAEntry> entries(static_cast<size_t>(count));
  std::memset(entries.data(), 0, entries.size() * sizeof(QnAEntry));
  int32_t room = count;
  CS_GetQnA(&count, entries.data(), own, own ? user : 0);
  // The second call overwrites count, so it is capped by the room allocated after the first.
  int filled = std::min(count, room);
  auto text = [](const char* field, size_t size) { return AnsiToWide(Utf8ToAnsi(hm::FieldText(field, size).c_str())); };
  for (int k = 0; k < filled; ++k) {
    // The question stored last comes first on the user's own page.
    const QnAEntry& e = entries[size_t(own ? filled - 1 - k : k)];
    LayOut(text(e.question, sizeof e.question), LINE_QUESTION);
    UnicodeString answer = text(e.answer, sizeof e.answer);
    // This row bypasses LayOut and stays a single row at any width.
    if (answer.empty()) FRows.push_back(new tagLineString{LINE_ANSWER, kNoAnswer});
    else LayOut(answer, LINE_ANSWER);
    // The separator is what SavePosition counts; none follows the last entry.
    if (k + 1 < filled) FRows.push_back(new tagLineString{LINE_PLAIN, {}});
  }
}

void THelpPanel::UpdateScrollBar() {
  if (!FScrollBar) return;
  FRowCount = int(FRows.size());
  if (FRowCount > 0) {
    int t = FSavedTop[FMode];
    // Walks past as many empty rows as were counted and stops on the first row of that entry. With
    // rows Q, A, empty, Q, A and the old top on the second answer, one was counted, so t becomes
    // 3, the second question.
    if (t < 0) {
      t = 0;
      for (int k = FSavedItem[FMode]; t < FRowCount && k > 0; ++t)
        if (FRows[size_t(t)]->text.empty()) --k;
    }
    FTopRow = t;
  }
  if (FRowCount <= FShownRows) {
    FTopRow = 0;
    FScrollBar->Hide();
    return;
  }
  FScrollBar->Show();
  FScrollBar->SetRange(0, FRowCount - 1, true);
  FScrollBar->SetPageSize(FShownRows, true);
  FScrollBar->SetPosition(0, true);
  // The last page stays full: with 30 rows and 12 shown, the top row is at most 18.
  int t = FTopRow > 0 ? std::max(0, std::min(FTopRow, FRowCount - FShownRows)) : 0;
  FTopRow = -1;  // SetTopRow repaints only a change
  SetTopRow(t, true);
}

void THelpPanel::SetTopRow(int row, bool moveScrollBar) {
  if (row != FTopRow) {
    FTopRow = row;
    Invalidate();
  }
  // WMVScroll passes false, because its row was just read from the bar.
  if (moveScrollBar && FScrollBar) FScrollBar->SetPosition(row, true);
}

void THelpPanel::SavePosition() {
  FSavedTop[FMode] = FTopRow;
  int k = 0;
  for (int i = 0; i <= FTopRow && i < int(FRows.size()); ++i)
    if (FRows[size_t(i)]->text.empty()) ++k;
  FSavedItem[FMode] = k;
}

void THelpPanel::WMSize(TMessage& m) {
  TPanel::Dispatch(m);
  if (FScrollBar) FScrollBar->SetBounds(Width() - FScrollBar->Width() - 1, 1, FScrollBar->Width(), Height() - 2);
  FTextWidth = Width() - kLeftMargin - kRightMargin;
  // A height of 480 gives (480 - 15 - 25) / 22 = 20 rows on the common page and 13 under the
  // question box.
  FShownRows = (Height() - FTopMargin - kBottomMargin) / kLineHeight;
  // The current page's entry is counted while the old rows still exist. Both saved row numbers are
  // then void, as a new width moves the breaks; the other page's entry was counted when it was
  // left.
  SavePosition();
  FSavedTop[0] = FSavedTop[1] = -1;
  BuildRows();
  UpdateScrollBar();
}

void THelpPanel::WMVScroll(TMessage& m) {
  int pos = FScrollBar ? FScrollBar->Follow(m) : 0;
  SetTopRow(pos, false);
  m.Result = 1;
}

void THelpPanel::WMMouseWheel(TMessage& m) {
  if (FScrollBar && FScrollBar->Visible()) {
    int delta = GET_WHEEL_DELTA_WPARAM(m.WParam);
    // Goes through the panel's own scroll message, so the bar and the rows move together.
    Perform(WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);  // one line a message
  }
  m.Result = 1;
}

void THelpPanel::WMEraseBkgnd(TMessage& m) {
  controls::TDCCanvas c(reinterpret_cast<HDC>(m.WParam));
  TRect r = ClientRect();
  c.Brush()->Color = kBack;
  c.FillRect(r);
  c.Brush()->Color = kFrame;
  c.FrameRect(r);
  m.Result = 1;
}

void THelpPanel::Paint() {
  TCanvas* c = Canvas();
  c->Font()->Assign(*Font());
  if (!FRows.empty()) {
    int x = kLeftMargin, y = FTopMargin, last = 0;
    c->Brush()->Style = bsClear;
    TColor kept = c->Font()->Color();
    // Starts at row 0 and not at FTopRow: continuation rows are LINE_PLAIN and take their colour
    // and weight from the last question or answer row, which may lie above the view.
    for (int i = 0; i < int(FRows.size()); ++i) {
      const tagLineString* r = FRows[size_t(i)];
      if ((r->kind == LINE_QUESTION || r->kind == LINE_ANSWER) && r->kind != last) {
        last = r->kind;
        c->Font()->SetColor(last == LINE_QUESTION ? kQuestion : kAnswer);
        c->Font()->SetStyle(last == LINE_QUESTION ? fsBold : 0);
      }
      if (i >= FTopRow) {
        if (r->kind == LINE_QUESTION) c->TextOut(x, y, u"Q:");
        if (r->kind == LINE_ANSWER) c->TextOut(x, y, u"A:");
        c->TextOut(x + 20, y, Printable(r->text));
        y += kLineHeight;
      }
      // Tested after drawing, so one row more than FShownRows appears; its 22 pixels fit into the
      // 25 of the bottom margin.
      if (i - FTopRow >= FShownRows) break;
    }
    c->Font()->SetColor(kept);
    c->Font()->SetStyle(0);
    c->Brush()->Style = bsSolid;
  }
  // The page joins its tab: the panel's top edge is open under the selected one.
  c->Brush()->Color = kBack;
  c->FillRect(TRect(70 * FMode + 39, 0, 70 * FMode + 117, 1));
}

void THelpPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE: WMSize(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case WM_VSCROLL: WMVScroll(m); return;
    case WM_MOUSEWHEEL: WMMouseWheel(m); return;
    default: TPanel::Dispatch(m);
  }
}
