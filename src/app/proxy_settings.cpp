/*
 * Decides which dialog controls are enabled, reads the port text as a number, and writes the
 * settings into a TRPCClient.
 */
#include "app/proxy_settings.h"

#include "app/utf8_text.h"
#include "net/host_name.h"

namespace td {

ProxyControlStates proxyControlStates(bool useProxy, bool useAuthorization) {
  // Example: proxy unticked and authorization ticked give all three false; the authorization tick
  // is greyed out but keeps its state.
  return {useProxy, useProxy, useProxy && useAuthorization};
}

std::uint16_t parseProxyPort(const QString& text) {
  bool ok = false;
  // Base 10 only, so "0x50" fails, as does empty text.
  const int port = text.trimmed().toInt(&ok, 10);
  if (!ok || port < 0 || port > 65535) {
    throw EProxyPortError("'" + text.toStdString() +
                          "' is not a valid proxy port: enter a number from 0 to 65535.");
  }
  return static_cast<std::uint16_t>(port);
}

void applyProxySettings(const ProxySettings& settings, TRPCClient& client) {
  // Port and name are read before any setter runs, so a throw from either leaves the client
  // untouched.
  const std::uint16_t port = settings.useProxy ? parseProxyPort(settings.portText) : 0;
  const std::string name = settings.useProxy ? asciiHostName(toUtf8(settings.name)) : "";
  client.setProxyBasicAuthEnabled(false);
  client.setProxyName("");
  client.setProxyPort(0);
  client.setProxyBasicAuthUserName("");
  client.setProxyBasicAuthPassword("");
  if (!settings.useProxy) return;
  client.setProxyName(name);
  client.setProxyPort(port);
  if (!settings.useAuthorization) return;
  client.setProxyBasicAuthEnabled(true);
  client.setProxyBasicAuthUserName(toUtf8(settings.userName));
  client.setProxyBasicAuthPassword(toUtf8(settings.password));
}

}  // namespace td
