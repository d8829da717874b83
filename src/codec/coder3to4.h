#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/base_component.h"
#include "platform/stream.h"

namespace td {

class TIdEncoder : public TIdBaseComponent {
 public:
  // Encodes every byte of text.
  std::string Encode(std::string_view text);
  // Everything up to the end of the stream.
  static constexpr std::int64_t kWholeStream = std::numeric_limits<std::int64_t>::max();
  // Raises EIdException "Uneven size in Encode." for a byte count that is neither
  // kWholeStream nor a multiple of 3.
  virtual std::string Encode(Stream& stream, std::int64_t byteCount) = 0;

  // Makes an encoder of the given class, encodes text with it and frees it.
  template <typename Encoder>
  static std::string EncodeOnce(std::string_view text) {
    Encoder encoder;
    return encoder.Encode(text);
  }
};

class TIdDecoder : public TIdBaseComponent {};

// Three bytes become four characters of a 64-character coding table; a short last group is
// padded with the fill character. No line breaks.
class TIdEncoder3to4 : public TIdEncoder {
 public:
  using TIdEncoder::Encode;
  std::string Encode(Stream& stream, std::int64_t byteCount) override;

  std::string CodingTable;
  char FillChar = '=';
};

// Four characters of the coding table become three bytes.
class TIdDecoder4to3 : public TIdDecoder {
 public:
  explicit TIdDecoder4to3(std::string_view codingTable, char fillChar = '=');

  // Raises EIdException "Uneven size in DecodeToStream." for a text whose length is not a
  // multiple of 4. Characters outside the table count as 0 bits.
  void DecodeToStream(std::string_view text, Stream& destination) const;

  const std::string& CodingTable() const { return codingTable_; }
  char FillChar() const { return fillChar_; }

 private:
  std::string codingTable_;
  char fillChar_;
  std::array<std::uint8_t, 256> decodeTable_{};
};

// Base64 with the RFC 2045 alphabet and "=" as fill character, in one unbroken line.
class TIdEncoderMIME : public TIdEncoder3to4 {
 public:
  TIdEncoderMIME();
};

class TIdDecoderMIME : public TIdDecoder4to3 {
 public:
  TIdDecoderMIME();
};

}  // namespace td
