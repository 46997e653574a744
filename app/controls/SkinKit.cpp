/*
 * Loads pictures and layouts from resources, paints controls directly, passes results and presses
 * to the holding form, and measures text in whole characters. The loaders register what they need
 * on first use, so callers need no set-up call before them. LoadFormLayout also registers the
 * control classes, which must be known before a layout naming them is read.
 */
#include "SkinKit.h"

#include "AppResources.h"
#include "Art.h"
#include "SkinControls.h"

namespace controls {

namespace {
template <class Picture>
bool LoadArtPicture(Picture& out, const char* name) {
  // Each picture type has its own flag, so the art registration can run once per type and again
  // from LoadFormLayout.
  static const bool registered = (RegisterArtResources(), true);
  (void)registered;
  // Loading into a temporary keeps out unchanged on failure. Exceptions other than EResNotFound
  // reach the caller.
  Picture loaded;
  try {
    loaded.LoadFromResourceName(HInstance, vcl::FromUtf8(name));
  } catch (const EResNotFound&) {
    return false;
  }
  out.Assign(&loaded);
  return true;
}
}  // namespace

bool LoadArt(TPngImage& png, const char* name) { return LoadArtPicture(png, name); }
bool LoadArt(TBitmap& bmp, const char* name) { return LoadArtPicture(bmp, name); }

bool LoadFormLayout(TCustomForm* form, const char* name, vcl::TLayoutBinder& binder, std::string& error) {
  static const bool registered = (RegisterAppResources(), RegisterArtResources(), RegisterSkinControls(), true);
  (void)registered;
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!vcl::FindResource(name, &data, &size)) {
    error = std::string("no layout ") + name;
    return false;
  }
  return vcl::LoadLayout(form, std::string(reinterpret_cast<const char*>(data), size), binder, error);
}

void PaintAtOnce(TControl* c) {
  // Only on screen: a hidden control would draw over what its parent shows, and one not yet
  // shown would make its parents' windows early.
  if (c->Showing()) c->Paint();
}

void DrawCornerFrame(TCanvas* c, int w, int h, TColor line, TColor corner) {
  for (TPoint p : {TPoint(0, 0), TPoint(w - 1, 0), TPoint(0, h - 1), TPoint(w - 1, h - 1)}) c->SetPixel(p.X, p.Y, corner);
  c->Pen()->Width = 1;
  c->Pen()->Color = line;
  // LineTo leaves out its end point, so with w = 10 this line covers pixels 1 to 8 and spares both
  // corners.
  c->MoveTo(1, 0);
  c->LineTo(w - 1, 0);
  c->MoveTo(1, h - 1);
  c->LineTo(w - 1, h - 1);
  c->MoveTo(0, 1);
  c->LineTo(0, h - 1);
  c->MoveTo(w - 1, 1);
  c->LineTo(w - 1, h - 1);
}

void RepaintAtOnce(TControl* c) {
  PaintAtOnce(c);
  c->Refresh();
}

TCustomForm* SetHoldingFormResult(TControl* c, TModalResult r) {
  TCustomForm* f = GetParentForm(c);
  if (f) f->SetModalResult(r);
  return f;
}

void HandPressToMainForm(TControl* c, TMouseButton b, TShiftState s, int x, int y) {
  TCustomForm* f = GetParentForm(c);
  if (!f || !Application || f != Application->MainForm()) return;
  // Goes through screen coordinates because c may sit inside nested parents.
  TPoint p = f->ScreenToClient(c->ClientToScreen(TPoint(x, y)));
  vcl::FireEvent(f->OnMouseDown, nullptr, b, s, p.X, p.Y);
}

TOffscreen::TOffscreen(int w, int h) {
  FDC = CreateCompatibleDC(nullptr);
  FBitmap = CreateCompatibleBitmap(FDC, w, h);
  SelectObject(FDC, FBitmap);
  FCanvas.SetHandle(FDC);
}

TOffscreen::~TOffscreen() {
  FCanvas.SetHandle(nullptr);
  // The context goes before the bitmap, because GDI does not delete a bitmap still selected into
  // one.
  DeleteDC(FDC);
  DeleteObject(FBitmap);
}

namespace {
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
}  // namespace

int CharacterCount(const UnicodeString& s) {
  int n = 0;
  // A high surrogate at the very end has no partner and counts as one character.
  for (size_t i = 0; i < s.size(); ++i, ++n)
    if (IsHighSurrogate(s[i]) && i + 1 < s.size()) ++i;
  return n;
}

UnicodeString FirstCharacters(const UnicodeString& s, int n) {
  size_t i = 0;
  // Steps exactly as CharacterCount does, so CutToFit can use its counts here. For a surrogate
  // pair followed by "ab", n = 2 returns three code units; n of zero or less returns an empty
  // text.
  for (int k = 0; k < n && i < s.size(); ++k) i += (IsHighSurrogate(s[i]) && i + 1 < s.size()) ? 2 : 1;
  return s.substr(0, i);
}

}  // namespace controls
