#pragma once

#include <chrono>
#include <memory>

#include "app/system_proxy.h"

namespace td {

// The system's proxy through libproxy: the proxy variables, GNOME's and KDE's settings and
// PAC files (the last three through libproxy's plugins, without which it answers "direct").
// Which way the desktop is set (by hand or automatically) is read beside it, for the source
// line: GNOME's through GSettings, KDE's from its kioslaverc.
//
// libproxy waits without end for a PAC server that accepts and never answers, so each lookup
// runs on a thread of its own that nobody waits for beyond the limit (or abandon()): the
// caller then has no answer, which means a direct connection, and the thread ends alone.
// By default a PAC server gets as long as the key service gets for its reply.
class LibproxyDiscovery : public IProxyDiscovery {
 public:
  explicit LibproxyDiscovery(std::chrono::milliseconds limit = std::chrono::seconds(30));
  ~LibproxyDiscovery() override;

  ProxyLookup lookUp(const std::string& url) override;
  void abandon() override;

 private:
  struct Waiting;

  std::chrono::milliseconds limit_;
  // Shared with the lookups' threads, which may outlive this object.
  std::shared_ptr<Waiting> waiting_;
};

}  // namespace td
