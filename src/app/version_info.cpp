/*
 * Finds the ".tdversion" section of an ELF file and reads the version block from it. ElfFile wraps
 * the stream and refuses any read beyond the file, and Fields decodes numbers in the file's byte
 * order. findSection reads the ELF header, then the section header table and the section-name
 * table, and matches names. loadBlock joins these to versionBlockSize to give a checked block, and
 * each public function calls it afresh, so every call reopens and rereads the file.
 * readVersionRecord takes the size, then the bytes, then queries strings through the first
 * translation.
 */
#include "app/version_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "app/version_block.h"

namespace td {
namespace {

struct SectionPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The ELF section type for sections that take no space in the file (SHT_NOBITS), whose offset
// holds no data.
constexpr std::uint32_t kSectionTypeNoBits = 8;
// Bounds for tables that an ELF file declares for itself; real files stay far below them.
constexpr std::uint64_t kMaxSectionCount = 0xFF00;
constexpr std::uint64_t kMaxNameTableSize = 16 * 1024 * 1024;

class ElfFile {
 public:
  // size_ stays 0 when the file cannot be opened or tellg fails, and loadBlock treats 0 as no
  // file.
  explicit ElfFile(const std::string& path) : stream_(path, std::ios::binary) {
    if (!stream_) return;
    stream_.seekg(0, std::ios::end);
    const auto end = stream_.tellg();
    if (end > 0) size_ = static_cast<std::uint64_t>(end);
  }

  std::uint64_t size() const { return size_; }

  // Reads count bytes at offset, refusing a range outside the file.
  std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t count) {
    // Written as a subtraction so that offset + count cannot overflow: in a 100-byte file, offset
    // 90 allows counts up to 10.
    if (offset > size_ || count > size_ - offset) return std::nullopt;
    std::vector<std::uint8_t> bytes(count);
    // A previous read that reached the end leaves eofbit set, which would make this seekg fail;
    // clear() resets the flags first.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // A short read, as from a file that shrank after opening, gives nothing rather than a partly
    // filled vector.
    if (static_cast<std::uint64_t>(stream_.gcount()) != count) return std::nullopt;
    return bytes;
  }

 private:
  std::ifstream stream_;
  std::uint64_t size_ = 0;
};

// Reads fixed-width numbers in the file's byte order.
class Fields {
 public:
  Fields(const std::vector<std::uint8_t>& bytes, bool bigEndian)
      : bytes_(bytes), bigEndian_(bigEndian) {}

  // No bounds check here; callers pass offsets that the layouts keep inside bytes. Bytes 01 02
  // read with width 2 give 0x0201 little-endian and 0x0102 big-endian.
  std::uint64_t at(std::size_t offset, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::uint64_t byte = bytes_[offset + i];
      value |= bigEndian_ ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
    }
    return value;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  bool bigEndian_;
};

// The layout of the parts of the headers we read, for 32-bit and 64-bit files.
struct Layout {
  // Offsets in the ELF header of e_shoff, e_shentsize, e_shnum and e_shstrndx, with the header's
  // size and the width of address-sized fields; then a section header's size and the offsets of
  // sh_name, sh_type, sh_offset and sh_size.
  std::size_t headerSize, shoff, shentsizeAt, shnumAt, shstrndxAt, wordSize;
  std::size_t entrySize, nameAt, typeAt, offsetAt, sizeAt;
};
// Every section-header field read ends within entrySize: the 64-bit sh_size at 32 plus 8 bytes
// ends at 64, the 32-bit one at 20 plus 4 ends at 24.
constexpr Layout kElf32{52, 32, 46, 48, 50, 4, 40, 0, 4, 16, 20};
constexpr Layout kElf64{64, 40, 58, 60, 62, 8, 64, 0, 4, 24, 32};

std::optional<SectionPlace> findSection(ElfFile& file, std::string_view wanted) {
  const auto ident = file.read(0, 16);
  // The first four bytes must be 0x7F then "ELF"; a file shorter than 16 bytes already fails in
  // read.
  if (!ident || (*ident)[0] != 0x7F || (*ident)[1] != 'E' || (*ident)[2] != 'L' ||
      (*ident)[3] != 'F') {
    return std::nullopt;
  }
  const std::uint8_t fileClass = (*ident)[4];
  const std::uint8_t encoding = (*ident)[5];
  // Byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the data encoding (1
  // little-endian, 2 big-endian), as the ELF standard defines them; any other value is refused.
  if ((fileClass != 1 && fileClass != 2) || (encoding != 1 && encoding != 2)) return std::nullopt;
  const Layout& layout = fileClass == 1 ? kElf32 : kElf64;
  const bool bigEndian = encoding == 2;

  const auto headerBytes = file.read(0, layout.headerSize);
  if (!headerBytes) return std::nullopt;
  const Fields header(*headerBytes, bigEndian);
  const std::uint64_t tableOffset = header.at(layout.shoff, layout.wordSize);
  const std::uint64_t entrySize = header.at(layout.shentsizeAt, 2);
  const std::uint64_t count = header.at(layout.shnumAt, 2);
  const std::uint64_t namesIndex = header.at(layout.shstrndxAt, 2);
  // With at most 0xFF00 entries of at most 65535 bytes, count * entrySize cannot overflow; an
  // entry shorter than the layout's would let field reads run past it, and the name table index
  // must name a real entry.
  if (count == 0 || count > kMaxSectionCount || entrySize < layout.entrySize ||
      namesIndex >= count) {
    return std::nullopt;
  }
  // The file's declared entry size is used as the stride, so entries larger than the standard size
  // are still read correctly.
  const auto table = file.read(tableOffset, count * entrySize);
  if (!table) return std::nullopt;
  const Fields entries(*table, bigEndian);
  auto entry = [&](std::uint64_t index, std::size_t field, std::size_t width) {
    return entries.at(static_cast<std::size_t>(index * entrySize) + field, width);
  };

  const std::uint64_t namesSize = entry(namesIndex, layout.sizeAt, layout.wordSize);
  // The name table is capped before it is read, so a declared size cannot make read allocate more
  // than 16 MiB.
  if (namesSize > kMaxNameTableSize) return std::nullopt;
  const auto names = file.read(entry(namesIndex, layout.offsetAt, layout.wordSize), namesSize);
  if (!names) return std::nullopt;

  for (std::uint64_t index = 0; index < count; ++index) {
    const std::uint64_t nameOffset = entry(index, layout.nameAt, 4);
    // An offset outside the name table skips this section rather than ending the search.
    if (nameOffset >= names->size()) continue;
    const char* name = reinterpret_cast<const char*>(names->data() + nameOffset);
    const std::size_t room = names->size() - nameOffset;
    const std::string_view candidate(name, strnlen(name, room));
    // strnlen stops at room; a length equal to room means no terminator inside the table, so the
    // name is ignored instead of being read past the end.
    if (candidate.size() == room || candidate != wanted) continue;  // unterminated or other
    // The first section with the wanted name decides: a NOBITS one ends the search with nothing
    // rather than trying later sections.
    if (entry(index, layout.typeAt, 4) == kSectionTypeNoBits) return std::nullopt;
    SectionPlace place{entry(index, layout.offsetAt, layout.wordSize),
                       entry(index, layout.sizeAt, layout.wordSize)};
    // The same overflow-free test as in read, so a section that claims bytes past the end of the
    // file is refused here.
    if (place.offset > file.size() || place.size > file.size() - place.offset) {
      return std::nullopt;
    }
    return place;
  }
  return std::nullopt;
}

// The block, read and checked; nothing when the file has none.
std::optional<std::vector<std::uint8_t>> loadBlock(const std::string& path) {
  ElfFile file(path);
  if (file.size() == 0) return std::nullopt;
  const auto place = findSection(file, kVersionSectionName);
  if (!place) return std::nullopt;
  // No valid block exceeds kMaxVersionBlockSize, so at most that much of a larger section is read.
  auto bytes = file.read(place->offset, std::min<std::uint64_t>(place->size, kMaxVersionBlockSize));
  if (!bytes) return std::nullopt;
  const std::uint32_t size = versionBlockSize(*bytes);
  if (size == 0) return std::nullopt;
  // Drops section bytes past the declared size: a 4096-byte section holding a 300-byte block
  // yields 300 bytes.
  bytes->resize(size);
  return bytes;
}

std::string queryString(std::span<const std::uint8_t> block, const std::string& path) {
  const auto value = queryVersionValue(block, path);
  // A missing value and a malformed block both give an empty string.
  return value ? std::string(*value) : std::string();
}

}  // namespace

std::uint32_t versionInfoSize(const std::string& path) {
  const auto block = loadBlock(path);
  return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool readVersionInfo(const std::string& path, std::span<std::uint8_t> buffer) {
  const auto block = loadBlock(path);
  // The file is loaded again, so the result can differ from an earlier versionInfoSize; bytes of
  // buffer past the block keep their old contents.
  if (!block || block->size() > buffer.size()) return false;
  std::copy(block->begin(), block->end(), buffer.begin());
  return true;
}

VersionRecord readVersionRecord(const std::string& path) {
  VersionRecord record;
  // The file is read once here and again in readVersionInfo; if its block grows in between, that
  // read fails and the record stays invalid.
  const std::uint32_t size = versionInfoSize(path);
  if (size == 0) return record;
  std::vector<std::uint8_t> buffer(size);
  if (!readVersionInfo(path, buffer)) return record;

  // A block without a translation table still gives a prefix (of zeros) whose strings are
  // simply not found.
  std::uint16_t language = 0, codePage = 0;
  const auto translation = queryVersionValue(buffer, "\\VarFileInfo\\Translation");
  // Only the first entry is used, its two numbers read little-endian as stored.
  if (translation && translation->size() >= 4) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(translation->data());
    language = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    codePage = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
  }
  std::array<char, 9> key{};
  // Eight lowercase hex digits plus the terminator: language 0x0001 with code page 0x00FF gives
  // "000100ff"; lookups ignore case, so tables keyed in capitals still match.
  std::snprintf(key.data(), key.size(), "%04x%04x", language, codePage);
  const std::string prefix = std::string("\\StringFileInfo\\") + key.data() + "\\";

  record.productName = queryString(buffer, prefix + "ProductName");
  record.productVersion = queryString(buffer, prefix + "ProductVersion");
  record.companyName = queryString(buffer, prefix + "CompanyName");
  record.fileDescription = queryString(buffer, prefix + "FileDescription");
  record.fileVersion = queryString(buffer, prefix + "FileVersion");
  record.legalCopyright = queryString(buffer, prefix + "LegalCopyright");
  record.comments = queryString(buffer, prefix + "Comments");
  // valid marks that a block was read, even when every string came back empty.
  record.valid = true;
  return record;
}

}  // namespace td
