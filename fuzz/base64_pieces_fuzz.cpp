// Decodes arbitrary text as base64 in one go and in pieces, and encodes arbitrary bytes. Both
// decodings give what a plain bit-by-bit reading gives (characters outside the alphabet
// skipped, a cut group giving the bytes its bits complete), within the size the size function
// promises; every encoding decodes to the bytes it came from, in lines of at most 76
// characters where it breaks lines.
//
// Input: a byte that says how many of the next bytes are piece lengths (0 to 7), those bytes,
// then the text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codec/base64.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "oracle: %s\n", what);
  std::abort();
}

// The reading the fast decoder must agree with, six bits at a time.
std::string decodeBitByBit(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xFF);
    }
    // A group of four characters ends on a byte boundary; nothing carries past it.
    if (held == 0) bits = 0;
  }
  return out;
}

std::string decodeInPieces(std::string_view text, const std::vector<std::size_t>& lengths) {
  std::string out(td::MimeDecodedSize(text.size()) + 3, '\0');
  std::uint32_t missing = 4;
  std::uint32_t accumulator = 0;
  std::size_t written = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; at < text.size(); ++i) {
    const std::size_t length =
        lengths.empty() ? text.size() : std::min(lengths[i % lengths.size()], text.size() - at);
    written +=
        td::MimeDecodePartial(text.data() + at, length, out.data() + written, missing, accumulator);
    at += length;
  }
  written += td::MimeDecodePartialEnd(out.data() + written, accumulator, missing);
  out.resize(written);
  return out;
}

void checkLines(std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find("\r\n", start);
    if ((end == std::string_view::npos ? text.size() : end) - start > 76) fail("a line too long");
    if (end == std::string_view::npos) return;
    start = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t cuts = std::min<std::size_t>(data[0] % 8, size - 1);
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < cuts; ++i) lengths.push_back(std::size_t{data[1 + i]} + 1);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1 + cuts, size - 1 - cuts);

  const std::string expected = decodeBitByBit(text);
  const std::string whole = td::MimeDecodeString(text);
  if (whole != expected) fail("decoding in one go differs from the plain reading");
  if (whole.size() > td::MimeDecodedSize(text.size())) fail("more bytes than the size promised");
  if (decodeInPieces(text, lengths) != expected) fail("decoding in pieces differs");

  const std::string lines = td::MimeEncodeString(text);
  checkLines(lines);
  if (td::MimeDecodeString(lines) != text) fail("the line-broken encoding does not decode back");
  if (td::MimeDecodeString(td::MimeEncodeStringNoCRLF(text)) != text) {
    fail("the unbroken encoding does not decode back");
  }
  return 0;
}
