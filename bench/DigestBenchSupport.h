// What the digest and data benchmarks share: their random input and OpenSSL's one-call digest,
// the yardstick each of ours is set beside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

namespace benchsupport {

// The same bytes on every run (a fixed seed).
inline std::vector<uint8_t> randomBytes(size_t count) {
  std::mt19937 generator(42);
  std::vector<uint8_t> bytes(count);
  for (auto& byte : bytes) {
    byte = static_cast<uint8_t>(generator());
  }
  return bytes;
}

// EVP_Digest of state.range(0) random bytes with the digest.
inline void digestYardstick(benchmark::State& state, EVP_MD const* digest) {
  auto const bytes = randomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &length, digest, nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace benchsupport
