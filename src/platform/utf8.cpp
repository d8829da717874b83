#include "platform/utf8.h"

#include <cstdint>
#include <cstring>

namespace td::utf8 {

// Eight bytes per step: replies are mostly ASCII markup and digits.
std::size_t asciiPrefixLength(std::string_view text) {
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

std::size_t validPrefixLength(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    at += asciiPrefixLength(text.substr(at));
    if (at == text.size()) break;
    const Decoded sequence = decodeFront(text.substr(at));
    if (sequence.codePoint == kInvalid) break;
    at += sequence.length;
  }
  return at;
}

void appendCodePoint(std::string& out, char32_t codePoint) {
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

void appendReplacingInvalid(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t valid = validPrefixLength(text);
    out.append(text.data(), valid);
    text.remove_prefix(valid);
    if (text.empty()) break;
    out += "\xEF\xBF\xBD";
    text.remove_prefix(decodeFront(text).length);
  }
}

}  // namespace td::utf8
