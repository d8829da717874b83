#include "tdrpc/tdrpc_arguments.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "net/host_name.h"
#include "net/protocol_text.h"
#include "net/stack.h"
#include "platform/ascii.h"
#include "platform/conversion.h"
#include "platform/utf8.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_struct.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td::tdrpc {
namespace {

using Json = nlohmann::ordered_json;

int parsePort(std::string_view text, std::string_view context) {
  const std::optional<int> port = ascii::parsePort(text);
  if (!port || *port == 0) {
    throw UsageError("bad port \"" + std::string(text) + "\" in " + std::string(context));
  }
  return *port;
}

std::int32_t parseInt(std::string_view text, std::string_view parameter) {
  const auto value = ParseDecimal(text);
  if (text.empty() || !value || *value < INT32_MIN || *value > INT32_MAX) {
    throw UsageError("parameter \"" + std::string(parameter) + "\": \"" + std::string(text) +
                     "\" is not a 32-bit integer");
  }
  return static_cast<std::int32_t>(*value);
}

double parseDouble(std::string_view text, std::string_view parameter) {
  const auto value = tryStrToFloat(text);
  if (!value || text.empty() || ascii::isSpaceOrControlOrDelete(text.front()) ||
      ascii::isSpaceOrControlOrDelete(text.back())) {
    throw UsageError("parameter \"" + std::string(parameter) + "\": \"" + std::string(text) +
                     "\" is not a number");
  }
  return *value;
}

DateTime parseDateTime(std::string_view text, std::string_view parameter) {
  bool shaped = text.size() == 17 && text[8] == 'T' && text[11] == ':' && text[14] == ':';
  for (std::size_t i = 0; shaped && i < text.size(); ++i) {
    if (i != 8 && i != 11 && i != 14 && (text[i] < '0' || text[i] > '9')) shaped = false;
  }
  try {
    if (shaped) return IsoToDateTime(text);
  } catch (const Exception&) {
  }
  throw UsageError("parameter \"" + std::string(parameter) + "\": \"" + std::string(text) +
                   "\" is not a date-time YYYYMMDDTHH:MM:SS");
}

void checkBase64(std::string_view text, std::string_view parameter) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t padding = 0;
  bool valid = text.size() % 4 == 0;
  for (std::size_t i = 0; valid && i < text.size(); ++i) {
    if (text[i] == '=') {
      ++padding;
    } else if (padding > 0 || kAlphabet.find(text[i]) == std::string_view::npos) {
      valid = false;
    }
  }
  if (!valid || padding > 2) {
    throw UsageError("parameter \"" + std::string(parameter) + "\": \"" + std::string(text) +
                     "\" is not base64 text");
  }
}

// A JSON value as an XML-RPC item, added through `add`.
struct JsonValue {
  std::string_view parameter;

  template <typename Container, typename... Key>
  void add(Container& container, const Json& value, Key... key) const {
    switch (value.type()) {
      case Json::value_t::null:
        throw UsageError("parameter \"" + std::string(parameter) +
                         "\": JSON null has no XML-RPC type");
      case Json::value_t::boolean:
        container.AddItem(key..., value.get<bool>());
        return;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
        container.AddItem(key..., parseInt(value.dump(), parameter));
        return;
      case Json::value_t::number_float:
        container.AddItem(key..., value.get<double>());
        return;
      case Json::value_t::string:
        container.AddItem(key...,
                          std::string_view(checkedUtf8(value.get<std::string>(), parameter)));
        return;
      case Json::value_t::array:
        container.AddItem(key..., RpcArrayPtr(array(value)));
        return;
      case Json::value_t::object:
        addObject(container, value, key...);
        return;
      default:
        throw UsageError("parameter \"" + std::string(parameter) + "\": unsupported JSON value");
    }
  }

  template <typename Container, typename... Key>
  void addObject(Container& container, const Json& value, Key... key) const {
    if (value.size() == 1 && value.contains("base64") && value["base64"].is_string()) {
      const std::string text = value["base64"].get<std::string>();
      checkBase64(text, parameter);
      container.AddItemBase64Raw(key..., text);
      return;
    }
    if (value.size() == 1 && value.contains("dateTime.iso8601") &&
        value["dateTime.iso8601"].is_string()) {
      container.AddItemDateTime(
          key..., parseDateTime(value["dateTime.iso8601"].get<std::string>(), parameter));
      return;
    }
    container.AddItem(key..., RpcStructPtr(structure(value)));
  }

  std::shared_ptr<TRpcArray> array(const Json& value) const {
    auto result = std::make_shared<TRpcArray>();
    for (const Json& element : value) add(*result, element);
    return result;
  }

  std::shared_ptr<TRpcStruct> structure(const Json& value) const {
    auto result = std::make_shared<TRpcStruct>();
    for (const auto& [name, member] : value.items()) {
      const std::string key = checkedUtf8(name, parameter);
      add(*result, member, std::string_view(key));
    }
    return result;
  }
};

// Lets a JSON value be added straight to the pending call as a parameter.
struct ClientAsContainer {
  TRPCClient& client;
  void AddItem(bool value) { client.addParam(value); }
  void AddItem(std::int32_t value) { client.addParam(value); }
  void AddItem(double value) { client.addParam(value); }
  void AddItem(std::string_view text) { client.addParam(text); }
  void AddItem(RpcArrayPtr value) { client.addParam(std::move(value)); }
  void AddItem(RpcStructPtr value) { client.addParam(std::move(value)); }
  void AddItemBase64Raw(std::string_view text) { client.addParamBase64Raw(text); }
  void AddItemDateTime(DateTime value) { client.addParamDateTime(value); }
};

}  // namespace

ServiceUrl parseServiceUrl(std::string_view url) {
  try {
    return td::parseServiceUrl(url, "/");
  } catch (const EServiceUrl& error) {
    const std::string quoted = "the URL \"" + std::string(url) + "\"";
    switch (error.fault()) {
      case ServiceUrlFault::BlankOrControl:
        throw UsageError(quoted + " holds a blank or a control character");
      case ServiceUrlFault::Scheme:
        throw UsageError(quoted + " must start with http:// or https://");
      case ServiceUrlFault::UserInfo:
        throw UsageError("the URL must not carry user info; use --user and --password");
      case ServiceUrlFault::NoHost:
        throw UsageError(quoted + " has no host");
      case ServiceUrlFault::BadAddress:
        throw UsageError(quoted + " has no IPv6 address in its brackets");
      case ServiceUrlFault::HostName:
        throw UsageError(error.hostNameFault());
      case ServiceUrlFault::Port:
        break;
    }
    throw UsageError("bad port \"" + error.portText() + "\" in " + std::string(url));
  }
}

HostPort parseHostPort(std::string_view text) {
  const auto refuse = [text]() -> UsageError {
    return UsageError("--proxy wants HOST:PORT or [IPv6 address]:PORT, not \"" + std::string(text) +
                      "\"");
  };
  HostPort result;
  std::size_t portStart = 0;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':' ||
        !TIdStack::IsIPv6(text.substr(1, close - 1))) {
      throw refuse();
    }
    result.host = text.substr(1, close - 1);
    portStart = close + 2;
  } else {
    const std::size_t colon = text.find(':');
    // "::1:3128" could be an address without a port as well as "::1" with one; "p:31:28" is
    // a name with a bad port.
    const bool addressLike =
        text.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
    if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos &&
        addressLike) {
      throw UsageError("--proxy \"" + std::string(text) +
                       "\": an IPv6 address goes in brackets, as in [::1]:3128");
    }
    if (colon == std::string_view::npos || colon == 0) throw refuse();
    result.host = text.substr(0, colon);
    portStart = colon + 1;
  }
  result.port = parsePort(text.substr(portStart), text);
  if (std::any_of(result.host.begin(), result.host.end(), ascii::isSpaceOrControlOrDelete)) {
    throw UsageError("the proxy host holds a blank or a control character");
  }
  try {
    result.host = asciiHostName(result.host);
  } catch (const EIdHostName& error) {
    throw UsageError(std::string("--proxy: ") + error.what());
  }
  return result;
}

std::string checkedUtf8(std::string_view text, std::string_view what) {
  if (!utf8::isValid(text)) {
    throw UsageError("\"" + std::string(what) + "\" is not valid UTF-8 text");
  }
  return std::string(text);
}

bool isValidMethodName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' || c == '/';
    if (!allowed) return false;
  }
  return true;
}

void addParameter(TRPCClient& client, std::string_view parameter) {
  if (parameter.size() < 2 || parameter[1] != '/') {
    throw UsageError("parameter \"" + std::string(parameter) + "\" must look like TYPE/VALUE");
  }
  const std::string_view value = parameter.substr(2);
  switch (parameter[0]) {
    case 'i':
      client.addParam(parseInt(value, parameter));
      return;
    case 's':
      client.addParam(std::string_view(checkedUtf8(value, parameter)));
      return;
    case 'b':
      if (value != "t" && value != "f") {
        throw UsageError("parameter \"" + std::string(parameter) + "\": a boolean is b/t or b/f");
      }
      client.addParam(value == "t");
      return;
    case 'd':
      client.addParam(parseDouble(value, parameter));
      return;
    case 't':
      client.addParamDateTime(parseDateTime(value, parameter));
      return;
    case '6':
      checkBase64(value, parameter);
      client.addParamBase64Raw(value);
      return;
    case 'j': {
      Json json;
      try {
        json = Json::parse(value);
      } catch (const Json::exception& error) {
        throw UsageError("parameter \"" + std::string(parameter) +
                         "\" is not JSON: " + error.what());
      }
      ClientAsContainer container{client};
      JsonValue{parameter}.add(container, json);
      return;
    }
    default:
      throw UsageError("parameter \"" + std::string(parameter) +
                       "\" has an unknown type; use i, s, b, d, t, 6 or j");
  }
}

int parseSeconds(std::string_view seconds, std::string_view option) {
  const auto bad = [&] {
    return UsageError(std::string(option) + " wants seconds greater than 0 and at most " +
                      std::to_string(kMaxSeconds) + ", not \"" + std::string(seconds) + "\"");
  };
  const std::size_t point = seconds.find('.');
  const std::string_view whole = seconds.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : seconds.substr(point + 1);
  const bool digitsOnly = std::all_of(whole.begin(), whole.end(), ascii::isDigit) &&
                          std::all_of(fraction.begin(), fraction.end(), ascii::isDigit);
  if (!digitsOnly || (whole.empty() && fraction.empty())) throw bad();
  const auto wholeSeconds =
      whole.empty() ? std::optional<std::int64_t>(0) : ascii::parseDecimal(whole, 0, kMaxSeconds);
  if (!wholeSeconds) throw bad();
  // Thousandths count as they are; any smaller part rounds up to the next millisecond.
  std::int64_t milliseconds = *wholeSeconds * 1000;
  int scale = 100;
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    if (i < 3) {
      milliseconds += (fraction[i] - '0') * scale;
      scale /= 10;
    } else if (fraction[i] != '0') {
      ++milliseconds;
      break;
    }
  }
  if (milliseconds <= 0 || milliseconds > std::int64_t{kMaxSeconds} * 1000) {
    throw bad();
  }
  return static_cast<int>(milliseconds);
}

}  // namespace td::tdrpc
