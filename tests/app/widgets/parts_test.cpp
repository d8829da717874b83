// The windows and adapters that need no key service: proxy dialog, About box, message boxes
// with Help, the check window's animation, the call runner and the SIGTERM watcher.
#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "app/about_box.h"
#include "app/call_runner.h"
#include "app/check_window.h"
#include "app/frame_animation.h"
#include "app/help_key.h"
#include "app/help_system.h"
#include "app/key_service.h"
#include "app/proxy_dialog.h"
#include "app/termination_signal.h"
#include "fake_desktop.h"
#include "support/loopback_server.h"
#include "window_test_support.h"
#include "xmlrpc/rpc_struct.h"

using namespace td;

class PartsTest : public QObject {
  Q_OBJECT

 private slots:
  // A fresh dialog has only the "Use Proxy Server" tick enabled and unticked; every field that
  // depends on it starts greyed.
  void proxyDialogStartsWithOnlyTheProxyTickEnabled() {
    TProxyDlg dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Proxy Server Settings"));
    // The design's size, or as much more as the fonts at hand need (nothing is cut).
    QCOMPARE(dialog.size(), QSize(315, 223).expandedTo(dialog.minimumSizeHint()));
    QVERIFY(dialog.UseProxyServerCheckBox()->isEnabled());
    QVERIFY(!dialog.UseProxyServerCheckBox()->isChecked());
    // The object name in the failure message tells which of the five dependent controls was left
    // enabled.
    for (QWidget* control : std::initializer_list<QWidget*>{
             dialog.ProxyNameLabeledEdit(), dialog.ProxyPortLabeledEdit(), dialog.AuthCheckBox(),
             dialog.ProxyUserNameLabeledEdit(), dialog.ProxyPasswordLabeledEdit()}) {
      QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    }
    QCOMPARE(dialog.ProxyPasswordLabeledEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(dialog.OKBtn()->isDefault());
  }

  // click() is used rather than setChecked(), so the dialog reacts exactly as it would to a user's
  // click, including any handler tied to clicked.
  void proxyDialogClicksFollowTheEnablingRules() {
    TProxyDlg dialog(nullptr);
    // The credentials count as enabled only when the user name and the password fields are both
    // enabled.
    auto credentialsEnabled = [&] {
      return dialog.ProxyUserNameLabeledEdit()->isEnabled() &&
             dialog.ProxyPasswordLabeledEdit()->isEnabled();
    };
    dialog.UseProxyServerCheckBox()->click();
    QVERIFY(dialog.ProxyNameLabeledEdit()->isEnabled());
    QVERIFY(dialog.ProxyPortLabeledEdit()->isEnabled());
    QVERIFY(dialog.AuthCheckBox()->isEnabled());
    // The authorization tick is now enabled but still unticked, so the credentials stay grey until
    // it is ticked.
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
    // TD_APP_EXECUTABLE names the built program, whose version resource supplies TD_VERSION twice
    // in the expected text: once as the product version and once as the file version.
    TVersionAwareAbout about(nullptr, QStringLiteral(TD_APP_EXECUTABLE));
    QCOMPARE(about.windowTitle(), QStringLiteral("About Tandrel Key Configuration"));
    QCOMPARE(about.size(), QSize(267, 348));
    QVERIFY(about.reVersionInfo()->isReadOnly());
    // A screen reader's user reaches the text with Tab and moves on the same way.
    QVERIFY(about.reVersionInfo()->focusPolicy() & Qt::TabFocus);
    QVERIFY(about.reVersionInfo()->tabChangesFocus());
    // The whole text is compared exactly, blank lines included; fromUtf8 is needed because the ©
    // sign is written as UTF-8 in the literal.
    QCOMPARE(about.reVersionInfo()->toPlainText(),
             QString::fromUtf8("Product Version:   " TD_VERSION "\nBy:   Tandrel Software Ltd.\n\n"
                               "Tandrel Key Configuration\nFile Version:   " TD_VERSION "\n\n"
                               "Copyright:   © 2024 Tandrel Software Ltd.\n"));
  }

  void aboutBoxOfAFileWithoutVersion() {
    // /bin/sh carries no version information, so the title falls back to a bare "About" and the
    // text to a fixed sentence.
    TVersionAwareAbout about(nullptr, QStringLiteral("/bin/sh"));
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.reVersionInfo()->toPlainText(),
             QStringLiteral("No version information available."));
  }

  // showWithHelp blocks in a modal box, so the checks are queued with singleShot(0) and run once
  // that box's loop is up. Buttons are found by their text with the '&' mnemonic removed. Help is
  // clicked first and the box's visibility is recorded. OK is clicked last; without it,
  // showWithHelp would never return.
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
        if (button->text().remove(QLatin1Char('&')) == QLatin1String("Help")) helpButton = button;
        if (button->text().remove(QLatin1Char('&')) == QLatin1String("OK")) okButton = button;
      }
      QVERIFY(helpButton && okButton);
      helpButton->click();
      stillOpenAfterHelp = box->isVisible();
      okButton->click();
    });
    // Kind::Error gives the title "Error", and 48 is the help context, which FakeHelp records as
    // "topic 48".
    dialogs.showWithHelp(Dialogs::Kind::Error, QStringLiteral("text"), 48);
    QVERIFY(stillOpenAfterHelp);
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(help.opened, QStringList{QStringLiteral("topic 48")});
  }

  // Each help context the program uses must have an "id=\"context-N\"" anchor in the HTML.
  // topicUrl(27) must end in "#context-27", and contentsUrl must be a file URL.
  void helpFileHasEveryTopic() {
    BrowserHelp help(QStringLiteral(TD_HELP_FILE));
    QFile file(QStringLiteral(TD_HELP_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    QVERIFY(html.contains("id=\"contents\""));
    for (const int context : {kHelpContextDownloaded, kHelpContextUnreachable, kHelpContextProxy}) {
      QVERIFY2(html.contains(QStringLiteral("id=\"context-%1\"").arg(context).toLatin1()),
               qPrintable(QString::number(context)));
    }
    QVERIFY(help.topicUrl(27).endsWith(QLatin1String("tandrel-keys-help.html#context-27")));
    QVERIFY(help.contentsUrl().startsWith(QLatin1String("file:///")));
  }

  // Frames 0 and 15 must differ, so the 31 frames are not one picture repeated. After show(), at
  // least two frames must be reached, which shows that the animation advances on its own.
  void checkWindowPlaysThirtyOneFrames() {
    TInternetCheck check(nullptr);
    QCOMPARE(check.size(), QSize(337, 130));
    QCOMPARE(check.MsgLabel()->text(), QStringLiteral("Checking for Internet access ....."));
    FrameAnimation* animation = check.Animate1();
    QCOMPARE(animation->frameCount(), 31);
    QCOMPARE(animation->frame(0).size(), QSize(272, 60));
    QVERIFY(animation->frame(0).toImage() != animation->frame(15).toImage());
    check.show();
    QTRY_VERIFY_WITH_TIMEOUT(animation->currentFrame() >= 2, test::kHangGuardMs);
    // showVerdict replaces the checking message with one of two fixed verdicts.
    check.showVerdict(true);
    QCOMPARE(check.MsgLabel()->text(), QStringLiteral("Internet Access Confirmed!"));
    check.showVerdict(false);
    QCOMPARE(check.MsgLabel()->text(), QStringLiteral("Internet Access Unavailable!"));
  }

  // A 10 ms timer ticks on the test's thread while the call runs. The call waits, for at most
  // about kHangGuardMs ms in 1 ms steps, until three more ticks have happened. Those ticks can
  // only come if the test thread's event loop keeps turning during the call. The finished report
  // must also reach the test's own thread.
  void callRunnerReportsOnItsOwnThreadWhileTheLoopTurns() {
    CallRunner runner;
    // The counter is atomic because the call reads it while the timer's lambda increments it.
    std::atomic<int> ticks{0};
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    std::atomic<bool> sawTheLoopTurn{false};
    QThread* reportedOn = nullptr;
    CallOutcome outcome;
    connect(&runner, &CallRunner::finished, [&](const CallOutcome& finished) {
      reportedOn = QThread::currentThread();
      outcome = finished;
    });
    QSignalSpy finished(&runner, &CallRunner::finished);
    runner.start([&] {
      // Returns once the window's thread has handled timer events during the call.
      const int before = ticks;
      for (int wait = 0; wait < test::kHangGuardMs && ticks < before + 3; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      sawTheLoopTurn = ticks >= before + 3;
      return std::make_shared<TRpcStruct>();
    });
    // running() is already true right after start, before any report has come.
    QVERIFY(runner.running());
    QVERIFY(finished.wait(test::kHangGuardMs));
    QVERIFY2(sawTheLoopTurn, "the event loop stood still during the call");
    QCOMPARE(reportedOn, QThread::currentThread());
    QVERIFY(outcome.value && !outcome.failure);
    QVERIFY(!runner.running());
  }

  // The first call throws EKeyServiceError, which must arrive in the report as outcome.failure. A
  // second start() while that call still runs throws std::logic_error at once. From then on, each
  // report starts the next call: 20 reports in all, one failure and 19 values.
  void callRunnerHandsOverTheFailureAndRunsCallsInTurn() {
    CallRunner runner;
    QStringList seen;
    int calls = 0;
    connect(&runner, &CallRunner::finished, [&](const CallOutcome& outcome) {
      try {
        // Rethrowing recovers the exception's type, so the catch can read the message through
        // what().
        if (outcome.failure) std::rethrow_exception(outcome.failure);
        seen << QStringLiteral("value");
      } catch (const EKeyServiceError& error) {
        seen << QString::fromLatin1(error.what());
      }
      // The next call starts from the report of the last, as the window's steps do.
      if (++calls < 20) runner.start([] { return std::make_shared<TRpcStruct>(); });
    });
    QVERIFY_THROWS_EXCEPTION(std::logic_error, [&] {
      runner.start([]() -> RpcStructPtr { throw EKeyServiceError("Wrong returned data format"); });
      runner.start([] { return RpcStructPtr(); });  // one call at a time
    }());
    QTRY_COMPARE_WITH_TIMEOUT(calls, 20, test::kHangGuardMs);
    QCOMPARE(seen.first(), QStringLiteral("Wrong returned data format"));
    QCOMPARE(seen.count(QStringLiteral("value")), 19);
  }

  // The struct a key-service call built on the worker reaches the window with no other
  // owner: neither the worker nor the client keeps a reference to it.
  void callRunnerHandsTheValueOverWhole() {
    // A minimal XML-RPC response holding one struct with member "1" set to "Layouts".
    // Content-Length is computed from the body, so the header matches it byte for byte.
    const std::string body =
        "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>1"
        "</name><value>Layouts</value></member></struct></value></param></params>"
        "</methodResponse>";
    test::LoopbackServer server(test::LoopbackServer::Script()
                                    .expect("</methodCall>")
                                    .send("HTTP/1.1 200 OK\r\nContent-Length: " +
                                          std::to_string(body.size()) + "\r\n\r\n" + body)
                                    .end(test::LoopbackServer::Ending::Hold));
    TRPCClient client;
    client.setHostName("127.0.0.1");
    client.setHostPort(server.port());
    KeyService service(client);
    CallRunner runner;
    long owners = 0;
    connect(&runner, &CallRunner::finished,
            [&](const CallOutcome& outcome) { owners = outcome.value.use_count(); });
    runner.start([&] { return service.getTryoutFeaturesList(); });
    QTRY_VERIFY_WITH_TIMEOUT(owners != 0, test::kHangGuardMs);
    QCOMPARE(owners, 1L);
  }

  // The peer takes the request and never answers. With a read timeout of 0, only abandon() can end
  // the call.
  void abandonedCallEndsAtOnceAndReportsNothing() {
    test::LoopbackServer silent(test::LoopbackServer::Script()
                                    .expect("</methodCall>")
                                    .end(test::LoopbackServer::Ending::Hold));
    TRPCClient client;
    client.setHostName("127.0.0.1");
    client.setHostPort(silent.port());
    client.setReadTimeout(0);  // waits for ever: only the abort ends the call
    KeyService service(client);
    auto runner = std::make_unique<CallRunner>();
    QList<bool> reports;  // whether each report carried a value
    connect(runner.get(), &CallRunner::finished,
            [&](const CallOutcome& outcome) { reports << bool(outcome.value); });

    runner->start([&] { return service.getTryoutFeaturesList(); });
    // The test waits until the whole request has reached the peer, so abandon() interrupts a call
    // that is really in progress.
    QTRY_VERIFY_WITH_TIMEOUT(silent.receivedSoFar().find("</methodCall>") != std::string::npos,
                             test::kHangGuardMs);
    runner->abandon();
    QVERIFY(!runner->running());
    // The peer sees the connection end now, not when some timeout runs out.
    QVERIFY(!silent.received().empty());

    // The next call runs, and its report is the only one.
    runner->start([] { return std::make_shared<TRpcStruct>(); });
    // Only one report arrives, and it carries a value, so the abandoned call never reported.
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, test::kHangGuardMs);
    QCOMPARE(reports, QList<bool>{true});

    // Destroyed during a call that would never end, the runner aborts it and waits for its
    // worker, so nothing touches the client afterwards.
    test::LoopbackServer silentAgain(test::LoopbackServer::Script()
                                         .expect("</methodCall>")
                                         .end(test::LoopbackServer::Ending::Hold));
    // The same client and service are pointed at a second silent peer for the destruction case.
    client.setHostPort(silentAgain.port());
    runner->start([&] { return service.getTryoutFeaturesList(); });
    QTRY_VERIFY_WITH_TIMEOUT(silentAgain.receivedSoFar().find("</methodCall>") != std::string::npos,
                             test::kHangGuardMs);
    // Destroying the runner mid-call must not add a report; the count stays at the one report from
    // before.
    runner.reset();
    QCOMPARE(reports.size(), 1);
  }

  // The owner's 7-point font must pass to the dialog. When the dialog is shown, focus must start
  // on the proxy tick.
  void proxyDialogWorksFromTheKeyboard() {
    QWidget owner;
    owner.setFont(QFont(QStringLiteral("Liberation Sans"), 7));
    TProxyDlg dialog(&owner);
    QCOMPARE(dialog.font(), owner.font());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, test::kHangGuardMs));
    QCOMPARE(QApplication::focusWidget(), dialog.UseProxyServerCheckBox());
    // Alt+U ticks "Use Proxy Server" as a click would, Alt+N goes to the name.
    QTest::keyClick(&dialog, Qt::Key_U, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.ProxyNameLabeledEdit()->isEnabled(), test::kHangGuardMs);
    QVERIFY(dialog.UseProxyServerCheckBox()->isChecked());
    // Alt+A ticks authorization, which enables the user name field.
    QTest::keyClick(&dialog, Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.ProxyUserNameLabeledEdit()->isEnabled(), test::kHangGuardMs);
    QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.ProxyNameLabeledEdit());

    // Tab walks the controls top to bottom, then the buttons ("Forget" is off while nothing
    // is remembered).
    QStringList order;
    // Starting from the name field, nine Tabs go through the seven other stops and then wrap to
    // the first two. Forget is absent from the order because it is disabled.
    for (int step = 0; step < 9; ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      order << (focus == dialog.OKBtn()       ? QStringLiteral("OK")
                : focus == dialog.CancelBtn() ? QStringLiteral("Cancel")
                                              : focus->objectName());
    }
    QCOMPARE(order, QStringList({"ProxyPortLabeledEdit", "AuthCheckBox", "ProxyUserNameLabeledEdit",
                                 "ProxyPasswordLabeledEdit", "RememberCheckBox", "OK", "Cancel",
                                 "UseProxyServerCheckBox", "ProxyNameLabeledEdit"}));
    // Every control has a name of its own for a screen reader, and the password shows "*".
    QStringList names;
    // Only widgets that can take focus are asked for an accessible name. The count must stay 10
    // after removing duplicates, so no two controls share a name, and none is empty.
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
      if (control->focusPolicy() == Qt::NoFocus) continue;
      names << QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
    }
    QCOMPARE(names.size(), 10);
    names.removeDuplicates();
    QCOMPARE(names.size(), 10);
    QVERIFY(!names.contains(QString()));
    QLineEdit* password = dialog.ProxyPasswordLabeledEdit();
    // The password character is read from the style hint for this very widget, so it reflects what
    // the user actually sees.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
             int('*'));

    // F1 opens the proxy topic; Enter on the focused Cancel cancels.
    test::FakeHelp help;
    // With HelpKey in place, F1 on the focused field must open the proxy topic through FakeHelp.
    HelpKey helpKey(help);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(help.opened, QStringList{QStringLiteral("topic %1").arg(kHelpContextProxy)});
    dialog.CancelBtn()->setFocus();
    QTest::keyClick(dialog.CancelBtn(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());

    // Opened again, it starts at the first field, not on the button last used, so Enter
    // cannot confirm it unseen.
    dialog.OKBtn()->setFocus();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, test::kHangGuardMs));
    QCOMPARE(QApplication::focusWidget(), dialog.UseProxyServerCheckBox());
  }

  // The read-only version text must take the owner's font as well, not only the dialog itself.
  void aboutBoxTakesItsOwnersFont() {
    QWidget owner;
    owner.setFont(QFont(QStringLiteral("Liberation Sans"), 7));
    TVersionAwareAbout about(&owner, QStringLiteral("/bin/sh"));
    QCOMPARE(about.font(), owner.font());
    QCOMPARE(about.reVersionInfo()->font(), owner.font());
  }

  // WA_ShowWithoutActivating means the check window does not take focus from the window under it.
  // Four points on the edges are sampled: top-left, bottom-right, bottom middle and right middle.
  void checkWindowEdgeShowsOnWhite() {
    TInternetCheck check(nullptr);
    QVERIFY(check.testAttribute(Qt::WA_ShowWithoutActivating));
    const QImage image = check.grab().toImage();
    const QColor white(Qt::white);
    // Each side's outermost line differs from white, so the window stands out over a white
    // list behind it.
    for (const QPoint& corner : {QPoint(0, 0), QPoint(check.width() - 1, check.height() - 1),
                                 QPoint(check.width() / 2, check.height() - 1),
                                 QPoint(check.width() - 1, check.height() / 2)}) {
      QVERIFY2(image.pixelColor(corner) != white,
               qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
    }
  }

  // The rows are: status 0, an opener that succeeds; status 3, an opener that exits with a
  // failure; and -1, where no xdg-open is written at all.
  void helpWithoutABrowserNamesTheHelpFile_data() {
    QTest::addColumn<int>("openerStatus");  // -1: no opener at all
    QTest::newRow("the opener finds a browser") << 0;
    QTest::newRow("the opener finds none") << 3;
    QTest::newRow("no opener") << -1;
  }

  void helpWithoutABrowserNamesTheHelpFile() {
    QFETCH(int, openerStatus);
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString opened = bin.filePath(QStringLiteral("opened"));
    // The fake xdg-open writes its first argument to the "opened" file and exits with the row's
    // status; it is made executable for its owner.
    if (openerStatus >= 0) {
      QFile opener(bin.filePath(QStringLiteral("xdg-open")));
      QVERIFY(opener.open(QIODevice::WriteOnly));
      opener.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\nexit %2\n")
                       .arg(opened)
                       .arg(openerStatus)
                       .toUtf8());
      opener.close();
      opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    }
    // No desktop environment and no browser on the path, so the desktop services find none
    // either.
    const QByteArray path = qgetenv("PATH");
    // PATH holds only the temporary folder. The scope guard restores it on every exit, including
    // the early return of a failed QVERIFY.
    qputenv("PATH", QFile::encodeName(bin.path()));
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

    // The path contains a space, so the box must show the file name whole.
    const QString helpFile = QStringLiteral("/opt/tandrel/help file.html");
    BrowserHelp help(helpFile);
    help.showTopic(27);
    auto failureBox = [] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("HelpFailureBox") && widget->isVisible()) {
          return qobject_cast<QMessageBox*>(widget);
        }
      }
      return static_cast<QMessageBox*>(nullptr);
    };
    // On success, the opener must have received topicUrl(27), and no failure box may appear even
    // after the opener's QProcess child is gone.
    if (openerStatus == 0) {
      QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), test::kHangGuardMs);
      QFile file(opened);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll().trimmed(), help.topicUrl(27).toUtf8());
      // Once the opener has ended (its process is gone), no box has come.
      QTRY_VERIFY_WITH_TIMEOUT(help.findChildren<QProcess*>().isEmpty(), test::kHangGuardMs);
      QVERIFY(!failureBox());
      return;
    }
    // When the opener fails or is missing, a visible box named HelpFailureBox must name the help
    // file. It is closed so it does not linger into the next row.
    QTRY_VERIFY_WITH_TIMEOUT(failureBox(), test::kHangGuardMs);
    QMessageBox* box = failureBox();
    QVERIFY2(box->text().contains(helpFile), qPrintable(box->text()));
    box->close();
  }

  // The signal is raised in-process; spy.wait runs the event loop, through which TerminationSignal
  // must emit terminationRequested.
  void sigtermBecomesASignal() {
    TerminationSignal termination;
    QSignalSpy spy(&termination, &TerminationSignal::terminationRequested);
    std::raise(SIGTERM);
    QVERIFY(spy.wait(test::kHangGuardMs));
  }
};

QTEST_MAIN(PartsTest)
#include "parts_test.moc"
