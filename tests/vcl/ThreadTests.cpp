// The layer's worker thread: made suspended, run by Start, asked to end by Terminate, waited
// for by WaitFor, by its destructor while it runs, and freed by itself with FreeOnTerminate;
// its idle priority on the system's scheduling.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Classes.h"
#include "WinThreads.h"

namespace {

using namespace std::chrono_literals;

// Runs until asked to end (or `work` says it is done), counting its rounds.
class Worker : public TThread {
 public:
  std::function<bool()> work;  // true: done
  std::atomic<int> rounds{0};
  std::atomic<bool>* freed = nullptr;
  std::thread::id ranOn;
  ~Worker() override {
    WaitFor();  // Execute reads this object's members
    if (freed) freed->store(true);
  }

 protected:
  void Execute() override {
    ranOn = std::this_thread::get_id();
    while (!Terminated()) {
      ++rounds;
      if (work && work()) break;
      std::this_thread::sleep_for(1ms);
    }
    ReturnValue = rounds.load();
  }
};

TEST(Thread, RunsOnlyOnceStartedAndOnAThreadOfItsOwn) {
  Worker w;
  w.work = [] { return true; };
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(w.Started());
  EXPECT_EQ(w.rounds, 0);
  w.Start();
  EXPECT_EQ(w.WaitFor(), 1);
  EXPECT_TRUE(w.Finished());
  EXPECT_NE(w.ranOn, std::this_thread::get_id());
  w.Start();  // once only
  EXPECT_EQ(w.WaitFor(), 1);
  EXPECT_EQ(w.rounds, 1);
}

TEST(Thread, TerminateAsksAndWaitForWaits) {
  Worker w;
  w.Start();
  while (w.rounds < 3) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(w.Finished());
  w.Terminate();
  EXPECT_TRUE(w.Terminated());
  int n = w.WaitFor();
  EXPECT_GE(n, 3);
  EXPECT_TRUE(w.Finished());
  EXPECT_EQ(w.WaitFor(), n);  // again: at once, the same value
}

// Runs until asked to end, touching nothing of its own, and waits for itself when freed.
std::atomic<int> g_spins{0}, g_spinnerEnded{0};
class Spinner : public TThread {
 public:
  ~Spinner() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    while (!Terminated()) {
      ++g_spins;
      std::this_thread::sleep_for(1ms);
    }
    ++g_spinnerEnded;
  }
};

TEST(Thread, FreeingARunningThreadEndsItAndWaits) {
  int ended = g_spinnerEnded;
  auto* s = new Spinner;
  s->Start();
  delete s;  // at once, running or about to
  EXPECT_EQ(g_spinnerEnded, ended + 1);
  // A thread never started goes at once.
  auto* idle = new Spinner;
  EXPECT_EQ(idle->WaitFor(), 0);
  delete idle;
  EXPECT_EQ(g_spinnerEnded, ended + 1);
}

TEST(Thread, FreeOnTerminateFreesItselfWhenExecuteReturns) {
  std::atomic<bool> freed{false};
  auto* w = new Worker;
  w->freed = &freed;
  w->FreeOnTerminate = true;
  w->work = [] { return true; };
  w->Start();
  for (int i = 0; i < 2000 && !freed; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(freed);
}

// An exception out of Execute ends the thread, not the program.
class Thrower : public TThread {
 protected:
  void Execute() override { throw std::runtime_error("no disk"); }
};

TEST(Thread, AnExceptionEndsOnlyTheThread) {
  Thrower t;
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(t.FatalException, "no disk");
}

// Waiting from the thread itself does not wait.
class SelfWaiter : public TThread {
 public:
  std::atomic<bool> returned{false};
  ~SelfWaiter() override { WaitFor(); }

 protected:
  void Execute() override {
    WaitFor();
    returned = true;
  }
};

TEST(Thread, WaitingOnItsOwnThreadReturnsAtOnce) {
  SelfWaiter t;
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(t.returned);
}

// Records the system's scheduling of its own thread: at the very start of Execute, and each
// round until asked to end.
class PolicyProbe : public TThread {
 public:
  std::atomic<int> first{-1}, last{-1}, rounds{0};
  std::function<void(PolicyProbe&)> inside;
  ~PolicyProbe() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    first = sched_getscheduler(0);
    if (inside) inside(*this);
    do {
      last = sched_getscheduler(0);
      ++rounds;
      std::this_thread::sleep_for(1ms);
    } while (!Terminated());
  }
};

TEST(Thread, IdlePriorityHoldsFromTheFirstLineOfExecute) {
  PolicyProbe idle, normal;
  idle.SetPriority(tpIdle);
  EXPECT_EQ(idle.Priority(), tpIdle);
  idle.Start();
  normal.Start();
  while (idle.rounds < 1 || normal.rounds < 1) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(idle.first, SCHED_IDLE);
  EXPECT_EQ(normal.first, SCHED_OTHER);
  EXPECT_EQ(normal.Priority(), tpNormal);
  // Only the thread that asked for it: the starting thread keeps its scheduling.
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

TEST(Thread, ARunningThreadIsMovedToIdleFromOutsideAndFromItself) {
  PolicyProbe outside;
  outside.Start();
  while (outside.rounds < 1) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(outside.last, SCHED_OTHER);
  EXPECT_TRUE(outside.SetPriority(tpIdle));
  const int seen = outside.rounds;
  while (outside.rounds < seen + 2) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(outside.last, SCHED_IDLE);
  // The other normal values change nothing the system can show: idle stays or the call says no.
  if (outside.SetPriority(tpLower)) {
    EXPECT_EQ(outside.Priority(), tpLower);
  } else {
    EXPECT_EQ(outside.Priority(), tpIdle);
  }

  PolicyProbe itself;
  itself.inside = [](PolicyProbe& t) { EXPECT_TRUE(t.SetPriority(tpIdle)); };
  itself.Start();
  while (itself.rounds < 1) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(itself.first, SCHED_OTHER);
  EXPECT_EQ(itself.last, SCHED_IDLE);
  EXPECT_EQ(itself.Priority(), tpIdle);
}

TEST(Thread, APriorityOfAFinishedOrNeverStartedThreadIsOnlyKept) {
  PolicyProbe never;
  EXPECT_TRUE(never.SetPriority(tpIdle));
  EXPECT_EQ(never.Priority(), tpIdle);
  PolicyProbe done;
  done.Start();
  done.Terminate();
  done.WaitFor();
  EXPECT_TRUE(done.SetPriority(tpIdle));
  EXPECT_EQ(done.Priority(), tpIdle);
}

TEST(JoinableThread, TheSystemPriorityOfAThreadAndOfTheCallingThread) {
  std::atomic<bool> go{false}, seen{false};
  std::atomic<int> inner{-99};
  struct Arg {
    std::atomic<bool>* go;
    std::atomic<bool>* seen;
    std::atomic<int>* inner;
  } arg{&go, &seen, &inner};
  HmThread* t = CreateJoinableThread(
      [](HmThread* self, void* p) {
        auto* a = static_cast<Arg*>(p);
        while (!a->go->load()) std::this_thread::sleep_for(1ms);
        a->inner->store(GetJoinableThreadPriority(nullptr));
        a->seen->store(true);
        while (!ThreadStopRequested(self)) std::this_thread::sleep_for(1ms);
      },
      &arg, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(GetJoinableThreadPriority(t), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetJoinableThreadPriority(t, THREAD_PRIORITY_IDLE));
  EXPECT_EQ(GetJoinableThreadPriority(t), THREAD_PRIORITY_IDLE);
  go = true;
  while (!seen) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(inner, THREAD_PRIORITY_IDLE);
  EXPECT_EQ(GetJoinableThreadPriority(nullptr), THREAD_PRIORITY_NORMAL);
  JoinThread(t);
}

}  // namespace
