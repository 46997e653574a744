// A ring of fixed capacity between two threads: one pushes, one pops, neither waits, and
// nothing is allocated after it is made. The mixing thread's orders, its answers and the
// input it hears travel in these.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace audiomotor {

template <typename T>
class Ring {
 public:
  explicit Ring(size_t capacity) : slots_(capacity + 1) {}
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  size_t capacity() const { return slots_.size() - 1; }
  // Filled slots as the calling side sees them.
  size_t Size() const {
    size_t w = w_.load(std::memory_order_acquire), r = r_.load(std::memory_order_acquire);
    return w >= r ? w - r : w + slots_.size() - r;
  }
  size_t Room() const { return capacity() - Size(); }

  // Producer.
  bool Push(const T& v) {
    size_t w = w_.load(std::memory_order_relaxed), next = Next(w);
    if (next == r_.load(std::memory_order_acquire)) return false;
    slots_[w] = v;
    w_.store(next, std::memory_order_release);
    return true;
  }
  // Producer: as many of n values as there is room for; answers how many.
  size_t Write(const T* v, size_t n) {
    size_t w = w_.load(std::memory_order_relaxed), r = r_.load(std::memory_order_acquire);
    size_t room = (r > w ? r - w : r + slots_.size() - w) - 1;
    n = std::min(n, room);
    for (size_t i = 0; i < n; ++i) {
      slots_[w] = v[i];
      w = Next(w);
    }
    w_.store(w, std::memory_order_release);
    return n;
  }

  // Consumer.
  bool Pop(T& v) {
    size_t r = r_.load(std::memory_order_relaxed);
    if (r == w_.load(std::memory_order_acquire)) return false;
    v = slots_[r];
    r_.store(Next(r), std::memory_order_release);
    return true;
  }
  // Consumer: up to n values; answers how many.
  size_t Read(T* v, size_t n) {
    size_t r = r_.load(std::memory_order_relaxed), w = w_.load(std::memory_order_acquire);
    size_t have = w >= r ? w - r : w + slots_.size() - r;
    n = std::min(n, have);
    for (size_t i = 0; i < n; ++i) {
      v[i] = slots_[r];
      r = Next(r);
    }
    r_.store(r, std::memory_order_release);
    return n;
  }
  // Consumer: drops up to n of the oldest values.
  void Skip(size_t n) {
    size_t r = r_.load(std::memory_order_relaxed), w = w_.load(std::memory_order_acquire);
    size_t have = w >= r ? w - r : w + slots_.size() - r;
    n = std::min(n, have);
    r_.store((r + n) % slots_.size(), std::memory_order_release);
  }

 private:
  size_t Next(size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  std::vector<T> slots_;
  alignas(64) std::atomic<size_t> w_{0};
  alignas(64) std::atomic<size_t> r_{0};
};

}  // namespace audiomotor
