#pragma once

#include <vector>

namespace td {

enum class TIdOperation { opInsert, opRemove };

// Base of the transport's components. A component that keeps a pointer to another one it does
// not own asks to be told when that one is destroyed (FreeNotification) and forgets it in
// Notification, so no component is left pointing at a destroyed one.
class TIdBaseComponent {
 public:
  TIdBaseComponent() = default;
  virtual ~TIdBaseComponent();
  TIdBaseComponent(const TIdBaseComponent&) = delete;
  TIdBaseComponent& operator=(const TIdBaseComponent&) = delete;

  // After this call, each of the two is told when the other is destroyed.
  void FreeNotification(TIdBaseComponent* other);
  void RemoveFreeNotification(TIdBaseComponent* other);

 protected:
  // Called with opRemove while a component this one is linked with is being destroyed; only
  // its address may be used then.
  virtual void Notification(TIdBaseComponent* component, TIdOperation operation);

 private:
  std::vector<TIdBaseComponent*> linked_;
};

}  // namespace td
