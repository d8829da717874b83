#pragma once

#include <bit>
#include <cstddef>
#include <string_view>

namespace td::utf8 {

// The one UTF-8 decoder: callers decide what an invalid sequence becomes (a replacement
// character, an error), the decoder only says where each sequence ends.

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
  char32_t codePoint;  // kInvalid for a sequence that is not well-formed UTF-8
  std::size_t length;  // bytes the sequence took, at least 1
};

constexpr bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

namespace detail {

// Four-byte forms and whatever is malformed. The length a byte announces: two to four for a
// lead byte; one for a continuation byte or 0xFF; five to seven for the lead bytes of forms
// UTF-8 no longer has.
constexpr Decoded decodeRare(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const int ones = std::countl_one(lead);
  const std::size_t announced = ones == 8 ? 1 : static_cast<std::size_t>(ones);
  char32_t value = lead & (0x7Fu >> ones);
  std::size_t taken = 1;
  while (taken < announced && taken < text.size() &&
         isContinuation(static_cast<unsigned char>(text[taken]))) {
    value = (value << 6) | (static_cast<unsigned char>(text[taken]) & 0x3Fu);
    ++taken;
  }
  if (taken < announced || announced < 2 || announced > 4) return {kInvalid, taken};
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[announced] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kInvalid, taken};
  }
  return {value, taken};
}

}  // namespace detail

// Decodes the sequence at the front of text, which must not be empty. Overlong forms,
// surrogates, code points beyond U+10FFFF, cut-off sequences and stray bytes are invalid:
// overlong forms would smuggle ASCII ("<", the terminator) past a byte check. An invalid
// sequence takes its lead byte and the continuation bytes (10xxxxxx) that follow it, up to
// the length the lead byte announces, so a stray 8-bit character costs just itself.
constexpr Decoded decodeFront(std::string_view text) {
  const auto byte = [text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  // Two- and three-byte forms, which hold every character of the 8-bit code pages, take the
  // straight path: the XML scanner decodes each non-ASCII character of a document here.
  if ((lead & 0xE0) == 0xC0 && text.size() >= 2 && isContinuation(byte(1))) {
    const char32_t value = ((lead & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
    return {value < 0x80 ? kInvalid : value, 2};
  }
  if ((lead & 0xF0) == 0xE0 && text.size() >= 3 && isContinuation(byte(1)) &&
      isContinuation(byte(2))) {
    const char32_t value = ((lead & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    const bool valid = value >= 0x800 && (value < 0xD800 || value > 0xDFFF);
    return {valid ? value : kInvalid, 3};
  }
  return detail::decodeRare(text);
}

}  // namespace td::utf8
