#include "http/uri.h"

#include <algorithm>

#include "net/protocol_text.h"

namespace td {
namespace {

// The query starts at the first "?", else at the first "="; returns its 1-based position or 0.
std::size_t queryStart(std::string_view text) {
  std::size_t q = FindText("?", text);
  if (q == 0) q = FindText("=", text);
  return q;
}

// The last "/" at or before the query start (anywhere when there is none), 1-based, or 0.
std::size_t directoryEnd(std::string_view text, std::size_t q) {
  return LastPosition("/", text, q == 0 ? -1 : static_cast<std::int64_t>(q));
}

}  // namespace

TIdURI::TIdURI(std::string_view text) {
  if (!text.empty()) SetFullText(text);
}

void TIdURI::NormalizeSlashes(std::string& text) {
  std::replace(text.begin(), text.end(), '\\', '/');
}

void TIdURI::SetFullText(std::string_view text) {
  fullText_ = text;
  NormalizeSlashes(fullText_);
  std::string rest = fullText_;
  Protocol.clear();
  UserName.clear();
  Password.clear();
  Host.clear();
  Port.clear();
  Path.clear();
  FileName.clear();
  Query.clear();
  Fragment.clear();

  const bool absolute = FindText("://", rest) > 0;
  if (absolute) {
    Protocol = SplitOff(rest, "://");
    // The authority ends at the path, the query or the fragment, whichever comes first.
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, authorityEnd);
    rest.erase(0, authorityEnd == std::string::npos
                      ? rest.size()
                      : authorityEnd + (rest[authorityEnd] == '/' ? 1 : 0));
    if (FindText("@", authority) > 0) {
      std::string credentials = SplitOff(authority, "@");
      UserName = SplitOff(credentials, ":");
      Password = credentials;
      if (UserName.empty()) Password.clear();
    }
    splitHostAndPort(authority);
  }

  // Whatever follows "#" stays with the client, also a "?" or "=" in it.
  if (const std::size_t hash = rest.find('#'); hash != std::string::npos) {
    Fragment = rest.substr(hash + 1);
    rest.erase(hash);
  }
  const std::size_t q = queryStart(rest);
  const std::size_t d = directoryEnd(rest, q);
  Path = (absolute ? "/" : "") + rest.substr(0, d);
  if (q > 0) {
    FileName = rest.substr(0, q - 1);
    Query = rest.substr(q - 1);
  } else {
    FileName = rest;
  }
  FileName.erase(0, std::min(d, FileName.size()));
}

void TIdURI::splitHostAndPort(std::string_view authority) {
  // An IPv6 address stands in brackets, its colons being no port separators; the brackets
  // belong to the URL, not to the address.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close != std::string_view::npos &&
        (close + 1 == authority.size() || authority[close + 1] == ':')) {
      Host = authority.substr(1, close - 1);
      if (close + 1 < authority.size()) Port = authority.substr(close + 2);
      return;
    }
  }
  const std::size_t colon = authority.find(':');
  Host = authority.substr(0, colon);
  if (colon != std::string_view::npos) Port = authority.substr(colon + 1);
}

std::string TIdURI::HostInUrl(std::string_view host) {
  if (host.find(':') == std::string_view::npos || host.starts_with('[')) return std::string(host);
  return "[" + std::string(host) + "]";
}

std::string TIdURI::Compose(bool includeCredentials, bool includeFragment) const {
  if (Protocol.empty()) throw EIdURIException("Protocol field is empty");
  std::string text = Protocol + "://";
  if (includeCredentials && !UserName.empty()) {
    text += UserName;
    if (!Password.empty()) text += ":" + Password;
    text += "@";
  }
  if (Host.empty()) throw EIdURIException("Host field is empty");
  text += HostInUrl(Host);
  if (!Port.empty()) text += ":" + Port;
  text += Path + FileName + Query;
  if (includeFragment && !Fragment.empty()) text += "#" + Fragment;
  return text;
}

std::string TIdURI::FullText() {
  fullText_ = Compose(true, true);
  return Compose(false, false);
}

}  // namespace td
