/*
 * Tests request header building, response header parsing and the proxy's authorization.
 * BuildHeaders writes HeaderLines in a fixed field order whatever order the fields were set in.
 * Custom lines come first, and a generated line replaces a custom line of the same name where that
 * line stands. ParseHeaders reads HeaderLines back into typed fields: a bad length is only marked
 * unknown, while a bad range throws. The proxy rebuilds its authenticator only when its server or
 * port really changes.
 */
#include "http/header_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "codec/base64.h"
#include "platform/errors.h"

namespace td {
namespace {

std::string basic(const std::string& credentials) {
  return "Basic " + MimeEncodeStringNoCRLF(credentials);
}

TEST(HeaderInfo, RequestFieldsInTheirFixedOrder) {
  TIdRequestHeaderInfo request;
  request.Accept = "*/*";
  request.ContentType = "text/xml";
  request.Connection = "Keep-Alive";
  request.SetContentLength(100);
  request.Host = "example.org";
  request.BasicAuthentication = true;
  request.Username = "user";
  request.Password = "pass";
  // Basic authentication with a user name makes BuildHeaders create an authenticator, which
  // supplies the Authorization line at the end.
  request.BuildHeaders();
  EXPECT_EQ(request.HeaderLines.Lines(),
            (std::vector<std::string>{"Connection: Keep-Alive", "Content-Type: text/xml",
                                      "Content-Length: 100", "Host: example.org", "Accept: */*",
                                      "User-Agent: Mozilla/3.0 (compatible; Maro Library)",
                                      "Authorization: " + basic("user:pass")}));

  // The authenticator keeps the credentials it was made with.
  request.Username = "other";
  // A second build reuses the stored authenticator, so the changed Username has no effect.
  request.BuildHeaders();
  EXPECT_EQ(request.HeaderLines.ValueOf("Authorization"), basic("user:pass"));
}

TEST(HeaderInfo, CustomHeadersKeepTheirPlace) {
  TIdRequestHeaderInfo request;
  request.CustomHeaders.Add("Authorization: x");
  request.CustomHeaders.Add("X-Trace: 1");
  request.BasicAuthentication = true;
  request.Username = "u";
  request.BuildHeaders();
  // The custom Authorization line stays at index 0 but takes the generated value: "u:" because the
  // password is empty.
  EXPECT_EQ(request.HeaderLines.Get(0), "Authorization: " + basic("u:"));
  EXPECT_EQ(request.HeaderLines.Get(1), "X-Trace: 1");
  // With Accept left unset, the default is written after the custom lines.
  EXPECT_EQ(request.HeaderLines.Get(2), "Accept: text/html, */*");
}

TEST(HeaderInfo, ResponseParsing) {
  TIdResponseHeaderInfo response;
  response.HeaderLines.Add("Content-Length: 12");
  response.HeaderLines.Add("WWW-Authenticate: Negotiate");
  response.HeaderLines.Add("www-authenticate: Basic realm=\"Keys\"");
  response.HeaderLines.Add("Content-Range: bytes 5-9/100");
  response.ParseHeaders();
  EXPECT_EQ(response.ContentType, "");  // absent means empty, not the default
  EXPECT_EQ(response.ContentLength(), 12);
  EXPECT_TRUE(response.ContentLengthKnown);
  // Header names match without regard to case, so both lines are collected in the order received.
  EXPECT_EQ(response.WWWAuthenticate.Lines(),
            (std::vector<std::string>{"Negotiate", "Basic realm=\"Keys\""}));
  EXPECT_EQ(response.ContentRangeStart, 5u);
  EXPECT_EQ(response.ContentRangeEnd, 9u);

  response.HeaderLines.Clear();
  response.HeaderLines.Add("Content-Length: twelve");
  response.ParseHeaders();
  // A length that is not a number gives -1 and unknown rather than an error.
  EXPECT_EQ(response.ContentLength(), -1);
  EXPECT_FALSE(response.ContentLengthKnown);

  response.HeaderLines.Add("Content-Range: bytes x-9/100");
  // The bad length line is still present, yet only the malformed range start throws.
  EXPECT_THROW(response.ParseHeaders(), ConversionError);
}

TEST(HeaderInfo, ExpiresInSecondsCountsFromNow) {
  TIdResponseHeaderInfo response;
  response.HeaderLines.Add("Expires: 3600");
  response.ParseHeaders();
  const double inOneHour = response.Expires;
  response.HeaderLines.Put(0, "Expires: 0");
  response.ParseHeaders();
  // Expires is a day count, so multiplying the difference by 24 gives hours. A numeric value
  // counts seconds from now, making 3600 and 0 one hour apart, within 0.001 h (3.6 s).
  EXPECT_NEAR((inOneHour - response.Expires) * 24, 1.0, 0.001);
  response.HeaderLines.Put(0, "Expires: -1");
  response.ParseHeaders();
  EXPECT_EQ(response.Expires, 0);  // through the date reader, which finds no date
}

TEST(HeaderInfo, ProxyAuthorizationAndItsReset) {
  TIdProxyConnectionInfo proxy;
  proxy.SetProxyServer("proxy");
  proxy.SetProxyPort(3128);
  proxy.BasicAuthentication = true;
  proxy.ProxyUsername = "pu";
  proxy.ProxyPassword = "pp";
  TIdHeaderList headers;
  proxy.AddProxyAuthorization(headers);
  EXPECT_EQ(headers.ValueOf("Proxy-Authorization"), basic("pu:pp"));
  // Server names compare without regard to case, so this is no change.
  proxy.SetProxyServer("PROXY");  // same server: the authenticator stays
  EXPECT_NE(proxy.Authenticator, nullptr);
  proxy.SetProxyPort(8080);
  // A new port drops the authenticator, so the next request starts authorization over.
  EXPECT_EQ(proxy.Authenticator, nullptr);
}

}  // namespace
}  // namespace td
