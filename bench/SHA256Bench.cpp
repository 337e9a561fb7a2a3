// Benchmarks of the SHA-256 digest of bytes in one call (hxc::SHA2Stream::of, which a file's
// version digest and Data::sha256 go through) on the path this machine takes, on each block
// function forced (the portable one; the SHA instructions, skipped where the processor lacks
// them), and OpenSSL's EVP_Digest over the same bytes as the yardstick.
//
// Sizes 1 MiB and 16 MiB of random bytes. Run `hxc_bench --benchmark_filter='SHA256'` from a
// RelWithDebInfo or Release build, pinned (taskset -c 9,10). Figures on an AMD EPYC VM with the
// SHA instructions (clang 19, RelWithDebInfo; MB/s from the median times, 1 MiB / 16 MiB):
//   before the instruction path, the one portable function:  227 / 230
//   the portable function now (unrolled, shared majority):    279 / 280
//   the SHA instructions (what this machine takes):          1585 / 1583
//   OpenSSL's EVP_Digest:                                    1581 / 1583
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench/DigestBenchSupport.h"
#include "common/core/SHA256Blocks.h"
#include "common/core/SHA2Stream.h"

namespace {

using benchsupport::randomBytes;

void applySizes(benchmark::internal::Benchmark* bench) { bench->Arg(1 << 20)->Arg(16 << 20)->MinWarmUpTime(0.2); }

void digestWithPath(benchmark::State& state, hxc::SHA256Path path) {
  if (path == hxc::SHA256Path::Instructions && !hxc::sha256ProcessorHasInstructions()) {
    state.SkipWithError("this processor lacks the SHA instructions");
    return;
  }
  auto const bytes = randomBytes(state.range(0));
  hxc::SHA256PathOverride const chosen(path);
  for (auto _ : state) {
    auto digest = hxc::SHA2Stream::of(hxc::SHA2Stream::Kind::SHA256, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The path this machine takes.
void BM_SHA256Stream(benchmark::State& state) { digestWithPath(state, hxc::SHA256Path::Automatic); }
BENCHMARK(BM_SHA256Stream)->Apply(applySizes);

void BM_SHA256StreamPortable(benchmark::State& state) { digestWithPath(state, hxc::SHA256Path::Portable); }
BENCHMARK(BM_SHA256StreamPortable)->Apply(applySizes);

void BM_SHA256StreamInstructions(benchmark::State& state) { digestWithPath(state, hxc::SHA256Path::Instructions); }
BENCHMARK(BM_SHA256StreamInstructions)->Apply(applySizes);

void BM_SHA256YardstickEVPDigest(benchmark::State& state) { benchsupport::digestYardstick(state, EVP_sha256()); }
BENCHMARK(BM_SHA256YardstickEVPDigest)->Apply(applySizes);

} // namespace
