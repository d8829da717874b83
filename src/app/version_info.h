#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace td {

// The version information of an executable file: the block in its ".tdversion" ELF section
// (see version_block.h). The section headers are walked with every offset and size checked
// against the file, so a damaged or hostile file gives "no version information", never a
// read outside it.

// The block's size; 0 for a file that cannot be read, is not ELF, is truncated, has no such
// section or holds a malformed block there.
std::uint32_t versionInfoSize(const std::string& path);
// Copies the block into buffer, which must hold versionInfoSize(path) bytes; false when the
// file has no block (any more) or the buffer is too small.
bool readVersionInfo(const std::string& path, std::span<std::uint8_t> buffer);

// The strings the About box shows, read through "\VarFileInfo\Translation" and the string
// table of its first entry. A string the block lacks is empty.
struct VersionRecord {
  std::string productName;
  std::string productVersion;
  std::string companyName;
  std::string fileDescription;
  std::string fileVersion;
  std::string legalCopyright;
  std::string comments;
  bool valid = false;
};

VersionRecord readVersionRecord(const std::string& path);

}  // namespace td
