// Reading layout values in the controls' property setters (see RegisterSkinControls).
#pragma once
#include <initializer_list>

#include "Layout.h"
#include "SkinKit.h"

namespace controls::layout {

inline bool Int(const vcl::TLayoutValue& v, int& out) {
  if (v.kind != vcl::TLayoutValue::Int) return false;
  out = int(v.i);
  return true;
}

inline bool Bool(const vcl::TLayoutValue& v, bool& out) {
  if (v.kind != vcl::TLayoutValue::Ident) return false;
  if (v.s == "True" || v.s == "true") out = true;
  else if (v.s == "False" || v.s == "false") out = false;
  else return false;
  return true;
}

inline bool Text(const vcl::TLayoutValue& v, UnicodeString& out) {
  if (v.kind != vcl::TLayoutValue::Text) return false;
  out = vcl::FromUtf8(v.s);
  return true;
}

// An identifier among names, as its index.
inline bool Enum(const vcl::TLayoutValue& v, std::initializer_list<const char*> names, int& out) {
  if (v.kind != vcl::TLayoutValue::Ident) return false;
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

// mrNone to mrNo, or the number.
inline bool ModalResult(const vcl::TLayoutValue& v, int& out) {
  return Int(v, out) || Enum(v, {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore", "mrYes", "mrNo"}, out);
}

// resource 'name': a picture of the art; a name the art does not have is a fault of the layout.
inline bool Picture(const vcl::TLayoutValue& v, TPngImage& out) {
  return v.kind == vcl::TLayoutValue::Resource && LoadArt(out, v.s.c_str());
}

}  // namespace controls::layout
