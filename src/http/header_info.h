#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "http/authentication.h"
#include "http/header_list.h"
#include "platform/date_time.h"

namespace td {

// Fields common to requests and replies, and the header lines they are written to and read
// from. BuildHeaders writes the set fields in a fixed order; ParseHeaders overwrites every
// property it reads.
class TIdEntityHeaderInfo {
 public:
  TIdEntityHeaderInfo();
  virtual ~TIdEntityHeaderInfo() = default;
  TIdEntityHeaderInfo(const TIdEntityHeaderInfo&) = delete;
  TIdEntityHeaderInfo& operator=(const TIdEntityHeaderInfo&) = delete;

  virtual void ParseHeaders();
  virtual void BuildHeaders();
  virtual void Clear();
  // Copies the entity fields (not Connection, CacheControl, Pragma, CustomHeaders).
  virtual void Assign(const TIdEntityHeaderInfo& source);

  std::int64_t ContentLength() const { return contentLength_; }
  // Also sets ContentLengthKnown to whether the length is 0 or more.
  void SetContentLength(std::int64_t length);

  TIdHeaderList HeaderLines{1024};
  TIdHeaderList CustomHeaders;
  bool ContentLengthKnown = false;
  std::string Connection;
  std::string ContentVersion;
  std::string ContentEncoding;
  std::string ContentLanguage;
  std::string ContentType;
  std::string CacheControl;
  DateTime Date = 0;
  DateTime Expires = 0;
  DateTime LastModified = 0;
  std::string Pragma;
  std::uint32_t ContentRangeStart = 0;
  std::uint32_t ContentRangeEnd = 0;

 private:
  std::int64_t contentLength_ = -1;
};

class TIdRequestHeaderInfo : public TIdEntityHeaderInfo {
 public:
  TIdRequestHeaderInfo();
  ~TIdRequestHeaderInfo() override;

  // The server side's reading of a request head.
  void ParseHeaders() override;
  void BuildHeaders() override;
  void Clear() override;
  // Between request sets only the client's choices travel: Accept*, From, Referer,
  // UserAgent and the credentials.
  void Assign(const TIdEntityHeaderInfo& source) override;

  std::string ProxyConnection;
  std::string Host;
  std::string Accept;
  std::string AcceptCharSet;
  std::string AcceptEncoding;
  std::string AcceptLanguage;
  std::string From;
  std::string Referer;
  std::string UserAgent;
  bool BasicAuthentication = false;
  std::string Username;
  std::string Password;
  // Owned; made by BuildHeaders for Basic, or by the engine for a challenge.
  std::unique_ptr<TIdAuthentication> Authenticator;
};

class TIdResponseHeaderInfo : public TIdEntityHeaderInfo {
 public:
  TIdResponseHeaderInfo();

  // Raises ConversionError for a Content-Range whose numbers do not parse, where it applies.
  void ParseHeaders() override;
  void Clear() override;
  // Whether ParseHeaders reads Content-Range; a reply that is not partial has none to give.
  virtual bool ContentRangeApplies() const { return true; }

  std::string Location;
  std::string Server;
  std::string ProxyConnection;
  TIdHeaderList WWWAuthenticate;
  TIdHeaderList ProxyAuthenticate;
};

// Where a proxy is and how to authenticate with it. Changing the server or the port discards
// the authenticator, which belonged to the old proxy.
class TIdProxyConnectionInfo {
 public:
  TIdProxyConnectionInfo();
  ~TIdProxyConnectionInfo();

  const std::string& ProxyServer() const { return proxyServer_; }
  void SetProxyServer(const std::string& server);
  int ProxyPort() const { return proxyPort_; }
  void SetProxyPort(int port);
  // Empties server, user name and password, and the port; keeps BasicAuthentication.
  void Clear();
  void Assign(const TIdProxyConnectionInfo& source);
  // Puts "Proxy-Authorization" into the list when there is something to send.
  void AddProxyAuthorization(TIdHeaderList& headers);

  std::string ProxyUsername;
  std::string ProxyPassword;
  bool BasicAuthentication = false;
  std::unique_ptr<TIdAuthentication> Authenticator;

 private:
  std::string proxyServer_;
  int proxyPort_ = 0;
};

}  // namespace td
