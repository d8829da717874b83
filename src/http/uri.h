#pragma once

#include <string>
#include <string_view>

#include "net/transport_exception.h"

namespace td {

class EIdURIException : public EIdException {
 public:
  using EIdException::EIdException;
};

// Splits a URI text into its parts and joins parts into a URI text. It cuts and joins only:
// no percent-coding, no validation. Backslashes count as slashes. The authority ends at the
// first "/", "?" or "#"; a host in brackets is an IPv6 address, kept in Host without them.
class TIdURI {
 public:
  TIdURI() = default;
  explicit TIdURI(std::string_view text);

  // Splitting never fails; every part may come out empty.
  void SetFullText(std::string_view text);
  // The composed text without credentials and fragment; the stored text becomes the one
  // with both. Raises like Compose.
  std::string FullText();
  // Raises EIdURIException "Protocol field is empty" or "Host field is empty".
  std::string Compose(bool includeCredentials, bool includeFragment) const;

  // Turns every backslash into a slash.
  static void NormalizeSlashes(std::string& text);
  // The host as a URL or a Host header writes it: an IPv6 address (a host with a ":") in
  // brackets, any other host, or one in brackets already, unchanged.
  static std::string HostInUrl(std::string_view host);

  std::string Protocol;
  std::string UserName;
  std::string Password;
  std::string Host;
  std::string Port;
  std::string Path;
  std::string FileName;
  std::string Query;
  std::string Fragment;

 private:
  void splitHostAndPort(std::string_view authority);

  std::string fullText_;
};

}  // namespace td
