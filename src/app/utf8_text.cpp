/*
 * Converts between UTF-8 std::string text and Qt's UTF-16 QString, passing explicit lengths so
 * embedded NUL bytes survive.
 */
#include "app/utf8_text.h"

#include <QByteArray>

namespace td {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace td
