/*
 * Tests the 3-to-4 MIME coder classes. EncodeOnce gives one base64 line with no breaks. Encode
 * rejects a byte count that is not a whole number of three-byte groups. DecodeToStream accepts
 * only whole four-character groups.
 */
#include "codec/coder3to4.h"

#include <gtest/gtest.h>

#include "platform/exception.h"
#include "platform/stream.h"

namespace td {
namespace {

TEST(Coder3to4, EncodesOneUnbrokenLine) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  const Case cases[] = {{"", ""},
                        {"a", "YQ=="},
                        {"ab", "YWI="},
                        {"abc", "YWJj"},
                        {"alice:s3cret", "YWxpY2U6czNjcmV0"},
                        {"\xFF\xFE", "//4="}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TIdEncoder::EncodeOnce<TIdEncoderMIME>(c.text), c.encoded);
  }
  // 100 bytes make 34 groups, so 136 characters with no newline.
  const std::string hundred(100, 'x');
  const std::string line = TIdEncoder::EncodeOnce<TIdEncoderMIME>(hundred);
  EXPECT_EQ(line.size(), 136u);
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(Coder3to4, ByteCountsMustBeWholeGroups) {
  TIdEncoderMIME encoder;
  StringStream stream("abcdefgh");
  try {
    encoder.Encode(stream, 4);
    FAIL();
  } catch (const EIdException& error) {
    EXPECT_STREQ(error.what(), "Uneven size in Encode.");
  }
  // From position 6 only "gh" remains. The count of 300 is cut to those 2 bytes, which encode with
  // one pad character.
  stream.setPosition(6);
  EXPECT_EQ(encoder.Encode(stream, 300), "Z2g=");  // cut to what remains
}

TEST(Coder3to4, DecodesGroupsOfFour) {
  TIdDecoderMIME decoder;
  struct Case {
    const char* text;
    const char* bytes;
  };
  const Case cases[] = {{"YWI=", "ab"}, {"YWJj", "abc"}, {"YQ==", "a"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MemoryStream out;
    decoder.DecodeToStream(c.text, out);
    EXPECT_EQ(out.bytes(), c.bytes);
  }
  MemoryStream out;
  try {
    decoder.DecodeToStream("YWI", out);
    FAIL();
  } catch (const EIdException& error) {
    EXPECT_STREQ(error.what(), "Uneven size in DecodeToStream.");
  }
  // Bytes outside the table never index outside it.
  decoder.DecodeToStream("\x80\xFF\x01\x7F", out);
  EXPECT_EQ(out.bytes().size(), 3u);
}

}  // namespace
}  // namespace td
