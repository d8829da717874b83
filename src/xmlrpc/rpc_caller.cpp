#include "xmlrpc/rpc_caller.h"

#include "xmlrpc/rpc_error.h"

namespace td {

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
    for (unsigned char c : text) {
      if (c <= ' ' || c == 0x7F) {
        throw EXmlRpcError(std::string("The ") + what +
                           " holds a blank or a control character: \"" + text + "\"");
      }
    }
  };
  checkText(HostName, "host name");
  checkText(EndPoint, "end point");
  if (!EndPoint.empty() && EndPoint.front() != '/') {
    throw EXmlRpcError("The end point must start with \"/\": \"" + EndPoint + "\"");
  }
  const char* scheme = SSLEnabled ? "https://" : "http://";
  const int defaultPort = SSLEnabled ? 443 : 80;
  std::string url = scheme + HostName;
  if (HostPort != defaultPort) url += ":" + std::to_string(HostPort);
  return url + EndPoint;
}

// The HTTP transport arrives with the HTTP client; until then a call says so plainly.
std::string TRpcCaller::Post(const std::string&) {
  throw EXmlRpcError("The HTTP transport of " + Url() + " is not available in this build yet");
}

}  // namespace td
