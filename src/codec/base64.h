#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace td {

// Base64 with the standard alphabet and "=" padding. The line-broken form puts 57 input bytes
// (76 characters) on a line and separates lines with CR LF, with none after the last line.
// Decoding skips every byte outside the alphabet (line breaks, blanks, padding, garbage) and
// never fails; a truncated group yields the bytes its bits complete.
//
// The size functions raise SizeOverflowError when the result would not fit in size_t; the
// buffer functions never allocate and expect outputs of the sizes these functions give.

std::size_t MimeEncodedSize(std::size_t count);
std::size_t MimeEncodedSizeNoCRLF(std::size_t count);
// An upper bound: the decoded data is at most this long.
std::size_t MimeDecodedSize(std::size_t count);

void MimeEncode(const void* input, std::size_t count, void* output);
// Only the complete 57-byte blocks of the input, as lines joined by CR LF.
void MimeEncodeFullLines(const void* input, std::size_t count, void* output);
void MimeEncodeNoCRLF(const void* input, std::size_t count, void* output);

// Returns the number of bytes written.
std::size_t MimeDecode(const void* input, std::size_t count, void* output);

// Decoding in pieces: missingCount starts at 4 and accumulator at 0; the caller keeps both
// between calls. Complete groups of four characters are written; a partial group stays in the
// state until MimeDecodePartialEnd flushes it (0, 1 or 2 bytes).
std::size_t MimeDecodePartial(const void* input, std::size_t count, void* output,
                              std::uint32_t& missingCount, std::uint32_t& accumulator);
std::size_t MimeDecodePartialEnd(void* output, std::uint32_t accumulator,
                                 std::uint32_t missingCount);

std::string MimeEncodeString(std::string_view data);
std::string MimeEncodeStringNoCRLF(std::string_view data);
std::string MimeDecodeString(std::string_view text);

// Splits "Basic <base64 of user:password>" into its parts; the first six characters are taken
// to be the scheme and its blank, unchecked. Text of six characters or fewer gives two empty
// strings; without a colon, all of the decoded text is the user id.
void DecodeHttpBasicAuthentication(std::string_view credentials, std::string& userId,
                                   std::string& password);

}  // namespace td
