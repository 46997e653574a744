#include "Classes.h"

#include <algorithm>
#include <codecvt>
#include <cstdio>
#include <exception>

#include "Utf16.h"
#include "WinThreads.h"

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  ComponentState.bits |= csDestroying;
  // Owned components go first, newest first, so that each may still reach its owner.
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    FComponents.pop_back();
    c->FOwner = nullptr;
    delete c;
  }
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* c) {
  if (c->FOwner) c->FOwner->RemoveComponent(c);
  c->FOwner = this;
  FComponents.push_back(c);
}

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(FComponents.begin(), FComponents.end(), c);
  if (it == FComponents.end()) return;
  FComponents.erase(it);
  c->FOwner = nullptr;
  Notification(c, true);
}

TComponent* TComponent::FindComponent(const UnicodeString& name) const {
  for (TComponent* c : FComponents)
    if (c->Name == name) return c;
  return nullptr;
}

void TStream::ReadBuffer(void* b, int64_t n) {
  if (Read(b, n) != n) throw EStreamError();
}

void TStream::WriteBuffer(const void* b, int64_t n) {
  if (Write(b, n) != n) throw EStreamError();
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPos >= int64_t(FData.size())) return 0;
  int64_t n = std::min<int64_t>(count, int64_t(FData.size()) - FPos);
  std::memcpy(buffer, FData.data() + FPos, size_t(n));
  FPos += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (FPos + count > int64_t(FData.size())) FData.resize(size_t(FPos + count));
  std::memcpy(FData.data() + FPos, buffer, size_t(count));
  FPos += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : int64_t(FData.size());
  FPos = std::max<int64_t>(0, base + offset);
  return FPos;
}

bool TMemoryStream::LoadFromFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  FData.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) FData.insert(FData.end(), buf, buf + n);
  std::fclose(f);
  FPos = 0;
  return true;
}

TStringStream::TStringStream(const UnicodeString& text) {
  std::string bytes = vcl::ToUtf8(text);
  Write(bytes.data(), int64_t(bytes.size()));
  SetPosition(0);
}

UnicodeString TStringStream::DataString() const {
  std::string bytes(reinterpret_cast<const char*>(Memory()), ByteCount());
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  return vcl::FromUtf8(bytes);
}

namespace vcl {

std::string ToUtf8(const UnicodeString& s) { return hm::Utf16ToUtf8(s.data(), s.size()); }

namespace {

// One character at s[i]; a broken sequence (a stray continuation byte, a lead without its
// continuations, an overlong form, a surrogate, beyond U+10FFFF) is U+FFFD for its longest
// well-begun part, as the system's conversion of code page 65001 does.
uint32_t NextUtf8(const std::string& s, size_t& i) {
  uint8_t b = uint8_t(s[i++]);
  if (b < 0x80) return b;
  int n;
  uint32_t c;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 1;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 2;
    c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 3;
    c = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < n; ++k) {
    if (i >= s.size()) return 0xFFFD;
    uint8_t t = uint8_t(s[i]);
    if (t < lo || t > hi) return 0xFFFD;
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (t & 0x3F);
    ++i;
  }
  return c;
}

}  // namespace

UnicodeString FromUtf8(const std::string& s) {
  UnicodeString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t c = NextUtf8(s, i);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 1023));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

}  // namespace vcl

// ---- TThread ----

TThread::TThread() = default;

TThread::~TThread() {
  if (FStarted && !FFinished.load()) Terminate();
  WaitFor();
}

bool TThread::Start() {
  if (FStarted) return !FNotMade;
  FStarted = true;
  std::lock_guard<std::mutex> g(FJoinLock);
  FHandle = CreateJoinableThread(&TThread::Main, this, 0);
  if (FHandle) return true;
  FNotMade = true;
  FFinished.store(true);
  return false;
}

namespace {
// The TThread whose Execute runs on this thread.
thread_local const TThread* t_running = nullptr;

int SystemPriority(TThreadPriority p) { return p == tpIdle ? THREAD_PRIORITY_IDLE : THREAD_PRIORITY_NORMAL; }

}  // namespace

bool TThread::SetPriority(TThreadPriority p) {
  auto change = [&](HmThread* handle) {
    const TThreadPriority was = FPriority.exchange(p);
    if (SystemPriority(was) == SystemPriority(p) || SetJoinableThreadPriority(handle, SystemPriority(p))) return true;
    FPriority.store(was);
    return false;
  };
  if (t_running == this) {
    // From Execute: a waiter may hold the join lock for as long as this thread runs.
    std::lock_guard<std::mutex> pg(FPriorityLock);
    return change(nullptr);
  }
  // The join lock keeps the handle while it is used; the priority lock keeps this change and
  // the new thread's own first setting in one order.
  std::lock_guard<std::mutex> g(FJoinLock), pg(FPriorityLock);
  if (!FHandle || Finished()) {
    FPriority.store(p);
    return true;
  }
  return change(FHandle);
}

void TThread::Main(HmThread*, void* arg) {
  auto* self = static_cast<TThread*>(arg);
  t_running = self;
  {
    // On the thread itself, so that no part of Execute runs at the wrong priority.
    std::lock_guard<std::mutex> g(self->FPriorityLock);
    if (SystemPriority(self->FPriority.load()) != THREAD_PRIORITY_NORMAL)
      SetJoinableThreadPriority(nullptr, SystemPriority(self->FPriority.load()));
  }
  try {
    self->Execute();
  } catch (const std::exception& e) {
    self->FatalException = e.what();
  } catch (...) {
    self->FatalException = "unknown exception";
  }
  if (!self->FreeOnTerminate) {
    self->FFinished.store(true);
    return;
  }
  {
    // Nobody waits for a thread that frees itself: it lets go of its handle (Start has stored
    // it: it holds the lock until then).
    std::lock_guard<std::mutex> g(self->FJoinLock);
    JoinThread(self->FHandle);
    self->FHandle = nullptr;
  }
  self->FFinished.store(true);
  delete self;
}

int TThread::WaitFor() {
  if (t_running == this) return ReturnValue;
  std::lock_guard<std::mutex> g(FJoinLock);
  if (FHandle) {
    JoinThread(FHandle);
    FHandle = nullptr;
  }
  return ReturnValue;
}
