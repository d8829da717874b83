#include "xmlrpc/rpc_caller.h"

#include <algorithm>
#include <memory>

#include "http/http.h"
#include "http/uri.h"
#include "platform/ascii.h"
#include "platform/read_memory_stream.h"
#include "tls/ssl_io_handler.h"
#include "xml/char_conversion.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td {
namespace {

// The reply body in memory, refusing to grow past a limit so that a server cannot fill the
// client's memory.
class CappedMemoryStream : public MemoryStream {
 public:
  CappedMemoryStream(std::int64_t cap, std::string url) : cap_(cap), url_(std::move(url)) {}

  std::size_t write(const void* buffer, std::size_t count) override {
    check(position() + static_cast<std::int64_t>(count));
    return MemoryStream::write(buffer, count);
  }
  void setSize(std::int64_t size) override {
    check(size);
    MemoryStream::setSize(size);
  }

 private:
  void check(std::int64_t size) const {
    if (size > cap_) {
      throw EXmlRpcError("The reply from " + url_ + " is larger than " + std::to_string(cap_) +
                         " bytes");
    }
  }

  std::int64_t cap_;
  std::string url_;
};

}  // namespace

RpcResultPtr TRpcCaller::Execute(const RpcFunctionPtr& function) {
  RpcResultPtr result = Execute(function->GetRequestXML());
  function->Clear();
  return result;
}

RpcResultPtr TRpcCaller::Execute(const std::string& request) {
  Parse(Post(request));
  return RpcResult();
}

std::string TRpcCaller::Url() const {
  const auto checkText = [](const std::string& text, const char* what) {
    if (std::any_of(text.begin(), text.end(), ascii::isSpaceOrControlOrDelete)) {
      throw EXmlRpcError(std::string("The ") + what + " holds a blank or a control character: \"" +
                         text + "\"");
    }
  };
  checkText(HostName, "host name");
  checkText(EndPoint, "end point");
  if (!EndPoint.empty() && EndPoint.front() != '/') {
    throw EXmlRpcError("The end point must start with \"/\": \"" + EndPoint + "\"");
  }
  const char* scheme = SSLEnabled ? "https://" : "http://";
  const int defaultPort = SSLEnabled ? 443 : 80;
  std::string url = scheme + TIdURI::HostInUrl(HostName);
  if (HostPort != defaultPort) {
    url += ':';
    url += std::to_string(HostPort);
  }
  url += EndPoint;
  return url;
}

std::string TRpcCaller::Post(const std::string& request) {
  // The clock runs from here, so that the lookup and the connect count too.
  const TIdDeadline deadline = TIdDeadline::After(CallTimeout > 0 ? CallTimeout : -1);
  const std::string url = Url();
  // The document declares no encoding, which XML reads as UTF-8: send it so. ASCII text,
  // every key-service call among it, stays byte for byte what it was.
  const std::string body = AnsiToUtf8(request);
  TIdReadMemoryStream source(body.data(), body.size());
  CappedMemoryStream reply(MaxReplySize, url);

  // Declared before the HTTP client, so the client goes first and the handler after it.
  std::unique_ptr<TIdSSLIOHandlerSocket> tls;
  TIdHTTP http;
  if (SSLEnabled) {
    tls = std::make_unique<TIdSSLIOHandlerSocket>();
    configureTls(*tls);
    http.SetIOHandler(tls.get());
  }
  if (!ProxyName.empty()) {
    TIdProxyConnectionInfo& proxy = http.ProxyParams();
    if (ProxyBasicAuth) proxy.BasicAuthentication = true;
    proxy.SetProxyServer(ProxyName);
    proxy.SetProxyPort(ProxyPort);
    proxy.ProxyUsername = ProxyUserName;
    proxy.ProxyPassword = ProxyPassword;
  }
  TIdHTTPRequest& headers = http.Request();
  headers.Accept = "*/*";
  headers.ContentType = "text/xml";
  headers.Connection = "Keep-Alive";
  headers.SetContentLength(static_cast<std::int64_t>(body.size()));
  if (BasicAuth) {
    headers.BasicAuthentication = true;
    headers.Username = UserName;
    headers.Password = Password;
  }
  if (Intercept != nullptr) http.SetIntercept(Intercept);
  http.ConnectTimeout = ConnectTimeout;
  http.SetReadTimeout(ReadTimeout);
  http.SetDeadline(deadline);
  http.Post(url, source, reply);
  return StreamToString(reply);
}

void TRpcCaller::configureTls(TIdSSLIOHandlerSocket& handler) const {
  TIdSSLOptions& options = handler.SSLOptions();
  options.RootCertFile = SSLRootCertFile;
  options.CertFile = SSLCertFile;
  options.KeyFile = SSLKeyFile;
  options.Method = SSLVersion;
  options.VerifyServer = SSLVerifyServer;
}

}  // namespace td
