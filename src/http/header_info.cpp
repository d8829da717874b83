/*
 * Maps between header lines and typed fields for HTTP entities, requests, responses and proxy
 * connections. ParseHeaders reads HeaderLines into fields, the derived part before the entity
 * part. BuildHeaders rebuilds HeaderLines from the fields, entity part first. Clear sets each
 * form's defaults. The request and proxy forms build a Basic authenticator on first use when
 * BasicAuthentication is set, and the proxy form drops its authenticator when the proxy server or
 * port changes.
 */
#include "http/header_info.h"

#include "net/internet_date.h"
#include "net/protocol_text.h"
#include "platform/errors.h"

namespace td {
namespace {

// This is the request's Accept value after Clear.
constexpr const char* kDefaultAccept = "text/html, */*";
constexpr const char* kDefaultUserAgent = "Mozilla/3.0 (compatible; Maro Library)";

// Example: " 200 " gives 200, while "-1", "abc" or a value above 4294967295 raise ConversionError
// naming the untrimmed text.
std::uint32_t rangeNumber(std::string_view text) {
  const auto value = ParseDecimal(TrimText(text));
  if (!value || *value < 0 || *value > UINT32_MAX) throw ConversionError(text, "range value");
  return static_cast<std::uint32_t>(*value);
}

std::string decimal(std::int64_t value) {
  return std::to_string(value);
}

}  // namespace

TIdEntityHeaderInfo::TIdEntityHeaderInfo() {
  // The qualified call runs this class's Clear, so the defaults hold before any parse.
  TIdEntityHeaderInfo::Clear();
}

void TIdEntityHeaderInfo::SetContentLength(std::int64_t length) {
  contentLength_ = length;
  // Any negative length stands for unknown and clears ContentLengthKnown, and BuildHeaders then
  // writes no Content-Length.
  ContentLengthKnown = length >= 0;
}

void TIdEntityHeaderInfo::Clear() {
  Connection.clear();
  ContentVersion.clear();
  ContentEncoding.clear();
  ContentLanguage.clear();
  ContentType.clear();
  contentLength_ = -1;
  ContentRangeStart = 0;
  ContentRangeEnd = 0;
  Date = 0;
  Expires = 0;
  LastModified = 0;
}

void TIdEntityHeaderInfo::ParseHeaders() {
  Connection = HeaderLines.ValueOf("Connection");
  ContentVersion = HeaderLines.ValueOf("Content-Version");
  ContentEncoding = HeaderLines.ValueOf("Content-Encoding");
  ContentLanguage = HeaderLines.ValueOf("Content-Language");
  ContentType = HeaderLines.ValueOf("Content-Type");
  // A missing or non-numeric Content-Length becomes -1, meaning unknown.
  const auto length = ParseDecimal(TrimText(HeaderLines.ValueOf("Content-Length")));
  SetContentLength(length ? *length : -1);
  Date = InternetDateToLocal(HeaderLines.ValueOf("Date"));
  LastModified = InternetDateToLocal(HeaderLines.ValueOf("Last-Modified"));
  const std::string expires = HeaderLines.ValueOf("Expires");
  const auto seconds = ParseDecimal(expires);
  // An integer Expires other than -1 counts as seconds from now: "3600" gives now plus 3600 /
  // 86400 = 1/24 of a day. -1 and anything else are read as a date.
  if (seconds && *seconds != -1) {
    Expires = LocalNow() + static_cast<double>(*seconds) / 86'400.0;
  } else {
    Expires = InternetDateToLocal(expires);
  }
  Pragma = HeaderLines.ValueOf("Pragma");
}

void TIdEntityHeaderInfo::BuildHeaders() {
  // Starting from an empty list makes the result depend only on the fields and CustomHeaders, not
  // on earlier builds.
  HeaderLines.Clear();
  // The list starts empty and each name comes once: every field is added without a search.
  if (!Connection.empty()) HeaderLines.AddField("Connection", Connection);
  if (!ContentVersion.empty()) HeaderLines.AddField("Content-Version", ContentVersion);
  if (!ContentEncoding.empty()) HeaderLines.AddField("Content-Encoding", ContentEncoding);
  if (!ContentLanguage.empty()) HeaderLines.AddField("Content-Language", ContentLanguage);
  if (!ContentType.empty()) HeaderLines.AddField("Content-Type", ContentType);
  if (contentLength_ >= 0) HeaderLines.AddField("Content-Length", decimal(contentLength_));
  if (!CacheControl.empty()) HeaderLines.AddField("Cache-control", CacheControl);
  // A date at or below 0 counts as unset and produces no line.
  if (Date > 0) HeaderLines.AddField("Date", FormatInternetDate(Date, false));
  if (Expires > 0) HeaderLines.AddField("Expires", FormatInternetDate(Expires, false));
  if (LastModified > 0) HeaderLines.AddField("Last-Modified", FormatHttpDate(LastModified));
  if (!Pragma.empty()) HeaderLines.AddField("Pragma", Pragma);
  // Custom lines follow the entity fields, each as it was written.
  for (const std::string& line : CustomHeaders.Lines()) HeaderLines.Add(line);
}

void TIdEntityHeaderInfo::Assign(const TIdEntityHeaderInfo& source) {
  HeaderLines.Assign(source.HeaderLines);
  ContentEncoding = source.ContentEncoding;
  ContentLanguage = source.ContentLanguage;
  // Going through SetContentLength makes ContentLengthKnown follow the copied length.
  SetContentLength(source.contentLength_);
  ContentRangeEnd = source.ContentRangeEnd;
  ContentRangeStart = source.ContentRangeStart;
  ContentType = source.ContentType;
  ContentVersion = source.ContentVersion;
  Date = source.Date;
  Expires = source.Expires;
  LastModified = source.LastModified;
}

TIdRequestHeaderInfo::TIdRequestHeaderInfo() {
  // The base constructor has already run its own Clear; this call adds the request defaults.
  TIdRequestHeaderInfo::Clear();
}
TIdRequestHeaderInfo::~TIdRequestHeaderInfo() = default;

void TIdRequestHeaderInfo::Clear() {
  TIdEntityHeaderInfo::Clear();
  Accept = kDefaultAccept;
  AcceptCharSet.clear();
  UserAgent = kDefaultUserAgent;
  BasicAuthentication = false;
}

void TIdRequestHeaderInfo::ParseHeaders() {
  Accept = HeaderLines.ValueOf("Accept");
  AcceptCharSet = HeaderLines.ValueOf("Accept-Charset");
  AcceptEncoding = HeaderLines.ValueOf("Accept-Encoding");
  AcceptLanguage = HeaderLines.ValueOf("Accept-Language");
  Host = HeaderLines.ValueOf("Host");
  From = HeaderLines.ValueOf("From");
  Referer = HeaderLines.ValueOf("Referer");
  UserAgent = HeaderLines.ValueOf("User-Agent");
  std::string range = HeaderLines.ValueOf("Range");
  if (!range.empty()) {
    // Example: "bytes=100-199" drops "bytes" and gives start 100 and end 199. "bytes=500-" gives
    // end 0, and "bytes=-500" gives start 0. A number outside 0..4294967295 also becomes 0.
    SplitOff(range, "=");
    const auto start = ParseDecimal(SplitOff(range, "-"));
    const auto end = ParseDecimal(SplitOff(range, " "));
    ContentRangeStart =
        start && *start >= 0 && *start <= UINT32_MAX ? static_cast<std::uint32_t>(*start) : 0;
    ContentRangeEnd = end && *end >= 0 && *end <= UINT32_MAX ? static_cast<std::uint32_t>(*end) : 0;
  }
  // The entity part is read after the request fields.
  TIdEntityHeaderInfo::ParseHeaders();
}

void TIdRequestHeaderInfo::BuildHeaders() {
  TIdEntityHeaderInfo::BuildHeaders();
  // Only a custom line can hold one of these names yet; without custom lines each field is
  // added without a search.
  const bool distinct = CustomHeaders.Count() == 0;
  // When custom lines exist, SetField is used so that a custom line with the same name is not
  // added a second time.
  const auto setIf = [this, distinct](const char* name, const std::string& value) {
    if (value.empty()) return;
    if (distinct) {
      HeaderLines.AddField(name, value);
    } else {
      HeaderLines.SetField(name, value);
    }
  };
  setIf("Proxy-Connection", ProxyConnection);
  setIf("Host", Host);
  setIf("Accept", Accept);
  setIf("Accept-Charset", AcceptCharSet);
  setIf("Accept-Encoding", AcceptEncoding);
  setIf("Accept-Language", AcceptLanguage);
  setIf("From", From);
  setIf("Referer", Referer);
  setIf("User-Agent", UserAgent);
  if (LastModified > 0) {
    HeaderLines.SetField("If-Modified-Since", FormatInternetDate(LastModified, false));
  }
  // Both bounds at 0 mean no range. An end of 0 leaves the range open, so start 500 gives
  // "bytes=500-".
  if (ContentRangeStart != 0 || ContentRangeEnd != 0) {
    std::string range = "bytes=" + decimal(ContentRangeStart) + "-";
    if (ContentRangeEnd != 0) range += decimal(ContentRangeEnd);
    HeaderLines.SetField("Range", range);
  }
  if (!Authenticator && BasicAuthentication) {
    // The authenticator keeps the credentials it was made with.
    Authenticator = std::make_unique<TIdBasicAuthentication>();
    Authenticator->SetUsername(Username);
    Authenticator->SetPassword(Password);
  }
  // setIf skips an empty Authorization value, for example from an authenticator that has nothing
  // to send yet.
  if (Authenticator) setIf("Authorization", Authenticator->AuthorizationValue());
}

void TIdRequestHeaderInfo::Assign(const TIdEntityHeaderInfo& source) {
  // A source that is only an entity header copies just the entity fields.
  const auto* request = dynamic_cast<const TIdRequestHeaderInfo*>(&source);
  if (request == nullptr) {
    TIdEntityHeaderInfo::Assign(source);
    return;
  }
  Accept = request->Accept;
  AcceptCharSet = request->AcceptCharSet;
  AcceptEncoding = request->AcceptEncoding;
  AcceptLanguage = request->AcceptLanguage;
  From = request->From;
  Password = request->Password;
  Referer = request->Referer;
  UserAgent = request->UserAgent;
  Username = request->Username;
  BasicAuthentication = request->BasicAuthentication;
}

TIdResponseHeaderInfo::TIdResponseHeaderInfo() {
  // The base constructor's Clear has already run; only the response default is added here.
  ContentType = "text/html";
}

void TIdResponseHeaderInfo::Clear() {
  TIdEntityHeaderInfo::Clear();
  ContentType = "text/html";
  Location.clear();
  Server.clear();
  WWWAuthenticate.Clear();
  ProxyAuthenticate.Clear();
}

void TIdResponseHeaderInfo::ParseHeaders() {
  Location = HeaderLines.ValueOf("Location");
  Server = HeaderLines.ValueOf("Server");
  ProxyConnection = HeaderLines.ValueOf("Proxy-Connection");
  // Content-Range is read only when ContentRangeApplies() holds; otherwise both bounds are reset
  // to 0.
  std::string range = ContentRangeApplies() ? HeaderLines.ValueOf("Content-Range") : "";
  if (!range.empty()) {
    SplitOff(range, " ");
    // Example: "bytes 0-499/1234" drops "bytes" and gives start 0 and end 499. An unreadable bound
    // raises ConversionError.
    ContentRangeStart = rangeNumber(SplitOff(range, "-"));
    ContentRangeEnd = rangeNumber(SplitOff(range, "/"));
  } else {
    ContentRangeStart = 0;
    ContentRangeEnd = 0;
  }
  std::vector<std::string> values;
  // Every WWW-Authenticate and Proxy-Authenticate value is gathered, and each list is cleared
  // first so that earlier replies leave nothing behind.
  HeaderLines.ExtractAll("WWW-Authenticate", values);
  WWWAuthenticate.Clear();
  for (auto& value : values) WWWAuthenticate.Add(std::move(value));
  values.clear();
  HeaderLines.ExtractAll("Proxy-Authenticate", values);
  ProxyAuthenticate.Clear();
  for (auto& value : values) ProxyAuthenticate.Add(std::move(value));
  TIdEntityHeaderInfo::ParseHeaders();
}

TIdProxyConnectionInfo::TIdProxyConnectionInfo() = default;
TIdProxyConnectionInfo::~TIdProxyConnectionInfo() = default;

void TIdProxyConnectionInfo::SetProxyServer(const std::string& server) {
  // The authenticator holds the old proxy's credentials, so a different server (compared ignoring
  // case) or a different port discards it; setting the same value keeps it.
  if (!TextIsSame(server, proxyServer_)) Authenticator.reset();
  proxyServer_ = server;
}

void TIdProxyConnectionInfo::SetProxyPort(int port) {
  if (port != proxyPort_) Authenticator.reset();
  proxyPort_ = port;
}

void TIdProxyConnectionInfo::Clear() {
  proxyServer_.clear();
  ProxyUsername.clear();
  ProxyPassword.clear();
  proxyPort_ = 0;
}

void TIdProxyConnectionInfo::Assign(const TIdProxyConnectionInfo& source) {
  ProxyPassword = source.ProxyPassword;
  // Assigning through the setters means a differing server or port drops the authenticator.
  SetProxyPort(source.proxyPort_);
  SetProxyServer(source.proxyServer_);
  ProxyUsername = source.ProxyUsername;
  BasicAuthentication = source.BasicAuthentication;
}

void TIdProxyConnectionInfo::AddProxyAuthorization(TIdHeaderList& headers) {
  // The authenticator is built once from ProxyUsername and ProxyPassword; an empty value adds no
  // Proxy-Authorization line.
  if (!Authenticator && BasicAuthentication) {
    Authenticator = std::make_unique<TIdBasicAuthentication>();
    Authenticator->SetUsername(ProxyUsername);
    Authenticator->SetPassword(ProxyPassword);
  }
  if (!Authenticator) return;
  const std::string value = Authenticator->AuthorizationValue();
  if (!value.empty()) headers.SetField("Proxy-Authorization", value);
}

}  // namespace td
