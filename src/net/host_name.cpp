/*
 * Converts a host name to its ASCII form through libidn2, passing pure-ASCII names straight
 * through.
 */
#include "net/host_name.h"

#include <idn2.h>

#include <cstdint>
#include <memory>

#include "platform/utf8.h"

namespace td {
namespace {

struct FreeWithIdn2 {
  void operator()(char* text) const { idn2_free(text); }
};

}  // namespace

std::string asciiHostName(std::string_view host) {
  // An all-ASCII name is returned untouched, so no IDNA check applies to it.
  if (utf8::asciiPrefixLength(host) == host.size()) return std::string(host);
  const std::string quoted = "The host name \"" + std::string(host) + "\"";
  if (!utf8::isValid(host)) throw EIdHostName(quoted + " is not valid UTF-8 text");
  const std::string input(host);
  char* converted = nullptr;
  const int status = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()),
                                    reinterpret_cast<std::uint8_t**>(&converted),
                                    IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  // Owned before the status check, so the buffer is released on both the success and the error
  // path.
  const std::unique_ptr<char, FreeWithIdn2> owned(converted);
  if (status != IDN2_OK) {
    throw EIdHostName(quoted + " has no international (IDNA 2008) form: " + idn2_strerror(status));
  }
  return std::string(owned.get());
}

}  // namespace td
