// MD5 against OpenSSL's EVP_md5 on the same pseudo-random data. Ours goes the way callers use
// it, from a text through its memory stream.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <map>
#include <string>

#include "codec/message_digest.h"

namespace {

// Caches one buffer per size in a function-local map, so the 64 MiB input is generated once and
// not on every run. A new map entry is empty, so the size check fills it; a zero size returns the
// empty entry at once.
const std::string& randomBytes(std::size_t size) {
  static std::map<std::size_t, std::string> made;
  std::string& data = made[size];
  if (data.size() != size) {
    data.assign(size, '\0');
    std::uint32_t state = 12345;
    for (auto& byte : data) {
      state = state * 1103515245 + 12345;
      byte = static_cast<char>(state >> 24);
    }
  }
  return data;
}

void Md5Ours(benchmark::State& state) {
  const std::string& data = randomBytes(static_cast<std::size_t>(state.range(0)));
  td::TIdHashMessageDigest5 md5;
  for (auto _ : state) {
    // The digest goes into DoNotOptimize so the hashing cannot be removed as unused.
    benchmark::DoNotOptimize(md5.ComputeDigest(data));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Md5Openssl(benchmark::State& state) {
  const std::string& data = randomBytes(static_cast<std::size_t>(state.range(0)));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    // A failed digest marks the run as failed with this message instead of timing wrong work.
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1) {
      state.SkipWithError("EVP_Digest failed");
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// Sizes of 1 MiB and 64 MiB, reported in milliseconds.
BENCHMARK(Md5Ours)->Name("Md5/ours")->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(Md5Openssl)
    ->Name("Md5/openssl")
    ->Arg(1 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
