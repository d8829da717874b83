#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "xmlrpc/rpc_interfaces.h"

namespace td::tdrpc {

// A value as one JSON value: structs as objects in document order, base64 and dates as
// one-member objects naming their type, text as UTF-8.
nlohmann::ordered_json toJson(const IRpcCustomItem& value);

// A value as indented lines for people: "name: value" for struct members, "- value" for
// array items.
std::string toText(const IRpcCustomItem& value);

}  // namespace td::tdrpc
