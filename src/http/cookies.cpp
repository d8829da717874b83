/*
 * Stores each cookie once under a shared mutex. A vector owns the cookies in arrival order, and a
 * map from lower-cased domain and path leads to a map by lower-cased name that points into that
 * vector. AddOrReplace and DropExpired take the exclusive lock and update both together; ForEach
 * and Count take the shared lock.
 */
#include "http/cookies.h"

#include <algorithm>
#include <mutex>

#include "net/internet_date.h"
#include "net/protocol_text.h"

namespace td {

std::string TIdCookies::indexKey(const TIdNetscapeCookie& cookie) {
  // A line feed can be in neither part, so no two pairs make the same key.
  return LowerCase(cookie.CookieDomain) + "\n" + LowerCase(cookie.CookiePath);
}

TIdNetscapeCookie& TIdCookies::AddOrReplace(std::unique_ptr<TIdNetscapeCookie> cookie) {
  std::unique_lock lock(lock_);
  TIdCookieList& names = index_[indexKey(*cookie)];
  const std::string name = LowerCase(cookie->CookieName);
  if (const auto found = names.find(name); found != names.end()) {
    // The stored object keeps its identity, so its index pointer stays valid, and the incoming
    // cookie is destroyed on return.
    found->second->Assign(*cookie);
    return *found->second;
  }
  // The index takes the raw pointer before the move; after the move, cookie would be empty.
  names[name] = cookie.get();
  cookies_.push_back(std::move(cookie));
  return *cookies_.back();
}

void TIdCookies::DropExpired(DateTime now) {
  std::unique_lock lock(lock_);
  std::vector<std::unique_ptr<TIdNetscapeCookie>> kept;
  for (auto& cookie : cookies_) {
    if (!cookie->CookieExpires.empty() && InternetDateToLocal(cookie->CookieExpires) < now) {
      index_[indexKey(*cookie)].erase(LowerCase(cookie->CookieName));
    } else {
      // Kept cookies stay in their old order, which preserves the oldest-first order that ForEach
      // gives.
      kept.push_back(std::move(cookie));
    }
  }
  cookies_ = std::move(kept);
}

void TIdCookies::ForEach(const std::function<void(const TIdNetscapeCookie&)>& visit) const {
  std::shared_lock lock(lock_);
  for (const auto& cookie : cookies_) visit(*cookie);
}

std::size_t TIdCookies::Count() const {
  std::shared_lock lock(lock_);
  return cookies_.size();
}

}  // namespace td
