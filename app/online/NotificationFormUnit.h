// The notice window: pops up at the bottom right of the screen with the service's news, a
// picture slideshow, a scrolling list of notices and a headline line that changes every 3
// seconds. Created hidden by the main window, whose handle (as the core holds it) gets
// UM_NOTICES: the constructor starts the fetch; on 3 the main window calls ShowNotices and shows
// the window, on 1 (or 0 after it closed) it frees it.
#pragma once
#include "NotificationADPanelUnit.h"
#include "NotificationContentPanelUnit.h"
#include "SkinControls.h"

class TNotificationForm : public TForm, public TNoticeLists {
 public:
  explicit TNotificationForm(TComponent* AOwner);
  ~TNotificationForm() override;
  UnicodeString ClassName() const override { return u"TNotificationForm"; }

  void ShowNotices();
  void NoticeTimerTick(TObject* Sender);
  void HeadlineMouseEnter(TObject* Sender);
  void HeadlineMouseLeave(TObject* Sender);
  void m_PNGButtonCloseClick(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Dispatch(TMessage& m) override;

  TPNGButton* m_PNGButtonClose = nullptr;
  TTimer* m_closeTimer = nullptr;
  TNotiADPanel* m_slidePanel = nullptr;
  TTimer* m_tickerTimer = nullptr;
  int m_headlineIndex = 0;
  TUrlLabel* m_headlineLabel = nullptr;
  TNotiContenPanel* m_noticePanel = nullptr;
  TNotificationThread* m_thread = nullptr;

 protected:
  void CreateParams(TCreateParams& p) override;

 private:
  void PlaceBottomRight();
  void EraseBackground(HDC dc);
};
