/*
 * Installs an application-wide event filter that takes plain F1 presses. It asks the help system
 * for the context found by walking up the widget tree.
 */
#include "app/help_key.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "app/help_system.h"

namespace td {

HelpKey::HelpKey(HelpSystem& help, QObject* parent) : QObject(parent), help_(help) {
  qApp->installEventFilter(this);
}

int HelpKey::contextFor(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    const QVariant context = widget->property(kHelpContextProperty);
    // The nearest widget with the property wins even when its value is 0, which then opens the
    // contents.
    if (context.isValid()) return context.toInt();
  }
  return 0;
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Shift+F1 and any other combination pass through untouched.
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
  // A key press reaches the application's filters once per widget it is offered to; act on
  // the first only.
  if (!watched->isWidgetType()) return false;
  // Falls back from the focus widget to the active window, then to the watched widget, so F1 works
  // even when nothing has focus.
  QWidget* widget = QApplication::focusWidget();
  if (widget == nullptr) widget = QApplication::activeWindow();
  if (widget == nullptr) widget = static_cast<QWidget*>(watched);
  const int context = contextFor(widget);
  if (context == 0) {
    help_.showContents();
  } else {
    help_.showTopic(context);
  }
  // Returning true consumes the press, so no widget sees this F1.
  return true;
}

}  // namespace td
