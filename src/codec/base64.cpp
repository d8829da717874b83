/*
 * Encodes and decodes base64 by table lookup. Encoding turns each three-byte group into four
 * characters through PairTable, two characters per 12-bit half, and encodeFullLines and MimeEncode
 * cut the output into 76-character lines around encodeUnbroken. Decoding goes through
 * MimeDecodePartial, which takes four characters at once with GroupTables and falls back to one
 * character at a time when a group holds a byte outside the alphabet or the state is mid-group;
 * MimeDecodePartialEnd flushes the leftover bits. The string functions size their output with the
 * size functions before filling it.
 */
#include "codec/base64.h"

#include <array>
#include <cstring>
#include <limits>

#include "platform/errors.h"

namespace td {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineBytes = 57;
constexpr std::size_t kLineChars = 76;
static_assert(kLineBytes / 3 * 4 == kLineChars, "a full line is whole groups of three bytes");
// A decode value no alphabet character has, since those map to 0 to 63.
constexpr std::uint8_t kSkip = 255;

// Two output characters for every 12-bit value, so a group of three bytes costs two lookups.
struct PairTable {
  std::array<char, 2 * 4096> chars{};
  constexpr PairTable() {
    for (int value = 0; value < 4096; ++value) {
      // Value 0 gives "AA" and 4095 gives "//".
      chars[2 * value] = kAlphabet[value >> 6];
      chars[2 * value + 1] = kAlphabet[value & 63];
    }
  }
};
constexpr PairTable kPairs;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  // Every byte, padding and line breaks included, starts as kSkip; only the 64 alphabet characters
  // then receive values.
  for (auto& entry : table) entry = kSkip;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = makeDecodeTable();

// For the fast path: each table places a character's six bits where they land in a group of
// four, and marks characters outside the alphabet with bit 24, so one OR of four lookups
// decodes a clean group and one test finds a group that needs the careful path.
constexpr std::uint32_t kBadGroup = 1u << 24;
struct GroupTables {
  std::array<std::uint32_t, 256> shifted[4]{};
  constexpr GroupTables() {
    for (int c = 0; c < 256; ++c) {
      const std::uint8_t value = kDecode[c];
      for (int position = 0; position < 4; ++position) {
        // Position 0 fills bits 18 to 23 and position 3 bits 0 to 5, so the four lookups never
        // overlap and a clean group ORs to the 24 bits of three bytes.
        shifted[position][c] =
            value == kSkip ? kBadGroup : static_cast<std::uint32_t>(value) << (18 - 6 * position);
      }
    }
  }
};
constexpr GroupTables kGroups;

inline void encodeGroup(const unsigned char* in, char* out) {
  // "Man" (0x4D 0x61 0x6E) gives 0x4D616E; its top and bottom 12 bits, 0x4D6 and 0x16E, pick the
  // pairs "TW" and "Fu".
  const std::uint32_t value = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
  std::memcpy(out, &kPairs.chars[2 * (value >> 12)], 2);
  std::memcpy(out + 2, &kPairs.chars[2 * (value & 0xFFF)], 2);
}

inline std::uint64_t pairsOf(std::uint32_t group) {
  std::uint16_t high;
  std::uint16_t low;
  std::memcpy(&high, &kPairs.chars[2 * (group >> 12)], 2);
  std::memcpy(&low, &kPairs.chars[2 * (group & 0xFFF)], 2);
  return std::uint64_t{high} | (std::uint64_t{low} << 16);
}

// Encodes count bytes without line breaks; returns the end of the output.
char* encodeUnbroken(const unsigned char* in, std::size_t count, char* out) {
  // end stops after the last whole group; the one or two leftover bytes are padded in the switch
  // below.
  const unsigned char* end = in + count - count % 3;
  // Two groups from one 8-byte load while at least 8 bytes remain to be read.
  while (end - in >= 8) {
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    // On a little-endian load the swap puts the first input byte in the top eight bits, so word >>
    // 40 is the first group and (word >> 16) & 0xFFFFFF the second.
    word = __builtin_bswap64(word);
    const std::uint64_t chars = pairsOf(static_cast<std::uint32_t>(word >> 40)) |
                                (pairsOf(static_cast<std::uint32_t>(word >> 16) & 0xFFFFFF) << 32);
    std::memcpy(out, &chars, 8);
    in += 6;
    out += 8;
  }
  for (; in != end; in += 3, out += 4) encodeGroup(in, out);
  switch (count % 3) {
    case 1:
      // One byte gives six bits to the first character and its last two, shifted up, to the
      // second: 'M' (77) gives 19 and 16, "TQ==".
      out[0] = kAlphabet[in[0] >> 2];
      out[1] = kAlphabet[(in[0] << 4) & 63];
      out[2] = '=';
      out[3] = '=';
      out += 4;
      break;
    case 2: {
      const std::uint32_t value = (std::uint32_t{in[0]} << 10) | (std::uint32_t{in[1]} << 2);
      out[0] = kAlphabet[value >> 12];
      out[1] = kAlphabet[(value >> 6) & 63];
      out[2] = kAlphabet[value & 63];
      out[3] = '=';
      out += 4;
      break;
    }
    default:
      break;
  }
  return out;
}

char* encodeFullLines(const unsigned char* in, std::size_t count, char* out) {
  const std::size_t lines = count / kLineBytes;
  for (std::size_t line = 0; line < lines; ++line) {
    // Breaks go only between lines, none after the last full line; MimeEncode adds one before a
    // partial tail.
    if (line > 0) {
      *out++ = '\r';
      *out++ = '\n';
    }
    out = encodeUnbroken(in, kLineBytes, out);
    in += kLineBytes;
  }
  return out;
}

constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();

}  // namespace

std::size_t MimeEncodedSizeNoCRLF(std::size_t count) {
  // The largest count whose (count + 2) / 3 * 4 still fits in size_t; above it the result would
  // wrap.
  if (count > kMaxSize / 4 * 3 - 2) {
    throw SizeOverflowError("base64 encoding of " + std::to_string(count) + " bytes");
  }
  // Rounded up to whole groups: 5 bytes give 8 characters.
  return (count + 2) / 3 * 4;
}

std::size_t MimeEncodedSize(std::size_t count) {
  if (count == 0) return 0;
  const std::size_t unbroken = MimeEncodedSizeNoCRLF(count);
  // One break after each full line that has data after it: 57 bytes need none, 58 bytes need one,
  // giving 80 + 2 = 82 characters.
  const std::size_t breaks = (count - 1) / kLineBytes * 2;
  if (unbroken > kMaxSize - breaks) {
    throw SizeOverflowError("base64 encoding of " + std::to_string(count) + " bytes");
  }
  return unbroken + breaks;
}

std::size_t MimeDecodedSize(std::size_t count) {
  if (count > kMaxSize - 3) {
    throw SizeOverflowError("base64 decoding of " + std::to_string(count) + " characters");
  }
  // Assumes every character decodes: 5 characters allow 6 bytes, though padding and skipped bytes
  // make the real count smaller.
  return (count + 3) / 4 * 3;
}

void MimeEncodeNoCRLF(const void* input, std::size_t count, void* output) {
  if (count == 0) return;
  encodeUnbroken(static_cast<const unsigned char*>(input), count, static_cast<char*>(output));
}

void MimeEncodeFullLines(const void* input, std::size_t count, void* output) {
  encodeFullLines(static_cast<const unsigned char*>(input), count, static_cast<char*>(output));
}

void MimeEncode(const void* input, std::size_t count, void* output) {
  const auto* in = static_cast<const unsigned char*>(input);
  char* out = encodeFullLines(in, count, static_cast<char*>(output));
  const std::size_t rest = count % kLineBytes;
  if (rest == 0) return;
  // The separator comes only after a full line, so fewer than 57 bytes give one unbroken line.
  if (count >= kLineBytes) {
    *out++ = '\r';
    *out++ = '\n';
  }
  encodeUnbroken(in + (count - rest), rest, out);
}

std::size_t MimeDecodePartial(const void* input, std::size_t count, void* output,
                              std::uint32_t& missingCount, std::uint32_t& accumulator) {
  const auto* in = static_cast<const unsigned char*>(input);
  auto* out = static_cast<unsigned char*>(output);
  unsigned char* const start = out;
  std::uint32_t missing = missingCount;
  std::uint32_t bits = accumulator;
  std::size_t i = 0;
  while (i < count) {
    // The fast path runs only at a group boundary; mid-group the bits already held must be joined
    // one character at a time.
    if (missing == 4) {
      while (count - i >= 4) {
        const std::uint32_t value = kGroups.shifted[0][in[i]] | kGroups.shifted[1][in[i + 1]] |
                                    kGroups.shifted[2][in[i + 2]] | kGroups.shifted[3][in[i + 3]];
        // A character outside the alphabet sets bit 24; the step below then takes that group one
        // character at a time, dropping the bad ones, until a group completes again.
        if (value & kBadGroup) break;
        out[0] = static_cast<unsigned char>(value >> 16);
        out[1] = static_cast<unsigned char>(value >> 8);
        out[2] = static_cast<unsigned char>(value);
        out += 3;
        i += 4;
      }
      // Every character went into whole groups, so nothing is left for the step below.
      if (i == count) break;
    }
    // One character at a time until the group in hand is complete again.
    const std::uint8_t value = kDecode[in[i++]];
    // Padding, line breaks and every other byte outside the alphabet are dropped without touching
    // the state.
    if (value == kSkip) continue;
    bits = (bits << 6) | value;
    if (--missing == 0) {
      out[0] = static_cast<unsigned char>(bits >> 16);
      out[1] = static_cast<unsigned char>(bits >> 8);
      out[2] = static_cast<unsigned char>(bits);
      out += 3;
      bits = 0;
      missing = 4;
    }
  }
  // The state goes back to the caller so the next call can finish a group split across pieces.
  missingCount = missing;
  accumulator = bits;
  return static_cast<std::size_t>(out - start);
}

std::size_t MimeDecodePartialEnd(void* output, std::uint32_t accumulator,
                                 std::uint32_t missingCount) {
  auto* out = static_cast<unsigned char*>(output);
  switch (missingCount) {
    case 1:
      // Three characters held 18 bits: the top 16 make two bytes and the last two bits are
      // dropped.
      out[0] = static_cast<unsigned char>(accumulator >> 10);
      out[1] = static_cast<unsigned char>(accumulator >> 2);
      return 2;
    case 2:
      // Two characters held 12 bits, one byte: "TQ" gives 19 and 16, accumulated as 1232, and 1232
      // >> 4 is 77, 'M'.
      out[0] = static_cast<unsigned char>(accumulator >> 4);
      return 1;
    // 4 means no partial group; 3 means one character, whose six bits make no whole byte.
    default:
      return 0;
  }
}

std::size_t MimeDecode(const void* input, std::size_t count, void* output) {
  std::uint32_t missing = 4;
  std::uint32_t bits = 0;
  const std::size_t written = MimeDecodePartial(input, count, output, missing, bits);
  return written +
         MimeDecodePartialEnd(static_cast<unsigned char*>(output) + written, bits, missing);
}

std::string MimeEncodeString(std::string_view data) {
  // Sized exactly, so no trimming follows; empty input skips MimeEncode and returns an empty
  // string.
  std::string text(MimeEncodedSize(data.size()), '\0');
  if (!data.empty()) MimeEncode(data.data(), data.size(), text.data());
  return text;
}

std::string MimeEncodeStringNoCRLF(std::string_view data) {
  std::string text(MimeEncodedSizeNoCRLF(data.size()), '\0');
  MimeEncodeNoCRLF(data.data(), data.size(), text.data());
  return text;
}

std::string MimeDecodeString(std::string_view text) {
  std::string data(MimeDecodedSize(text.size()), '\0');
  // MimeDecodedSize only bounds the result, so the string is cut to the bytes actually written.
  data.resize(MimeDecode(text.data(), text.size(), data.data()));
  return data;
}

void DecodeHttpBasicAuthentication(std::string_view credentials, std::string& userId,
                                   std::string& password) {
  userId.clear();
  password.clear();
  // Six characters or fewer leave nothing after the scheme to decode.
  if (credentials.size() <= 6) return;
  const std::string decoded = MimeDecodeString(credentials.substr(6));
  // Split at the first colon, so the password may itself hold colons: "Basic dTpw" decodes to
  // "u:p", user "u" and password "p".
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) {
    userId = decoded;
    return;
  }
  userId = decoded.substr(0, colon);
  password = decoded.substr(colon + 1);
}

}  // namespace td
