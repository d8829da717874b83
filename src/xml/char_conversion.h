#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace td {

// Conversions between UTF-8 and the 8-bit code pages a document may be written in
// (Windows-1252, ISO-8859-1), and the white-space helpers the scanner applies to every part.
// Whitespace is tab, line feed, carriage return and space. Nothing here raises: every byte sequence
// gives some output.

// The code point of each 8-bit character; the five positions the code page leaves undefined
// (129, 141, 143, 144, 157) hold the code point of the same value.
char16_t ansiToUnicode(unsigned char c);
// The 8-bit character holding the code point, or the replacement when the code page lacks it.
char unicodeToAnsi(std::uint32_t codePoint, char replacement);

std::string AnsiToUtf8(std::string_view text);
// Append the UTF-8 form of Windows-1252 or ISO-8859-1 text, whose bytes are its code points.
void appendAnsiToUtf8(std::string& out, std::string_view text);
void appendLatin1ToUtf8(std::string& out, std::string_view text);

// Decodes UTF-8 and maps every code point to the code page; a code point the code page lacks,
// a malformed or overlong sequence, or a sequence cut off by the end of the text gives one
// replacement character per maximal invalid subpart (see utf8::decodeFront), so a stray
// 8-bit character costs just itself.
std::string Utf8ToAnsi(std::string_view text, char replacement);
// The same, appended to out.
void appendUtf8ToAnsi(std::string& out, std::string_view text, char replacement);

std::string TrimWs(std::string_view text);
// Every whitespace character becomes a space; with pack, each run becomes one space.
std::string ConvertWs(std::string_view text, bool pack);
// TrimWs then ConvertWs with packing, in place and in one pass.
void trimAndPackWs(std::string& text);

// The text from first to last inclusive; empty when last lies before first.
void SetStringSF(std::string& out, const char* first, const char* last);
std::string StrSFPas(const char* first, const char* last);

}  // namespace td
