// The proxy dialog's line about the proxy in use, and remembered settings, in the main
// window: the system's proxy from a stand-in discovery, the password in a stand-in store.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>

#include "app/fake_secret_store.h"
#include "app/proxy_dialog.h"
#include "app/proxy_memory.h"
#include "window_test_support.h"

using namespace td;
using td::test::WindowUnderTest;

namespace {

// Answers every lookup alike, and notes the URLs it was asked about (on the worker). A
// hanging one answers only when abandoned, as a PAC server that never answers would leave
// the lookup.
class FakeDiscovery : public IProxyDiscovery {
 public:
  // Every lookup that does not hang returns this same answer.
  explicit FakeDiscovery(ProxyLookup answer, bool hang = false)
      : answer_(std::move(answer)), hang_(hang) {}
  // Each URL is recorded, and waiters are woken, under one mutex. A lookup that does not hang
  // returns the answer at once. A hanging one waits up to kHangGuardMs for abandon(), records
  // whether abandon came in time, and then returns an empty ProxyLookup.
  ProxyLookup lookUp(const std::string& url) override {
    std::unique_lock lock(mutex_);
    urls_.push_back(url);
    changed_.notify_all();
    if (!hang_) return answer_;
    abandonedInTime_ = changed_.wait_for(lock, std::chrono::milliseconds(test::kHangGuardMs),
                                         [this] { return abandoned_; });
    return {};
  }
  // Setting the flag under the same mutex, then notifying, wakes a lookUp already waiting in
  // wait_for.
  void abandon() override {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
  }
  // A copy is returned under the lock, because lookUp may append on the worker at the same moment.
  std::vector<std::string> urls() {
    const std::lock_guard lock(mutex_);
    return urls_;
  }
  bool abandonedInTime() {
    const std::lock_guard lock(mutex_);
    return abandonedInTime_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  ProxyLookup answer_;
  bool hang_;
  bool abandoned_ = false;
  bool abandonedInTime_ = false;
  std::vector<std::string> urls_;
};

// Builds the host:port form in which the dialog's line shows a proxy.
QString loopbackProxy(int port) {
  return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Fills the dialog as a user would, and confirms it.
void typeProxy(TProxyDlg& dialog, int port, bool remember) {
  // Because click() toggles, each tick is clicked only when its state differs from the one wanted;
  // clicking twice would untick it again.
  if (!dialog.UseProxyServerCheckBox()->isChecked()) dialog.UseProxyServerCheckBox()->click();
  if (!dialog.AuthCheckBox()->isChecked()) dialog.AuthCheckBox()->click();
  dialog.ProxyNameLabeledEdit()->setText(QStringLiteral("127.0.0.1"));
  dialog.ProxyPortLabeledEdit()->setText(QString::number(port));
  dialog.ProxyUserNameLabeledEdit()->setText(QStringLiteral("anna"));
  dialog.ProxyPasswordLabeledEdit()->setText(QStringLiteral("pw-4711"));
  if (dialog.RememberCheckBox()->isChecked() != remember) dialog.RememberCheckBox()->click();
}

// A missing file yields an empty array, so contains() checks on it are false.
QByteArray contentsOf(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class SystemProxyWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Discovery answers with a manual system proxy on a closed port. Before start(), the line says
  // nothing was looked up. The startup check then looks up the service URL once, ending in
  // /tdkeys/xmlserver.php, and the client takes the system proxy's host and port.
  void theCheckGoesTheSystemsWayUntilAProxyIsTyped() {
    const int systemPort = test::closedPort();
    FakeDiscovery discovery({true,
                             {"http://127.0.0.1:" + std::to_string(systemPort)},
                             DesktopProxyMode::Manual,
                             false});
    const int servicePort = test::closedPort();
    WindowUnderTest under(servicePort, 0, false, &discovery);
    TProxyDlg& dialog = under.window->ProxyDlg();
    QCOMPARE(dialog.SourceLabel()->text(), QStringLiteral("System proxy: not looked up yet"));
    QVERIFY(under.start());
    TRPCClient& client = under.window->RPCClient();
    QCOMPARE(discovery.urls(),
             std::vector<std::string>{"http://127.0.0.1:" + std::to_string(servicePort) +
                                      "/tdkeys/xmlserver.php"});
    QCOMPARE(client.getProxyName(), std::string("127.0.0.1"));
    QCOMPARE(client.getProxyPort(), systemPort);
    const QString systemLine =
        QStringLiteral("System proxy %1, from the desktop settings").arg(loopbackProxy(systemPort));
    QCOMPARE(dialog.SourceLabel()->text(), systemLine);

    // A typed proxy replaces the system's, in the line while it is ticked and in the calls.
    const int typedPort = test::closedPort();
    QString lineWhileTyped;
    // onModal stands in for the user: it fills the dialog while it is "open", notes the line shown
    // at that moment, and accepts.
    under.desktop.dialogs.onModal = [&](QDialog&) {
      typeProxy(dialog, typedPort, false);
      lineWhileTyped = dialog.SourceLabel()->text();
      return QDialog::Accepted;
    };
    QVERIFY(under.run([&] { under.window->SetUpProxy(); }));
    QCOMPARE(lineWhileTyped,
             QStringLiteral("The proxy typed below is in use; the system's:\n") + systemLine);
    QCOMPARE(client.getProxyPort(), typedPort);
    // A typed proxy needs no lookup, so discovery has still been asked only once.
    QCOMPARE(discovery.urls().size(), std::size_t{1});

    // Untyped again: the system's proxy is looked up afresh.
    under.desktop.dialogs.onModal = [&](QDialog&) {
      dialog.UseProxyServerCheckBox()->click();
      return QDialog::Accepted;
    };
    QVERIFY(under.run([&] { under.window->SetUpProxy(); }));
    QCOMPARE(discovery.urls().size(), std::size_t{2});
    QCOMPARE(client.getProxyPort(), systemPort);
    QCOMPARE(dialog.SourceLabel()->text(), systemLine);
  }

  // The automatic configuration fails, so the client stays without a proxy and one box captioned
  // "Proxy" is shown at start. A second lookup, made after the dialog is accepted, fails the same
  // way but adds no second box.
  void aFailedAutomaticConfigurationIsReportedOnce() {
    FakeDiscovery discovery({false, {}, DesktopProxyMode::Automatic, false});
    WindowUnderTest under(test::closedPort(), 0, false, &discovery);
    QVERIFY(under.start());
    auto proxyBoxes = [&] {
      int count = 0;
      for (const auto& box : under.desktop.dialogs.shown) count += box.caption == "Proxy";
      return count;
    };
    QCOMPARE(proxyBoxes(), 1);
    QCOMPARE(under.window->RPCClient().getProxyName(), std::string());
    QVERIFY(under.window->ProxyDlg().SourceLabel()->text().contains(
        QStringLiteral("could not be run")));
    under.desktop.dialogs.onModal = [](QDialog&) { return QDialog::Accepted; };
    QVERIFY(under.run([&] { under.window->SetUpProxy(); }));
    QCOMPARE(discovery.urls().size(), std::size_t{2});
    QCOMPARE(proxyBoxes(), 1);
  }

  // The discovery never answers on its own. Destroying the window must call abandon() before the
  // fake's kHangGuardMs wait runs out.
  void closingEndsALookupThatHangs() {
    FakeDiscovery discovery({}, true);
    {
      WindowUnderTest under(test::closedPort(), 0, false, &discovery);
      under.window->show();
      QTRY_VERIFY_WITH_TIMEOUT(!discovery.urls().empty(), test::kHangGuardMs);
      under.window->close();
    }  // the window, and its worker, are gone
    QVERIFY(discovery.abandonedInTime());
  }

  // The first window remembers the proxy: the password goes to the fake store and the user name to
  // the INI file, which must not contain the password. The second window, on the same file and
  // store, must start with the remembered proxy, user and password, and must make no lookup of its
  // own.
  void rememberedSettingsAreUsedAtTheNextStart() {
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("tandrel-keys.conf"));
    test::FakeSecretStore store;
    store.deferred = true;  // answers come from the event loop, as over D-Bus
    FakeDiscovery discovery({true, {"direct://"}, DesktopProxyMode::None, false});
    const int proxyPort = test::closedPort();
    {
      QSettings file(fileName, QSettings::IniFormat);
      ProxyMemory memory(file, store);
      WindowUnderTest under(test::closedPort(), 0, false, &discovery, &memory);
      QVERIFY(under.start());
      QVERIFY(!under.window->ProxyDlg().RememberCheckBox()->isChecked());  // off by default
      under.desktop.dialogs.onModal = [&](QDialog&) {
        typeProxy(under.window->ProxyDlg(), proxyPort, true);
        return QDialog::Accepted;
      };
      QVERIFY(under.run([&] { under.window->SetUpProxy(); }));
      QVERIFY(under.window->ProxyDlg().ForgetBtn()->isEnabled());
    }
    QCOMPARE(store.secrets.value(QString::fromLatin1(ProxyMemory::kPasswordKey)),
             QStringLiteral("pw-4711"));
    const QByteArray kept = contentsOf(fileName);
    QVERIFY(kept.contains("anna"));
    QVERIFY(!kept.contains("pw-4711"));

    // The next start: nothing typed, the remembered proxy and password in use.
    QSettings file(fileName, QSettings::IniFormat);
    ProxyMemory memory(file, store);
    WindowUnderTest under(test::closedPort(), 0, false, &discovery, &memory);
    // Until the password is in, the dialog stays shut: what the user typed would be replaced.
    QVERIFY(!under.window->ProxyAction()->isEnabled());
    QVERIFY(under.start());
    QVERIFY(under.window->ProxyAction()->isEnabled());
    TRPCClient& client = under.window->RPCClient();
    QCOMPARE(client.getProxyPort(), proxyPort);
    QCOMPARE(client.getProxyBasicAuthUserName(), std::string("anna"));
    QCOMPARE(client.getProxyBasicAuthPassword(), std::string("pw-4711"));
    TProxyDlg& dialog = under.window->ProxyDlg();
    QVERIFY(dialog.RememberCheckBox()->isChecked());
    QCOMPARE(dialog.ProxyPasswordLabeledEdit()->text(), QStringLiteral("pw-4711"));
    QCOMPARE(discovery.urls().size(), std::size_t{1});  // the first window's check only
  }

  // With no secret store available, leaving Remember off writes no file. Ticking it writes the
  // user name but not the password, and the note explaining this is also shown to the user as a
  // message box.
  void withoutASecretStoreTheDialogSaysSoAndForgetRemovesAll() {
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("tandrel-keys.conf"));
    test::FakeSecretStore store;
    store.available = false;
    QSettings file(fileName, QSettings::IniFormat);
    ProxyMemory memory(file, store);
    WindowUnderTest under(test::closedPort(), 0, false, nullptr, &memory);
    QVERIFY(under.start());
    TProxyDlg& dialog = under.window->ProxyDlg();

    // Remember left off: nothing is written.
    under.desktop.dialogs.onModal = [&](QDialog&) {
      typeProxy(dialog, test::closedPort(), false);
      return QDialog::Accepted;
    };
    QVERIFY(under.run([&] { under.window->SetUpProxy(); }));
    QVERIFY(!QFile::exists(fileName));

    under.desktop.dialogs.onModal = [&](QDialog&) {
      dialog.RememberCheckBox()->click();
      return QDialog::Accepted;
    };
    under.desktop.dialogs.shown.clear();
    QVERIFY(under.run([&] { under.window->SetUpProxy(); }));
    QVERIFY(contentsOf(fileName).contains("anna"));
    QVERIFY(!contentsOf(fileName).contains("pw-4711"));
    const QString note = dialog.MemoryNoteLabel()->text();
    QVERIFY2(note.contains(QStringLiteral("but not the password")), qPrintable(note));
    QVERIFY(!dialog.MemoryNoteLabel()->isHidden());
    QCOMPARE(under.desktop.dialogs.shown.front().text, note);

    // Forget, with the dialog open: both go, and the box is unticked.
    store.available = true;
    store.secrets.insert(QString::fromLatin1(ProxyMemory::kPasswordKey), QStringLiteral("old"));
    under.desktop.dialogs.onModal = [&](QDialog&) {
      dialog.ForgetBtn()->click();
      return QDialog::Rejected;
    };
    under.window->SetUpProxy();
    QVERIFY(!dialog.RememberCheckBox()->isChecked());
    QVERIFY(!dialog.ForgetBtn()->isEnabled());
    QCOMPARE(dialog.MemoryNoteLabel()->text(),
             QStringLiteral("The remembered settings are forgotten."));
    QVERIFY(!memory.remembered());
    QVERIFY(store.secrets.isEmpty());
    QVERIFY(!contentsOf(fileName).contains("anna"));
  }
};

QTEST_MAIN(SystemProxyWindowTest)
#include "system_proxy_window_test.moc"
