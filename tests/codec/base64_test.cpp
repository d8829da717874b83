/*
 * Tests the MIME base64 codec: whole-string encoding and decoding, the line layout with CR LF
 * breaks, the size functions and their overflow errors, and decoding in pieces that carry state
 * between calls. It also tests splitting HTTP Basic credentials. Most cases check both directions,
 * decoding the encoded text back to the original bytes.
 */
#include "codec/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/errors.h"

namespace td {
namespace {

// Deterministic binary data: byte i is i*7+3 cut to a char, so bytes(3) is 3, 10, 17. Because 7 is
// odd, any 256 consecutive bytes take every value once.
std::string bytes(std::size_t count) {
  std::string data(count, '\0');
  for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<char>(i * 7 + 3);
  return data;
}

TEST(Base64Encode, KnownTexts) {
  struct Case {
    const char* data;
    const char* text;
  };
  const Case cases[] = {{"", ""},        {"M", "TQ=="},        {"Ma", "TWE="},
                        {"Man", "TWFu"}, {"Many", "TWFueQ=="}, {"\xFF\xFE\xFD", "//79"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(MimeEncodeString(c.data), c.text);
    EXPECT_EQ(MimeEncodeStringNoCRLF(c.data), c.text);
    EXPECT_EQ(MimeDecodeString(c.text), c.data);
  }
}

// 58 bytes make 20 groups, which is 80 characters plus one CR LF, giving 82. 1000 bytes make 334
// groups (1336 characters), split into 17 full lines of 76 with 17 breaks, giving 1370.
TEST(Base64Encode, LineLayout) {
  struct Case {
    std::size_t count;
    std::size_t length;
    std::size_t breaks;
  };
  // 57 bytes fill exactly one line; the 58th starts a second; no CR LF ends the text.
  const Case cases[] = {{56, 76, 0},   {57, 76, 0},   {58, 82, 1},
                        {114, 154, 1}, {115, 160, 2}, {1000, 1370, 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const std::string data = bytes(c.count);
    const std::string text = MimeEncodeString(data);
    EXPECT_EQ(text.size(), c.length);
    EXPECT_EQ(MimeEncodedSize(c.count), c.length);
    std::size_t breaks = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2)) {
      // Each line is 76 characters plus CR LF, so break k (counting from 0) sits at 78k+76.
      // Subtracting the earlier breaks and taking the remainder checks exactly that.
      EXPECT_EQ((at - breaks * 78) % 78, 76u) << "line break at " << at;
      ++breaks;
    }
    EXPECT_EQ(breaks, c.breaks);
    EXPECT_NE(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(MimeDecodeString(text), data);
    EXPECT_EQ(MimeEncodeStringNoCRLF(data).size(), MimeEncodedSizeNoCRLF(c.count));
  }
}

// From 130 bytes, only two full lines of 57 bytes (114 bytes) are written: 154 characters with one
// break and none after. 56 bytes fill no line, so nothing is written.
TEST(Base64Encode, FullLinesTakeOnlyCompleteBlocks) {
  const std::string data = bytes(130);
  std::string lines(154, '?');
  MimeEncodeFullLines(data.data(), data.size(), lines.data());
  EXPECT_EQ(lines, MimeEncodeString(data.substr(0, 114)));
  char untouched = '?';
  MimeEncodeFullLines(data.data(), 56, &untouched);
  EXPECT_EQ(untouched, '?');
}

// Characters outside the alphabet, '=' included, are skipped. Two or three leftover characters
// still yield one or two bytes; a lone character yields none.
TEST(Base64Decode, SkipsWhatIsNotInTheAlphabet) {
  struct Case {
    const char* text;
    const char* data;
  };
  const Case cases[] = {
      {"TW Fu\r\n", "Man"},       {"TWE", "Ma"},   {"TQ", "M"},         {"T", ""},
      {"T\x80W*F.u", "Man"},      {"TQ====", "M"}, {"==TWFu==", "Man"}, {"", ""},
      {"TWFu\r\nTWFu", "ManMan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MimeDecodeString(c.text), c.data);
  }
}

// A fresh state is missing 4 with accumulator 0, and MimeDecodePartialEnd writes out whatever the
// last call held back. An empty piece must leave both state values as they were.
TEST(Base64Decode, PartialCallsCarryTheState) {
  const std::string data = bytes(200);
  const std::string text = MimeEncodeString(data);
  // Split the text at every position of a short window; the pieces must decode as one.
  for (std::size_t split = 0; split <= 12; ++split) {
    std::string out(MimeDecodedSize(text.size()), '\0');
    std::uint32_t missing = 4;
    std::uint32_t accumulator = 0;
    std::size_t written = MimeDecodePartial(text.data(), split, out.data(), missing, accumulator);
    written += MimeDecodePartial(text.data() + split, text.size() - split, out.data() + written,
                                 missing, accumulator);
    written += MimeDecodePartialEnd(out.data() + written, accumulator, missing);
    out.resize(written);
    EXPECT_EQ(out, data) << "split at " << split;
  }
  std::uint32_t missing = 3;
  std::uint32_t accumulator = 17;
  char buffer[4];
  EXPECT_EQ(MimeDecodePartial("", 0, buffer, missing, accumulator), 0u);
  EXPECT_EQ(missing, 3u);
  EXPECT_EQ(accumulator, 17u);
}

// MimeDecodedSize rounds up to whole groups: 5 characters count as 2 groups, so 6 bytes.
TEST(Base64Sizes, BoundsAndOverflow) {
  EXPECT_EQ(MimeDecodedSize(0), 0u);
  EXPECT_EQ(MimeDecodedSize(4), 3u);
  EXPECT_EQ(MimeDecodedSize(5), 6u);
  EXPECT_EQ(MimeEncodedSize(0), 0u);
  constexpr std::size_t huge = std::numeric_limits<std::size_t>::max();
  EXPECT_THROW(MimeEncodedSize(huge), SizeOverflowError);
  EXPECT_THROW(MimeEncodedSizeNoCRLF(huge / 4 * 3 + 10), SizeOverflowError);
  EXPECT_THROW(MimeDecodedSize(huge - 1), SizeOverflowError);
}

// The outputs start as "old" to show they are overwritten even with empty results. Only the first
// colon splits, so a password keeps later colons; text without the "Basic " prefix gives two empty
// strings.
TEST(Base64BasicAuthentication, SplitsUserAndPassword) {
  struct Case {
    std::string credentials;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"Basic " + MimeEncodeString("alice:s3cr:et"), "alice", "s3cr:et"},
      {"Basic " + MimeEncodeString("alice"), "alice", ""},
      {"Basic " + MimeEncodeString("alice:"), "alice", ""},
      {"Basic " + MimeEncodeString(":pw"), "", "pw"},
      {"Basic ", "", ""},
      {"abc", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.credentials);
    std::string user = "old";
    std::string password = "old";
    DecodeHttpBasicAuthentication(c.credentials, user, password);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(password, c.password);
  }
}

}  // namespace
}  // namespace td
