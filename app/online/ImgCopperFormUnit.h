// The cover crop dialog: the user picks or drops a picture, pans it with the mouse and zooms it
// with a slider under a fixed frame; OK renders the framed area into UserDataFolder +
// "temp/copper.jpg" (ResultPath). Layout, fit and zoom are recomputed from the state on every
// resize and load.
#pragma once
#include <memory>

#include "SkinControls.h"

class TImgCopperForm : public TForm {
 public:
  // source is copied when it has a size; only crop's width and height are used.
  TImgCopperForm(TComponent* AOwner, const TGraphic* source, const TRect& crop);
  ~TImgCopperForm() override;
  UnicodeString ClassName() const override { return u"TImgCopperForm"; }

  void FormCreate(TObject* Sender);
  void FormResize(TObject* Sender);
  void m_pPaintBoxSrcMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void m_pPaintBoxSrcMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void m_pPaintBoxSrcMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void m_pPaintBoxSrcPaint(TObject* Sender);
  void m_pBtnOkClick(TObject* Sender);
  void m_btnChooseClick(TObject* Sender);
  void ZoomChange(TObject* Sender);
  // False (nothing changed) for a file that is not a BMP, PNG or JPEG by its first bytes; a
  // picture that does not decode shows an empty view.
  bool LoadPicture(const UnicodeString& path);
  void FitPicture();
  // Draws the view as m_pPaintBoxSrcPaint shows it, into canvas (the paint box's size).
  void PaintView(TCanvas* canvas);
  void Dispatch(TMessage& m) override;

  TGeneralDialogPanel* m_pPanelBKG = nullptr;
  TPaintBox* m_pPaintBoxSrc = nullptr;
  TTextButton* m_pBtnOk = nullptr;
  TTextButton* m_pBtnCancel = nullptr;
  TTextButton* m_btnChoose = nullptr;

  TRect m_rtView, m_rtCrop, m_rtFrame;
  TRect m_rtImage, m_rtBase, m_rtDragStart;
  bool m_bDragging = false;
  TPoint m_ptPress;
  int m_iZoom = 1;
  TTransSkinScollBar* m_pZoomBar = nullptr;  // owned by the background panel
  UnicodeString ResultPath;
  TGraphic* Picture() const { return FPicture ? FPicture->Graphic() : nullptr; }

 private:
  void WMDropFiles(TMessage& m);
  std::unique_ptr<TBitmap> FChecker;
  std::unique_ptr<TPicture> FPicture;
  std::unique_ptr<TBitmap> FBuffer;  // the view's off-screen picture
};

// The colours of the view: its ground and the frame's checker.
constexpr TColor kCropGround = 0x003F3834, kCropCheckerLight = 0x00918D8C, kCropCheckerDark = 0x00151312;
