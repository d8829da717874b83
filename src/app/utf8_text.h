#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace td {

// The library and the service speak UTF-8; Qt speaks UTF-16. These convert at that boundary.
// A sequence that is not UTF-8 becomes U+FFFD.
QString fromUtf8(std::string_view text);
std::string toUtf8(const QString& text);

}  // namespace td
