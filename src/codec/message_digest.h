#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base_component.h"
#include "platform/stream.h"

namespace td {

// The digests' rotation; the count is taken modulo 32 as the rounds expect.
inline std::uint32_t RotateLeft(std::uint32_t value, int count) {
  return std::rotl(value, count & 31);
}

// A 128-bit digest as the four state words A, B, C, D; read as bytes in little-endian order
// they are the 16 bytes the algorithms publish.
using Digest128 = std::array<std::uint32_t, 4>;

class TIdHash : public TIdBaseComponent {};

class TIdHash128 : public TIdHash {
 public:
  // The digest of the bytes from the stream's position to its end; the stream is left at its
  // end. Raises what the stream raises. Every call starts afresh, so objects may be reused.
  virtual Digest128 ComputeDigest(Stream& stream) = 0;
  Digest128 ComputeDigest(std::string_view text);
};

class TIdHashMessageDigest : public TIdHash128 {};

// MD4 (RFC 1320).
class TIdHashMessageDigest4 : public TIdHashMessageDigest {
 public:
  using TIdHash128::ComputeDigest;
  Digest128 ComputeDigest(Stream& stream) override;

 protected:
  // Runs the algorithm's block transform over count consecutive 64-byte blocks. One virtual
  // call covers a whole buffer of blocks; the rounds inside are inlined.
  virtual void TransformBlocks(const unsigned char* blocks, std::size_t count);

  Digest128 state_{};

 private:
  // Input is read in this many bytes at a time: many blocks per transform call, small enough
  // to stay in the first-level cache.
  static constexpr std::size_t kChunkSize = 16 * 1024;
  std::array<unsigned char, kChunkSize> chunk_{};
};

// MD5 (RFC 1321): the padding and length layout of MD4 with its own block transform.
class TIdHashMessageDigest5 : public TIdHashMessageDigest4 {
 protected:
  void TransformBlocks(const unsigned char* blocks, std::size_t count) override;
};

}  // namespace td
