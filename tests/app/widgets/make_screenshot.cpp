// Draws the README's picture: the main window after a Download from the demo key service.
// Run by scripts/screenshot.sh under Xvfb: make_screenshot PORT KEY OUT.png
#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>

#include "app/main_window.h"
#include "fake_desktop.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_screenshot PORT KEY OUT.png\n");
    return 2;
  }
  td::test::FakeDesktop desktop;
  td::TForm1 window({desktop.dialogs, desktop.help, desktop.cursor});
  window.RPCClient().setHostName("127.0.0.1");
  window.RPCClient().setHostPort(QString::fromLatin1(argv[1]).toInt());
  window.presetKeyNumber(static_cast<std::uint16_t>(QString::fromLatin1(argv[2]).toUInt()));
  QSignalSpy checked(&window, &td::TForm1::startupCheckFinished);
  window.show();
  if (!checked.wait(30000) || !window.ServerReachable()) {
    std::fprintf(stderr, "make_screenshot: the key service was not reached\n");
    return 1;
  }
  QSignalSpy downloaded(&window, &td::TForm1::workFinished);
  window.Download();
  if (!downloaded.wait(30000)) {
    std::fprintf(stderr, "make_screenshot: the Download did not finish\n");
    return 1;
  }
  QTest::qWait(300);  // let the window paint
  const QPixmap picture = window.screen()->grabWindow(window.winId());
  return picture.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
