#pragma once

#include <memory>
#include <vector>

#include "xmlrpc/rpc_interfaces.h"
#include "xmlrpc/rpc_item.h"

namespace td {

// The identity of a container whatever interface it is seen through.
const void* containerIdentity(const IRpcCustomArray* array);
const void* containerIdentity(const IRpcStruct* value);

// Raises EXmlRpcError when putting candidate into the container `owner` would make a cycle:
// candidate is owner, or holds it at any depth. A null owner never cycles.
void checkNoCycle(const void* owner, const IRpcCustomArray* candidate);
void checkNoCycle(const void* owner, const IRpcStruct* candidate);

// Releases nested containers with a loop instead of recursion, so destroying a chain a
// million levels deep does not exhaust the stack. Containers call it from their destructor
// with what their items held.
void releaseNested(std::vector<std::shared_ptr<void>>& nested) noexcept;

// Destroys a container's items, their nested values through releaseNested.
template <typename Item>
void destroyItems(std::vector<std::unique_ptr<Item>>& items) noexcept {
  std::vector<std::shared_ptr<void>> nested;
  for (auto& item : items) item->detachNested(nested);
  items.clear();
  releaseNested(nested);
}

// Puts item into the container `owner` in place of what slot holds, which is destroyed.
// Handing back the item the slot already holds changes nothing. Raises EXmlRpcError for a
// null item or one whose value holds the container.
void checkReplacement(const TRpcCustomItem* item, const void* owner);
template <typename Item>
void replaceItem(std::unique_ptr<Item>& slot, std::unique_ptr<Item> item, const void* owner) {
  checkReplacement(item.get(), owner);
  if (item.get() == slot.get()) {
    (void)item.release();  // already ours: nothing to replace
    return;
  }
  item->setOwner(owner);
  std::vector<std::unique_ptr<Item>> replaced;
  replaced.push_back(std::move(slot));
  slot = std::move(item);
  destroyItems(replaced);
}

}  // namespace td
