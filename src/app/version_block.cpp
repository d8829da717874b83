/*
 * Writes and reads the TDVI version block laid out in version_block.h. encodeVersionBlock appends
 * fields through putU16 and putText, leaving the size field of the 12-byte header blank until the
 * body is complete. On the read side, readHeader checks the magic and the declared size and
 * narrows the span to the block. versionBlockSize then walks every table with the bounds-checked
 * Reader. queryVersionValue runs that walk first, so its own later walk can ignore the Reader's
 * results.
 */
#include "app/version_block.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ascii.h"

namespace td {
namespace {

using ascii::equalsIgnoringCase;

constexpr std::string_view kMagic = "TDVI";
constexpr std::size_t kHeaderSize = 12;

// Writes the low byte first, so 300 becomes 0x2C, 0x01; a value above 65535 throws before any byte
// is written.
void putU16(std::vector<std::uint8_t>& out, std::size_t value) {
  if (value > 0xFFFF) throw std::length_error("version block: a length exceeds 65535");
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The length goes through putU16 first, so a text longer than 65535 bytes throws and nothing of it
// is appended.
void putText(std::vector<std::uint8_t>& out, std::string_view text) {
  putU16(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

// Reads the block front to back; every read checks the remaining length first.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // position_ only moves after a test like this one, so it never passes bytes_.size() and the
  // subtraction cannot wrap.
  bool u16(std::uint16_t& value) {
    if (bytes_.size() - position_ < 2) return false;
    value = static_cast<std::uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return true;
  }
  bool u32(std::uint32_t& value) {
    std::uint16_t low = 0, high = 0;
    if (!u16(low) || !u16(high)) return false;
    value = low | (std::uint32_t{high} << 16);
    return true;
  }
  bool text(std::string_view& value) {
    std::uint16_t length = 0;
    if (!u16(length) || bytes_.size() - position_ < length) return false;
    // The view points into the bytes the Reader was given and copies nothing, so it is usable only
    // while they are.
    value = std::string_view(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    position_ += length;
    return true;
  }
  bool skip(std::size_t count) {
    if (bytes_.size() - position_ < count) return false;
    position_ += count;
    return true;
  }
  std::size_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Splits "\a\b\c" into its parts; an empty part (as in "\a\\b") makes the path invalid.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  // Without the leading backslash the result is empty, which matches neither the two-part nor the
  // three-part form queryVersionValue accepts; a trailing backslash is tolerated, so "\a\" yields
  // just "a".
  if (path.empty() || path.front() != '\\') return parts;
  path.remove_prefix(1);
  while (!path.empty()) {
    const auto end = path.find('\\');
    const auto part = path.substr(0, end);
    // An empty part discards the parts found so far: "\a\\b" gives an empty vector, not {"a"}.
    if (part.empty()) return {};
    parts.push_back(part);
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return parts;
}

struct Header {
  std::uint32_t size = 0;
  std::uint16_t translationCount = 0;
  std::uint16_t tableCount = 0;
};

// Checks the magic and the declared size, and narrows the reader to the block.
std::optional<Header> readHeader(std::span<const std::uint8_t>& bytes) {
  // The size test comes first so std::equal stays inside the span; the lambda compares the char
  // magic with unsigned bytes.
  if (bytes.size() < kHeaderSize ||
      !std::equal(kMagic.begin(), kMagic.end(), bytes.begin(),
                  [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; })) {
    return std::nullopt;
  }
  Reader reader(bytes);
  Header header;
  // These reads need no checks: the span holds at least kHeaderSize bytes, exactly what the magic,
  // the size and the two counts take.
  reader.skip(kMagic.size());
  reader.u32(header.size);
  reader.u16(header.translationCount);
  reader.u16(header.tableCount);
  // A size below 12 could not hold the header itself; a size past the span or past 64 KiB is
  // refused, so every later read stays within bytes.
  if (header.size < kHeaderSize || header.size > bytes.size() ||
      header.size > kMaxVersionBlockSize) {
    return std::nullopt;
  }
  // Narrowing the caller's span makes later reads stop at the declared end, not at the end of
  // whatever data follows the block.
  bytes = bytes.first(header.size);
  return header;
}

}  // namespace

std::vector<std::uint8_t> encodeVersionBlock(const VersionBlockContent& content) {
  // The vector starts with the magic and is padded with zeros to 12 bytes; bytes 4 to 7 receive
  // the size at the end.
  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  out.resize(kHeaderSize);  // the size is filled in at the end
  // The counts go through a scratch vector so that putU16 checks them, then land at offset 8,
  // after the magic and the size.
  std::vector<std::uint8_t> counts;
  putU16(counts, content.translations.size());
  putU16(counts, content.tables.size());
  std::copy(counts.begin(), counts.end(), out.begin() + 8);
  for (const auto& translation : content.translations) {
    putU16(out, translation.language);
    putU16(out, translation.codePage);
  }
  for (const auto& table : content.tables) {
    putText(out, table.key);
    putU16(out, table.strings.size());
    for (const auto& [name, value] : table.strings) {
      putText(out, name);
      putText(out, value);
    }
  }
  // This test runs after all the 16-bit length checks, so a single overlong text reports its own
  // length error first.
  if (out.size() > kMaxVersionBlockSize) {
    throw std::length_error("version block: larger than 64 KiB");
  }
  const auto size = static_cast<std::uint32_t>(out.size());
  // Little-endian, as Reader::u32 reads it: a 300-byte block stores 0x2C, 0x01, 0, 0.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return out;
}

std::uint32_t versionBlockSize(std::span<const std::uint8_t> bytes) {
  // readHeader narrows bytes to the declared size, so the walk below cannot stray into data after
  // the block.
  const auto header = readHeader(bytes);
  if (!header) return 0;
  // Walk every table once so that a block that claims more than it holds is refused here,
  // not at some later query.
  Reader reader(bytes);
  reader.skip(kHeaderSize);
  // Each translation is two u16 values, four bytes; the count is widened first so the product is
  // computed in size_t.
  if (!reader.skip(std::size_t{header->translationCount} * 4)) return 0;
  for (int table = 0; table < header->tableCount; ++table) {
    std::string_view key;
    std::uint16_t count = 0;
    if (!reader.text(key) || !reader.u16(count)) return 0;
    for (int i = 0; i < count; ++i) {
      std::string_view name, value;
      if (!reader.text(name) || !reader.text(value)) return 0;
    }
  }
  // Bytes between the last string and the declared size are accepted without being inspected.
  return header->size;
}

std::optional<std::string_view> queryVersionValue(std::span<const std::uint8_t> block,
                                                  std::string_view path) {
  // This walk shows every field read below lies inside the block, which is why those later reads
  // ignore their results.
  if (versionBlockSize(block) == 0) return std::nullopt;
  // Repeated to get the counts and the narrowed span; it cannot fail once the check above has
  // passed.
  const auto header = readHeader(block);
  const auto parts = splitPath(path);
  Reader reader(block);
  reader.skip(kHeaderSize);
  const std::size_t translationBytes = std::size_t{header->translationCount} * 4;
  if (parts.size() == 2 && equalsIgnoringCase(parts[0], "VarFileInfo") &&
      equalsIgnoringCase(parts[1], "Translation")) {
    // The raw translation entries, 4 bytes each, starting right after the header; with no
    // translations the view is empty but still returned.
    return std::string_view(reinterpret_cast<const char*>(block.data() + reader.position()),
                            translationBytes);
  }
  // Every other path, including the empty result of a malformed one, must have exactly three parts
  // under StringFileInfo.
  if (parts.size() != 3 || !equalsIgnoringCase(parts[0], "StringFileInfo")) return std::nullopt;
  reader.skip(translationBytes);
  for (int table = 0; table < header->tableCount; ++table) {
    std::string_view key;
    std::uint16_t count = 0;
    reader.text(key);
    reader.u16(count);
    for (int i = 0; i < count; ++i) {
      std::string_view name, value;
      reader.text(name);
      reader.text(value);
      // Key and name are both compared without regard to case; scanning runs through every table
      // in block order and returns the first string that matches both.
      if (equalsIgnoringCase(key, parts[1]) && equalsIgnoringCase(name, parts[2])) return value;
    }
  }
  return std::nullopt;
}

}  // namespace td
