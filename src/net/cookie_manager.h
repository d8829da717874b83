#pragma once

#include <string>

#include "net/uri.h"
#include "platform/base_component.h"

namespace td {

// Keeps the cookies that servers set and gives the Cookie header for later requests.
class TIdCookieManager : public TIdBaseComponent {
 public:
  TIdCookieManager();
  ~TIdCookieManager() override;

  // A "Set-cookie" value, respectively a "Set-cookie2" value, from a reply of host.
  virtual void StoreCookie(const std::string& text, const std::string& host);
  virtual void StoreCookie2(const std::string& text, const std::string& host);
  // The Cookie header value for a request to uri; empty when no cookie applies.
  virtual std::string CookieHeaderFor(TIdURI& uri, bool tls);
};

}  // namespace td
