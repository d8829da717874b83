#include "platform/text.h"

#include <array>

namespace td {
namespace {

constexpr std::array<unsigned char, 256> makeLowerTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 32);
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7)
      table[c] = static_cast<unsigned char>(c + 32);  // 0xD7 is the multiplication sign
  }
  table[0x8A] = 0x9A;  // S with caron
  table[0x8C] = 0x9C;  // ligature OE
  table[0x8E] = 0x9E;  // Z with caron
  table[0x9F] = 0xFF;  // Y with diaeresis
  return table;
}

constexpr auto kLower = makeLowerTable();

}  // namespace

char toLower1252(char c) {
  return static_cast<char>(kLower[static_cast<unsigned char>(c)]);
}

bool sameText1252(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (kLower[static_cast<unsigned char>(a[i])] != kLower[static_cast<unsigned char>(b[i])]) {
      return false;
    }
  }
  return true;
}

}  // namespace td
