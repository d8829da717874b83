#pragma once

#include <chrono>

namespace td {

// A point in time that a piece of work must be done by: a whole call's limit, or the limit of
// one operation made of several waits. Every wait under it asks Clamp for how long it may
// last, so one limit holds whatever the number of waits.
class TIdDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  // No limit.
  TIdDeadline() = default;
  // Ends milliseconds from now (0: now); below 0 sets no limit.
  static TIdDeadline After(int milliseconds);

  bool IsSet() const { return set_; }
  bool Passed() const { return set_ && Clock::now() >= end_; }
  // What After was given, for messages.
  int LimitMs() const { return limitMs_; }
  // The wait a step that wants `timeout` ms (below 0: no limit) may take: never past the end,
  // rounded up so that a wait of that length reaches it.
  int Clamp(int timeout) const;
  // The one of the two that ends first.
  TIdDeadline Earlier(const TIdDeadline& other) const;

 private:
  bool set_ = false;
  int limitMs_ = -1;
  Clock::time_point end_{};
};

}  // namespace td
