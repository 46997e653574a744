// The system's multi-line edit window: text with "\r\n" line breaks, wrapped at words to the
// format rectangle, a caret and a selection over lines, the clipboard, one undo step, scrolling
// by line with the keys, the wheel and, with WS_VSCROLL, a scroll bar of its own at the right.
#include <algorithm>

#include "Backend.h"
#include "ControlsPrivate.h"
#include "TextEditCore.h"

namespace {

// The scroll bar's colours, as the system draws it.
constexpr TColor kBarTrack = 0x00F0F0F0, kBarThumb = 0x00CDCDCD, kBarThumbHot = 0x00A6A6A6,
                 kBarArrow = 0x00606060, kBarArrowOff = 0x00BFBFBF;

// i must not be negative, so callers test their position first.
bool IsBreak(const UnicodeString& t, int i) { return i + 1 < int(t.size()) && t[size_t(i)] == u'\r' && t[size_t(i) + 1] == u'\n'; }

// FText holds the text and FStart to FEnd the selection; FAnchor is the end that stays put and
// FCaret the one that moves. FLines is a view of the text that Layout rebuilds when it is out of
// date. LineOf, IndexAt, Thumb and MaxTop read it as it stands, so Layout has to run before them.
// An insertion goes through Replace, MoveCaret and ShowCaret, which lays out, scrolls and
// invalidates.
class TMemoProc : public TTextEditCore {
 public:
  TMemoProc() { FWantReturn = true; }
  bool Handle(TWinControl* w, TMessage& m) override;

 private:
  // start is an index into FText. After a hard line the next one starts at start + len + 2, after
  // a wrapped line at start + len.
  struct Line {
    int start = 0, len = 0;  // characters shown, without the break
    bool hard = false;       // ends with "\r\n"
  };
  bool HasBar(TWinControl* w) const { return (w->Style & WS_VSCROLL) != 0; }
  int BarWidth() const { return GetSystemMetrics(SM_CXVSCROLL); }
  // The margins count only when no rectangle was set. Either way the text is kept off the bar: a
  // client width of 200 and a bar of 17 give a right edge of 183 at most.
  TRect FormatRect(TWinControl* w) const override {
    TRect r = FHasRect ? FRect : w->ClientRect();
    if (!FHasRect) {
      r.Left += FMarginL;
      r.Right -= FMarginR;
    }
    if (HasBar(w)) r.Right = std::min(r.Right, w->ClientWidth() - BarWidth());
    return r;
  }
  int LineHeight(TWinControl* w) const {
    TEXTMETRIC tm{};
    GetTextMetricsOf(*w->Font(), &tm);
    return std::max(1, int(tm.tmHeight));
  }
  // Counts whole lines, so 50 pixels at 16 a line give 3. At least 1, so that paging still moves
  // in a tiny window.
  int Visible(TWinControl* w) const { return std::max(1, FormatRect(w).Height() / LineHeight(w)); }
  void Layout(TWinControl* w);
  int LineOf(int index) const;
  int IndexAt(TWinControl* w, int line, int x);
  int CaretX(TWinControl* w, int index);
  void Replace(TWinControl* w, UnicodeString s, bool notify, bool undoable) override;
  void SetSel(int a, int b) override;
  void TextChanged(TWinControl* w) override {
    FDirty = true;
    ShowCaret(w);
  }
  void LayoutChanged(TWinControl* w) override {
    FDirty = true;
    w->Invalidate();
  }
  void MoveCaret(TWinControl* w, int pos, bool extend, bool keepX = false);
  void ScrollTo(TWinControl* w, int top);
  void ShowCaret(TWinControl* w);
  int MaxTop(TWinControl* w) const { return std::max(0, int(FLines.size()) - Visible(w)); }
  // A line break is one step.
  int Before(int p) const override { return p >= 2 && IsBreak(FText, p - 2) ? p - 2 : std::max(0, p - 1); }
  int After(int p) const override { return IsBreak(FText, p) ? p + 2 : std::min(int(FText.size()), p + 1); }
  // Goes back over blanks, breaks included, then over the word before them: in "one two" positions
  // 3 and 4 lead to 0, and 5 leads to 4.
  int WordStart(int p) const {
    while (p > 0 && FText[size_t(p - 1)] <= u' ') --p;
    while (p > 0 && FText[size_t(p - 1)] > u' ') --p;
    return p;
  }
  int WordEnd(int p) const {
    int n = int(FText.size());
    while (p < n && FText[size_t(p)] > u' ') ++p;
    while (p < n && FText[size_t(p)] == u' ') ++p;
    return p;
  }
  void Paint(TWinControl* w, HDC dc);
  void PaintBar(TWinControl* w, TCanvas& c);
  // The scroll bar's thumb: its top and length in client pixels (length 0: no thumb).
  void Thumb(TWinControl* w, int& top, int& len) const;
  bool BarPress(TWinControl* w, int x, int y);

  std::vector<Line> FLines;
  // The width and font FLines was built for; a difference from the current ones forces a new
  // layout.
  int FLaidWidth = -1;
  std::string FLaidFont;
  bool FDirty = true;
  int FTop = 0;
  int FWantX = -1;  // where up and down aim, kept over short lines
  bool FDragThumb = false;
  // How far below its top the thumb was grabbed, so that it does not jump when the drag begins.
  int FDragOffset = 0;
};

// Wraps FText for the current width and font, and returns at once when nothing has changed, so it
// can be called before every use of FLines. Afterwards there is at least one line, even for an
// empty text, and other methods rely on that.
void TMemoProc::Layout(TWinControl* w) {
  TRect r = FormatRect(w);
  const TFont* f = w->Font();
  std::string font = vcl::ToUtf8(f->Name()) + "/" + std::to_string(f->Size()) + "/" + std::to_string(f->Style());
  if (!FDirty && r.Width() == FLaidWidth && font == FLaidFont) return;
  FDirty = false;
  FLaidWidth = r.Width();
  FLaidFont = font;
  FLines.clear();
  int avail = std::max(1, r.Width());
  int n = int(FText.size()), at = 0;
  for (;;) {
    int end = at;
    while (end < n && !IsBreak(FText, end)) ++end;
    // One paragraph: as many characters a line as fit, broken after a blank where one falls.
    int s = at;
    do {
      int fit = end - s;
      if (EditTextWidth(w, FText.substr(size_t(s), size_t(fit))) > avail) {
        // Binary search for the length. mid is rounded up so that lo = mid makes progress: with lo
        // 4 and hi 5, rounding down would give 4 for ever. The least result is 1, so a character
        // wider than the window still gets a line and s moves on.
        int lo = 1, hi = fit;  // the most characters that fit, at least one
        while (lo < hi) {
          int mid = (lo + hi + 1) / 2;
          if (EditTextWidth(w, FText.substr(size_t(s), size_t(mid))) <= avail) lo = mid;
          else hi = mid - 1;
        }
        fit = lo;
        // Breaks after the last blank that fits. If 9 characters of "one two three" fit, the blank
        // at index 7 cuts the line to 8 and "three" goes to the next. With no blank the word
        // itself is split.
        for (int k = s + fit; k > s + 1; --k)
          if (FText[size_t(k - 1)] == u' ') {
            fit = k - s;
            break;
          }
        // A surrogate pair stays on one line.
        if (fit < end - s && FText[size_t(s + fit)] >= 0xDC00 && FText[size_t(s + fit)] <= 0xDFFF && fit > 1) --fit;
      }
      FLines.push_back({s, fit, false});
      s += fit;
    } while (s < end);
    if (end >= n) break;
    FLines.back().hard = true;
    at = end + 2;
    // A text that ends in a break gets an empty last line, where the caret can stand.
    if (at >= n) {
      FLines.push_back({at, 0, false});
      break;
    }
  }
  if (FLines.empty()) FLines.push_back({0, 0, false});
  FTop = std::clamp(FTop, 0, MaxTop(w));
}

int TMemoProc::LineOf(int index) const {
  int found = 0;
  for (int i = 0; i < int(FLines.size()); ++i)
    if (FLines[size_t(i)].start <= index) found = i;
  return found;
}

int TMemoProc::CaretX(TWinControl* w, int index) {
  const Line& l = FLines[size_t(LineOf(index))];
  return EditTextWidth(w, FText.substr(size_t(l.start), size_t(std::min(index, l.start + l.len) - l.start)));
}

// Finds the position nearest to x by measuring each prefix; on a tie the earlier wins. Widths 0,
// 10 and 20 with x = 14 are 14, 4 and 6 away, so the second is taken. A line out of range becomes
// the first or last.
int TMemoProc::IndexAt(TWinControl* w, int line, int x) {
  const Line& l = FLines[size_t(std::clamp(line, 0, int(FLines.size()) - 1))];
  // A wrapped line's last position is the next line's first: aim before its last character.
  int last = l.len - (!l.hard && &l != &FLines.back() && l.len > 0 ? 1 : 0);
  int best = l.start, bestD = 1 << 30;
  for (int k = 0; k <= last; ++k) {
    int d = std::abs(EditTextWidth(w, FText.substr(size_t(l.start), size_t(k))) - x);
    if (d < bestD) {
      bestD = d;
      best = l.start + k;
    }
  }
  return best;
}

// Corrects what the shared SetSel stored: in "ab\r\ncd" position 3 becomes 2. Start and end are
// then worked out again, as either end may have moved.
void TMemoProc::SetSel(int a, int b) {
  TTextEditCore::SetSel(a, b);
  if (a < 0) return;
  // Never between the two characters of a break.
  auto off = [this](int p) { return p > 0 && IsBreak(FText, p - 1) ? p - 1 : p; };
  FAnchor = off(FAnchor);
  FCaret = off(FCaret);
  FStart = std::min(FAnchor, FCaret);
  FEnd = std::max(FAnchor, FCaret);
}

// extend leaves the anchor in place, so the selection can grow or shrink in either direction;
// without it the selection collapses to pos. Vertical moves pass keepX so as not to lose the
// column in FWantX.
void TMemoProc::MoveCaret(TWinControl* w, int pos, bool extend, bool keepX) {
  pos = std::clamp(pos, 0, int(FText.size()));
  if (!extend) FAnchor = pos;
  FCaret = pos;
  FStart = std::min(FAnchor, pos);
  FEnd = std::max(FAnchor, pos);
  if (!keepX) FWantX = -1;
  ShowCaret(w);
}

void TMemoProc::ScrollTo(TWinControl* w, int top) {
  Layout(w);
  top = std::clamp(top, 0, MaxTop(w));
  if (top == FTop) return;
  FTop = top;
  w->Invalidate();
}

void TMemoProc::ShowCaret(TWinControl* w) {
  Layout(w);
  int line = LineOf(FCaret), vis = Visible(w);
  if (line < FTop) ScrollTo(w, line);
  else if (line >= FTop + vis) ScrollTo(w, line - vis + 1);
  w->Invalidate();
}

// Puts s in place of the selection and leaves the caret after it. KeepForUndo has to run before
// the text changes, and FDirty has to be set before MoveCaret, which lays the new text out.
void TMemoProc::Replace(TWinControl* w, UnicodeString s, bool notify, bool undoable) {
  if (undoable) KeepForUndo();
  // Every line break becomes "\r\n"; other control characters but the tab are dropped.
  UnicodeString in;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
      in += u"\r\n";
    } else if (c >= 0x20 || c == u'\t') {
      in += c;
    }
  }
  // The selection is about to go, so its length counts as free: a limit of 10 with 8 characters, 3
  // of them selected, leaves room for 5.
  int room = FLimit - (int(FText.size()) - (FEnd - FStart));
  if (int(in.size()) > room) {
    int cut = std::max(0, room);
    // Steps back by one when the cut would split a break or a surrogate pair: "ab\r\n" with room
    // for 3 becomes "ab".
    if (cut > 0 && (IsBreak(in, cut - 1) || (in[size_t(cut - 1)] >= 0xD800 && in[size_t(cut - 1)] <= 0xDBFF))) --cut;
    in = in.substr(0, size_t(cut));
  }
  FText = FText.substr(0, size_t(FStart)) + in + FText.substr(size_t(FEnd));
  FDirty = true;
  MoveCaret(w, FStart + int(in.size()), false);
  if (notify) Notify(w);
}

// With a client height of 134 and arrows of 17 the track is 100. If 10 of 40 lines are visible the
// thumb is 25 long, and FTop 15 out of 30 puts its top at 17 + 37 = 54. It is never shorter than
// 8, unless all lines fit or the track is too short, when there is none.
void TMemoProc::Thumb(TWinControl* w, int& top, int& len) const {
  int a = BarWidth(), track = w->ClientHeight() - 2 * a;
  int lines = int(FLines.size()), vis = Visible(w);
  top = a;
  len = 0;
  if (lines <= vis || track < 8) return;
  len = std::max(8, track * vis / lines);
  top = a + (track - len) * FTop / std::max(1, lines - vis);
}

void TMemoProc::PaintBar(TWinControl* w, TCanvas& c) {
  int bw = BarWidth(), x = w->ClientWidth() - bw, h = w->ClientHeight();
  c.Brush()->Style = bsSolid;
  c.Brush()->Color = kBarTrack;
  c.FillRect(TRect(x, 0, x + bw, h));
  int top, len;
  Thumb(w, top, len);
  TColor arrow = len ? kBarArrow : kBarArrowOff;
  c.Brush()->Color = arrow;
  c.Pen()->Color = arrow;
  int cx = x + bw / 2;
  TPoint up[3] = {TPoint(cx - 4, bw / 2 + 2), TPoint(cx + 4, bw / 2 + 2), TPoint(cx, bw / 2 - 2)};
  TPoint down[3] = {TPoint(cx - 4, h - bw / 2 - 2), TPoint(cx + 4, h - bw / 2 - 2), TPoint(cx, h - bw / 2 + 2)};
  c.Polygon(up, 3);
  c.Polygon(down, 3);
  if (len) {
    c.Brush()->Color = FDragThumb ? kBarThumbHot : kBarThumb;
    c.FillRect(TRect(x + 2, top, x + bw - 2, top + len));
  }
}

void TMemoProc::Paint(TWinControl* w, HDC dc) {
  if (!dc) return;
  Layout(w);
  bool inactive = FReadOnly || !w->Enabled();
  // Lets the control set the colours in dc, so it must come before they are read below.
  w->Perform(inactive ? CN_CTLCOLORSTATIC : CN_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), LPARAM(w->Handle()));
  TCanvas c;
  c.SetHandle(dc);
  c.Font()->Assign(*w->Font());
  c.Font()->SetColor(dc->TextColor);
  TColor text = dc->TextColor;
  if (dc->BkMode == OPAQUE) {
    c.Brush()->Color = dc->BkColor;
    c.FillRect(w->ClientRect());
  }
  TRect r = FormatRect(w);
  int lh = LineHeight(w), vis = Visible(w);
  c.IntersectClipRect(r);
  for (int i = FTop; i < int(FLines.size()) && i <= FTop + vis; ++i) {
    const Line& l = FLines[size_t(i)];
    int y = r.Top + (i - FTop) * lh;
    UnicodeString s = FText.substr(size_t(l.start), size_t(l.len));
    c.Brush()->Style = bsClear;
    c.Font()->SetColor(text);
    c.TextOut(r.Left, y, s);
    int a = std::max(FStart, l.start), b = std::min(FEnd, l.start + l.len);
    // A selected break has no character to highlight, so it shows as a strip 4 pixels wide after
    // the text; without it a selected empty line would show nothing.
    bool breakSelected = l.hard && FStart <= l.start + l.len && FEnd >= l.start + l.len + 2;
    if ((FFocused || (w->Style & ES_NOHIDESEL)) && (a < b || breakSelected)) {
      int x0 = r.Left + EditTextWidth(w, s.substr(0, size_t(std::max(0, a - l.start))));
      int x1 = r.Left + EditTextWidth(w, s.substr(0, size_t(std::max(0, b - l.start)))) + (breakSelected ? 4 : 0);
      if (a >= b) x0 = r.Left + EditTextWidth(w, s);
      c.Brush()->Style = bsSolid;
      c.Brush()->Color = clHighlight;
      c.FillRect(TRect(x0, y, x1, y + lh));
      c.Brush()->Style = bsClear;
      c.Font()->SetColor(clHighlightText);
      if (a < b) c.TextOut(x0, y, FText.substr(size_t(a), size_t(b - a)));
    }
  }
  if (FFocused && !FReadOnly) {
    int line = LineOf(FCaret);
    if (line >= FTop && line <= FTop + vis) {
      int x = r.Left + CaretX(w, FCaret), y = r.Top + (line - FTop) * lh;
      c.Brush()->Style = bsSolid;
      c.Brush()->Color = text;
      c.FillRect(TRect(x, y, x + 1, y + lh));
    }
  }
  // The bar lies outside the format rectangle, so the clipping has to end before it is drawn.
  c.SelectClipRect(nullptr);
  if (HasBar(w)) PaintBar(w, c);
  c.SetHandle(nullptr);
}

// True for a press anywhere in the bar's column, even when nothing scrolls, so that the caller
// leaves the caret alone. A press on the thumb only starts the drag; WM_MOUSEMOVE carries it on.
bool TMemoProc::BarPress(TWinControl* w, int x, int y) {
  if (!HasBar(w) || x < w->ClientWidth() - BarWidth()) return false;
  int a = BarWidth(), h = w->ClientHeight(), top, len;
  Thumb(w, top, len);
  if (y < a) ScrollTo(w, FTop - 1);
  else if (y >= h - a) ScrollTo(w, FTop + 1);
  else if (len && y < top) ScrollTo(w, FTop - Visible(w));
  else if (len && y >= top + len) ScrollTo(w, FTop + Visible(w));
  else if (len) {
    FDragThumb = true;
    FDragOffset = y - top;
  }
  w->Invalidate();
  return true;
}

bool TMemoProc::Handle(TWinControl* w, TMessage& m) {
  bool shared;
  if (HandleShared(w, m, shared)) return shared;
  switch (m.Msg) {
    case WM_CREATE:
      FReadOnly = (w->Style & ES_READONLY) != 0;
      FWantReturn = (w->Style & ES_WANTRETURN) != 0;
      return true;
    case WM_SETTEXT:
      FText.clear();
      FStart = FEnd = FAnchor = FCaret = 0;
      FTop = 0;
      {
        UnicodeString s = m.LParam ? *reinterpret_cast<const UnicodeString*>(m.LParam) : UnicodeString();
        int keep = FLimit;
        FLimit = 0x7FFFFFFE;  // the limit holds what the user types, as the system's does
        Replace(w, s, false, false);
        FLimit = keep;
      }
      // Replace has left the caret after the new text and scrolled to it, so both go back to the
      // start. What was kept for undo belongs to the old text.
      FStart = FEnd = FAnchor = FCaret = 0;
      FTop = 0;
      FCanUndo = false;
      // As the system's multi-line window does, a text set this way is not notified (the
      // control reports it itself).
      m.Result = 1;
      return true;
    case EM_SETSEL:
      SetSel(int(intptr_t(m.WParam)), int(m.LParam));
      ShowCaret(w);
      return true;
    case EM_GETLINECOUNT: Layout(w); m.Result = LRESULT(FLines.size()); return true;
    case EM_GETFIRSTVISIBLELINE: Layout(w); m.Result = FTop; return true;
    case EM_LINEINDEX: {
      Layout(w);
      int line = int(intptr_t(m.WParam));
      // A negative number asks for the caret's line; a number past the last line gives -1.
      if (line < 0) line = LineOf(FCaret);
      m.Result = line < int(FLines.size()) ? FLines[size_t(line)].start : -1;
      return true;
    }
    case EM_LINELENGTH: {
      Layout(w);
      int at = int(intptr_t(m.WParam));
      m.Result = at < 0 ? 0 : FLines[size_t(LineOf(at))].len;
      return true;
    }
    case EM_LINEFROMCHAR: Layout(w); m.Result = LineOf(int(intptr_t(m.WParam)) < 0 ? FCaret : int(m.WParam)); return true;
    case EM_LINESCROLL: ScrollTo(w, FTop + int(m.LParam)); m.Result = 1; return true;
    case EM_SCROLLCARET: ShowCaret(w); return true;
    case WM_KILLFOCUS:
      FFocused = false;
      FSelecting = FDragThumb = false;
      w->Invalidate();
      return false;
    case WM_PAINT: Paint(w, reinterpret_cast<HDC>(m.WParam)); return true;
    case WM_VSCROLL: {
      Layout(w);
      int vis = Visible(w);
      switch (LOWORD(m.WParam)) {
        case SB_LINEUP: ScrollTo(w, FTop - 1); break;
        case SB_LINEDOWN: ScrollTo(w, FTop + 1); break;
        case SB_PAGEUP: ScrollTo(w, FTop - vis); break;
        case SB_PAGEDOWN: ScrollTo(w, FTop + vis); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: ScrollTo(w, int16_t(HIWORD(m.WParam))); break;
        case SB_TOP: ScrollTo(w, 0); break;
        case SB_BOTTOM: ScrollTo(w, MaxTop(w)); break;
        default: break;
      }
      m.Result = 0;
      return true;
    }
    case WM_MOUSEWHEEL: {
      Layout(w);
      if (MaxTop(w) == 0) return false;  // nothing to scroll: the parent may
      int delta = GET_WHEEL_DELTA_WPARAM(m.WParam);
      // One notch of 120 moves three lines, and a positive delta goes towards the start of the
      // text.
      ScrollTo(w, FTop - 3 * delta / 120);
      m.Result = 1;
      return true;
    }
    case WM_LBUTTONDOWN: {
      if (!w->Focused() && w->CanFocus()) w->SetFocus();
      Layout(w);
      if (BarPress(w, m.XPos(), m.YPos())) return false;
      TRect r = FormatRect(w);
      int line = FTop + (m.YPos() - r.Top) / LineHeight(w);
      MoveCaret(w, IndexAt(w, line, m.XPos() - r.Left), (m.WParam & MK_SHIFT) != 0);
      FSelecting = true;
      return false;
    }
    case WM_LBUTTONDBLCLK: {
      Layout(w);
      if (BarPress(w, m.XPos(), m.YPos())) return false;
      TRect r = FormatRect(w);
      int p = IndexAt(w, FTop + (m.YPos() - r.Top) / LineHeight(w), m.XPos() - r.Left);
      // Searching back from p + 1 finds the word p is in, even at its first letter: in "one two"
      // with p = 4, WordStart(5) gives 4, where WordStart(4) would give 0.
      FAnchor = WordStart(std::min(p + 1, int(FText.size())));
      MoveCaret(w, WordEnd(p), true);
      return false;
    }
    case WM_MOUSEMOVE:
      if (!(m.WParam & MK_LBUTTON)) return false;
      if (FDragThumb) {
        int top, len;
        Thumb(w, top, len);
        int a = BarWidth(), track = w->ClientHeight() - 2 * a - len;
        int lines = int(FLines.size()), vis = Visible(w);
        if (track > 0) ScrollTo(w, (m.YPos() - FDragOffset - a) * (lines - vis) / track);
      } else if (FSelecting) {
        TRect r = FormatRect(w);
        int y = m.YPos() - r.Top;
        // Above the text the aim is the line before the top one, so the drag scrolls up; plain
        // division would round a small negative y to 0.
        int line = FTop + (y < 0 ? -1 : y / LineHeight(w));
        MoveCaret(w, IndexAt(w, line, m.XPos() - r.Left), true);
      }
      return false;
    case WM_LBUTTONUP:
      FSelecting = false;
      if (FDragThumb) {
        FDragThumb = false;
        w->Invalidate();
      }
      return false;
    case WM_KEYDOWN: {
      Layout(w);
      bool shift = vcl::KeyShift().Contains(ssShift), ctrl = vcl::KeyShift().Contains(ssCtrl);
      int line = LineOf(FCaret), vis = Visible(w);
      auto vertical = [&](int to) {
        // The column is taken at the first of a run of vertical moves and kept, so crossing a
        // short line does not lose it.
        if (FWantX < 0) FWantX = CaretX(w, FCaret);
        int x = FWantX;
        if (to < 0) MoveCaret(w, 0, shift, true);
        else if (to >= int(FLines.size())) MoveCaret(w, int(FText.size()), shift, true);
        else MoveCaret(w, IndexAt(w, to, x), shift, true);
      };
      const Line& l = FLines[size_t(line)];
      // LineOf counts the end of a wrapped line as the next line's start, so End stops one
      // character earlier: a wrapped line at 0 of length 8 ends at 7.
      int lineEnd = l.start + l.len - (!l.hard && line + 1 < int(FLines.size()) && l.len > 0 ? 1 : 0);
      switch (m.WParam) {
        case VK_LEFT: MoveCaret(w, ctrl ? WordStart(FCaret) : (!shift && FEnd > FStart ? FStart : Before(FCaret)), shift); break;
        case VK_RIGHT: MoveCaret(w, ctrl ? WordEnd(FCaret) : (!shift && FEnd > FStart ? FEnd : After(FCaret)), shift); break;
        case VK_UP: vertical(line - 1); break;
        case VK_DOWN: vertical(line + 1); break;
        case VK_PRIOR: vertical(line - vis); break;
        case VK_NEXT: vertical(line + vis); break;
        case VK_HOME: MoveCaret(w, ctrl ? 0 : l.start, shift); break;
        case VK_END: MoveCaret(w, ctrl ? int(FText.size()) : lineEnd, shift); break;
        default:
          if (!SharedKey(w, m.WParam, shift, ctrl)) return false;
      }
      w->Invalidate();
      return true;
    }
    case WM_CHAR: {
      char16_t ch = char16_t(m.WParam);
      // Enter is swallowed when the memo is read-only or does not want returns.
      if (ch == 13) {
        if (!FReadOnly && FWantReturn) Replace(w, u"\r\n", true, true);
        return true;
      }
      if (SharedChar(w, ch)) return true;
      if (ch < 0x20 || FReadOnly) return true;
      Replace(w, UnicodeString(1, ch), true, true);
      return true;
    }
    default: return false;
  }
}

}  // namespace

// A new object for each call, owned by the caller, because TMemoProc holds the text and scroll
// state of a single window.
std::unique_ptr<TWindowClassProc> CreateMemoClassProc() { return std::make_unique<TMemoProc>(); }
