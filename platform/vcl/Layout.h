// Form layouts: a small text file of our own that names each component, its class and every
// property value, nested as the controls are.
//
//   object MessageForm: TForm
//     ClientWidth = 314
//     Font.Name = 'Tahoma'
//     OnKeyDown = FormKeyDown
//     object m_lblMessage: TLabel
//       Caption = '提示'
//       Alignment = taCenter
//       Picture = resource 'IconError'
//     end
//   end
//
// Values: integers (also $hex), 'text' (UTF-8, '' for a quote), identifiers (enumerations,
// true/false, handler names), sets [akLeft, akTop], and resource 'name' for pictures.
#pragma once
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Forms.h"

namespace vcl {

struct TLayoutValue {
  enum Kind { Int, Text, Ident, Set, Resource } kind = Int;
  long long i = 0;
  std::string s;               // text, identifier or resource name
  std::vector<std::string> items;  // set members
  int line = 0;
};

struct TLayoutNode {
  std::string name, className;
  std::vector<std::pair<std::string, TLayoutValue>> props;
  std::vector<TLayoutNode> children;
  int line = 0;
};

// Parses a layout; false with a message naming the line on a fault.
bool ParseLayout(const std::string& text, TLayoutNode& root, std::string& error);

// What a form hands the loader: its fields by name and its event handlers by name.
struct TLayoutBinder {
  std::map<std::string, TComponent**> fields;
  // Connects event `event` of `target` to the handler named `handler`; false when unknown.
  std::function<bool(TComponent* target, const std::string& event, const std::string& handler)> connect;
};

typedef std::function<TComponent*(TComponent* owner)> TComponentFactory;
// Classes a layout may name (the stock controls are there already).
void RegisterLayoutClass(const std::string& className, TComponentFactory factory);
// A property setter for some classes: answers true when it knew the property.
typedef std::function<bool(TComponent* c, const std::string& name, const TLayoutValue& v)> TPropertySetter;
void RegisterPropertySetter(TPropertySetter setter);
// What a setter reads of a value: an integer, True or False, a text, or one of the names (as
// its index); false when the value is of another kind.
bool LayoutInt(const TLayoutValue& v, int& out);
bool LayoutBool(const TLayoutValue& v, bool& out);
bool LayoutText(const TLayoutValue& v, UnicodeString& out);
bool LayoutEnum(const TLayoutValue& v, std::initializer_list<const char*> names, int& out);

// Builds the layout onto root (the form itself is the top object), then runs the form's
// OnCreate. False with a message on any unknown class, property, value, field or handler.
bool LoadLayout(TCustomForm* root, const std::string& text, TLayoutBinder& binder, std::string& error);

}  // namespace vcl
