#pragma once

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/busy_cursor.h"
#include "app/dialogs.h"
#include "app/help_system.h"

namespace td::test {

// One box the program asked for, and what the screen looked like at that moment.
struct ShownBox {
  QString kind;  // "message", "error", "information" or "error-help"
  QString caption;
  QString text;
  int helpContext = 0;
  bool underBusyCursor = false;
  QString checkWindowText;  // the check window's message, when that window was showing
};

// Answers every box at once and remembers it, so tests never block on a dialog.
class FakeDialogs : public Dialogs {
 public:
  void showMessage(const QString& caption, const QString& text) override {
    record("message", caption, text, 0);
  }
  void showError(const QString& text) override {
    record("error", QString::fromLatin1(kApplicationTitle), text, 0);
  }
  void showWithHelp(Kind kind, const QString& text, int helpContext) override {
    record(kind == Kind::Information ? "information" : "error-help", QString(), text, helpContext);
  }
  int runModal(QDialog& dialog) override {
    ++modalRuns;
    return onModal ? onModal(dialog) : QDialog::Rejected;
  }

  QStringList kinds() const {
    QStringList result;
    for (const auto& box : shown) result << box.kind;
    return result;
  }

  std::vector<ShownBox> shown;
  // Told of each box as it is asked for, before the program goes on.
  std::function<void(const ShownBox&)> onShown;
  std::function<int(QDialog&)> onModal;
  int modalRuns = 0;

 private:
  void record(const char* kind, const QString& caption, const QString& text, int helpContext) {
    ShownBox box{QString::fromLatin1(kind),
                 caption,
                 text,
                 helpContext,
                 QGuiApplication::overrideCursor() != nullptr,
                 QString()};
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == QLatin1String("InternetCheck") && widget->isVisible()) {
        box.checkWindowText = widget->findChild<QLabel*>(QStringLiteral("MsgLabel"))->text();
      }
    }
    shown.push_back(box);
    if (onShown) onShown(box);
  }
};

class FakeHelp : public HelpSystem {
 public:
  void showContents() override { opened << QStringLiteral("contents"); }
  void showTopic(int helpContext) override {
    opened << QStringLiteral("topic %1").arg(helpContext);
  }
  void openUrl(const QString& url) override { opened << url; }

  QStringList opened;
};

struct FakeDesktop {
  FakeDialogs dialogs;
  FakeHelp help;
  OverrideCursor cursor;
};

}  // namespace td::test
