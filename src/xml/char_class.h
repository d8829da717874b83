#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace td::xml_detail {

// What each byte means to the scanner, looked up once per byte instead of a chain of
// comparisons. Every "stop" set holds the terminator 0 and ">" where names end there too, so
// the loops over the zero-terminated text need no length check.
enum CharClass : std::uint8_t {
  kWhitespace = 1 << 0,
  kNameStart = 1 << 1,
  kTextStop = 1 << 2,      // "<", "&", terminator: a text run ends
  kTagNameStop = 1 << 3,   // whitespace, "/", ">", terminator
  kAttrNameStop = 1 << 4,  // whitespace, "/", "=", ">", terminator
  kPiTargetStop = 1 << 5,  // whitespace, "?", ">", terminator
  kRootNameStop = 1 << 6,  // whitespace, ">", "[", terminator
};

constexpr std::array<std::uint8_t, 256> makeCharClasses() {
  std::array<std::uint8_t, 256> table{};
  const auto markWhitespace = [&table](unsigned char c) {
    table[c] |= kWhitespace | kTagNameStop | kAttrNameStop | kPiTargetStop | kRootNameStop;
  };
  for (unsigned char c : {'\t', '\n', '\r', ' '}) markWhitespace(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] |= kNameStart;
  for (int c = 'a'; c <= 'z'; ++c) table[c] |= kNameStart;
  table[':'] |= kNameStart;
  table['_'] |= kNameStart;
  for (int c = 192; c <= 255; ++c) {
    if (c != 215 && c != 247) table[c] |= kNameStart;
  }
  table[0] |= kTextStop | kTagNameStop | kAttrNameStop | kPiTargetStop | kRootNameStop;
  table['<'] |= kTextStop;
  table['&'] |= kTextStop;
  table['>'] |= kTagNameStop | kAttrNameStop | kPiTargetStop | kRootNameStop;
  table['/'] |= kTagNameStop | kAttrNameStop;
  table['='] |= kAttrNameStop;
  table['?'] |= kPiTargetStop;
  table['['] |= kRootNameStop;
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kCharClasses = makeCharClasses();

inline bool hasClass(char c, std::uint8_t classes) {
  return (kCharClasses[static_cast<unsigned char>(c)] & classes) != 0;
}

inline bool isWhitespace(char c) {
  return hasClass(c, kWhitespace);
}

// Moves past the characters of a name: the first is always taken unless it is the
// terminator, the rest up to the first character of the stop class.
inline const char* skipName(const char* p, std::uint8_t stopClass) {
  if (*p == '\0') return p;
  ++p;
  while (!hasClass(*p, stopClass)) ++p;
  return p;
}

inline bool startsWith(const char* p, std::string_view prefix) {
  return std::strncmp(p, prefix.data(), prefix.size()) == 0;
}

inline const char* textEnd(const char* p) {
  return p + std::strlen(p);
}

// Position after the first occurrence of marker from p, or the terminator.
inline const char* pastMarker(const char* p, const char* marker, std::size_t markerSize) {
  const char* found = std::strstr(p, marker);
  return found != nullptr ? found + markerSize : textEnd(p);
}

}  // namespace td::xml_detail
