// The cancellation flag of a remote trust attempt: a value that always holds a flag. Copies share
// one flag, so the caller keeps a copy and cancels through it while the attempt runs with its own.
#pragma once

#include <atomic>
#include <memory>

namespace kq::release::trust {

class CancelFlag {
 public:
  CancelFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}  // fresh and cleared

  void cancel() { flag_->store(true); }
  bool cancelled() const { return flag_->load(); }
  const std::atomic<bool>& flag() const { return *flag_; }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;  // never null
};

}  // namespace kq::release::trust
