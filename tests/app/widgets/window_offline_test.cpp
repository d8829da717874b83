// The main window without a key service: start-up against a closed port, the dongle number
// entry, Clear, the menus, the proxy dialog's confirmation, and replies no service would send.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "app/about_box.h"
#include "app/proxy_dialog.h"
#include "app/reachability_check.h"
#include "support/loopback_server.h"
#include "window_test_support.h"

using namespace td;
using td::test::WindowUnderTest;

class WindowOfflineTest : public QObject {
  Q_OBJECT

 private slots:
  void layoutMatchesTheDesign() {
    WindowUnderTest under(test::closedPort());
    TForm1& window = *under.window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Tandrel Key Configuration"));
    QCOMPARE(window.statusPanelText(1), QStringLiteral("Cannot reach Dongle Server"));
    QCOMPARE(window.statusPanelText(2), QString());
    QVERIFY(!window.DownloadAction()->isEnabled());
    QVERIFY(window.ClearAction()->isEnabled());
    QCOMPARE(window.DownloadAction()->statusTip(),
             QStringLiteral("Display Dongle Server configuration for this dongle"));
    QCOMPARE(window.NonTryoutListView()->count(), 32);
    QCOMPARE(window.TryoutListView()->count(), 32);
    QCOMPARE(window.DongleTypeListView()->count(), 8);
    QCOMPARE(window.width(), 587);
    QCOMPARE(window.height() - window.menuBar()->sizeHint().height(), 463);
    QStringList menus;
    for (QAction* menu : window.menuBar()->actions()) {
      QStringList entries;
      for (QAction* entry : menu->menu()->actions()) entries << entry->text();
      menus << menu->text() + ": " + entries.join(", ");
    }
    QCOMPARE(menus, QStringList({"File: Exit", "Proxy: Set Up Proxy Server Access",
                                 "Help: Documentation, www.tandrel.example, About"}));
    // Panel 2 must hold the widest key number.
    auto* keyPanel = window.statusBar()->findChild<QLabel*>(QStringLiteral("StatusPanel2"));
    QVERIFY(keyPanel->minimumWidth() >=
            keyPanel->fontMetrics().horizontalAdvance(QStringLiteral("Dongle #65535")));
  }

  void unreachableServiceAtStart() {
    WindowUnderTest under(test::closedPort());
    QVERIFY(under.start());
    const auto& shown = under.desktop.dialogs.shown;
    QCOMPARE(under.desktop.dialogs.kinds(), QStringList({"message", "error-help"}));
    QCOMPARE(shown[0].caption, QStringLiteral("Error"));
    QVERIFY(!shown[0].text.isEmpty());
    QCOMPARE(shown[0].checkWindowText, QStringLiteral("Checking for Internet access ....."));
    QCOMPARE(shown[1].text, ReachabilityCheck::unreachableMessage());
    QCOMPARE(shown[1].helpContext, 48);
    QVERIFY(shown[1].checkWindowText.isEmpty());  // the check window is gone by then
    for (const auto& box : shown) QVERIFY(!box.underBusyCursor);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    TForm1& window = *under.window;
    QCOMPARE(window.statusPanelText(1), QStringLiteral("Dongle Server Unavailable"));
    QVERIFY(!window.ServerReachable());
    QVERIFY(!window.DownloadAction()->isEnabled());
    QCOMPARE(window.TryoutListView()->item(31)->text(), QStringLiteral("..."));
    QCOMPARE(window.NonTryoutListView()->item(14)->text(), QStringLiteral("..."));
    QVERIFY(window.NonTryoutListView()->item(31)->text() != QStringLiteral("..."));

    // A valid number is shown but cannot enable Download while the server is unreachable.
    window.KeyNumberEdit()->setText(QStringLiteral("65535"));
    QTest::keyClick(window.KeyNumberEdit(), Qt::Key_Return);
    QCOMPARE(window.statusPanelText(2), QStringLiteral("Dongle #65535"));
    QVERIFY(!window.DownloadAction()->isEnabled());

    // Showing the window again (as restoring it from the task bar does) runs no new check.
    window.hide();
    window.show();
    QTest::qWait(100);
    QCOMPARE(shown.size(), std::size_t{2});
  }

  void verdictShowsUntilThePauseEnds() {
    WindowUnderTest under(test::closedPort());
    under.window->setVerdictPause(300);
    QStringList seen;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("InternetCheck") && widget->isVisible()) {
          const QString text = widget->findChild<QLabel*>(QStringLiteral("MsgLabel"))->text();
          if (!seen.contains(text)) seen << text;
        }
      }
    });
    watcher.start(20);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(under.start());
    QVERIFY(clock.elapsed() >= 300);
    QVERIFY2(seen.contains(QStringLiteral("Internet Access Unavailable!")),
             qPrintable(seen.join('|')));
  }

  void invalidDongleNumbersAreRefusedAndNothingIsSent() {
    test::LoopbackServer server(test::LoopbackServer::Script().expect("</methodCall>"));
    WindowUnderTest under(server.port());
    TForm1& window = *under.window;
    window.presetKeyNumber(12);
    QCOMPARE(window.statusPanelText(2), QStringLiteral("Dongle #12"));
    for (const char* text : {"70000", "", "-1", "4x"}) {
      under.desktop.dialogs.shown.clear();
      window.KeyNumberEdit()->setText(QString::fromLatin1(text));
      window.Download();
      QCOMPARE(under.desktop.dialogs.kinds(), QStringList{"error"});
      QCOMPARE(under.desktop.dialogs.shown[0].text, QString::fromLatin1(TForm1::kKeyNumberMessage));
      QCOMPARE(window.CurrentKeyNumber(), 12u);  // the last valid number stays current
      QCOMPARE(window.statusPanelText(2), QStringLiteral("Dongle #12"));
    }
    QCOMPARE(server.acceptedCount(), std::size_t{0});
  }

  void menusOpenHelpSiteAndAbout() {
    WindowUnderTest under(test::closedPort());
    TForm1& window = *under.window;
    QString aboutTitle;
    under.desktop.dialogs.onModal = [&](QDialog& dialog) {
      if (qobject_cast<TVersionAwareAbout*>(&dialog)) aboutTitle = dialog.windowTitle();
      return int(QDialog::Accepted);
    };
    window.setAboutExecutable(QStringLiteral(TD_APP_EXECUTABLE));
    auto trigger = [&](const QString& text) {
      for (QAction* menu : window.menuBar()->actions()) {
        for (QAction* entry : menu->menu()->actions()) {
          if (entry->text() == text) entry->trigger();
        }
      }
    };
    trigger(QStringLiteral("Documentation"));
    trigger(QStringLiteral("www.tandrel.example"));
    trigger(QStringLiteral("About"));
    QCOMPARE(under.desktop.help.opened,
             QStringList({"contents", QString::fromLatin1(TForm1::kSiteUrl)}));
    QCOMPARE(aboutTitle, QStringLiteral("Tandrel Key Configuration"));
  }

  void proxyConfirmationWritesTheClientAndChecksAgain() {
    WindowUnderTest under(test::closedPort());
    QVERIFY(under.start());
    TForm1& window = *under.window;
    auto& dialogs = under.desktop.dialogs;
    auto fill = [&](const char* port, int result) {
      dialogs.onModal = [=, &window](QDialog&) {
        TProxyDlg& dialog = window.ProxyDlg();
        if (!dialog.UseProxyServerCheckBox()->isChecked()) dialog.UseProxyServerCheckBox()->click();
        if (!dialog.AuthCheckBox()->isChecked()) dialog.AuthCheckBox()->click();
        dialog.ProxyNameLabeledEdit()->setText(QStringLiteral("proxy.example"));
        dialog.ProxyPortLabeledEdit()->setText(QString::fromLatin1(port));
        dialog.ProxyUserNameLabeledEdit()->setText(QStringLiteral("anna"));
        dialog.ProxyPasswordLabeledEdit()->setText(QStringLiteral("pw"));
        return result;
      };
    };

    // Cancel: the client keeps its settings, the dialog keeps what was typed.
    dialogs.shown.clear();
    fill("3128", QDialog::Rejected);
    window.SetUpProxy();
    QCOMPARE(window.RPCClient().getProxyName(), std::string());
    QVERIFY(dialogs.shown.empty());
    QCOMPARE(window.ProxyDlg().ProxyPortLabeledEdit()->text(), QStringLiteral("3128"));

    // A bad port: the error box, nothing written, no new check.
    fill("70000", QDialog::Accepted);
    window.SetUpProxy();
    QCOMPARE(dialogs.kinds(), QStringList{"error"});
    QVERIFY(dialogs.shown[0].text.contains(QStringLiteral("70000")));
    QCOMPARE(window.RPCClient().getProxyName(), std::string());
    QCOMPARE(window.RPCClient().getProxyPort(), 0);

    // OK: written, and the check runs again (and fails again here).
    dialogs.shown.clear();
    fill("3128", QDialog::Accepted);
    window.SetUpProxy();
    QCOMPARE(window.RPCClient().getProxyName(), std::string("proxy.example"));
    QCOMPARE(window.RPCClient().getProxyPort(), 3128);
    QVERIFY(window.RPCClient().getProxyBasicAuthEnabled());
    QCOMPARE(window.RPCClient().getProxyBasicAuthUserName(), std::string("anna"));
    QCOMPARE(dialogs.kinds(), QStringList({"message", "error-help"}));
    QCOMPARE(window.statusPanelText(1), QStringLiteral("Dongle Server Unavailable"));
  }
};

QTEST_MAIN(WindowOfflineTest)
#include "window_offline_test.moc"
