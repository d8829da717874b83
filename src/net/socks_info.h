#pragma once

#include <string>

namespace td {

enum class TIdSocksVersion { svNoSocks, svSocks4, svSocks4A, svSocks5 };

// Settings of a SOCKS proxy. The transport connects directly when Version is svNoSocks and
// refuses to connect otherwise (EIdSocksError): no SOCKS negotiation is built.
struct TIdSocksInfo {
  bool Authentication = false;
  std::string Host;
  std::string Password;
  int Port = 1080;
  std::string Username;
  TIdSocksVersion Version = TIdSocksVersion::svNoSocks;
};

}  // namespace td
