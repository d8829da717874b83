#pragma once

#include <functional>
#include <memory>
#include <string>

#include "http/cookie.h"
#include "http/cookies.h"
#include "http/uri.h"
#include "platform/base_component.h"

namespace td {

class TIdCookieManager;

using TOnManagerEvent = std::function<void(TIdCookieManager& sender, TIdCookies& cookies)>;
// accept starts true; clearing it drops the cookie.
using TOnNewCookieEvent =
    std::function<void(TIdCookieManager& sender, TIdNetscapeCookie& cookie, bool& accept)>;

// Keeps the cookies that servers set and gives the Cookie header for later requests.
class TIdCookieManager : public TIdBaseComponent {
 public:
  TIdCookieManager();
  // Drops expired cookies and fires OnDestroy.
  ~TIdCookieManager() override;

  // A "Set-cookie" value, respectively a "Set-cookie2" value, from a reply of host. A cookie
  // whose domain host may not set, that OnNewCookie refuses, whose name or value holds a line
  // break or a NUL, or (Set-cookie2) whose quoted port list holds something that is no port is
  // dropped; a lifetime past the last date that can be named is cut to it, and a negative
  // Max-Age expires the cookie at once. The reply goes on either way.
  virtual void StoreCookie(const std::string& text, const std::string& host);
  virtual void StoreCookie2(const std::string& text, const std::string& host);
  // The Cookie header value for a request to uri; empty when no cookie applies. Secure
  // cookies go only over TLS to an https URI. Drops expired cookies first.
  virtual std::string CookieHeaderFor(TIdURI& uri, bool tls);
  void DropExpired();

  TIdCookies& CookieCollection() { return cookies_; }

  TOnManagerEvent OnCreate;
  TOnManagerEvent OnDestroy;
  TOnNewCookieEvent OnNewCookie;

 protected:
  virtual void DoOnCreate();
  virtual void DoOnDestroy();
  virtual bool DoOnNewCookie(TIdNetscapeCookie& cookie);

 private:
  void store(std::unique_ptr<TIdNetscapeCookie> cookie, const std::string& text,
             const std::string& host);

  TIdCookies cookies_;
};

}  // namespace td
