#include "app/app_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/program_icon.h"

namespace td {
namespace {

QPixmap arrow(const QColor& colour) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRect(QRectF(12, 3, 8, 14));
  QPainterPath head;
  head.moveTo(5, 16);
  head.lineTo(27, 16);
  head.lineTo(16, 27);
  head.closeSubpath();
  painter.drawPath(head);
  painter.drawRect(QRectF(4, 28, 24, 3));
  return pixmap;
}

}  // namespace

QIcon checkMarkImage() {
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 128, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(QPolygonF({QPointF(2, 6.5), QPointF(5, 9.5), QPointF(10.5, 2.5)}));
  return QIcon(pixmap);
}

QIcon downloadGlyph() {
  QIcon icon;
  icon.addPixmap(arrow(QColor(20, 110, 40)), QIcon::Normal);
  icon.addPixmap(arrow(QColor(160, 160, 160)), QIcon::Disabled);
  return icon;
}

QIcon windowIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintProgramIcon(painter);
  return QIcon(pixmap);
}

}  // namespace td
