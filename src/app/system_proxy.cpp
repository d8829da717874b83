/*
 * Turns a system proxy lookup into one usable HTTP proxy, describes it for the dialog's top line,
 * and writes it into a TRPCClient. chooseSystemProxy goes through the lookup's entries with
 * httpProxyOf and labels the result through sourceOf. systemProxyLine and typedProxyLine turn that
 * result into text, and applySystemProxy copies it into the client. SystemProxyState keeps the
 * latest result and gives out the PAC failure notice only once.
 */
#include "app/system_proxy.h"

#include <QByteArray>
#include <QUrl>

#include "app/utf8_text.h"
#include "http/service_url.h"

namespace td {
namespace {

// Decodes %XX escapes; for example "a%40b" becomes "a@b".
std::string percentDecoded(std::string_view text) {
  return QUrl::fromPercentEncoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())))
      .toStdString();
}

// "http://[user[:password]@]host[:port][/]"; nothing when the entry is no usable http proxy.
std::optional<SystemProxy> httpProxyOf(std::string_view entry) {
  constexpr std::string_view scheme = "http://";
  if (!entry.starts_with(scheme)) return std::nullopt;
  std::string_view rest = entry.substr(scheme.size());
  SystemProxy proxy;
  // The authority ends at the first '/', '?' or '#'. Searching only inside it keeps an '@' in a
  // path from being read as user info.
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  // rfind takes the last '@', so for "u:p@ss@host" the user info is "u:p@ss".
  const std::size_t at = rest.substr(0, authorityEnd).rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userInfo = rest.substr(0, at);
    // Only the first colon splits the user info; any later colons stay in the password.
    const std::size_t colon = userInfo.find(':');
    proxy.userName = percentDecoded(userInfo.substr(0, colon));
    if (colon != std::string_view::npos)
      proxy.password = percentDecoded(userInfo.substr(colon + 1));
    rest = rest.substr(at + 1);
  }
  try {
    // The user info is removed first, and what remains is parsed with the scheme in front; any
    // parse error makes the entry unusable.
    const ServiceUrl url = parseServiceUrl(std::string(scheme) + std::string(rest), "/");
    proxy.host = url.host;
    proxy.port = static_cast<std::uint16_t>(url.port);
  } catch (const EServiceUrl&) {
    return std::nullopt;
  }
  return proxy;
}

ProxySource sourceOf(const ProxyLookup& lookup) {
  // A manual desktop setting always counts as the desktop. An automatic one is marked failed when
  // the lookup gave no answer.
  switch (lookup.desktopMode) {
    case DesktopProxyMode::Automatic:
      return lookup.answered ? ProxySource::Automatic : ProxySource::AutomaticFailed;
    case DesktopProxyMode::Manual:
      return ProxySource::Desktop;
    case DesktopProxyMode::None:
    case DesktopProxyMode::Unknown:
      break;
  }
  // With no desktop setting, a set variable counts as the environment; otherwise the desktop is
  // given.
  return lookup.environmentProxy ? ProxySource::Environment : ProxySource::Desktop;
}

QString hostAndPort(const SystemProxy& proxy) {
  const QString host = fromUtf8(proxy.host);
  // A host with a colon gets brackets, so "::1" with port 3128 shows as "[::1]:3128".
  return (host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host) +
         QStringLiteral(":%1").arg(proxy.port);
}

}  // namespace

SystemProxy chooseSystemProxy(const ProxyLookup& lookup) {
  SystemProxy chosen;
  if (lookup.answered) {
    for (const std::string& entry : lookup.proxies) {
      // A direct entry ahead of every http one means connect directly, so the entries after it are
      // not looked at.
      if (entry.starts_with("direct://")) break;
      if (std::optional<SystemProxy> proxy = httpProxyOf(entry)) {
        chosen = *proxy;
        break;
      }
    }
  }
  const ProxySource source = sourceOf(lookup);
  // A direct answer keeps the failure visible, but nothing else needs a source.
  chosen.source =
      !chosen.direct() || source == ProxySource::AutomaticFailed ? source : ProxySource::Direct;
  return chosen;
}

QString systemProxyLine(const SystemProxy& proxy) {
  // Checked before direct(), since a failed PAC run also leaves the host empty.
  if (proxy.source == ProxySource::AutomaticFailed) {
    return QStringLiteral(
        "No proxy: direct connection\n(the automatic configuration (PAC) could not be run)");
  }
  if (proxy.direct()) return QStringLiteral("No proxy: direct connection");
  QString from;
  switch (proxy.source) {
    case ProxySource::Environment:
      from = QStringLiteral("the environment");
      break;
    case ProxySource::Automatic:
      from = QStringLiteral("the automatic configuration (PAC)");
      break;
    // The desktop source ends up here; a direct proxy has already returned above.
    default:
      from = QStringLiteral("the desktop settings");
      break;
  }
  return QStringLiteral("System proxy %1, from %2").arg(hostAndPort(proxy), from);
}

QString typedProxyLine(const SystemProxy& system) {
  return QStringLiteral("The proxy typed below is in use; the system's:\n%1")
      .arg(systemProxyLine(system));
}

void applySystemProxy(const SystemProxy& proxy, TRPCClient& client) {
  // For a direct proxy the host is empty and the port 0, so the client's proxy and its credentials
  // are all cleared.
  client.setProxyBasicAuthEnabled(!proxy.direct() && !proxy.userName.empty());
  client.setProxyName(proxy.host);
  client.setProxyPort(proxy.port);
  client.setProxyBasicAuthUserName(proxy.direct() ? "" : proxy.userName);
  client.setProxyBasicAuthPassword(proxy.direct() ? "" : proxy.password);
}

std::string serviceUrlOf(const TRPCClient& client) {
  std::string host = client.getHostName();
  // Brackets keep an IPv6 address apart from the port's colon.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return (client.getSSLEnabled() ? "https://" : "http://") + host + ":" +
         std::to_string(client.getHostPort()) + client.getEndPoint();
}

std::optional<QString> SystemProxyState::update(const SystemProxy& proxy) {
  current_ = proxy;
  lookedUp_ = true;
  // Only the first AutomaticFailed returns the notice. Later failures and other sources return
  // nothing, but current_ is still updated.
  if (proxy.source != ProxySource::AutomaticFailed || failureReported_) return std::nullopt;
  failureReported_ = true;
  return QStringLiteral(
      "The desktop's automatic proxy configuration (PAC) could not be run; the program "
      "connects directly.");
}

}  // namespace td
