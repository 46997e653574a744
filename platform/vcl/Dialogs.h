// Open and save file dialogs, built from the layer's own controls: a folder list, a file name
// field, the filter and two buttons, shown modally.
#pragma once
#include <functional>
#include <vector>

#include "Forms.h"

enum TOpenOption : uint32_t {
  ofOverwritePrompt = 1, ofHideReadOnly = 2, ofFileMustExist = 4, ofPathMustExist = 8, ofCreatePrompt = 16,
  ofNoChangeDir = 32,
  // Chooses a folder: only folders are listed, and FileName answers the folder (ending with '/').
  ofPickFolder = 64,
};

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
  UnicodeString ClassName() const override { return u"TOpenDialog"; }
  UnicodeString FileName, InitialDir, DefaultExt, Title;
  // "Text|*.a;*.b|Text 2|*.c", as the system's dialogs take it.
  UnicodeString Filter;
  int FilterIndex = 1;  // 1-based
  uint32_t Options = ofHideReadOnly;
  // True when the user chose a file (FileName holds its full path).
  virtual bool Execute();

 protected:
  virtual bool Saving() const { return false; }
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  UnicodeString ClassName() const override { return u"TSaveDialog"; }

 protected:
  bool Saving() const override { return true; }
};

namespace vcl {
// Asks yes or no in a small modal box (the dialogs' own prompts); true for yes.
bool AskYesNo(const UnicodeString& text, const UnicodeString& title);
// Tells something in the same box with one OK button (Enter, Esc or Space close it).
void ShowMessageText(const UnicodeString& text, const UnicodeString& title);
// The patterns of the filter entry `index` (1-based), as "*.hpj" items.
std::vector<std::string> FilterPatterns(const UnicodeString& filter, int index);
bool MatchesPattern(const std::string& name, const std::string& pattern);

// The file dialog in its folder mode (ofPickFolder), opening in start (or the working folder
// when that is no folder): true with the chosen folder's full path, ending with '/', in folder;
// a cancel leaves folder as it was. Enter takes the folder typed, else the selected one, else
// the one shown when none (or "..") is selected.
bool BrowseForFolder(TWinControl* owner, const UnicodeString& title, const UnicodeString& start, UnicodeString& folder);
// Answers BrowseForFolder in place of the dialog (tests); an empty chooser restores the dialog.
using FolderChooser = std::function<bool(TWinControl* owner, const UnicodeString& title, const UnicodeString& start,
                                         UnicodeString& folder)>;
void SetFolderChooser(FolderChooser chooser);
}  // namespace vcl
