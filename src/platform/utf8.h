#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace td::utf8 {

// The one UTF-8 decoder and encoder, inline because the scanner runs every text of a reply
// through them: callers decide what an invalid sequence becomes (a replacement
// character, an error), the decoder only says where each sequence ends.

inline constexpr char32_t kInvalid = 0xFFFFFFFF;
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Decoded {
  char32_t codePoint;  // kInvalid for a sequence that is not well-formed UTF-8
  std::size_t length;  // bytes the sequence took, at least 1
};

constexpr bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

namespace detail {

// The range the second byte of a sequence must lie in, by its lead byte; the later bytes
// are plain continuation bytes. This keeps out overlong forms, surrogates and code points
// beyond U+10FFFF at the first byte that gives them away.
constexpr bool secondByteFits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return isContinuation(second);
  }
}

constexpr std::size_t announcedLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // ASCII is decoded before; anything else can start no sequence
}

}  // namespace detail

// Decodes the sequence at the front of text, which must not be empty. Overlong forms,
// surrogates, code points beyond U+10FFFF, cut-off sequences and stray bytes are invalid:
// overlong forms would smuggle ASCII ("<", the terminator) past a byte check. An invalid
// sequence is its maximal subpart, as the Unicode standard recommends: the bytes that could
// still begin a well-formed sequence, or else the one byte. So "\xE2\x82A" is one invalid
// sequence and "A", and the overlong "\xC0\xBC" two invalid sequences.
constexpr Decoded decodeFront(std::string_view text) {
  const auto byte = [text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  const std::size_t announced = detail::announcedLength(lead);
  if (announced == 0) return {kInvalid, 1};
  if (text.size() < 2 || !detail::secondByteFits(lead, byte(1))) return {kInvalid, 1};
  char32_t value = (lead & (0x7Fu >> announced)) << 6 | (byte(1) & 0x3Fu);
  std::size_t taken = 2;
  while (taken < announced) {
    if (taken >= text.size() || !isContinuation(byte(taken))) return {kInvalid, taken};
    value = (value << 6) | (byte(taken) & 0x3Fu);
    ++taken;
  }
  return {value, taken};
}

namespace detail {

// The length of the well-formed sequence at the front of text, or 0; out of line, so that the
// loops over mostly ASCII text stay small.
std::size_t validSequenceLength(std::string_view text);

}  // namespace detail

// Length of the run of ASCII bytes at the start of text, eight bytes per step: replies are
// mostly ASCII markup and digits.
inline std::size_t asciiPrefixLength(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
    p += 8;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return static_cast<std::size_t>(p - text.data());
}

// Length of the longest prefix of text that is well-formed UTF-8. Always in line: the scanner
// checks every text of a reply with it.
[[gnu::always_inline]] inline std::size_t validPrefixLength(std::string_view text) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const auto* p = begin;
  // ASCII eight bytes at a time, the two- and three-byte forms that need no range check on
  // their second byte straight away, the rest through the decoder.
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      p += 8;
    }
    while (p < end && *p < 0x80) ++p;
    if (p == end) break;
    const unsigned char lead = *p;
    if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && isContinuation(p[1])) {
      p += 2;
    } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && end - p >= 3 &&
               isContinuation(p[1]) && isContinuation(p[2])) {
      p += 3;
    } else {
      const std::size_t length = detail::validSequenceLength(
          std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)));
      if (length == 0) break;
      p += length;
    }
  }
  return static_cast<std::size_t>(p - begin);
}

inline bool isValid(std::string_view text) {
  return validPrefixLength(text) == text.size();
}

// Appends the UTF-8 form of a code point, which must be at most U+10FFFF.
inline void appendCodePoint(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (codePoint >> 6)),
                          static_cast<char>(0x80 | (codePoint & 0x3F))};
    out.append(bytes, 2);
  } else if (codePoint < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (codePoint >> 12)),
                          static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (codePoint & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (codePoint >> 18)),
                          static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (codePoint & 0x3F))};
    out.append(bytes, 4);
  }
}

// Appends text with each invalid sequence replaced by U+FFFD.
void appendReplacingInvalid(std::string& out, std::string_view text);

}  // namespace td::utf8
