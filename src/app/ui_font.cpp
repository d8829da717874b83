#include "app/ui_font.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace td {
namespace {

// The desktop font the design was drawn for, and the points a design pixel is at 96 dpi.
constexpr double kDefaultDesktopPoints = 9.0;
constexpr double kPointsPerDesignPixel = 0.75;

}  // namespace

QFont uiFont(int designPixels, bool bold) {
  const QStringList installed = QFontDatabase::families();
  const QFont desktop = QGuiApplication::font();
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  for (const char* family : {"Liberation Sans", "DejaVu Sans"}) {
    if (installed.contains(QString::fromLatin1(family))) {
      font.setFamily(QString::fromLatin1(family));
      break;
    }
  }
  const double desktopPoints =
      desktop.pointSizeF() > 0 ? desktop.pointSizeF() : desktop.pixelSize() * 0.75;
  font.setPointSizeF(designPixels * kPointsPerDesignPixel * desktopPoints / kDefaultDesktopPoints);
  font.setBold(bold);
  return font;
}

}  // namespace td
