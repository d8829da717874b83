/*
 * Tests the byte buffers that socket reads go through. TIdSimpleBuffer moves the remaining bytes
 * to the front on each discard and reports every removal through OnConsumed. TIdManagedBuffer
 * instead advances a consumed offset and moves the remaining bytes down only once that offset
 * reaches its compact threshold.
 */
#include "net/simple_buffer.h"

#include <gtest/gtest.h>

#include "net/net_exception.h"

namespace td {
namespace {

TEST(SimpleBuffer, DiscardMovesTheRestToTheFrontAndReportsTheCount) {
  TIdSimpleBuffer buffer;
  std::int64_t consumed = 0;
  buffer.OnConsumed = [&](TIdSimpleBuffer&, std::int64_t count) { consumed += count; };
  buffer.Append("hello world", 11);
  EXPECT_EQ(buffer.TakeString(6), "hello ");
  EXPECT_EQ(std::string(buffer.DataStart(), buffer.Length()), "world");
  // Only 5 bytes remain, so asking for 6 throws. OnConsumed has counted 6 from TakeString and gets
  // 5 more from the discard, for 11.
  EXPECT_THROW(buffer.Discard(6), EIdNotEnoughDataInBuffer);
  EXPECT_THROW(buffer.TakeString(6), EIdNotEnoughDataInBuffer);
  buffer.Discard(5);
  EXPECT_TRUE(buffer.Empty());
  EXPECT_EQ(consumed, 11);
}

TEST(ManagedBuffer, ConsumesByOffsetAndCompactsAtTheThreshold) {
  TIdManagedBuffer buffer;
  buffer.SetCompactThreshold(8);
  buffer.Append("0123456789abcdef", 16);
  buffer.Discard(3);
  EXPECT_EQ(buffer.ConsumedBytes(), 3u);
  // size() counts only unconsumed bytes: 16 - 3 = 13.
  EXPECT_EQ(buffer.size(), 13);
  // Seeks and reads are relative to the first unconsumed byte.
  buffer.setPosition(1);
  char byte = 0;
  ASSERT_EQ(buffer.read(&byte, 1), 1u);
  // Position 1 past the first unconsumed byte '3' is '4'.
  EXPECT_EQ(byte, '4');

  buffer.Discard(5);
  EXPECT_EQ(buffer.ConsumedBytes(), 0u) << "8 consumed bytes reach the threshold";
  EXPECT_EQ(std::string(buffer.DataStart(), buffer.Length()), "89abcdef");

  buffer.Append("XY", 2);
  EXPECT_EQ(buffer.TakeString(10), "89abcdefXY");
  EXPECT_TRUE(buffer.Empty());
  EXPECT_EQ(buffer.ConsumedBytes(), 0u);
}

TEST(ManagedBuffer, DiscardingEverythingOrTooMuch) {
  TIdManagedBuffer buffer;
  buffer.Append("12345", 5);
  buffer.Discard(2);
  EXPECT_THROW(buffer.Discard(4), EIdNotEnoughDataInBuffer);
  EXPECT_EQ(buffer.Length(), 3u) << "a refused discard changes nothing";
  buffer.Discard(3);
  EXPECT_TRUE(buffer.Empty());
  EXPECT_EQ(buffer.ConsumedBytes(), 0u);
}

TEST(ManagedBuffer, GrowsWhileKeepingUnconsumedBytes) {
  TIdManagedBuffer buffer;
  std::string expected;
  // Each round adds 997 bytes and consumes 500, so the unconsumed part grows by 497 per round and
  // forces repeated growth and compaction. The contents must still match the mirror string.
  for (int round = 0; round < 200; ++round) {
    const std::string chunk(997, static_cast<char>('a' + round % 26));
    buffer.Append(chunk.data(), chunk.size());
    expected += chunk;
    buffer.Discard(500);
    expected.erase(0, 500);
  }
  EXPECT_EQ(std::string(buffer.DataStart(), buffer.Length()), expected);
}

}  // namespace
}  // namespace td
