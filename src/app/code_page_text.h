#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace td {

// The service and the XML-RPC layer speak Windows-1252; Qt speaks Unicode. These convert at
// that boundary (Latin-1 would be wrong for 0x80 to 0x9F, where the code page has "€" and
// the typographic quotes).
QString fromCodePage(std::string_view text);
// Characters the code page lacks become "?".
std::string toCodePage(const QString& text);

}  // namespace td
