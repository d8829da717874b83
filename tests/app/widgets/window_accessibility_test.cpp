// What assistive tools are told of the main window, inside the program: the rows as
// checkable read-only items, the busy state and the status text during calls, the check
// window as an alert, and where the focus goes during a call and after its box. The events
// that tell of changes need the platform's accessibility bridge, which this platform has
// not; tests/app/accessibility_test.py reads them through AT-SPI, from another process.
#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/check_window.h"
#include "app/column_list.h"
#include "demo_key_service.h"
#include "support/loopback_server.h"
#include "window_test_support.h"
#include "xmlrpc/rpc_struct.h"

using namespace td;
using td::test::recordOf;
using td::test::WindowUnderTest;

namespace {

QList<int> checkedRows(QAccessibleInterface* list) {
  QList<int> rows;
  for (int row = 0; row < list->childCount(); ++row) {
    if (list->child(row)->state().checked) rows << row;
  }
  return rows;
}

}  // namespace

class WindowAccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void rowsAreCheckableItemsTheUserCannotTick() {
    WindowUnderTest under(test::closedPort());
    TForm1& window = *under.window;
    window.display().showRecord(*recordOf(4, 3, "5"));
    for (QListWidget* view :
         {window.DongleTypeListView(), window.NonTryoutListView(), window.TryoutListView()}) {
      QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
      QCOMPARE(list->role(), QAccessible::List);
      QCOMPARE(list->childCount(), view->count());
      for (int row = 0; row < list->childCount(); ++row) {
        QAccessibleInterface* item = list->child(row);
        const QString where = view->objectName() + QStringLiteral(" row %1").arg(row);
        QCOMPARE(list->indexOfChild(item), row);
        QCOMPARE(item->parent(), list);
        QCOMPARE(item->role(), QAccessible::ListItem);
        const QAccessible::State state = item->state();
        QVERIFY2(state.checkable && state.readOnly && !state.selectable, qPrintable(where));
        // No action: a "Toggle" that did nothing told the user the row could be ticked.
        QVERIFY2(!item->actionInterface(), qPrintable(where));
        QVERIFY2(!item->text(QAccessible::Name).isEmpty(), qPrintable(where));
      }
    }
    QCOMPARE(checkedRows(QAccessible::queryAccessibleInterface(window.DongleTypeListView())),
             QList<int>{2});
    QCOMPARE(checkedRows(QAccessible::queryAccessibleInterface(window.TryoutListView())),
             QList<int>({0, 2}));

    // Rows that hold no feature say so, however the catalogue left them.
    QAccessibleInterface* tryout = QAccessible::queryAccessibleInterface(window.TryoutListView());
    auto names = [&] {
      QStringList result;
      for (int row : {0, 1, 2, 3, 31}) result << tryout->child(row)->text(QAccessible::Name);
      return result;
    };
    auto catalogue = std::make_shared<TRpcStruct>();
    for (const char* caption : {"Report designer", "", "  ", "undefined"}) {
      catalogue->AddItem(std::string("f") + caption, std::string(caption));
    }
    window.display().setFeatureCaptions(*catalogue, FeatureList::Tryout);
    QCOMPARE(names(), QStringList({"Report designer", "no feature", "no feature", "no feature",
                                   "no feature"}));
    window.display().replaceUndefinedCaptions();  // "..." on screen
    QCOMPARE(names(), QStringList({"Report designer", "no feature", "no feature", "no feature",
                                   "no feature"}));

    // Space, Enter and clicks on the rows leave every tick as the key has it.
    QVERIFY(under.start());
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    QListWidget* view = window.TryoutListView();
    view->setFocus();
    for (int row : {0, 1}) {
      view->setCurrentRow(row);
      QTest::keyClick(view, Qt::Key_Space);
      QTest::keyClick(view, Qt::Key_Return);
      const QRect cell = view->visualItemRect(view->item(row));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                        QPoint(cell.left() + 4, cell.center().y()));
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }
    QCOMPARE(checkedRows(tryout), QList<int>({0, 2}));
    // The row with the keyboard focus is the focused item.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    view->setFocus();
    view->setCurrentRow(2);
    QVERIFY(tryout->child(2)->state().focused);
    QVERIFY(!tryout->child(0)->state().focused);
  }

  void checkWindowIsAnAlertNamedAfterItsMessage() {
    TInternetCheck check(nullptr);
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&check);
    QCOMPARE(alert->role(), QAccessible::AlertMessage);
    QCOMPARE(alert->text(QAccessible::Name), QStringLiteral("Checking for Internet access"));
    for (const bool passed : {true, false}) {
      check.showVerdict(passed);
      QCOMPARE(alert->text(QAccessible::Name),
               QString::fromLatin1(passed ? TInternetCheck::kConfirmedText
                                          : TInternetCheck::kUnavailableText));
    }
  }

  void focusStaysPutThroughADownloadAndItsBox() {
    test::DemoKeyService service;
    if (service.port() == 0) QSKIP("the demo key service is not in this checkout");
    test::FakeHelp help;
    OverrideCursor cursor;
    QtDialogs dialogs(nullptr, help);  // real boxes: they take the focus while they show
    TForm1 window({dialogs, help, cursor});
    dialogs.setParent(&window);
    window.RPCClient().setHostName("127.0.0.1");
    window.RPCClient().setHostPort(service.port());
    window.setVerdictPause(30);
    window.presetKeyNumber(1);
    QSignalSpy checked(&window, &TForm1::startupCheckFinished);
    window.show();
    QVERIFY(checked.wait(test::kHangGuardMs));
    QCOMPARE(window.statusPanelText(0), QStringLiteral("Ready"));

    // Download with Space: the focus waits in a control that stays on, never on one that
    // switches off, and is back on Download once the box has been closed.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    window.DownloadButton()->setFocus();
    QList<QWidget*> focused;
    QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, this,
                                            [&](QWidget*, QWidget* now) { focused << now; });
    bool boxSeen = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        boxSeen = true;
        box->accept();
      }
    });
    closer.start(20);
    QSignalSpy finished(&window, &TForm1::workFinished);
    QTest::keyClick(window.DownloadButton(), Qt::Key_Space);
    QVERIFY(finished.count() > 0 || finished.wait(test::kHangGuardMs));
    closer.stop();
    disconnect(watch);
    QVERIFY(boxSeen);
    QCOMPARE(window.statusPanelText(0), QStringLiteral("Dongle #1 downloaded"));
    QVERIFY(!focused.isEmpty());
    for (QWidget* widget : focused) {
      if (!widget || !window.isAncestorOf(widget)) continue;  // the box, or no focus at all
      QVERIFY2(widget == window.KeyNumberEdit() || widget == window.DownloadButton(),
               qPrintable(widget->objectName()));
    }
    // What gets the focus when the window is active again (which no window manager does
    // here).
    QCOMPARE(window.focusWidget(), window.DownloadButton());
  }

  void busyWhileADownloadRuns() {
    test::DemoKeyService service;
    if (service.port() == 0) QSKIP("the demo key service is not in this checkout");
    WindowUnderTest under(service.port(), 7, true);
    TForm1& window = *under.window;
    QVERIFY(under.start());
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(!shown->state().busy);

    // The record call meets a peer that never answers.
    using test::LoopbackServer;
    LoopbackServer silent(
        LoopbackServer::Script().expect("</methodCall>").end(LoopbackServer::Ending::Hold));
    window.RPCClient().setHostPort(silent.port());
    window.RPCClient().setReadTimeout(0);
    window.DownloadAction()->trigger();
    QVERIFY(window.busy());
    QVERIFY(shown->state().busy);
    QCOMPARE(window.statusPanelText(0), QString::fromUtf8("Downloading dongle #7…"));
    QVERIFY(window.close());
    QVERIFY(!shown->state().busy);
  }

  void downloadsLetterWhileDownloadIsOffSaysWhy() {
    using test::LoopbackServer;
    LoopbackServer silent(
        LoopbackServer::Script().expect("</methodCall>").end(LoopbackServer::Ending::Hold));
    WindowUnderTest under(silent.port());
    under.window->RPCClient().setReadTimeout(0);
    TForm1& window = *under.window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    QTRY_VERIFY_WITH_TIMEOUT(window.busy(), test::kHangGuardMs);
    QVERIFY(QAccessible::queryAccessibleInterface(&window)->state().busy);
    QCOMPARE(window.statusPanelText(0), QString::fromUtf8("Checking the Dongle Server…"));
    // The check window takes no focus from a window manager; here it must be given back.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(window.statusPanelText(0),
             QStringLiteral("Download is possible once the present call has ended"));
    QCOMPARE(window.KeyNumberEdit()->text(), QString());
    QVERIFY(window.close());
  }
};

QTEST_MAIN(WindowAccessibilityTest)
#include "window_accessibility_test.moc"
