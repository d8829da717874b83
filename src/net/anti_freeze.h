#pragma once

#include "platform/base_component.h"

namespace td {

// The anti-freeze hook: blocking waits on the main thread call the one registered object so
// that a user interface could handle its pending events meanwhile. A concrete anti-freeze
// overrides ProcessEvents. Creating one registers it (replacing any earlier one);
// destroying the registered one leaves none.
class TIdAntiFreezeBase : public TIdBaseComponent {
 public:
  TIdAntiFreezeBase();
  ~TIdAntiFreezeBase() override;

  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  bool ApplicationHasPriority() const { return applicationHasPriority_; }
  void SetApplicationHasPriority(bool value) { applicationHasPriority_ = value; }
  // Length in ms of the slices that waits are cut into while the hook is in use.
  int IdleTimeOut() const { return idleTimeOut_; }
  void SetIdleTimeOut(int milliseconds) { idleTimeOut_ = milliseconds; }
  bool OnlyWhenIdle() const { return onlyWhenIdle_; }
  void SetOnlyWhenIdle(bool value) { onlyWhenIdle_ = value; }

  virtual void ProcessEvents() = 0;

  // A registered, active anti-freeze and the calling thread is the main thread.
  static bool HookInUse();
  static void IdleHook(bool idle, bool override = false);
  // The slice length waits use: min(IdleTimeOut, cap), at least 1 ms; cap when the hook is
  // not in use.
  static int IdleSlice(int cap);

 private:
  bool active_ = true;
  bool applicationHasPriority_ = true;
  int idleTimeOut_ = 250;
  bool onlyWhenIdle_ = true;
};

}  // namespace td
