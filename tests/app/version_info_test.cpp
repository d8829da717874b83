#include "app/version_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/about_content.h"
#include "app/version_block.h"

namespace td {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

class ScratchDir : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("td_version_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

VersionBlockContent sampleContent() {
  return {{{0x0409, 0x04B0}, {0x0407, 0x04E4}},
          {{"040904b0", {{"ProductName", "Sample"}, {"Comments", ""}}},
           {"040704e4", {{"ProductName", "Muster"}}}}};
}

TEST(VersionBlock, QueriesByPathInAnyLetterCase) {
  const auto block = encodeVersionBlock(sampleContent());
  EXPECT_EQ(versionBlockSize(block), block.size());
  const auto translation = queryVersionValue(block, "\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation);
  EXPECT_EQ(*translation, std::string_view("\x09\x04\xB0\x04\x07\x04\xE4\x04", 8));
  EXPECT_EQ(queryVersionValue(block, "\\StringFileInfo\\040904B0\\productname"), "Sample");
  EXPECT_EQ(queryVersionValue(block, "\\StringFileInfo\\040704e4\\ProductName"), "Muster");
  EXPECT_EQ(queryVersionValue(block, "\\StringFileInfo\\040904b0\\Comments"), "");
  for (const char* path : {"\\StringFileInfo\\040904b0\\CompanyName", "\\StringFileInfo\\040904b0",
                           "StringFileInfo\\040904b0\\ProductName",
                           "\\StringFileInfo\\\\ProductName", "", "\\", "\\VarFileInfo"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(queryVersionValue(block, path));
  }
}

TEST(VersionBlock, DamagedBlocksAreRefusedWhole) {
  const auto good = encodeVersionBlock(sampleContent());
  std::vector<std::vector<std::uint8_t>> damaged;
  for (std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{12}, good.size() - 1}) {
    damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
  }
  auto badMagic = good;
  badMagic[0] = 'X';
  damaged.push_back(badMagic);
  auto hugeSize = good;
  hugeSize[7] = 0x7F;
  damaged.push_back(hugeSize);
  auto tooManyTables = good;
  tooManyTables[10] = 0xFF;
  damaged.push_back(tooManyTables);
  auto longString = good;
  longString[12 + 8 + 1] = 0xFF;  // the first table's key length
  damaged.push_back(longString);
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(versionBlockSize(damaged[i]), 0u);
    EXPECT_FALSE(queryVersionValue(damaged[i], "\\VarFileInfo\\Translation"));
  }
  VersionBlockContent tooLong{{}, {{"k", {{"n", std::string(70000, 'x')}}}}};
  EXPECT_THROW(encodeVersionBlock(tooLong), std::length_error);
}

TEST_F(ScratchDir, TheProgramCarriesItsVersion) {
  const VersionRecord record = readVersionRecord(TD_APP_EXECUTABLE);
  ASSERT_TRUE(record.valid);
  EXPECT_EQ(record.productName, "Tandrel Key Configuration");
  EXPECT_EQ(record.fileDescription, "Tandrel Key Configuration");
  EXPECT_EQ(record.productVersion, TD_VERSION);
  EXPECT_EQ(record.fileVersion, TD_VERSION);
  EXPECT_EQ(record.companyName, "Tandrel Software Ltd.");
  EXPECT_EQ(record.legalCopyright, "\xA9 2024 Tandrel Software Ltd.");
  EXPECT_EQ(record.comments, "");

  const std::uint32_t size = versionInfoSize(TD_APP_EXECUTABLE);
  std::vector<std::uint8_t> small(size - 1);
  EXPECT_FALSE(readVersionInfo(TD_APP_EXECUTABLE, small));
}

TEST_F(ScratchDir, FilesWithoutAVersionGiveSizeZero) {
  const auto program = readFile(TD_APP_EXECUTABLE);
  ASSERT_GT(program.size(), 4096u);
  std::vector<fs::path> files = {"/bin/sh", dir_ / "missing", dir_};
  auto add = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    writeFile(dir_ / name, bytes);
    files.push_back(dir_ / name);
  };
  add("empty", {});
  add("text", {'#', '!', '/', 'b', 'i', 'n', '\n'});
  // Cut anywhere, the section headers at the end of the file are gone or incomplete.
  for (std::size_t size :
       {std::size_t{4}, std::size_t{16}, std::size_t{63}, program.size() / 2, program.size() - 1}) {
    add("cut" + std::to_string(size),
        {program.begin(), program.begin() + static_cast<std::ptrdiff_t>(size)});
  }
  // Header fields that point outside the file or promise absurd tables.
  auto patched = [&](std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    auto copy = program;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(offset));
    return copy;
  };
  add("table_offset", patched(40, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
  add("entry_size", patched(58, {0x08, 0x00}));
  add("section_count", patched(60, {0xFF, 0xFF}));
  add("names_index", patched(62, {0xFE, 0xFF}));
  add("big_endian", patched(5, {0x02}));
  add("class", patched(4, {0x03}));

  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    EXPECT_EQ(versionInfoSize(file.string()), 0u);
    EXPECT_FALSE(readVersionRecord(file.string()).valid);
  }
  // An intact copy still has it.
  add("copy", program);
  EXPECT_GT(versionInfoSize((dir_ / "copy").string()), 0u);
}

TEST(AboutContent, LinesForEachValueAndEmptyLinesAfterThree) {
  VersionRecord record;
  record.valid = true;
  record.productName = "Tandrel Key Configuration";
  record.productVersion = "2.0.0.0";
  record.companyName = "Tandrel Software Ltd.";
  record.fileDescription = "Key tool";
  record.fileVersion = "2.0.0.1";
  record.legalCopyright = "\xA9 2024";
  record.comments = "Note";
  AboutContent content = aboutContent(record);
  EXPECT_EQ(content.caption, "About Tandrel Key Configuration");
  EXPECT_EQ(content.lines, QStringList({"Product Version:   2.0.0.0", "By:   Tandrel Software Ltd.",
                                        "", "Key tool", "File Version:   2.0.0.1", "",
                                        QString::fromUtf8("Copyright:   © 2024"), "", "Note"}));

  record.comments.clear();
  record.fileDescription.clear();
  record.companyName.clear();
  content = aboutContent(record);
  EXPECT_EQ(content.lines, QStringList({"Product Version:   2.0.0.0", "File Version:   2.0.0.1", "",
                                        QString::fromUtf8("Copyright:   © 2024"), ""}));

  content = aboutContent(VersionRecord{});
  EXPECT_EQ(content.caption, "About");
  EXPECT_EQ(content.lines, QStringList({"No version information available."}));
}

TEST_F(ScratchDir, ReaderTakesTheFirstTranslationAndCopesWithNone) {
  // Replace the program's block in place by others of no greater size.
  auto program = readFile(TD_APP_EXECUTABLE);
  const std::string_view magic = "TDVI";
  // The first well-formed block; the magic also stands alone among the program's constants.
  auto at = program.begin();
  std::size_t room = 0;
  for (auto from = program.begin(); room == 0; from = at + 1) {
    at = std::search(from, program.end(), magic.begin(), magic.end());
    ASSERT_NE(at, program.end());
    room = versionBlockSize({&*at, static_cast<std::size_t>(program.end() - at)});
  }
  auto withBlock = [&](const VersionBlockContent& content) {
    const auto block = encodeVersionBlock(content);
    EXPECT_LE(block.size(), room);
    auto copy = program;
    std::copy(block.begin(), block.end(), copy.begin() + (at - program.begin()));
    writeFile(dir_ / "patched", copy);
    return readVersionRecord((dir_ / "patched").string());
  };

  VersionRecord record = withBlock(
      {{{0x0407, 0x04E4}, {0x0409, 0x04E4}},
       {{"040904e4", {{"ProductName", "English"}}}, {"040704e4", {{"ProductName", "Deutsch"}}}}});
  EXPECT_TRUE(record.valid);
  EXPECT_EQ(record.productName, "Deutsch");

  record = withBlock({{}, {{"00000000", {{"ProductName", "Zero"}}}}});
  EXPECT_TRUE(record.valid);
  EXPECT_EQ(record.productName, "Zero");
  EXPECT_EQ(record.productVersion, "");

  auto broken = program;
  broken[static_cast<std::size_t>(at - program.begin()) + 10] = 0xFF;  // tables it does not hold
  writeFile(dir_ / "broken", broken);
  EXPECT_FALSE(readVersionRecord((dir_ / "broken").string()).valid);
}

}  // namespace
}  // namespace td
