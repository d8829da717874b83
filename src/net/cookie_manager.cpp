#include "net/cookie_manager.h"

namespace td {

TIdCookieManager::TIdCookieManager() = default;
TIdCookieManager::~TIdCookieManager() = default;

// Cookies are not kept yet: replies' values are taken and dropped, and no request carries any.
void TIdCookieManager::StoreCookie(const std::string&, const std::string&) {}
void TIdCookieManager::StoreCookie2(const std::string&, const std::string&) {}
std::string TIdCookieManager::CookieHeaderFor(TIdURI&, bool) { return {}; }

}  // namespace td
