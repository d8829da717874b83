// Stores arbitrary Set-Cookie and Set-Cookie2 values as the HTTP engine hands them over.
// Storing never fails (a cookie that cannot be read is dropped, a lifetime out of range is
// cut); every stored cookie is one its host may set, and its name and value cannot break the
// Cookie header's line; the header the store gives holds no line break or NUL; and a cookie
// parsed from the text the server would send for it has the same name, value, path and flag.
//
// Input: a byte that picks the form and the host, then the header value.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/cookie.h"
#include "http/cookie_manager.h"
#include "http/uri.h"
#include "platform/ascii.h"

namespace {

constexpr const char* kHosts[] = {"example.org", "www.example.org", "127.0.0.1", "localhost"};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "oracle: %s\n", what);
  std::abort();
}

bool breaksTheLine(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool second = (data[0] & 1) != 0;
  const std::string host = kHosts[(data[0] >> 1) % std::size(kHosts)];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  td::TIdCookieManager manager;
  if (second) {
    manager.StoreCookie2(text, host);
  } else {
    manager.StoreCookie(text, host);
  }
  manager.CookieCollection().ForEach([&](const td::TIdNetscapeCookie& cookie) {
    if (!cookie.IsAllowed(host)) fail("a cookie its host may not set");
    if (breaksTheLine(cookie.CookieName) || breaksTheLine(cookie.CookieValue)) {
      fail("a name or value that breaks the header line");
    }
    td::TIdCookieRFC2109 again;
    again.SetCookieText(cookie.ServerText());
    // A path loses quotes, and the blanks and control characters they held at its ends, on
    // every reading; only a path without any must stay as it is.
    const bool plainPath =
        std::none_of(cookie.CookiePath.begin(), cookie.CookiePath.end(),
                     [](char c) { return c == '"' || td::ascii::isSpaceOrControl(c); });
    if (again.CookieName != cookie.CookieName || again.CookieValue != cookie.CookieValue ||
        (plainPath && again.CookiePath != cookie.CookiePath) || again.Secure != cookie.Secure) {
      fail("the server's text of a cookie reads as another cookie");
    }
  });
  for (const char* url : {"http://example.org/", "https://www.example.org/a/b", "http://127.0.0.1/",
                          "http://localhost/x"}) {
    td::TIdURI uri(url);
    if (breaksTheLine(manager.CookieHeaderFor(uri, true))) fail("a Cookie header that breaks");
  }
  manager.DropExpired();
  return 0;
}
