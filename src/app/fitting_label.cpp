/*
 * Draws a label's text in a font shrunk just enough to fit the label's width, never below three
 * fifths of its pixel size. The label's size hints are worked out at that smallest size.
 */
#include "app/fitting_label.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace td {

FittingLabel::FittingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QFont FittingLabel::fittedFont() const {
  QFont fitted = font();
  const int room = contentsRect().width();
  const int smallest = QFontInfo(smallestFont()).pixelSize();
  // Tries each pixel size from the font's own down to one above the floor and returns the first
  // that fits. E.g. a 20 px font tries 20 to 13, then falls back to 12 even if the text still
  // overflows.
  for (int size = QFontInfo(fitted).pixelSize(); size > smallest; --size) {
    fitted.setPixelSize(size);
    if (QFontMetrics(fitted).horizontalAdvance(text()) <= room) return fitted;
  }
  return smallestFont();
}

QFont FittingLabel::smallestFont() const {
  QFont smallest = font();
  // The max keeps a tiny font above size 0; e.g. 1 px gives 3/5 = 0, raised to 1.
  smallest.setPixelSize(std::max(1, QFontInfo(font()).pixelSize() * 3 / 5));
  return smallest;
}

// The preferred size is the minimum, so the label asks for no more than the widest count needs at
// the smallest font.
QSize FittingLabel::sizeHint() const {
  return minimumSizeHint();
}

QSize FittingLabel::minimumSizeHint() const {
  const QMargins margins = contentsMargins();
  const QFontMetrics smallest(smallestFont());
  // Width is the smallest font's advance of "-2147483648", the longest 32-bit integer text, while
  // the height stays at the full font's.
  return QSize(smallest.horizontalAdvance(QStringLiteral("-2147483648")), fontMetrics().height()) +
         QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FittingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  // The frame is drawn before the font changes; only the text takes the fitted font.
  painter.setFont(fittedFont());
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), text(), foregroundRole());
}

}  // namespace td
