#pragma once

#include <QString>

namespace td {

// The remembered outcome of the reachability probe. A passed probe is not repeated until
// something resets it (the proxy dialog does, before it checks again).
class ReachabilityCheck {
 public:
  bool probePassed() const { return passed_; }
  void setProbePassed(bool passed) { passed_ = passed; }
  void resetProbe() { passed_ = false; }

  // The text of the dialog shown when the check fails.
  static QString unreachableMessage();

 private:
  bool passed_ = false;
};

}  // namespace td
