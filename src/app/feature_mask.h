#pragma once

#include <cstdint>
#include <string_view>

namespace td {

// The 32-bit feature mask a record carries as decimal text. Leading blanks are skipped, one
// "+" may follow, digits are read up to the first other character and the value saturates at
// 4294967295. No digits, or a "-", give 0: a negative mask would otherwise wrap round to a
// huge one and switch features on.
std::uint32_t featureMaskFromText(std::string_view text);

}  // namespace td
