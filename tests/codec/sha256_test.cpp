/*
 * Checks the SHA-256 hasher both as a one-shot call (Of) and incrementally (Update followed by
 * Final). The hex helper writes the 32 digest bytes in order. Feeding a million bytes in 7-byte
 * pieces must give the same digest as the whole message, and Final must leave the object ready for
 * a new message.
 */
#include "codec/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace td {
namespace {

std::string hex(const Digest256& digest) {
  std::string out;
  char byte[3];
  for (std::uint8_t value : digest) {
    std::snprintf(byte, sizeof byte, "%02x", value);
    out += byte;
  }
  return out;
}

TEST(Sha256, PublishedVectorsAndTheLengthBoundary) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits in the first block's tail.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(hex(TIdHashSHA256::Of(c.text)), c.digest);
  }
}

TEST(Sha256, PiecesOfAnySizeGiveTheWholeMessagesDigest) {
  const std::string million(1'000'000, 'a');
  TIdHashSHA256 hash;
  // 142,857 pieces of 7 bytes cover 999,999 bytes; substr clamps at the end, so the last piece is
  // the single remaining byte.
  for (std::size_t at = 0; at < million.size(); at += 7) {
    hash.Update(std::string_view(million).substr(at, 7));
  }
  EXPECT_EQ(hex(hash.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Final starts a new message.
  hash.Update("abc");
  EXPECT_EQ(hex(hash.Final()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace td
