#pragma once

#include "app/system_proxy.h"

namespace td {

// The system's proxy through libproxy: the proxy variables, GNOME's and KDE's settings and
// PAC files (the last three through libproxy's plugins, without which it answers "direct").
// Which way the desktop is set (by hand or automatically) is read beside it, for the source
// line: GNOME's through GSettings, KDE's from its kioslaverc.
class LibproxyDiscovery : public IProxyDiscovery {
 public:
  ProxyLookup lookUp(const std::string& url) override;
};

}  // namespace td
