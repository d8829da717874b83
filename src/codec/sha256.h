#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace td {

using Digest256 = std::array<std::uint8_t, 32>;

// SHA-256 (FIPS 180-4), fed in pieces: Update any number of times, then Final. Final leaves
// the object ready for a new message.
class TIdHashSHA256 {
 public:
  TIdHashSHA256() { Reset(); }
  void Reset();
  void Update(std::string_view bytes);
  Digest256 Final();
  static Digest256 Of(std::string_view bytes);

 private:
  void transform(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_{};
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace td
