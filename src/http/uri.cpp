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
    std::string authority = SplitOff(rest, "/");
    if (FindText("@", authority) > 0) {
      std::string credentials = SplitOff(authority, "@");
      UserName = SplitOff(credentials, ":");
      Password = credentials;
      if (UserName.empty()) Password.clear();
    }
    Host = SplitOff(authority, ":");
    Port = authority;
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
  if (const std::size_t hash = FileName.find('#'); hash != std::string::npos) {
    Fragment = FileName.substr(hash + 1);
    FileName.erase(hash);
  }
  if (Fragment.empty()) {
    if (const std::size_t hash = Query.find('#'); hash != std::string::npos) {
      Fragment = Query.substr(hash + 1);
      Query.erase(hash);
    }
  }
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
  text += Host;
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
