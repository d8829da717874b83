/*
 * Keeps two-way links between components so that each one hears, through Notification with
 * opRemove, when a linked component is destroyed; FreeNotification links both sides,
 * RemoveFreeNotification unlinks both.
 */
#include "platform/base_component.h"

#include <algorithm>

namespace td {

TIdBaseComponent::~TIdBaseComponent() {
  // Move the list out first: each Notification may unlink further components.
  std::vector<TIdBaseComponent*> linked;
  linked.swap(linked_);
  for (TIdBaseComponent* other : linked) {
    // Unlinked before the call, so the partner no longer lists this dying component.
    std::erase(other->linked_, this);
    other->Notification(this, TIdOperation::opRemove);
  }
}

void TIdBaseComponent::FreeNotification(TIdBaseComponent* other) {
  if (other == nullptr || other == this) return;
  // A second link to the same component is ignored, so each pair appears once in each list.
  if (std::find(linked_.begin(), linked_.end(), other) != linked_.end()) return;
  linked_.push_back(other);
  other->linked_.push_back(this);
}

void TIdBaseComponent::RemoveFreeNotification(TIdBaseComponent* other) {
  if (other == nullptr) return;
  std::erase(linked_, other);
  std::erase(other->linked_, this);
}

void TIdBaseComponent::Notification(TIdBaseComponent*, TIdOperation) {}

}  // namespace td
