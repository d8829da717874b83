/*
 * ASCII text helpers for protocol parsing, with 1-based positions where 0 means not found.
 * FindText and the case-folding search give SplitOff a position, and cutAt cuts the text there.
 * IsDottedQuad builds on SplitOff and ParseDecimal, and IsHostNameText builds on IsDottedQuad.
 */
#include "net/protocol_text.h"

#include <cstring>

#include "platform/ascii.h"

namespace td {
namespace {

// position is 1-based, as FindText returns it, and 0 takes the whole text. Example: text "a:b",
// position 2 and delimiter ":" return "a" and, with remove, leave "b".
std::string cutAt(std::string& text, std::size_t position, std::size_t delimiterLength,
                  bool remove) {
  if (position == 0) {
    std::string whole = text;
    if (remove) text.clear();
    return whole;
  }
  std::string head = text.substr(0, position - 1);
  if (remove) text.erase(0, position - 1 + delimiterLength);
  return head;
}

}  // namespace

bool TextIsSame(std::string_view a, std::string_view b) {
  return ascii::equalsIgnoringCase(a, b);
}

std::string UpperCase(std::string_view text) {
  return ascii::upperCase(text);
}

std::string LowerCase(std::string_view text) {
  return ascii::lowerCase(text);
}

std::string TrimText(std::string_view text) {
  return std::string(ascii::trim(text));
}

std::size_t FindText(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  const std::size_t at = text.find(sub);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string SplitOff(std::string& text, std::string_view delimiter, bool remove,
                     bool caseSensitive) {
  // The case-folding variant returns through cutAt in the same way.
  if (!caseSensitive) return SplitOffIgnoringCase(text, delimiter, remove);
  return cutAt(text, FindText(delimiter, text), delimiter.size(), remove);
}

std::string SplitOffIgnoringCase(std::string& text, std::string_view delimiter, bool remove) {
  // An empty delimiter never matches, so the whole text is taken, as FindText's 0 does in the
  // case-sensitive path.
  if (delimiter.empty()) return cutAt(text, 0, 0, remove);
  const std::size_t at = ascii::findIgnoringCase(text, delimiter);
  return cutAt(text, at == std::string_view::npos ? 0 : at + 1, delimiter.size(), remove);
}

std::size_t LastPosition(std::string_view sub, std::string_view text, std::int64_t start) {
  if (sub.empty() || sub.size() > text.size()) return 0;
  // The last 1-based start at which sub still fits. For "abcab" and "ab" it is 4, so the scan
  // tries 4 down to 1 and stops at 4.
  const auto last = static_cast<std::int64_t>(text.size() - sub.size() + 1);
  if (start == -1 || start > last) start = last;
  // The comparison ignores case whatever the caller passes.
  for (std::int64_t position = start; position >= 1; --position) {
    if (ascii::equalsIgnoringCase(text.substr(static_cast<std::size_t>(position - 1), sub.size()),
                                  sub)) {
      return static_cast<std::size_t>(position);
    }
  }
  return 0;
}

int IndexInTextList(std::string_view text, const std::vector<std::string>& list,
                    bool caseSensitive) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The first match wins, so later duplicates in the list are never reported.
    if (caseSensitive ? list[i] == text : ascii::equalsIgnoringCase(list[i], text)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::size_t FindInMemory(std::string_view bytes, const void* block, std::size_t blockSize) {
  if (bytes.empty() || block == nullptr || bytes.size() > blockSize) return 0;
  const void* found = ::memmem(block, blockSize, bytes.data(), bytes.size());
  if (found == nullptr) return 0;
  // The byte offset of the match, plus one to make it 1-based.
  return static_cast<std::size_t>(static_cast<const char*>(found) -
                                  static_cast<const char*>(block)) +
         1;
}

std::string LastChars(std::string_view text, std::int64_t n) {
  // With n equal to 0, substr starts at the end and gives an empty string.
  if (n < 0 || static_cast<std::size_t>(n) >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - static_cast<std::size_t>(n)));
}

std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  return ascii::parseDecimal(text);
}

bool IsDottedQuad(std::string_view text) {
  std::string rest(ascii::trim(text));
  for (int part = 0; part < 4; ++part) {
    // Each call removes one part and its dot. With fewer than four parts, the missing ones are
    // read from the empty remainder.
    const std::optional<std::int64_t> value = ParseDecimal(SplitOff(rest, ".", true));
    if (!value || *value < 0 || *value > 255) return false;
  }
  return true;
}

bool IsHostNameText(std::string_view text) {
  if (!text.empty() && text.front() == '.') return false;
  return !IsDottedQuad(text);
}

std::string DomainPart(std::string_view hostName) {
  const std::size_t dot = hostName.find('.');
  return std::string(dot == std::string_view::npos ? hostName : hostName.substr(dot));
}

std::string ResolveRelativePath(std::string_view base, std::string_view path, char delimiter) {
  if (!path.empty() && path.front() == delimiter) return std::string(path);
  const bool keepTrailing = path.empty() || path.back() == delimiter;

  std::string work(base);
  if (!work.empty() && work.back() != delimiter) work += delimiter;
  work += path;

  std::string result;
  result.reserve(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    const char c = work[i];
    if (c == delimiter) {
      // A delimiter is added only when result does not already end with one, so "a//b" becomes
      // "a/b".
      if (i == 0 || result.empty() || result.back() != delimiter) result += delimiter;
      continue;
    }
    // Only a whole ".." segment names the parent; "..x" is an ordinary name.
    const bool parent = c == '.' && !result.empty() && result.back() == delimiter &&
                        i + 1 < work.size() && work[i + 1] == '.' &&
                        (i + 2 == work.size() || work[i + 2] == delimiter);
    // Example: "/a/b/../c". At "..", result "/a/b/" drops its last segment to "/a/", the second
    // dot is skipped, the next "/" is absorbed, and the result is "/a/c".
    if (parent) {
      result.pop_back();
      const std::size_t previous = result.rfind(delimiter);
      // With no delimiter left before it, ".." clears everything before it.
      result.resize(previous == std::string::npos ? 0 : previous + 1);
      ++i;
      continue;
    }
    result += c;
  }
  // A trailing delimiter is kept only when the path ended with one or was empty. A size of 1 keeps
  // a lone "/".
  if (result.size() > 1 && result.back() == delimiter && !keepTrailing) result.pop_back();
  return result;
}

}  // namespace td
