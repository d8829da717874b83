#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace td::utf8 {

// The one UTF-8 decoder: callers decide what an invalid sequence becomes (a replacement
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

// Length of the run of ASCII bytes at the start of text.
std::size_t asciiPrefixLength(std::string_view text);

// Length of the longest prefix of text that is well-formed UTF-8.
std::size_t validPrefixLength(std::string_view text);

inline bool isValid(std::string_view text) {
  return validPrefixLength(text) == text.size();
}

// Appends the UTF-8 form of a code point, which must be at most U+10FFFF.
void appendCodePoint(std::string& out, char32_t codePoint);

// Appends text with each invalid sequence replaced by U+FFFD.
void appendReplacingInvalid(std::string& out, std::string_view text);

}  // namespace td::utf8
