// Basic value types of the user-interface layer: strings, points, rectangles, colours, shift
// states and the event signatures, named as the controls' code names them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "WinMessages.h"

// Sizes and positions in this type count UTF-16 units, so a character outside the basic plane
// takes two.
typedef std::u16string UnicodeString;
typedef std::string AnsiString;  // UTF-8 on this platform
typedef char16_t WideChar;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint8_t BYTE;
typedef int32_t TColor;  // 0x00BBGGRR

namespace vcl {
// UTF-16 and UTF-8 as the system converts them: an unpaired surrogate, or a broken, overlong or
// out-of-range UTF-8 sequence, becomes U+FFFD.
std::string ToUtf8(const UnicodeString& s);
UnicodeString FromUtf8(const std::string& s);
}  // namespace vcl

struct TPoint {
  int X = 0, Y = 0;
  constexpr TPoint() = default;
  constexpr TPoint(int x, int y) : X(x), Y(y) {}
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int cx = 0, cy = 0;
};

// Left and Top belong to the rectangle, Right and Bottom lie just outside it, so Width is a plain
// difference. The constructors do not sort the edges; a rectangle with crossed edges counts as
// empty and has a negative width or height.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr TRect() = default;
  constexpr TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
  constexpr TRect(TPoint a, TPoint b) : Left(a.X), Top(a.Y), Right(b.X), Bottom(b.Y) {}
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // With Left 0 and Right 10, an X of 9 is inside and 10 is not, so two neighbours sharing an edge
  // never both claim a point.
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  TPoint TopLeft() const { return {Left, Top}; }
  TPoint BottomRight() const { return {Right, Bottom}; }
  void Offset(int dx, int dy) { Left += dx; Right += dx; Top += dy; Bottom += dy; }
  // (0, 0, 10, 10) with (5, 5, 20, 20) gives (5, 5, 10, 10). Rectangles that only touch or lie
  // apart give the all-zero rectangle, so callers need test only IsEmpty.
  TRect Intersect(const TRect& o) const {
    TRect r(Left > o.Left ? Left : o.Left, Top > o.Top ? Top : o.Top,
            Right < o.Right ? Right : o.Right, Bottom < o.Bottom ? Bottom : o.Bottom);
    if (r.IsEmpty()) return TRect();
    return r;
  }
  // The smallest rectangle around both. An empty one is left out, so a running union can start
  // from a default TRect without being stretched to the origin.
  TRect Union(const TRect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return TRect(Left < o.Left ? Left : o.Left, Top < o.Top ? Top : o.Top,
                 Right > o.Right ? Right : o.Right, Bottom > o.Bottom ? Bottom : o.Bottom);
  }
  bool operator==(const TRect&) const = default;
};
typedef TRect RECT;

inline TRect Rect(int l, int t, int r, int b) { return TRect(l, t, r, b); }
inline TPoint Point(int x, int y) { return TPoint(x, y); }
inline bool PtInRect(const TRect& r, TPoint p) { return r.Contains(p); }

// Colour helpers: TColor keeps red in the low byte.
constexpr TColor RGB(int r, int g, int b) { return TColor((r & 255) | ((g & 255) << 8) | ((b & 255) << 16)); }
// The three readers pick bytes out of a plain colour and do not resolve system colours. For
// clBtnFace, whose bits are 0xFF00000F, this one would answer 15, so such a value has to pass
// through ColorToRGB first.
constexpr int GetRValue(TColor c) { return c & 255; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 255; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 255; }
// Plain colours fit in 24 bits with red lowest, which is why clRed is 0x0000FF and clBlue
// 0xFF0000. clNone, clDefault and the negative system colours lie outside that range, so they
// can't be mistaken for a colour made by RGB.
enum : TColor {
  clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clLime = 0x00FF00, clBlue = 0xFF0000,
  clGray = 0x808080, clSilver = 0xC0C0C0, clYellow = 0x00FFFF, clNone = 0x1FFFFFFF,
  clDefault = 0x20000000,
  // System colours resolve to fixed dark-skin values here.
  clBtnFace = -16777201, clWindow = -16777211, clWindowText = -16777208,
  clHighlight = -16777203, clHighlightText = -16777202, clInfoBk = -16777192, clInfoText = -16777193,
};
TColor ColorToRGB(TColor c);

// Shift state as a bit set.
enum TShiftFlag : uint16_t {
  ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64,
};
// The unnamed conversion from uint16_t lets flags joined with | be passed directly as a state.
struct TShiftState {
  uint16_t bits = 0;
  constexpr TShiftState() = default;
  constexpr TShiftState(uint16_t b) : bits(b) {}
  bool Contains(TShiftFlag f) const { return (bits & f) != 0; }
  // Despite the look of a shift, << sets a flag and >> clears it, both in this object; the
  // returned reference allows chains such as s << ssShift << ssLeft.
  TShiftState& operator<<(TShiftFlag f) { bits |= f; return *this; }
  TShiftState& operator>>(TShiftFlag f) { bits &= uint16_t(~f); return *this; }
  bool operator==(const TShiftState&) const = default;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TEllipsisPosition { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollBarKind { sbHorizontal, sbVertical };
enum TUDOrientation { udHorizontal, udVertical };
enum TUDBtnType { btNext = 0, btPrev = 1 };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsStayOnTop };
typedef int TModalResult;
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

typedef int TCursor;
enum : int {
  crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12,
  crNoDrop = -13, crHSplit = -14, crVSplit = -15, crHandPoint = -21, crSizeAll = -22,
};

class TObject;
// An event with no handler is an empty std::function, and calling that throws, so it must be
// tested first.
typedef std::function<void(TObject* Sender)> TNotifyEvent;
typedef std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)> TMouseEvent;
typedef std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)> TMouseMoveEvent;
// Key is a reference, so a handler can change the key that its caller goes on with; the character,
// Handled, CanClose and Action parameters below work the same way.
typedef std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)> TKeyEvent;
typedef std::function<void(TObject* Sender, WideChar& Key)> TKeyPressEvent;
typedef std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)> TMouseWheelEvent;
typedef std::function<void(TObject* Sender, bool& CanClose)> TCloseQueryEvent;
typedef std::function<void(TObject* Sender, TCloseAction& Action)> TCloseEvent;
typedef std::function<void(TObject* Sender, TUDBtnType Button)> TUDClickEvent;
typedef std::function<void(MSG& Msg, bool& Handled)> TMessageEvent;
typedef std::function<void(TObject* Sender, const UnicodeString* files, int count)> TDropFilesEvent;

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
// Each half is cut to 16 bits and the joined value is sign-extended from 32: (-5, 10) gives
// 0x000AFFFB, and a high half of 0x8000 or more gives a negative number.
#define MAKELONG(a, b) ((intptr_t)(int32_t)(((uint32_t)(uint16_t)(a)) | (((uint32_t)(uint16_t)(b)) << 16)))
// The step through uint32_t keeps a high half with its top bit set from filling the upper 32 bits
// of a 64-bit WPARAM with ones.
#define MAKEWPARAM(l, h) ((WPARAM)(uint32_t)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)MAKELONG(l, h))
// Reading the half as signed restores negative coordinates: 0xFFFB comes back as -5, where LOWORD
// alone would give 65531. Coordinates beyond -32768 to 32767 do not survive the packing.
#define GET_X_LPARAM(lp) ((int)(int16_t)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(int16_t)HIWORD(lp))
// A high word of 0xFF88 reads as -120, one notch in the negative direction.
#define GET_WHEEL_DELTA_WPARAM(wp) ((int16_t)HIWORD(wp))
