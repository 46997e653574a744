// The update notice: the service offers a newer version of the program. It shows the current
// and the offered version, a message line, the release notes in a scrolling panel of their own
// and a link that opens the download page. The main window shows it modally for a version
// reply with status 2 or 3.
#pragma once
#include "OnlineKit.h"
#include "SkinControls.h"
#include "SkinScrollBarUnit.h"

// The main window's online-service-unusable flag: the service refused this program's version
// or did not start; the notice then says the program cannot go online.
extern bool OnlineServiceUnusable;

// The release notes: the lines split from the description, drawn 20 pixels apart.
class TUpdateContenPanel : public TPanel {
 public:
  explicit TUpdateContenPanel(TComponent* AOwner);
  ~TUpdateContenPanel() override;
  UnicodeString ClassName() const override { return u"TUpdateContenPanel"; }

  // The lines as split; the panel wraps them to its width when its window is made.
  std::vector<UnicodeString> NoteLines;
  const std::vector<UnicodeString>& DisplayLines() const { return FDisplayLines; }
  int VisibleRows = 1;
  int TopRow = 0;
  TSkinScrollBar* ScrollBar() const { return FScrollBar; }

  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;

 private:
  std::vector<UnicodeString> FDisplayLines;
  TSkinScrollBar* FScrollBar = nullptr;
  bool FWrapped = false;
};

class TUpdateForm : public TForm {
 public:
  explicit TUpdateForm(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TUpdateForm"; }

  void FormCreate(TObject* Sender);
  void FillVersionTexts();
  void m_lbDownloadClick(TObject* Sender);
  void m_lbDownloadMouseEnter(TObject* Sender);
  void m_lbDownloadMouseLeave(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void PaintBoxPaint(TObject* Sender);
  void Dispatch(TMessage& m) override;

  TGeneralDialogPanel* m_panBk = nullptr;
  TPaintBox* PaintBox1 = nullptr;
  TPaintBox* PaintBox2 = nullptr;
  TLabel* m_lbCurrentVer = nullptr;
  TLabel* m_lbNewVer = nullptr;
  TLabel* m_lbDownloadMsg = nullptr;
  TLabel* m_lbDownload = nullptr;
  TUpdateContenPanel* Notes = nullptr;
};

// The description split at every line feed (one at the very end adds no empty line).
std::vector<UnicodeString> SplitNoteLines(const UnicodeString& text);
