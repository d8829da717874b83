#include "tdrpc/tdrpc_output.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/conversion.h"
#include "xml/char_conversion.h"
#include "xmlrpc/rpc_item.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td::tdrpc {
namespace {

using Json = nlohmann::ordered_json;

// Text goes out in pieces of this many bytes, so a long one is never converted whole.
constexpr std::size_t kPiece = 64 * 1024;

void writeUtf8(std::ostream& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    out << AnsiToUtf8(text.substr(at, kPiece));
  }
}

// A JSON string, escaped piece by piece: each piece converts to whole UTF-8 characters, so
// the escaped pieces join into the escaping of the whole.
void writeJsonString(std::ostream& out, std::string_view text) {
  out << '"';
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    const std::string quoted = Json(AnsiToUtf8(text.substr(at, kPiece))).dump();
    out.write(quoted.data() + 1, static_cast<std::streamsize>(quoted.size() - 2));
  }
  out << '"';
}

// An array or struct being written, and how far.
struct Open {
  const IRpcStruct* members = nullptr;
  const IRpcCustomArray* items = nullptr;
  int next = 0;
};

Open openOf(const IRpcCustomItem& value) {
  Open open;
  if (value.IsStruct()) open.members = value.GetAsStruct().get();
  if (value.IsArray()) open.items = value.GetAsArray().get();
  return open;
}

int countOf(const Open& open) {
  return open.members ? open.members->Count() : open.items->Count();
}

const IRpcCustomItem& itemOf(const Open& open, int index) {
  if (open.members) return *open.members->GetItems(index);
  return *open.items->GetItems(index);
}

void writeJsonScalar(std::ostream& out, const IRpcCustomItem& value) {
  switch (value.GetDataType()) {
    case dtInteger:
      out << value.GetAsInteger();
      break;
    case dtFloat:
      out << Json(value.GetAsFloat()).dump();
      break;
    case dtBoolean:
      out << (value.GetAsBoolean() ? "true" : "false");
      break;
    case dtString:
      writeJsonString(out, value.GetAsString());
      break;
    case dtDateTime:
      out << "{\"dateTime.iso8601\":\"" << DateTimeToISO(value.GetAsDateTime()) << "\"}";
      break;
    case dtBase64:
      out << "{\"base64\":";
      writeJsonString(out, value.GetAsBase64Raw());
      out << '}';
      break;
    default:
      out << "null";
      break;
  }
}

void writeTextScalar(std::ostream& out, const IRpcCustomItem& value) {
  switch (value.GetDataType()) {
    case dtInteger:
      out << value.GetAsInteger();
      break;
    case dtFloat:
      out << floatToStr(value.GetAsFloat());
      break;
    case dtBoolean:
      out << (value.GetAsBoolean() ? "true" : "false");
      break;
    case dtString:
      writeUtf8(out, value.GetAsString());
      break;
    case dtDateTime:
      out << DateTimeToISO(value.GetAsDateTime());
      break;
    case dtBase64:
      out << "(base64) ";
      writeUtf8(out, value.GetAsBase64Raw());
      break;
    default:
      out << "(no value)";
      break;
  }
}

// Indentation for a line at the given depth, with the depth named where it stops growing.
void indent(std::ostream& out, std::size_t depth) {
  static const std::string kBlanks(2 * kMaxIndentDepth, ' ');
  if (depth <= kMaxIndentDepth) {
    out.write(kBlanks.data(), static_cast<std::streamsize>(2 * depth));
    return;
  }
  out << kBlanks << "[depth " << depth << "] ";
}

}  // namespace

void writeJson(std::ostream& out, const IRpcCustomItem& value) {
  if (!value.IsStruct() && !value.IsArray()) {
    writeJsonScalar(out, value);
    return;
  }
  std::vector<Open> path{openOf(value)};
  // The keys written so far in each open struct: a JSON object keeps the first of a repeated
  // key, as a key lookup here would.
  std::vector<std::unordered_set<std::string_view>> keys(1);
  out << (path.back().members ? '{' : '[');
  while (!path.empty()) {
    Open& open = path.back();
    if (open.next == countOf(open)) {
      out << (open.members ? '}' : ']');
      path.pop_back();
      keys.pop_back();
      continue;
    }
    const int index = open.next++;
    if (open.members) {
      const std::string& key = open.members->GetKeyList()[static_cast<std::size_t>(index)];
      if (!keys.back().insert(key).second) continue;
      if (keys.back().size() > 1) out << ',';
      writeJsonString(out, key);
      out << ':';
    } else if (index > 0) {
      out << ',';
    }
    const IRpcCustomItem& item = itemOf(open, index);
    if (item.IsStruct() || item.IsArray()) {
      path.push_back(openOf(item));  // invalidates `open`
      keys.emplace_back();
      out << (path.back().members ? '{' : '[');
    } else {
      writeJsonScalar(out, item);
    }
  }
}

void writeText(std::ostream& out, const IRpcCustomItem& value) {
  if (!value.IsStruct() && !value.IsArray()) {
    writeTextScalar(out, value);
    out << '\n';
    return;
  }
  std::vector<Open> path{openOf(value)};
  while (!path.empty()) {
    Open& open = path.back();
    if (open.next == countOf(open)) {
      path.pop_back();
      continue;
    }
    const int index = open.next++;
    indent(out, path.size() - 1);
    if (open.members) {
      writeUtf8(out, open.members->GetKeyList()[static_cast<std::size_t>(index)]);
      out << ':';
    } else {
      out << '-';
    }
    const IRpcCustomItem& item = itemOf(open, index);
    if (item.IsStruct() || item.IsArray()) {
      out << '\n';
      path.push_back(openOf(item));  // invalidates `open`
    } else {
      out << ' ';
      writeTextScalar(out, item);
      out << '\n';
    }
  }
}

}  // namespace td::tdrpc
