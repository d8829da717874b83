#include "http/cookie_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http.h"
#include "net/internet_date.h"
#include "platform/errors.h"
#include "platform/stream.h"
#include "support/loopback_server.h"

namespace td {
namespace {

std::string header(TIdCookieManager& manager, const std::string& url, bool tls = false) {
  TIdURI uri(url);
  return manager.CookieHeaderFor(uri, tls);
}

TEST(CookieStore, ParsesTheServersText) {
  TIdCookieManager manager;
  manager.StoreCookie("a=1; path=/; secure", "example.org");
  std::vector<std::string> stored;
  manager.CookieCollection().ForEach([&](const TIdNetscapeCookie& cookie) {
    EXPECT_EQ(cookie.CookieName, "a");
    EXPECT_EQ(cookie.CookieValue, "1");
    EXPECT_EQ(cookie.CookiePath, "/");
    EXPECT_EQ(cookie.CookieDomain, "example.org");
    EXPECT_TRUE(cookie.Secure);
    stored.push_back(cookie.ServerText());
  });
  EXPECT_EQ(stored, std::vector<std::string>{"a=1; path=/; domain=example.org; secure"});

  TIdCookieRFC2965 second;
  second.SetCookieText(
      "b=2; Version=1; Port=\"80, 8080\"; Discard; CommentURL=http://c.example/; Max-Age=60");
  EXPECT_EQ(second.PortList, (std::vector<std::int32_t>{80, 8080}));
  EXPECT_TRUE(second.DiscardFlag);
  EXPECT_EQ(second.CommentURL, "http://c.example/");
  EXPECT_EQ(second.Version, "1");
  // Max-Age turns into an expiry date a minute ahead.
  EXPECT_FALSE(second.CookieExpires.empty());
  EXPECT_GE(second.MaxAge, 58);
  EXPECT_LE(second.MaxAge, 60);
}

TEST(CookieStore, WhoMaySetACookieAndWhoGetsItBack) {
  struct Case {
    const char* text;
    const char* setBy;
    const char* requestHost;
    bool sent;
  };
  const Case cases[] = {
      {"a=1; path=/", "example.org", "example.org", true},
      {"a=1; path=/", "example.org", "other.org", false},
      {"a=1; path=/; domain=.example.org", "www.example.org", "example.org", true},
      {"a=1; path=/; domain=Example.ORG", "www.example.org", "api.EXAMPLE.org", true},
      {"a=1; path=/; domain=.other.org", "example.org", "other.org", false},
      // A whole top-level domain, and a suffix that does not start at a dot.
      {"a=1; path=/; domain=.org", "example.org", "example.org", false},
      {"a=1; path=/; domain=ample.org", "example.org", "example.org", false},
      {"a=1; path=/; domain=ample.org", "example.org", "ample.org", false},
      // An address has no parent domains.
      {"a=1; path=/", "127.0.0.1", "127.0.0.1", true},
      {"a=1; path=/; domain=.0.0.1", "127.0.0.1", "127.0.0.1", false},
      {"a=1; path=/", "localhost", "localhost", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + c.setBy + " to " + c.requestHost);
    TIdCookieManager manager;
    manager.StoreCookie(c.text, c.setBy);
    EXPECT_EQ(header(manager, std::string("http://") + c.requestHost + "/x"), c.sent ? "a=1" : "");
  }
}

TEST(CookieStore, PathsSecureFlagAndOrder) {
  TIdCookieManager manager;
  manager.StoreCookie("a=1; path=/", "example.org");
  manager.StoreCookie("c=2; path=/x/", "example.org");
  manager.StoreCookie("p=3; path=/admin", "example.org");
  manager.StoreCookie("s=4; path=/; secure", "example.org");
  manager.StoreCookie("n=5", "example.org");         // no path: kept, never sent
  manager.StoreCookie("e=; path=/", "example.org");  // no value: never sent
  struct Case {
    const char* url;
    bool tls;
    const char* header;
  };
  const Case cases[] = {
      {"http://example.org/x/doc", false, "c=2; a=1"},
      {"http://example.org/y", false, "a=1"},
      {"http://example.org/admin/users", false, "p=3; a=1"},
      {"http://example.org/admin", false, "p=3; a=1"},
      {"http://example.org/administrator", false, "a=1"},
      {"https://example.org/y", true, "s=4; a=1"},
      // The secure cookie needs both the https scheme and TLS under it.
      {"https://example.org/y", false, "a=1"},
      {"http://example.org/y", true, "a=1"},
      // The store's domain and path never match as one string across host and path.
      {"http://evil.test/example.org/x/", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(header(manager, c.url, c.tls), c.header);
  }
  EXPECT_EQ(manager.CookieCollection().Count(), 6u);
}

TEST(CookieStore, ReplacingAndExpiring) {
  TIdCookieManager manager;
  manager.StoreCookie("a=1; path=/", "example.org");
  manager.StoreCookie("a=2; path=/", "example.org");
  manager.StoreCookie("b=3; path=/", "example.org");
  EXPECT_EQ(header(manager, "http://example.org/"), "b=3; a=2");
  EXPECT_EQ(manager.CookieCollection().Count(), 2u);

  // A replacement that expires the cookie removes it.
  manager.StoreCookie("a=gone; path=/; expires=Thu, 01 Jan 1970 00:00:00 GMT", "example.org");
  manager.StoreCookie("m=1; path=/; max-age=0", "example.org");
  manager.StoreCookie("f=1; path=/; expires=Fri, 01 Jan 2100 00:00:00 GMT", "example.org");
  EXPECT_EQ(header(manager, "http://example.org/"), "f=1; b=3");
  EXPECT_EQ(manager.CookieCollection().Count(), 2u);
}

// An expiry written in a North American zone is read with its offset: three hours ahead in
// Pacific time would be five hours past if the zone were taken for UTC.
TEST(CookieStore, ExpiryInANamedZone) {
  TIdCookieManager manager;
  const DateTime utcNow = LocalNow() - LocalUtcOffset();
  std::string expires = FormatHttpDate(utcNow + 3.0 / 24 - 8.0 / 24);
  expires.replace(expires.size() - 3, 3, "PST");
  manager.StoreCookie("p=1; path=/; expires=" + expires, "example.org");
  EXPECT_EQ(header(manager, "http://example.org/"), "p=1") << expires;
}

// A replacing cookie brings every field the two forms share; what only the richer form has
// comes along only from a cookie of that form.
TEST(CookieStore, AssignCopiesTheFieldsBothFormsHave) {
  TIdCookieRFC2965 second;
  second.SetCookieText(
      "a=1; path=/p; domain=example.org; secure; Version=1; Comment=c; Max-Age=60; "
      "Port=\"81\"; Discard; CommentURL=http://c.example/");
  TIdCookieRFC2109 first;
  first.SetCookieText("b=2; path=/q; Version=2; Comment=m");

  const auto expectShared = [](const TIdCookieRFC2109& copy, const TIdCookieRFC2109& source) {
    EXPECT_EQ(copy.CookieText, source.CookieText);
    EXPECT_EQ(copy.CookieName, source.CookieName);
    EXPECT_EQ(copy.CookieValue, source.CookieValue);
    EXPECT_EQ(copy.CookiePath, source.CookiePath);
    EXPECT_EQ(copy.CookieDomain, source.CookieDomain);
    EXPECT_EQ(copy.CookieExpires, source.CookieExpires);
    EXPECT_EQ(copy.Secure, source.Secure);
    EXPECT_EQ(copy.Kind, source.Kind);
    EXPECT_EQ(copy.Comment, source.Comment);
    EXPECT_EQ(copy.MaxAge, source.MaxAge);
    EXPECT_EQ(copy.Version, source.Version);
  };

  TIdCookieRFC2965 whole;
  whole.Assign(second);
  expectShared(whole, second);
  EXPECT_EQ(whole.PortList, second.PortList);
  EXPECT_TRUE(whole.DiscardFlag);
  EXPECT_EQ(whole.CommentURL, "http://c.example/");

  TIdCookieRFC2109 narrower;
  narrower.Assign(second);
  expectShared(narrower, second);

  TIdCookieRFC2965 richer = whole;
  richer.Assign(first);
  expectShared(richer, first);
  EXPECT_EQ(richer.PortList, std::vector<std::int32_t>{81});
  EXPECT_TRUE(richer.DiscardFlag);
  EXPECT_EQ(richer.CommentURL, "http://c.example/");
}

// Lifetimes no date can name end at the last one; a negative Max-Age removes the cookie; an
// expiry that is no date counts as passed. None of them fails the reply.
TEST(CookieStore, LifetimesOutOfRangeAreCutOrExpired) {
  const struct {
    const char* attributes;
    bool kept;
  } cases[] = {
      {"Max-Age=99999999999999", true},
      {"Max-Age=9223372036854775807", true},
      {"Max-Age=99999999999999999999999999", true},
      {"Max-Age=-1", false},
      {"Max-Age=-99999999999999999999999999", false},
      {"Max-Age=12x", true},  // no Max-Age: a cookie for the session
      {"Expires=Fri, 31 Dec 9999 23:59:59 GMT", true},
      {"Expires=Fri, 31 Dec 99999 23:59:59 GMT", false},
      {"Expires=Fri, 31 Dec 9999 99:99:99 -2359", false},
      {"Expires=Fri, 31 Dec 2000000000 23:59:59 GMT", false},
  };
  for (const auto& c : cases) {
    for (const bool second : {false, true}) {
      const std::string text = std::string("a=b; path=/; ") + c.attributes;
      SCOPED_TRACE(text + (second ? " (Set-Cookie2)" : ""));
      TIdCookieManager manager;
      if (second) {
        EXPECT_NO_THROW(manager.StoreCookie2(text + "; Version=1", "example.org"));
      } else {
        EXPECT_NO_THROW(manager.StoreCookie(text, "example.org"));
      }
      EXPECT_EQ(header(manager, "http://example.org/"), c.kept ? "a=b" : "");
    }
  }
  TIdCookieRFC2109 cookie;
  cookie.SetCookieText("a=b; Max-Age=99999999999999");
  EXPECT_GT(cookie.MaxAge, 200'000'000'000LL);  // close to 8000 years
  EXPECT_LT(cookie.MaxAge, 99999999999999LL);
}

TEST(CookieStore, RefusedCookiesAndBrokenPortLists) {
  TIdCookieManager manager;
  manager.OnNewCookie = [](TIdCookieManager&, TIdNetscapeCookie& cookie, bool& accept) {
    accept = cookie.CookieName != "tracker";
  };
  manager.StoreCookie("tracker=1; path=/", "example.org");
  EXPECT_NO_THROW(manager.StoreCookie2("bad=1; path=/; Port=\"80,x\"", "example.org"));
  manager.StoreCookie2("good=1; path=/; Port=\"8080\"", "example.org");
  // A name or value that would break the Cookie header's line.
  manager.StoreCookie("cr=1\rX-Injected: 1; path=/", "example.org");
  manager.StoreCookie(std::string("nul=a\0b; path=/", 16), "example.org");
  EXPECT_EQ(header(manager, "http://example.org/"), "good=1");

  TIdCookieRFC2965 cookie;
  EXPECT_THROW(cookie.SetCookieText("x=1; Port=\"x\""), ConversionError);
}

TEST(CookieStore, RepliesFillTheStoreOfTheHttpClient) {
  using Server = test::LoopbackServer;
  // The lifetime no date can name once failed the call with "Invalid date-time value".
  const std::string reply =
      "HTTP/1.1 200 OK\r\nSet-Cookie: session=abc; path=/\r\nSet-Cookie2: v=2; Version=1; "
      "path=/rpc\r\nSet-Cookie: wide=1; path=/; domain=.0.0.1\r\nContent-Length: 2\r\n"
      "Set-Cookie: long=1; Max-Age=99999999999999\r\nSet-Cookie2: long2=1; "
      "Max-Age=-99999999999999999999\r\nConnection: close\r\n\r\nok";
  Server server({Server::Script().expect("<call/>").send(reply),
                 Server::Script().expect("<call/>").send(reply)});
  TIdHTTP http;
  http.SetReadTimeout(5000);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/rpc";
  for (int call = 0; call < 2; ++call) {
    StringStream source("<call/>");
    StringStream response;
    http.Post(url, source, response);
    EXPECT_EQ(response.dataString(), "ok");
  }
  ASSERT_NE(http.CookieManager(), nullptr);
  http.CookieManager()->DropExpired();
  EXPECT_EQ(http.CookieManager()->CookieCollection().Count(), 3u);
  EXPECT_EQ(server.received(0).find("Cookie:"), std::string::npos);
  EXPECT_NE(server.received(1).find("\r\nCookie: v=2; session=abc\r\n"), std::string::npos)
      << server.received(1);
}

}  // namespace
}  // namespace td
