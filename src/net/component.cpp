/*
 * Keeps one process-wide socket stack alive while any component lives, counted under one mutex. It
 * also formats status texts for OnStatus and tracks nested begin/progress/end work per direction
 * before firing the work events.
 */
#include "net/component.h"

#include <memory>
#include <mutex>

#include "net/stack_posix.h"

namespace td {
namespace {

std::mutex gStackLock;
int gInstanceCount = 0;
std::unique_ptr<TIdStack> gOwnedStack;

// Any value outside the enumeration falls through to "%s", so the argument alone becomes the text.
const char* statusFormat(TIdStatus status) {
  switch (status) {
    case TIdStatus::stResolving:
      return "Resolving hostname %s.";
    case TIdStatus::stConnecting:
      return "Connecting to %s.";
    case TIdStatus::stConnected:
      return "Connected.";
    case TIdStatus::stDisconnecting:
      return "Disconnecting.";
    case TIdStatus::stDisconnected:
      return "Disconnected.";
    case TIdStatus::stText:
      return "%s";
  }
  return "%s";
}

}  // namespace

TIdComponent::TIdComponent() {
  std::lock_guard lock(gStackLock);
  // The first component creates the stack, and the last one to go destroys it in the destructor.
  if (gInstanceCount == 0) gOwnedStack = std::make_unique<TIdStackPosix>();
  ++gInstanceCount;
}

TIdComponent::~TIdComponent() {
  std::lock_guard lock(gStackLock);
  if (--gInstanceCount == 0) gOwnedStack.reset();
}

int TIdComponent::InstanceCount() {
  std::lock_guard lock(gStackLock);
  return gInstanceCount;
}

void TIdComponent::ReportStatus(TIdStatus status, std::string_view argument) {
  if (!OnStatus) return;
  std::string text = statusFormat(status);
  const std::size_t placeholder = text.find("%s");
  // Only the first "%s" is filled. Texts without one, such as "Connected.", drop the argument.
  if (placeholder != std::string::npos) text.replace(placeholder, 2, argument);
  OnStatus(*this, status, text);
}

void TIdComponent::WorkBegin(TWorkMode mode, std::int64_t workCountMax) {
  WorkInfo& info = work(mode);
  // A nested begin only raises the level, e.g. from 1 to 2. The maximum and the running count
  // reset only at the outermost begin.
  if (++info.level != 1) return;
  info.maximum = workCountMax;
  info.count = 0;
  if (OnWorkBegin) OnWorkBegin(*this, mode, workCountMax);
}

void TIdComponent::WorkProgress(TWorkMode mode, std::int64_t count) {
  WorkInfo& info = work(mode);
  // Progress reported outside any open pair is ignored and fires nothing.
  if (info.level <= 0) return;
  info.count += count;
  if (OnWork) OnWork(*this, mode, info.count);
}

void TIdComponent::WorkEnd(TWorkMode mode) {
  WorkInfo& info = work(mode);
  const bool outermost = info.level == 1;
  --info.level;
  if (outermost && OnWorkEnd) OnWorkEnd(*this, mode);
}

}  // namespace td
