/*
 * Lets the user drag and zoom a picture behind a fixed frame and saves what the frame encloses as
 * a JPEG of the crop's size. FormResize places the frame and calls FitPicture, which sets the zoom
 * 1 rectangle m_rtBase; dragging and zooming then move m_rtImage, each starting from
 * m_rtDragStart. m_rtImage is in paint box coordinates and m_rtFrame in form coordinates, so
 * painting and saving convert between them. The OK button draws the picture once more into a
 * bitmap of the crop's size and leaves the file's path in ResultPath.
 */
#include "ImgCopperFormUnit.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "FormFields.h"
#include "ImgCopperExUnit.h"

namespace {

// The anchor of a zoom step as quarters of the picture: where the frame sees the picture
// decides which of its points stays in place.
struct Anchor {
  int fx, fy;  // in quarters
};

// Takes the picture's centre and its zoom 1 rectangle. A picture dragged right shows its left part
// in the frame, so the fixed point lies one quarter in from its left edge; one dragged up is held
// at three quarters of its height. Right and above together thus give {1, 3}. A centre exactly on
// an edge line matches no case and gets the middle.
Anchor ZoomAnchor(int cx, int cy, const TRect& b) {
  const bool right = cx > b.Right, left = cx < b.Left, below = cy > b.Bottom, above = cy < b.Top;
  const bool rowInside = b.Top < cy && cy < b.Bottom, colInside = b.Left < cx && cx < b.Right;
  if (right && above) return {1, 3};
  if (right && below) return {1, 1};
  if (left && below) return {3, 1};
  if (left && above) return {3, 3};
  if (right && rowInside) return {1, 2};
  if (left && rowInside) return {3, 2};
  if (below && colInside) return {2, 1};
  if (above && colInside) return {2, 3};
  return {2, 2};
}

// k quarters of n, toward zero; halves as n / 2.
int Quarters(int k, int n) { return k == 2 ? n / 2 : (k * n) / 4; }

}  // namespace

TImgCopperForm::TImgCopperForm(TComponent* AOwner, const TGraphic* source, const TRect& crop)
    : TForm(AOwner), m_rtCrop(crop), FChecker(new TBitmap), FPicture(new TPicture), FBuffer(new TBitmap) {
  // A missing or empty source leaves FPicture empty; the painting and saving code tests for that.
  if (source && source->Width() && source->Height()) FPicture->Assign(source);
  FChecker->SetSize(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) FChecker->ScanLine(y)[x] = (x + y) % 2 ? 0x121315u : 0x8C8D91u;
  FChecker->Surface()->MarkDirty();
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_pPanelBKG", &m_pPanelBKG}, std::pair{"m_pPaintBoxSrc", &m_pPaintBoxSrc},
                      std::pair{"m_pBtnOk", &m_pBtnOk}, std::pair{"m_pBtnCancel", &m_pBtnCancel},
                      std::pair{"m_btnChoose", &m_btnChoose});
  // Returns true when it has connected the event, false for any it does not know. The control
  // members are read at the time of the call, so a control has to be bound before its events are
  // connected.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnResize" && handler == "FormResize")
      return OnResize = [this](TObject* s) { FormResize(s); }, true;
    if (target == m_pPaintBoxSrc) {
      if (event == "OnPaint") return m_pPaintBoxSrc->OnPaint = [this](TObject* s) { m_pPaintBoxSrcPaint(s); }, true;
      if (event == "OnMouseDown")
        return m_pPaintBoxSrc->OnMouseDown = [this](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
          m_pPaintBoxSrcMouseDown(s, bt, sh, x, y);
        }, true;
      if (event == "OnMouseMove")
        return m_pPaintBoxSrc->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) {
          m_pPaintBoxSrcMouseMove(s, sh, x, y);
        }, true;
      if (event == "OnMouseUp")
        return m_pPaintBoxSrc->OnMouseUp = [this](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
          m_pPaintBoxSrcMouseUp(s, bt, sh, x, y);
        }, true;
    }
    if (event == "OnClick" && target == m_pBtnOk) return m_pBtnOk->OnClick = [this](TObject* s) { m_pBtnOkClick(s); }, true;
    if (event == "OnClick" && target == m_btnChoose)
      return m_btnChoose->OnClick = [this](TObject* s) { m_btnChooseClick(s); }, true;
    return false;
  };
  std::string err;
  // Everything below uses the controls the layout creates, so a failed load ends the construction.
  if (!controls::LoadFormLayout(this, "TImgCopperForm", b, err)) throw std::runtime_error("TImgCopperForm: " + err);
  DragAcceptFiles(Handle(), true);
  // The bar is not part of the layout. A resize during loading finds it null and returns early, so
  // FormCreate is called at the end to place everything with the bar present.
  m_pZoomBar = new TTransSkinScollBar(m_pPanelBKG);
  m_pZoomBar->SetParent(m_pPanelBKG);
  m_pZoomBar->SetVertial(false);
  m_pZoomBar->SetBounds(0, 0, 100, 14);
  m_pZoomBar->ThumbWidth = 12;
  m_pZoomBar->OnChangePos = [this](TObject* s) { ZoomChange(s); };
  m_pZoomBar->BringToFront();
  FormCreate(this);
}

TImgCopperForm::~TImgCopperForm() = default;

void TImgCopperForm::FormCreate(TObject*) {
  m_pPanelBKG->Font()->SetSize(FontSize9);
  for (TTextButton* t : {m_pBtnOk, m_pBtnCancel, m_btnChoose}) t->SetFontSize(FontSize9);
  FormResize(this);
}

void TImgCopperForm::FormResize(TObject*) {
  if (!m_pZoomBar) return;  // the layout is still being read
  const int W = Width(), H = Height();
  m_pPanelBKG->SetBounds(0, 0, W, H);
  // The same area as the paint box, in form coordinates: both measure W - 2 by H - 68.
  m_rtView = TRect(1, 26, W - 1, H - 42);
  m_pPaintBoxSrc->SetBounds(1, 26, W - 2, H - 68);
  const int cw = m_rtCrop.Width(), ch = m_rtCrop.Height();
  // The frame is 4 pixels thick and lies outside the crop area. In a 602 by 468 form the view is
  // 600 by 400; a 200 by 200 crop then puts the frame at 197, 122 to 405, 330 and the crop at 201,
  // 126.
  m_rtFrame.Left = (m_rtView.Width() - cw) / 2 + m_rtView.Left - 4;
  m_rtFrame.Top = (m_rtView.Height() - ch) / 2 + m_rtView.Top - 4;
  m_rtFrame.Right = m_rtFrame.Left + cw + 8;
  m_rtFrame.Bottom = m_rtFrame.Top + ch + 8;
  const int zw = W / 3, zh = m_pZoomBar->Height();
  m_pZoomBar->SetBounds(m_pPaintBoxSrc->Left() + (m_pPaintBoxSrc->Width() - zw) / 2,
                        m_pPaintBoxSrc->Top() + m_pPaintBoxSrc->Height() - 8 - zh, zw, zh);
  // The system owns the region once it is set, so it is not deleted here. The bar's width follows
  // the form, so each resize needs a new one.
  SetWindowRgn(m_pZoomBar->Handle(), CreateRoundRectRgn(0, 0, zw + 1, zh + 1, 3, 3), true);
  m_pBtnCancel->SetBounds(W - m_pBtnCancel->Width() - 10, H - m_pBtnCancel->Height() - 10, m_pBtnCancel->Width(),
                          m_pBtnCancel->Height());
  m_pBtnOk->SetBounds(m_pBtnCancel->Left() - 10 - m_pBtnOk->Width(), m_pBtnCancel->Top(), m_pBtnOk->Width(),
                      m_pBtnOk->Height());
  m_btnChoose->SetBounds(10, m_pBtnCancel->Top() + (m_pBtnCancel->Height() - m_btnChoose->Height()) / 2,
                         m_btnChoose->Width(), m_btnChoose->Height());
  m_pPanelBKG->SetCaption(Caption());
  // A resize therefore drops the user's drag and zoom and starts again from the fitted picture.
  FitPicture();
}

// A picture at least as wide as the crop is shrunk to the crop's width, a narrower one keeps its
// size, and both are centred. For a 200 by 200 crop, 1000 by 500 becomes 200 by 100 with 50 pixels
// free above and below. Taller pictures extend beyond the crop.
void TImgCopperForm::FitPicture() {
  const int cw = m_rtCrop.Width(), ch = m_rtCrop.Height();
  const int pw = FPicture->Width(), ph = FPicture->Height();
  int dw = pw, dh = ph, hoff = 0;
  const bool scaled = pw >= cw && pw > 0;
  if (scaled) {
    dw = cw;
    dh = int(int64_t(ph) * cw / pw);
  } else {
    hoff = (cw - pw) / 2;
  }
  const int voff = (ch - dh) / 2;
  const int left = m_rtFrame.Left - m_pPaintBoxSrc->Left() + hoff + 4;
  const int top = m_rtFrame.Top - m_pPaintBoxSrc->Top() + voff + 4;
  m_rtImage = TRect(left, top, left + dw, top + dh);
  m_rtBase = m_rtDragStart = m_rtImage;
  // The more the picture was shrunk, the longer the zoom range: 1000 shown as 200 gives 25, an
  // unscaled one 5.
  m_pZoomBar->SBTotal = scaled && dw > 0 ? 5 * pw / dw : 5;
  m_pZoomBar->SBShow = 2;
  // The rectangles are already set at this point: if the reset reaches ZoomChange, zoom 1 computed
  // from them yields the same rectangle.
  m_pZoomBar->SetSBTop(0);
  m_iZoom = 1;
  m_pPaintBoxSrc->Invalidate();
  m_pZoomBar->Invalidate();
}

void TImgCopperForm::PaintView(TCanvas* c) {
  const int w = m_pPaintBoxSrc->Width(), h = m_pPaintBoxSrc->Height();
  c->Brush()->Bitmap = nullptr;
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = kCropGround;
  c->FillRect(TRect(0, 0, w, h));
  if (TGraphic* g = Picture(); g && g->Width() && g->Height()) c->StretchDraw(m_rtImage, g);
  const TRect f(m_rtFrame.Left - m_rtView.Left, m_rtFrame.Top - m_rtView.Top, m_rtFrame.Right - m_rtView.Left,
                m_rtFrame.Bottom - m_rtView.Top);
  // Painted after the picture, so the frame stays visible over it. The four bars cover just the 4
  // pixel border and leave the crop area open.
  c->Brush()->Bitmap = FChecker.get();
  c->FillRect(TRect(f.Left, f.Top, f.Left + 4, f.Bottom));
  c->FillRect(TRect(f.Right - 4, f.Top, f.Right, f.Bottom));
  c->FillRect(TRect(f.Left, f.Top, f.Right, f.Top + 4));
  c->FillRect(TRect(f.Left, f.Bottom - 4, f.Right, f.Bottom));
  // Otherwise the brush would keep pointing at the checker pattern after the painting.
  c->Brush()->Bitmap = nullptr;
}

void TImgCopperForm::m_pPaintBoxSrcPaint(TObject*) {
  const int w = m_pPaintBoxSrc->Width(), h = m_pPaintBoxSrc->Height();
  if (w <= 0 || h <= 0) return;
  // The buffer is reallocated only for a new size; PaintView fills all of it each time, so no old
  // pixels remain.
  if (FBuffer->Width() != w || FBuffer->Height() != h) FBuffer->SetSize(w, h);
  PaintView(FBuffer->Canvas());
  m_pPaintBoxSrc->Canvas()->Draw(0, 0, FBuffer.get());
}

void TImgCopperForm::m_pPaintBoxSrcMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
  m_bDragging = true;
  m_ptPress = TPoint(X, Y);
  m_rtDragStart = m_rtImage;
}

void TImgCopperForm::m_pPaintBoxSrcMouseMove(TObject*, TShiftState, int X, int Y) {
  if (!m_bDragging) return;
  // Offset from the rectangle at the press, not from the last move, so the picture keeps its place
  // under the pointer.
  m_rtImage = m_rtDragStart;
  m_rtImage.Offset(X - m_ptPress.X, Y - m_ptPress.Y);
  m_pPaintBoxSrc->Invalidate();
}

void TImgCopperForm::m_pPaintBoxSrcMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  m_bDragging = false;
  // The next zoom step starts from where the picture was dropped.
  m_rtDragStart = m_rtImage;
  m_pZoomBar->Invalidate();
}

// Keeps the anchor point in place while the size becomes m_rtBase times z. With a base of 200, 100
// to 400, 200 and the picture dragged to 350, 100 to 550, 200, the anchor is 400, 150; zoom 2
// gives 300, 50 to 700, 250. m_rtDragStart is left alone, so successive steps start from the same
// rectangle and rounding does not add up.
void TImgCopperForm::ZoomChange(TObject*) {
  const int z = m_pZoomBar->SBTop() + 1;
  if (z == m_iZoom) return;
  m_iZoom = z;
  const TRect& s = m_rtDragStart;
  const int w = s.Width(), h = s.Height();
  const Anchor a = ZoomAnchor(s.Left + w / 2, s.Top + h / 2, m_rtBase);
  const int ax = s.Left + Quarters(a.fx, w), ay = s.Top + Quarters(a.fy, h);
  const int nw = m_rtBase.Width() * z, nh = m_rtBase.Height() * z;
  const int left = ax - Quarters(a.fx, nw), top = ay - Quarters(a.fy, nh);
  m_rtImage = TRect(left, top, left + nw, top + nh);
  m_pPaintBoxSrc->Invalidate();
  m_pZoomBar->Invalidate();
}

bool TImgCopperForm::LoadPicture(const UnicodeString& path) {
  TMemoryStream bytes;
  if (!bytes.LoadFromFile(vcl::ToUtf8(path))) return false;
  UnicodeString named = path;
  // The type is judged by content, and named may become a copy with the matching extension, which
  // the decoder goes by. A file that is unreadable or of another type returns false and leaves the
  // current picture in place.
  if (!SniffImageFile(&bytes, named, true)) return false;
  auto picture = std::make_unique<TPicture>();
  try {
    picture->LoadFromFile(vcl::ToUtf8(named));
  } catch (const std::exception&) {
    // Undecodable: the view shows nothing, as the user may still crop a black cover.
  }
  FPicture = std::move(picture);
  FitPicture();
  return true;
}

void TImgCopperForm::m_btnChooseClick(TObject*) {
  TOpenDialog dialog(nullptr);
  dialog.Title = u"打开图片";
  dialog.Filter = u"jpg文件 (*.jpg)|*.JPG|png文件 (*.png)|*.PNG|bmp文件 (*.bmp)|*.BMP";
  dialog.DefaultExt = u"jpg";
  dialog.Options |= ofFileMustExist;
  // The result is not needed: a refused file leaves the view as it was.
  if (dialog.Execute()) LoadPicture(dialog.FileName);
}

void TImgCopperForm::m_pBtnOkClick(TObject*) {
  const int cw = m_rtCrop.Width(), ch = m_rtCrop.Height();
  TBitmap out;
  out.SetSize(cw, ch);
  out.Canvas()->Brush()->Style = bsSolid;
  out.Canvas()->Brush()->Color = clBlack;
  // The picture need not cover the crop; what it leaves free stays black.
  out.Canvas()->FillRect(TRect(0, 0, cw, ch));
  TRect r = m_rtImage;
  // From paint box to crop coordinates, the reverse of the sum in FitPicture. The untouched 1000
  // by 500 picture lands at 0, 50 to 200, 150 in a 200 by 200 bitmap.
  r.Offset(m_pPaintBoxSrc->Left() - m_rtFrame.Left - 4, m_pPaintBoxSrc->Top() - m_rtFrame.Top - 4);
  if (TGraphic* g = Picture(); g && g->Width() && g->Height()) out.Canvas()->StretchDraw(r, g);
  std::error_code ec;
  std::filesystem::create_directories(vcl::ToUtf8(UserDataFolder + u"temp/"), ec);
  // A fixed name, so each result replaces the one before. If the folder could not be made, the
  // write below fails and is handled there.
  ResultPath = UserDataFolder + u"temp/copper.jpg";
  TJPEGImage jpeg;
  jpeg.Assign(&out);
  TMemoryStream bytes;
  bool written = jpeg.SaveToStream(&bytes);
  if (written) {
    std::ofstream f(vcl::ToUtf8(ResultPath), std::ios::binary | std::ios::trunc);
    written = bool(f.write(reinterpret_cast<const char*>(bytes.Memory()), std::streamsize(bytes.ByteCount())));
  }
  if (!written) {
    // A failed encode or write closes the dialog as a cancel, with no path left for the caller to
    // use.
    ResultPath.clear();
    SetModalResult(mrCancel);
    return;
  }
  SetModalResult(mrOk);
}

void TImgCopperForm::Dispatch(TMessage& m) {
  if (m.Msg == WM_DROPFILES) return WMDropFiles(m);
  TForm::Dispatch(m);
}

void TImgCopperForm::WMDropFiles(TMessage& m) {
  HDROP drop = reinterpret_cast<HDROP>(m.WParam);
  // This index asks for the number of dropped files instead of a name.
  const unsigned n = DragQueryFile(drop, 0xFFFFFFFFu, nullptr);
  for (unsigned i = 0; i < n; ++i) {
    UnicodeString path;  // the whole path, however long
    DragQueryFile(drop, i, &path);
    // The first file that loads is taken and the rest are ignored. The break leaves just the loop,
    // so DragFinish still releases the drop handle, after the last query on it.
    if (LoadPicture(path)) break;
  }
  DragFinish(drop);
}
