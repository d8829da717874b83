/*
 * Converts one unit at a time: each byte to one QChar, and each code point to one byte.
 */
#include "app/code_page_text.h"

#include <QList>

#include "xml/char_conversion.h"

namespace td {

QString fromCodePage(std::string_view text) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  for (const char c : text) result.append(QChar(ansiToUnicode(static_cast<unsigned char>(c))));
  return result;
}

std::string toCodePage(const QString& text) {
  std::string result;
  result.reserve(static_cast<std::size_t>(text.size()));
  // toUcs4 joins surrogate pairs, so a character outside the code page becomes one byte, not two.
  for (const uint codePoint : text.toUcs4()) result.push_back(unicodeToAnsi(codePoint, '?'));
  return result;
}

}  // namespace td
