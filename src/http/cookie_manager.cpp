#include "http/cookie_manager.h"

#include <algorithm>
#include <vector>

#include "net/internet_date.h"
#include "net/protocol_text.h"
#include "platform/errors.h"

namespace td {

TIdCookieManager::TIdCookieManager() {
  DoOnCreate();
}

TIdCookieManager::~TIdCookieManager() {
  try {
    DropExpired();
    DoOnDestroy();
  } catch (...) {
    // Nobody is left to tell about a failing handler.
  }
}

void TIdCookieManager::StoreCookie(const std::string& text, const std::string& host) {
  store(std::make_unique<TIdCookieRFC2109>(), text, host);
}

void TIdCookieManager::StoreCookie2(const std::string& text, const std::string& host) {
  store(std::make_unique<TIdCookieRFC2965>(), text, host);
}

void TIdCookieManager::store(std::unique_ptr<TIdNetscapeCookie> cookie, const std::string& text,
                             const std::string& host) {
  try {
    cookie->SetCookieText(text);
  } catch (const Exception&) {
    // One cookie that cannot be read (a broken port list) is not worth losing the reply for.
    return;
  }
  // A name or value that would break the Cookie header's line cannot be sent back.
  const auto breaksTheLine = [](const std::string& text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
  };
  if (breaksTheLine(cookie->CookieName) || breaksTheLine(cookie->CookieValue)) return;
  if (cookie->CookieDomain.empty()) cookie->CookieDomain = host;
  if (!cookie->IsAllowed(host)) return;
  if (!DoOnNewCookie(*cookie)) return;
  cookies_.AddOrReplace(std::move(cookie));
}

std::string TIdCookieManager::CookieHeaderFor(TIdURI& uri, bool tls) {
  DropExpired();
  // A secure cookie needs both: a TLS connection and a URI that asks for one.
  const bool secureChannel = tls && TextIsSame(uri.Protocol, "https");
  const std::string path = uri.Path + uri.FileName;
  // Copies, so that nothing refers into the collection once its lock is released.
  struct Taken {
    std::string path;
    std::string text;
  };
  std::vector<Taken> taken;
  cookies_.ForEach([&](const TIdNetscapeCookie& cookie) {
    if (cookie.CookieValue.empty() || (cookie.Secure && !secureChannel)) return;
    if (cookie.DomainMatches(uri.Host) && cookie.PathMatches(path)) {
      taken.push_back({LowerCase(cookie.CookiePath), cookie.ClientText()});
    }
  });
  // The most specific path first.
  std::stable_sort(taken.begin(), taken.end(),
                   [](const Taken& a, const Taken& b) { return a.path < b.path; });
  std::string header;
  for (auto cookie = taken.rbegin(); cookie != taken.rend(); ++cookie) {
    if (!header.empty()) header += "; ";
    header += cookie->text;
  }
  return header;
}

void TIdCookieManager::DropExpired() {
  cookies_.DropExpired(LocalNow());
}

void TIdCookieManager::DoOnCreate() {
  if (OnCreate) OnCreate(*this, cookies_);
}

void TIdCookieManager::DoOnDestroy() {
  if (OnDestroy) OnDestroy(*this, cookies_);
}

bool TIdCookieManager::DoOnNewCookie(TIdNetscapeCookie& cookie) {
  bool accept = true;
  if (OnNewCookie) OnNewCookie(*this, cookie, accept);
  return accept;
}

}  // namespace td
