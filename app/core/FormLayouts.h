// The forms' layouts, compiled in from app/resources/ and found by the form's class name.
#pragma once
#include <map>
#include <string>

#include "Layout.h"

namespace core {

// Builds the layout named after form's class onto it (OnCreate runs at its end); false with the
// loader's message, or when there is no such layout.
bool LoadFormLayout(TCustomForm* form, vcl::TLayoutBinder& binder, std::string& error);

// The binder of a form's fields by name.
template <class... Fields>
std::map<std::string, TComponent**> FieldMap(std::pair<const char*, Fields**>... fields) {
  return {{fields.first, reinterpret_cast<TComponent**>(fields.second)}...};
}

}  // namespace core
