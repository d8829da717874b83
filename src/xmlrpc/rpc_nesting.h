#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "xmlrpc/rpc_interfaces.h"
#include "xmlrpc/rpc_item.h"

namespace td {

// What every array, parameter list and struct carries for the cycle check: how many items
// hold it. A container that no item holds lies inside no value, so nothing put into it can
// hold it and the check needs no walk: building a value from the leaves up, as the response
// parser does, stays linear however deep it nests. Like the rest of a value it is not meant
// for use from two threads at once.
class RpcContainer {
 public:
  RpcContainer() = default;
  RpcContainer(const RpcContainer&) = delete;
  RpcContainer& operator=(const RpcContainer&) = delete;

  std::size_t holderCount() const { return holders_; }

 private:
  friend class TRpcCustomItem;  // counts the holds it takes and gives up
  std::size_t holders_ = 0;
};

// The container behind an interface; null for an implementation of the interface that is
// none of ours.
RpcContainer* containerOf(const IRpcCustomArray* array);
RpcContainer* containerOf(const IRpcStruct* value);

// Raises EXmlRpcError when putting candidate into the container `owner` would make a cycle:
// candidate is owner, or holds it at any depth. A null owner never cycles. Walks candidate's
// tree only when some item holds owner.
void checkNoCycle(const RpcContainer* owner, const IRpcCustomArray* candidate);
void checkNoCycle(const RpcContainer* owner, const IRpcStruct* candidate);

// How many containers the cycle checks of this thread have walked over, for the tests that
// show the cost of building a value stays linear.
std::uint64_t cycleCheckVisits();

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
void checkReplacement(const TRpcCustomItem* item, const RpcContainer* owner);
template <typename Item>
void replaceItem(std::unique_ptr<Item>& slot, std::unique_ptr<Item> item,
                 const RpcContainer* owner) {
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
