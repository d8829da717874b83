#include "http/service_url.h"

#include <gtest/gtest.h>

namespace td {
namespace {

constexpr const char* kDefault = "/default/end.point";

// The cases the program's --service and tdrpc's URL each had, and those where their readings
// differed (the stricter one holds).
TEST(ServiceUrl, SplitsHostPortEndPointAndScheme) {
  const struct {
    const char* url;
    const char* host;
    int port;
    const char* endPoint;
    bool https;
  } cases[] = {
      {"http://127.0.0.1:8080", "127.0.0.1", 8080, kDefault, false},
      {"http://keys.example/other/path", "keys.example", 80, "/other/path", false},
      {"https://keys.example", "keys.example", 443, kDefault, true},
      {"https://keys.example:8443/", "keys.example", 8443, "/", true},
      {"http://h:1/x", "h", 1, "/x", false},
      {"http://127.0.0.1:8080/tdkeys/xmlserver.php", "127.0.0.1", 8080, "/tdkeys/xmlserver.php",
       false},
      {"https://keys.tandrel.example/x", "keys.tandrel.example", 443, "/x", true},
      {"https://h:8443", "h", 8443, kDefault, true},
      {"http://h:000080/x?a=b&c", "h", 80, "/x?a=b&c", false},
      {"http://h:65535/a@b:c", "h", 65535, "/a@b:c", false},
      // The engine reads a backslash as a slash, so the host ends there.
      {"http://h\\x\\y", "h", 80, "/x/y", false},
      // The host also ends at "?" or "#"; a fragment is never sent.
      {"http://h?x=1", "h", 80, "/?x=1", false},
      {"http://h?a@b:c", "h", 80, "/?a@b:c", false},
      {"http://h:81#top", "h", 81, kDefault, false},
      {"http://h/x?y#z", "h", 80, "/x?y", false},
      {"http://h/#z", "h", 80, "/", false},
      // An IPv6 address in brackets, which the host holds without them.
      {"http://[::1]:8080/RPC2", "::1", 8080, "/RPC2", false},
      {"https://[2001:db8::1]", "2001:db8::1", 443, kDefault, true},
      {"http://[::ffff:10.1.2.3]?q", "::ffff:10.1.2.3", 80, "/?q", false},
      // A host typed in Unicode goes out in its ASCII form.
      {"https://schl\xC3\xBCssel.example/", "xn--schlssel-95a.example", 443, "/", true},
      {"http://SCHL\xC3\x9CSSEL.example:8080", "xn--schlssel-95a.example", 8080, kDefault, false},
      {"http://\xE6\x97\xA5\xE6\x9C\xAC.example/x", "xn--wgv71a.example", 80, "/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const ServiceUrl url = parseServiceUrl(c.url, kDefault);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.endPoint, c.endPoint);
    EXPECT_EQ(url.https, c.https);
  }
}

TEST(ServiceUrl, RefusesWithTheReason) {
  using enum ServiceUrlFault;
  const struct {
    const char* url;
    ServiceUrlFault fault;
    const char* detail;  // the port's text, or why a host name has no ASCII form
  } cases[] = {
      {"http://ho st/", BlankOrControl, ""},
      {"http://host/a\r\nX: y", BlankOrControl, ""},
      {"http://h/\x01", BlankOrControl, ""},
      {"http://h/\x7F", BlankOrControl, ""},
      {"ftp://host", Scheme, ""},
      {"host:80", Scheme, ""},
      {"HTTP://host", Scheme, ""},
      {"http:\\\\host", Scheme, ""},
      {"http://u:p@host", UserInfo, ""},
      {"http://user:pw@h:8x/", UserInfo, ""},
      {"http://@host", UserInfo, ""},
      {"http://", NoHost, ""},
      {"http://:80", NoHost, ""},
      {"http:///x", NoHost, ""},
      {"http://host:0", Port, "0"},
      {"http://host:65536", Port, "65536"},
      {"http://h:-1/", Port, "-1"},
      {"http://host:+80", Port, "+80"},
      {"http://host:8x", Port, "8x"},
      {"http://host:", Port, ""},
      {"http://h:0000080", Port, "0000080"},
      // The first ":" ends the host, so this is no host "h:1" on port 2.
      {"http://h:1:2", Port, "1:2"},
      {"http://[::1", BadAddress, ""},
      {"http://[::1]x/", BadAddress, ""},
      {"http://[host]/", BadAddress, ""},
      {"http://[10.1.2.3]/", BadAddress, ""},
      {"http://[::1%25lo]/", BadAddress, ""},
      {"http://[]:80", NoHost, ""},
      {"http://::1:80/", NoHost, ""},
      {"http://[::1]:", Port, ""},
      {"http://[::1]:65536/", Port, "65536"},
      // A snowman makes no IDNA 2008 label, and neither does a bidi override.
      {"http://\xE2\x98\x83.example/", HostName,
       "The host name \"\xE2\x98\x83.example\" has no international (IDNA 2008) form: string "
       "contains a disallowed character"},
      {"http://a\xE2\x80\xAE"
       "b/",
       HostName,
       "The host name \"a\xE2\x80\xAE"
       "b\" has no international (IDNA 2008) form: string contains a disallowed character"},
      {"http://schl\xFCssel/", HostName, "The host name \"schl\xFCssel\" is not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      parseServiceUrl(c.url, kDefault);
      ADD_FAILURE() << "accepted";
    } catch (const EServiceUrl& error) {
      EXPECT_EQ(error.fault(), c.fault);
      EXPECT_EQ(c.fault == HostName ? error.hostNameFault() : error.portText(), c.detail);
    }
  }
}

}  // namespace
}  // namespace td
