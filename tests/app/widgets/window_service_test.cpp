// The main window against the demo key service (tools/keyservice and its keys.json), and
// against peers that answer garbage, hang up or stay silent.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/proxy_dialog.h"
#include "app/reachability_check.h"
#include "demo_key_service.h"
#include "support/loopback_server.h"
#include "window_test_support.h"

using namespace td;
using td::test::WindowUnderTest;

namespace {

// Collects the indices of rows whose Qt::UserRole data converts to true. The tests compare these
// lists with the bit positions expected for a key, so {0, 2} means only the first and third rows
// are marked.
QList<int> markedRows(const QListWidget* list) {
  QList<int> rows;
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->data(Qt::UserRole).toBool()) rows << row;
  }
  return rows;
}

// Both ends are included, so range(0, 31) gives 32 rows, 0 through 31. A first above last gives an
// empty list.
QList<int> range(int first, int last) {
  QList<int> rows;
  for (int row = first; row <= last; ++row) rows << row;
  return rows;
}

// One snapshot of what the window shows: four texts from the configuration display and the marked
// rows of the three list views. A whole screen can then be checked against one expected value.
struct Shown {
  QString version, visitors, hard, soft;
  QList<int> keyTypes, nonTryout, tryout;
};

// The window is cast to non-const only to call display(). The list views are read through the
// const reference.
Shown shownOn(const TForm1& window) {
  ConfigurationDisplay& display = const_cast<TForm1&>(window).display();
  return {display.tdVersion(),
          display.visitorLicenses(),
          display.hardLimit(),
          display.softLimit(),
          markedRows(window.DongleTypeListView()),
          markedRows(window.NonTryoutListView()),
          markedRows(window.TryoutListView())};
}

// Compares field by field so a failure names the differing field. A failing QCOMPARE returns from
// this helper only, so the calling test keeps running after a mismatch here.
void compareShown(const Shown& actual, const Shown& expected) {
  QCOMPARE(actual.version, expected.version);
  QCOMPARE(actual.visitors, expected.visitors);
  QCOMPARE(actual.hard, expected.hard);
  QCOMPARE(actual.soft, expected.soft);
  QCOMPARE(actual.keyTypes, expected.keyTypes);
  QCOMPARE(actual.nonTryout, expected.nonTryout);
  QCOMPARE(actual.tryout, expected.tryout);
}

// What key 1 shows after a download: version 7, 3 visitor licences, hard limit 10, soft limit 5,
// key type row 0, non-tryout rows 0 and 2, and all 32 tryout rows. The same values appear in the
// first row of downloadShowsTheRecord_data.
const Shown kKeyOne{"7", "3", "10", "5", {0}, {0, 2}, range(0, 31)};

}  // namespace

// Each slot builds its own WindowUnderTest. The slots share only the demo service started in
// initTestCase.
class WindowServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // A port of 0 means the service did not start. QSKIP in initTestCase skips every test of the
  // class.
  void initTestCase() {
    service_ = std::make_unique<test::DemoKeyService>();
    if (service_->port() == 0) QSKIP("the demo key service is not in this checkout");
  }

  // Download starts disabled. With key 1 preset, the start-up check alone loads the catalogues and
  // enables it, with no box shown and no override cursor left behind.
  void reachableServiceLoadsTheCatalogues() {
    WindowUnderTest under(service_->port(), 1, true);
    TForm1& window = *under.window;
    QVERIFY(!window.DownloadAction()->isEnabled());
    QVERIFY(under.start());
    QCOMPARE(under.desktop.dialogs.kinds(), QStringList());
    QCOMPARE(window.statusPanelText(1), QStringLiteral("Dongle Server Available"));
    QCOMPARE(window.statusPanelText(2), QStringLiteral("Dongle #1"));
    QVERIFY(window.ServerReachable());
    QVERIFY(window.DownloadAction()->isEnabled());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    // Rows follow caption positions. A missing or undefined caption shows "...", while an empty
    // string keeps an empty row in its place.
    const QListWidget* tryout = window.TryoutListView();
    QCOMPARE(tryout->item(0)->text(), QStringLiteral("Report designer"));
    QCOMPARE(tryout->item(2)->text(), QString::fromUtf8("Café layouts"));
    QCOMPARE(tryout->item(3)->text(), QStringLiteral("..."));  // "undefined" from the service too
    QCOMPARE(tryout->item(4)->text(), QString());  // written <string/>: kept in its place
    QCOMPARE(tryout->item(5)->text(), QStringLiteral("Scheduler"));
    QCOMPARE(tryout->item(8)->text(), QString::fromUtf8("€ currency pack"));
    QCOMPARE(tryout->item(10)->text(), QStringLiteral("..."));  // beyond the ten captions
    const QListWidget* nonTryout = window.NonTryoutListView();
    QCOMPARE(nonTryout->item(8)->text(), QStringLiteral("Error"));  // just a caption here
    QCOMPARE(nonTryout->item(30)->text(), QStringLiteral("Notes"));
    QCOMPARE(nonTryout->item(31)->text(), QStringLiteral("..."));  // the 33rd and 34th: no row
    // The last catalogue is the window's current struct.
    QVERIFY(window.CurrentRecord() && window.CurrentRecord()->Count() == 34);
  }

  // Each row pairs a key number with the version, soft limit and marked rows the window must show
  // after downloading it. An empty list means no row of that view is marked, e.g. key 2 marks no
  // tryout row.
  void downloadShowsTheRecord_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("soft");
    QTest::addColumn<QList<int>>("keyTypes");
    QTest::addColumn<QList<int>>("nonTryout");
    QTest::addColumn<QList<int>>("tryout");
    QTest::newRow("5 and all bits") << 1 << "7"
                                    << "5" << QList<int>{0} << QList<int>{0, 2} << range(0, 31);
    QTest::newRow("bit 31 and empty") << 2 << "6"
                                      << "0" << QList<int>{3} << QList<int>{31} << QList<int>{};
    QTest::newRow("abc and 12abc") << 3 << "8"
                                   << "25" << QList<int>{7} << QList<int>{} << QList<int>{2, 3};
    QTest::newRow("key type 9, 2^32 and -1") << 9 << "7"
                                             << "1" << QList<int>{} << range(0, 31) << QList<int>{};
    QTest::newRow("empty mask written <string/>")
        << 10 << "9"
        << "10" << QList<int>{4} << QList<int>{} << range(0, 9);
    // 65535 is the largest value of std::uint16_t, the type the key number is cast to below.
    QTest::newRow("blanks and plus") << 65535 << "9"
                                     << "500" << QList<int>{2} << range(0, 11) << range(0, 9);
    QTest::newRow("international names")
        << 21 << "9"
        << "4" << QList<int>{0} << range(12, 21) << QList<int>{2, 8};
  }

  // The key is preset, so start() loads the catalogues and only the download is triggered. Success
  // is one information box with help context 27, shown after the busy cursor has gone.
  void downloadShowsTheRecord() {
    QFETCH(int, key);
    QFETCH(QString, version);
    QFETCH(QString, soft);
    QFETCH(QList<int>, keyTypes);
    QFETCH(QList<int>, nonTryout);
    QFETCH(QList<int>, tryout);
    WindowUnderTest under(service_->port(), static_cast<std::uint16_t>(key), true);
    QVERIFY(under.start());
    TForm1& window = *under.window;
    QVERIFY(under.run([&] { window.DownloadAction()->trigger(); }));

    QCOMPARE(under.desktop.dialogs.kinds(), QStringList{"information"});
    const auto& box = under.desktop.dialogs.shown[0];
    QCOMPARE(box.text, QString::fromLatin1(TForm1::kDownloadedMessage));
    QCOMPARE(box.helpContext, 27);
    QVERIFY(!box.underBusyCursor);
    QCOMPARE(window.statusPanelText(2), QStringLiteral("Dongle #%1").arg(key));
    const Shown shown = shownOn(window);
    QCOMPARE(shown.version, version);
    QCOMPARE(shown.soft, soft);
    QCOMPARE(shown.keyTypes, keyTypes);
    QCOMPARE(shown.nonTryout, nonTryout);
    QCOMPARE(shown.tryout, tryout);
    QVERIFY(window.DownloadAction()->isEnabled());
  }

  // Names in many scripts, one with a four-byte character and one with a combining accent,
  // each in the row of its bit, as the service wrote it.
  void internationalNamesShowAsWritten() {
    WindowUnderTest under(service_->port(), 21, true);
    QVERIFY(under.start());
    TForm1& window = *under.window;
    QVERIFY(under.run([&] { window.Download(); }));
    const QStringList names = {QString::fromUtf8("Zażółć gęślą"),
                               QString::fromUtf8("Šablony"),
                               QString::fromUtf8("Рабочие процессы"),
                               QString::fromUtf8("Φόρμες"),
                               QString::fromUtf8("バーコード"),
                               QString::fromUtf8("文字识别"),
                               QString::fromUtf8("التوقيعات"),
                               QString::fromUtf8("הצפנה"),
                               QString::fromUtf8("Compression \xF0\x9F\x93\xA6"),
                               QString::fromUtf8("Re\xCC\x81sume\xCC\x81 builder")};
    // Rows 12 to 21 hold the ten names; the "international names" data row expects range(12, 21)
    // as well. Each row must be marked as well as captioned.
    const QListWidget* nonTryout = window.NonTryoutListView();
    for (int index = 0; index < names.size(); ++index) {
      const QListWidgetItem* row = nonTryout->item(12 + index);
      QCOMPARE(row->text(), names[index]);
      QVERIFY(row->data(Qt::UserRole).toBool());
    }
    QCOMPARE(window.TryoutListView()->item(8)->text(), QString::fromUtf8("€ currency pack"));
  }

  // Each message is the exact text of the single error box expected for that key.
  void failedDownloadKeepsWhatWasShown_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("fault") << 4 << "Key 4 has been withdrawn by the maker";
    QTest::newRow("fault in Cyrillic") << 22 << QString::fromUtf8("Ключ 22 отозван производителем");
    QTest::newRow("Error member") << 5 << "Key 5 has expired";
    QTest::newRow("ERROR member") << 6 << "KEY 6 IS NOT REGISTERED";
    QTest::newRow("array") << 7 << "Wrong returned data format";
    QTest::newRow("unknown key") << 1234 << "Key 1234 is not known to the Dongle Server";
  }

  // Key 1 is downloaded first so there is something to keep. Clearing the recorded boxes limits
  // the later check to the failing download. The display must still equal kKeyOne, while the
  // status panel already names the new key.
  void failedDownloadKeepsWhatWasShown() {
    QFETCH(int, key);
    QFETCH(QString, message);
    WindowUnderTest under(service_->port(), 1, true);
    QVERIFY(under.start());
    TForm1& window = *under.window;
    QVERIFY(under.run([&] { window.Download(); }));
    auto& dialogs = under.desktop.dialogs;
    dialogs.shown.clear();

    window.KeyNumberEdit()->setText(QString::number(key));
    QVERIFY(under.run([&] { window.Download(); }));
    QCOMPARE(dialogs.kinds(), QStringList{"error"});  // no information box after a failure
    QCOMPARE(dialogs.shown[0].text, message);
    QVERIFY(!dialogs.shown[0].underBusyCursor);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    compareShown(shownOn(window), kKeyOne);
    QVERIFY(window.DownloadAction()->isEnabled());
    QCOMPARE(window.statusPanelText(2), QStringLiteral("Dongle #%1").arg(key));
  }

  // Key 8 stops at softlimit with an error. The members read before it replace key 1's values
  // (version 5, 2 visitors, hard limit 4). The soft limit and marked rows still compare equal to
  // key 1's.
  void recordMissingAMemberShowsThoseBeforeIt() {
    WindowUnderTest under(service_->port(), 1, true);
    QVERIFY(under.start());
    TForm1& window = *under.window;
    QVERIFY(under.run([&] { window.Download(); }));
    under.desktop.dialogs.shown.clear();
    window.KeyNumberEdit()->setText(QStringLiteral("8"));
    QVERIFY(under.run([&] { window.Download(); }));
    QCOMPARE(under.desktop.dialogs.kinds(), QStringList{"error"});
    QCOMPARE(under.desktop.dialogs.shown[0].text, QStringLiteral("Key [softlimit] not found"));
    compareShown(shownOn(window), {"5", "2", "4", "5", {0}, {0, 2}, range(0, 31)});
  }

  // Clear sets the four texts and the tryout count to "0" and unmarks every row. Captions, the
  // current record and the enabled Download all remain.
  void clearAfterDownloadKeepsDownloadAndCaptions() {
    WindowUnderTest under(service_->port(), 65535, true);
    QVERIFY(under.start());
    TForm1& window = *under.window;
    QVERIFY(under.run([&] { window.Download(); }));
    window.ClearAction()->trigger();
    compareShown(shownOn(window), {"0", "0", "0", "0", {}, {}, {}});
    QCOMPARE(window.display().tryoutCount(), QStringLiteral("0"));
    QCOMPARE(window.TryoutListView()->item(0)->text(), QStringLiteral("Report designer"));
    QVERIFY(window.DownloadAction()->isEnabled());
    QVERIFY(window.CurrentRecord());
  }

  // Without a preset key, Download starts disabled. Return in the key edit obtains key 2 and
  // enables Download without the test waiting on workFinished.
  void enterObtainsTheKeyAndEnablesDownload() {
    WindowUnderTest under(service_->port());
    QVERIFY(under.start());
    TForm1& window = *under.window;
    QVERIFY(!window.DownloadAction()->isEnabled());
    window.KeyNumberEdit()->setText(QStringLiteral("2"));
    QTest::keyClick(window.KeyNumberEdit(), Qt::Key_Return);
    QCOMPARE(window.statusPanelText(2), QStringLiteral("Dongle #2"));
    QVERIFY(window.DownloadAction()->isEnabled());
  }

  // Typing goes to whatever widget has focus once the window is active, so the digits reach the
  // key edit only if it holds the initial focus.
  void downloadWithTheKeyboardAlone() {
    WindowUnderTest under(service_->port());
    QVERIFY(under.start());
    TForm1& window = *under.window;
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("65535"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(window.statusPanelText(2), QStringLiteral("Dongle #65535"));
    // Alt+D reaches Download by its letter.
    QVERIFY(under.run(
        [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier); }));
    QCOMPARE(under.desktop.dialogs.kinds(), QStringList{"information"});
    QCOMPARE(window.display().hardLimit(), QStringLiteral("1000"));

    // Enter on the focused Download button downloads again.
    under.desktop.dialogs.shown.clear();
    // Clearing first ensures the hard limit of 1000 checked below comes from the second download,
    // not the first.
    window.ClearAction()->trigger();
    QTest::keyClick(window.KeyNumberEdit(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.DownloadButton());
    QVERIFY(under.run([&] { QTest::keyClick(window.DownloadButton(), Qt::Key_Return); }));
    QCOMPARE(under.desktop.dialogs.kinds(), QStringList{"information"});
    QCOMPARE(window.display().hardLimit(), QStringLiteral("1000"));
  }

  // onModal answers the proxy dialog: it ticks the proxy box, points it at a closed loopback port
  // and accepts. The confirmation then probes through that port and fails, even though the
  // start-up check had passed.
  void proxyConfirmationChecksAgainEvenAfterAPass() {
    WindowUnderTest under(service_->port(), 1, true);
    QVERIFY(under.start());
    TForm1& window = *under.window;
    // Nothing listens on this port, so any connection through it is refused.
    const int deadProxy = test::closedPort();
    under.desktop.dialogs.onModal = [&](QDialog&) {
      TProxyDlg& dialog = window.ProxyDlg();
      dialog.UseProxyServerCheckBox()->click();
      dialog.ProxyNameLabeledEdit()->setText(QStringLiteral("127.0.0.1"));
      dialog.ProxyPortLabeledEdit()->setText(QString::number(deadProxy));
      return int(QDialog::Accepted);
    };
    QVERIFY(under.run([&] { window.SetUpProxy(); }));
    // The probe went through the dead proxy instead of trusting the earlier pass.
    QCOMPARE(under.desktop.dialogs.kinds(), QStringList({"message", "error-help"}));
    QCOMPARE(window.statusPanelText(1), QStringLiteral("Dongle Server Unavailable"));
    QVERIFY(window.DownloadAction()->isEnabled());  // nothing disables it again

    // Without the proxy the next confirmation reaches the service again.
    under.desktop.dialogs.shown.clear();
    // This click toggles the box the first answer ticked, so the proxy is dropped. The name read
    // back afterwards is empty.
    under.desktop.dialogs.onModal = [&](QDialog&) {
      window.ProxyDlg().UseProxyServerCheckBox()->click();
      return int(QDialog::Accepted);
    };
    QVERIFY(under.run([&] { window.SetUpProxy(); }));
    QCOMPARE(under.desktop.dialogs.kinds(), QStringList());
    QCOMPARE(window.statusPanelText(1), QStringLiteral("Dongle Server Available"));
    QCOMPARE(window.RPCClient().getProxyName(), std::string());
  }

  // The integer kind selects the branch of the switch in the test below.
  void peersThatMisbehaveLeaveTheWindowUsable_data() {
    using test::LoopbackServer;
    QTest::addColumn<int>("kind");
    QTest::newRow("HTML page") << 0;
    QTest::newRow("empty body") << 1;
    QTest::newRow("hangs up") << 2;
    QTest::newRow("stays silent") << 3;
    QTest::newRow("truncated XML") << 4;
  }

  // Each peer waits for the end of a request, then answers according to kind. The window has no
  // preset key, so only the start-up check runs. It must end with a message box and a help error
  // box, the Unavailable status and no override cursor.
  void peersThatMisbehaveLeaveTheWindowUsable() {
    using test::LoopbackServer;
    QFETCH(int, kind);
    // A valid 200 header with an XML content type, so each failure comes from the body or the
    // connection, not the status line.
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n";
    LoopbackServer::Script script = LoopbackServer::Script().expect("</methodCall>");
    switch (kind) {
      case 0:
        script.send(head + "<html><body>Maintenance</body></html>");
        break;
      case 1:
        script.send(head);
        break;
      case 2:
        script.end(LoopbackServer::Ending::Reset);
        break;
      case 3:
        script.end(LoopbackServer::Ending::Hold);
        break;
      case 4:
        // The body stops inside an unclosed struct member.
        script.send(
            head + "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member>");
        break;
    }
    LoopbackServer peer(script);
    WindowUnderTest under(peer.port());
    // At 500 ms, the Hold case fails long before kHangGuardMs ends the wait.
    under.window->RPCClient().setReadTimeout(500);  // ends the silent peer
    QVERIFY(under.start());
    QCOMPARE(under.desktop.dialogs.kinds(), QStringList({"message", "error-help"}));
    QVERIFY(!under.desktop.dialogs.shown[0].text.isEmpty());
    QCOMPARE(under.window->statusPanelText(1), QStringLiteral("Dongle Server Unavailable"));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  // Stops the demo service once every slot has run.
  void cleanupTestCase() { service_.reset(); }

 private:
  // Shared by every slot; created in initTestCase.
  std::unique_ptr<test::DemoKeyService> service_;
};

QTEST_MAIN(WindowServiceTest)
#include "window_service_test.moc"
