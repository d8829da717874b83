/*
 * Computes MD4 and MD5 digests over a stream. ComputeDigest, which both share, reads the input
 * into a 16 KiB chunk and passes full runs of 64-byte blocks to the virtual TransformBlocks. It
 * then builds the padded last one or two blocks itself. TIdHashMessageDigest5 only swaps in its
 * own TransformBlocks, so the state, the padding and the starting values are common to both. Each
 * transform loads a block as sixteen little-endian words and adds its four working words back into
 * state_.
 */
#include "codec/message_digest.h"

#include <bit>
#include <cstring>

#include "platform/read_memory_stream.h"

namespace td {

namespace {

// The starting state for MD4 and MD5 alike, set anew at the start of each ComputeDigest.
constexpr Digest128 kInitialState = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
constexpr std::size_t kBlockSize = 64;
// The tail must leave room for the 0x80 byte and the 8-byte length in its last block.
constexpr std::size_t kLengthOffset = kBlockSize - 8;

using Word = std::uint32_t;
using Block = Word[16];

// Reads 64 bytes as sixteen words, with the first byte of each word least significant. On
// little-endian machines this is a straight copy; on big-endian ones it is a copy followed by a
// byte swap of each word.
void loadBlock(const unsigned char* bytes, Block& x) {
  std::memcpy(x, bytes, kBlockSize);
  if constexpr (std::endian::native == std::endian::big) {
    for (Word& word : x) word = __builtin_bswap32(word);
  }
}

// The round functions in the forms that take the fewest operations: F as a selection, MD4's G
// as a majority.
inline Word selectF(Word x, Word y, Word z) {
  // Takes the bit of y where x has a 1 and the bit of z where x has a 0, the same as (x & y) | (~x
  // & z) but without the negation.
  return z ^ (x & (y ^ z));
}
inline Word majority(Word x, Word y, Word z) {
  // A bit is set when at least two of x, y and z have it, the same as (x & y) | (x & z) | (y & z).
  return (x & y) | (z & (x | y));
}
inline Word parity(Word x, Word y, Word z) {
  return x ^ y ^ z;
}
inline Word md5I(Word x, Word y, Word z) {
  return y ^ (x | ~z);
}

inline void md4Round1(Word& a, Word b, Word c, Word d, Word x, int s) {
  a = RotateLeft(a + selectF(b, c, d) + x, s);
}
inline void md4Round2(Word& a, Word b, Word c, Word d, Word x, int s) {
  a = RotateLeft(a + majority(b, c, d) + x + 0x5a827999, s);
}
inline void md4Round3(Word& a, Word b, Word c, Word d, Word x, int s) {
  a = RotateLeft(a + parity(b, c, d) + x + 0x6ed9eba1, s);
}

void md4Transform(Digest128& state, const Block& x) {
  Word a = state[0], b = state[1], c = state[2], d = state[3];
  // Round 1 takes the words in order, four steps per pass, and each step moves on to the next of
  // a, d, c, b.
  for (int i = 0; i < 16; i += 4) {
    md4Round1(a, b, c, d, x[i], 3);
    md4Round1(d, a, b, c, x[i + 1], 7);
    md4Round1(c, d, a, b, x[i + 2], 11);
    md4Round1(b, c, d, a, x[i + 3], 19);
  }
  // Round 2 walks the block by columns: pass i uses words i, i + 4, i + 8 and i + 12.
  for (int i = 0; i < 4; ++i) {
    md4Round2(a, b, c, d, x[i], 3);
    md4Round2(d, a, b, c, x[i + 4], 5);
    md4Round2(c, d, a, b, x[i + 8], 9);
    md4Round2(b, c, d, a, x[i + 12], 13);
  }
  // Round 3 runs its passes in the order 0, 2, 1, 3, each taking words i, i + 8, i + 4 and i + 12,
  // so pass 2 reads words 2, 10, 6 and 14.
  for (int i : {0, 2, 1, 3}) {
    md4Round3(a, b, c, d, x[i], 3);
    md4Round3(d, a, b, c, x[i + 8], 9);
    md4Round3(c, d, a, b, x[i + 4], 11);
    md4Round3(b, c, d, a, x[i + 12], 15);
  }
  // Adding the working words back into the state chains each block onto all the blocks before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// b is the word the previous step just produced; everything that does not wait for it is
// added first, so the chain from one step to the next stays short.
template <Word (*Function)(Word, Word, Word)>
inline void md5Step(Word& a, Word b, Word c, Word d, Word x, Word t, int s) {
  a = b + RotateLeft((a + x + t) + Function(b, c, d), s);
}

// MD5's G, (b & d) | (c & ~d), as the sum of its two disjoint halves, one of which does not
// need b.
inline void md5StepG(Word& a, Word b, Word c, Word d, Word x, Word t, int s) {
  a = b + RotateLeft((a + x + t + (c & ~d)) + (b & d), s);
}

void md5Transform(Digest128& state, const Block& x) {
  Word a = state[0], b = state[1], c = state[2], d = state[3];

  md5Step<selectF>(a, b, c, d, x[0], 0xd76aa478, 7);
  md5Step<selectF>(d, a, b, c, x[1], 0xe8c7b756, 12);
  md5Step<selectF>(c, d, a, b, x[2], 0x242070db, 17);
  md5Step<selectF>(b, c, d, a, x[3], 0xc1bdceee, 22);
  md5Step<selectF>(a, b, c, d, x[4], 0xf57c0faf, 7);
  md5Step<selectF>(d, a, b, c, x[5], 0x4787c62a, 12);
  md5Step<selectF>(c, d, a, b, x[6], 0xa8304613, 17);
  md5Step<selectF>(b, c, d, a, x[7], 0xfd469501, 22);
  md5Step<selectF>(a, b, c, d, x[8], 0x698098d8, 7);
  md5Step<selectF>(d, a, b, c, x[9], 0x8b44f7af, 12);
  md5Step<selectF>(c, d, a, b, x[10], 0xffff5bb1, 17);
  md5Step<selectF>(b, c, d, a, x[11], 0x895cd7be, 22);
  md5Step<selectF>(a, b, c, d, x[12], 0x6b901122, 7);
  md5Step<selectF>(d, a, b, c, x[13], 0xfd987193, 12);
  md5Step<selectF>(c, d, a, b, x[14], 0xa679438e, 17);
  md5Step<selectF>(b, c, d, a, x[15], 0x49b40821, 22);

  md5StepG(a, b, c, d, x[1], 0xf61e2562, 5);
  md5StepG(d, a, b, c, x[6], 0xc040b340, 9);
  md5StepG(c, d, a, b, x[11], 0x265e5a51, 14);
  md5StepG(b, c, d, a, x[0], 0xe9b6c7aa, 20);
  md5StepG(a, b, c, d, x[5], 0xd62f105d, 5);
  md5StepG(d, a, b, c, x[10], 0x02441453, 9);
  md5StepG(c, d, a, b, x[15], 0xd8a1e681, 14);
  md5StepG(b, c, d, a, x[4], 0xe7d3fbc8, 20);
  md5StepG(a, b, c, d, x[9], 0x21e1cde6, 5);
  md5StepG(d, a, b, c, x[14], 0xc33707d6, 9);
  md5StepG(c, d, a, b, x[3], 0xf4d50d87, 14);
  md5StepG(b, c, d, a, x[8], 0x455a14ed, 20);
  md5StepG(a, b, c, d, x[13], 0xa9e3e905, 5);
  md5StepG(d, a, b, c, x[2], 0xfcefa3f8, 9);
  md5StepG(c, d, a, b, x[7], 0x676f02d9, 14);
  md5StepG(b, c, d, a, x[12], 0x8d2a4c8a, 20);

  md5Step<parity>(a, b, c, d, x[5], 0xfffa3942, 4);
  md5Step<parity>(d, a, b, c, x[8], 0x8771f681, 11);
  md5Step<parity>(c, d, a, b, x[11], 0x6d9d6122, 16);
  md5Step<parity>(b, c, d, a, x[14], 0xfde5380c, 23);
  md5Step<parity>(a, b, c, d, x[1], 0xa4beea44, 4);
  md5Step<parity>(d, a, b, c, x[4], 0x4bdecfa9, 11);
  md5Step<parity>(c, d, a, b, x[7], 0xf6bb4b60, 16);
  md5Step<parity>(b, c, d, a, x[10], 0xbebfbc70, 23);
  md5Step<parity>(a, b, c, d, x[13], 0x289b7ec6, 4);
  md5Step<parity>(d, a, b, c, x[0], 0xeaa127fa, 11);
  md5Step<parity>(c, d, a, b, x[3], 0xd4ef3085, 16);
  md5Step<parity>(b, c, d, a, x[6], 0x04881d05, 23);
  md5Step<parity>(a, b, c, d, x[9], 0xd9d4d039, 4);
  md5Step<parity>(d, a, b, c, x[12], 0xe6db99e5, 11);
  md5Step<parity>(c, d, a, b, x[15], 0x1fa27cf8, 16);
  md5Step<parity>(b, c, d, a, x[2], 0xc4ac5665, 23);

  md5Step<md5I>(a, b, c, d, x[0], 0xf4292244, 6);
  md5Step<md5I>(d, a, b, c, x[7], 0x432aff97, 10);
  md5Step<md5I>(c, d, a, b, x[14], 0xab9423a7, 15);
  md5Step<md5I>(b, c, d, a, x[5], 0xfc93a039, 21);
  md5Step<md5I>(a, b, c, d, x[12], 0x655b59c3, 6);
  md5Step<md5I>(d, a, b, c, x[3], 0x8f0ccc92, 10);
  md5Step<md5I>(c, d, a, b, x[10], 0xffeff47d, 15);
  md5Step<md5I>(b, c, d, a, x[1], 0x85845dd1, 21);
  md5Step<md5I>(a, b, c, d, x[8], 0x6fa87e4f, 6);
  md5Step<md5I>(d, a, b, c, x[15], 0xfe2ce6e0, 10);
  md5Step<md5I>(c, d, a, b, x[6], 0xa3014314, 15);
  md5Step<md5I>(b, c, d, a, x[13], 0x4e0811a1, 21);
  md5Step<md5I>(a, b, c, d, x[4], 0xf7537e82, 6);
  md5Step<md5I>(d, a, b, c, x[11], 0xbd3af235, 10);
  md5Step<md5I>(c, d, a, b, x[2], 0x2ad7d2bb, 15);
  md5Step<md5I>(b, c, d, a, x[9], 0xeb86d391, 21);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

Digest128 TIdHash128::ComputeDigest(std::string_view text) {
  TIdReadMemoryStream stream(text.data(), text.size());
  return ComputeDigest(stream);
}

Digest128 TIdHashMessageDigest4::ComputeDigest(Stream& stream) {
  state_ = kInitialState;
  std::uint64_t length = 0;
  std::size_t filled = 0;
  for (;;) {
    // Reads only into the free part of the chunk, so short reads accumulate; a read of 0 is taken
    // as the end of the stream.
    const std::size_t got = stream.read(chunk_.data() + filled, kChunkSize - filled);
    if (got == 0) break;
    filled += got;
    length += got;
    if (filled == kChunkSize) {
      // A full chunk is 256 blocks, transformed in one call.
      TransformBlocks(chunk_.data(), kChunkSize / kBlockSize);
      filled = 0;
    }
  }
  // What is left is whole blocks followed by a tail under 64 bytes; for example, 100 bytes leave
  // one block to transform and a tail of 36.
  const std::size_t wholeBlocks = filled / kBlockSize;
  if (wholeBlocks > 0) TransformBlocks(chunk_.data(), wholeBlocks);

  // The tail, the byte 0x80, zeros, and the length in bits as a 64-bit little-endian number:
  // one block, or two when the tail leaves no room for the length.
  const std::size_t tail = filled % kBlockSize;
  unsigned char last[2 * kBlockSize] = {};
  std::memcpy(last, chunk_.data() + wholeBlocks * kBlockSize, tail);
  last[tail] = 0x80;
  // With a 36-byte tail, 0x80 lands at 36 and the length fits in bytes 56 to 63 of a single block.
  // With a tail of 56 or more, the length goes in bytes 120 to 127, so two blocks are hashed.
  const std::size_t lastSize = tail < kLengthOffset ? kBlockSize : 2 * kBlockSize;
  // length counts bytes; the padding records bits, least significant byte first.
  const std::uint64_t bits = length * 8;
  for (int i = 0; i < 8; ++i) {
    last[lastSize - 8 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (8 * i));
  }
  TransformBlocks(last, lastSize / kBlockSize);
  return state_;
}

void TIdHashMessageDigest4::TransformBlocks(const unsigned char* blocks, std::size_t count) {
  Block x;
  for (std::size_t i = 0; i < count; ++i) {
    loadBlock(blocks + i * kBlockSize, x);
    md4Transform(state_, x);
  }
}

void TIdHashMessageDigest5::TransformBlocks(const unsigned char* blocks, std::size_t count) {
  Block x;
  for (std::size_t i = 0; i < count; ++i) {
    loadBlock(blocks + i * kBlockSize, x);
    md5Transform(state_, x);
  }
}

}  // namespace td
