#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace td::ascii {

// Text helpers for protocol and markup names on std::string_view. Case is folded for the
// letters A to Z only, so the process locale (Turkish dotted i, say) never changes a match.

constexpr char toUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char toLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toUpper(a[i]) != toUpper(b[i])) return false;
  }
  return true;
}

constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// Index of the first occurrence of sub at or after from, or npos; an empty sub is found at from.
constexpr std::size_t findIgnoringCase(std::string_view text, std::string_view sub,
                                       std::size_t from = 0) {
  if (from > text.size() || sub.size() > text.size() - from) return std::string_view::npos;
  for (std::size_t at = from; at + sub.size() <= text.size(); ++at) {
    if (equalsIgnoringCase(text.substr(at, sub.size()), sub)) return at;
  }
  return std::string_view::npos;
}

// A copy with the letters a to z upper-cased (lower-cased); every other byte stays.
inline std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = toUpper(c);
  return result;
}

inline std::string lowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = toLower(c);
  return result;
}

// Blanks and control characters, as protocol lines and header values are trimmed.
constexpr bool isSpaceOrControl(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// What isSpaceOrControl takes, and DEL: bytes no host name or URL may hold as they are.
constexpr bool isSpaceOrControlOrDelete(char c) {
  return isSpaceOrControl(c) || c == '\x7F';
}

// The white space of markup and numbers: space, tab, CR and LF.
constexpr bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Without blanks and control characters at either end.
constexpr std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpaceOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpaceOrControl(text.back())) text.remove_suffix(1);
  return text;
}

// Without space, tab, CR and LF at either end; other control characters stay.
constexpr std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Calls visit with each item of a comma-separated list (a header such as Connection or
// Keep-Alive), blanks trimmed; empty items are left out.
template <typename Visit>
constexpr void forEachListItem(std::string_view list, Visit visit) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = trimBlanks(list.substr(0, comma));
    if (!item.empty()) visit(item);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

// Whether a comma-separated list holds the token, in any letter case: "keep-alive, Close"
// holds "close".
constexpr bool listHasToken(std::string_view list, std::string_view token) {
  bool found = false;
  forEachListItem(list,
                  [&](std::string_view item) { found = found || equalsIgnoringCase(item, token); });
  return found;
}

// ASCII decimal with an optional "-" and nothing else (no blanks, no "+", no octal or hex),
// within [minimum, maximum]; nullopt otherwise, also on overflow.
inline std::optional<std::int64_t> parseDecimal(
    std::string_view text, std::int64_t minimum = std::numeric_limits<std::int64_t>::min(),
    std::int64_t maximum = std::numeric_limits<std::int64_t>::max()) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (error != std::errc() || stop != end) return std::nullopt;
  if (value < minimum || value > maximum) return std::nullopt;
  return value;
}

// A TCP port number, 0 to 65535, in plain decimal.
inline std::optional<int> parsePort(std::string_view text) {
  const auto value = parseDecimal(text, 0, 65535);
  return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

}  // namespace td::ascii
