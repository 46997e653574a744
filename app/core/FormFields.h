// The binder's table of a form's fields, for the layouts the forms load by class name
// (controls::LoadFormLayout).
#pragma once
#include <map>
#include <string>

#include "Layout.h"

template <class... Fields>
std::map<std::string, TComponent**> FieldMap(std::pair<const char*, Fields**>... fields) {
  return {{fields.first, reinterpret_cast<TComponent**>(fields.second)}...};
}
