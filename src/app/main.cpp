#include <QApplication>
#include <QSettings>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_images.h"
#include "app/busy_cursor.h"
#include "app/command_line.h"
#include "app/dialogs.h"
#include "app/help_system.h"
#include "app/keychain_store.h"
#include "app/libproxy_discovery.h"
#include "app/main_window.h"
#include "app/proxy_memory.h"
#include "app/termination_signal.h"
#include "app/version_info.h"
#include "xml/char_conversion.h"

namespace {

// --help and --version need no display, so they are answered before Qt starts.
int printVersion() {
  const td::VersionRecord record = td::readVersionRecord("/proc/self/exe");
  if (!record.valid) {
    std::cerr << "tandrel-keys: this executable carries no version information\n";
    return 1;
  }
  std::cout << td::AnsiToUtf8(record.productName) << " " << td::AnsiToUtf8(record.productVersion)
            << "\n";
  return 0;
}

constexpr const char* kNoDisplayMessage =
    "no display: set DISPLAY or run it from a desktop session\n";

// Qt aborts when its window-system platform finds no display; platforms such as "offscreen"
// need none.
bool displayAvailable(const std::string& platform) {
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value != nullptr ? value : "");
  };
  const bool windowSystem =
      platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
  return !windowSystem || !variable("DISPLAY").empty() || !variable("WAYLAND_DISPLAY").empty();
}

// While the application object starts: a display that is named but does not answer makes
// the platform plugin fail, and Qt would abort with its own many lines. The user gets the
// same one line and status as for no display at all.
QtMessageHandler qtMessages = nullptr;
bool displayRefused = false;

void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("could not connect to display"))) {
    displayRefused = true;
    return;
  }
  if (displayRefused) {
    // What follows is Qt's account of the failed plugin, then its abort.
    if (type != QtFatalMsg) return;
    std::cerr << kNoDisplayMessage << std::flush;
    std::_Exit(2);
  }
  if (qtMessages != nullptr) {
    qtMessages(type, context, text);
  } else {
    std::cerr << text.toStdString() << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  td::CommandLine commandLine;
  td::SplitArguments arguments;
  try {
    arguments = td::splitQtArguments(std::vector<std::string>(argv + 1, argv + argc));
    commandLine = td::parseCommandLine(arguments.own);
  } catch (const td::EUsageError& error) {
    std::cerr << "tandrel-keys: " << error.what() << "\nTry 'tandrel-keys --help'.\n";
    return 2;
  }
  if (commandLine.help) {
    std::cout << td::usageText();
    return 0;
  }
  if (commandLine.version) return printVersion();
  if (!displayAvailable(td::chosenPlatform(arguments.qt, std::getenv("QT_QPA_PLATFORM")))) {
    std::cerr << kNoDisplayMessage;
    return 2;
  }

  // Qt's own options reach the application object; the program has read the rest.
  std::vector<char*> qtArgv{argv[0]};
  for (std::string& argument : arguments.qt) qtArgv.push_back(argument.data());
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArgv.size()) - 1;
  qtMessages = qInstallMessageHandler(startupMessages);
  QApplication application(qtArgc, qtArgv.data());
  qInstallMessageHandler(qtMessages);
  QApplication::setApplicationName(QStringLiteral("tandrel-keys"));
  QApplication::setWindowIcon(td::windowIcon());
  td::BrowserHelp help;
  td::OverrideCursor cursor;
  td::QtDialogs dialogs(nullptr, help);
  // Remembered proxy settings: the file is written only when the user asks.
  const std::unique_ptr<QSettings> settingsFile = td::openProgramSettings();
  td::KeychainStore secrets;
  td::ProxyMemory proxyMemory(*settingsFile, secrets);
  td::LibproxyDiscovery proxyDiscovery;
  td::TForm1 window({dialogs, help, cursor, &proxyDiscovery, &proxyMemory});
  dialogs.setParent(&window);

  if (commandLine.service) {
    td::TRPCClient& client = window.RPCClient();
    client.setHostName(commandLine.service->host);
    client.setHostPort(commandLine.service->port);
    client.setEndPoint(commandLine.service->endPoint);
    client.setSSLEnabled(commandLine.service->https);
  }
  if (commandLine.keyNumber) window.presetKeyNumber(*commandLine.keyNumber);

  // SIGTERM closes every window, open dialogs included (closing the main window aborts a call
  // in progress), so the program ends through the normal exit path.
  td::TerminationSignal termination;
  QObject::connect(&termination, &td::TerminationSignal::terminationRequested, &application, [] {
    QApplication::closeAllWindows();
    QCoreApplication::quit();
  });

  window.show();
  try {
    return QApplication::exec();
  } catch (const std::exception& error) {
    std::cerr << "tandrel-keys: " << error.what() << "\n";
    return 1;
  }
}
