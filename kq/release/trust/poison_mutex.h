// A mutex around a value that becomes poisoned when a holder leaves by an exception: whatever
// that holder was changing may be half done, so every later holder is refused.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace kq::release::trust {

template <class T>
class PoisonMutex {
 public:
  template <class... Args>
  explicit PoisonMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Lock {
   public:
    Lock(Lock&& other) noexcept = default;
    ~Lock() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonMutex;
    explicit Lock(PoisonMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    PoisonMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // The held value, or nothing when an earlier holder poisoned the mutex.
  std::optional<Lock> lock() {
    Lock held(*this);
    if (poisoned_) return std::nullopt;
    return std::optional<Lock>(std::move(held));
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // written and read only with mutex_ held
  T value_;
};

}  // namespace kq::release::trust
