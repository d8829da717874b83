// Splits arbitrary URI text as the HTTP engine does, and reads it as a service URL as both
// programs do. Splitting never fails; joining the parts again and splitting that gives the
// same parts; a service URL that is accepted holds a usable host (a name, or an address, an
// IPv6 one without its brackets), port and path, and reads the same once written out again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/service_url.h"
#include "http/uri.h"
#include "net/stack.h"
#include "platform/ascii.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "oracle: %s\n", what);
  std::abort();
}

bool sameParts(const td::TIdURI& a, const td::TIdURI& b) {
  return a.Protocol == b.Protocol && a.UserName == b.UserName && a.Password == b.Password &&
         a.Host == b.Host && a.Port == b.Port && a.Path == b.Path && a.FileName == b.FileName &&
         a.Query == b.Query && a.Fragment == b.Fragment;
}

void checkUri(std::string_view text) {
  const td::TIdURI uri(text);
  for (const std::string* part : {&uri.Protocol, &uri.UserName, &uri.Password, &uri.Host, &uri.Port,
                                  &uri.Path, &uri.FileName, &uri.Query}) {
    if (part->find('\\') != std::string::npos) fail("a backslash left in a part");
  }
  if (!uri.Protocol.empty() && (uri.Path.empty() || uri.Path.front() != '/')) {
    fail("an absolute URI whose path does not start with a slash");
  }
  std::string joined;
  try {
    joined = uri.Compose(true, true);
  } catch (const td::EIdURIException&) {
    if (!uri.Protocol.empty() && !uri.Host.empty()) fail("a URI with both parts not joined");
    return;
  }
  // Credentials end at the first "@", an IPv6 address stands in brackets: a host or port that
  // holds another "@" or a bracket of its own (no lookup finds such a host, and no port reads
  // from it) cannot be told from those once joined.
  const bool stray = (uri.Host + uri.Port).find_first_of("@[]") != std::string::npos;
  if (!stray && !sameParts(td::TIdURI(joined), uri)) {
    fail("splitting the joined parts changed them");
  }
}

void checkServiceUrl(std::string_view text) {
  td::ServiceUrl url;
  try {
    url = td::parseServiceUrl(text, "/default");
  } catch (const td::EServiceUrl&) {
    return;
  }
  if (url.host.empty()) fail("a service URL without a host");
  for (const char c : url.host) {
    if (c == '/' || c == '\\' || c == '@' || td::ascii::isSpaceOrControlOrDelete(c)) {
      fail("a host that would change the request");
    }
  }
  if (url.host.find(':') != std::string::npos && !td::TIdStack::IsIPv6(url.host)) {
    fail("a host with a colon that is no IPv6 address");
  }
  if (url.port < 1 || url.port > 65535) fail("a port out of range");
  if (url.endPoint.empty() || url.endPoint.front() != '/') fail("a path not starting with /");
  if (std::any_of(url.endPoint.begin(), url.endPoint.end(), td::ascii::isSpaceOrControlOrDelete)) {
    fail("a blank or control character in the path");
  }
  const std::string again = std::string(url.https ? "https://" : "http://") +
                            td::TIdURI::HostInUrl(url.host) + ":" + std::to_string(url.port) +
                            url.endPoint;
  const td::ServiceUrl reread = td::parseServiceUrl(again, "/default");
  if (reread.host != url.host || reread.port != url.port || reread.endPoint != url.endPoint ||
      reread.https != url.https) {
    fail("a service URL that reads differently once written out");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkUri(text);
  checkServiceUrl(text);
  return 0;
}
