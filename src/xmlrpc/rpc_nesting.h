#pragma once

#include <memory>
#include <vector>

#include "xmlrpc/rpc_interfaces.h"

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

}  // namespace td
