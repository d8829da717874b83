#pragma once

#include <QString>

namespace td {

class CallRunner;
class CursorControl;
class Dialogs;
class KeyService;

// The probe of the reachability check and its remembered outcome. A passed probe is not
// repeated until something resets it (the proxy dialog does, before it checks again).
class ReachabilityCheck {
 public:
  ReachabilityCheck(KeyService& service, CallRunner& runner, CursorControl& cursor,
                    Dialogs& dialogs)
      : service_(service), runner_(runner), cursor_(cursor), dialogs_(dialogs) {}

  bool probePassed() const { return passed_; }
  void resetProbe() { passed_ = false; }
  // Runs the probe under the busy cursor unless it passed before, and returns the outcome.
  // A failure is shown in a box captioned "Error" (the cursor already restored).
  bool probe();

  // The text of the dialog shown when the check fails.
  static QString unreachableMessage();

 private:
  KeyService& service_;
  CallRunner& runner_;
  CursorControl& cursor_;
  Dialogs& dialogs_;
  bool passed_ = false;
};

}  // namespace td
