#pragma once

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "http/cookie.h"
#include "platform/date_time.h"

namespace td {

// The cookies of one domain and path, by lower-cased name.
using TIdCookieList = std::map<std::string, TIdNetscapeCookie*>;

// The cookies a manager holds, indexed by domain and path (any case) and then by name. Many
// readers or one writer at a time.
class TIdCookies {
 public:
  // Stores the cookie, or copies it into the stored one with the same domain, path and name.
  // Returns the stored cookie.
  TIdNetscapeCookie& AddOrReplace(std::unique_ptr<TIdNetscapeCookie> cookie);
  // Removes every cookie with an expiry before now (an expiry that is no date counts as
  // passed).
  void DropExpired(DateTime now);
  // Calls visit with each cookie, oldest first, under the read lock.
  void ForEach(const std::function<void(const TIdNetscapeCookie&)>& visit) const;
  std::size_t Count() const;

 private:
  static std::string indexKey(const TIdNetscapeCookie& cookie);

  mutable std::shared_mutex lock_;
  std::vector<std::unique_ptr<TIdNetscapeCookie>> cookies_;
  std::map<std::string, TIdCookieList> index_;
};

}  // namespace td
