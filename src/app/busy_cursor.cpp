/*
 * Implements OverrideCursor on Qt's application-wide override cursor, which stacks, so each
 * showBusy needs exactly one restore.
 */
#include "app/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace td {

void OverrideCursor::showBusy() {
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void OverrideCursor::restore() {
  QGuiApplication::restoreOverrideCursor();
}

}  // namespace td
