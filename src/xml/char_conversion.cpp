/*
 * Builds the code-page tables at compile time: an identity table for ISO-8859-1, a Windows-1252
 * table that overrides positions 128 to 159, and from it a sorted reverse list and a flag table
 * for converting back. The UTF-8 functions copy ASCII runs whole and convert only the bytes
 * between them. The white-space helpers use the scanner's character classes.
 */
#include "xml/char_conversion.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "platform/ascii.h"
#include "platform/utf8.h"
#include "xml/char_class.h"

namespace td {
namespace {

// Windows-1252 from 128 to 159; the rest of the code page equals its code points.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ISO-8859-1: every byte is the code point of its value.
constexpr std::array<char16_t, 256> makeLatin1() {
  std::array<char16_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<char16_t>(c);
  return table;
}

constexpr std::array<char16_t, 256> kLatin1 = makeLatin1();

constexpr std::array<char16_t, 256> makeCodePage() {
  std::array<char16_t, 256> table = makeLatin1();
  // Only positions 128 to 159 are overwritten; every other position keeps its ISO-8859-1 value.
  for (int c = 0; c < 32; ++c) table[128 + c] = kHighControls[c];
  return table;
}

constexpr std::array<char16_t, 256> kCodePage = makeCodePage();

// Appends 8-bit text as UTF-8, each byte through the table; runs of ASCII are copied whole.
void appendCodePageToUtf8(std::string& out, std::string_view text,
                          const std::array<char16_t, 256>& table) {
  while (!text.empty()) {
    const std::size_t ascii = utf8::asciiPrefixLength(text);
    out.append(text.data(), ascii);
    text.remove_prefix(ascii);
    if (text.empty()) break;
    // A non-ASCII byte goes through the table and is written as one multi-byte UTF-8 sequence; for
    // example, the Latin-1 byte 0xE9 becomes U+00E9, two bytes in UTF-8.
    utf8::appendCodePoint(out, table[static_cast<unsigned char>(text.front())]);
    text.remove_prefix(1);
  }
}

struct ReverseEntry {
  char16_t codePoint;
  unsigned char ansi;
};

// The code points at or above 256 with their 8-bit character, sorted for a binary search, so
// a lookup does not walk the 256 entries for every character.
constexpr auto makeReverseHigh() {
  std::array<ReverseEntry, 27> entries{};
  std::size_t count = 0;
  for (int c = 0; c < 256; ++c) {
    // Code points below 256 are left out, because unicodeToAnsi answers those from kIdentityLow.
    if (kCodePage[c] >= 256) entries[count++] = {kCodePage[c], static_cast<unsigned char>(c)};
  }
  // Sorting the whole array is correct only because the static_assert below proves that all 27
  // slots were filled.
  std::sort(entries.begin(), entries.end(),
            [](ReverseEntry a, ReverseEntry b) { return a.codePoint < b.codePoint; });
  return std::pair{entries, count};
}

constexpr auto kReverseHigh = makeReverseHigh();
static_assert(kReverseHigh.second == kReverseHigh.first.size());

// Code points below 256 that the code page holds at their own position: all but the 27
// positions from 128 to 159 that it gives to other characters.
constexpr std::array<bool, 256> makeIdentityLow() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = kCodePage[c] == c;
  return table;
}

constexpr std::array<bool, 256> kIdentityLow = makeIdentityLow();

}  // namespace

char16_t ansiToUnicode(unsigned char c) {
  return kCodePage[c];
}

char unicodeToAnsi(std::uint32_t codePoint, char replacement) {
  if (codePoint < 256) {
    return kIdentityLow[codePoint] ? static_cast<char>(codePoint) : replacement;
  }
  const auto& [entries, count] = kReverseHigh;
  // A missing code point lands on its successor or on the end, so the match is checked afterwards.
  const auto* found =
      std::lower_bound(entries.begin(), entries.end(), codePoint,
                       [](ReverseEntry entry, std::uint32_t cp) { return entry.codePoint < cp; });
  if (found != entries.end() && found->codePoint == codePoint) {
    return static_cast<char>(found->ansi);
  }
  return replacement;
}

void appendAnsiToUtf8(std::string& out, std::string_view text) {
  appendCodePageToUtf8(out, text, kCodePage);
}

void appendLatin1ToUtf8(std::string& out, std::string_view text) {
  appendCodePageToUtf8(out, text, kLatin1);
}

std::string AnsiToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendAnsiToUtf8(out, text);
  return out;
}

void appendUtf8ToAnsi(std::string& out, std::string_view text, char replacement) {
  while (!text.empty()) {
    const std::size_t ascii = utf8::asciiPrefixLength(text);
    out.append(text.data(), ascii);
    text.remove_prefix(ascii);
    if (text.empty()) break;
    // For an invalid sequence, decodeFront reports kInvalid together with the length to skip, so
    // each invalid subpart costs one replacement character.
    const utf8::Decoded sequence = utf8::decodeFront(text);
    out += sequence.codePoint == utf8::kInvalid ? replacement
                                                : unicodeToAnsi(sequence.codePoint, replacement);
    text.remove_prefix(sequence.length);
  }
}

std::string Utf8ToAnsi(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  appendUtf8ToAnsi(out, text, replacement);
  return out;
}

std::string TrimWs(std::string_view text) {
  return std::string(ascii::trimBlanks(text));
}

std::string ConvertWs(std::string_view text, bool pack) {
  std::string out;
  out.reserve(text.size());
  bool previousWasWhitespace = false;
  for (char c : text) {
    // With pack, "a \t b" gives "a b"; without it, it gives "a", three spaces and "b". Leading and
    // trailing whitespace become spaces and stay.
    const bool whitespace = xml_detail::isWhitespace(c);
    if (!whitespace) {
      out += c;
    } else if (!(pack && previousWasWhitespace)) {
      out += ' ';
    }
    previousWasWhitespace = whitespace;
  }
  return out;
}

void trimAndPackWs(std::string& text) {
  std::size_t write = 0;
  bool pendingSpace = false;
  for (char c : text) {
    if (xml_detail::isWhitespace(c)) {
      // A space is marked pending only after some output, so leading whitespace is dropped. It is
      // written just before the next non-whitespace character, so trailing whitespace vanishes.
      // For example, "  a \n b  " becomes "a b". The write index never passes the read position,
      // so the string can be rewritten in place.
      pendingSpace = write > 0;
      continue;
    }
    if (pendingSpace) {
      text[write++] = ' ';
      pendingSpace = false;
    }
    text[write++] = c;
  }
  text.resize(write);
}

void SetStringSF(std::string& out, const char* first, const char* last) {
  // std::less gives a total order even for pointers into different arrays, where a plain < does
  // not.
  if (std::less<const char*>()(last, first)) {
    out.clear();
  } else {
    // The +1 makes last inclusive: first equal to last gives one character.
    out.assign(first, static_cast<std::size_t>(last - first) + 1);
  }
}

std::string StrSFPas(const char* first, const char* last) {
  std::string out;
  SetStringSF(out, first, last);
  return out;
}

}  // namespace td
