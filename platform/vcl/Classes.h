// The object base, owned components and byte streams.
#pragma once
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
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

// A worker thread as the VCL has it, on the platform's joinable threads: made suspended, Start
// runs Execute once on a thread of its own. Terminate only asks (Execute reads Terminated);
// WaitFor waits for Execute to return. Freeing a thread that still runs asks it to end and waits
// for it; as Execute and what it reads belong to the derived class, whose part is gone by the
// time the base destructor runs, a class that may be freed while its thread runs does the same
// in its own destructor (Terminate, then WaitFor). With FreeOnTerminate the object frees itself
// when Execute returns (nobody frees it or waits for it then). An exception out of Execute ends
// the thread; its text is kept in FatalException.
struct HmThread;
// tpIdle runs only when nothing else wants the processor; the others are all the normal
// scheduling (an ordinary user cannot raise a thread above it).
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
class TThread : public TObject {
 public:
  TThread();
  ~TThread() override;
  UnicodeString ClassName() const override { return u"TThread"; }

  // Runs Execute; false when no thread could be made (Execute then never runs). A second call
  // does nothing (and answers whether the first made one).
  bool Start();
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }
  bool Started() const { return FStarted; }
  // Execute has returned (or the thread could not be made).
  bool Finished() const { return FFinished.load(); }
  // Waits until Execute has returned and answers ReturnValue; at once for a thread never
  // started, and (without waiting) when called from the thread itself.
  int WaitFor();
  bool FreeOnTerminate = false;
  std::string FatalException;
  // Set before Start, the thread has it before Execute begins; set later, it changes the
  // running thread (false when the system refuses: idle is kept then).
  TThreadPriority Priority() const { return FPriority.load(); }
  bool SetPriority(TThreadPriority p);

 protected:
  virtual void Execute() = 0;
  int ReturnValue = 0;

 private:
  static void Main(HmThread* self, void* arg);
  std::mutex FJoinLock, FPriorityLock;
  HmThread* FHandle = nullptr;
  bool FStarted = false, FNotMade = false;
  std::atomic<bool> FTerminated{false}, FFinished{false};
  std::atomic<TThreadPriority> FPriority{tpNormal};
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
  size_t ByteCount() const { return FData.size(); }
  std::vector<uint8_t>& Bytes() { return FData; }
  bool LoadFromFile(const std::string& path);

 private:
  std::vector<uint8_t> FData;
  int64_t FPos = 0;
};

// A text stream that decodes UTF-8: the bytes written to it are kept as they come, and
// DataString answers them as UTF-16 (a leading byte-order mark skipped, a malformed sequence
// as U+FFFD).
class TStringStream : public TMemoryStream {
 public:
  TStringStream() = default;
  explicit TStringStream(const UnicodeString& text);
  UnicodeString DataString() const;
};

class EStreamError : public std::exception {
 public:
  const char* what() const noexcept override { return "stream read or write failed"; }
};
