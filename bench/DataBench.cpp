// Benchmarks of hxc::Data's Base64 and zlib work, each beside a yardstick doing the same work
// with the raw library (OpenSSL's EVP_EncodeBlock/EVP_DecodeBlock, zlib's compress2/uncompress).
// Like the API, each yardstick iteration produces its result in a newly allocated buffer.
//
// Sizes sweep 64 KiB, 1 MiB and 10 MiB. Base64 input is random bytes; zlib input is LaTeX-like
// text with some noise (a ratio of about 6). Run `hxc_bench --benchmark_filter='Data|Yardstick'`
// from a Release build. Typical medians at 10 MiB on a loaded 8-core VM: Base64 decode 1.5 GB/s
// (OpenSSL 1.2 GB/s); deflate 27 MB/s (zlib compress2 27 MB/s); inflate 340 MB/s (uncompress
// into a buffer of the known size 430 MB/s). Base64 encode 84 MB/s against OpenSSL's 1.7 GB/s:
// the encoding loop itself runs at about 1.4 GB/s; the rest is the result's two buffers (the
// text and the String's UTF-8 copy of it), whose allocation makes glibc grow and trim its heap
// on every call, and page faults are dear on that VM.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "bench/DigestBenchSupport.h"
#include "common/core/Data.h"

namespace {

using benchsupport::randomBytes;

std::vector<uint8_t> latexLikeBytes(size_t count) {
  static char const kText[] =
      "\\section{Results}\nThe measured values in Table~\\ref{tab:results} agree with "
      "\\cite{knuth84} to within $\\pm 0.5\\,\\%$. \\begin{equation} E = mc^2 \\end{equation}\n";
  std::mt19937 generator(7);
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(kText[i % (sizeof kText - 1)]);
    if (generator() % 16 == 0) {
      bytes[i] = static_cast<uint8_t>('a' + generator() % 26);
    }
  }
  return bytes;
}

void applySizes(benchmark::internal::Benchmark* bench) {
  bench->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);
}

// ---- Base64 ----

void BM_DataEncodeBase64(benchmark::State& state) {
  auto const bytes = randomBytes(state.range(0));
  hxc::Data const data(bytes.data(), bytes.size());
  for (auto _ : state) {
    hxc::String text = data.encodeAsBase64();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DataEncodeBase64)->Apply(applySizes);

void BM_YardstickEncodeBase64OpenSSL(benchmark::State& state) {
  auto const bytes = randomBytes(state.range(0));
  for (auto _ : state) {
    std::string text(bytes.size() / 3 * 4 + 5, '\0');
    int const written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    benchmark::DoNotOptimize(written);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_YardstickEncodeBase64OpenSSL)->Apply(applySizes);

void BM_DataDecodeBase64(benchmark::State& state) {
  auto const bytes = randomBytes(state.range(0));
  hxc::String const text = hxc::Data(bytes.data(), bytes.size()).encodeAsBase64();
  for (auto _ : state) {
    auto decoded = hxc::Data::dataFromBase64(text);
    if (!decoded || decoded->size() != bytes.size()) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DataDecodeBase64)->Apply(applySizes);

void BM_YardstickDecodeBase64OpenSSL(benchmark::State& state) {
  auto const bytes = randomBytes(state.range(0));
  std::string const text = hxc::Data(bytes.data(), bytes.size()).encodeAsBase64().getStdString();
  for (auto _ : state) {
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    int const decoded = EVP_DecodeBlock(out.data(), reinterpret_cast<unsigned char const*>(text.data()),
                                        static_cast<int>(text.size()));
    if (decoded < 0) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_YardstickDecodeBase64OpenSSL)->Apply(applySizes);

// ---- zlib ----

void BM_DataDeflate(benchmark::State& state) {
  auto const bytes = latexLikeBytes(state.range(0));
  hxc::Data const data(bytes.data(), bytes.size());
  uint64_t compressed = 0;
  for (auto _ : state) {
    auto deflated = data.zlibDeflate();
    benchmark::DoNotOptimize(deflated);
    compressed = deflated ? deflated->size() : 0;
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.counters["ratio"] = compressed ? double(bytes.size()) / double(compressed) : 0;
}
BENCHMARK(BM_DataDeflate)->Apply(applySizes);

void BM_YardstickDeflateZlib(benchmark::State& state) {
  auto const bytes = latexLikeBytes(state.range(0));
  for (auto _ : state) {
    std::vector<uint8_t> out(compressBound(bytes.size()));
    uLongf size = out.size();
    if (compress2(out.data(), &size, bytes.data(), bytes.size(), Z_DEFAULT_COMPRESSION) != Z_OK) {
      state.SkipWithError("compress2 failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_YardstickDeflateZlib)->Apply(applySizes);

// Bytes processed count the inflated output.
void BM_DataInflate(benchmark::State& state) {
  auto const bytes = latexLikeBytes(state.range(0));
  auto const deflated = hxc::Data(bytes.data(), bytes.size()).zlibDeflate();
  for (auto _ : state) {
    auto inflated = deflated->zlibInflate();
    if (!inflated || inflated->size() != bytes.size()) {
      state.SkipWithError("inflating failed");
      break;
    }
    benchmark::DoNotOptimize(inflated);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DataInflate)->Apply(applySizes);

// The raw library told the output size in advance: the best case, with no buffer growth.
void BM_YardstickInflateZlib(benchmark::State& state) {
  auto const bytes = latexLikeBytes(state.range(0));
  auto const deflated = hxc::Data(bytes.data(), bytes.size()).zlibDeflate();
  for (auto _ : state) {
    std::vector<uint8_t> out(bytes.size());
    uLongf size = out.size();
    if (uncompress(out.data(), &size, deflated->ptr(), deflated->size()) != Z_OK) {
      state.SkipWithError("uncompress failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_YardstickInflateZlib)->Apply(applySizes);

} // namespace
