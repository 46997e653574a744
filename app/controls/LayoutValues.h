// The controls' own kinds of layout value, beside the layer's readers (vcl::LayoutInt and the
// others), for their property setters (see RegisterSkinControls).
#pragma once
#include "Layout.h"
#include "SkinKit.h"

namespace controls {

// mrNone to mrNo, or the number.
inline bool LayoutModalResult(const vcl::TLayoutValue& v, int& out) {
  return vcl::LayoutInt(v, out) ||
         vcl::LayoutEnum(v, {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore", "mrYes", "mrNo"}, out);
}

// resource 'name': a picture of the art; a name the art does not have is a fault of the layout.
inline bool LayoutPicture(const vcl::TLayoutValue& v, TPngImage& out) {
  return v.kind == vcl::TLayoutValue::Resource && LoadArt(out, v.s.c_str());
}

}  // namespace controls
