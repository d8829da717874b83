/*
 * Checks that the TIdURI constructor splits a URL text into protocol, user name, password, host,
 * port, path, file name, query and fragment, and that FullText and Compose rebuild a URL from
 * those fields. The tests read the public fields right after construction, so each case gives the
 * expected value of every field, with "" for a part that is absent.
 */
#include "http/uri.h"

#include <gtest/gtest.h>

namespace td {
namespace {

TEST(Uri, SplitsIntoParts) {
  struct Case {
    const char* text;
    const char *protocol, *user, *password, *host, *port, *path, *file, *query, *fragment;
  };
  // An absolute URL with no path still gets "/" as its Path. The user part splits at its first
  // colon only, so "bob:pw:x" gives the password "pw:x", and an empty user name also leaves the
  // password empty. Backslashes become slashes, as the "c:\\dir" case shows. A text with no scheme
  // leaves Protocol and Host empty and keeps only the path parts.
  const Case cases[] = {
      {"http://host/", "http", "", "", "host", "", "/", "", "", ""},
      {"http://host", "http", "", "", "host", "", "/", "", "", ""},
      {"https://host:8443/x/y.php?a=1&b=2#f", "https", "", "", "host", "8443", "/x/", "y.php",
       "?a=1&b=2", "f"},
      {"http://bob:pw:x@host:81/a/b/c.php?x=1#top", "http", "bob", "pw:x", "host", "81", "/a/b/",
       "c.php", "?x=1", "top"},
      {"http://bob@host/", "http", "bob", "", "host", "", "/", "", "", ""},
      {"http://:pw@host/", "http", "", "", "host", "", "/", "", "", ""},
      {"/dir/page.htm?x=/y", "", "", "", "", "", "/dir/", "page.htm", "?x=/y", ""},
      {"c:\\dir\\f.txt", "", "", "", "", "", "c:/dir/", "f.txt", "", ""},
      {"page.htm", "", "", "", "", "", "", "page.htm", "", ""},
      {"http://h/a#frag", "http", "", "", "h", "", "/", "a", "", "frag"},
      {"http://h/tdkeys/xmlserver.php", "http", "", "", "h", "", "/tdkeys/", "xmlserver.php", "",
       ""},
      // The authority ends at "?" or "#" as at "/"; what follows "#" is never the query.
      {"http://host?x=1", "http", "", "", "host", "", "/", "", "?x=1", ""},
      {"http://host:81?x=/y#f", "http", "", "", "host", "81", "/", "", "?x=/y", "f"},
      {"http://host#top", "http", "", "", "host", "", "/", "", "", "top"},
      {"http://host/p#a?b=c", "http", "", "", "host", "", "/", "p", "", "a?b=c"},
      {"http://h?a@b", "http", "", "", "h", "", "/", "", "?a@b", ""},
      // An IPv6 address in brackets: its colons are no port separator.
      {"http://[::1]:8080/RPC2", "http", "", "", "::1", "8080", "/", "RPC2", "", ""},
      {"https://u:p@[fe80::1:2]/x?y", "https", "u", "p", "fe80::1:2", "", "/", "x", "?y", ""},
      {"http://[::1]?q", "http", "", "", "::1", "", "/", "", "?q", ""},
      {"http://[::1]x:80/", "http", "", "", "[", ":1]x:80", "/", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TIdURI uri(c.text);
    EXPECT_EQ(uri.Protocol, c.protocol);
    EXPECT_EQ(uri.UserName, c.user);
    EXPECT_EQ(uri.Password, c.password);
    EXPECT_EQ(uri.Host, c.host);
    EXPECT_EQ(uri.Port, c.port);
    EXPECT_EQ(uri.Path, c.path);
    EXPECT_EQ(uri.FileName, c.file);
    EXPECT_EQ(uri.Query, c.query);
    EXPECT_EQ(uri.Fragment, c.fragment);
  }
}

TEST(Uri, ComposesWithAndWithoutCredentials) {
  // FullText leaves out the user name, password and fragment. Compose with both flags set puts
  // them back, so the same object yields both results.
  TIdURI uri("https://bob:pw@host:8443/x/y.php?a=1#f");
  EXPECT_EQ(uri.FullText(), "https://host:8443/x/y.php?a=1");
  EXPECT_EQ(uri.Compose(true, true), "https://bob:pw@host:8443/x/y.php?a=1#f");
  EXPECT_EQ(TIdURI("http://host/").FullText(), "http://host/");
  // An IPv6 host is stored without brackets and gets them back when written. HostInUrl brackets
  // "::1" and leaves a dotted address as it is.
  EXPECT_EQ(TIdURI("http://[::1]:8080/RPC2#f").FullText(), "http://[::1]:8080/RPC2");
  EXPECT_EQ(TIdURI::HostInUrl("::1"), "[::1]");
  EXPECT_EQ(TIdURI::HostInUrl("127.0.0.1"), "127.0.0.1");

  // Composing needs a protocol and a host. A relative text lacks the protocol and throws with that
  // message, and a default object given only a protocol still throws.
  try {
    TIdURI("page.htm").FullText();
    FAIL();
  } catch (const EIdURIException& error) {
    EXPECT_STREQ(error.what(), "Protocol field is empty");
  }
  TIdURI noHost;
  noHost.Protocol = "http";
  EXPECT_THROW(noHost.Compose(false, false), EIdURIException);
}

}  // namespace
}  // namespace td
