/*
 * Turns the text of a form layout into components on a form that already exists. LoadLayout has
 * ParseLayout read the whole text into a tree of nodes, with ParseValue giving each value its
 * kind, and then Build walks the tree, setting properties and creating children depth first. A
 * property that is not an event goes to the registered setters and then to StockProperty. The
 * class table and the setter list are shared by the whole process, so additions must be registered
 * before a layout that needs them is loaded. Failures come back as false with a message in error.
 */
#include "Layout.h"

#include <cctype>

#include "REST.h"
#include "StdCtrls.h"

namespace vcl {
namespace {

// The cast to uint8_t keeps bytes above 127, as UTF-8 has them, from reaching isspace as negative
// numbers. A '\r' counts as space, so lines that end in "\r\n" parse like the others.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(uint8_t(s[a]))) ++a;
  while (b > a && std::isspace(uint8_t(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Reads a quoted text that starts at v[i] and leaves i just past the closing quote, so the caller
// can tell whether anything follows. 'it''s' gives it's. Without a closing quote the answer is
// false and out holds what was read so far.
bool ParseText(const std::string& v, size_t& i, std::string& out) {
  if (i >= v.size() || v[i] != '\'') return false;
  ++i;
  out.clear();
  while (i < v.size()) {
    if (v[i] == '\'') {
      if (i + 1 < v.size() && v[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      ++i;
      return true;
    }
    out += v[i++];
  }
  return false;
}

// Chooses the kind by how the value begins; what fits no other form must be an identifier of
// letters, digits and underscores. After a false, out may already have a kind or some content, so
// the caller must drop it.
bool ParseValue(const std::string& raw, TLayoutValue& out) {
  std::string v = Trim(raw);
  if (v.empty()) return false;
  if (v[0] == '\'') {
    size_t i = 0;
    out.kind = TLayoutValue::Text;
    // The text has to reach the end of the value: 'a' b is refused, because i stops at 3 of 5
    // characters.
    return ParseText(v, i, out.s) && i == v.size();
  }
  // A blank must follow the word, so an identifier such as resourceful falls through to the
  // identifier test below.
  if (v.rfind("resource", 0) == 0 && v.size() > 8 && std::isspace(uint8_t(v[8]))) {
    std::string rest = Trim(v.substr(8));
    size_t i = 0;
    out.kind = TLayoutValue::Resource;
    return ParseText(rest, i, out.s) && i == rest.size() && !out.s.empty();
  }
  if (v[0] == '[') {
    if (v.back() != ']') return false;
    out.kind = TLayoutValue::Set;
    std::string body = v.substr(1, v.size() - 2);
    size_t start = 0;
    // For [akLeft, akTop] the body has 13 characters: the first piece ends at the comma at 6, the
    // second runs from 7 to 13, and start becomes 14, which ends the loop. Empty pieces are
    // skipped, so [] gives an empty set.
    while (start <= body.size()) {
      size_t comma = body.find(',', start);
      if (comma == std::string::npos) comma = body.size();
      std::string item = Trim(body.substr(start, comma - start));
      if (!item.empty()) out.items.push_back(item);
      start = comma + 1;
    }
    return true;
  }
  if (v[0] == '-' || v[0] == '$' || std::isdigit(uint8_t(v[0]))) {
    out.kind = TLayoutValue::Int;
    bool neg = v[0] == '-';
    std::string d = neg ? v.substr(1) : v;
    if (d.empty()) return false;
    // stoll throws when there are no digits or the number does not fit a long long; both become a
    // plain false.
    try {
      size_t used = 0;
      long long n = d[0] == '$' ? std::stoll(d.substr(1), &used, 16) : std::stoll(d, &used, 10);
      // used counts what stoll read, without the $. 12px reads 2 of 4 characters and fails; $1F
      // reads 2 of the 2 after the $ and gives 31.
      if (used != d.size() - (d[0] == '$' ? 1 : 0)) return false;
      out.i = neg ? -n : n;
    } catch (...) {
      return false;
    }
    return true;
  }
  for (char c : v)
    if (!std::isalnum(uint8_t(c)) && c != '_') return false;
  out.kind = TLayoutValue::Ident;
  out.s = v;
  return true;
}

// Maps a class name as written in a layout to the function that creates it for an owner. The map
// is built on first use, so a registration during static initialisation finds it ready, and it is
// never deleted, so it stays usable until the process ends.
std::map<std::string, TComponentFactory>& Classes() {
  static auto* m = new std::map<std::string, TComponentFactory>{
      {"TPanel", [](TComponent* o) { return new TPanel(o); }},
      {"TLabel", [](TComponent* o) { return new TLabel(o); }},
      {"TImage", [](TComponent* o) { return new TImage(o); }},
      {"TEdit", [](TComponent* o) { return new TEdit(o); }},
      {"TPaintBox", [](TComponent* o) { return new TPaintBox(o); }},
      {"TShape", [](TComponent* o) { return new TShape(o); }},
      {"TScrollBar", [](TComponent* o) { return new TScrollBar(o); }},
      {"vcl::TUpDown", [](TComponent* o) { return new TUpDown(o); }},
      {"TRadioButton", [](TComponent* o) { return new TRadioButton(o); }},
      {"TMemo", [](TComponent* o) { return new TMemo(o); }},
      {"TRESTClient", [](TComponent* o) { return new TRESTClient(o); }},
      {"TRESTRequest", [](TComponent* o) { return new TRESTRequest(o); }},
      {"TRESTResponse", [](TComponent* o) { return new TRESTResponse(o); }},
      {"TTimer", [](TComponent* o) { return new TTimer(o); }},
      {"TApplicationEvents", [](TComponent* o) { return new TApplicationEvents(o); }},
  };
  return *m;
}

std::vector<TPropertySetter>& Setters() {
  static auto* v = new std::vector<TPropertySetter>;
  return *v;
}

// The answer is the position of the name in the list, and callers cast it straight to a C++
// enumeration, so a list must follow the order of the enumeration's values from zero. With rmGET
// and rmPOST in the list, rmPOST gives 1. Case matters, and out is untouched on failure.
bool Enum(const TLayoutValue& v, std::initializer_list<const char*> names, int& out) {
  if (v.kind != TLayoutValue::Ident) return false;
  int i = 0;
  for (const char* n : names) {
    if (v.s == n) {
      out = i;
      return true;
    }
    ++i;
  }
  return false;
}

bool Bool(const TLayoutValue& v, bool& out) {
  if (v.kind != TLayoutValue::Ident || (v.s != "True" && v.s != "False" && v.s != "true" && v.s != "false")) return false;
  out = v.s == "True" || v.s == "true";
  return true;
}

// Narrows the 64-bit number to its low 32 bits, which lets through a hex value with the top bit
// set: $FF00000F becomes -16777201.
bool Int(const TLayoutValue& v, int& out) {
  if (v.kind != TLayoutValue::Int) return false;
  out = int(v.i);
  return true;
}

bool Str(const TLayoutValue& v, UnicodeString& out) {
  if (v.kind != TLayoutValue::Text) return false;
  out = FromUtf8(v.s);
  return true;
}

// The returns use the comma operator: the setter runs, then true is the result. A known key with a
// value of the wrong kind falls through to the final false, which Build reports as an error.
bool FontProperty(TFont* f, const std::string& key, const TLayoutValue& v) {
  int n;
  UnicodeString s;
  if (key == "Font.Name" && Str(v, s)) return f->SetName(s), true;
  if (key == "Font.Height" && Int(v, n)) return f->SetHeight(n), true;
  if (key == "Font.Size" && Int(v, n)) return f->SetSize(n), true;
  if (key == "Font.Color" && Int(v, n)) return f->SetColor(n), true;
  if (key == "Font.Style" && v.kind == TLayoutValue::Set) {
    // The bits are collected first and set once, so an unknown name leaves the font's style as it
    // was.
    uint8_t st = 0;
    for (const auto& i : v.items) {
      if (i == "fsBold") st |= fsBold;
      else if (i == "fsItalic") st |= fsItalic;
      else if (i == "fsUnderline") st |= fsUnderline;
      else if (i == "fsStrikeOut") st |= fsStrikeOut;
      else return false;
    }
    f->SetStyle(st);
    return true;
  }
  if (key == "Font.Quality") {
    int q;
    if (!Enum(v, {"fqDefault", "fqDraft", "fqProof", "fqNonAntialiased", "fqAntialiased", "fqClearType", "fqClearTypeNatural"}, q))
      return false;
    f->Quality = TFontQuality(q);
    return true;
  }
  return false;
}

// The stock properties, by the class that has them.
bool StockProperty(TComponent* comp, const std::string& key, const TLayoutValue& v) {
  int n;
  bool b;
  UnicodeString s;
  if (key == "Tag" && Int(v, n)) return comp->Tag = n, true;
  // The timer and REST branches are closed: a key they do not take fails at once and is not tried
  // against the control properties below.
  if (auto* t = dynamic_cast<TTimer*>(comp)) {
    // The sign is tested before the cast, which would turn -1 into a huge interval.
    if (key == "Interval" && Int(v, n) && n >= 0) return t->SetInterval(unsigned(n)), true;
    if (key == "Enabled" && Bool(v, b)) return t->SetEnabled(b), true;
    return false;
  }
  if (auto* rc = dynamic_cast<TRESTClient*>(comp)) {
    if (key == "Accept" && Str(v, s)) return rc->Accept = s, true;
    if (key == "AcceptCharset" && Str(v, s)) return rc->AcceptCharset = s, true;
    if (key == "ContentType" && Str(v, s)) return rc->ContentType = s, true;
    if (key == "BaseURL" && Str(v, s)) return rc->BaseURL = s, true;
    if (key == "ConnectTimeout" && Int(v, n) && n > 0) return rc->ConnectTimeout = n, true;
    if (key == "ReadTimeout" && Int(v, n) && n > 0) return rc->ReadTimeout = n, true;
    return false;
  }
  if (auto* rq = dynamic_cast<TRESTRequest*>(comp)) {
    if (key == "Method") {
      if (!Enum(v, {"rmGET", "rmPOST"}, n)) return false;
      rq->Method = TRESTRequestMethod(n);
      return true;
    }
    if (key == "Resource" && Str(v, s)) return rq->Resource = s, true;
    return false;
  }
  if (auto* rr = dynamic_cast<TRESTResponse*>(comp)) {
    if (key == "ContentType" && Str(v, s)) return rr->ExpectedContentType = s, true;
    if (key == "ContentEncoding" && Str(v, s)) return rr->ContentEncoding = s, true;
    return false;
  }
  auto* c = dynamic_cast<TControl*>(comp);
  if (!c) return false;
  // From here the tests go from the general to the particular: properties of all controls, then of
  // windowed controls, then of single classes. The class blocks do not end in return false, so a
  // key one of them does not know goes on to the next.
  if (key == "Left" && Int(v, n)) return c->SetLeft(n), true;
  if (key == "Top" && Int(v, n)) return c->SetTop(n), true;
  if (key == "Width" && Int(v, n)) return c->SetWidth(n), true;
  if (key == "Height" && Int(v, n)) return c->SetHeight(n), true;
  if (key == "ClientWidth" && Int(v, n)) return c->SetClientWidth(n), true;
  if (key == "ClientHeight" && Int(v, n)) return c->SetClientHeight(n), true;
  if (key == "Caption" && Str(v, s)) return c->SetCaption(s), true;
  if (key == "Text" && Str(v, s)) return c->SetText(s), true;
  if (key == "Hint" && Str(v, s)) return c->SetHint(s), true;
  if (key == "Color" && Int(v, n)) return c->SetColor(n), true;
  if (key == "ParentColor" && Bool(v, b)) return c->SetParentColor(b), true;
  if (key == "ParentFont" && Bool(v, b)) return c->SetParentFont(b), true;
  if (key == "ShowHint" && Bool(v, b)) return c->SetShowHint(b), true;
  if (key == "ParentShowHint" && Bool(v, b)) return c->SetParentShowHint(b), true;
  if (key == "Visible" && Bool(v, b)) return c->SetVisible(b), true;
  if (key == "Enabled" && Bool(v, b)) return c->SetEnabled(b), true;
  if (key == "Cursor" && Int(v, n)) return c->SetCursor(n), true;
  if (key == "Constraints.MinWidth" && Int(v, n)) return c->Constraints.MinWidth = n, true;
  if (key == "Constraints.MaxWidth" && Int(v, n)) return c->Constraints.MaxWidth = n, true;
  if (key == "Constraints.MinHeight" && Int(v, n)) return c->Constraints.MinHeight = n, true;
  if (key == "Constraints.MaxHeight" && Int(v, n)) return c->Constraints.MaxHeight = n, true;
  if (key == "Align") {
    if (!Enum(v, {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}, n)) return false;
    c->SetAlign(TAlign(n));
    return true;
  }
  if (key == "Anchors" && v.kind == TLayoutValue::Set) {
    uint8_t a = 0;
    for (const auto& i : v.items) {
      if (i == "akLeft") a |= akLeft;
      else if (i == "akTop") a |= akTop;
      else if (i == "akRight") a |= akRight;
      else if (i == "akBottom") a |= akBottom;
      else return false;
    }
    c->Anchors = a;
    return true;
  }
  // Keys that start with Font. are settled here, so the class blocks below never see them.
  if (key.rfind("Font.", 0) == 0) return FontProperty(c->Font(), key, v);
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    if (key == "TabStop" && Bool(v, b)) return w->TabStop = b, true;
    if (key == "TabOrder" && Int(v, n)) return w->TabOrder = n, true;
    if (key == "DoubleBuffered" && Bool(v, b)) return w->DoubleBuffered = b, true;
    if (key == "ParentBackground" && Bool(v, b)) return w->SetParentBackground(b), true;
    if (key == "Ctl3D" && Bool(v, b)) return w->Ctl3D = b, true;
    if (key == "ParentCtl3D" && Bool(v, b)) return w->ParentCtl3D = b, true;
    if (key == "ParentDoubleBuffered" && Bool(v, b)) return w->ParentDoubleBuffered = b, true;
  }
  if (auto* f = dynamic_cast<TCustomForm*>(c)) {
    if (key == "BorderStyle") {
      if (!Enum(v, {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}, n)) return false;
      f->BorderStyle = TBorderStyle(n);
      return true;
    }
    if (key == "BorderIcons" && v.kind == TLayoutValue::Set) {
      f->BorderIcons = uint8_t(v.items.size());
      return true;
    }
    if (key == "Position") {
      if (!Enum(v, {"poDesigned", "poDefault", "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"}, n))
        return false;
      f->Position = TPosition(n);
      return true;
    }
    if (key == "KeyPreview" && Bool(v, b)) return f->KeyPreview = b, true;
    if (key == "Scaled" && Bool(v, b)) return f->Scaled = b, true;
    if (key == "PixelsPerInch" && Int(v, n)) return f->PixelsPerInch = n, true;
    if (key == "FormStyle") {
      if (!Enum(v, {"fsNormal", "fsStayOnTop"}, n)) return false;
      f->FormStyle = TFormStyle(n);
      return true;
    }
  }
  if (auto* p = dynamic_cast<TPanel*>(c)) {
    if (key == "BevelOuter" || key == "BevelInner") {
      if (!Enum(v, {"bvNone", "bvLowered", "bvRaised", "bvSpace"}, n)) return false;
      (key == "BevelOuter" ? p->BevelOuter : p->BevelInner) = TBevelCut(n);
      return true;
    }
    if (key == "ShowCaption" && Bool(v, b)) return p->ShowCaption = b, true;
  }
  if (auto* l = dynamic_cast<TLabel*>(c)) {
    if (key == "Alignment") {
      if (!Enum(v, {"taLeftJustify", "taRightJustify", "taCenter"}, n)) return false;
      l->Alignment = TAlignment(n);
      return true;
    }
    if (key == "Layout") {
      if (!Enum(v, {"tlTop", "tlCenter", "tlBottom"}, n)) return false;
      l->Layout = TTextLayout(n);
      return true;
    }
    if (key == "WordWrap" && Bool(v, b)) return l->WordWrap = b, true;
    if (key == "AutoSize" && Bool(v, b)) return l->SetAutoSize(b), true;
    if (key == "ShowAccelChar" && Bool(v, b)) return l->ShowAccelChar = b, true;
    if (key == "EllipsisPosition") {
      if (!Enum(v, {"epNone", "epPathEllipsis", "epEndEllipsis", "epWordEllipsis"}, n)) return false;
      l->EllipsisPosition = TEllipsisPosition(n);
      return true;
    }
    if (key == "Transparent" && Bool(v, b)) return l->SetTransparent(b), true;
  }
  if (auto* im = dynamic_cast<TImage*>(c)) {
    if (key == "AutoSize" && Bool(v, b)) return im->AutoSize = b, true;
    if (key == "Stretch" && Bool(v, b)) return im->Stretch = b, true;
    if (key == "Center" && Bool(v, b)) return im->Center = b, true;
    if (key == "Picture" && v.kind == TLayoutValue::Resource) {
      // The image is loaded before the picture is touched, so a failed load leaves the old picture
      // in place and makes Build report the property. Ownership then moves to the picture.
      auto png = std::make_unique<TPngImage>();
      try {
        png->LoadFromResourceName(HInstance, FromUtf8(v.s));
      } catch (...) {
        return false;
      }
      im->Picture()->SetGraphic(std::move(png));
      return true;
    }
  }
  if (auto* e = dynamic_cast<TEdit*>(c)) {
    if (key == "MaxLength" && Int(v, n)) return e->SetMaxLength(n), true;
    if (key == "HideSelection" && Bool(v, b)) return e->SetHideSelection(b), true;
    if (key == "BorderStyle") {
      // The same TBorderStyle serves forms, edits and memos, so this shorter list has to match the
      // start of the form's list.
      if (!Enum(v, {"bsNone", "bsSingle"}, n)) return false;
      return e->SetBorderStyle(TBorderStyle(n)), true;
    }
    UnicodeString text;
    if (key == "Text" && LayoutText(v, text)) return e->SetText(text), true;
  }
  if (auto* sb = dynamic_cast<TScrollBar*>(c)) {
    if (key == "Kind") {
      if (!Enum(v, {"sbHorizontal", "sbVertical"}, n)) return false;
      sb->Kind = TScrollBarKind(n);
      return true;
    }
  }
  if (auto* ud = dynamic_cast<vcl::TUpDown*>(c)) {
    if (key == "Min" && Int(v, n)) return ud->Min = n, true;
    if (key == "Max" && Int(v, n)) return ud->Max = n, true;
    if (key == "Position" && Int(v, n)) return ud->Position = n, true;
    if (key == "Increment" && Int(v, n)) return ud->Increment = n, true;
    if (key == "Orientation") {
      if (!Enum(v, {"udHorizontal", "udVertical"}, n)) return false;
      ud->Orientation = TUDOrientation(n);
      return true;
    }
  }
  if (auto* mo = dynamic_cast<TMemo*>(c)) {
    if (key == "MaxLength" && Int(v, n) && n >= 0) return mo->SetMaxLength(n), true;
    if (key == "ReadOnly" && Bool(v, b)) return mo->SetReadOnly(b), true;
    if (key == "WantReturns" && Bool(v, b)) return mo->WantReturns = b, true;
    // Returns b itself: True is accepted with nothing to do, while False is refused and makes the
    // layout fail to load.
    if (key == "WordWrap" && Bool(v, b)) return b;  // the window always wraps
    if (key == "ScrollBars") {
      if (!Enum(v, {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, n)) return false;
      mo->SetScrollBars(TScrollStyle(n));
      return true;
    }
    if (key == "BorderStyle") {
      if (!Enum(v, {"bsNone", "bsSingle"}, n)) return false;
      mo->SetBorderStyle(TBorderStyle(n));
      return true;
    }
  }
  if (auto* sh = dynamic_cast<TShape*>(c)) {
    if (key == "Shape") {
      if (!Enum(v, {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"}, n)) return false;
      return sh->SetShape(TShapeType(n)), true;
    }
    // Changed follows each brush or pen assignment in this block, because the new value is set on
    // the brush or pen and not through the shape.
    if (key == "Brush.Color" && Int(v, n)) return sh->Brush()->Color = TColor(n), sh->Changed(), true;
    if (key == "Brush.Style") {
      if (!Enum(v, {"bsSolid", "bsClear"}, n)) return false;
      return sh->Brush()->Style = TBrushStyle(n), sh->Changed(), true;
    }
    if (key == "Pen.Color" && Int(v, n)) return sh->Pen()->Color = TColor(n), sh->Changed(), true;
    if (key == "Pen.Width" && Int(v, n) && n >= 0) return sh->Pen()->Width = n, sh->Changed(), true;
    if (key == "Pen.Style") {
      if (!Enum(v, {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"}, n)) return false;
      return sh->Pen()->Style = TPenStyle(n), sh->Changed(), true;
    }
  }
  if (auto* rb = dynamic_cast<TRadioButton*>(c)) {
    if (key == "Checked" && Bool(v, b)) return rb->SetChecked(b), true;
  }
  return false;
}

// Applies the node's properties to target, which exists already, then creates the children and
// calls itself for each. On a fault it stops at once and undoes nothing, so what was built so far
// stays with root.
bool Build(TComponent* target, TCustomForm* root, const TLayoutNode& node, TLayoutBinder& binder, std::string& error) {
  for (const auto& [key, value] : node.props) {
    // A key that starts with On is an event only when its value is an identifier; otherwise it is
    // tried as a property. A binder without a connect function makes every event fail.
    if (key.rfind("On", 0) == 0 && value.kind == TLayoutValue::Ident) {
      if (!binder.connect || !binder.connect(target, key, value.s)) {
        error = "line " + std::to_string(value.line) + ": no handler " + value.s + " for " + key;
        return false;
      }
      continue;
    }
    bool done = false;
    // Registered setters come before the stock properties, so one that answers true replaces the
    // stock handling of that key. They run in order of registration, and the first true ends the
    // search.
    for (auto& s : Setters())
      if (s(target, key, value)) {
        done = true;
        break;
      }
    if (!done) done = StockProperty(target, key, value);
    if (!done) {
      error = "line " + std::to_string(value.line) + ": cannot set " + key + " of " + node.name;
      return false;
    }
  }
  // Children are built after all properties of their parent, wherever the lines stood in the text,
  // because the parser keeps the two in separate lists.
  for (const TLayoutNode& child : node.children) {
    auto it = Classes().find(child.className);
    if (it == Classes().end()) {
      error = "line " + std::to_string(child.line) + ": unknown class " + child.className;
      return false;
    }
    // The owner is the form at any depth, while the parent set below is the component the child is
    // nested in. For a label inside a panel these are root and the panel.
    TComponent* c = it->second(root);
    c->Name = FromUtf8(child.name);
    if (auto* ctl = dynamic_cast<TControl*>(c)) {
      auto* parent = dynamic_cast<TWinControl*>(target);
      if (!parent) {
        error = "line " + std::to_string(child.line) + ": " + child.name + " has no window to sit on";
        return false;
      }
      // The parent is set before the recursive call, so values such as Align or ParentColor go to
      // a control that already has its parent.
      ctl->SetParent(parent);
    }
    // The form's field is filled before the child's own properties and events are handled. A name
    // without a field is no error; the component is built all the same.
    auto f = binder.fields.find(child.name);
    if (f != binder.fields.end()) *f->second = c;
    if (!Build(c, root, child, binder, error)) return false;
  }
  return true;
}

}  // namespace

// Assigning by key replaces an existing entry, so a stock class name can be given another factory.
void RegisterLayoutClass(const std::string& className, TComponentFactory factory) {
  Classes()[className] = std::move(factory);
}

void RegisterPropertySetter(TPropertySetter setter) { Setters().push_back(std::move(setter)); }

bool LayoutInt(const TLayoutValue& v, int& out) { return Int(v, out); }
bool LayoutBool(const TLayoutValue& v, bool& out) { return Bool(v, out); }
bool LayoutText(const TLayoutValue& v, UnicodeString& out) { return Str(v, out); }
bool LayoutEnum(const TLayoutValue& v, std::initializer_list<const char*> names, int& out) { return Enum(v, names, out); }

// Keeps a stack of the objects still open, the innermost at the back, and gives properties and
// child objects to that one. root is overwritten once the top object is read, so after a false it
// may hold part of a tree.
bool ParseLayout(const std::string& text, TLayoutNode& root, std::string& error) {
  std::vector<TLayoutNode*> stack;
  bool haveRoot = false;
  int lineNo = 0;
  size_t pos = 0;
  // The last line needs no newline: nl falls back to the end of the text and pos lands one past
  // it, which ends the loop. A final newline only adds an empty line, which is skipped.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = Trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    ++lineNo;
    // A # marks a comment only at the start of a line; Tag = 1 # x is refused as a bad value.
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("object ", 0) == 0) {
      std::string rest = Trim(line.substr(7));
      // The first colon divides name and class, so a class name with colons stays whole: ud:
      // vcl::TUpDown gives ud and vcl::TUpDown.
      size_t colon = rest.find(':');
      if (colon == std::string::npos) {
        error = "line " + std::to_string(lineNo) + ": object needs a name and a class";
        return false;
      }
      TLayoutNode n;
      n.name = Trim(rest.substr(0, colon));
      n.className = Trim(rest.substr(colon + 1));
      n.line = lineNo;
      if (n.name.empty() || n.className.empty()) {
        error = "line " + std::to_string(lineNo) + ": object needs a name and a class";
        return false;
      }
      // An empty stack means a top object. haveRoot stays true after its end, so a second one is
      // caught.
      if (stack.empty()) {
        if (haveRoot) {
          error = "line " + std::to_string(lineNo) + ": a second top object";
          return false;
        }
        root = n;
        haveRoot = true;
        stack.push_back(&root);
      } else {
        // push_back may move the earlier children, but those have had their end and are off the
        // stack, so the pointers on the stack stay valid.
        stack.back()->children.push_back(n);
        stack.push_back(&stack.back()->children.back());
      }
      continue;
    }
    if (line == "end") {
      if (stack.empty()) {
        error = "line " + std::to_string(lineNo) + ": end without object";
        return false;
      }
      stack.pop_back();
      continue;
    }
    // Splits at the first =, so a text may contain another, as in Caption = 'a=b'.
    size_t eq = line.find('=');
    if (eq == std::string::npos || stack.empty()) {
      error = "line " + std::to_string(lineNo) + ": expected name = value";
      return false;
    }
    TLayoutValue v;
    v.line = lineNo;
    std::string key = Trim(line.substr(0, eq));
    if (key.empty() || !ParseValue(line.substr(eq + 1), v)) {
      error = "line " + std::to_string(lineNo) + ": bad value";
      return false;
    }
    stack.back()->props.emplace_back(key, v);
  }
  // These two faults show only at the end of the text, so their messages name no line.
  if (!stack.empty() || !haveRoot) {
    error = haveRoot ? "missing end" : "no object";
    return false;
  }
  return true;
}

// The text is parsed in full before the form is touched, so a syntax fault leaves it as it was; a
// fault in Build can leave it partly set up. AfterConstruction comes last because code it starts
// may use the fields, properties and handlers.
bool LoadLayout(TCustomForm* root, const std::string& text, TLayoutBinder& binder, std::string& error) {
  TLayoutNode node;
  if (!ParseLayout(text, node, error)) return false;
  if (!Build(root, root, node, binder, error)) return false;
  root->Name = FromUtf8(node.name);
  root->AfterConstruction();
  return true;
}

}  // namespace vcl
