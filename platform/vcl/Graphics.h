// Drawing: device contexts over cairo surfaces, pens, brushes, fonts through pango, the canvas
// with the Windows drawing rules, bitmaps, PNG, JPEG and GIF pictures, and named resources.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "Classes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class TCanvas;
class TGraphic;

// A drawing surface: an image surface in 32-bit ARGB (premultiplied) or 24-bit RGB.
struct TSurface {
  cairo_surface_t* surface = nullptr;
  int width = 0, height = 0;
  bool alpha = true;
  TSurface() = default;
  TSurface(int w, int h, bool withAlpha);
  ~TSurface();
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;
  uint32_t* Row(int y);
  uint32_t Pixel(int x, int y);  // ARGB as stored
  void Flush();
  void MarkDirty();
};

enum TBkMode { bkTransparent = 1, bkOpaque = 2 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// A device context. Logical (0,0) is surface point (OriginX, OriginY); drawing is clipped to
// the base clip (surface coordinates), the optional window region and the selected clip.
class TFont;
struct TRegion;
struct TDC {
  std::shared_ptr<TSurface> surface;
  cairo_t* cr = nullptr;
  int OriginX = 0, OriginY = 0;
  TRect BaseClip;
  bool hasUserClip = false;
  std::vector<TRect> UserClip;  // logical
  bool hasRoundRegion = false;
  TRect RoundRegion;            // logical
  int RoundW = 0, RoundH = 0;
  const TRegion* PolygonRegion = nullptr;  // a window's polygon region, logical; not owned
  TColor TextColor = clBlack, BkColor = clWhite;
  int BkMode = OPAQUE;
  TPoint PenPos;
  int DashPhase = 0;
  TFont* Font = nullptr;  // the font of the canvas that drew last
  TObject* CycleControl = nullptr;  // the control this paint-cycle context was made for
  std::function<void(TDC*)> OnRelease;  // presents a window context when it is given back
  TDC() = default;
  ~TDC();
  void Bind(std::shared_ptr<TSurface> s, int ox, int oy, TRect baseClip);
  void ApplyClip();
  bool PixelVisible(int x, int y);  // logical point inside every clip and the surface
};
typedef TDC* HDC;

struct TGdiObject {
  int kind = 0;  // 1 bitmap, 2 region
  virtual ~TGdiObject() = default;
};
struct TGdiBitmap : TGdiObject {
  std::shared_ptr<TSurface> surface;
  TGdiBitmap() { kind = 1; }
};
typedef TGdiBitmap* HBITMAP;

class TFont;
// A font selected into a context (TFont::Handle), so that GetTextMetrics measures it.
struct TGdiFont : TGdiObject {
  TFont* font = nullptr;
  TGdiFont() { kind = 3; }
};
typedef TGdiFont* HFONT;

struct TRegion : TGdiObject {
  TRegion() { kind = 2; }
  bool round = false;
  TRect rect;  // a polygon's bounding box
  int rw = 0, rh = 0;
  std::vector<TPoint> polygon;  // a polygon region's corners (alternate filling), else empty
  // A pixel is in a polygon region when its centre lies inside by the even-odd rule.
  bool ContainsPixel(int x, int y) const;
};
typedef TRegion* HRGN;

class TPersistent : public TObject {
 public:
  TNotifyEvent OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange(this);
  }
};

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType, fqClearTypeNatural };

class TFont : public TPersistent {
 public:
  UnicodeString ClassName() const override { return u"TFont"; }
  UnicodeString Name() const { return FName; }
  void SetName(const UnicodeString& n) { if (n != FName) { FName = n; Changed(); } }
  // Points at the screen's resolution (Screen->PixelsPerInch), as the system converts them.
  int Size() const;
  void SetSize(int points);
  int Height() const { return FHeight; }  // negative: character height in pixels
  void SetHeight(int h) { if (h != FHeight) { FHeight = h; Changed(); } }
  TColor Color() const { return FColor; }
  void SetColor(TColor c) { if (c != FColor) { FColor = c; Changed(); } }
  uint8_t Style() const { return FStyle; }
  void SetStyle(uint8_t s) { if (s != FStyle) { FStyle = s; Changed(); } }
  TFontQuality Quality = fqDefault;
  void Assign(const TFont& other);
  // The character height in pixels (ascent plus descent is larger; see TextHeight).
  int PixelHeight() const;
  HFONT Handle() {
    FHandle.font = this;
    return &FHandle;
  }

 private:
  UnicodeString FName = u"Tahoma";
  int FHeight = -11;
  TColor FColor = clBlack;
  uint8_t FStyle = 0;
  TGdiFont FHandle;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmCopy, pmNot, pmXor };

class TPen : public TPersistent {
 public:
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  int Width = 1;
  TPenMode Mode = pmCopy;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
class TBitmap;

class TBrush : public TPersistent {
 public:
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  TBitmap* Bitmap = nullptr;  // a pattern brush when set; not owned
};

enum : uint32_t {
  DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
  DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000,
};

struct TEXTMETRIC {
  int tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth;
};

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;
  UnicodeString ClassName() const override { return u"TCanvas"; }
  TFont* Font() { return &FFont; }
  TPen* Pen() { return &FPen; }
  TBrush* Brush() { return &FBrush; }

  // The device context; a canvas without one asks CreateHandle for it.
  HDC Handle();
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return FDC != nullptr; }

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  TPoint PenPos() { return Handle() ? Handle()->PenPos : TPoint(); }
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void Rectangle(int l, int t, int r, int b);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void RoundRect(int l, int t, int r, int b, int w, int h);
  void Ellipse(int l, int t, int r, int b);
  void Polygon(const TPoint* points, int count);
  TColor GetPixel(int x, int y);
  void SetPixel(int x, int y, TColor c);
  // Pixels[x][y] as the property reads.
  struct PixelRow {
    TCanvas* c; int x;
    struct Ref {
      TCanvas* c; int x, y;
      operator TColor() const { return c->GetPixel(x, y); }
      Ref& operator=(TColor v) { c->SetPixel(x, y, v); return *this; }
    };
    Ref operator[](int y) { return Ref{c, x, y}; }
  };
  PixelRow Pixels(int x) { return PixelRow{this, x}; }

  void TextOut(int x, int y, const UnicodeString& s);
  void TextRect(const TRect& r, int x, int y, const UnicodeString& s);
  TSize TextExtent(const UnicodeString& s);
  int TextWidth(const UnicodeString& s) { return TextExtent(s).cx; }
  int TextHeight(const UnicodeString& s) { return TextExtent(s).cy; }
  // DrawText of the Windows API on this canvas's font; answers the text height.
  int DrawText(const UnicodeString& s, TRect& r, uint32_t format);

  void Draw(int x, int y, TGraphic* g);
  void Draw(int x, int y, TGraphic* g, uint8_t opacity);
  void StretchDraw(const TRect& r, TGraphic* g);
  void CopyRect(const TRect& dest, TCanvas* src, const TRect& source);

  // The part of the canvas that drawing reaches now, in logical coordinates (the paint's
  // invalid area during painting).
  TRect ClipRect();
  // Clipping in logical coordinates; restore with SelectClipRect(nullptr).
  void IntersectClipRect(const TRect& r);
  void SelectClipRect(const TRect* r);

  void Lock() {}
  void Unlock() {}
  void Refresh() {}

 protected:
  virtual void CreateHandle() {}
  virtual void FreeHandle();
  HDC FDC = nullptr;
  bool FOwnsDC = false;

 private:
  TFont FFont;
  TPen FPen;
  TBrush FBrush;
};

class TGraphic : public TPersistent {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  // Draws the picture scaled into r on the canvas.
  virtual void Draw(TCanvas* canvas, const TRect& r, uint8_t opacity = 255) = 0;
  virtual bool LoadFromStream(TStream* s) = 0;
  bool LoadFromFile(const std::string& path);
  virtual std::shared_ptr<TSurface> Surface() const = 0;
};

enum TPixelFormat { pfDevice, pf24bit, pf32bit };

class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  UnicodeString ClassName() const override { return u"TBitmap"; }
  int Width() const override { return FSurface ? FSurface->width : 0; }
  int Height() const override { return FSurface ? FSurface->height : 0; }
  void SetSize(int w, int h);
  void SetWidth(int w) { SetSize(w, Height()); }
  void SetHeight(int h) { SetSize(Width(), h); }
  TPixelFormat PixelFormat = pf24bit;
  void SetPixelFormat(TPixelFormat f);
  TCanvas* Canvas();
  void Draw(TCanvas* canvas, const TRect& r, uint8_t opacity = 255) override;
  bool LoadFromStream(TStream* s) override;  // PNG or BMP bytes
  void LoadFromResourceName(uintptr_t instance, const UnicodeString& name);
  void Assign(const TGraphic* g);
  std::shared_ptr<TSurface> Surface() const override { return FSurface; }
  uint32_t* ScanLine(int y);  // 32-bit pixels 0x00RRGGBB (alpha unused in 24-bit)
  bool SaveToPngFile(const std::string& path) const;

 private:
  std::shared_ptr<TSurface> FSurface;
  std::unique_ptr<TCanvas> FCanvas;
};

class TPngImage : public TGraphic {
 public:
  TPngImage() = default;
  UnicodeString ClassName() const override { return u"TPngImage"; }
  int Width() const override { return FSurface ? FSurface->width : 0; }
  int Height() const override { return FSurface ? FSurface->height : 0; }
  void Draw(TCanvas* canvas, const TRect& r, uint8_t opacity = 255) override;
  bool LoadFromStream(TStream* s) override;
  bool LoadFromBytes(const void* data, size_t size);
  void LoadFromResourceName(uintptr_t instance, const UnicodeString& name);
  void Assign(const TPngImage* other);
  void SetSize(int w, int h);  // transparent picture of that size
  std::shared_ptr<TSurface> Surface() const override { return FSurface; }
  bool SaveToFile(const std::string& path) const;

 private:
  std::shared_ptr<TSurface> FSurface;
};

class TJPEGImage : public TGraphic {
 public:
  UnicodeString ClassName() const override { return u"TJPEGImage"; }
  int Width() const override { return FSurface ? FSurface->width : 0; }
  int Height() const override { return FSurface ? FSurface->height : 0; }
  void Draw(TCanvas* canvas, const TRect& r, uint8_t opacity = 255) override;
  bool LoadFromStream(TStream* s) override;
  bool LoadFromBytes(const void* data, size_t size);
  // Encodes the picture (or a bitmap assigned to it) as baseline JPEG.
  bool SaveToStream(TStream* s) const;
  void Assign(const TGraphic* g);
  int CompressionQuality = 90;
  std::shared_ptr<TSurface> Surface() const override { return FSurface; }

 private:
  std::shared_ptr<TSurface> FSurface;
};

// GIF pictures: the first frame, transparent where the frame's transparent colour stands.
class TGIFImage : public TGraphic {
 public:
  UnicodeString ClassName() const override { return u"TGIFImage"; }
  int Width() const override { return FSurface ? FSurface->width : 0; }
  int Height() const override { return FSurface ? FSurface->height : 0; }
  void Draw(TCanvas* canvas, const TRect& r, uint8_t opacity = 255) override;
  bool LoadFromStream(TStream* s) override;
  bool LoadFromBytes(const void* data, size_t size);
  std::shared_ptr<TSurface> Surface() const override { return FSurface; }

 private:
  std::shared_ptr<TSurface> FSurface;
};

class EInvalidGraphic : public std::exception {
 public:
  const char* what() const noexcept override { return "the file is no picture of its kind"; }
};

class TPicture : public TPersistent {
 public:
  // Chooses the decoder by the extension: .bmp, .png, .jpg or .jpeg, .gif (any case). Throws
  // EInvalidGraphic for another extension, a file that does not read, or bytes that are no
  // picture of that kind (the picture then stays as it was).
  void LoadFromFile(const std::string& path);
  TGraphic* Graphic() const { return FGraphic.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> g) { FGraphic = std::move(g); Changed(); }
  void Assign(const TGraphic* g);
  TBitmap* Bitmap();  // makes the picture a bitmap when it is not one
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

 private:
  std::unique_ptr<TGraphic> FGraphic;
};

class EResNotFound : public std::exception {
 public:
  const char* what() const noexcept override { return "resource not found"; }
};

namespace vcl {
// Named resources compiled into the program.
void RegisterResource(const char* name, const uint8_t* data, size_t size);
bool FindResource(const std::string& name, const uint8_t** data, size_t* size);
// The family list that a Windows font name stands for here.
std::string FontFamilies(const UnicodeString& name);
// The screen's resolution in pixels per inch, at which font points are converted (Forms.cpp).
int ScreenPixelsPerInch();
}  // namespace vcl
extern uintptr_t HInstance;

// The GDI calls the controls make.
HDC CreateCompatibleDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int w, int h);
void* SelectObject(HDC dc, void* object);  // an HBITMAP into a memory context
bool DeleteDC(HDC dc);
bool DeleteObject(void* object);
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop);
enum : uint32_t { SRCCOPY = 0x00CC0020 };
enum : uint8_t { AC_SRC_OVER = 0, AC_SRC_ALPHA = 1 };
struct BLENDFUNCTION {
  uint8_t BlendOp, BlendFlags, SourceConstantAlpha, AlphaFormat;
};
bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION bf);
int SetBkMode(HDC dc, int mode);
TColor SetTextColor(HDC dc, TColor c);
TColor SetBkColor(HDC dc, TColor c);
HRGN CreateRectRgn(int l, int t, int r, int b);
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h);
enum : int { ALTERNATE = 1, WINDING = 2 };
// A polygon of count corners; only alternate filling (the region's use here) is kept.
HRGN CreatePolygonRgn(const TPoint* points, int count, int mode);
int SelectClipRgn(HDC dc, HRGN rgn);
int IntersectClipRect(HDC dc, int l, int t, int r, int b);
bool GetTextMetrics(HDC dc, TEXTMETRIC* tm);  // of the font last used on the context's canvas
bool GetTextMetricsOf(const TFont& font, TEXTMETRIC* tm);
int DrawText(HDC dc, const UnicodeString& s, int count, TRect* r, uint32_t format);
// FillRect with a solid colour.
void FillLogicalRect(HDC dc, const TRect& r, TColor c);
