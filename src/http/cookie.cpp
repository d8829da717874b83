/*
 * Parses Set-cookie and Set-cookie2 text into cookie objects of three forms and decides which
 * hosts and paths a cookie belongs to. SetCookieText splits the text into a name=value pair and an
 * upper-cased attribute list. It then hands the list to the virtual LoadAttributes, so each form
 * reads its own attributes after its base's. The versioned forms keep Expires and Max-Age in step
 * through the virtual SetExpiry, and Assign copies whichever part the source and the target share.
 */
#include "http/cookie.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "net/internet_date.h"
#include "net/protocol_text.h"
#include "platform/ascii.h"
#include "platform/errors.h"

namespace td {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// Drops at most one quote at each end, so "\"/a\"" becomes "/a", and an unpaired quote at either
// end is removed as well.
std::string withoutQuotes(std::string text) {
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

// The domain without the leading dot that marks "this domain and below".
std::string_view bareDomain(std::string_view domain) {
  if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  return domain;
}

// Max-Age in seconds: a negative number asks for the cookie to go at once (0), and one too
// large for 64 bits is as good as the largest; anything but digits (after an optional "-") is
// no Max-Age.
std::optional<std::int64_t> maxAgeSeconds(std::string_view text) {
  // When parseDecimal gives a value, it is floored at 0, so "-5" gives 0 and "30" gives 30. The
  // lines after handle only text it rejects: "-" followed by digits gives 0, and a digit run alone
  // gives the int64 maximum.
  if (const auto value = ascii::parseDecimal(text)) return std::max<std::int64_t>(*value, 0);
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ascii::isDigit)) {
    return std::nullopt;
  }
  return negative ? 0 : std::numeric_limits<std::int64_t>::max();
}

// The last moment a DateTime can name: a lifetime that reaches past it ends there.
DateTime lastMoment() {
  return encodeDate(9999, 12, 31) + encodeTime(23, 59, 59, 0);
}

// The item is trimmed before parsing, so " 8080" is port 8080, and the error names the trimmed
// text.
std::int32_t portNumber(std::string_view item) {
  const std::string_view text = ascii::trim(item);
  const std::optional<int> port = ascii::parsePort(text);
  if (!port) throw ConversionError(text, "port");
  return *port;
}

}  // namespace

void TIdCookieAttributes::Add(std::string upperName, std::optional<std::string> value) {
  items_.emplace_back(std::move(upperName), std::move(value));
}

// Only the first attribute of a name counts, so "Path=/a; Path=/b" reads "/a". A flag without "="
// reads as "", the same as an absent one.
std::string TIdCookieAttributes::Value(std::string_view name) const {
  for (const auto& [itemName, value] : items_) {
    if (TextIsSame(itemName, name)) return value.value_or("");
  }
  return {};
}

bool TIdCookieAttributes::Has(std::string_view name) const {
  for (const auto& item : items_) {
    if (TextIsSame(item.first, name)) return true;
  }
  return false;
}

// Returning on unchanged text is what makes a repeated line parse once. CookieText is stored
// before any parsing.
void TIdNetscapeCookie::SetCookieText(const std::string& text) {
  if (text == CookieText) return;
  CookieText = text;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // The "<=" lets the loop run once for text without ';' and once more after a trailing ';', so
  // pieces always holds at least the first entry that front() reads below.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = TrimText(std::string_view(text).substr(start, end - start));
    // The first piece is kept even when blank, so it stays the name=value slot; later blank
    // pieces, such as those from ";;", are dropped.
    if (pieces.empty() || !piece.empty()) pieces.push_back(std::move(piece));
    start = end + 1;
  }
  const std::string& first = pieces.front();
  const std::size_t equals = first.find('=');
  // The split is at the first '=', so "a=b=c" gives name "a" and value "b=c". A first piece
  // without '=' gives an empty name and an empty value.
  CookieName = equals == std::string::npos ? "" : first.substr(0, equals);
  CookieValue = equals == std::string::npos ? "" : first.substr(equals + 1);
  TIdCookieAttributes attributes;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::size_t at = pieces[i].find('=');
    if (at == std::string::npos) {
      attributes.Add(UpperCase(pieces[i]), std::nullopt);
    } else {
      attributes.Add(UpperCase(pieces[i].substr(0, at)), pieces[i].substr(at + 1));
    }
  }
  // Each field that LoadAttributes sets is assigned whether or not its attribute is present, so a
  // reparse keeps nothing from the old text.
  LoadAttributes(attributes);
}

std::string TIdNetscapeCookie::ServerText() const {
  std::string text = CookieName + "=" + CookieValue;
  if (!CookiePath.empty()) text += "; path=" + CookiePath;
  // Expires goes out only for Kind 0. The versioned forms' LoadAttributes sets Kind to 0 when the
  // text had no Expires.
  if (Kind == 0 && !CookieExpires.empty()) text += "; expires=" + CookieExpires;
  if (!CookieDomain.empty()) text += "; domain=" + CookieDomain;
  if (Secure) text += "; secure";
  return text;
}

void TIdNetscapeCookie::SetExpiry(const std::string& text) {
  CookieExpires = text;
}

std::string TIdNetscapeCookie::ClientText() const {
  return CookieName + "=" + CookieValue;
}

void TIdNetscapeCookie::LoadAttributes(const TIdCookieAttributes& attributes) {
  CookiePath = withoutQuotes(attributes.Value("PATH"));
  SetExpiry(attributes.Value("EXPIRES"));
  CookieDomain = attributes.Value("DOMAIN");
  Secure = attributes.Has("SECURE");
}

bool TIdNetscapeCookie::IsAllowed(const std::string& host) const {
  return DomainMatches(host);
}

bool TIdNetscapeCookie::DomainMatches(const std::string& host) const {
  // Example: domain ".b.c" and host "a.b.c" give the bare domain "b.c", which is not equal to the
  // host and has an inner dot. The host ends with ".b.c", so the result is true. Host "xb.c" fails
  // the suffix test.
  const std::string_view domain = bareDomain(CookieDomain);
  if (domain.empty() || host.empty()) return false;
  if (TextIsSame(domain, host)) return true;
  // An address has no parent domain; a domain without an inner dot is a whole top-level
  // domain ("org"), which no server may set cookies for.
  if (IsDottedQuad(host) || domain.find('.') == std::string_view::npos || domain.back() == '.') {
    return false;
  }
  return ascii::endsWithIgnoringCase(host, "." + std::string(domain));
}

bool TIdNetscapeCookie::PathMatches(std::string_view path) const {
  // Example: the path "/docs" matches "/docs" and "/docs/a" but not "/docsx". The path "/docs/"
  // matches "/docs/a" because it already ends at a slash. An empty cookie path matches nothing.
  if (CookiePath.empty() || path.substr(0, CookiePath.size()) != CookiePath) return false;
  return path.size() == CookiePath.size() || CookiePath.back() == '/' ||
         path[CookiePath.size()] == '/';
}

// This uses the protected base copy assignment, so on a derived target only the base fields
// change.
void TIdNetscapeCookie::Assign(const TIdNetscapeCookie& source) {
  *this = source;
}

std::string TIdCookieRFC2109::ServerText() const {
  std::string text = TIdNetscapeCookie::ServerText();
  // Max-Age is written only when there is no Expires text, so the two never go out together.
  if (MaxAge >= 0 && CookieExpires.empty()) text += "; max-age=" + std::to_string(MaxAge);
  if (!Comment.empty()) text += "; comment=" + Comment;
  if (!Version.empty()) text += "; version=" + Version;
  return text;
}

void TIdCookieRFC2109::SetExpiry(const std::string& text) {
  if (!text.empty()) {
    try {
      const DateTime expires = InternetDateToLocal(text);
      // The DateTime difference is in days. For example, a date 1.5 days ahead gives 1.5 × 86400 =
      // 129600 seconds, truncated toward zero; a past date gives a negative MaxAge.
      MaxAge = static_cast<std::int64_t>(std::trunc((expires - LocalNow()) * kSecondsPerDay));
    } catch (const Exception&) {
      // A date that cannot be read leaves MaxAge as it is.
    }
  }
  // An empty text clears CookieExpires but leaves MaxAge unchanged.
  CookieExpires = text;
}

void TIdCookieRFC2109::LoadAttributes(const TIdCookieAttributes& attributes) {
  // The base call runs the overridden SetExpiry, so an Expires date sets MaxAge here; the next
  // line then replaces it with the Max-Age attribute or -1.
  TIdNetscapeCookie::LoadAttributes(attributes);
  MaxAge = maxAgeSeconds(attributes.Value("MAX-AGE")).value_or(-1);
  Version = attributes.Value("VERSION");
  Comment = attributes.Value("COMMENT");
  if (CookieExpires.empty()) {
    Kind = 0;
    if (MaxAge >= 0) {
      // SetExpiry sets MaxAge again, to what is left of it once clamped.
      const DateTime now = LocalNow();
      // Example: a Max-Age of 3600 gives 3600 / 86400 ≈ 0.0417 days, so the expiry is an hour from
      // now. The int64 maximum is capped at lastMoment, and a Max-Age of 0 gives an expiry of now.
      const double days =
          std::min(static_cast<double>(MaxAge) / kSecondsPerDay, lastMoment() - now);
      SetExpiry(FormatInternetDate(now + days, false));
    }
  }
}

void TIdCookieRFC2109::Assign(const TIdNetscapeCookie& source) {
  // A source of this form, or of one derived from it, is copied whole at this level; any other
  // source changes only the base fields.
  if (const auto* versioned = dynamic_cast<const TIdCookieRFC2109*>(&source)) {
    *this = *versioned;
  } else {
    TIdNetscapeCookie::Assign(source);
  }
}

// The base reads everything up to Comment first, so a port-list error thrown below leaves those
// fields already loaded.
void TIdCookieRFC2965::LoadAttributes(const TIdCookieAttributes& attributes) {
  TIdCookieRFC2109::LoadAttributes(attributes);
  CommentURL = attributes.Value("COMMENTURL");
  DiscardFlag = attributes.Has("DISCARD");
  const std::string ports = attributes.Value("PORT");
  if (ports.empty()) {
    // An absent or empty Port attribute means port 80.
    PortList = {80};
  } else if (ports.size() >= 2 && ports.front() == '"' && ports.back() == '"') {
    const std::string_view list = std::string_view(ports).substr(1, ports.size() - 2);
    std::vector<std::int32_t> parsed;
    std::size_t start = 0;
    // A blank quoted list such as "\"  \"" never enters the loop, so parsed stays empty and the
    // list falls back to 80. The list "\"80, 8080\"" gives {80, 8080}.
    while (start <= list.size() && !TrimText(list).empty()) {
      std::size_t end = list.find(',', start);
      if (end == std::string_view::npos) end = list.size();
      parsed.push_back(portNumber(list.substr(start, end - start)));
      start = end + 1;
    }
    PortList = parsed.empty() ? std::vector<std::int32_t>{80} : parsed;
  }
}

void TIdCookieRFC2965::Assign(const TIdNetscapeCookie& source) {
  if (const auto* second = dynamic_cast<const TIdCookieRFC2965*>(&source)) {
    *this = *second;
  } else {
    TIdCookieRFC2109::Assign(source);
  }
}

}  // namespace td
