#pragma once

#include <string>
#include <string_view>

#include "platform/exception.h"

namespace td {

// A host name that has no ASCII form.
class EIdHostName : public EIdException {
 public:
  using EIdException::EIdException;
};

// The host name as DNS and the Host header carry it: an ASCII name unchanged, a name typed
// in Unicode ("schlüssel.example") converted label by label to its ASCII form
// ("xn--schlssel-95a.example") by IDNA 2008, after normalising it (NFC). Raises EIdHostName,
// naming the host and the reason, for text that is not UTF-8 or a name IDNA 2008 refuses.
std::string asciiHostName(std::string_view host);

}  // namespace td
