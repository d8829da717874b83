#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xmlrpc/rpc_client.h"

namespace td {

// How the desktop is set to find its proxy, as far as the program can read it.
enum class DesktopProxyMode { Unknown, None, Manual, Automatic };

// One answer of the system's proxy discovery for one URL.
struct ProxyLookup {
  // False when the discovery gave no answer at all, as it does for a PAC file that fails to
  // run.
  bool answered = false;
  // In order of preference: "direct://", "http://[user:password@]host:port", "socks://...".
  std::vector<std::string> proxies;
  DesktopProxyMode desktopMode = DesktopProxyMode::Unknown;
  // A proxy variable (https_proxy, http_proxy, ...) is set for the URL's scheme.
  bool environmentProxy = false;
};

// Where the proxy in use came from.
enum class ProxySource { Direct, Environment, Desktop, Automatic, AutomaticFailed };

// The system's proxy for the service: none (a direct connection) or an HTTP proxy.
struct SystemProxy {
  ProxySource source = ProxySource::Direct;
  std::string host;
  std::uint16_t port = 0;
  std::string userName;
  std::string password;

  bool direct() const { return host.empty(); }
};

// Finds the system's proxy for a URL: the environment, the desktop's settings, PAC files.
// A lookup may take a while (a PAC file is fetched and run), so it runs off the UI thread.
class IProxyDiscovery {
 public:
  virtual ~IProxyDiscovery() = default;
  virtual ProxyLookup lookUp(const std::string& url) = 0;
  // Makes the lookup in progress, and every later one, return at once with no answer: the
  // program is ending. Called from another thread than the lookup's.
  virtual void abandon() = 0;
};

// The first http:// proxy of the answer, else a direct connection; user name and password
// in the proxy's URL are percent-decoded. Entries this program cannot use (socks://, a
// malformed URL) are passed over. The source is the desktop's automatic configuration or its
// settings when it has either, else the environment when a variable is set.
SystemProxy chooseSystemProxy(const ProxyLookup& lookup);

// The proxy dialog's line about the system's proxy: "System proxy 10.0.0.5:3128, from the
// desktop settings", "No proxy: direct connection", ...
QString systemProxyLine(const SystemProxy& proxy);

// The dialog's lines when a proxy is typed: the typed one replaces the system's, which is
// named below it.
QString typedProxyLine(const SystemProxy& system);

// Writes the system's proxy into the client's proxy properties, replacing what was there.
void applySystemProxy(const SystemProxy& proxy, TRPCClient& client);

// The URL the discovery is asked about: the client's service.
std::string serviceUrlOf(const TRPCClient& client);

// The proxy of the last lookup, and the notice of a failed automatic configuration, given
// once per run however often the lookup fails again.
class SystemProxyState {
 public:
  const SystemProxy& current() const { return current_; }
  bool lookedUp() const { return lookedUp_; }
  // Takes a new lookup's proxy; returns the notice when it is the first failure to run the
  // automatic configuration.
  std::optional<QString> update(const SystemProxy& proxy);

 private:
  SystemProxy current_;
  bool lookedUp_ = false;
  bool failureReported_ = false;
};

}  // namespace td
