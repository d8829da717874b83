#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace td {

// The attributes after a cookie's name and value: names upper-cased, values as sent.
class TIdCookieAttributes {
 public:
  void Add(std::string upperName, std::optional<std::string> value);
  // The value of the first attribute of that name (any case); "" when absent.
  std::string Value(std::string_view name) const;
  // Whether the attribute occurs, with or without a value.
  bool Has(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> items_;
};

// A cookie in the original plain form (name, value, path, expires, domain, secure).
class TIdNetscapeCookie {
 public:
  TIdNetscapeCookie() = default;
  virtual ~TIdNetscapeCookie() = default;

  // Parses a Set-cookie value ("name=value; attribute=value; flag"); the same text twice
  // parses once.
  void SetCookieText(const std::string& text);
  // The cookie as a server would set it.
  virtual std::string ServerText() const;
  virtual void SetExpiry(const std::string& text);
  // "name=value", as a request carries it.
  virtual std::string ClientText() const;
  virtual void LoadAttributes(const TIdCookieAttributes& attributes);
  // Whether a reply from host may set this cookie: its domain is the host itself, or (for a
  // host name) a domain with an inner dot that the host lies in.
  virtual bool IsAllowed(const std::string& host) const;
  // Whether a request to host may carry it: the same rule as IsAllowed.
  bool DomainMatches(const std::string& host) const;
  // Whether a request for path may carry it: its path is a prefix ending at a "/".
  bool PathMatches(std::string_view path) const;
  // Copies every field the two have in common (a replacing cookie, also one that expires the
  // old one); fields of a richer form that source lacks stay as they were.
  virtual void Assign(const TIdNetscapeCookie& source);

  std::string CookieText;
  std::string CookieDomain;
  std::string CookieExpires;
  std::string CookieName;
  std::string CookiePath;
  bool Secure = false;
  std::string CookieValue;
  // 0 plain form, 1 first versioned form, 2 second versioned form.
  int Kind = 0;

 protected:
  // Whole-field copies for Assign, made by the compiler so that no field is left out; a
  // cookie is otherwise handed around by pointer, never copied through its base.
  TIdNetscapeCookie(const TIdNetscapeCookie&) = default;
  TIdNetscapeCookie& operator=(const TIdNetscapeCookie&) = default;
};

// The first versioned form: adds Max-Age, Comment and Version.
class TIdCookieRFC2109 : public TIdNetscapeCookie {
 public:
  TIdCookieRFC2109() { Kind = 1; }

  std::string ServerText() const override;
  // Also sets MaxAge to the whole seconds from now to the date, when the text is one.
  void SetExpiry(const std::string& text) override;
  void LoadAttributes(const TIdCookieAttributes& attributes) override;
  void Assign(const TIdNetscapeCookie& source) override;

  std::string Comment;
  // Seconds; -1 when absent.
  std::int64_t MaxAge = -1;
  std::string Version;
};

// The second versioned form: adds CommentURL, Discard and the port list.
class TIdCookieRFC2965 : public TIdCookieRFC2109 {
 public:
  TIdCookieRFC2965() { Kind = 2; }

  // Raises ConversionError for a quoted port list with an item that is no port.
  void LoadAttributes(const TIdCookieAttributes& attributes) override;
  void Assign(const TIdNetscapeCookie& source) override;

  std::string CommentURL;
  bool DiscardFlag = false;
  std::vector<std::int32_t> PortList;
};

}  // namespace td
