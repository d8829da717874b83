/*
 * Checks the stream types and the text helpers kept with them. MemoryStream is tested for
 * position, seeking, filling gaps with zero bytes and truncation. CappedMemoryStream is tested for
 * refusing any growth past its cap, and FileStream for real files in a temporary folder for each
 * process, with open errors that name the path. The file also tests readWholeFile on files that
 * report size 0, sameTextIgnoringCase on UTF-8, and TIdReadMemoryStream's read-only view of the
 * caller's memory.
 */
#include "platform/stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/read_memory_stream.h"
#include "platform/text.h"

namespace td {
namespace {

TEST(MemoryStream, ReadWriteSeekAndSize) {
  MemoryStream stream;
  stream.writeBuffer("hello", 5);
  EXPECT_EQ(stream.position(), 5);
  EXPECT_EQ(stream.size(), 5);
  // Seeking -2 from the end of 5 bytes lands on offset 3, so 2 bytes are left to read.
  stream.seek(-2, SeekOrigin::End);
  char buffer[8] = {};
  EXPECT_EQ(stream.read(buffer, sizeof buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "lo");
  // read returns a short count, or 0 at the end, while readBuffer throws when it cannot fill the
  // request.
  EXPECT_EQ(stream.read(buffer, sizeof buffer), 0u);
  EXPECT_THROW(stream.readBuffer(buffer, 1), StreamReadError);

  // Writing past the end fills the gap with zero bytes.
  stream.setPosition(7);
  stream.writeBuffer("!", 1);
  EXPECT_EQ(stream.bytes(), std::string("hello\0\0!", 8));

  // Truncating to 2 also pulls the position back from 8 to 2.
  stream.setSize(2);
  EXPECT_EQ(stream.position(), 2);
  EXPECT_EQ(stream.bytes(), "he");
  // A seek to -1 throws and leaves the position where it was.
  EXPECT_THROW(stream.seek(-3, SeekOrigin::Current), StreamReadError);
  EXPECT_EQ(stream.position(), 2);
}

// The reply body's guard: a server cannot make it hold one byte past the cap, and a refused
// write keeps what came before.
TEST(CappedMemoryStream, RefusesToGrowPastItsCap) {
  CappedMemoryStream stream(4);
  stream.writeBuffer("abc", 3);
  // "de" would bring the size to 5 bytes, one past the cap of 4. The whole write is refused, with
  // no partial write.
  EXPECT_THROW(stream.writeBuffer("de", 2), StreamCapExceeded);
  EXPECT_EQ(stream.bytes(), "abc");
  stream.writeBuffer("d", 1);
  stream.setPosition(2);
  stream.writeBuffer("XY", 2);  // overwriting within the cap is fine
  EXPECT_EQ(stream.bytes(), "abXY");
  EXPECT_THROW(stream.setSize(5), StreamCapExceeded);
  // Setting the position past the cap is allowed; only the write that would grow the stream is
  // refused.
  stream.setPosition(5);
  EXPECT_THROW(stream.writeBuffer("z", 1), StreamCapExceeded);
  EXPECT_EQ(stream.bytes(), "abXY");
}

class FileStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time apart.
    directory_ =
        std::filesystem::temp_directory_path() / ("td_stream_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string path(const char* name) const { return (directory_ / name).string(); }

  std::filesystem::path directory_;
};

TEST_F(FileStreamTest, CreateWriteAndReadBack) {
  {
    // The inner block ends the writing stream's life before the file is read back.
    FileStream file(path("a.bin"), FileStream::Mode::Create);
    // The embedded NUL checks that the length is counted in bytes, not stopped at the first zero.
    file.writeBuffer("abc\0def", 7);
    EXPECT_EQ(file.size(), 7);
  }
  EXPECT_EQ(readWholeFile(path("a.bin")), std::string("abc\0def", 7));
  FileStream file(path("a.bin"), FileStream::Mode::OpenRead);
  file.seek(4, SeekOrigin::Begin);
  char buffer[3];
  file.readBuffer(buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "def");
}

TEST_F(FileStreamTest, OpenErrorsNameThePath) {
  try {
    FileStream file(path("missing"), FileStream::Mode::OpenRead);
    FAIL();
  } catch (const FileOpenError& error) {
    EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos);
  }
  // Opening a directory for reading fails with the same FileOpenError as a missing file.
  EXPECT_THROW(FileStream(directory_.string(), FileStream::Mode::OpenRead), FileOpenError);
  EXPECT_THROW(readWholeFile(directory_.string()), FileOpenError);
  // A missing parent folder fails with FileCreateError rather than FileOpenError.
  EXPECT_THROW(FileStream(path("no/such/dir/file"), FileStream::Mode::Create), FileCreateError);
}

TEST_F(FileStreamTest, ReadsFilesThatReportNoSize) {
  // Files such as those under /proc report a size of 0 but hold text.
  const std::string status = readWholeFile("/proc/self/status");
  EXPECT_NE(status.find("Name:"), std::string::npos);
}

TEST(Text, FoldsEveryScriptTheSameInEveryLocale) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  } cases[] = {
      {"FAULTSTRING", "faultString", true},
      {"\xC3\x84RGER", "\xC3\xA4rger", true},  // ÄRGER
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1",
       true},                          // ΣΟΦΊΑ
      {"\xCF\x82", "\xCE\xA3", true},  // final sigma folds like sigma
      {"\xD0\x9A\xD0\x9B\xD0\xAE\xD0\xA7", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87", true},  // КЛЮЧ
      {"\xE2\x84\xAA", "k", true},      // the Kelvin sign folds to k
      {"\xC3\x97", "\xC3\xB7", false},  // multiplication and division signs differ
      {"key", "keys", false},
      {"I", "\xC4\xB1", false},  // no dotless-i folding whatever the locale
      {"\xC4\xB0", "i", false},
      {"\xFF", "\xFF", true},  // bytes that are not UTF-8 match themselves
      {"\xC3", "\xC3\xA4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.a)));
    // Both orders are checked, since folding only one side would pass some rows in one order only.
    EXPECT_EQ(sameTextIgnoringCase(c.a, c.b), c.same);
    EXPECT_EQ(sameTextIgnoringCase(c.b, c.a), c.same);
  }
}

TEST(ReadMemoryStream, ReadsCallerMemoryAndNeverWrites) {
  char memory[] = "hello";
  // The stream views the 5 letters, without the terminating NUL.
  TIdReadMemoryStream stream(memory, 5);
  char buffer[8] = {};
  EXPECT_EQ(stream.read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "hel");
  // write accepts nothing and returns 0, and the caller's memory stays as it was.
  EXPECT_EQ(stream.write("XY", 2), 0u);
  EXPECT_STREQ(memory, "hello");
  EXPECT_EQ(stream.read(buffer, 8), 2u);
  EXPECT_EQ(stream.read(buffer, 8), 0u);
  // SetPointer moves the view to a new range, resets the position to 0 and takes the new length as
  // the size.
  stream.SetPointer(memory + 1, 2);
  EXPECT_EQ(stream.position(), 0);
  EXPECT_EQ(stream.size(), 2);
}

}  // namespace
}  // namespace td
