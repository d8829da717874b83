#include "tdrpc/tdrpc_output.h"

#include "platform/conversion.h"
#include "xml/char_conversion.h"
#include "xmlrpc/rpc_item.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td::tdrpc {
namespace {

using Json = nlohmann::ordered_json;

std::string scalarText(const IRpcCustomItem& value) {
  switch (value.GetDataType()) {
    case dtInteger:
      return std::to_string(value.GetAsInteger());
    case dtFloat:
      return floatToStr(value.GetAsFloat());
    case dtBoolean:
      return value.GetAsBoolean() ? "true" : "false";
    case dtString:
      return AnsiToUtf8(value.GetAsString());
    case dtDateTime:
      return DateTimeToISO(value.GetAsDateTime());
    case dtBase64:
      return "(base64) " + value.GetAsBase64Raw();
    default:
      return "(no value)";
  }
}

void appendText(std::string& out, const IRpcCustomItem& value, int depth);

void appendChild(std::string& out, const std::string& label, const IRpcCustomItem& value,
                 int depth) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += label;
  if (value.IsStruct() || value.IsArray()) {
    out += "\n";
    appendText(out, value, depth + 1);
  } else {
    out += " " + scalarText(value) + "\n";
  }
}

void appendText(std::string& out, const IRpcCustomItem& value, int depth) {
  if (value.IsStruct()) {
    const RpcStructPtr members = value.GetAsStruct();
    for (int i = 0; i < members->Count(); ++i) {
      appendChild(out, AnsiToUtf8(members->GetKeyList()[static_cast<std::size_t>(i)]) + ":",
                  *members->GetItems(i), depth);
    }
  } else if (value.IsArray()) {
    const RpcArrayPtr items = value.GetAsArray();
    for (int i = 0; i < items->Count(); ++i) appendChild(out, "-", *items->GetItems(i), depth);
  } else {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += scalarText(value) + "\n";
  }
}

}  // namespace

Json toJson(const IRpcCustomItem& value) {
  switch (value.GetDataType()) {
    case dtInteger:
      return value.GetAsInteger();
    case dtFloat:
      return value.GetAsFloat();
    case dtBoolean:
      return value.GetAsBoolean();
    case dtString:
      return AnsiToUtf8(value.GetAsString());
    case dtDateTime:
      return Json{{"dateTime.iso8601", DateTimeToISO(value.GetAsDateTime())}};
    case dtBase64:
      return Json{{"base64", value.GetAsBase64Raw()}};
    case dtStruct: {
      Json object = Json::object();
      const RpcStructPtr members = value.GetAsStruct();
      for (int i = 0; i < members->Count(); ++i) {
        // Keys may repeat; a JSON object keeps the first, as a key lookup here would.
        const std::string key = AnsiToUtf8(members->GetKeyList()[static_cast<std::size_t>(i)]);
        if (!object.contains(key)) object[key] = toJson(*members->GetItems(i));
      }
      return object;
    }
    case dtArray: {
      Json array = Json::array();
      const RpcArrayPtr items = value.GetAsArray();
      for (int i = 0; i < items->Count(); ++i) array.push_back(toJson(*items->GetItems(i)));
      return array;
    }
    default:
      return nullptr;
  }
}

std::string toText(const IRpcCustomItem& value) {
  std::string out;
  appendText(out, value, 0);
  return out;
}

}  // namespace td::tdrpc
