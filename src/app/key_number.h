#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace td {

// The dongle number typed by the user: decimal digits (blanks around them allowed) with a
// value from 0 to 65535. Anything else gives nothing, so a number too large for a key is
// refused instead of being cut to 16 bits (70000 would otherwise ask for key 4464).
std::optional<std::uint16_t> parseKeyNumber(const QString& text);

}  // namespace td
