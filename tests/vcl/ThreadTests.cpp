// The layer's worker thread: made suspended, run by Start, asked to end by Terminate, waited
// for by WaitFor, by its destructor while it runs, and freed by itself with FreeOnTerminate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Classes.h"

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

}  // namespace
