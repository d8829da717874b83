#include "app/proxy_settings.h"

#include "app/code_page_text.h"

namespace td {

ProxyControlStates proxyControlStates(bool useProxy, bool useAuthorization) {
  return {useProxy, useProxy, useProxy && useAuthorization};
}

std::uint16_t parseProxyPort(const QString& text) {
  bool ok = false;
  const int port = text.trimmed().toInt(&ok, 10);
  if (!ok || port < 0 || port > 65535) {
    throw EProxyPortError("'" + text.toStdString() +
                          "' is not a valid proxy port: enter a number from 0 to 65535.");
  }
  return static_cast<std::uint16_t>(port);
}

void applyProxySettings(const ProxySettings& settings, TRPCClient& client) {
  const std::uint16_t port = settings.useProxy ? parseProxyPort(settings.portText) : 0;
  client.setProxyBasicAuthEnabled(false);
  client.setProxyName("");
  client.setProxyPort(0);
  client.setProxyBasicAuthUserName("");
  client.setProxyBasicAuthPassword("");
  if (!settings.useProxy) return;
  client.setProxyName(toCodePage(settings.name));
  client.setProxyPort(port);
  if (!settings.useAuthorization) return;
  client.setProxyBasicAuthEnabled(true);
  client.setProxyBasicAuthUserName(toCodePage(settings.userName));
  client.setProxyBasicAuthPassword(toCodePage(settings.password));
}

}  // namespace td
