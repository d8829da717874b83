#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace td {

// The program's version information, in a small block of our own that the build places in
// the executable's ".tdversion" section (ELF has no version resource). All numbers are
// little-endian; every length counts bytes; texts are Windows-1252 without terminator.
//
//   char[4]  "TDVI"
//   u32      size of the whole block
//   u16      number of translations T
//   u16      number of string tables S
//   T x      { u16 language, u16 code page }
//   S x      { u16 key length, key (the table's "<language><code page>" as 8 hex digits),
//              u16 number of strings N,
//              N x { u16 name length, name, u16 value length, value } }
//
// Values are found by path, with letters of either case:
//   "\VarFileInfo\Translation"             the translation entries, 4 bytes each
//   "\StringFileInfo\<key>\<name>"         one string
inline constexpr std::string_view kVersionSectionName = ".tdversion";
inline constexpr std::size_t kMaxVersionBlockSize = 64 * 1024;

struct VersionTranslation {
  std::uint16_t language = 0;
  std::uint16_t codePage = 0;
};

struct VersionStringTable {
  std::string key;
  std::vector<std::pair<std::string, std::string>> strings;
};

struct VersionBlockContent {
  std::vector<VersionTranslation> translations;
  std::vector<VersionStringTable> tables;
};

// Raises std::length_error when a text or count does not fit its 16-bit length or the block
// would exceed kMaxVersionBlockSize.
std::vector<std::uint8_t> encodeVersionBlock(const VersionBlockContent& content);

// The declared size of a well-formed block at the start of bytes, or 0 when the bytes do not
// hold one (wrong magic, a size that is too small, too large or beyond the bytes, or a
// table that runs past the end).
std::uint32_t versionBlockSize(std::span<const std::uint8_t> bytes);

// The value at path, or nothing when the block lacks it or is malformed. The view points
// into block.
std::optional<std::string_view> queryVersionValue(std::span<const std::uint8_t> block,
                                                  std::string_view path);

}  // namespace td
