// The main window without a key service: start-up against a closed port, the dongle number
// entry, Clear, the menus, the proxy dialog's confirmation, replies no service would send,
// what the layout must show whole, the keyboard paths, and closing during a call.
#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <optional>

#include "app/about_box.h"
#include "app/app_images.h"
#include "app/check_window.h"
#include "app/fitting_label.h"
#include "app/frame_animation.h"
#include "app/proxy_dialog.h"
#include "app/reachability_check.h"
#include "support/loopback_server.h"
#include "window_test_support.h"
#include "xmlrpc/rpc_struct.h"

using namespace td;
using td::test::recordOf;
using td::test::WindowUnderTest;

namespace {

std::shared_ptr<TRpcStruct> catalogueOf(const QStringList& captions) {
  auto catalogue = std::make_shared<TRpcStruct>();
  for (int index = 0; index < captions.size(); ++index) {
    catalogue->AddItem(QStringLiteral("f%1").arg(index).toStdString(),
                       captions[index].toStdString());
  }
  return catalogue;
}

// The width the list's own delegate needs to show the row whole, mark and caption.
int wholeRowWidth(const QListWidget* list, int row) {
  QStyleOptionViewItem option;
  option.initFrom(list);
  option.font = list->font();
  option.decorationSize = list->iconSize();
  const QModelIndex index = list->model()->index(row, 0);
  return list->itemDelegateForIndex(index)->sizeHint(option, index).width();
}

QWidget* activePopup() {
  return QApplication::activePopupWidget();
}

}  // namespace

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
      for (QAction* entry : menu->menu()->actions()) entries << entry->text().remove('&');
      menus << menu->text().remove('&') + ": " + entries.join(", ");
    }
    QCOMPARE(menus, QStringList({"File: Exit", "Proxy: Set Up Proxy Server Access",
                                 "Help: Documentation, www.tandrel.example, About"}));
    // Panel 2 must hold the widest key number.
    auto* keyPanel = window.statusBar()->findChild<QLabel*>(QStringLiteral("StatusPanel2"));
    QVERIFY(keyPanel->minimumWidth() >=
            keyPanel->fontMetrics().horizontalAdvance(QStringLiteral("Dongle #65535")));
  }

  void countsCaptionsAndRowsShowWhole() {
    WindowUnderTest under(test::closedPort());
    QVERIFY(under.start());
    TForm1& window = *under.window;
    const QList<QListWidget*> lists = {window.DongleTypeListView(), window.NonTryoutListView(),
                                       window.TryoutListView()};

    // Every count, from the lowest to the highest, whole in its box (at a size one can read).
    for (const std::int32_t count :
         {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
      window.display().showRecord(*recordOf(count, 6, "2147483648"));
      for (auto* label : window.findChildren<FittingLabel*>()) {
        if (label->objectName() == QLatin1String("TryoutCountLabel")) continue;  // never filled
        QCOMPARE(label->text(), QString::number(count));
        const QFont fitted = label->fittedFont();
        QVERIFY2(
            QFontMetrics(fitted).horizontalAdvance(label->text()) <= label->contentsRect().width(),
            qPrintable(label->objectName()));
        QVERIFY2(QFontInfo(fitted).pixelSize() >= 9, qPrintable(label->objectName()));
      }
    }

    // A caption too long for any column, beside ordinary ones.
    const QString longest = QString(80, QLatin1Char('W'));
    window.display().setFeatureCaptions(*catalogueOf({longest, "Batch export", "Batch export"}),
                                        FeatureList::Tryout);
    window.display().setFeatureMarks(1u | (1u << 31), FeatureList::Tryout);
    QCoreApplication::processEvents();
    for (QListWidget* list : lists) {
      const QRect view = list->viewport()->rect();
      for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        const QString where = list->objectName() + QStringLiteral(" row %1").arg(row);
        // In view without scrolling: bit 31 as much as bit 0.
        QVERIFY2(view.contains(list->visualItemRect(item)), qPrintable(where));
        // Shown whole, or whole in the tooltip; the editions always whole.
        const bool whole = wholeRowWidth(list, row) <= list->visualItemRect(item).width();
        if (list == window.DongleTypeListView()) QVERIFY2(whole, qPrintable(where));
        if (!whole) QCOMPARE(item->toolTip(), item->text());
      }
    }
    QListWidget* tryout = window.TryoutListView();
    QCOMPARE(tryout->item(0)->toolTip(), longest);
    QVERIFY(tryout->item(31)->data(Qt::UserRole).toBool());

    // A marked row's caption stands where an unmarked row's does.
    QVERIFY(tryout->item(0)->data(Qt::UserRole).toBool());
    const QImage image = tryout->viewport()->grab().toImage();
    auto captionArea = [&](int row) {
      const QRect cell = tryout->visualItemRect(tryout->item(row));
      return image.copy(cell.adjusted(tryout->iconSize().width() + 8, 0, 0, 0));
    };
    window.display().setFeatureMarks(1u << 1, FeatureList::Tryout);
    QCoreApplication::processEvents();
    const QImage marked = tryout->viewport()->grab().toImage();
    const QRect cell = tryout->visualItemRect(tryout->item(1));
    QCOMPARE(marked.copy(cell.adjusted(tryout->iconSize().width() + 8, 0, 0, 0)), captionArea(2));
    QVERIFY(marked.copy(cell) != image.copy(cell));  // the mark itself does show
  }

  void keyboardReachesEveryControl() {
    WindowUnderTest under(test::closedPort());
    QVERIFY(under.start());
    TForm1& window = *under.window;
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    QCOMPARE(QApplication::focusWidget(), window.KeyNumberEdit());

    // Alt and a menu's letter open it; F10 opens the first.
    const QList<std::pair<Qt::Key, QString>> menus = {
        {Qt::Key_F, "&File"}, {Qt::Key_P, "&Proxy"}, {Qt::Key_H, "&Help"}};
    for (const auto& [key, title] : menus) {
      QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
      QTRY_VERIFY_WITH_TIMEOUT(activePopup(), test::kHangGuardMs);
      QCOMPARE(qobject_cast<QMenu*>(activePopup())->title(), title);
      QTest::keyClick(activePopup(), Qt::Key_Escape);
      QTRY_VERIFY_WITH_TIMEOUT(!activePopup(), test::kHangGuardMs);
    }
    // Download's letter while Download is off: nothing, and no letter in the field either.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(window.KeyNumberEdit()->text(), QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    QTRY_VERIFY_WITH_TIMEOUT(activePopup(), test::kHangGuardMs);
    QCOMPARE(qobject_cast<QMenu*>(activePopup())->title(), QStringLiteral("&File"));
    QTest::keyClick(activePopup(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!activePopup(), test::kHangGuardMs);
    if (QApplication::focusWidget() != window.KeyNumberEdit()) {
      QTest::keyClick(&window, Qt::Key_N, Qt::AltModifier);  // the entry's own letter
    }
    QCOMPARE(QApplication::focusWidget(), window.KeyNumberEdit());

    // Every entry of every menu and both buttons answer to a letter of their own.
    for (QAction* menu : window.menuBar()->actions()) {
      QSet<QChar> letters;
      for (QAction* entry : menu->menu()->actions()) {
        const qsizetype mark = entry->text().indexOf(QLatin1Char('&'));
        QVERIFY2(mark >= 0, qPrintable(entry->text()));
        letters.insert(entry->text().at(mark + 1).toLower());
      }
      QCOMPARE(letters.size(), menu->menu()->actions().size());
    }
    QCOMPARE(window.DownloadButton()->text(), QStringLiteral("&Download"));

    // Tab walks from the entry through Clear (Download is off here) and the three lists.
    QStringList order;
    for (int step = 0; step < 5; ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"ClearButton", "DongleTypeListView", "NonTryoutListView",
                                 "TryoutListView", "KeyNumberEdit"}));

    // A screen reader can tell every control and every value apart.
    QStringList names;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (widget->focusPolicy() == Qt::NoFocus && !qobject_cast<FittingLabel*>(widget)) continue;
      if (!widget->isVisible()) continue;
      names << QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    }
    QVERIFY2(!names.contains(QString()), qPrintable(names.join('|')));
    const qsizetype named = names.size();
    names.removeDuplicates();
    QCOMPARE(names.size(), named);

    // F1 opens the window's own topic; Ctrl+Q closes the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(under.desktop.help.opened, QStringList{QStringLiteral("topic 27")});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window.isVisible());
  }

  void windowShowsTheProgramsIcon() {
    WindowUnderTest under(test::closedPort());
    QCOMPARE(under.window->windowIcon().pixmap(32).toImage(),
             td::windowIcon().pixmap(32).toImage());
  }

  void closingDuringAHangingCallEndsIt() {
    using test::LoopbackServer;
    LoopbackServer silent(
        LoopbackServer::Script().expect("</methodCall>").end(LoopbackServer::Ending::Hold));
    WindowUnderTest under(silent.port());
    under.window->RPCClient().setReadTimeout(0);  // waits for ever: only closing ends it
    TForm1& window = *under.window;
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(silent.receivedSoFar().find("</methodCall>") != std::string::npos,
                             test::kHangGuardMs);

    // Busy, not frozen: the hourglass shows, the animation plays, the actions wait.
    QVERIFY(window.busy());
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QVERIFY(!window.ClearAction()->isEnabled());
    QVERIFY(!window.ProxyAction()->isEnabled());
    QVERIFY(window.ExitAction()->isEnabled());
    auto* check = window.findChild<TInternetCheck*>();
    QVERIFY(check);
    const int frame = check->Animate1()->currentFrame();
    QTRY_VERIFY_WITH_TIMEOUT(check->Animate1()->currentFrame() != frame, test::kHangGuardMs);

    QVERIFY(window.close());
    // The call's connection ends at once, and nothing the call would have led to follows.
    QVERIFY(!silent.received().empty());
    QVERIFY(!window.busy());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(!window.findChild<TInternetCheck*>());
    QTest::qWait(50);
    QCOMPARE(under.desktop.dialogs.shown.size(), std::size_t{0});
    QVERIFY(!window.startupChecked());
    under.window.reset();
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
    // The probe's "Error" box comes just before the verdict and its pause; the unreachable
    // dialog just after the pause. The pause is measured on the clock Qt's timers run on.
    std::optional<QDeadlineTimer> pause;
    bool pauseOverAtTheDialog = false;
    under.desktop.dialogs.onShown = [&](const test::ShownBox& box) {
      if (box.kind == QLatin1String("message")) pause.emplace(300, Qt::PreciseTimer);
      if (box.kind == QLatin1String("error-help")) {
        pauseOverAtTheDialog = pause.has_value() && pause->hasExpired();
      }
    };
    QVERIFY(under.start());
    QCOMPARE(under.desktop.dialogs.kinds(), QStringList({"message", "error-help"}));
    QVERIFY(pauseOverAtTheDialog);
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
          if (entry->text().remove('&') == text) entry->trigger();
        }
      }
    };
    trigger(QStringLiteral("Documentation"));
    trigger(QStringLiteral("www.tandrel.example"));
    trigger(QStringLiteral("About"));
    QCOMPARE(under.desktop.help.opened,
             QStringList({"contents", QString::fromLatin1(TForm1::kSiteUrl)}));
    QCOMPARE(aboutTitle, QStringLiteral("About Tandrel Key Configuration"));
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
    QVERIFY(under.run([&] { window.SetUpProxy(); }));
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
