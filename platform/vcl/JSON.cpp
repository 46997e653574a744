/*
 * Parses UTF-8 JSON text into an owned tree of values and answers lookups on it. ParseJSONValue
 * runs a rapidjson reader that fires events into a local Builder, which hangs each value on the
 * innermost open container or makes it the root. A handler returning false stops the reader, so a
 * refused document and a malformed one both end as null, and the partial tree dies with the
 * Builder.
 */
#include "JSON.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace {

// Builds the tree from the reader's events, keeping pairs as they come and numbers as text.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
 public:
  std::unique_ptr<TJSONValue> root;

  bool Null() { return Put(std::make_unique<TJSONValue>(TJSONValue::jvNull, "null")); }
  bool Bool(bool b) {
    return Put(std::make_unique<TJSONValue>(b ? TJSONValue::jvTrue : TJSONValue::jvFalse, b ? "true" : "false"));
  }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    return Put(std::make_unique<TJSONValue>(TJSONValue::jvNumber, std::string(s, n)));
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return Put(std::make_unique<TJSONValue>(TJSONValue::jvString, std::string(s, n)));
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    key_ = std::string(s, n);
    return true;
  }
  bool StartObject() { return Open(std::make_unique<TJSONObject>()); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(std::make_unique<TJSONArray>()); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

 private:
  // Where the next value goes: the open container, or the root.
  bool Put(std::unique_ptr<TJSONValue> v) {
    Attach(std::move(v));
    return true;
  }
  TJSONValue* Attach(std::unique_ptr<TJSONValue> v) {
    TJSONValue* raw = v.get();
    if (open_.empty()) {
      root = std::move(v);
    } else if (TJSONObject* o = open_.back()->AsObject()) {
      // The reader sends Key before each member's value, so key_ holds this value's name. A nested
      // object can reuse key_ because the name has already moved into the pair.
      o->AddPair(std::move(key_), std::move(v));
      key_.clear();
    } else {
      open_.back()->AsArray()->Add(std::move(v));
    }
    return raw;
  }
  bool Open(std::unique_ptr<TJSONValue> v) {
    // With 256 containers open, the next one is refused. The cap also bounds the recursion when
    // nested unique_ptrs destroy the tree.
    if (int(open_.size()) >= TJSONValue::kMaxDepth) return false;
    open_.push_back(Attach(std::move(v)));
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }
  // Borrowed pointers, outermost first. They stay valid when a parent's vector grows, since that
  // moves the owning unique_ptrs and not the values.
  std::vector<TJSONValue*> open_;
  std::string key_;
};

}  // namespace

UnicodeString TJSONValue::Value() const { return vcl::FromUtf8(FText); }

TJSONObject* TJSONValue::AsObject() { return FKind == jvObject ? static_cast<TJSONObject*>(this) : nullptr; }
TJSONArray* TJSONValue::AsArray() { return FKind == jvArray ? static_cast<TJSONArray*>(this) : nullptr; }

std::unique_ptr<TJSONValue> TJSONValue::ParseJSONValue(const std::string& utf8) {
  size_t skip = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  rapidjson::MemoryStream in(utf8.data() + skip, utf8.size() - skip);
  Builder b;
  rapidjson::Reader reader;
  // Numbers arrive through RawNumber, so no digits are lost to conversion. Iterative parsing keeps
  // nesting off the call stack.
  constexpr unsigned kFlags =
      rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
  if (reader.Parse<kFlags>(in, b).IsError()) return nullptr;
  return std::move(b.root);
}

UnicodeString TJSONPair::Name() const { return vcl::FromUtf8(name); }

const TJSONPair* TJSONObject::Pairs(int index) const {
  return index >= 0 && index < Count() ? &FPairs[size_t(index)] : nullptr;
}

// Linear scan in document order: {"a":1,"a":2} answers 1 for "a".
TJSONValue* TJSONObject::GetValue(const std::string& utf8Name) const {
  for (const TJSONPair& p : FPairs)
    if (p.name == utf8Name) return p.value.get();
  return nullptr;
}

TJSONValue* TJSONObject::GetValue(const UnicodeString& name) const { return GetValue(vcl::ToUtf8(name)); }

void TJSONObject::AddPair(std::string name, std::unique_ptr<TJSONValue> value) {
  FPairs.push_back({std::move(name), std::move(value)});
}

TJSONValue* TJSONArray::Items(int index) const {
  return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}
