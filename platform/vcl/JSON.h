// The JSON reader: UTF-8 text (a leading byte-order mark is skipped) into a tree of values.
// Objects keep their pairs in document order, duplicates included; a name answers its first
// value. Every value answers a text: strings their content, numbers their digits as written,
// true, false and null their words.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "VclTypes.h"

class TJSONObject;
class TJSONArray;

class TJSONValue {
 public:
  enum Kind { jvNull, jvTrue, jvFalse, jvNumber, jvString, jvObject, jvArray };
  virtual ~TJSONValue() = default;
  Kind GetKind() const { return FKind; }
  // The value's text (empty for objects and arrays).
  UnicodeString Value() const;
  const std::string& Utf8Value() const { return FText; }
  TJSONObject* AsObject();
  TJSONArray* AsArray();
  TJSONValue(Kind k, std::string text) : FKind(k), FText(std::move(text)) {}

  // The tree of a whole document; null when the text is not one JSON value (or nests deeper
  // than kMaxDepth).
  static std::unique_ptr<TJSONValue> ParseJSONValue(const std::string& utf8);
  static constexpr int kMaxDepth = 256;

 private:
  Kind FKind;
  std::string FText;
};

struct TJSONPair {
  std::string name;  // UTF-8
  std::unique_ptr<TJSONValue> value;
  UnicodeString Name() const;
};

class TJSONObject : public TJSONValue {
 public:
  TJSONObject() : TJSONValue(jvObject, {}) {}
  int Count() const { return int(FPairs.size()); }
  // The pair at index, null past the end.
  const TJSONPair* Pairs(int index) const;
  // The first value of the name, null when there is none.
  TJSONValue* GetValue(const std::string& utf8Name) const;
  TJSONValue* GetValue(const UnicodeString& name) const;
  void AddPair(std::string name, std::unique_ptr<TJSONValue> value);

 private:
  std::vector<TJSONPair> FPairs;
};

class TJSONArray : public TJSONValue {
 public:
  TJSONArray() : TJSONValue(jvArray, {}) {}
  int Count() const { return int(FItems.size()); }
  TJSONValue* Items(int index) const;
  void Add(std::unique_ptr<TJSONValue> value) { FItems.push_back(std::move(value)); }

 private:
  std::vector<std::unique_ptr<TJSONValue>> FItems;
};
