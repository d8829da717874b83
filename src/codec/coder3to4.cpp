/*
 * Converts between bytes and text in a 64-character alphabet. TIdEncoder3to4 reads up to a byte
 * count from a stream and turns each three bytes into four characters from its CodingTable,
 * padding a short last group with FillChar. TIdDecoder4to3 builds a reverse lookup from its table
 * once, in its constructor, and turns each four characters back into up to three bytes. The MIME
 * classes only load kMimeAlphabet and "=" into these.
 */
#include "codec/coder3to4.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/read_memory_stream.h"

namespace td {
namespace {

constexpr std::string_view kMimeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks bytes that are not in the coding table; positions only run from 0 to 63, so 255 is never a
// real position.
constexpr std::uint8_t kNotInTable = 255;

}  // namespace

std::string TIdEncoder::Encode(std::string_view text) {
  TIdReadMemoryStream stream(text.data(), text.size());
  return Encode(stream, kWholeStream);
}

std::string TIdEncoder3to4::Encode(Stream& stream, std::int64_t byteCount) {
  if (byteCount != kWholeStream && byteCount % 3 != 0) {
    throw EIdException("Uneven size in Encode.");
  }
  const std::int64_t available = std::max<std::int64_t>(0, stream.size() - stream.position());
  // A byteCount beyond what remains takes just the rest, and kWholeStream is such a count. The
  // rest need not be a multiple of 3, and that is where the padding below comes from.
  const auto count = static_cast<std::size_t>(std::min(byteCount, available));
  if (count == 0) return {};
  std::string bytes(count, '\0');
  stream.readBuffer(bytes.data(), count);

  // The mask keeps every index below 64, so CodingTable must hold at least 64 characters.
  const auto table = [this](unsigned value) { return CodingTable[value & 63]; };
  std::string text;
  text.reserve((count + 2) / 3 * 4);
  for (std::size_t i = 0; i < count; i += 3) {
    const auto b1 = static_cast<unsigned char>(bytes[i]);
    const auto b2 = i + 1 < count ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    const auto b3 = i + 2 < count ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
    text += table(b1 >> 2);
    // For "ab" (0x61, 0x62) the indexes come out as 24, 22 and 8, then padding, which the MIME
    // table writes as "YWI=".
    text += table(((b1 << 4) & 63) | (b2 >> 4));
    text += i + 1 < count ? table(((b2 << 2) & 63) | (b3 >> 6)) : FillChar;
    text += i + 2 < count ? table(b3 & 63) : FillChar;
  }
  return text;
}

TIdDecoder4to3::TIdDecoder4to3(std::string_view codingTable, char fillChar)
    : codingTable_(codingTable), fillChar_(fillChar) {
  decodeTable_.fill(kNotInTable);
  // A character listed twice decodes to its later position.
  for (std::size_t position = 0; position < codingTable_.size() && position < 64; ++position) {
    decodeTable_[static_cast<unsigned char>(codingTable_[position])] =
        static_cast<std::uint8_t>(position);
  }
}

void TIdDecoder4to3::DecodeToStream(std::string_view text, Stream& destination) const {
  if (text.size() % 4 != 0) throw EIdException("Uneven size in DecodeToStream.");
  const auto bits = [this](char c) -> std::uint32_t {
    const std::uint8_t value = decodeTable_[static_cast<unsigned char>(c)];
    return value == kNotInTable ? 0 : value;
  };
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const std::uint32_t group = (bits(text[i]) << 18) | (bits(text[i + 1]) << 12) |
                                (bits(text[i + 2]) << 6) | bits(text[i + 3]);
    bytes += static_cast<char>(group >> 16);
    // A fill character in the third place ends the group after one byte, and in the fourth after
    // two. "YWI=" gives the group 0x616200 and so the bytes 0x61 and 0x62.
    if (text[i + 2] == fillChar_) continue;
    bytes += static_cast<char>(group >> 8);
    if (text[i + 3] == fillChar_) continue;
    bytes += static_cast<char>(group);
  }
  destination.writeBuffer(bytes.data(), bytes.size());
}

TIdEncoderMIME::TIdEncoderMIME() {
  CodingTable = std::string(kMimeAlphabet);
  FillChar = '=';
}

TIdDecoderMIME::TIdDecoderMIME() : TIdDecoder4to3(kMimeAlphabet, '=') {}

}  // namespace td
