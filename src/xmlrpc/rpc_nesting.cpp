/*
 * Keeps nested arrays and structs from holding themselves, and destroys deep nesting without
 * recursion. checkNoCycle walks the candidate's tree with an explicit stack of Node entries, skips
 * the walk when nothing holds the owner, and counts visits per thread for cycleCheckVisits.
 * releaseNested lets the outermost call on a thread drain a shared queue, into which the
 * destructors it triggers push their own nested values.
 */
#include "xmlrpc/rpc_nesting.h"

#include <unordered_set>

#include "xmlrpc/rpc_error.h"
#include "xmlrpc/rpc_item.h"

namespace td {
namespace {

// Exactly one of the two pointers is set.
struct Node {
  const IRpcCustomArray* array = nullptr;
  const IRpcStruct* structure = nullptr;
};

// Counts every popped node, including ones then skipped as already seen.
thread_local std::uint64_t tCycleCheckVisits = 0;

template <typename Container>
void pushChildren(const Container& container, std::vector<Node>& pending) {
  for (int i = 0, count = container.Count(); i < count; ++i) {
    const TRpcCustomItem* item = container.GetItems(i);
    // Only arrays and structs can lead further; scalar items are skipped.
    if (item->IsArray()) pending.push_back({item->GetAsArray().get(), nullptr});
    if (item->IsStruct()) pending.push_back({nullptr, item->GetAsStruct().get()});
  }
}

[[noreturn]] void raiseCycle() {
  throw EXmlRpcError("A struct or array cannot be added to itself or to one it contains");
}

void checkTree(const RpcContainer* owner, Node start) {
  if (owner == nullptr) return;
  const RpcContainer* candidate =
      start.array ? containerOf(start.array) : containerOf(start.structure);
  // Putting a container into itself is caught without any walk.
  if (candidate == owner) raiseCycle();
  // Only an item can lead from candidate to owner, and none holds it.
  if (owner->holderCount() == 0) return;
  std::vector<Node> pending{start};
  // Shared sub-trees are walked once, so a lattice of shared values stays linear.
  std::unordered_set<const void*> seen;
  while (!pending.empty()) {
    const Node node = pending.back();
    pending.pop_back();
    ++tCycleCheckVisits;
    const RpcContainer* container =
        node.array ? containerOf(node.array) : containerOf(node.structure);
    if (container == owner) raiseCycle();
    // A dynamic_cast to const void* yields the address of the whole object, the identity by which
    // shared sub-trees are recognised.
    const void* identity = node.array ? dynamic_cast<const void*>(node.array)
                                      : dynamic_cast<const void*>(node.structure);
    if (!seen.insert(identity).second) continue;
    if (node.array) pushChildren(*node.array, pending);
    if (node.structure) pushChildren(*node.structure, pending);
  }
}

thread_local std::vector<std::shared_ptr<void>>* tPendingRelease = nullptr;

}  // namespace

RpcContainer* containerOf(const IRpcCustomArray* array) {
  return dynamic_cast<RpcContainer*>(const_cast<IRpcCustomArray*>(array));
}

RpcContainer* containerOf(const IRpcStruct* value) {
  return dynamic_cast<RpcContainer*>(const_cast<IRpcStruct*>(value));
}

void checkNoCycle(const RpcContainer* owner, const IRpcCustomArray* candidate) {
  checkTree(owner, {candidate, nullptr});
}

void checkNoCycle(const RpcContainer* owner, const IRpcStruct* candidate) {
  checkTree(owner, {nullptr, candidate});
}

std::uint64_t cycleCheckVisits() {
  return tCycleCheckVisits;
}

void checkReplacement(const TRpcCustomItem* item, const RpcContainer* owner) {
  if (item == nullptr) throw EXmlRpcError("A struct or array cannot hold a null item");
  if (item->IsArray()) checkNoCycle(owner, item->GetAsArray().get());
  if (item->IsStruct()) checkNoCycle(owner, item->GetAsStruct().get());
}

void releaseNested(std::vector<std::shared_ptr<void>>& nested) noexcept {
  if (nested.empty()) return;
  if (tPendingRelease != nullptr) {
    // An outer release loop is running: leave these to it.
    for (auto& value : nested) tPendingRelease->push_back(std::move(value));
    nested.clear();
    return;
  }
  // This call is the outermost and owns the queue until it is drained; for example, dropping the
  // top of a chain three deep destroys it, its destructor queues the second level through the
  // branch above, the loop pops that, and so on, so the stack never grows with depth.
  std::vector<std::shared_ptr<void>> queue = std::move(nested);
  tPendingRelease = &queue;
  while (!queue.empty()) {
    std::shared_ptr<void> last = std::move(queue.back());
    queue.pop_back();
    last.reset();  // may append the container's own nested values to the queue
  }
  // Cleared so the next release on this thread runs its own loop.
  tPendingRelease = nullptr;
}

}  // namespace td
