// The object base, owned components and byte streams.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VclMessages.h"

class TObject {
 public:
  virtual ~TObject() = default;
  // Class name as the control code compares it ("TRadioBtn").
  virtual UnicodeString ClassName() const { return u"TObject"; }
  // Routes a message to its handler; the base passes everything to DefaultHandler.
  virtual void Dispatch(TMessage& Message) { DefaultHandler(Message); }
  virtual void DefaultHandler(TMessage& Message) {}
};

enum TComponentStateFlag : uint16_t { csLoading = 1, csReading = 2, csWriting = 4, csDestroying = 8, csDesigning = 16 };
struct TComponentState {
  uint16_t bits = 0;
  bool Contains(TComponentStateFlag f) const { return (bits & f) != 0; }
};

// A component belongs to its owner, which frees it when it is freed itself.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  UnicodeString ClassName() const override { return u"TComponent"; }
  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return int(FComponents.size()); }
  TComponent* Components(int i) const { return FComponents[size_t(i)]; }
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);
  TComponent* FindComponent(const UnicodeString& name) const;
  TComponentState ComponentState;
  UnicodeString Name;
  intptr_t Tag = 0;

 protected:
  // Called on the owner's components when a component goes away.
  virtual void Notification(TComponent* AComponent, bool removing) {}

 private:
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }
  int64_t Size() {
    int64_t p = Seek(0, soCurrent), s = Seek(0, soEnd);
    Seek(p, soBeginning);
    return s;
  }
  void ReadBuffer(void* b, int64_t n);
  void WriteBuffer(const void* b, int64_t n);
};

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void Clear() { FData.clear(); FPos = 0; }
  void SetSize(int64_t n) { FData.resize(size_t(n)); if (FPos > n) FPos = n; }
  const uint8_t* Memory() const { return FData.data(); }
  std::vector<uint8_t>& Bytes() { return FData; }
  bool LoadFromFile(const std::string& path);

 private:
  std::vector<uint8_t> FData;
  int64_t FPos = 0;
};

class EStreamError : public std::exception {
 public:
  const char* what() const noexcept override { return "stream read or write failed"; }
};
