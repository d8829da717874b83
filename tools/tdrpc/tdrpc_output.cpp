#include "tdrpc/tdrpc_output.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/conversion.h"
#include "platform/utf8.h"
#include "xmlrpc/rpc_item.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td::tdrpc {
namespace {

using Json = nlohmann::ordered_json;

// The end of the piece of text that starts at `at`: kOutputPiece bytes on, moved back to the
// start of the character there, so that no character is cut in two.
std::size_t pieceEnd(std::string_view text, std::size_t at) {
  if (text.size() - at <= kOutputPiece) return text.size();
  std::size_t end = at + kOutputPiece;
  for (int back = 0; back < 3 && utf8::isContinuation(static_cast<unsigned char>(text[end]));
       ++back) {
    --end;
  }
  return end;
}

// Characters a terminal acts on instead of showing: C0 and C1 controls (and DEL), and the
// bidirectional overrides and isolates that reorder what follows them on the line.
bool drivesTerminal(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void appendUnicodeEscape(std::string& out, char32_t c) {
  constexpr char kHex[] = "0123456789abcdef";
  const char escape[] = {
      '\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
  out.append(escape, sizeof escape);
}

enum class Form { Readable, Json };

// One piece of text as it goes out: valid UTF-8, with what drives a terminal escaped as
// "\u001b"; in JSON also quotes and backslashes, and line feed and tab kept readable as
// "\n" and "\t". A sequence that is not UTF-8 becomes U+FFFD.
std::string escapedPiece(std::string_view text, Form form) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const utf8::Decoded sequence = utf8::decodeFront(text);
    const char32_t c = sequence.codePoint;
    if (c == utf8::kInvalid) {
      utf8::appendCodePoint(out, utf8::kReplacementCharacter);
    } else if (form == Form::Json && (c == '"' || c == '\\')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n' || c == '\t') {
      if (form == Form::Json) out += '\\';
      out += form == Form::Json ? (c == '\n' ? 'n' : 't') : static_cast<char>(c);
    } else if (drivesTerminal(c)) {
      appendUnicodeEscape(out, c);
    } else {
      out.append(text.data(), sequence.length);
    }
    text.remove_prefix(sequence.length);
  }
  return out;
}

void writePieces(std::ostream& out, std::string_view text, Form form) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = pieceEnd(text, at);
    const std::string piece = escapedPiece(text.substr(at, end - at), form);
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    at = end;
  }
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
      writeReadable(out, value.GetAsString());
      break;
    case dtDateTime:
      out << DateTimeToISO(value.GetAsDateTime());
      break;
    case dtBase64:
      out << "(base64) ";
      writeReadable(out, value.GetAsBase64Raw());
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

void writeReadable(std::ostream& out, std::string_view text) {
  writePieces(out, text, Form::Readable);
}

void writeJsonString(std::ostream& out, std::string_view text) {
  out << '"';
  writePieces(out, text, Form::Json);
  out << '"';
}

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
      writeReadable(out, open.members->GetKeyList()[static_cast<std::size_t>(index)]);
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
