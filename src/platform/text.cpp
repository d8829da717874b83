/*
 * Compares two UTF-8 texts for equality without regard to letter case, walking both one code point
 * at a time.
 */
#include "platform/text.h"

#include <unicode/uchar.h>

#include "platform/utf8.h"

namespace td {
namespace {

char32_t asciiLower(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const auto leadA = static_cast<unsigned char>(a.front());
    const auto leadB = static_cast<unsigned char>(b.front());
    // Keys are mostly ASCII, which needs no table.
    if (leadA < 0x80 && leadB < 0x80) {
      if (asciiLower(leadA) != asciiLower(leadB)) return false;
      a.remove_prefix(1);
      b.remove_prefix(1);
      continue;
    }
    // u_foldCase maps one code point to one, so a letter whose folding spans several characters
    // does not match its expansion.
    const utf8::Decoded charA = utf8::decodeFront(a);
    const utf8::Decoded charB = utf8::decodeFront(b);
    // Bytes that do not decode are compared as they are, so only the same malformed sequence
    // matches.
    if (charA.codePoint == utf8::kInvalid || charB.codePoint == utf8::kInvalid) {
      if (a.substr(0, charA.length) != b.substr(0, charB.length)) return false;
    } else if (u_foldCase(static_cast<UChar32>(charA.codePoint), U_FOLD_CASE_DEFAULT) !=
               u_foldCase(static_cast<UChar32>(charB.codePoint), U_FOLD_CASE_DEFAULT)) {
      return false;
    }
    a.remove_prefix(charA.length);
    b.remove_prefix(charB.length);
  }
  // The texts are equal only when both run out together; a text does not equal a longer one that
  // begins with it.
  return a.empty() && b.empty();
}

}  // namespace td
