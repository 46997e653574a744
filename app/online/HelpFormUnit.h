// The help centre: a modeless borderless window over the main window with five tabs (the
// common questions, the user's own questions with the question box, and three that ask the
// main window for the download page, the manual and the About dialog), three size modes, and a
// bottom row with the users' chat group and the video tutorial. The main window creates it on
// its help command and deletes it when it posts UM_HELP_CLOSED.
#pragma once
#include "HelpPanelUnit.h"
#include "OnlineKit.h"
#include "SkinControls.h"

enum : int { HELP_SIZE_MAXIMISED = 0, HELP_SIZE_RESTORED = 1, HELP_SIZE_MINIMISED = 2 };

// A tab of the help window: a PNG strip button with a caption drawn over its frame.
class TTabButton : public TPNGButton {
 public:
  explicit TTabButton(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TTabButton"; }
  UnicodeString Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& s) override;
  void SetFontSize(int size);
  void Paint() override;

 private:
  UnicodeString FCaption;
  int FFontSize = 10;
};

class THelpForm : public TForm {
 public:
  explicit THelpForm(TComponent* AOwner);
  ~THelpForm() override;
  UnicodeString ClassName() const override { return u"THelpForm"; }

  void SetSizeMode(int mode);
  int SizeMode() const { return FSizeMode; }
  void SelectTab(int page);
  // Told the unread notices; it shows none of them.
  void RefreshNotices(int count, int flag);

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDeactivate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void GenerPanelMouseEnter(TObject* Sender);
  void UrlClick(TObject* Sender);
  void MinClick(TObject* Sender);
  void MaxClick(TObject* Sender);
  void RestClick(TObject* Sender);
  void MemoMsgChange(TObject* Sender);
  void MemoMsgClick(TObject* Sender);
  void SubmitClick(TObject* Sender);
  void TabClick(TObject* Sender);
  void PanelClick(TObject* Sender);
  // A window drag by the caption band only while restored.
  void Dispatch(TMessage& m) override;

  TGeneralDialogPanel* m_GenerPanel = nullptr;
  TLabel* m_lblGroupLabel = nullptr;
  TLabel* m_lblGroup = nullptr;
  TLabel* m_lblVideoLabel = nullptr;
  TLabel* m_lblVideo = nullptr;
  TPNGButton* m_btnMin = nullptr;
  TPNGButton* m_btnMax = nullptr;
  TPNGButton* m_btnRest = nullptr;
  TMemo* m_memMsg = nullptr;
  TTextButton* m_btnSubmit = nullptr;
  THelpPanel* Panel() const { return FPanel; }
  TTabButton* Tab(int position) const { return FTabs[position]; }
  bool Placeholder() const { return FPlaceholder; }

  static constexpr int kTabCount = 5;

 private:
  void PostToMain(uint32_t msg);
  THelpPanel* FPanel = nullptr;
  TPngImage FTabStrip;
  bool FPlaceholder = false;
  TTabButton* FTabs[kTabCount] = {};
  int FSizeMode = HELP_SIZE_RESTORED;
};
