#pragma once
#include <mutex>
#include <string>
#include <utility>

// A value that the GUI thread and workers share. Reads return a copy; `update` runs a change
// under the lock so read-modify-write sequences (cookie merges, list swaps) never lose a write.
template <class T>
class Shared {
 public:
  Shared() = default;
  explicit Shared(T v) : value_(std::move(v)) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  T get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void set(T v) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(v);
  }
  template <class F>
  auto update(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(value_);
  }
  void reset() { set(T{}); }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

using SharedText = Shared<std::string>;
