#pragma once

#include <string_view>

namespace td {

// Whether two UTF-8 texts are the same but for letter case, by Unicode's simple case folding
// ("ÄRGER" and "ärger", "ΣΟΦΊΑ" and "σοφία"). The folding is the same in every locale, so a
// Turkish locale cannot change what "FAULTSTRING" matches. Bytes that are not UTF-8 match
// only themselves.
bool sameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace td
