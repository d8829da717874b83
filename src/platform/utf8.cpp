/*
 * Copies text into a string with each invalid UTF-8 sequence replaced by U+FFFD. The valid prefix
 * goes over in one append, and only the rest takes the slower loop.
 */
#include "platform/utf8.h"

namespace td::utf8 {
namespace {

[[gnu::noinline]] void appendReplacingFrom(std::string& out, std::string_view text) {
  while (!text.empty()) {
    out += "\xEF\xBF\xBD";
    // Each pass starts at an invalid sequence, and its maximal subpart takes one U+FFFD;
    // "\xE2\x82A" gives one U+FFFD and "A".
    text.remove_prefix(decodeFront(text).length);
    const std::size_t valid = validPrefixLength(text);
    out.append(text.data(), valid);
    text.remove_prefix(valid);
  }
}

}  // namespace

std::size_t detail::validSequenceLength(std::string_view text) {
  const Decoded sequence = decodeFront(text);
  return sequence.codePoint == kInvalid ? 0 : sequence.length;
}

void appendReplacingInvalid(std::string& out, std::string_view text) {
  // Nearly every text is valid and goes over in one piece.
  const std::size_t valid = validPrefixLength(text);
  out.append(text.data(), valid);
  if (valid < text.size()) appendReplacingFrom(out, text.substr(valid));
}

}  // namespace td::utf8
