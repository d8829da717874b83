/*
 * Checks the MD4 and MD5 digesters against fixed hex digests, both for in-memory strings and for
 * read streams. The local hex helper turns a Digest128 of four 32-bit words into text, and each
 * word is written low byte first. TrickleStream caps every read at 7 bytes, so the digester has to
 * gather 64-byte blocks across many short reads. Stream digesting starts at the stream's current
 * position and leaves the stream at its end, so a stream that is reused has to be rewound between
 * calls.
 */
#include "codec/message_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/read_memory_stream.h"

namespace td {
namespace {

std::string hex(const Digest128& digest) {
  std::string out;
  // Holds two hex digits plus the terminating null that snprintf always writes.
  char byte[3];
  for (std::uint32_t word : digest) {
    for (int i = 0; i < 4; ++i) {
      std::snprintf(byte, sizeof byte, "%02x", (word >> (8 * i)) & 0xFF);
      out += byte;
    }
  }
  return out;
}

// Bytes that differ at every position, so a block read out of order changes the digest.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return text;
}

// Hands out at most a few bytes per read, as a socket or pipe may.
class TrickleStream : public TIdReadMemoryStream {
 public:
  using TIdReadMemoryStream::TIdReadMemoryStream;
  std::size_t read(void* buffer, std::size_t count) override {
    // Seven does not divide 64, so block boundaries fall in the middle of reads and test the
    // digester's buffering.
    return TIdReadMemoryStream::read(buffer, std::min<std::size_t>(count, 7));
  }
};

struct Vector {
  std::string text;
  const char* md4;
  const char* md5;
};

TEST(MessageDigest, PublishedTestSuites) {
  const Vector vectors[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "d9130a8164549fe818874806e1c7014b", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9",
       "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "043f8582f241db351ce627e153e7f0e4", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
      // Around the point where the length no longer fits in the tail's block.
      {pattern(55), "04d44dc3dbdcf7604f259009de6e352f", "52c0e574e1198de5fe3f8f11440dcb1b"},
      {pattern(56), "cdbc435e37e7a468d04702cf9eba65bb", "46c9907fc908ee68b1e7b8e71286a518"},
      {pattern(63), "45a8744e99878276c47927b0164921f4", "a62f6d59e837867693f042f5b8f5a236"},
      {pattern(64), "87733dbe6c3fc125ee30897c751bd9d6", "7160b8fb5e9e4023d549c3971fbaeead"},
      {pattern(65), "82dd3042d4378ef1b420f15c61975b8b", "70bd662e7aefbda85a0f7244167b7897"},
  };
  // One object of each kind serves every vector, so ComputeDigest must carry no state from one
  // call into the next.
  TIdHashMessageDigest4 md4;
  TIdHashMessageDigest5 md5;
  for (const Vector& v : vectors) {
    // The pattern texts are unprintable, so failures are labelled by length instead.
    SCOPED_TRACE(v.text.size());
    EXPECT_EQ(hex(md4.ComputeDigest(v.text)), v.md4);
    EXPECT_EQ(hex(md5.ComputeDigest(v.text)), v.md5);
  }
  // The same empty-input digest in word form, compared without going through hex.
  const Digest128 empty = {0xD98C1DD4, 0x04B2008F, 0x980980E9, 0x7E42F8EC};
  EXPECT_EQ(md5.ComputeDigest(""), empty);
}

TEST(MessageDigest, StreamsFromTheirPositionWhateverTheyDeliverPerRead) {
  const std::string million(1'000'000, 'a');
  // One million bytes in reads of at most 7 bytes means 142,858 reads, the last one a single byte.
  TrickleStream trickle(million.data(), million.size());
  TIdHashMessageDigest5 md5;
  EXPECT_EQ(hex(md5.ComputeDigest(trickle)), "7707d6ae4e027c70eea2a935c2296f21");
  TIdHashMessageDigest4 md4;
  // The MD5 pass left the stream at its end; without rewinding, MD4 would digest nothing and
  // return the empty-input value.
  trickle.setPosition(0);
  EXPECT_EQ(hex(md4.ComputeDigest(trickle)), "bbce80cc6bb65e5c6745e30d4eeca9a4");

  const std::string text = "xyzabc";
  TIdReadMemoryStream stream(text.data(), text.size());
  // Digesting begins at offset 3, so only "abc" is read and the "abc" vector's MD5 is expected.
  stream.setPosition(3);
  EXPECT_EQ(hex(md5.ComputeDigest(stream)), "900150983cd24fb0d6963f7d28e17f72");
  // The call consumes the rest of the stream.
  EXPECT_EQ(stream.position(), 6);
  // At the end of the stream nothing remains, which gives the empty-input digest.
  EXPECT_EQ(hex(md5.ComputeDigest(stream)), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MessageDigest, RotateLeftTakesTheCountModulo32) {
  // The top bit wraps around to bit 0 and bit 0 moves to bit 1, giving 0x3.
  EXPECT_EQ(RotateLeft(0x80000001u, 1), 0x00000003u);
  EXPECT_EQ(RotateLeft(0x12345678u, 32), 0x12345678u);
  EXPECT_EQ(RotateLeft(0x12345678u, 36), RotateLeft(0x12345678u, 4));
}

}  // namespace
}  // namespace td
