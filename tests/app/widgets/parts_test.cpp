// The windows and adapters that need no key service: proxy dialog, About box, message boxes
// with Help, the check window's animation, the call runner and the SIGTERM watcher.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "app/about_box.h"
#include "app/call_runner.h"
#include "app/check_window.h"
#include "app/frame_animation.h"
#include "app/key_service.h"
#include "app/proxy_dialog.h"
#include "app/termination_signal.h"
#include "fake_desktop.h"

using namespace td;

class PartsTest : public QObject {
  Q_OBJECT

 private slots:
  void proxyDialogStartsWithOnlyTheProxyTickEnabled() {
    TProxyDlg dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Proxy Server Settings"));
    QCOMPARE(dialog.size(), QSize(315, 223));
    QVERIFY(dialog.UseProxyServerCheckBox()->isEnabled());
    QVERIFY(!dialog.UseProxyServerCheckBox()->isChecked());
    for (QWidget* control : std::initializer_list<QWidget*>{
             dialog.ProxyNameLabeledEdit(), dialog.ProxyPortLabeledEdit(), dialog.AuthCheckBox(),
             dialog.ProxyUserNameLabeledEdit(), dialog.ProxyPasswordLabeledEdit()}) {
      QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    }
    QCOMPARE(dialog.ProxyPasswordLabeledEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(dialog.OKBtn()->isDefault());
  }

  void proxyDialogClicksFollowTheEnablingRules() {
    TProxyDlg dialog(nullptr);
    auto credentialsEnabled = [&] {
      return dialog.ProxyUserNameLabeledEdit()->isEnabled() &&
             dialog.ProxyPasswordLabeledEdit()->isEnabled();
    };
    dialog.UseProxyServerCheckBox()->click();
    QVERIFY(dialog.ProxyNameLabeledEdit()->isEnabled());
    QVERIFY(dialog.ProxyPortLabeledEdit()->isEnabled());
    QVERIFY(dialog.AuthCheckBox()->isEnabled());
    QVERIFY(!dialog.ProxyUserNameLabeledEdit()->isEnabled());

    dialog.AuthCheckBox()->click();
    QVERIFY(credentialsEnabled());

    // Clearing the proxy tick greys the credentials but keeps the authorization tick...
    dialog.UseProxyServerCheckBox()->click();
    QVERIFY(!dialog.ProxyNameLabeledEdit()->isEnabled());
    QVERIFY(!dialog.AuthCheckBox()->isEnabled());
    QVERIFY(dialog.AuthCheckBox()->isChecked());
    QVERIFY(!dialog.ProxyUserNameLabeledEdit()->isEnabled());
    QVERIFY(!dialog.ProxyPasswordLabeledEdit()->isEnabled());
    // ...so ticking it again brings them back.
    dialog.UseProxyServerCheckBox()->click();
    QVERIFY(credentialsEnabled());
  }

  void aboutBoxOfTheProgramShowsItsVersion() {
    TVersionAwareAbout about(nullptr, QStringLiteral(TD_APP_EXECUTABLE));
    QCOMPARE(about.windowTitle(), QStringLiteral("Tandrel Key Configuration"));
    QCOMPARE(about.size(), QSize(267, 348));
    QVERIFY(about.reVersionInfo()->isReadOnly());
    QCOMPARE(about.reVersionInfo()->toPlainText(),
             QString::fromUtf8("Product Version:   2.0.0.0\nBy:   Tandrel Software Ltd.\n\n"
                               "Tandrel Key Configuration\nFile Version:   2.0.0.0\n\n"
                               "Copyright:   © 2024 Tandrel Software Ltd.\n"));
  }

  void aboutBoxOfAFileWithoutVersion() {
    TVersionAwareAbout about(nullptr, QStringLiteral("/bin/sh"));
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.reVersionInfo()->toPlainText(),
             QStringLiteral("No version information available."));
  }

  void helpButtonOpensTheTopicAndLeavesTheBoxOpen() {
    test::FakeHelp help;
    QtDialogs dialogs(nullptr, help);
    bool stillOpenAfterHelp = false;
    QString title;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(box);
      title = box->windowTitle();
      QPushButton* helpButton = nullptr;
      QPushButton* okButton = nullptr;
      for (auto* button : box->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Help")) helpButton = button;
        if (button->text().remove(QLatin1Char('&')) == QLatin1String("OK")) okButton = button;
      }
      QVERIFY(helpButton && okButton);
      helpButton->click();
      stillOpenAfterHelp = box->isVisible();
      okButton->click();
    });
    dialogs.showWithHelp(Dialogs::Kind::Error, QStringLiteral("text"), 48);
    QVERIFY(stillOpenAfterHelp);
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(help.opened, QStringList{QStringLiteral("topic 48")});
  }

  void helpFileHasEveryTopic() {
    BrowserHelp help(QStringLiteral(TD_HELP_FILE));
    QFile file(QStringLiteral(TD_HELP_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    for (const char* anchor : {"id=\"contents\"", "id=\"context-27\"", "id=\"context-48\""}) {
      QVERIFY2(html.contains(anchor), anchor);
    }
    QVERIFY(help.topicUrl(27).endsWith(QLatin1String("tandrel-keys-help.html#context-27")));
    QVERIFY(help.contentsUrl().startsWith(QLatin1String("file:///")));
  }

  void checkWindowPlaysThirtyOneFrames() {
    TInternetCheck check(nullptr);
    QCOMPARE(check.size(), QSize(337, 130));
    QCOMPARE(check.MsgLabel()->text(), QStringLiteral("Checking for Internet access ....."));
    FrameAnimation* animation = check.Animate1();
    QCOMPARE(animation->frameCount(), 31);
    QCOMPARE(animation->frame(0).size(), QSize(272, 60));
    QVERIFY(animation->frame(0).toImage() != animation->frame(15).toImage());
    check.show();
    QTRY_VERIFY_WITH_TIMEOUT(animation->currentFrame() >= 2, 2000);
    check.showVerdict(true);
    QCOMPARE(check.MsgLabel()->text(), QStringLiteral("Internet Access Confirmed!"));
    check.showVerdict(false);
    QCOMPARE(check.MsgLabel()->text(), QStringLiteral("Internet Access Unavailable!"));
  }

  void callRunnerKeepsTheLoopTurningAndReturnsTheResult() {
    CallRunner runner;
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    const std::thread::id uiThread = std::this_thread::get_id();
    std::thread::id workThread;
    const int value = runner.run([&] {
      workThread = std::this_thread::get_id();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return 42;
    });
    QCOMPARE(value, 42);
    QVERIFY(workThread != uiThread);
    QVERIFY2(ticks >= 3, "the window would not have repainted during the call");
  }

  void callRunnerRaisesTheWorkersException() {
    CallRunner runner;
    try {
      runner.run([]() -> int { throw EKeyServiceError("Wrong returned data format"); });
      QFAIL("no exception");
    } catch (const EKeyServiceError& error) {
      QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("Wrong returned data format"));
    }
    // A quick call whose quit arrives before the loop runs still returns.
    for (int i = 0; i < 20; ++i) runner.run([] {});
  }

  void pauseWaitsWithoutBlockingTheLoop() {
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    CallRunner::pause(150);
    QVERIFY(clock.elapsed() >= 140);
    QVERIFY(ticks >= 3);
  }

  void sigtermBecomesASignal() {
    TerminationSignal termination;
    QSignalSpy spy(&termination, &TerminationSignal::terminationRequested);
    std::raise(SIGTERM);
    QVERIFY(spy.wait(5000));
  }
};

QTEST_MAIN(PartsTest)
#include "parts_test.moc"
