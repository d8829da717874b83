/*
 * Parses a record's decimal mask text into a 32-bit value, saturating instead of wrapping.
 */
#include "app/feature_mask.h"

namespace td {

std::uint32_t featureMaskFromText(std::string_view text) {
  constexpr std::uint64_t kAllBits = 0xFFFFFFFFu;
  std::size_t position = 0;
  // The blanks skipped are space and tab through carriage return, the set isspace uses in the C
  // locale.
  while (position < text.size() &&
         (text[position] == ' ' || (text[position] >= '\t' && text[position] <= '\r'))) {
    ++position;
  }
  if (position < text.size() && text[position] == '+') ++position;
  std::uint64_t value = 0;
  for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
    value = value * 10 + static_cast<std::uint64_t>(text[position] - '0');
    // Testing after each digit keeps the sum in 64 bits; e.g. "4294967296" returns 4294967295.
    if (value > kAllBits) return static_cast<std::uint32_t>(kAllBits);
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace td
