#include "app/app_images.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include "app/colour_contrast.h"
#include "app/program_icon.h"

namespace td {
namespace {

const QColor kTickGreen(0, 128, 0);
const QColor kArrowGreen(20, 110, 40);

// The arrow on a 32 by 32 design grid, scaled to the box.
void paintArrow(QPainter& painter, const QRectF& box, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / 32.0, box.height() / 32.0);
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
  painter.restore();
}

// Draws the arrow anew for every size and pixel density asked for. The colour is taken from
// the palette in force when it is drawn, so a dark palette gets a light enough green.
class ArrowEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const int side = std::min(rect.width(), rect.height());
    const QRectF box(rect.x() + (rect.width() - side) / 2.0,
                     rect.y() + (rect.height() - side) / 2.0, side, side);
    const QColor button = QGuiApplication::palette().color(QPalette::Button);
    // A switched-off control is exempt from contrast; its arrow is the disabled text's grey.
    const QColor colour = mode == QIcon::Disabled ? QGuiApplication::palette().color(
                                                        QPalette::Disabled, QPalette::ButtonText)
                                                  : downloadArrowColour(button);
    paintArrow(*painter, box, colour);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // The size asked for is in device pixels already.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(scale);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), (QSizeF(size) / scale).toSize()), mode, state);
    return pixmap;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new ArrowEngine; }
  QString key() const override { return QStringLiteral("td-download-arrow"); }
};

}  // namespace

QColor checkMarkColour(const QColor& background) {
  return readableOn(kTickGreen, background, kGraphicContrast);
}

void paintCheckMark(QPainter& painter, const QRect& box, const QColor& background) {
  // The tick on a 12 by 12 design grid, its stroke growing with the box.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(box.width(), box.height());
  painter.translate(box.x() + (box.width() - side) / 2.0, box.y() + (box.height() - side) / 2.0);
  painter.scale(side / 12.0, side / 12.0);
  painter.setPen(
      QPen(checkMarkColour(background), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolyline(QPolygonF({QPointF(2, 6.5), QPointF(5, 9.5), QPointF(10.5, 2.5)}));
  painter.restore();
}

QColor downloadArrowColour(const QColor& button) {
  return readableOn(kArrowGreen, button, kGraphicContrast);
}

QIcon downloadGlyph() {
  return QIcon(new ArrowEngine);
}

QIcon windowIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintProgramIcon(painter);
  return QIcon(pixmap);
}

}  // namespace td
