/*
 * Builds modal file and message boxes from the layer's own controls. TOpenDialog::Execute runs a
 * FileForm, whose Enter shows a folder and refills the list, while Accept turns the name field
 * into a full path, checks it against the dialog's options and closes the form with Result set.
 * Clicks and keys reach the form through the list's OnPick and OnOpen callbacks and the form's own
 * key handler. Prompts go through SmallBox, which also serves AskYesNo and ShowMessageText.
 * BrowseForFolder reuses the same form with ofPickFolder, unless a chooser has been installed.
 */
#include "Dialogs.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "StdCtrls.h"

namespace vcl {

// Splits the filter at '|' into alternating texts and pattern lists, then splits the chosen list
// at ';'. With "Text|*.a;*.b|Text 2|*.c" and index 2, at is 3 and the answer is {"*.c"}. An index
// past the end falls back to the first entry, and a filter without any pattern part gives "*", so
// the result is never empty.
std::vector<std::string> FilterPatterns(const UnicodeString& filter, int index) {
  std::vector<std::string> parts;
  std::string f = ToUtf8(filter);
  size_t start = 0;
  // Running up to and including f.size() keeps an empty last part: "a|" gives "a" and "". Without
  // a further bar, start becomes f.size() + 1 and ends the loop.
  while (start <= f.size()) {
    size_t bar = f.find('|', start);
    if (bar == std::string::npos) bar = f.size();
    parts.push_back(f.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<std::string> out;
  size_t at = size_t(std::max(1, index) - 1) * 2 + 1;
  if (at >= parts.size()) at = 1;
  if (at >= parts.size()) return {"*"};
  std::string p = parts[at];
  start = 0;
  while (start <= p.size()) {
    size_t semi = p.find(';', start);
    if (semi == std::string::npos) semi = p.size();
    std::string one = p.substr(start, semi - start);
    while (!one.empty() && one[0] == ' ') one.erase(0, 1);
    // On Windows "*.*" means all files, but fnmatch would demand a dot and drop a name such as
    // "Makefile".
    if (!one.empty()) out.push_back(one == "*.*" ? "*" : one);
    start = semi + 1;
  }
  if (out.empty()) out.push_back("*");
  return out;
}

// fnmatch answers 0 for a match; FNM_CASEFOLD lets "*.hpj" find "A.HPJ".
bool MatchesPattern(const std::string& name, const std::string& pattern) {
  return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace vcl

namespace {

const TColor kBack = 0x002F2A27, kPanel = 0x0039322F, kHover = 0x00504943, kText = 12429980, kSel = 0x00634E38;

// stat follows symbolic links, so a link to a folder counts as a folder, and a path that can't be
// read counts as none.
bool IsDir(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool Exists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}
// An absolute name replaces dir, which lets the user type a full path into the name field. The
// root is a special case so that the result doesn't begin with "//".
std::string Join(const std::string& dir, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return dir == "/" ? "/" + name : dir + "/" + name;
}
// "/a/b" gives "/a", while "/a", "/" and a path without a slash give "/".
std::string ParentFolder(const std::string& dir) {
  size_t s = dir.find_last_of('/');
  if (s == std::string::npos || s == 0) return "/";
  return dir.substr(0, s);
}

class TextButton : public TCustomControl {
 public:
  explicit TextButton(TComponent* o) : TCustomControl(o) {
    OnMouseEnter = [this](TObject*) { FHot = true; Invalidate(); };
    OnMouseLeave = [this](TObject*) { FHot = false; Invalidate(); };
  }
  void Paint() override {
    TRect r = ClientRect();
    FCanvas.Brush()->Color = FHot ? kHover : 0x00483F3A;
    FCanvas.Pen()->Color = 0x00756F6A;
    FCanvas.Rectangle(r);
    FCanvas.Font()->Assign(FFont);
    // TCanvas::DrawText fills the rectangle while the brush is solid, which would paint over the
    // outline just drawn. The style goes back to solid afterwards for the next Rectangle.
    FCanvas.Brush()->Style = bsClear;
    FCanvas.DrawText(FText, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    FCanvas.Brush()->Style = bsSolid;
  }

 private:
  bool FHot = false;
};

class NameField : public TWinControl {
 public:
  explicit NameField(TComponent* o) : TWinControl(o) {
    TabStop = true;
    SetColor(0x00EDE8E4);
    Font()->SetColor(clBlack);
  }
  void CreateParams(TCreateParams& p) override {
    TWinControl::CreateParams(p);
    // Makes the window one of the system's edit class, so typing, selection and clipboard come
    // from there.
    p.SubclassName = u"EDIT";
    p.Style |= ES_AUTOHSCROLL;
  }
  std::function<void()> OnChanged;
  void Dispatch(TMessage& m) override {
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == EN_CHANGE && OnChanged) OnChanged();
    TWinControl::Dispatch(m);
  }
};

// The entries of the current folder: ".." first, then folders, then the files that match.
class FileList : public TCustomControl {
 public:
  struct Entry {
    std::string name;
    bool dir;
  };
  explicit FileList(TComponent* o) : TCustomControl(o) {
    TabStop = true;
    SetParentBackground(false);
    SetColor(kBack);
  }
  // Selected, TopRow and the argument of OnPick and OnOpen are indexes into Entries, so they lose
  // their meaning when Fill rebuilds it.
  std::vector<Entry> Entries;
  // Selected is -1 while nothing is chosen; TopRow is the entry drawn on the first row.
  int Selected = -1, TopRow = 0;
  std::function<void(int)> OnPick, OnOpen;
  static constexpr int kRow = 20;
  // Whole rows that fit: a height of 240 gives 12. The minimum of 1 keeps the scroll sums in
  // Select sensible for a very low list.
  int Rows() const { return std::max(1, Height() / kRow); }
  // No patterns: folders only.
  void Fill(const std::string& dir, const std::vector<std::string>& patterns) {
    Entries.clear();
    if (dir != "/") Entries.push_back({"..", true});
    std::vector<Entry> dirs, files;
    // A folder that can't be opened leaves the list with ".." alone (or empty at the root), so the
    // user can still go back up.
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Hidden names are left out, which also drops the system's own "." and "..".
        if (n == "." || n == ".." || n[0] == '.') continue;
        if (IsDir(Join(dir, n))) {
          dirs.push_back({n, true});
          continue;
        }
        // One match is enough: the break keeps a file that fits two patterns from being listed
        // twice.
        for (const auto& p : patterns)
          if (vcl::MatchesPattern(n, p)) {
            files.push_back({n, false});
            break;
          }
      }
      closedir(d);
    }
    // Compares bytes, so capitals sort before small letters. Folders and files are sorted apart to
    // keep the two groups separate.
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(dirs.begin(), dirs.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    Entries.insert(Entries.end(), dirs.begin(), dirs.end());
    Entries.insert(Entries.end(), files.begin(), files.end());
    Selected = -1;
    TopRow = 0;
    Invalidate();
  }
  // Clamps i, so the arrow keys can pass one step too far: from -1, Down gives 0 and Up's -2
  // becomes 0 as well. It then scrolls just enough to show the row: with 12 rows and TopRow 0,
  // choosing 12 makes TopRow 1. OnPick runs last, when the selection is already in place.
  void Select(int i) {
    if (Entries.empty()) return;
    Selected = std::clamp(i, 0, int(Entries.size()) - 1);
    if (Selected < TopRow) TopRow = Selected;
    if (Selected >= TopRow + Rows()) TopRow = Selected - Rows() + 1;
    Invalidate();
    if (OnPick) OnPick(Selected);
  }
  void Paint() override {
    FCanvas.Brush()->Color = kBack;
    FCanvas.FillRect(ClientRect());
    FCanvas.Font()->Assign(FFont);
    // One row more than fits, so that a partly visible row at the bottom is drawn too.
    for (int r = 0; r < Rows() + 1; ++r) {
      int i = TopRow + r;
      if (i >= int(Entries.size())) break;
      TRect row(0, r * kRow, Width(), r * kRow + kRow);
      if (i == Selected) {
        FCanvas.Brush()->Color = kSel;
        FCanvas.FillRect(row);
      }
      FCanvas.Brush()->Style = bsClear;
      const Entry& e = Entries[size_t(i)];
      FCanvas.Font()->SetColor(e.dir ? 0x00E8DDD5 : kText);
      TRect t(row.Left + 8, row.Top, row.Right - 4, row.Bottom);
      // DT_NOPREFIX keeps an '&' in a file name; otherwise it would be taken as an accelerator
      // mark and dropped.
      FCanvas.DrawText(vcl::FromUtf8(e.dir ? "[" + e.name + "]" : e.name), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      FCanvas.Brush()->Style = bsSolid;
    }
  }
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    int i = TopRow + y / kRow;
    // A press below the last entry keeps the selection. On a double click Select comes first, so
    // the name field already holds the file's name when OnOpen leads to Accept.
    if (i < int(Entries.size())) {
      Select(i);
      if (s.Contains(ssDouble) && OnOpen) OnOpen(i);
    }
    TCustomControl::MouseDown(b, s, x, y);
  }
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_MOUSEWHEEL) {
      int d = GET_WHEEL_DELTA_WPARAM(m.WParam);
      // Moves three rows a notch and stops where the last entry sits on the bottom row; a list
      // that fits stays at 0. The selection isn't touched and may scroll out of view.
      TopRow = std::clamp(TopRow + (d > 0 ? -3 : 3), 0, std::max(0, int(Entries.size()) - Rows()));
      Invalidate();
      return;
    }
    TCustomControl::Dispatch(m);
  }
};

enum class Mode { Open, Save };

class FileForm : public TForm {
 public:
  // Keeps a reference to the dialog rather than a copy, so the dialog must outlive the form. The
  // controls are made before Enter is called, since Enter writes to the folder label, the list and
  // the filter button.
  FileForm(const TOpenDialog& d, Mode mode) : TForm(nullptr), FSaving(mode == Mode::Save), FDialog(d) {
    const bool saving = FSaving;
    SetBounds(0, 0, 520, 380);
    Position = poMainFormCenter;
    KeyPreview = true;
    SetColor(kPanel);
    Font()->SetName(u"Tahoma");
    Font()->SetHeight(-12);
    Font()->SetColor(kText);
    FTitle = new TLabel(this);
    FTitle->SetParent(this);
    FTitle->SetBounds(10, 6, 500, 18);
    FTitle->SetCaption(!d.Title.empty() ? d.Title : Folders() ? u"选择文件夹" : saving ? u"另存为" : u"打开");
    FFolder = new TLabel(this);
    FFolder->SetParent(this);
    FFolder->SetAutoSize(false);
    FFolder->SetBounds(10, 28, 500, 18);
    FList = new FileList(this);
    FList->SetParent(this);
    FList->SetBounds(10, 50, 500, 240);
    FList->Font()->Assign(*Font());
    FName = new NameField(this);
    FName->SetParent(this);
    FName->SetBounds(10, 300, 380, 24);
    FFilter = new TextButton(this);
    FFilter->SetParent(this);
    FFilter->SetBounds(396, 300, 114, 24);
    FFilter->OnClick = [this](TObject*) { NextFilter(); };
    auto* ok = new TextButton(this);
    ok->SetParent(this);
    ok->SetBounds(330, 340, 84, 28);
    ok->SetCaption(Folders() ? u"选择" : saving ? u"保存" : u"打开");
    ok->OnClick = [this](TObject*) { Accept(); };
    auto* cancel = new TextButton(this);
    cancel->SetParent(this);
    cancel->SetBounds(426, 340, 84, 28);
    cancel->SetCaption(u"取消");
    cancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    // Choosing a folder leaves a typed file name alone, except in folder mode: there the field is
    // emptied, because AcceptFolder prefers a typed name to the selection.
    FList->OnPick = [this](int i) {
      const auto& e = FList->Entries[size_t(i)];
      if (!e.dir) FName->SetText(vcl::FromUtf8(e.name));
      else if (Folders()) FName->SetText(u"");
    };
    FList->OnOpen = [this](int i) {
      const auto& e = FList->Entries[size_t(i)];
      // Both branches build a new string, so Enter's argument doesn't refer to the entry that Fill
      // is about to destroy.
      if (e.dir) Enter(e.name == ".." ? ParentFolder(FDir) : Join(FDir, e.name));
      else Accept();
    };
    // With KeyPreview the form gets keys before the focused control, so the arrows move through
    // the list while the caret stays in the name field. Setting key to 0 marks it as used.
    OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
      if (key == VK_RETURN) {
        key = 0;
        Accept();
      } else if (key == VK_ESCAPE) {
        key = 0;
        SetModalResult(mrCancel);
      } else if (key == VK_DOWN || key == VK_UP) {
        FList->Select(FList->Selected + (key == VK_DOWN ? 1 : -1));
        key = 0;
      }
    };
    // The index is 1-based, and ShowFilter subtracts 1 from it before an unsigned conversion, so
    // it must not drop below 1.
    FFilterIndex = std::max(1, d.FilterIndex);
    std::string start = vcl::ToUtf8(d.InitialDir);
    std::string file = vcl::ToUtf8(d.FileName);
    // A FileName with a path is split: "/home/a/x.txt" gives the name "x.txt", and "/home/a" as
    // the start folder if InitialDir is empty.
    if (!file.empty() && file.find('/') != std::string::npos) {
      if (start.empty()) start = file.substr(0, file.rfind('/'));
      file = file.substr(file.rfind('/') + 1);
    }
    if (start.empty() || !IsDir(start)) {
      char cwd[4096];
      start = getcwd(cwd, sizeof cwd) ? cwd : "/";
    }
    // Callers pass folders as ExtractFilePath gives them, ending in '/': one separator a join.
    while (start.size() > 1 && start.back() == '/') start.pop_back();
    Enter(start);
    FName->SetText(vcl::FromUtf8(file));
    ActiveControl = FName;
    if (Folders()) {  // no filter: the name field takes its place
      FFilter->Hide();
      FName->SetWidth(500);
    }
  }
  std::string Result;
  int FilterIndex() const { return FFilterIndex; }

 private:
  // Entry texts sit at the even positions, one before the patterns FilterPatterns takes: index 2
  // shows parts[2]. An empty filter or an index past the end shows "*".
  void ShowFilter() {
    std::string f = vcl::ToUtf8(FDialog.Filter);
    std::vector<std::string> parts;
    size_t s = 0;
    while (s <= f.size()) {
      size_t b = f.find('|', s);
      if (b == std::string::npos) b = f.size();
      parts.push_back(f.substr(s, b - s));
      s = b + 1;
    }
    size_t at = size_t(FFilterIndex - 1) * 2;
    FFilter->SetCaption(at < parts.size() && !f.empty() ? vcl::FromUtf8(parts[at]) : u"*");
  }
  // Steps to the next filter entry and wraps round. "A|*.a|B|*.b" has three bars, so (3 + 1) / 2 =
  // 2 entries, and index 2 goes to 2 % 2 + 1 = 1. A filter without a bar has nothing to step
  // through.
  void NextFilter() {
    int count = 0;
    for (char16_t c : FDialog.Filter) count += c == u'|';
    int entries = (count + 1) / 2;
    if (entries < 1) return;
    FFilterIndex = FFilterIndex % entries + 1;
    // Lists the same folder again with the new patterns. The argument is FDir itself, so the
    // assignment in Enter is a harmless self-assignment.
    Enter(FDir);
  }
  void Enter(const std::string& dir) {
    FDir = dir;
    FFolder->SetCaption(vcl::FromUtf8(dir));
    // Choosing a folder lists folders alone.
    FList->Fill(dir, Folders() ? std::vector<std::string>{} : vcl::FilterPatterns(FDialog.Filter, FFilterIndex));
    ShowFilter();
  }
  bool Folders() const { return (FDialog.Options & ofPickFolder) != 0; }
  // A folder: the one named, else the one selected, else the folder shown.
  void AcceptFolder(const std::string& name) {
    std::string path = FDir;
    if (!name.empty()) path = Join(FDir, name);
    else if (FList->Selected >= 0 && FList->Entries[size_t(FList->Selected)].name != "..")
      path = Join(FDir, FList->Entries[size_t(FList->Selected)].name);
    if (!IsDir(path)) {
      MessageBeep(0);
      return;
    }
    // The root already ends in '/', so it gets no second one.
    Result = path + (path == "/" ? "" : "/");
    SetModalResult(mrOk);
  }
  // Decides what OK, Enter or a double click on a file means. A folder leads into that folder and
  // the form stays open; a file name must pass the checks below before the form closes. A failed
  // check beeps and returns, leaving the name for the user to correct.
  void Accept() {
    std::string name = vcl::ToUtf8(FName->Text());
    if (Folders()) return AcceptFolder(name);
    if (name.empty()) {
      if (FList->Selected >= 0 && FList->Entries[size_t(FList->Selected)].dir) FList->OnOpen(FList->Selected);
      return;
    }
    std::string path = Join(FDir, name);
    if (IsDir(path)) {
      Enter(path);
      FName->SetText(u"");
      return;
    }
    // The extension goes on before the existence checks, so the prompts ask about the path that is
    // returned. "report" with "txt" or ".txt" becomes "report.txt"; a name with a dot anywhere is
    // kept as typed.
    if (FSaving && !FDialog.DefaultExt.empty() && name.find('.') == std::string::npos) {
      std::string ext = vcl::ToUtf8(FDialog.DefaultExt);
      path += ext[0] == '.' ? ext : "." + ext;
    }
    // The name may itself contain folders, as in "sub/x", so the folder checked is that of the
    // finished path and not FDir.
    if (!IsDir(ParentFolder(path))) {
      MessageBeep(0);
      return;
    }
    bool exists = Exists(path);
    if (!FSaving && !exists && (FDialog.Options & ofFileMustExist)) {
      MessageBeep(0);
      return;
    }
    // Answering no keeps the form open for another name. This prompt needs an existing file and
    // the next one a missing file, so at most one is shown.
    if (FSaving && exists && (FDialog.Options & ofOverwritePrompt) &&
        !vcl::AskYesNo(vcl::FromUtf8(path + " 已存在。\n要替换它吗？"), FTitle->Caption()))
      return;
    if (!exists && (FDialog.Options & ofCreatePrompt) &&
        !vcl::AskYesNo(vcl::FromUtf8(path + " 不存在。\n要创建它吗？"), FTitle->Caption()))
      return;
    Result = path;
    SetModalResult(mrOk);
  }

  bool FSaving;
  const TOpenDialog& FDialog;
  std::string FDir;
  int FFilterIndex = 1;
  TLabel* FTitle;
  TLabel* FFolder;
  FileList* FList;
  NameField* FName;
  TextButton* FFilter;
};

}  // namespace

namespace vcl {

namespace {

// The small modal box of the layer's own prompts: the text and one button per answer, the
// first one at the right end's left. Keys map to answers.
TModalResult SmallBox(const UnicodeString& text, const UnicodeString& title,
                      const std::vector<std::pair<const char16_t*, TModalResult>>& buttons,
                      const std::function<TModalResult(WORD)>& keyAnswer) {
  auto* f = new TForm(nullptr);
  f->SetBounds(0, 0, 340, 130);
  f->Position = poMainFormCenter;
  f->KeyPreview = true;
  f->SetColor(kPanel);
  f->Font()->SetName(u"Tahoma");
  f->Font()->SetHeight(-12);
  f->Font()->SetColor(kText);
  f->SetCaption(title);
  auto* l = new TLabel(f);
  l->SetParent(f);
  l->SetAutoSize(false);
  l->WordWrap = true;
  // The text may be a path, whose '&' should appear as it is.
  l->ShowAccelChar = false;
  l->SetBounds(14, 12, 312, 60);
  l->SetCaption(text);
  // Buttons are 70 wide and 84 apart, and the row ends at 324 whatever their number. Two buttons
  // give x = 156, so they start at 170 and 254.
  int x = 324 - 84 * int(buttons.size());
  for (const auto& [cap, r] : buttons) {
    auto* b = new TextButton(f);
    b->SetParent(f);
    b->SetBounds(x + 14, 88, 70, 28);
    b->SetCaption(cap);
    // A structured binding can't be captured by a lambda in C++17, hence the copy.
    TModalResult result = r;
    b->OnClick = [f, result](TObject*) { f->SetModalResult(result); };
    x += 84;
  }
  f->OnKeyDown = [f, keyAnswer](TObject*, WORD& k, TShiftState) {
    // mrNone is zero, so a key without an answer leaves the box open.
    if (TModalResult r = keyAnswer(k)) f->SetModalResult(r);
  };
  TModalResult r = f->ShowModal();
  // The form has no owner to free it. The result is already in r by then.
  delete f;
  return r;
}

}  // namespace

// A box closed with any other result than mrYes counts as no.
bool AskYesNo(const UnicodeString& text, const UnicodeString& title) {
  return SmallBox(text, title, {{u"是", mrYes}, {u"否", mrNo}}, [](WORD k) -> TModalResult {
           if (k == 'Y' || k == VK_RETURN) return mrYes;
           if (k == 'N' || k == VK_ESCAPE) return mrNo;
           return mrNone;
         }) == mrYes;
}

void ShowMessageText(const UnicodeString& text, const UnicodeString& title) {
  SmallBox(text, title, {{u"确定", mrOk}}, [](WORD k) -> TModalResult {
    return k == VK_RETURN || k == VK_ESCAPE || k == VK_SPACE ? mrOk : mrNone;
  });
}

}  // namespace vcl

// FileName and FilterIndex change only when the user accepts; after a cancel both keep their
// values. They are copied before the form, which holds Result, is deleted.
bool TOpenDialog::Execute() {
  auto* f = new FileForm(*this, Saving() ? Mode::Save : Mode::Open);
  bool ok = f->ShowModal() == mrOk;
  if (ok) {
    FileName = vcl::FromUtf8(f->Result);
    FilterIndex = f->FilterIndex();
  }
  delete f;
  return ok;
}

namespace vcl {

namespace {
FolderChooser g_folderChooser;
}

void SetFolderChooser(FolderChooser chooser) { g_folderChooser = std::move(chooser); }

bool BrowseForFolder(TWinControl* owner, const UnicodeString& title, const UnicodeString& start, UnicodeString& folder) {
  if (g_folderChooser) return g_folderChooser(owner, title, start, folder);
  TOpenDialog d(nullptr);
  d.Title = title;
  d.InitialDir = start;
  // Replaces the default options; ofPickFolder is the one that FileForm::Folders tests.
  d.Options = ofPathMustExist | ofPickFolder;
  if (!d.Execute()) return false;
  folder = d.FileName;
  return true;
}

}  // namespace vcl
