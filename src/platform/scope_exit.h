#pragma once

#include <utility>

namespace td {

// Runs a clean-up when the scope ends, whichever way it ends: a setting put back, a borrowed
// buffer let go. The clean-up runs in a destructor, so it must not throw.
//
//   const int saved = ReadTimeout();
//   ScopeExit restore([&] { SetReadTimeout(saved); });
template <typename Cleanup>
class ScopeExit {
 public:
  explicit ScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
  ~ScopeExit() { cleanup_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Cleanup cleanup_;
};

}  // namespace td
