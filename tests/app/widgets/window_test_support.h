#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "fake_desktop.h"
#include "xmlrpc/rpc_struct.h"

namespace td::test {

// Long enough for any machine: a wait that ends here means the program hangs.
inline constexpr int kHangGuardMs = 60000;

// A loopback port with nobody listening: bound once to learn a free number, then closed.
inline int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A key record with one count for every count member, the key type and one mask for both
// feature lists.
inline std::shared_ptr<TRpcStruct> recordOf(std::int32_t count, int keyType, const char* mask) {
  auto record = std::make_shared<TRpcStruct>();
  record->AddItem("keyno", 1);
  for (const char* member : {"tdmajorversion", "visitorlicensecount", "hardlimit", "softlimit"}) {
    record->AddItem(member, count);
  }
  record->AddItem("keytype", keyType);
  record->AddItem("nontryoutfeatures", mask);
  record->AddItem("tryoutfeatures", mask);
  return record;
}

// A main window on fake boxes, pointed at a service on 127.0.0.1, its verdict pause short.
struct WindowUnderTest {
  explicit WindowUnderTest(int port, std::uint16_t keyNumber = 0, bool presetKey = false,
                           IProxyDiscovery* proxyDiscovery = nullptr,
                           ProxyMemory* proxyMemory = nullptr)
      : window(std::make_unique<TForm1>(DesktopServices{
            desktop.dialogs, desktop.help, desktop.cursor, proxyDiscovery, proxyMemory})) {
    TRPCClient& client = window->RPCClient();
    client.setHostName("127.0.0.1");
    client.setHostPort(port);
    client.setReadTimeout(5000);
    client.setConnectTimeout(5000);
    window->setVerdictPause(30);
    if (presetKey) window->presetKeyNumber(keyNumber);
  }

  // Shows the window and waits for its start-up check to end.
  bool start() {
    QSignalSpy finished(window.get(), &TForm1::startupCheckFinished);
    window->show();
    return finished.wait(kHangGuardMs);
  }

  // Does what a user would to start calls (an action, a key; a button's letter presses it
  // a moment later) and waits until they have ended and their boxes have been answered.
  bool run(const std::function<void()>& action) {
    QSignalSpy finished(window.get(), &TForm1::workFinished);
    action();
    return finished.count() > 0 || finished.wait(kHangGuardMs);
  }

  FakeDesktop desktop;
  std::unique_ptr<TForm1> window;
};

}  // namespace td::test
