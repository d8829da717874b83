/*
 * Builds deadlines and derives how long each wait under them may last, and which of two ends
 * sooner.
 */
#include "net/deadline.h"

#include <algorithm>
#include <climits>

namespace td {

TIdDeadline TIdDeadline::After(int milliseconds) {
  TIdDeadline deadline;
  // A negative length returns the default deadline, which has no limit.
  if (milliseconds < 0) return deadline;
  deadline.set_ = true;
  deadline.limitMs_ = milliseconds;
  deadline.end_ = Clock::now() + std::chrono::milliseconds(milliseconds);
  return deadline;
}

int TIdDeadline::Clamp(int timeout) const {
  if (!set_) return timeout;
  // Rounded up, so 0.3 ms left gives 1. A passed end gives 0 after clamping.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
  const int wait = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
  return timeout < 0 ? wait : std::min(timeout, wait);
}

TIdDeadline TIdDeadline::Earlier(const TIdDeadline& other) const {
  if (!other.set_) return *this;
  if (!set_) return other;
  // On equal ends *this is kept.
  return other.end_ < end_ ? other : *this;
}

}  // namespace td
