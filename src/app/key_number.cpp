/*
 * Turns typed text into a dongle number, refusing text that is empty after trimming, has
 * non-digits or over five digits, or exceeds 65535.
 */
#include "app/key_number.h"

namespace td {

std::optional<std::uint16_t> parseKeyNumber(const QString& text) {
  const QString digits = text.trimmed();
  if (digits.isEmpty() || digits.size() > 5) return std::nullopt;
  for (const QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  const int value = digits.toInt();
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace td
