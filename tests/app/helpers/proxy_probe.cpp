// The program's proxy logic without its window, for the tests that start it as a process in
// surroundings of their own (a desktop's settings, a PAC server, a secret service on a
// private bus). Each run is one start of the program:
//   proxy_probe lookup URL [LIMIT_MS]             the system's proxy line for URL
//   proxy_probe remember HOST PORT USER PASSWORD  "Remember these settings" with these
//   proxy_probe load                              what the next start finds
//   proxy_probe forget                            "Forget"
//   proxy_probe check SERVICE_URL [ROOT_PEM]      the start-up check: remembered settings,
//                                                 else the system's proxy, then the probe
#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/key_service.h"
#include "app/keychain_store.h"
#include "app/libproxy_discovery.h"
#include "app/proxy_memory.h"
#include "app/system_proxy.h"
#include "app/utf8_text.h"
#include "http/service_url.h"

namespace {

using namespace td;

int check(const std::optional<ProxySettings>& remembered, const std::string& serviceUrl,
          const std::string& rootFile) {
  TRPCClient client;
  applyStartupSettings(client);
  const ServiceUrl url = parseServiceUrl(serviceUrl, kServiceEndPoint);
  client.setHostName(url.host);
  client.setHostPort(url.port);
  client.setEndPoint(url.endPoint);
  client.setSSLEnabled(url.https);
  if (!rootFile.empty()) client.setSSLRootCertFile(rootFile);
  if (remembered && remembered->useProxy) {
    applyProxySettings(*remembered, client);
    std::cout << "remembered proxy " << client.getProxyName() << ":" << client.getProxyPort()
              << "\n";
  } else {
    LibproxyDiscovery discovery;
    const SystemProxy proxy = chooseSystemProxy(discovery.lookUp(serviceUrlOf(client)));
    applySystemProxy(proxy, client);
    std::cout << toUtf8(systemProxyLine(proxy)) << "\n";
  }
  try {
    KeyService(client).probe();
  } catch (const std::exception& error) {
    std::cout << "unreachable: " << error.what() << "\n";
    return 1;
  }
  std::cout << "reachable\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tandrel-keys"));
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  const QString command = arguments.value(0);
  if (command == QLatin1String("lookup") && (arguments.size() == 2 || arguments.size() == 3)) {
    LibproxyDiscovery discovery(std::chrono::milliseconds(arguments.value(2, "30000").toInt()));
    std::cout << toUtf8(systemProxyLine(
                     chooseSystemProxy(discovery.lookUp(arguments[1].toStdString()))))
              << "\n";
    return 0;
  }

  const std::unique_ptr<QSettings> file = openProgramSettings();
  KeychainStore store;
  ProxyMemory memory(*file, store);
  int status = 2;
  const auto finish = [&](int code) {
    status = code;
    QCoreApplication::exit(code);
  };
  const auto report = [&](bool complete, const QString& note) {
    std::cout << toUtf8(note) << "\n";
    finish(complete ? 0 : 1);
  };
  if (command == QLatin1String("remember") && arguments.size() == 5) {
    const ProxySettings settings{true,         arguments[1], arguments[2], true,
                                 arguments[3], arguments[4], true};
    QTimer::singleShot(0, [&, settings] { memory.remember(settings, report); });
  } else if (command == QLatin1String("forget") && arguments.size() == 1) {
    QTimer::singleShot(0, [&] { memory.forget(report); });
  } else if (command == QLatin1String("load") && arguments.size() == 1) {
    QTimer::singleShot(0, [&] {
      memory.load([&](const std::optional<ProxySettings>& settings, const QString& note) {
        if (settings) {
          std::cout << "host=" << toUtf8(settings->name) << "\nport=" << toUtf8(settings->portText)
                    << "\nuser=" << toUtf8(settings->userName)
                    << "\npassword=" << toUtf8(settings->password) << "\n";
        }
        std::cout << "note=" << toUtf8(note) << "\n";
        finish(settings ? 0 : 1);
      });
    });
  } else if (command == QLatin1String("check") &&
             (arguments.size() == 2 || arguments.size() == 3)) {
    QTimer::singleShot(0, [&] {
      memory.load([&](const std::optional<ProxySettings>& settings, const QString& note) {
        if (!note.isEmpty()) std::cout << toUtf8(note) << "\n";
        finish(check(settings, arguments[1].toStdString(), arguments.value(2).toStdString()));
      });
    });
  } else {
    std::cerr
        << "usage: proxy_probe lookup URL [LIMIT_MS] | remember HOST PORT USER PASSWORD | load | "
           "forget | check SERVICE_URL [ROOT_PEM]\n";
    return 2;
  }
  QCoreApplication::exec();
  return status;
}
