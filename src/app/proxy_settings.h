#pragma once

#include <QString>
#include <cstdint>

#include "platform/exception.h"
#include "xmlrpc/rpc_client.h"

namespace td {

// A proxy port that is no number from 0 to 65535.
class EProxyPortError : public Exception {
 public:
  using Exception::Exception;
};

// What the proxy dialog holds: ticks and texts as the user left them.
struct ProxySettings {
  bool useProxy = false;
  QString name;
  QString portText;
  bool useAuthorization = false;
  QString userName;
  QString password;
  // "Remember these settings": keep them for the next start.
  bool remember = false;
};

// Which of the dialog's controls take input for the given ticks. The authorization tick
// keeps its state while the proxy tick is cleared; the credentials follow both ticks.
struct ProxyControlStates {
  bool nameAndPort = false;
  bool authorization = false;
  bool credentials = false;
};
ProxyControlStates proxyControlStates(bool useProxy, bool useAuthorization);

// The port as a number; raises EProxyPortError for text that is not a decimal number (an
// empty one included; blanks around it are allowed) or lies outside 0 to 65535.
std::uint16_t parseProxyPort(const QString& text);

// Writes the settings into the client's proxy properties: all are cleared first, then set
// from the dialog when "Use Proxy Server" is ticked, with credentials only when "Use
// Authorization" is ticked too. Credentials go out as UTF-8; a name typed in Unicode goes out
// in its ASCII form. Port and name are read before anything is written, so a bad port raises
// EProxyPortError, a name with no ASCII form EIdHostName, and the client stays as it was.
void applyProxySettings(const ProxySettings& settings, TRPCClient& client);

}  // namespace td
