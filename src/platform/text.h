#pragma once

#include <string_view>

namespace td {

// Case folding of Windows-1252 text: ASCII letters and the code page's accented letter pairs
// (À..Þ with à..þ, Š/š, Œ/œ, Ž/ž, Ÿ/ÿ), never through the C locale, so that a Turkish
// locale cannot change what "FAULTSTRING" matches.
char toLower1252(char c);
bool sameText1252(std::string_view a, std::string_view b);

}  // namespace td
