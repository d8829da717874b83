#pragma once

#include <string>

#include "xmlrpc/rpc_interfaces.h"

namespace td {

// The value fragments of call and response documents. Each line ends in CR LF; a nested
// fragment is followed by one empty line, parameters by one empty line each, and the
// indentation is fixed whatever the depth. Deep values are written with a loop, not by
// recursion. Raises what the item getters raise (a date or a double that has no text).
void appendArrayFragment(std::string& out, const IRpcCustomArray& array);
void appendStructFragment(std::string& out, const IRpcStruct& value);
// The "<params>" block of a call or response.
void appendParams(std::string& out, const IRpcCustomArray& params);

}  // namespace td
