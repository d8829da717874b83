#pragma once

#include <cstddef>
#include <ostream>

#include "xmlrpc/rpc_interfaces.h"

namespace td::tdrpc {

// Both forms are written to the stream as the value is walked, with no copy of the whole
// output and no recursion, so their memory does not grow with the value's size or depth.

// A value as one JSON value: structs as objects in document order (of repeated keys the
// first), base64 and dates as one-member objects naming their type, text as UTF-8.
void writeJson(std::ostream& out, const IRpcCustomItem& value);

// Nesting levels the text form indents; lines deeper than this stay at this indentation and
// begin with "[depth N] " instead.
constexpr std::size_t kMaxIndentDepth = 32;

// A value as indented lines for people: "name: value" for struct members, "- value" for
// array items, two blanks per level of nesting.
void writeText(std::ostream& out, const IRpcCustomItem& value);

}  // namespace td::tdrpc
