#include "app/fitting_label.h"

#include <QPainter>
#include <QStyle>

namespace td {

FittingLabel::FittingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QFont FittingLabel::fittedFont() const {
  QFont fitted = font();
  const int room = contentsRect().width();
  for (int size = QFontInfo(fitted).pixelSize(); size > kSmallestPixelSize; --size) {
    fitted.setPixelSize(size);
    if (QFontMetrics(fitted).horizontalAdvance(text()) <= room) return fitted;
  }
  fitted.setPixelSize(kSmallestPixelSize);
  return fitted;
}

QSize FittingLabel::sizeHint() const {
  return minimumSizeHint();
}

QSize FittingLabel::minimumSizeHint() const {
  const QMargins margins = contentsMargins();
  return QSize(fontMetrics().horizontalAdvance(QLatin1Char('0')), fontMetrics().height()) +
         QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FittingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  painter.setFont(fittedFont());
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), text(), foregroundRole());
}

}  // namespace td
