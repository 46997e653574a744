// The account popup: drops down under the main window's account label with the account's name
// and avatar, log-out, and the personal page. A popup window of its own with a pointer on its
// top edge; ShowPopup runs its own little modal loop, which any click elsewhere, the focus
// going to another program or the program's end closes.
#pragma once
#include <array>

#include "OnlineKit.h"
#include "SkinControls.h"

class TShowUserInfo : public TCustomControl {
 public:
  // Results of ShowPopup.
  enum : int { POPUP_LOG_OUT = 1, POPUP_PERSONAL_PAGE = 2, POPUP_DISMISSED = -1 };

  explicit TShowUserInfo(TComponent* AOwner);
  ~TShowUserInfo() override;
  UnicodeString ClassName() const override { return u"TShowUserInfo"; }

  UnicodeString UserName() const { return FUserName; }
  void SetUserName(const UnicodeString& name);
  // Shows the popup and answers how it ended: 1 log out, 2 the personal page, -1 dismissed.
  int ShowPopup();
  void ItemClick(TObject* Sender);
  void AppMessage(MSG& Msg, bool& Handled);
  void NameMouseEnter(TObject* Sender);
  void NameMouseLeave(TObject* Sender);
  void Dispatch(TMessage& m) override;

  // The seven corners, shared by the region and the outline.
  static const std::array<TPoint, 7>& Corners();

  TLabel* NameLabel() const { return FName; }
  TImage* Avatar() const { return FAvatar; }
  TTextButton* LogOutButton() const { return FLogOut; }

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;

 private:
  void EraseBackground(HDC dc);
  UnicodeString FUserName;
  TLabel* FName = nullptr;
  TImage* FAvatar = nullptr;
  TTextButton* FLogOut = nullptr;
  TApplicationEvents* FEvents = nullptr;
  int FResult = 0;
  bool FWaiting = false;
  TWinControl* FBefore = nullptr;
};
