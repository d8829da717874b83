#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/app_images.h"
#include "app/busy_cursor.h"
#include "app/command_line.h"
#include "app/dialogs.h"
#include "app/help_system.h"
#include "app/main_window.h"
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

// Qt aborts when its window-system platform finds no display; platforms such as "offscreen"
// need none.
bool displayAvailable() {
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value != nullptr ? value : "");
  };
  const std::string_view platform = variable("QT_QPA_PLATFORM");
  const bool windowSystem =
      platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
  return !windowSystem || !variable("DISPLAY").empty() || !variable("WAYLAND_DISPLAY").empty();
}

}  // namespace

int main(int argc, char** argv) {
  td::CommandLine commandLine;
  try {
    commandLine = td::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const td::EUsageError& error) {
    std::cerr << "tandrel-keys: " << error.what() << "\nTry 'tandrel-keys --help'.\n";
    return 2;
  }
  if (commandLine.help) {
    std::cout << td::usageText();
    return 0;
  }
  if (commandLine.version) return printVersion();
  if (!displayAvailable()) {
    std::cerr << "no display: set DISPLAY or run it from a desktop session\n";
    return 2;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tandrel-keys"));
  QApplication::setWindowIcon(td::windowIcon());
  td::BrowserHelp help;
  td::OverrideCursor cursor;
  td::QtDialogs dialogs(nullptr, help);
  td::TForm1 window({dialogs, help, cursor});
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
