#include "app/ui_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace td {

QFont uiFont(int pixelHeight, bool bold) {
  const QStringList installed = QFontDatabase::families();
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  for (const char* family : {"Liberation Sans", "DejaVu Sans"}) {
    if (installed.contains(QString::fromLatin1(family))) {
      font.setFamily(QString::fromLatin1(family));
      break;
    }
  }
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

}  // namespace td
