#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

#include "xmlrpc/rpc_interfaces.h"

namespace td::tdrpc {

// Both forms are written to the stream as the value is walked, with no copy of the whole
// output and no recursion, so their memory does not grow with the value's size or depth.

// Text is written in pieces of this many bytes at most, each ending on a character boundary,
// so that a long text is never copied whole.
constexpr std::size_t kOutputPiece = 64 * 1024;

// Text for people, as UTF-8: control characters other than line feed and tab, and the
// bidirectional overrides and isolates (U+202A to U+202E, U+2066 to U+2069), are shown as
// "\u001b", so that a server cannot drive the terminal.
void writeReadable(std::ostream& out, std::string_view text);

// Text as one JSON string, escaped as writeJson escapes it.
void writeJsonString(std::ostream& out, std::string_view text);

// A value as one JSON value: structs as objects in document order (of repeated keys the
// first), base64 and dates as one-member objects naming their type, text as UTF-8 with the
// same characters escaped as in the readable form.
void writeJson(std::ostream& out, const IRpcCustomItem& value);

// Nesting levels the text form indents; lines deeper than this stay at this indentation and
// begin with "[depth N] " instead.
constexpr std::size_t kMaxIndentDepth = 32;

// A value as indented lines for people: "name: value" for struct members, "- value" for
// array items, two blanks per level of nesting.
void writeText(std::ostream& out, const IRpcCustomItem& value);

}  // namespace td::tdrpc
