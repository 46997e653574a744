/*
 * Shows a list of pictures as a slide show with a clickable picture and, from two slides on, a row
 * of marks. BuildSlides runs once, when the window is first created, and starts the timer. Timer
 * ticks and the pointer entering a mark both set FCurrent and end in SlideTimerTick, which brings
 * marks, picture and address in line with it. The slide list is only pointed to, so it must
 * outlive the panel and keep its length.
 */
#include "NotificationADPanelUnit.h"

#include "SkinKit.h"

namespace {
constexpr TColor kBack = RGB(39, 42, 47);
constexpr int kSlideMs = 3000;
}  // namespace

TNotiADPanel::TNotiADPanel(TComponent* AOwner, const std::vector<tagJson>* slides) : TPanel(AOwner), FSlides(slides) {
  BevelOuter = bvNone;
  SetParentColor(true);
  FTimer = new TTimer(nullptr);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(kSlideMs);
  FTimer->SetOnTimer([this](TObject* s) { SlideTimerTick(s); });
}

TNotiADPanel::~TNotiADPanel() {
  // The timer goes first, so no tick can reach the picture box or the marks once they are deleted.
  delete FTimer;
  FTimer = nullptr;
  delete FPictureBox;
  for (TUrlPaintBox* m : FMarks) delete m;
}

void TNotiADPanel::CreateWnd() {
  TPanel::CreateWnd();
  // A window can be created again during the panel's life; the flag keeps the slides from being
  // built twice.
  if (!FBuilt) BuildSlides();
}

void TNotiADPanel::BuildSlides() {
  FBuilt = true;
  int n = int(FSlides->size());
  if (n > 0) {
    for (int i = 0; i < n; ++i) {
      auto pic = std::make_unique<TPicture>();
      try {
        pic->LoadFromFile(vcl::ToUtf8((*FSlides)[size_t(i)].picturePath));
      } catch (const std::exception&) {
        // the fetch has checked every slide; a picture gone since shows as an empty slide
      }
      // Added even when loading failed, so that picture i still belongs to slide i.
      FPictures.push_back(std::move(pic));
      if (n > 1) {
        auto* mark = new TUrlPaintBox(this, nullptr);
        mark->SetParent(this);
        // The last mark ends at the right edge: with 3 slides and a width of 200 they start at
        // 160, 175 and 190, each 10 wide. They lie in the 16 pixels left free below the picture.
        mark->SetBounds(Width() - 15 * n + 5 + 15 * i, Height() - 11, 10, 6);
        mark->SetStateCount(2);
        mark->State = i == 0 ? 1 : 0;
        mark->Index = i;
        mark->OnMouseEnter = [this](TObject* s) { MarkEnter(s); };
        mark->OnMouseLeave = [this](TObject* s) { MarkLeave(s); };
        mark->BringToFront();
        mark->Show();
        FMarks.push_back(mark);
      }
    }
    FPictureBox = new TUrlPaintBox(this, nullptr);
    FPictureBox->SetParent(this);
    FPictureBox->SetBounds(0, 0, Width(), Height() - 16);
    FPictureBox->OnMouseEnter = [this](TObject* s) { PictureEnter(s); };
    FPictureBox->OnMouseLeave = [this](TObject* s) { PictureLeave(s); };
    FPictureBox->SetGraphicImg(FPictures[0]->Graphic());
    FPictureBox->SetStrUrl((*FSlides)[0].url);
    FPictureBox->Show();
  }
  FTimer->SetEnabled(true);
}

void TNotiADPanel::SlideTimerTick(TObject* Sender) {
  int n = int(FSlides->size());
  // With fewer than two slides the first tick stops the timer. This also keeps an empty list away
  // from FPictureBox, which is then null.
  if (n < 2) {
    FTimer->SetEnabled(false);
    return;
  }
  // Only the timer moves on, from the last slide back to 0. MarkEnter passes null because it has
  // already chosen the slide.
  if (Sender == FTimer) FCurrent = FCurrent + 1 < n ? FCurrent + 1 : 0;
  for (TUrlPaintBox* m : FMarks) {
    m->State = m->Index == FCurrent ? 1 : 0;
    m->Invalidate();
  }
  FPictureBox->SetGraphicImg(FPictures[size_t(FCurrent)]->Graphic());
  FPictureBox->SetStrUrl((*FSlides)[size_t(FCurrent)].url);
}

void TNotiADPanel::PictureEnter(TObject*) {
  if (FSlides->size() > 1) FTimer->SetEnabled(false);
}

void TNotiADPanel::PictureLeave(TObject*) {
  if (FSlides->size() > 1) FTimer->SetEnabled(true);
}

void TNotiADPanel::MarkEnter(TObject* Sender) {
  FTimer->SetEnabled(false);
  auto* mark = static_cast<TUrlPaintBox*>(Sender);
  if (mark->Index != FCurrent) {
    FCurrent = mark->Index;
    SlideTimerTick(nullptr);
  }
}

// Needs no count check like PictureLeave's, since marks exist only with two or more slides.
void TNotiADPanel::MarkLeave(TObject*) { FTimer->SetEnabled(true); }

void TNotiADPanel::Dispatch(TMessage& m) {
  if (m.Msg == WM_ERASEBKGND) {
    controls::TDCCanvas c(reinterpret_cast<HDC>(m.WParam));
    c.Brush()->Color = kBack;
    c.FillRect(ClientRect());
    // A result of 1 tells Windows that the background is done, so it is not erased again.
    m.Result = 1;
    return;
  }
  TPanel::Dispatch(m);
}
