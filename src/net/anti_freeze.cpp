#include "net/anti_freeze.h"

#include <algorithm>
#include <atomic>

#include "platform/process_info.h"

namespace td {
namespace {

// Registered and used on the main thread only; atomic so that other threads asking
// HookInUse see a whole pointer.
std::atomic<TIdAntiFreezeBase*> gAntiFreeze{nullptr};

}  // namespace

TIdAntiFreezeBase::TIdAntiFreezeBase() {
  gAntiFreeze.store(this);
}

TIdAntiFreezeBase::~TIdAntiFreezeBase() {
  TIdAntiFreezeBase* self = this;
  gAntiFreeze.compare_exchange_strong(self, nullptr);
}

bool TIdAntiFreezeBase::HookInUse() {
  const TIdAntiFreezeBase* antiFreeze = gAntiFreeze.load();
  return antiFreeze != nullptr && IsMainThread() && antiFreeze->Active();
}

void TIdAntiFreezeBase::IdleHook(bool idle, bool override) {
  if (!HookInUse()) return;
  TIdAntiFreezeBase* antiFreeze = gAntiFreeze.load();
  if (idle || !antiFreeze->OnlyWhenIdle() || override) antiFreeze->ProcessEvents();
}

int TIdAntiFreezeBase::IdleSlice(int cap) {
  if (!HookInUse()) return std::max(cap, 1);
  return std::max(std::min(gAntiFreeze.load()->IdleTimeOut(), cap), 1);
}

}  // namespace td
