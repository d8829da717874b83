// Base64 against OpenSSL's block coder, which writes one unbroken line: ours is measured in
// the same form (no line breaks) on the same data.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "codec/base64.h"

namespace {

// Fills size bytes from a linear congruential generator with a fixed seed, so every run and both
// coders work on the same data. A zero size returns an empty string.
std::string randomBytes(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t state = 12345;
  for (auto& byte : data) {
    state = state * 1103515245 + 12345;
    // Only the top byte of each 32-bit state is kept, because the low bits of such a generator
    // repeat with short periods.
    byte = static_cast<char>(state >> 24);
  }
  return data;
}

void Base64EncodeOurs(benchmark::State& state) {
  const std::string data = randomBytes(static_cast<std::size_t>(state.range(0)));
  // The output is sized once, outside the timed loop, so the loop measures the encoding alone and
  // not the allocation.
  std::string out(td::MimeEncodedSizeNoCRLF(data.size()), '\0');
  for (auto _ : state) {
    td::MimeEncodeNoCRLF(data.data(), data.size(), out.data());
    benchmark::DoNotOptimize(out.data());
    // DoNotOptimize on the buffer plus ClobberMemory keep the compiler from dropping the writes as
    // unused.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Base64EncodeOpenssl(benchmark::State& state) {
  const std::string data = randomBytes(static_cast<std::size_t>(state.range(0)));
  // One byte more than the encoded size, because EVP_EncodeBlock writes a terminating NUL after
  // the text.
  std::vector<unsigned char> out(td::MimeEncodedSizeNoCRLF(data.size()) + 1);
  for (auto _ : state) {
    // The int cast limits the input to INT_MAX bytes; the largest size registered here is 1 MiB.
    EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Base64DecodeOurs(benchmark::State& state) {
  // The decoders read our own encoding of the random bytes, with no line breaks, so both parse
  // identical text.
  const std::string text =
      td::MimeEncodeStringNoCRLF(randomBytes(static_cast<std::size_t>(state.range(0))));
  std::string out(td::MimeDecodedSize(text.size()), '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(td::MimeDecode(text.data(), text.size(), out.data()));
    benchmark::ClobberMemory();
  }
  // Bytes are counted as raw data, not encoded text. At 65536 raw bytes the text is 21846 groups
  // of 4, or 87384 characters, yet each iteration still counts 65536, so encode and decode rates
  // compare per decoded byte.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Base64DecodeOpenssl(benchmark::State& state) {
  const std::string text =
      td::MimeEncodeStringNoCRLF(randomBytes(static_cast<std::size_t>(state.range(0))));
  std::vector<unsigned char> out(td::MimeDecodedSize(text.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(),
                                             reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<int>(text.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// Each coder runs at 64 KiB and at 1 MiB.
BENCHMARK(Base64EncodeOurs)->Name("Base64Encode/ours")->Arg(65536)->Arg(1048576);
BENCHMARK(Base64EncodeOpenssl)->Name("Base64Encode/openssl")->Arg(65536)->Arg(1048576);
BENCHMARK(Base64DecodeOurs)->Name("Base64Decode/ours")->Arg(65536)->Arg(1048576);
BENCHMARK(Base64DecodeOpenssl)->Name("Base64Decode/openssl")->Arg(65536)->Arg(1048576);

BENCHMARK_MAIN();
